// The two bit-timing searches: held against an enumerator written here from
// the bit-timing formula, against the worked figures, and against
// python-can's BitTiming for rate and sample point.

#include "devtools/QUserBtrBaudSearch.h"
#include "devtools/QUserFd2Settings.h"
#include "devtools/QUserFdBaudSearch.h"

#include "tests/support/PeerCheck.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

// Holds one split as counted lengths: prescaler, first segment and second segment in quanta. Each
// is one more than the register value FdBaudParam stores, so search results pass through fdTimings
// before they are compared.
struct Timing {
    long brp, tseg1, tseg2; // segment values (not register values)
    // Member-wise equality lets EXPECT_EQ compare whole vectors of splits. Order counts, so the
    // search must list its splits in the enumerator's order.
    bool operator==(const Timing &o) const
    {
        return brp == o.brp && tseg1 == o.tseg1 && tseg2 == o.tseg2;
    }
};

// Lets gtest print a mismatching split readably instead of as raw bytes.
std::ostream &operator<<(std::ostream &os, const Timing &t)
{
    return os << "{brp " << t.brp << ", tseg1 " << t.tseg1 << ", tseg2 " << t.tseg2 << "}";
}

// Every split whose bit time is a whole number of clock periods per quantum,
// whose truncated rate is within maxErr percent of the target and whose
// sample point is at least minSample percent; exact integer comparisons.
std::vector<Timing> enumerate(long long clockHz, long long quantumClocks, long brpMax, long t1Max,
                              long t2Max, long long target, long long maxErr, long long minSample)
{
    // Filled prescaler first, then first segment, then second segment, all ascending. This is the
    // order the searches are held to.
    std::vector<Timing> out;
    for (long brp = 1; brp <= brpMax; ++brp) {
        // Clocks per quantum: 1 for the CAN FD search, 2 for the BTR one.
        const long long div = brp * quantumClocks;
        // Only prescalers that divide the clock exactly count. At 60 MHz, prescaler 7 leaves a
        // remainder and is skipped.
        if (clockHz % div != 0)
            continue;
        for (long t1 = 1; t1 <= t1Max; ++t1)
            for (long t2 = 1; t2 <= t2Max; ++t2) {
                // A bit is one sync quantum plus the two segments.
                const long long n = 1 + t1 + t2;
                // Both divisions truncate, like the searches' integer rate. For example, 60 MHz /
                // 3 / 20 gives 1 000 000 bit/s.
                const long long rate = clockHz / div / n;
                const long long diff = rate > target ? rate - target : target - rate;
                // Cross-multiplied so the bound stays exact and inclusive. With a rate of 1 000
                // 000 against 800 000 at 25 %, 20 000 000 is not above 20 000 000, so the split is
                // kept.
                if (diff * 100 > maxErr * target)
                    continue;
                // The sample point is (t1 + 1) / n, inclusive. For t1 13 and n 20, 1400 is not
                // below 70 × 20 = 1400, so the split passes.
                if (100 * (t1 + 1) < minSample * n)
                    continue;
                out.push_back({brp, t1, t2});
            }
    }
    return out;
}

// Adds one to each register field to give counted lengths.
std::vector<Timing> fdTimings(const QVector<FdBaudParam> &v)
{
    std::vector<Timing> out;
    for (const auto &p : v)
        out.push_back({p.brp + 1, p.tseg1 + 1, p.tseg2 + 1});
    return out;
}

// Builds the expected FD word: prescaler − 1 from bit 22, the 7-bit SJW field from bit 15, second
// segment − 1 from bit 8 and first segment − 1 in the low bits.
uint32_t packed(long brp, long sjwField, long t1, long t2)
{
    return uint32_t(brp - 1) << 22 | uint32_t(sjwField) << 15 | uint32_t(t2 - 1) << 8 | uint32_t(t1 - 1);
}

} // namespace

