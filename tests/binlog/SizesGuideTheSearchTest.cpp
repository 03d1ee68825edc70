// A size field damaged, or bytes lost where a size reaches over them, only
// guides the reader's search: where reading starts and what a container
// holds is what a check proves. The file header's size landing inside the
// first container, and bytes lost in the slack of a killed recording's
// reservation (its checked size then ends inside the container behind it):
// every object reads, once, in order, and the damage is told.

#include "tests/binlog/BlfCraft.h"
#include "tests/binlog/OldWriterFixtures.h"
#include "tests/binlog/OurRecording.h"
#include "tests/support/TempWorkDir.h"
#include "binlog/include/binlog.h"
#include "binlog/src/BlfReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using craft::Bytes;

namespace {

struct Read {
    std::vector<Bytes> objects;
    uint32_t places = 0;
    bool opened = false;
};

// Through the C interface, read in step or read ahead on the reader's
// threads.
Read readBack(const std::string &path, bool ahead)
{
    const uint64_t threshold = binlog::BlfReader::prefetchThreshold();
    binlog::BlfReader::setPrefetchThreshold(ahead ? 0 : UINT64_MAX);
    Read r;
    void *h = BLCreateFile(path.c_str(), BL_ACCESS_READ);
    r.opened = h != BL_INVALID_HANDLE;
    if (r.opened) {
        uint8_t base[16];
        while (BLPeekObject(h, base)) {
            Bytes buf(std::max<uint32_t>(craft::get32(base + 8), 32), 0);
            std::memcpy(buf.data(), base, 16);
            if (!BLReadObjectSecure(h, buf.data(), buf.size()))
                break;
            buf.resize(craft::get32(buf.data() + 8));
            r.objects.push_back(buf);
        }
        EXPECT_EQ(BLGetReadDamage(h, &r.places, nullptr), 1);
        BLCloseHandle(h);
    }
    binlog::BlfReader::setPrefetchThreshold(threshold);
    return r;
}

// Where the first object differs, or the counts.
std::string difference(const std::vector<Bytes> &got, const std::vector<Bytes> &want)
{
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (got[i] != want[i])
            return "object " + std::to_string(i) + " differs";
    if (got.size() != want.size())
        return std::to_string(got.size()) + " of " + std::to_string(want.size()) + " objects read";
    return {};
}

// The reservations of our writer's file (a compressed container of no
// data), walked from the header: where each begins and its size.
std::vector<std::pair<size_t, size_t>> reservationsOf(const Bytes &f)
{
    std::vector<std::pair<size_t, size_t>> out;
    size_t p = craft::get32(f.data() + 4);
    while (p + 40 <= f.size() && std::memcmp(f.data() + p, "LOBJ", 4) == 0 && craft::get32(f.data() + p + 12) == 10) {
        const uint32_t size = craft::get32(f.data() + p + 8);
        if (f[p + 16] == 2 && craft::get32(f.data() + p + 24) == 0)
            out.emplace_back(p, size);
        p += size + size % 4;
    }
    return out;
}

} // namespace

class SizesGuideTheSearch : public WorkDirTest
{
};

// One bit of the file header's size field moves it onto an object inside
// the first container (512, 2048 or 8192 bytes on) of an earlier version's
// stored killed recordings: the objects still begin where the header ends,
// and the damaged field is told.
TEST_F(SizesGuideTheSearch, TheFileHeadersSizeDoesNotDecideWhereReadingStarts)
{
    const std::string path = workDir.file("header.blf");
    for (const char *name : {"killed_stored", "b4f_killed_stored", "w384_killed_stored"}) {
        const Bytes file = craft::readFile(oldwriter::path({name, true}, ".blf"));
        ASSERT_FALSE(file.empty()) << name;
        ASSERT_TRUE(craft::writeFile(path, file));
        const Read intact = readBack(path, false);
        ASSERT_EQ(intact.places, 0u) << name;
        for (const uint8_t bit : {0x02, 0x08, 0x20}) {
            SCOPED_TRACE(std::string(name) + ", size byte 1 xor " + std::to_string(bit));
            Bytes bad = file;
            bad[5] ^= bit;
            ASSERT_TRUE(craft::writeFile(path, bad));
            const Read r = readBack(path, false);
            ASSERT_TRUE(r.opened);
            EXPECT_EQ(difference(r.objects, intact.objects), "");
            EXPECT_EQ(r.places, 1u);
        }
    }
}

