// The reader's results on damaged files, held to the figures the last
// landed version reached on the same cases (its golden figures): no case may
// read worse. A case is one fault at one place of one recording: a bit
// flipped, a byte set to 0x00 or 0xFF, a run of 1 to 300 bytes deleted,
// inserted (random bytes) or overwritten with random bytes, in each region
// of the file: the file header, container and reservation headers, a
// reservation's slack, object headers and bodies in stored containers,
// deflated streams, padding, and what follows the last container. The
// places are sampled by a fixed rule (every byte of the file header, evenly
// spread elsewhere), the random bytes come from a seeded generator: every
// run makes the same cases.
//
// The recordings: this writer's, closed and killed, stored and deflated,
// with objects of every size modulo 4 among the frames; the recorder's own
// killed recordings (the writer set up and fed as the recorder does, with
// its default containers); every earlier version's kept recordings; and
// python-can's (tests/binlog/fixtures).
//
// Per case the golden file holds the objects read (of the intact file's),
// those lost from containers the fault did not touch, those read twice,
// those made up, and whether the damage was told. A loss is told when the
// reader counts a damaged place (or refuses the file); a loss no cut at the
// end explains, a killed file's too, must be told. A cut at the end
// explains a loss of the last objects only, from the one the fault reaches
// on (the fault between the start of its container and its end), in a
// killed file or one shorter than its header says.
//
// A case worse than its golden figures (fewer read, more lost, twice or
// made up, or a loss told before and untold now) fails, named with its old
// and new figures; a better one is printed as such. After a change that
// makes cases better, the golden files are rewritten with
//
//     ORVANE_GOLDEN_WRITE=1 build/bin/test_binlog --gtest_filter='StructureSweepGolden.*'
//
// which prints every changed case (old -> new) for the commit that brings
// the new figures. Golden files: tests/binlog/golden/<recording>.golden.
// Each names its recording's size, CRC and number of cases: our writer's
// recordings are made as the test runs, so a writer (or zlib) that makes
// other bytes, or a change of the cases, is told as such, and the figures
// are then taken anew. The sanitizer build reads a fixed share of the cases
// (every few), the normal build all of them.

#include "tests/binlog/BlfCraft.h"
#include "tests/binlog/OldWriterFixtures.h"
#include "tests/binlog/OurRecording.h"
#include "tests/binlog/SweepLayout.h"
#include "tests/support/GoldenWrite.h"
#include "tests/support/PeerCheck.h"
#include "tests/support/TempWorkDir.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using craft::Bytes;

namespace {

// ---- where a byte lies ----

enum Region {
    FileHeader,
    ContainerHeader,
    ReservationHeader,
    Slack,
    ObjectHeader,
    ObjectBody,
    Deflated,
    Padding,
    After,
    RegionCount
};

const char *regionName(int r)
{
    static const char *names[] = {"file-header",     "container-header", "reservation-header",
                                  "slack",           "object-header",    "object-body",
                                  "deflated-stream", "padding",          "after-containers"};
    return names[r];
}

// The bytes of each region of an intact file, as spans.
struct Regions {
    std::vector<std::pair<size_t, size_t>> spans[RegionCount];
    size_t bytes[RegionCount] = {};

    void add(int r, size_t from, size_t to)
    {
        if (from >= to)
            return;
        auto &s = spans[r];
        if (!s.empty() && s.back().second == from)
            s.back().second = to;
        else
            s.emplace_back(from, to);
        bytes[r] += to - from;
    }