TEST(FdBaudSearch, MatchesEnumeratorAcrossClocksRatesAndBounds)
{
    struct Case { int phase, clockMHz, targetKbps, maxErr, minSample; };
    const Case cases[] = {
        {0, 60, 1000, 1, 70}, {1, 60, 5000, 1, 70},  {0, 80, 500, 2, 80},   {1, 80, 2000, 1, 60},
        {0, 60, 10, 1, 50},   {1, 60, 4000, 3, 75},  {0, 200, 250, 1, 87},  {1, 200, 8000, 5, 70},
        {0, 80, 333, 10, 50}, {1, 60, 1, 10, 50},    {0, 60, 1, 10, 50},    {1, 80, 12345, 4, 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " clock " << c.clockMHz << " rate "
                                        << c.targetKbps << " err " << c.maxErr << " sp " << c.minSample);
        QVector<FdBaudParam> got;
        // The clock goes in as kHz, the target as bit/s, with SJW 0.
        const int n = calcFdBaudParam(c.phase, c.clockMHz * 1000, c.targetKbps * 1000, 0, c.maxErr,
                                      c.minSample, got);
        const bool arb = c.phase == 0;
        // Phase 0 bounds the segments at 15 and 7 quanta, phase 1 at 127 and 31. The prescaler
        // goes to 1023 in both phases, and the enumerator gets no sample-point slack.
        const auto want = enumerate(c.clockMHz * 1000000LL, 1, 1023, arb ? 15 : 127, arb ? 7 : 31,
                                    c.targetKbps * 1000LL, c.maxErr, c.minSample);
        EXPECT_EQ(n, int(want.size()));
        EXPECT_EQ(fdTimings(got), want);
        for (const auto &p : got) {
            const long nTq = 1 + (p.tseg1 + 1) + (p.tseg2 + 1);
            // The reported baud must be the truncated integer rate.
            const long long rate = c.clockMHz * 1000000LL / (p.brp + 1) / nTq;
            EXPECT_EQ(p.baud, float(rate));
            // Register tseg1 + 2 equals sync plus first segment, the quanta before the sample
            // point.
            EXPECT_FLOAT_EQ(p.samplePoint, float(100.0 * (p.tseg1 + 2) / nTq));
            // With SJW 0 the word's SJW field must stay zero.
            EXPECT_EQ(p.word, packed(p.brp + 1, 0, p.tseg1 + 1, p.tseg2 + 1));
        }
    }
}

TEST(FdBaudSearch, WorkedFiguresAt60MHz)
{
    QVector<FdBaudParam> a;
    EXPECT_EQ(calcFdBaudParam(0, 60000, 1000000, 0, 1, 70, a), 16);
    // No arbitration split fits 1 Mbit/s below prescaler 3, because 60 or 30 quanta exceed 1 + 15
    // + 7. At 20 quanta, first segments 13 to 15 give 14, 15 and 16 of 20 quanta.
    const uint32_t firstArb[] = {0x0080050C, 0x0080040D, 0x0080030E};
    const float firstSp[] = {70.0f, 75.0f, 80.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a[i].word, firstArb[i]);
        EXPECT_EQ(a[i].brp, 2);
        EXPECT_EQ(a[i].tseg1, 12 + i);
        EXPECT_FLOAT_EQ(a[i].samplePoint, firstSp[i]);
        EXPECT_EQ(a[i].err, 0.0f);
        EXPECT_EQ(a[i].baud, 1000000.0f);
    }

    QVector<FdBaudParam> d;
    EXPECT_EQ(calcFdBaudParam(1, 60000, 5000000, 0, 1, 70, d), 5);
    // For example, 0x00400003 is prescaler 2 with segments 4 and 1. That is 60 MHz / 2 / 6 = 5
    // Mbit/s, sampled at 5 of 6 quanta.
    const uint32_t words[] = {0x00000207, 0x00000108, 0x00000009, 0x00400003, 0x00800001};
    const float sps[] = {75.0f, 83.3f, 91.7f, 83.3f, 75.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d[i].word, words[i]) << i;
        // The figures are given to one decimal, hence the 0.05 tolerance.
        EXPECT_NEAR(d[i].samplePoint, sps[i], 0.05f) << i;
    }
}

