// One bit of a reservation head's size or type field, in the recordings of
// the earlier writers (b4f2e05, 384e305), killed and closed. The size of
// an earlier version's reservation has no check: where it meets nothing,
// the run of objects to where the file's objects end, whose start a byte
// of the size gives, shows where the live data begins, and the furthest
// such start on that run where the slack ends: a copy of the tail in the
// slack is looked up there, not handed out again. A head whose type field
// is damaged is still a reservation where its empty stream and an extent
// its head tells say so. Either way nothing is read twice, nothing is lost
// that the earlier reader of 21beadf read (python-can reads no more of
// these files), and the damage is told.

#include "tests/binlog/EarlierWriter.h"
#include "tests/binlog/OldWriterFixtures.h"
#include "tests/binlog/RepeatTraffic.h"
#include "tests/binlog/SweepLayout.h"
#include "tests/support/PeerCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using craft::Bytes;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer builds flip a ninth of the bits (one a byte, a different
// one from byte to byte).
constexpr int kBitStep = 9;
#else
constexpr int kBitStep = 1;
#endif

// The reservation heads of a file (compressed containers of no data on the
// chain of containers from the file header on).
std::vector<size_t> reservationHeads(const Bytes &f)
{
    std::vector<size_t> out;
    for (size_t p = craft::get32(f.data() + 4);
         p + 40 <= f.size() && std::memcmp(&f[p], "LOBJ", 4) == 0 && craft::get32(&f[p + 12]) == 10;) {
        const uint32_t size = craft::get32(&f[p + 8]);
        if (f[p + 16] == 2 && f[p + 17] == 0 && craft::get32(&f[p + 24]) == 0)
            out.push_back(p);
        if (size < 32)
            break;
        p += size + size % 4;
    }
    return out;
}

struct Score {
    size_t good = 0;  // objects of the intact read, each counted once
    size_t twice = 0; // objects read again, or none of the intact read's
};

Score score(const std::vector<Bytes> &intact, const std::vector<Bytes> &read)
{
    std::multiset<Bytes> left(intact.begin(), intact.end());
    Score s;
    for (const Bytes &o : read) {
        const auto it = left.find(o);
        if (it == left.end()) {
            ++s.twice;
        } else {
            left.erase(it);
            ++s.good;
        }
    }
    return s;
}

} // namespace

// Every bit of the size and type fields of every reservation head of the
// kept recordings (of the many heads of killed_reservation, the first and
// the last ten): the intact read's objects, in order, and the damage told
// (a checked size that only lags, meeting a container, is no damage).
TEST(ReservationHeadDamage, EveryBitOfSizeAndTypeInTheKeptRecordings)
{
    const char *const names[] = {"killed_first_container", "killed_after_containers", "killed_reservation",
                                 "killed_stored",          "closed",                  "b4f_closed",
                                 "b4f_killed",             "b4f_killed_stored",       "w384_closed",
                                 "w384_killed",            "w384_killed_stored"};
    size_t reads = 0;
    for (const char *name : names) {
        const Bytes file = craft::readFile(peer::sourceDir() + "/tests/binlog/fixtures/" + name + ".blf");
        ASSERT_FALSE(file.empty()) << name;
        const sweep::Read intact = sweep::readBack(file);
        ASSERT_EQ(intact.places, 0u) << name;
        std::vector<size_t> heads = reservationHeads(file);
        ASSERT_FALSE(heads.empty()) << name;
        if (heads.size() > 11)
            heads.erase(heads.begin() + 1, heads.end() - 10);
        size_t bad = 0;
        for (const size_t h : heads) {
            for (int bit = 64; bit < 128; bit += kBitStep) {
                Bytes b = file;
                b[h + size_t(bit / 8)] ^= uint8_t(1u << (bit % 8));
                const sweep::Read r = sweep::readBack(b);
                ++reads;
                const bool same = r.objects == intact.objects;
                // A checked reservation's size field may lag behind its check
                // where it still meets a container (a kill between the two
                // writes): one that does so is no damage to tell.
                const uint32_t size = craft::get32(&b[h + 8]);
                const bool lagging = bit / 8 < 12 && craft::get32(&b[h + 28]) != 0 && size % 4 == 0
                                     && h + size + 4 <= b.size() && std::memcmp(&b[h + size], "LOBJ", 4) == 0;
                if ((!same || (r.places == 0 && !lagging)) && ++bad <= 3)
                    ADD_FAILURE() << name << ", head at " << h << ", byte " << bit / 8 << " bit " << bit % 8 << ": "
                                  << r.objects.size() << " objects read of " << intact.objects.size()
                                  << (same ? "" : ", not the intact read's") << ", " << r.places << " places told";
            }
        }
        EXPECT_EQ(bad, 0u) << name;
    }
    std::printf("%zu damaged reads of the kept recordings\n", reads);
}