    // The i-th byte of region r (i < bytes[r]).
    size_t nth(int r, size_t i) const
    {
        for (const auto &s : spans[r]) {
            if (i < s.second - s.first)
                return s.first + i;
            i -= s.second - s.first;
        }
        return 0;
    }
};

Regions regionsOf(const Bytes &f, const sweep::Layout &l, const std::vector<Bytes> &objects)
{
    // Every byte's region, then the spans.
    std::vector<uint8_t> of(f.size(), uint8_t(After));
    auto mark = [&](int r, size_t from, size_t to) {
        for (size_t i = from; i < std::min(to, f.size()); ++i)
            of[i] = uint8_t(r);
    };
    const size_t headerSize = craft::get32(f.data() + 4);
    mark(FileHeader, 0, headerSize);
    for (const sweep::Layout::Container &c : l.containers) {
        const size_t size = craft::get32(f.data() + c.at + 8);
        if (c.reservation) {
            mark(ReservationHeader, c.at, c.at + std::min<size_t>(size, 40));
            mark(Slack, c.at + 40, c.at + size);
        } else if (c.zlib) {
            mark(ContainerHeader, c.at, c.at + 32);
            mark(Deflated, c.at + 32, c.streamEnd);
            mark(Padding, c.streamEnd, c.at + size);
        } else {
            mark(ContainerHeader, c.at, c.at + 32);
            mark(Padding, c.at + 32, c.at + size); // what no object covers
        }
        mark(Padding, c.at + size, c.end);
    }
    // The objects of stored containers, byte by byte of the stream.
    for (size_t i = 0; i < objects.size(); ++i) {
        const size_t header = std::min<size_t>(objects[i].size(), craft::get32(objects[i].data() + 4) & 0xFFFF);
        for (size_t k = 0; k < objects[i].size(); ++k) {
            const size_t s = l.objectAt[i] + k;
            for (const sweep::Layout::Container &c : l.containers)
                if (!c.zlib && s >= c.s0 && s < c.s1)
                    of[c.at + 32 + (s - c.s0)] = uint8_t(k < header ? ObjectHeader : ObjectBody);
        }
    }
    Regions r;
    for (size_t i = 0; i < f.size(); ++i)
        r.add(of[i], i, i + 1);
    return r;
}

// ---- the faults ----

enum Kind { Flip, Zero, Ones, Delete, Insert, Random, KindCount };

const char *kindName(int k)
{
    static const char *names[] = {"bit flip", "0x00", "0xFF", "deleted run", "inserted run", "random run"};
    return names[k];
}

const char kindLetter[] = "fzodir";

struct Case {
    int region;
    int kind;
    size_t at;
    uint32_t arg = 0; // the bit of a flip, the length of a run