TEST(FdBaudSearch, BoundsSjwFieldAndListHandling)
{
    // Both bounds are inclusive: a 70.0 % split passes a 70 % bound, and
    // 60 MHz / 3 / 20 = 1 000 000 bit/s is exactly 25 % above 800 000.
    QVector<FdBaudParam> v;
    calcFdBaudParam(0, 60000, 1000000, 0, 1, 70, v);
    EXPECT_FLOAT_EQ(v.first().samplePoint, 70.0f);

    QVector<FdBaudParam> edge;
    calcFdBaudParam(1, 60000, 800000, 0, 25, 50, edge);
    bool sawExact = false;
    for (const auto &p : edge)
        if (p.baud == 1000000.0f) {
            sawExact = true;
            EXPECT_EQ(p.err, 25.0f);
        }
    EXPECT_TRUE(sawExact);

    QVector<FdBaudParam> s;
    // An SJW of 3 must appear both in the sjw field and in word bits 15 to 21, leaving every other
    // bit as with SJW 0.
    calcFdBaudParam(0, 60000, 1000000, 3, 1, 70, s);
    ASSERT_EQ(s.size(), 16);
    for (const auto &p : s) {
        EXPECT_EQ(p.sjw, 3);
        EXPECT_EQ((p.word >> 15) & 0x7F, 3u);
        EXPECT_EQ(p.word & ~(0x7Fu << 15), packed(p.brp + 1, 0, p.tseg1 + 1, p.tseg2 + 1));
    }

    QVector<FdBaudParam> pre(4);
    // Four entries are already there, so the 20 shows the list is appended to and its total size
    // returned.
    EXPECT_EQ(calcFdBaudParam(0, 60000, 1000000, 0, 1, 70, pre), 20);

    QVector<FdBaudParam> none;
    // A zero target yields nothing in either phase.
    EXPECT_EQ(calcFdBaudParam(0, 60000, 0, 0, 10, 50, none), 0);
    EXPECT_EQ(calcFdBaudParam(1, 60000, 0, 0, 10, 50, none), 0);
    // Even 1023 × 23 quanta per bit give over 2.5 kbit/s at 60 MHz.
    EXPECT_EQ(calcFdBaudParam(0, 60000, 1000, 0, 1, 50, none), 0); // 1 kbit/s: too slow for 60 MHz
}

TEST(FdBaudSearch, LargePrescalerWordsKeepTheirTopBits)
{
    QVector<FdBaudParam> v;
    // At 10 kbit/s the prescaler must be large enough to reach high word bits.
    ASSERT_GT(calcFdBaudParam(0, 60000, 10000, 0, 1, 70, v), 0);
    bool sawWord = false;
    for (const auto &p : v)
        if (p.word == 0x95C00205u)
            sawWord = true;
    EXPECT_TRUE(sawWord);
    // The list ascends by prescaler, so the last word carries the largest one. Its top bit shows
    // the prescaler field reaches bit 31 intact.
    EXPECT_GE(v.last().word, 0x80000000u);
}

TEST(BtrBaudSearch, MatchesEnumeratorAndWorkedFigures)
{
    for (int kbps : {1000, 800, 500, 250, 125, 100, 50, 20, 10, 5, 33, 83}) {
        for (int maxErr : {1, 3}) {
            for (int minSample : {50, 70, 80}) {
                SCOPED_TRACE(testing::Message() << kbps << " kbit/s err " << maxErr << " sp " << minSample);
                QVector<BtrBaudParam> got;
                const int n = calcBtrBaudParam(16000000, kbps * 1000, maxErr, minSample, got);
                // Two clocks per quantum at 16 MHz, prescaler up to 64, segments up to 16 and 8.
                // The sample bound is applied below, in floating point, as the BTR search does.
                auto want = enumerate(16000000, 2, 64, 16, 8, kbps * 1000LL, maxErr, 0);
                // the sample point as it is, the bound inclusive
                want.erase(std::remove_if(want.begin(), want.end(),
                                          [&](const Timing &t) {
                                              return 100.0 * (t.tseg1 + 1) / (1 + t.tseg1 + t.tseg2) < minSample;
                                          }),
                           want.end());
                ASSERT_EQ(n, int(want.size()));
                for (int i = 0; i < n; ++i) {
                    // BTR0 is prescaler − 1 with zero SJW bits. BTR1 puts second segment − 1 in
                    // the high nibble and first segment − 1 in the low.
                    EXPECT_EQ(got[i].btr0, want[i].brp - 1);
                    EXPECT_EQ(got[i].btr1, (want[i].tseg2 - 1) << 4 | (want[i].tseg1 - 1));
                    EXPECT_FLOAT_EQ(got[i].samplePoint,
                                    float(100.0 * (want[i].tseg1 + 1) / (1 + want[i].tseg1 + want[i].tseg2)));
                }
            }
        }
    }

    QVector<BtrBaudParam> r;
    ASSERT_EQ(calcBtrBaudParam(16000000, 1000000, 1, 50, r), 6);
    struct Row { int btr0, btr1; float samplePoint; };
    // At prescaler 1 a bit is 8 quanta: 0x32 is segments 3 and 4, 4 of 8 = 50 %. At prescaler 2 it
    // is 4 quanta: 0x01 is segments 2 and 1, 3 of 4 = 75 %.
    const Row rows[] = {{0x00, 0x32, 50.0f}, {0x00, 0x23, 62.5f}, {0x00, 0x14, 75.0f},
                        {0x00, 0x05, 87.5f}, {0x01, 0x10, 50.0f}, {0x01, 0x01, 75.0f}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r[i].btr0, rows[i].btr0);
        EXPECT_EQ(r[i].btr1, rows[i].btr1);
        EXPECT_EQ(r[i].samplePoint, rows[i].samplePoint);
        EXPECT_EQ(r[i].baud, 1000000.0f);
        EXPECT_EQ(r[i].err, 0.0f);
    }

    struct Firsts { int kbps, count, btr0, btr1; };
    // The first 500 kbit/s split is 0x76, segments 7 and 8 of a 16-quantum bit at 50 %. At 250
    // kbit/s the same split appears with prescaler 2.
    for (const Firsts &f : {Firsts{500, 14, 0x00, 0x76}, Firsts{250, 14, 0x01, 0x76}}) {
        QVector<BtrBaudParam> v;
        EXPECT_EQ(calcBtrBaudParam(16000000, f.kbps * 1000, 1, 50, v), f.count) << f.kbps;
        ASSERT_FALSE(v.isEmpty());
        EXPECT_EQ(v[0].btr0, f.btr0);
        EXPECT_EQ(v[0].btr1, f.btr1);
        EXPECT_EQ(v[0].samplePoint, 50.0f);
    }

    QVector<BtrBaudParam> eighty, ninety, zero;
    // Of the six 1 Mbit/s splits only 0x05, 7 of 8 quanta, reaches 80 %.
    ASSERT_EQ(calcBtrBaudParam(16000000, 1000000, 1, 80, eighty), 1);
    EXPECT_EQ(eighty[0].btr1, 0x05);
    EXPECT_EQ(eighty[0].samplePoint, 87.5f);
    EXPECT_EQ(calcBtrBaudParam(16000000, 1000000, 1, 90, ninety), 0) << "87.5 is below 90";
    // A split exactly at the bound passes: 7 of 10 quanta against 70 %
    // (200 kbit/s, 8 MHz of quanta).
    QVector<BtrBaudParam> seventy;
    ASSERT_GT(calcBtrBaudParam(16000000, 200000, 1, 70, seventy), 0);
    EXPECT_TRUE(std::any_of(seventy.begin(), seventy.end(), [](const BtrBaudParam &p) {
        // 0x25 is segments 6 and 3. The sample point 100 × 7 / 10 equals exactly 70.0, so an
        // equality test is sound.
        return p.btr0 == 3 && p.btr1 == 0x25 && p.samplePoint == 70.0f;
    }));
    // A zero target yields no pairs.
    EXPECT_EQ(calcBtrBaudParam(16000000, 0, 10, 50, zero), 0);
}

