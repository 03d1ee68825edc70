// A flush that begins a new stored container writes its header over the end
// mark last, in two parts where it crosses a page: the part in the first
// page first. Between the two writes the header holds the container's
// signature and size with the mark's type (no known type) and the rest of
// its header in place, and covers exactly what it stages up to the new end
// mark. A recording killed there reads to its last completed flush, with
// no damage told: the half-written header is read as the end, as the mark
// it replaces.

#include "binlog/include/binlog.h"
#include "binlog/src/BlfBytes.h"
#include "tests/binlog/BlfCraft.h"
#include "tests/support/TempWorkDir.h"

#include <gtest/gtest.h>

#include <string>

using craft::Bytes;

class HalfWrittenContainer : public WorkDirTest
{
};

TEST_F(HalfWrittenContainer, ReadsAsTheEndOfWhatWasFlushed)
{
    auto stream = [](uint32_t from, uint32_t to) {
        Bytes s;
        for (uint32_t n = from; n < to; ++n) {
            const Bytes o = craft::numberedFrame(n);
            s.insert(s.end(), o.begin(), o.end());
        }
        return s;
    };
    Bytes mark(binlog::kBaseHeaderSize, 0);
    std::memcpy(mark.data(), "LOBJ", 4);
    craft::put16(mark, 4, binlog::kBaseHeaderSize);
    craft::put16(mark, 6, 1);
    craft::put32(mark, 8, binlog::kEndMarkClaim);

    const struct {
        const char *what;
        uint32_t type; // of the second container
        uint32_t frames;
    } cases[] = {
        {"the second container's header whole", 10, 10},
        {"the second container's header without its type", 0, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes first = stream(0, 5), second = stream(5, 10);
        Bytes f = craft::file({}, false);
        const Bytes a = craft::container(first.data(), first.size(), false);
        Bytes b = craft::container(second.data(), second.size(), false);
        craft::put32(b, 12, c.type);
        f.insert(f.end(), a.begin(), a.end());
        f.insert(f.end(), b.begin(), b.end());
        f.insert(f.end(), mark.begin(), mark.end());
        // Not closed: the header claims where the end mark says the data ends.
        craft::put64(f, 16, f.size() - mark.size() + binlog::kEndMarkClaim);
        const std::string path = workDir.file("half.blf");
        ASSERT_TRUE(craft::writeFile(path, f));

        void *h = BLCreateFile(path.c_str(), BL_ACCESS_READ);
        ASSERT_NE(h, BL_INVALID_HANDLE);
        uint8_t base[16];
        alignas(8) uint8_t obj[256];
        uint32_t frames = 0;
        while (BLPeekObject(h, base)) {
            std::memcpy(obj, base, sizeof base);
            ASSERT_EQ(BLReadObjectSecure(h, obj, sizeof obj), 1);
            ++frames;
        }
        uint32_t places = 0;
        uint64_t bytes = 0;
        ASSERT_EQ(BLGetReadDamage(h, &places, &bytes), 1);
        BLCloseHandle(h);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(places, 0u) << bytes << " bytes told damaged";
    }
}