    std::string key() const
    {
        std::string s = std::to_string(at) + " " + kindLetter[kind];
        if (kind == Flip || kind >= Delete)
            s += std::to_string(arg);
        return s;
    }
};

// The random bytes of a run, the same on every run of the test.
Bytes randomRun(const Case &c)
{
    std::mt19937 rng(uint32_t(c.at) * 2654435761u ^ (c.arg * 40503u) ^ uint32_t(c.kind));
    Bytes run(c.arg);
    for (uint8_t &b : run)
        b = uint8_t(rng() >> 24);
    return run;
}

Bytes damaged(const Bytes &f, const Case &c)
{
    Bytes bad = f;
    const size_t to = std::min(f.size(), c.at + c.arg);
    switch (c.kind) {
    case Flip:
        bad[c.at] ^= uint8_t(1u << c.arg);
        break;
    case Zero:
        bad[c.at] = 0;
        break;
    case Ones:
        bad[c.at] = 0xFF;
        break;
    case Delete:
        bad.erase(bad.begin() + long(c.at), bad.begin() + long(to));
        break;
    case Insert: {
        const Bytes run = randomRun(c);
        bad.insert(bad.begin() + long(c.at), run.begin(), run.end());
        break;
    }
    case Random: {
        const Bytes run = randomRun(c);
        std::copy(run.begin(), run.begin() + long(to - c.at), bad.begin() + long(c.at));
        break;
    }
    }
    return bad;
}

// Run lengths: in turn one of a few lengths that meet the format's sizes,
// a short one, and any of 1-300.
uint32_t runLength(size_t j, size_t salt)
{
    static const uint32_t marked[] = {1, 2, 3, 4, 6, 8, 16, 24, 32, 40, 48, 64, 100, 128, 255, 256, 300};
    const size_t x = j / 3 + salt;
    switch (j % 3) {
    case 0:
        return marked[x % (sizeof marked / sizeof marked[0])];
    case 1:
        return uint32_t(1 + (x * 7) % 16);
    default:
        return uint32_t(1 + (x * 97 + salt * 13) % 300);
    }
}

// How many cases of each kind a region takes (at most; fewer where it has
// fewer bytes, or bits for flips), for a recording of weight 1.
// clang-format off
const size_t kShare[RegionCount][KindCount] = {
    //  flip zero ones  del  ins  rnd
    {1152, 144, 144,  72,  72,  72}, // file header: every bit and byte
    { 960, 128, 128,  80,  80,  80}, // container headers
    { 640,  80,  80,  64,  64,  64}, // reservation headers
    {  96,  32,  32,  48,  48,  48}, // slack (and every length at one place, below)
    { 480,  96,  96,  96,  96,  96}, // object headers
    { 160,  48,  48,  64,  64,  64}, // object bodies
    { 240,  48,  48,  64,  64,  64}, // deflated streams
    {  64,  32,  32,  32,  32,  32}, // padding
    {  64,  16,  16,  24,  24,  24}, // after the containers
};
// clang-format on

// The cases of one recording. `weight` scales the shares (a recording that
// is slow to read takes fewer).
std::vector<Case> casesOf(const Bytes &f, const sweep::Layout &l, const Regions &rg, double weight, bool killed)
{
    std::vector<Case> out;
    for (int r = 0; r < RegionCount; ++r) {
        const size_t n = rg.bytes[r];
        if (n == 0)
            continue;
        for (int k = 0; k < KindCount; ++k) {
            const size_t share = r == FileHeader ? kShare[r][k] : size_t(double(kShare[r][k]) * weight + 0.5);
            if (k == Flip) {
                // Candidate c is bit (c + c / 8) % 8 of byte c / 8: evenly
                // spread picks meet every byte and every bit in turn.
                const size_t all = 8 * n, take = std::min(all, share);
                for (size_t j = 0; j < take; ++j) {
                    const size_t c = j * all / take, byte = c / 8;
                    out.push_back({r, k, rg.nth(r, byte), uint32_t((c + byte) % 8)});
                }
                continue;
            }
            const size_t take = std::min(n, share);
            for (size_t j = 0; j < take; ++j) {
                // Runs of each kind start a little apart from the others'.
                const size_t i = (j * n / take + (k >= Delete ? (k - Delete) * n / (3 * take) : 0)) % n;
                const size_t at = rg.nth(r, i);
                if ((k == Zero && f[at] == 0) || (k == Ones && f[at] == 0xFF))
                    continue;
                out.push_back({r, k, at, k >= Delete ? runLength(j, size_t(r) * 5 + size_t(k)) : 0});
            }
        }
    }
    // Faults that earlier versions met at given places, walked densely:
    // every bit of the header of a killed recording's last reservation
    // (the one whose slack holds old copies), and 64 random bytes inserted
    // before each byte of a stored container's header and first 48 bytes
    // of data, and of its last 48 bytes of data, where an object ends or is
    // cut across into the next container (in up to 16 containers, evenly
    // spread).
    auto regionAt = [&](size_t at) {
        for (int r = 0; r < RegionCount; ++r)
            for (const auto &sp : rg.spans[r])
                if (at >= sp.first && at < sp.second)
                    return r;
        return int(After);
    };
    if (killed) {
        for (auto c = l.containers.rbegin(); c != l.containers.rend(); ++c) {
            if (!c->reservation)
                continue;
            for (size_t at = c->at; at < c->at + 40; ++at)
                for (uint32_t bit = 0; bit < 8; ++bit)
                    out.push_back({ReservationHeader, Flip, at, bit});
            break;
        }
    }
    std::vector<const sweep::Layout::Container *> stored;
    for (const sweep::Layout::Container &c : l.containers)
        if (!c.zlib && c.s1 - c.s0 >= 48)
            stored.push_back(&c);
    for (size_t j = 0, take = std::min<size_t>(stored.size(), 16); j < take; ++j) {
        const sweep::Layout::Container &c = *stored[j * stored.size() / take];
        const size_t dataEnd = c.at + 32 + (c.s1 - c.s0);
        for (size_t at = c.at; at < dataEnd; at = at + 1 == c.at + 80 ? std::max(at + 1, dataEnd - 48) : at + 1)
            out.push_back({regionAt(at), Insert, at, 64});
    }
    // Every run length deleted and inserted at one place in the middle of
    // the slack of a killed recording's last reservation: where its next
    // container then stands decides what a reader finds behind it.
    if (killed) {
        for (auto c = l.containers.rbegin(); c != l.containers.rend(); ++c) {
            const size_t size = craft::get32(f.data() + c->at + 8);
            if (!c->reservation || size < 40 + 600)
                continue;
            const size_t at = (c->at + 40 + size / 2) & ~size_t(3);
            for (const int k : {Delete, Insert})
                for (uint32_t len = 1; len <= 300; ++len)
                    out.push_back({Slack, k, at, len});
            break;
        }
    }
    // A place the sampling met twice with the same fault is one case; the
    // cases go by region (each region's in the order made).
    std::vector<Case> unique;
    std::map<std::string, bool> seen;
    for (const Case &c : out)
        if (seen.emplace(c.key(), true).second)
            unique.push_back(c);
    std::stable_sort(unique.begin(), unique.end(), [](const Case &a, const Case &b) { return a.region < b.region; });
    return unique;
}

// ---- the figures of a case ----

struct Figures {
    size_t read = 0, lost = 0, twice = 0, madeUp = 0;
    char told = '-'; // 't' damage told (or the file refused), 'u' a loss untold, '-' neither