// The preset words say what their list texts say.
TEST(FdPresets, WordsGiveTheirNamedRatesAndSamplePoints)
{
    const double arbKbps[] = {1000, 800, 500, 250, 125, 100, 50};
    const double dataKbps[] = {5000, 4000, 2000, 1000, 800, 500, 250, 125, 100, 50};
    for (int clock : {60, 80}) {
        const auto a = QUserFd2Settings::arbWords(clock);
        const auto d = QUserFd2Settings::dataWords(clock);
        ASSERT_EQ(a.size(), 7);
        ASSERT_EQ(d.size(), 10);
        // The arbitration list holds one text more than there are arbitration words.
        EXPECT_EQ(QUserFd2Settings::arbListTexts().size(), 8);
        EXPECT_EQ(QUserFd2Settings::dataListTexts(clock).size(), 10);
        auto rate = [&](uint32_t w) {
            // Decodes the word with an 8-bit first-segment field. The rate comes out in kbit/s
            // because the clock is given in MHz.
            const int brp = (w >> 22) + 1, t1 = (w & 0xFF) + 1, t2 = ((w >> 8) & 0x7F) + 1;
            return clock * 1000.0 / brp / (1 + t1 + t2);
        };
        for (int i = 0; i < 7; ++i)
            EXPECT_DOUBLE_EQ(rate(a[i]), arbKbps[i]) << clock << " arb " << i;
        for (int i = 0; i < 10; ++i)
            EXPECT_DOUBLE_EQ(rate(d[i]), dataKbps[i]) << clock << " data " << i;
        // Each default word must give 1 Mbit/s or 5 Mbit/s.
        for (uint32_t w : {QUserFd2Settings::defaultSelfArbWord(clock), QUserFd2Settings::defaultSelfDataWord(clock)})
            EXPECT_TRUE(rate(w) == 1000 || rate(w) == 5000) << std::hex << w;
    }
    // The same 5 Mbit/s entry is named with a different sample point per clock.
    EXPECT_EQ(QUserFd2Settings::dataListTexts(80)[0], "5Mbps 87%");
    EXPECT_EQ(QUserFd2Settings::dataListTexts(60)[0], "5Mbps 75%");
}