// Bytes lost in the slack of the last reservation of a killed recording
// (our writer's, its size checked): the checked size then ends inside the
// container behind it. That container is read, whole, and the loss is told.
// Every length from 1 to 300 at one place of a small recording's slack; and
// the recorder's own recordings, whose first reservation (2 MiB) stands
// before all of their containers, with 8 bytes lost in it.
TEST_F(SizesGuideTheSearch, BytesLostInAReservationsSlackCostNoContainerBehindIt)
{
    const std::string path = workDir.file("slack.blf");
    {
        const Bytes file = ourtest::ourRecording(path, 6, 1024, 160, 40, false);
        const auto res = reservationsOf(file);
        ASSERT_FALSE(res.empty());
        const size_t at = res.back().first, size = res.back().second;
        ASSERT_GT(size, 40u + 600) << "a reservation of slack";
        ASSERT_TRUE(craft::writeFile(path, file));
        const Read intact = readBack(path, false);
        ASSERT_EQ(intact.objects.size(), 160u);
        const size_t from = at + 40 + (size - 40) / 2;
        for (size_t n = 1; n <= 300; ++n) {
            SCOPED_TRACE(std::to_string(n) + " bytes lost");
            Bytes bad = file;
            bad.erase(bad.begin() + long(from), bad.begin() + long(from + n));
            ASSERT_TRUE(craft::writeFile(path, bad));
            const Read r = readBack(path, n % 50 == 0);
            EXPECT_EQ(difference(r.objects, intact.objects), "");
            EXPECT_EQ(r.places, 1u);
        }
    }
    for (const uint32_t frames : {6400u, 11600u}) {
        SCOPED_TRACE(std::to_string(frames) + " frames as the recorder writes them");
        const Bytes file = ourtest::ourRecording(path, 6, 0, frames, 100, false);
        const auto res = reservationsOf(file);
        ASSERT_FALSE(res.empty());
        ASSERT_EQ(res.front().first, 144u) << "the first reservation stands before every container";
        ASSERT_GT(res.front().second, 1024u * 1024) << "and holds slack";
        ASSERT_TRUE(craft::writeFile(path, file));
        const Read intact = readBack(path, false);
        ASSERT_EQ(intact.objects.size(), frames);
        Bytes bad = file;
        const size_t from = 144 + 40 + (res.front().second - 40) / 3;
        bad.erase(bad.begin() + long(from), bad.begin() + long(from + 8));
        ASSERT_TRUE(craft::writeFile(path, bad));
        for (const bool ahead : {false, true}) {
            const Read r = readBack(path, ahead);
            EXPECT_EQ(difference(r.objects, intact.objects), "") << (ahead ? "read ahead" : "in step");
            EXPECT_EQ(r.places, 1u);
        }
    }
}

// The same in the killed recording of an earlier version (384e305) that
// checked its reservation's size but stamped no container: the live data
// is the container in the slack whose run of objects leads to where the
// file's objects end (the old copies' runs are broken by what was written
// over them since). Every length from 1 to 300 in the middle of its last
// reservation's slack.
TEST_F(SizesGuideTheSearch, BytesLostInTheSlackOfAFileOfNoStampsCostNoContainerBehindIt)
{
    const std::string path = workDir.file("slack.blf");
    const Bytes file = craft::readFile(oldwriter::path({"w384_killed", true}, ".blf"));
    ASSERT_FALSE(file.empty());
    const auto res = reservationsOf(file);
    ASSERT_FALSE(res.empty());
    const size_t at = res.back().first, size = res.back().second;
    ASSERT_GT(size, 40u + 600) << "a reservation of slack";
    ASSERT_TRUE(craft::writeFile(path, file));
    const Read intact = readBack(path, false);
    ASSERT_EQ(intact.places, 0u);
    ASSERT_GT(intact.objects.size(), 800u);
    const size_t from = at + 40 + (size - 40) / 2;
    for (size_t n = 1; n <= 300; ++n) {
        SCOPED_TRACE(std::to_string(n) + " bytes lost");
        Bytes bad = file;
        bad.erase(bad.begin() + long(from), bad.begin() + long(from + n));
        ASSERT_TRUE(craft::writeFile(path, bad));
        const Read r = readBack(path, n % 50 == 0);
        EXPECT_EQ(difference(r.objects, intact.objects), "");
        EXPECT_EQ(r.places, 1u);
    }
}

// Small containers behind the reservation (a small container size): bytes
// lost in its slack bring more than one container inside its checked
// extent, the live one and those behind it. Reading goes on at the one
// whose stamp goes on with the stream (not the last one in there): every
// container is read, once, and the loss is told.
TEST_F(SizesGuideTheSearch, TheContainerWhoseStampGoesOnWithTheStreamEndsTheSlack)
{
    const std::string path = workDir.file("slack.blf");
    const Bytes file = ourtest::ourRecording(path, 6, 128, 60, 10, false);
    const auto res = reservationsOf(file);
    ASSERT_FALSE(res.empty());
    const size_t at = res.back().first, size = res.back().second;
    ASSERT_GT(size, 40u + 600) << "a reservation of slack";
    const size_t live = at + size + size % 4;
    ASSERT_LE(live + 16, file.size());
    ASSERT_EQ(craft::get32(file.data() + live + 12), 10u) << "a container right behind the reservation";
    const size_t first = craft::get32(file.data() + live + 8);
    ASSERT_EQ(file[live + 16], 0) << "stored";
    ASSERT_LT(first + 8 + 60, 300u) << "small enough for the container behind it to come inside the extent";
    ASSERT_TRUE(craft::writeFile(path, file));
    const Read intact = readBack(path, false);
    ASSERT_EQ(intact.objects.size(), 60u);
    const size_t from = at + 40 + (size - 40) / 2;
    // From where the container behind the live one begins more than a
    // padding's worth inside the extent.
    for (size_t n = first + 8 + 1; n <= 300; ++n) {
        SCOPED_TRACE(std::to_string(n) + " bytes lost");
        Bytes bad = file;
        bad.erase(bad.begin() + long(from), bad.begin() + long(from + n));
        ASSERT_TRUE(craft::writeFile(path, bad));
        const Read r = readBack(path, n % 50 == 0);
        EXPECT_EQ(difference(r.objects, intact.objects), "");
        EXPECT_EQ(r.places, 1u);
    }
}