    bool operator==(const Figures &o) const
    {
        return read == o.read && lost == o.lost && twice == o.twice && madeUp == o.madeUp && told == o.told;
    }
    bool operator!=(const Figures &o) const { return !(*this == o); }

    // The same for the gate: the counts, and whether a loss went untold.
    bool sameAs(const Figures &o) const
    {
        return read == o.read && lost == o.lost && twice == o.twice && madeUp == o.madeUp
               && (told == 'u') == (o.told == 'u');
    }

    // Worse than `g` in any one figure.
    bool worseThan(const Figures &g) const
    {
        return read < g.read || lost > g.lost || twice > g.twice || madeUp > g.madeUp || (told == 'u' && g.told != 'u');
    }
};

std::string show(const Figures &f)
{
    std::ostringstream s;
    s << f.read << " read, " << f.lost << " lost, " << f.twice << " twice, " << f.madeUp << " made up, "
      << (f.told == 'u'   ? "untold"
          : f.told == 't' ? "told"
                          : "nothing told");
    return s.str();
}

// A recording and what its intact read gives.
struct Subject {
    std::string name;
    Bytes file;
    bool killed = false;
    double weight = 1; // share of the cases
};

class Judge
{
public:
    explicit Judge(const Subject &s)
        : s_(s), l_(sweep::layoutOf(s.file)), intact_(sweep::readBack(s.file)), oracle_(intact_.objects)
    {
        if (!ready())
            return;
        // Where each object ends in the file: its last byte, or the end of
        // the compressed container it lies in.
        for (size_t i = 0; i < intact_.objects.size(); ++i) {
            const size_t last = l_.objectAt[i] + intact_.objects[i].size() - 1;
            const sweep::Layout::Container &c = l_.containers[l_.objectIn[i].second];
            objectEnd_.push_back(c.zlib ? c.end : c.at + 32 + (last - c.s0) + 1);
        }
    }

    bool ready() const
    {
        return l_.ok && intact_.opened && intact_.places == 0 && oracle_.unique()
               && intact_.objects.size() == l_.objectIn.size() && !intact_.objects.empty();
    }
    const sweep::Layout &layout() const { return l_; }
    const std::vector<Bytes> &objects() const { return intact_.objects; }