namespace {

// Runs the peer over the lines and returns one (rate, sample point) per line.
std::vector<std::pair<double, double>> peerTimings(const std::vector<std::string> &lines)
{
    // The file is closed before the script runs so all lines are written. QTemporaryDir removes
    // the directory when the function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath("timings.txt");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    for (const auto &l : lines)
        f.write((l + "\n").c_str());
    f.close();
    const auto r = peer::run(peer::script("devtools_bittiming.py"), {path.toStdString()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::pair<double, double>> out;
    std::istringstream in(r.output);
    double a, b;
    // Reads whitespace-separated pairs until the first token that is not a number.
    while (in >> a >> b)
        out.emplace_back(a, b);
    // One answer per line, or the output is shown for diagnosis.
    EXPECT_EQ(out.size(), lines.size()) << r.output;
    return out;
}

} // namespace

TEST(BaudSearchPeer, FdWordsAgreeWithPythonCan)
{
    REQUIRE_PEER_MODULES("can");
    struct Search { int phase, clockMHz, kbps; };
    std::vector<std::string> lines;
    std::vector<std::tuple<double, double, int>> ours; // rate, sample point, clock
    auto add = [&](uint32_t w, int clock, double rate, double sp) {
        // Decodes the word into counted prescaler and segments. The line gives the clock in Hz.
        const int brp = (w >> 22) + 1, t1 = (w & 0xFF) + 1, t2 = ((w >> 8) & 0x7F) + 1;
        lines.push_back("fd " + std::to_string(clock * 1000000LL) + " " + std::to_string(brp) + " " +
                        std::to_string(t1) + " " + std::to_string(t2));
        ours.emplace_back(rate, sp, clock);
    };
    for (const Search &s : {Search{0, 60, 1000}, Search{1, 60, 5000}, Search{0, 80, 500},
                            Search{1, 80, 2000}, Search{0, 200, 250}, Search{1, 200, 4000}}) {
        QVector<FdBaudParam> v;
        // A 2 % rate bound and a 60 % sample bound, so each search yields several splits.
        calcFdBaudParam(s.phase, s.clockMHz * 1000, s.kbps * 1000, 0, 2, 60, v);
        ASSERT_FALSE(v.isEmpty());
        for (const auto &p : v)
            add(p.word, s.clockMHz, p.baud, p.samplePoint);
    }
    for (int clock : {60, 80})
        for (auto words : {QUserFd2Settings::arbWords(clock), QUserFd2Settings::dataWords(clock)})
            for (uint32_t w : words) {
                const int brp = (w >> 22) + 1, t1 = (w & 0xFF) + 1, t2 = ((w >> 8) & 0x7F) + 1;
                // The preset rate is truncated in integer arithmetic, like the search's baud.
                add(w, clock, double(clock * 1000000LL / brp / (1 + t1 + t2)), 100.0 * (t1 + 1) / (1 + t1 + t2));
            }
    const auto peers = peerTimings(lines);
    ASSERT_EQ(peers.size(), ours.size());
    for (size_t i = 0; i < peers.size(); ++i) {
        // Floored, because our rates are truncated integers while the peer's may carry a fraction.
        EXPECT_EQ(std::floor(peers[i].first), std::get<0>(ours[i])) << lines[i];
        EXPECT_NEAR(peers[i].second, std::get<1>(ours[i]), 0.05) << lines[i];
    }
}

TEST(BaudSearchPeer, BtrPairsAgreeWithPythonCan)
{
    REQUIRE_PEER_MODULES("can");
    std::vector<std::string> lines;
    std::vector<BtrBaudParam> ours;
    for (int kbps : {1000, 800, 500, 250, 125, 100, 50, 20, 10}) {
        QVector<BtrBaudParam> v;
        calcBtrBaudParam(16000000, kbps * 1000, 2, 50, v);
        ASSERT_FALSE(v.isEmpty()) << kbps;
        for (const auto &p : v) {
            char buf[32];
            // Both registers are written as two upper-case hex digits.
            std::snprintf(buf, sizeof buf, "btr %02X %02X", p.btr0, p.btr1);
            lines.push_back(buf);
            ours.push_back(p);
        }
    }
    const auto peers = peerTimings(lines);
    ASSERT_EQ(peers.size(), ours.size());
    for (size_t i = 0; i < peers.size(); ++i) {
        // The BTR sample point is compared to 1e-4, tighter than the FD check.
        EXPECT_EQ(std::floor(peers[i].first), ours[i].baud) << lines[i];
        EXPECT_NEAR(peers[i].second, ours[i].samplePoint, 1e-4) << lines[i];
    }
}
