// A flush that begins a new stored container writes its header over the end
// mark last, in two parts where it crosses a page: the part in the first
// page first. Between the two writes the header holds the container's
// signature and size with the mark's type (no known type) and the rest of
// its header in place, and covers exactly what it stages up to the new end
// mark. A recording killed there reads to its last completed flush, with
// no damage told: the half-written header is read as the end, as the mark
// it replaces. So is an earlier version's, which stamped nothing (its
// header's bytes 18-23 zero, in a file of no stamps). Only those bytes are:
// a container whose type reads 0 anywhere else, or whose header holds what
// the writer never writes there (no stamp behind stamped containers, bytes
// 28-31 set, another version), is damage, told.

#include "binlog/include/binlog.h"
#include "binlog/src/BlfBytes.h"
#include "tests/binlog/BlfCraft.h"
#include "tests/binlog/SweepLayout.h"
#include "tests/support/PeerCheck.h"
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
        uint32_t type;   // of the second container
        int shift;       // bytes the second container stands after where the page cuts its header
        bool stamped;    // as our writer stamps it
        bool firstStamped; // the container before it too
        uint32_t word28; // its header bytes 28-31
        uint16_t version;
        uint32_t objects;
        uint32_t places;
    } cases[] = {
        {"the second container's header whole", 10, 0, true, true, 0, 1, 12, 0},
        {"the second container's header without its type", 0, 0, true, true, 0, 1, 6, 0},
        {"an earlier version's header without its type (no stamps)", 0, 0, false, false, 0, 1, 6, 0},
        {"an earlier version's header whole (no stamps)", 10, 0, false, false, 0, 1, 12, 0},
        {"a type of 0 where no page cuts the header", 0, 4, true, true, 0, 1, 6, 1},
        {"a type of 0 where no page cuts the header, no stamps", 0, 4, false, false, 0, 1, 6, 1},
        {"a type of 0 in a container of no stamp behind a stamped one", 0, 0, false, true, 0, 1, 6, 1},
        {"a type of 0 with header bytes 28-31 set", 0, 0, true, true, 1, 1, 6, 1},
        {"a type of 0 with header bytes 28-31 set, no stamps", 0, 0, false, false, 1, 1, 6, 1},
        {"a type of 0 in a header of version 2", 0, 0, true, true, 0, 2, 6, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes first = stream(0, 5);
        const Bytes second = stream(5, 11);
        // A filler object puts the second container's header where the
        // page cuts it 12 bytes in (or `shift` bytes later).
        const size_t fill = 4096 - 12 - 144 - 32 - first.size() + size_t(c.shift);
        const Bytes filler = craft::object(65, 0, Bytes(fill - 32, 0));
        first.insert(first.end(), filler.begin(), filler.end());
        Bytes f = craft::file({}, false);
        Bytes a = craft::container(first.data(), first.size(), false);
        Bytes b = craft::container(second.data(), second.size(), false);
        if (c.firstStamped)
            binlog::writeStreamStamp(a.data(), 0);
        if (c.stamped)
            binlog::writeStreamStamp(b.data(), first.size());
        craft::put32(b, 12, c.type);
        craft::put32(b, 28, c.word28);
        craft::put16(b, 6, c.version);
        f.insert(f.end(), a.begin(), a.end());
        ASSERT_EQ((f.size() + 12) % 4096, size_t(c.shift));
        f.insert(f.end(), b.begin(), b.end());
        f.insert(f.end(), mark.begin(), mark.end());
        // Not closed: the header claims where the end mark says the data ends.
        craft::put64(f, 16, f.size() - mark.size() + binlog::kEndMarkClaim);
        const std::string path = workDir.file("half.blf");
        ASSERT_TRUE(craft::writeFile(path, f));

        void *h = BLCreateFile(path.c_str(), BL_ACCESS_READ);
        ASSERT_NE(h, BL_INVALID_HANDLE);
        uint8_t base[16];
        alignas(8) uint8_t obj[4096];
        uint32_t objects = 0;
        while (BLPeekObject(h, base)) {
            std::memcpy(obj, base, sizeof base);
            ASSERT_EQ(BLReadObjectSecure(h, obj, sizeof obj), 1);
            ++objects;
        }
        uint32_t places = 0;
        uint64_t bytes = 0;
        ASSERT_EQ(BLGetReadDamage(h, &places, &bytes), 1);
        BLCloseHandle(h);
        EXPECT_EQ(objects, c.objects);
        EXPECT_EQ(places, c.places) << bytes << " bytes told damaged";
    }
}

// An earlier version's killed recording of stored containers with the four
// type bytes of any of its containers read as 0 reads every other
// container's objects, and the damage is told, once.
TEST_F(HalfWrittenContainer, AnEarlierRecordingsContainerOfTypeZeroIsDamageTold)
{
    const Bytes file = craft::readFile(peer::sourceDir() + "/tests/binlog/fixtures/b4f_killed_stored.blf");
    ASSERT_FALSE(file.empty());
    const sweep::Read intact = sweep::readBack(file);
    ASSERT_EQ(intact.places, 0u);
    size_t containers = 0;
    for (size_t p = craft::get32(file.data() + 4);
         p + 32 <= file.size() && craft::get32(file.data() + p + 12) == 10;) {
        const uint32_t size = craft::get32(file.data() + p + 8);
        if (file[p + 16] == 0) {
            ++containers;
            Bytes bad = file;
            craft::put32(bad, p + 12, 0);
            const sweep::Read r = sweep::readBack(bad);
            SCOPED_TRACE("container at " + std::to_string(p));
            EXPECT_EQ(r.places, 1u);
            // Its own objects are lost with it, and no other.
            size_t i = 0;
            for (const Bytes &o : r.objects) {
                while (i < intact.objects.size() && intact.objects[i] != o)
                    ++i;
                EXPECT_LT(i, intact.objects.size()) << "an object out of order or made up";
            }
            EXPECT_GE(r.objects.size() + (size - 32) / 32, intact.objects.size());
        }
        p += size + size % 4;
    }
    EXPECT_GT(containers, 5u);
}