// The earlier writers killed at points all through their cycle (a trigger
// before each frame, a frame sent twice in one ms with its echo written
// three frames late, 4 KiB containers, a flush after every 200 objects),
// each bit of the size and type fields of the last reservation head
// flipped. Nothing is read twice (an echo is read once as written, a copy
// not at all); no object is lost that the reader of 21beadf read (the
// golden file holds its reads short of the intact one; python-can reads no
// more); a read short of the intact one tells its damage.
TEST(ReservationHeadDamage, EarlierWritersKilledAnywhereWithTheLastHeadDamaged)
{
    std::map<std::tuple<int, uint64_t, int>, size_t> floor;
    {
        std::ifstream in(peer::sourceDir() + "/tests/binlog/golden/earlier-killed-reservation-heads.golden");
        ASSERT_TRUE(in.good());
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream s(line);
            int version = 0, bit = 0;
            uint64_t kill = 0;
            size_t objects = 0;
            s >> version >> kill >> bit >> objects;
            ASSERT_FALSE(s.fail()) << line;
            floor[{version, kill, bit}] = objects;
        }
    }
    std::vector<Bytes> objects;
    for (const Bytes &f : repeats::lateEchoes(1849)) {
        const uint64_t ns = craft::get32(f.data() + 24) | uint64_t(craft::get32(f.data() + 28)) << 32;
        objects.push_back(craft::object(5, ns, Bytes(24, 0)));
        objects.push_back(f);
    }
    constexpr uint64_t kKills = 451, kEvery = 15;
    for (const int version : {0, 1}) {
        const earlier::Version v = version == 0 ? earlier::Version::B4f2e05 : earlier::Version::W384e305;
        const uint64_t total = earlier::writesOf(v, 6, 4096, objects, 200);
        size_t reads = 0, twice = 0, short21 = 0, untold = 0, lost = 0;
        for (uint64_t k = 0; k < kKills; k += kEvery) {
            const uint64_t n = 1 + (total - 1) * (2 * k + 1) / (2 * kKills);
            const earlier::Killed killed = earlier::killedAfterWrites(v, 6, 4096, objects, 200, n);
            const std::vector<size_t> heads = reservationHeads(killed.file);
            if (heads.empty())
                continue;
            const sweep::Read intact = sweep::readBack(killed.file);
            for (int bit = 64; bit < 128; bit += kBitStep) {
                Bytes b = killed.file;
                b[heads.back() + size_t(bit / 8)] ^= uint8_t(1u << (bit % 8));
                const sweep::Read r = sweep::readBack(b);
                const Score s = score(intact.objects, r.objects);
                const auto f = floor.find({version, k, bit});
                const size_t least = f == floor.end() ? intact.objects.size() : f->second;
                ++reads;
                lost += intact.objects.size() - s.good;
                const bool bad = s.twice != 0 || s.good < least || (r.places == 0 && s.good < intact.objects.size());
                twice += s.twice != 0;
                short21 += s.good < least;
                untold += r.places == 0 && s.good < intact.objects.size();
                if (bad && twice + short21 + untold <= 3)
                    ADD_FAILURE() << (version == 0 ? "b4f2e05" : "384e305") << ", kill " << k << " (after write "
                                  << n << "), byte " << bit / 8 << " bit " << bit % 8 << ": " << s.good
                                  << " objects read once of " << intact.objects.size() << " (21beadf: " << least
                                  << "), " << s.twice << " twice, " << r.places << " places told";
            }
        }
        std::printf("%s: %zu damaged reads, %zu objects short of the intact reads\n",
                    version == 0 ? "b4f2e05" : "384e305", reads, lost);
        EXPECT_EQ(twice, 0u);
        EXPECT_EQ(short21, 0u);
        EXPECT_EQ(untold, 0u);
    }
}