    Figures run(const Case &c) const
    {
        const Bytes file = damaged(s_.file, c);
        const sweep::Read r = sweep::readBack(file);
        const size_t n = intact_.objects.size();
        // The containers the fault touches: those whose bytes it changes or
        // shifts from within (bytes inserted right before a container touch
        // neither it nor the one before).
        const size_t from = c.at, to = c.kind == Insert ? c.at : c.kind >= Delete ? c.at + c.arg : c.at + 1;
        std::vector<bool> touched(l_.containers.size() + 1, false);
        touched.back() = true; // objects of no container
        for (size_t i = 0; i < l_.containers.size(); ++i) {
            const sweep::Layout::Container &k = l_.containers[i];
            touched[i] = c.kind == Insert ? (from > k.at && from < k.end) : (from < k.end && to > k.at);
        }
        Figures f;
        if (!r.opened) {
            for (size_t i = 0; i < n; ++i)
                f.lost += !touched[l_.objectIn[i].first] && !touched[l_.objectIn[i].second];
            f.told = 't';
            return f;
        }
        const sweep::Score score = oracle_.score(r.objects);
        f.read = score.got.size();
        f.twice = score.twice;
        f.madeUp = score.madeUp;
        std::vector<bool> got(n, false);
        for (const size_t i : score.got)
            got[i] = true;
        size_t firstMissing = n, missing = 0;
        bool suffix = true;
        for (size_t i = 0; i < n; ++i) {
            if (got[i]) {
                suffix = suffix && firstMissing == n;
                continue;
            }
            ++missing;
            firstMissing = std::min(firstMissing, i);
            if (!touched[l_.objectIn[i].first] && !touched[l_.objectIn[i].second])
                ++f.lost;
        }
        // A cut at the end explains losing the last objects, from one that
        // the fault reaches (between the start of its container and its own
        // end) on, where the file may have been cut: a killed one, or one
        // shorter than its header says. Objects behind the fault's place
        // lost whole, or ones before it, are not what a cut leaves.
        const uint64_t declared = craft::get32(file.data() + 16) | (uint64_t(craft::get32(file.data() + 20)) << 32);
        const bool mayBeCut = s_.killed || declared > file.size();
        const bool explained = mayBeCut && suffix
                               && (missing == 0
                                   || (l_.containers[l_.objectIn[firstMissing].first].at < std::max(to, from + 1)
                                       && objectEnd_[firstMissing] > from));
        f.told = r.places > 0 ? 't' : missing > 0 && !explained ? 'u' : '-';
        return f;
    }

private:
    Subject s_;
    sweep::Layout l_;
    sweep::Read intact_;
    sweep::Oracle oracle_;
    std::vector<size_t> objectEnd_;
};

// ---- the golden files ----

std::string goldenPath(const std::string &name)
{
    return peer::sourceDir() + "/tests/binlog/golden/" + name + ".golden";
}

bool writing()
{
    return testsupport::goldenRun() == testsupport::GoldenRun::Write;
}

// What identifies a recording's case list: its size, its bytes' CRC and the
// number of cases.
std::string identity(const Subject &s, size_t objects, size_t cases)
{
    const uLong crc = crc32(0, s.file.data(), uInt(s.file.size()));
    std::ostringstream o;
    o << "recording " << s.name << " bytes " << s.file.size() << " crc " << std::hex << crc << std::dec << " objects "
      << objects << " cases " << cases;
    return o.str();
}

// A golden file: the identity line, then per region a line "@ region", then
// the cases whose figures are not those of an intact read (every object read
// once, nothing made up), one a line: place, kind and length or bit, then
// read, lost, twice, made up and told; "x<count>" after them repeats the
// figures for the next count - 1 cases of the region (in the order the test
// makes them).
struct Golden {
    std::string identity;
    std::map<std::string, Figures> figures; // by region and key
    bool found = false;
};

Golden readGolden(const std::string &path, const std::vector<Case> &cases)
{
    Golden g;
    std::ifstream in(path);
    if (!in)
        return g;
    g.found = true;
    std::string line, region;
    // The cases of each region in order, to expand repeats.
    std::map<std::string, std::vector<std::string>> order;
    for (const Case &c : cases)
        order[regionName(c.region)].push_back(c.key());
    std::map<std::string, size_t> indexIn;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("recording ", 0) == 0) {
            g.identity = line;
            continue;
        }
        if (line[0] == '@') {
            region = line.substr(2);
            continue;
        }
        std::istringstream s(line);
        std::string at, kind, repeat;
        Figures f;
        s >> at >> kind >> f.read >> f.lost >> f.twice >> f.madeUp >> f.told >> repeat;
        const std::string key = at + " " + kind;
        size_t count = repeat.size() > 1 && repeat[0] == 'x' ? std::stoul(repeat.substr(1)) : 1;
        const std::vector<std::string> &keys = order[region];
        size_t i =
            std::find(keys.begin() + long(std::min(indexIn[region], keys.size())), keys.end(), key) - keys.begin();
        g.figures[region + " " + key] = f;
        while (--count > 0 && ++i < keys.size())
            g.figures[region + " " + keys[i]] = f;
        indexIn[region] = i;
    }
    return g;
}

