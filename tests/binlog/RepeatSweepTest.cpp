// The earlier writers' recordings that hold real repeats (late echoes,
// identical frames in one millisecond, repeated content: RepeatSweeps.h),
// each bit of the size and type fields of every reservation head flipped,
// and each writer killed between the two writes of every header a page
// cuts. The floor is the objects as written: a damaged read hands out none
// twice and loses none that the readers of e97bf8f and f946623 read (the
// golden file holds their reads that fell short or doubled: their history
// beside the floor), and tells a loss; a kill reads to its last flush, in
// order, and tells no damage (the readers of b4f2e05 and 384e305 stamped
// nothing, and split their headers at a page as ours does).

#include "tests/binlog/RepeatSweeps.h"
#include "tests/binlog/SweepLayout.h"
#include "tests/support/PeerCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using craft::Bytes;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer builds flip a ninth of the bits (one a byte, a different
// one from byte to byte) of every second head, and kill at every fourth
// flush spacing.
constexpr int kBitStep = 9;
constexpr size_t kHeadStep = 2;
constexpr size_t kSpacingStep = 4;
#else
constexpr int kBitStep = 1;
constexpr size_t kHeadStep = 1;
constexpr size_t kSpacingStep = 1;
#endif

// An earlier reader's read: objects read once, read twice, places told.
struct Past {
    size_t once = 0, twice = 0, places = 0;
};

struct Golden {
    std::map<std::tuple<size_t, size_t, int>, std::vector<Past>> heads; // recording, head, bit
    std::map<size_t, std::vector<Past>> kills;                          // kill: objects read, in order (1/0), places
};

Golden readGolden()
{
    Golden g;
    std::ifstream in(peer::sourceDir() + "/tests/binlog/golden/repeat-sweeps.golden");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        char kind = 0;
        s >> kind;
        std::tuple<size_t, size_t, int> key;
        size_t kill = 0;
        if (kind == 'H')
            s >> std::get<0>(key) >> std::get<1>(key) >> std::get<2>(key);
        else
            s >> kill;
        std::vector<Past> past;
        Past p;
        while (s >> p.once >> p.twice >> p.places)
            past.push_back(p);
        (kind == 'H' ? g.heads[key] : g.kills[kill]) = past;
    }
    return g;
}

struct Score {
    size_t once = 0, twice = 0;
};

Score score(const std::vector<Bytes> &written, const std::vector<Bytes> &read)
{
    if (read == written)
        return {written.size(), 0};
    std::map<Bytes, long> left;
    for (const Bytes &o : written)
        ++left[o];
    Score s;
    for (const Bytes &o : read)
        (--left[o] >= 0 ? s.once : s.twice) += 1;
    return s;
}

} // namespace

TEST(RepeatSweep, EveryHeadBitOfRecordingsWithRealRepeats)
{
    const Golden golden = readGolden();
    ASSERT_FALSE(golden.heads.empty());
    const std::vector<repeatsweep::Recording> recs = repeatsweep::recordings();
    size_t reads = 0, losing = 0, lost = 0, places = 0, bad = 0;
    for (size_t r = 0; r < recs.size(); ++r) {
        SCOPED_TRACE(recs[r].name);
        const sweep::Read intact = sweep::readBack(recs[r].file);
        ASSERT_EQ(intact.objects, recs[r].written);
        ASSERT_EQ(intact.places, 0u);
        size_t recLost = 0, recReads = 0;
        repeatsweep::eachHeadBit(recs[r], 0, kBitStep, [&](size_t h, int bit, const Bytes &b) {
            if (h % kHeadStep != r % kHeadStep)
                return;
            const sweep::Read rd = sweep::readBack(b);
            const Score s = score(recs[r].written, rd.objects);
            // Every object written; where an earlier reader fell short, no
            // fewer than the better of the two read.
            size_t floor = recs[r].written.size();
            const auto g = golden.heads.find({r, h, bit});
            if (g != golden.heads.end()) {
                floor = 0;
                for (const Past &p : g->second)
                    floor = std::max(floor, p.once);
            }
            const size_t loss = recs[r].written.size() - s.once;
            ++reads;
            ++recReads;
            losing += loss != 0;
            lost += loss;
            recLost += loss;
            places += rd.places;
            const bool wrong = s.twice != 0 || s.once < floor || (loss != 0 && rd.places == 0);
            if (wrong && ++bad <= 5)
                ADD_FAILURE() << "head " << h << ", byte " << bit / 8 << " bit " << bit % 8 << ": " << s.once
                              << " objects read once of " << recs[r].written.size() << " (earlier readers: " << floor
                              << "), " << s.twice << " twice, " << rd.places << " places told";
        });
        std::printf("  %-60s %5zu reads, %4zu objects lost\n", recs[r].name.c_str(), recReads, recLost);
    }
    std::printf("%zu damaged reads: %zu lose %zu objects (each told), %zu places told\n", reads, losing, lost, places);
    EXPECT_EQ(bad, 0u);
}