// The checked size of a 384e305 reservation tells where its slack ends
// where nothing else of its head does: its signature and its size field
// both damaged, reading goes on behind the damage (where a copy of the
// tail in the slack meets the next container, in its slack), and the old
// copies there are looked up up to the checked end, not handed out again.
TEST(ReservationHeadDamage, AChecksSizeEndsTheSlackWhereTheHeadIsLost)
{
    std::vector<Bytes> objects;
    for (const Bytes &f : repeats::lateEchoes(1849)) {
        const uint64_t ns = craft::get32(f.data() + 24) | uint64_t(craft::get32(f.data() + 28)) << 32;
        objects.push_back(craft::object(5, ns, Bytes(24, 0)));
        objects.push_back(f);
    }
    const earlier::Version v = earlier::Version::W384e305;
    const uint64_t total = earlier::writesOf(v, 6, 4096, objects, 200);
    size_t reads = 0, twice = 0, untold = 0;
    for (uint64_t n = 1; n < total; n += 7) {
        const earlier::Killed killed = earlier::killedAfterWrites(v, 6, 4096, objects, 200, n);
        const std::vector<size_t> heads = reservationHeads(killed.file);
        if (heads.empty())
            continue;
        const size_t h = heads.back();
        ASSERT_NE(craft::get32(&killed.file[h + 28]), 0u) << "a checked size";
        const sweep::Read intact = sweep::readBack(killed.file);
        for (int bit = 0; bit < 32; bit += kBitStep) {
            Bytes b = killed.file;
            b[h + 1] ^= 0x40; // "LOBJ" no more
            b[h + 8 + size_t(bit / 8)] ^= uint8_t(1u << (bit % 8));
            const sweep::Read r = sweep::readBack(b);
            const Score s = score(intact.objects, r.objects);
            ++reads;
            twice += s.twice != 0;
            untold += r.places == 0;
            if (s.twice != 0 && twice <= 3)
                ADD_FAILURE() << "killed after write " << n << ", size bit " << bit << ": " << s.twice
                              << " objects read twice";
        }
    }
    EXPECT_EQ(twice, 0u) << "of " << reads;
    EXPECT_EQ(untold, 0u) << "of " << reads;
}

// A copy of the tail in the slack whose size one byte off the damaged
// reservation size gives, but whose extent takes in the next container's
// start (it was cut short by what was written over it), is no live data,
// though its size leads past the live end mark to an old one in the dead
// space behind: the live container the other byte gives is. (b4f2e05's
// writer killed after its 24th write, bit 2 of the last head's size byte
// 9.)
TEST(ReservationHeadDamage, ACopyTakingInTheNextContainerIsNoLiveData)
{
    std::vector<Bytes> objects;
    for (const Bytes &f : repeats::lateEchoes(1849)) {
        const uint64_t ns = craft::get32(f.data() + 24) | uint64_t(craft::get32(f.data() + 28)) << 32;
        objects.push_back(craft::object(5, ns, Bytes(24, 0)));
        objects.push_back(f);
    }
    const earlier::Killed killed = earlier::killedAfterWrites(earlier::Version::B4f2e05, 6, 4096, objects, 200, 24);
    const std::vector<size_t> heads = reservationHeads(killed.file);
    ASSERT_FALSE(heads.empty());
    const sweep::Read intact = sweep::readBack(killed.file);
    Bytes b = killed.file;
    b[heads.back() + 9] ^= 0x04;
    const sweep::Read r = sweep::readBack(b);
    const Score s = score(intact.objects, r.objects);
    EXPECT_EQ(s.twice, 0u);
    EXPECT_EQ(s.good, intact.objects.size());
    EXPECT_GT(r.places, 0u);
}