void writeGolden(const std::string &path, const std::string &id, const std::vector<Case> &cases,
                 const std::vector<Figures> &got, const Figures &intact)
{
    std::ofstream out(path);
    out << "# Golden figures of the structure sweep (tests/binlog/GoldenSweepTest.cpp): per case the\n"
           "# objects read, lost, twice, made up, and t (told) u (a loss untold) - (neither);\n"
           "# cases that read every object once are left out; x<n>: the next n - 1 cases alike.\n"
           "# Rewrite: ORVANE_GOLDEN_WRITE=1 build/bin/test_binlog --gtest_filter='StructureSweepGolden.*'\n";
    out << id << "\n";
    int region = -1;
    for (size_t i = 0; i < cases.size();) {
        const Case &c = cases[i];
        if (c.region != region) {
            region = c.region;
            out << "@ " << regionName(region) << "\n";
        }
        if (got[i].sameAs(intact)) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < cases.size() && cases[j].region == region && got[j] == got[i])
            ++j;
        const Figures &f = got[i];
        out << c.key() << " " << f.read << " " << f.lost << " " << f.twice << " " << f.madeUp << " " << f.told;
        if (j - i > 1)
            out << " x" << (j - i);
        out << "\n";
        i = j;
    }
}

// Per fault kind and region: reads, objects read, lost, twice, made up,
// untold reads.
struct Sum {
    size_t reads = 0, read = 0, lost = 0, twice = 0, madeUp = 0, untold = 0, losing = 0, twiceReads = 0,
           madeUpReads = 0;

    void add(const Figures &f)
    {
        ++reads;
        read += f.read;
        lost += f.lost;
        twice += f.twice;
        madeUp += f.madeUp;
        untold += f.told == 'u';
        losing += f.lost > 0;
        twiceReads += f.twice > 0;
        madeUpReads += f.madeUp > 0;
    }
};