TEST(RepeatSweep, EarlierWritersKilledBetweenTheTwoWritesOfAHeaderAPageCuts)
{
    const Golden golden = readGolden();
    size_t reads = 0, bad = 0, earlierWrong = 0;
    repeatsweep::eachSplitHeaderKill(
        [&](size_t k, const std::string &name, const Bytes &file, const std::vector<Bytes> &written, size_t flushed) {
            const sweep::Read r = sweep::readBack(file);
            const bool inOrder =
                r.objects.size() <= written.size() && std::equal(r.objects.begin(), r.objects.end(), written.begin());
            const auto g = golden.kills.find(k);
            earlierWrong += g != golden.kills.end();
            ++reads;
            if ((!inOrder || r.objects.size() < flushed || r.places != 0) && ++bad <= 5)
                ADD_FAILURE() << name << ": " << r.objects.size() << " objects read, " << flushed << " flushed"
                              << (inOrder ? "" : ", not as written") << ", " << r.places << " places told";
        },
        kSpacingStep);
    std::printf("%zu kills between the two writes of a header a page cuts (%zu an earlier reader got wrong)\n", reads,
                earlierWrong);
    EXPECT_EQ(bad, 0u);
    EXPECT_GT(reads, 100u / kSpacingStep);
}

// The reads where the slack's end, found on the run one byte off the
// damaged size, took real repeats behind the live data for copies (the
// reader of f946623 read 6,048 of 6,120 and 5,000, 5,000 and 5,314 of
// 6,000 objects; e97bf8f, 6dc6683 and 21beadf all of the first): b4f2e05's
// recordings, 4 KiB containers, a flush after every 200 objects, killed
// after the last; late echoes with the first head's size 40 read as 44,
// and periodic frames of constant data with the clock set back 2 s with
// bit 2 of the size of the heads at 144, 592 and 1044 flipped. Every object
// is read once, the damage told.
TEST(RepeatSweep, RealRepeatsBehindTheLiveDataAreRead)
{
    auto recording = [](const std::vector<Bytes> &objects) {
        earlier::EarlierWriter w(earlier::Version::B4f2e05, 6, repeatsweep::kContainer);
        for (size_t i = 0; i < objects.size(); ++i) {
            w.write(objects[i]);
            if ((i + 1) % repeatsweep::kFlushEvery == 0)
                w.flush();
        }
        w.flush();
        return w.file();
    };
    std::vector<Bytes> periodic;
    for (uint64_t cycle = 0; cycle < 1200; ++cycle)
        for (uint32_t k = 0; k < 5; ++k)
            periodic.push_back(repeatsweep::frame(1, false, 0x100 + k, 0x1111111111111111ull * (k + 1),
                                                  cycle * 10 - (cycle >= 600 ? 2000 : 0)));
    const std::vector<Bytes> echoes = repeats::lateEchoes();
    const Bytes echoFile = recording(echoes), periodicFile = recording(periodic);
    const struct {
        const char *what;
        const Bytes &file;
        const std::vector<Bytes> &written;
        size_t at;
        uint8_t value; // the size's low byte as damaged
    } cases[] = {
        {"late echoes, byte 152 = 44", echoFile, echoes, 152, 44},
        {"repeated content, head 144, byte 8 bit 2", periodicFile, periodic, 152, 40 ^ 4},
        {"repeated content, head 592, byte 8 bit 2", periodicFile, periodic, 600, 40 ^ 4},
        {"repeated content, head 1044, byte 8 bit 2", periodicFile, periodic, 1052, 40 ^ 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.file[c.at], 40) << "a reservation of no slack";
        Bytes bad = c.file;
        bad[c.at] = c.value;
        const sweep::Read r = sweep::readBack(bad);
        const Score s = score(c.written, r.objects);
        EXPECT_EQ(s.once, c.written.size());
        EXPECT_EQ(s.twice, 0u);
        EXPECT_GT(r.places, 0u);
    }
}