void printSums(const std::string &title, const std::map<std::string, Sum> &sums)
{
    std::cout << title << "\n";
    char line[256];
    std::snprintf(line, sizeof line, "  %-20s %7s %9s %14s %14s %14s %7s\n", "", "reads", "read", "lost (reads)",
                  "twice (reads)", "made up (reads)", "untold");
    std::cout << line;
    for (const auto &e : sums) {
        const Sum &s = e.second;
        std::snprintf(line, sizeof line, "  %-20s %7zu %9zu %7zu (%5zu) %7zu (%5zu) %8zu (%5zu) %7zu\n",
                      e.first.c_str(), s.reads, s.read, s.lost, s.losing, s.twice, s.twiceReads, s.madeUp,
                      s.madeUpReads, s.untold);
        std::cout << line;
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kEvery = 12; // the share of the cases the sanitizer build reads
#else
constexpr size_t kEvery = 1;
#endif

class StructureSweepGolden : public ::testing::Test
{
protected:
    TempWorkDir workDir;

    // Reads every case of each recording (a share of them in the sanitizer
    // build), holds each to its golden figures, prints the changed ones and
    // the sums; with ORVANE_GOLDEN_WRITE=1 rewrites the golden files.
    void check(const std::string &writer, const std::vector<Subject> &subjects)
    {
        ASSERT_NE(testsupport::goldenRun(), testsupport::GoldenRun::Unknown) << testsupport::goldenRunUnknown();
        const std::clock_t start = std::clock();
        std::map<std::string, Sum> byKind;
        size_t reads = 0, worse = 0, better = 0;
        for (const Subject &s : subjects) {
            ASSERT_FALSE(s.file.empty()) << s.name;
            const Judge judge(s);
            ASSERT_TRUE(judge.ready()) << s.name << ": the intact file reads with damage, or the layout walk and "
                                       << "the reader disagree";
            const Regions rg = regionsOf(s.file, judge.layout(), judge.objects());
            const std::vector<Case> cases = casesOf(s.file, judge.layout(), rg, s.weight, s.killed);
            const std::string id = identity(s, judge.objects().size(), cases.size());
            const std::string path = goldenPath(s.name);
            const Golden g = readGolden(path, cases);
            const bool all = writing() || kEvery == 1;
            if (!writing()) {
                ASSERT_TRUE(g.found) << s.name << ": no golden file " << path << " (ORVANE_GOLDEN_WRITE=1 writes it)";
                ASSERT_EQ(g.identity, id) << s.name << ": the recording or its cases are not those the golden "
                                          << "figures were taken on (ORVANE_GOLDEN_WRITE=1 takes them anew)";
            }
            // Figures are held to golden ones taken on the same cases only
            // (a rewrite after the recording or its cases changed says so).
            const bool comparable = g.found && g.identity == id;
            if (writing() && !comparable)
                std::cout << "  " << s.name << ": new cases, not compared with " << (g.found ? g.identity : path)
                          << std::endl;
            Figures intact;
            intact.read = judge.objects().size();
            std::vector<Figures> got(cases.size());
            std::map<std::string, Sum> byRegion;
            std::vector<std::string> changes;
            for (size_t i = 0; i < cases.size(); ++i) {
                if (!all && i % kEvery != 0)
                    continue;
                const Case &c = cases[i];
                got[i] = judge.run(c);
                ++reads;
                byRegion[regionName(c.region)].add(got[i]);
                byKind[kindName(c.kind)].add(got[i]);
                const auto it = g.figures.find(std::string(regionName(c.region)) + " " + c.key());
                const Figures &old = it == g.figures.end() ? intact : it->second;
                if (!comparable || got[i].sameAs(old))
                    continue;
                const bool w = got[i].worseThan(old);
                worse += w;
                better += !w;
                changes.push_back(std::string(w ? "WORSE " : "better ") + s.name + " " + regionName(c.region) + " "
                                  + kindName(c.kind) + " at " + c.key() + ": " + show(old) + " -> " + show(got[i]));
            }
            // Every changed case, the worse ones named in the failure too.
            std::string worseCases;
            size_t worseHere = 0;
            for (const std::string &x : changes) {
                std::cout << "  " << x << std::endl;
                if (x.rfind("WORSE", 0) == 0 && ++worseHere <= 40)
                    worseCases += "\n  " + x;
            }
            if (!writing()) {
                EXPECT_EQ(worseHere, 0u) << s.name << ": cases worse than their golden figures (each is printed "
                                         << "above; the first 40):" << worseCases;
            }
            size_t reservations = 0;
            for (const sweep::Layout::Container &c : judge.layout().containers)
                reservations += c.reservation;
            printSums(s.name + " (" + std::to_string(s.file.size()) + " bytes, "
                          + std::to_string(judge.layout().containers.size() - reservations) + " containers and "
                          + std::to_string(reservations) + " reservations, " + std::to_string(judge.objects().size())
                          + " objects; " + std::to_string(cases.size()) + " cases), by region:",
                      byRegion);
            if (writing()) {
                writeGolden(path, id, cases, got, intact);
                std::cout << "  golden figures written: " << path << std::endl;
            }
        }
        printSums(writer + ", by fault kind:", byKind);
        std::cout << writer << ": " << reads << " damaged reads, " << worse << " worse and " << better
                  << " better than the golden figures, " << double(std::clock() - start) / CLOCKS_PER_SEC
                  << " s of processor time" << std::endl;
    }

    static Subject fixture(const char *name, bool killed, double weight = 1)
    {
        return {name, craft::readFile(oldwriter::path({name, killed}, ".blf")), killed, weight};
    }
};

// Object n of this writer's recordings: a numbered frame, and after every
// third one an application text of 1 to 11 characters, so that objects of
// every size modulo 4 (and the padding behind them) close containers.
Bytes frameOrText(uint32_t n)
{
    if (n % 4 != 3)
        return craft::numberedFrame(n - n / 4);
    const std::string text = "note " + std::to_string(n) + "abcdefghijk";
    const size_t len = 1 + (n / 4) % 11;
    Bytes body(16 + len, 0);
    craft::put32(body, 8, uint32_t(len));
    std::copy(text.begin(), text.begin() + long(len), body.begin() + 16);
    craft::put32(body, 0, n); // its source: the object's number, so no two are alike
    return craft::object(65, uint64_t(n - n / 4) * 1000000, body);
}

} // namespace

TEST_F(StructureSweepGolden, ThisWriter)
{
    const std::string p = workDir.file("ours.blf");
    check("this writer",
          {
              {"ours-deflated-closed", ourtest::ourRecording(p, 6, 1024, 200, 40, true, frameOrText), false, 3},
              {"ours-deflated-killed", ourtest::ourRecording(p, 6, 1024, 200, 40, false, frameOrText), true, 3},
              {"ours-stored-closed", ourtest::ourRecording(p, 0, 1024, 120, 30, true, frameOrText), false, 3},
              {"ours-stored-killed", ourtest::ourRecording(p, 0, 1024, 120, 30, false, frameOrText), true, 3},
          });
}

// The recorder's recordings (its default containers, a 2 MiB reservation
// first) killed after 600 frames, all in the stored tail behind the
// reservation, and after 9,000, a sealed container's worth and more.
TEST_F(StructureSweepGolden, RecorderKilledInItsFirstContainer)
{
    const std::string p = workDir.file("recorder.blf");
    check("the recorder, killed in its first container",
          {{"recorder-killed-600", ourtest::ourRecording(p, 6, 0, 1200, 200, false, ourtest::recorderObject, true),
            true, 0.5}});
}

TEST_F(StructureSweepGolden, RecorderKilledPastItsFirstContainer)
{
    const std::string p = workDir.file("recorder.blf");
    check("the recorder, killed past its first container",
          {{"recorder-killed-9000", ourtest::ourRecording(p, 6, 0, 18000, 200, false, ourtest::recorderObject, true),
            true, 0.25}});
}

TEST_F(StructureSweepGolden, EarlierWriterB4f2e05)
{
    check("writer of b4f2e05", {fixture("b4f_closed", false, 1.5), fixture("b4f_killed", true, 1.5),
                                fixture("b4f_killed_stored", true, 1.5)});
}

TEST_F(StructureSweepGolden, EarlierWriter384e305)
{
    check("writer of 384e305", {fixture("w384_closed", false, 1.5), fixture("w384_killed", true, 1.5),
                                fixture("w384_killed_stored", true, 1.5)});
}

TEST_F(StructureSweepGolden, EarlierWriterKeptKilledDeflated)
{
    check("writer of b4f2e05, kept killed recordings (deflated)",
          {fixture("killed_first_container", true, 0.5), fixture("killed_after_containers", true, 0.5)});
}

TEST_F(StructureSweepGolden, EarlierWriterKeptKilledReservationAndStored)
{
    check("writer of b4f2e05, kept killed recordings (reservation moved back, stored)",
          {fixture("killed_reservation", true, 0.5), fixture("killed_stored", true, 0.5)});
}

TEST_F(StructureSweepGolden, EarlierWriterKeptClosed)
{
    check("writer of b4f2e05, kept closed recording", {fixture("closed", false, 0.5)});
}

TEST_F(StructureSweepGolden, PythonCan)
{
    check("python-can", {fixture("pycan_deflated", false, 2), fixture("pycan_stored", false, 2),
                         fixture("hdr32_deflated", false, 2)});
}
