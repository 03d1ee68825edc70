// Damage walked over the bytes that carry a BLF file's structure, one fault
// at a time: each bit flipped, the byte zeroed, set to 0xFF, deleted, and a
// byte inserted before it, at every byte of the file header, of every
// container's and reservation's header, and of the first and last object
// header of each container (a compressed container: the first and last
// bytes of its stream). Small recordings of every writer we meet: ours
// (closed and killed, deflated and stored), the earlier versions of ours,
// python-can (which cuts objects across containers), a writer whose
// containers give a 32-byte base header, and files cut across containers
// by hand. Then two and three such faults per file at random.
//
// The oracle is the intact file: python-can's reading of it (kept beside
// the fixtures), or the objects written. Each damaged read must hand out
// those objects in order, none twice and none made up, every object of a
// container the damage did not touch, and tell damage wherever an object
// is missing (in a file that holds the size its header gives). The few
// faults still known are figures that may only fall (Known).

#include "tests/binlog/BlfCraft.h"
#include "tests/binlog/OurRecording.h"
#include "tests/binlog/OldWriterFixtures.h"
#include "tests/binlog/SweepLayout.h"
#include "tests/support/PeerCheck.h"
#include "tests/support/TempWorkDir.h"
#include "binlog/include/binlog.h"
#include "binlog/src/BlfBytes.h"
#include "binlog/src/BlfReader.h"
#include "binlog/src/BlfWriter.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <string>

using craft::Bytes;

namespace {

using sweep::Layout;
using sweep::layoutOf;
using sweep::Read;
using sweep::readBack;

// The file bytes every sweep walks: the file header, each container's header
// (a reservation's with its empty stream), and the first and last object
// header of each container (stored) or the first and last 16 bytes of its
// stream (compressed).
std::vector<size_t> structureBytes(const Bytes &f, const Layout &l)
{
    std::vector<size_t> at;
    auto span = [&](size_t from, size_t to) {
        for (size_t i = from; i < std::min(to, f.size()); ++i)
            at.push_back(i);
    };
    span(0, craft::get32(f.data() + 4));
    for (size_t ci = 0; ci < l.containers.size(); ++ci) {
        const Layout::Container &c = l.containers[ci];
        const size_t size = craft::get32(f.data() + c.at + 8);
        span(c.at, c.at + (c.reservation ? 40 : 32));
        if (c.reservation)
            continue;
        if (c.zlib) {
            span(c.at + 32, c.at + 48);
            span(c.at + size - 16, c.at + size);
            continue;
        }
        // The objects that begin in this stored container.
        std::vector<size_t> mine;
        for (size_t k = 0; k < l.objectAt.size(); ++k)
            if (l.objectAt[k] >= c.s0 && l.objectAt[k] < c.s1)
                mine.push_back(l.objectAt[k]);
        if (mine.empty())
            continue;
        for (const size_t s : {mine.front(), mine.back()})
            span(c.at + 32 + (s - c.s0), std::min(c.at + 32 + (s - c.s0) + 32, c.at + size));
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

// One fault at one byte (Run: 64 random bytes inserted before it).
enum class Kind { Flip, Zero, Ones, Delete, Insert, Run };

struct Fault {
    Kind kind;
    size_t at;
    uint8_t bit = 0;
};

std::string describe(const Fault &x)
{
    static const char *names[] = {"bit flip", "zeroed", "0xFF", "deleted", "inserted before", "64 random bytes before"};
    std::string s = std::string(names[int(x.kind)]) + " at " + std::to_string(x.at);
    if (x.kind == Kind::Flip)
        s += " bit " + std::to_string(x.bit);
    return s;
}

// The faults of one byte (those that change it).
std::vector<Fault> faultsAt(const Bytes &f, size_t at)
{
    std::vector<Fault> out;
    for (uint8_t b = 0; b < 8; ++b)
        out.push_back({Kind::Flip, at, b});
    if (f[at] != 0)
        out.push_back({Kind::Zero, at});
    if (f[at] != 0xFF)
        out.push_back({Kind::Ones, at});
    out.push_back({Kind::Delete, at});
    out.push_back({Kind::Insert, at});
    return out;
}

// Applies faults (at original offsets, from the last one back so each lands
// where it was meant).
Bytes damaged(const Bytes &f, std::vector<Fault> faults)
{
    std::sort(faults.begin(), faults.end(), [](const Fault &a, const Fault &b) { return a.at > b.at; });
    Bytes bad = f;
    for (const Fault &x : faults) {
        switch (x.kind) {
        case Kind::Flip:
            bad[x.at] ^= uint8_t(1u << x.bit);
            break;
        case Kind::Zero:
            bad[x.at] = 0;
            break;
        case Kind::Ones:
            bad[x.at] = 0xFF;
            break;
        case Kind::Delete:
            bad.erase(bad.begin() + long(x.at));
            break;
        case Kind::Insert:
            bad.insert(bad.begin() + long(x.at), uint8_t(0x5A));
            break;
        case Kind::Run: {
            std::mt19937 rng(uint32_t(x.at) * 2654435761u);
            Bytes run(64);
            for (uint8_t &b : run)
                b = uint8_t(rng());
            bad.insert(bad.begin() + long(x.at), run.begin(), run.end());
            break;
        }
        }
    }
    return bad;
}

struct Tally {
    size_t reads = 0;   // damaged reads
    size_t losing = 0;  // reads losing objects of untouched containers
    size_t lost = 0;    // those objects
    size_t twice = 0;   // reads with an object twice or out of order
    size_t twiceUntold = 0; // those with no damage told
    size_t madeUp = 0;  // reads with an object made up
    size_t untold = 0;  // reads missing objects with no damage told
    std::vector<std::string> samples;
    std::map<std::string, size_t> failing; // failing reads by where the (first) fault lies

    Tally &operator+=(const Tally &o)
    {
        reads += o.reads;
        losing += o.losing;
        lost += o.lost;
        twice += o.twice;
        madeUp += o.madeUp;
        untold += o.untold;
        for (const std::string &s : o.samples)
            if (samples.size() < 24)
                samples.push_back(s);
        for (const auto &f : o.failing)
            failing[f.first] += f.second;
        return *this;
    }
};

// A file to sweep, with its intact objects.
struct Subject {
    std::string name;
    Bytes file;
    bool killed = false; // not closed: its last objects may be cut off with nothing to tell
};

class Sweeper
{
public:
    explicit Sweeper(const Subject &s)
        : s_(s), l_(layoutOf(s.file)), intact_(readBack(s.file)), oracle_(intact_.objects)
    {
    }

    const Layout &layout() const { return l_; }
    const Read &intact() const { return intact_; }
    bool ready() const
    {
        return l_.ok && intact_.opened && intact_.places == 0 && oracle_.unique()
               && intact_.objects.size() == l_.objectIn.size();
    }

    // The containers a fault touches: the ones whose bytes it changes, or
    // that a deleted byte or one inserted inside shifts from within. A byte
    // inserted right before a container touches neither it nor the one
    // before.
    void touch(const Fault &x, std::vector<bool> &touched) const
    {
        for (size_t i = 0; i < l_.containers.size(); ++i) {
            const Layout::Container &c = l_.containers[i];
            if (x.kind == Kind::Insert || x.kind == Kind::Run ? (x.at > c.at && x.at < c.end)
                                                              : (x.at >= c.at && x.at < c.end))
                touched[i] = true;
        }
    }

    // Where a fault lies: the file header, a container's or reservation's
    // header, or a container's data.
    std::string region(const Fault &x) const
    {
        if (x.at < craft::get32(s_.file.data() + 4))
            return "file header";
        for (const Layout::Container &c : l_.containers)
            if (x.at >= c.at && x.at < c.end)
                return c.reservation ? "reservation header" : x.at < c.at + 32 ? "container header" : "container data";
        return "elsewhere";
    }

    void run(const std::vector<Fault> &faults, Tally &t)
    {
        const Bytes file = damaged(s_.file, faults);
        const Read r = readBack(file);
        ++t.reads;
        std::string what = s_.name + ":";
        for (const Fault &x : faults)
            what += " " + describe(x);
        if (!r.opened) {
            ++t.losing;
            t.lost += intact_.objects.size();
            ++t.failing[region(faults.front())];
            if (t.samples.size() < 24 && std::count_if(t.samples.begin(), t.samples.end(), [](const std::string &x) {
                    return x.find("not opened") != std::string::npos;
                }) < 2)
                t.samples.push_back(what + ": not opened");
            return;
        }
        const sweep::Score score = oracle_.score(r.objects);
        const std::vector<size_t> &got = score.got;
        const bool twice = score.twice > 0, madeUp = score.madeUp > 0;
        std::vector<bool> touched(l_.containers.size() + 1, false);
        touched.back() = true; // objects of no container
        for (const Fault &x : faults)
            touch(x, touched);
        size_t missing = 0, beyond = 0, j = 0;
        bool lastOnly = true; // every missing object lies in the last container
        for (size_t i = 0; i < intact_.objects.size(); ++i) {
            if (j < got.size() && got[j] == i) {
                ++j;
                continue;
            }
            ++missing;
            const auto &in = l_.objectIn[i];
            lastOnly = lastOnly && in.second + 1 >= l_.containers.size();
            if (!touched[in.first] && !touched[in.second])
                ++beyond;
        }
        // A killed file may end inside its last container: losing only
        // that, with nothing told, is what a cut looks like; and so does
        // any file shorter than its header says (a lost byte makes one).
        // Any other loss is told, in a killed file too.
        const uint64_t declared = craft::get32(file.data() + 16) | (uint64_t(craft::get32(file.data() + 20)) << 32);
        const bool whole = declared > 144 && declared <= file.size();
        const bool untold = missing > 0 && r.places == 0 && !(lastOnly && (s_.killed || !whole));
        t.losing += beyond > 0;
        t.lost += beyond;
        t.twice += twice;
        t.twiceUntold += twice && r.places == 0;
        t.madeUp += madeUp;
        t.untold += untold;
        if (beyond > 0 || twice || madeUp || untold)
            ++t.failing[region(faults.front())];
        if ((beyond > 0 || twice || madeUp || untold) && t.samples.size() < 24)
            t.samples.push_back(what + ": " + std::to_string(r.objects.size()) + " of "
                                + std::to_string(intact_.objects.size()) + " read, " + std::to_string(beyond)
                                + " of untouched containers lost" + (twice ? ", twice" : "")
                                + (madeUp ? ", made up" : "") + ", " + std::to_string(r.places) + " places told");
    }

    // Every fault of every structure byte (or of the bytes given).
    void sweep(Tally &t, const std::vector<size_t> *bytes = nullptr)
    {
        for (const size_t at : bytes ? *bytes : structureBytes(s_.file, l_))
            for (const Fault &x : faultsAt(s_.file, at))
                run({x}, t);
    }

    // Runs of random bytes between untouched containers: before each
    // container, before each two neighbours (the one between them stands
    // alone among damage), and before every container at once.
    void runsBetween(Tally &t)
    {
        const size_t n = l_.containers.size();
        std::vector<Fault> all;
        for (size_t i = 0; i < n; ++i) {
            const Fault here{Kind::Run, l_.containers[i].at};
            run({here}, t);
            if (i + 1 < n)
                run({here, Fault{Kind::Run, l_.containers[i + 1].at}}, t);
            if (i > 0)
                all.push_back(here);
        }
        if (all.size() > 1)
            run(all, t);
    }

    // `count` reads with two or three faults at random structure bytes
    // (seeded).
    void combine(size_t count, Tally &t)
    {
        const std::vector<size_t> at = structureBytes(s_.file, l_);
        std::mt19937 rng(0xB1F00000u + uint32_t(s_.file.size()));
        for (size_t n = 0; n < count; ++n) {
            std::vector<Fault> faults;
            const size_t k = 2 + n % 2;
            while (faults.size() < k) {
                const size_t b = at[rng() % at.size()];
                if (std::any_of(faults.begin(), faults.end(), [&](const Fault &f) { return f.at == b; }))
                    continue;
                const std::vector<Fault> all = faultsAt(s_.file, b);
                faults.push_back(all[rng() % all.size()]);
            }
            run(faults, t);
        }
    }

private:
    Subject s_;
    Layout l_;
    Read intact_;
    sweep::Oracle oracle_;
};

std::vector<Bytes> frames(uint32_t count)
{
    std::vector<Bytes> out;
    for (uint32_t n = 0; n < count; ++n)
        out.push_back(craft::numberedFrame(n));
    return out;
}

// The frames of a fixture's intact read, as python-can prints them.
std::vector<oldwriter::Frame> framesOf(const std::vector<Bytes> &objects)
{
    std::vector<oldwriter::Frame> out;
    for (const Bytes &o : objects) {
        oldwriter::Frame f;
        if (oldwriter::frameOf(o.data(), o.size(), f))
            out.push_back(f);
    }
    return out;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kCombined = 100;
#else
constexpr size_t kCombined = 400;
#endif

// Faults of the reader these sweeps still find (reads): each figure may
// only fall.
struct Known {
    size_t losing = 0, twice = 0, madeUp = 0, untold = 0;
};

// The earlier writer's killed recordings hold slack that every read walks:
// their sweeps take minutes under the address sanitizer, so that stage
// leaves them to the normal one.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ASAN() GTEST_SKIP() << "minutes under the address sanitizer; the normal stage runs it"
#else
#define SKIP_UNDER_ASAN() (void)0
#endif

class StructureSweep : public ::testing::Test
{
protected:
    TempWorkDir workDir;

    // Sweeps each file (and damages it at random two and three times per
    // read), prints the figures and holds them to nought, or to no more than
    // the faults still known (`single`, `combined`: reads losing objects of
    // untouched containers, twice, made up, untold).
    void check(const std::string &writer, const std::vector<Subject> &files,
               const std::vector<std::vector<oldwriter::Frame>> *oracle = nullptr, const Known &single = {},
               const Known &combined = {})
    {
        Tally singleFaults, combinedFaults;
        for (size_t i = 0; i < files.size(); ++i) {
            Sweeper s(files[i]);
            ASSERT_TRUE(s.ready()) << files[i].name << ": the intact file reads with damage, or the layout walk "
                                   << "and the reader disagree (" << s.intact().objects.size() << " objects, "
                                   << s.layout().objectIn.size() << " in the layout)";
            if (oracle) {
                const std::vector<oldwriter::Frame> got = framesOf(s.intact().objects);
                ASSERT_EQ(got.size(), (*oracle)[i].size()) << files[i].name << ": frames python-can reads";
                for (size_t k = 0; k < got.size(); ++k)
                    ASSERT_EQ(got[k], (*oracle)[i][k]) << files[i].name << ", frame " << k;
            }
            s.sweep(singleFaults);
            s.combine(kCombined, combinedFaults);
        }
        for (const auto &row :
             {std::make_pair("single", &singleFaults), std::make_pair("two and three", &combinedFaults)}) {
            const Tally &t = *row.second;
            std::cout << writer << ", " << row.first << " faults: " << t.reads << " reads, " << t.losing
                      << " losing objects of untouched containers (" << t.lost << " objects), " << t.twice
                      << " twice, " << t.madeUp << " made up, " << t.untold << " untold" << std::endl;
            for (const auto &f : t.failing)
                std::cout << "  failing reads, " << f.first << ": " << f.second << std::endl;
            for (const std::string &x : t.samples)
                std::cout << "  " << x << std::endl;
            const Known &k = row.second == &singleFaults ? single : combined;
            EXPECT_LE(t.losing, k.losing) << writer << ", " << row.first;
            EXPECT_LE(t.twice, k.twice) << writer << ", " << row.first;
            EXPECT_LE(t.madeUp, k.madeUp) << writer << ", " << row.first;
            EXPECT_LE(t.untold, k.untold) << writer << ", " << row.first;
        }
    }

    void report(const std::string &what, const Tally &t, const Known &known = {})
    {
        std::cout << what << ": " << t.reads << " reads, " << t.losing << " losing objects of untouched containers ("
                  << t.lost << " objects), " << t.twice << " twice, " << t.madeUp << " made up, " << t.untold
                  << " untold" << std::endl;
        for (const std::string &x : t.samples)
            std::cout << "  " << x << std::endl;
        EXPECT_LE(t.losing, known.losing) << what;
        EXPECT_LE(t.twice, known.twice) << what;
        EXPECT_LE(t.madeUp, known.madeUp) << what;
        EXPECT_LE(t.untold, known.untold) << what;
    }

    // Kept fixtures with python-can's reading of each.
    void checkFixtures(const std::string &writer, const std::vector<std::pair<const char *, bool>> &names,
                       const Known &single = {}, const Known &combined = {})
    {
        std::vector<Subject> files;
        std::vector<std::vector<oldwriter::Frame>> oracle;
        for (const auto &n : names) {
            const oldwriter::Fixture fx{n.first, n.second};
            files.push_back({n.first, craft::readFile(oldwriter::path(fx, ".blf")), n.second});
            ASSERT_FALSE(files.back().file.empty()) << n.first;
            oracle.push_back(oldwriter::expected(fx));
            ASSERT_FALSE(oracle.back().empty()) << n.first;
        }
        check(writer, files, &oracle, single, combined);
    }
};

} // namespace

TEST_F(StructureSweep, ThisWriter)
{
    const std::string p = workDir.file("ours.blf");
    check("this writer", {
                             {"deflated-closed", ourtest::ourRecording(p, 6, 1024, 160, 40, true), false},
                             {"deflated-killed", ourtest::ourRecording(p, 6, 1024, 160, 40, false), true},
                             {"stored-closed", ourtest::ourRecording(p, 0, 1024, 100, 25, true), false},
                             {"stored-killed", ourtest::ourRecording(p, 0, 1024, 100, 25, false), true},
                             {"deflated-large-closed", ourtest::ourRecording(p, 6, 8192, 200, 100, true), false},
                         },
          nullptr, Known{0, 0, 3, 1},
          // Still known: a byte put in front of the file (its signature
          // shifted) with the first container's signature damaged too
          // leaves nothing that tells where the objects begin: the file is
          // refused (two such draws of the deflated-large recording).
          Known{3, 0, 1, 0});
}

TEST_F(StructureSweep, EarlierWriterB4f2e05)
{
    SKIP_UNDER_ASAN();
    checkFixtures("writer of b4f2e05", {{"b4f_closed", false}, {"b4f_killed", true}, {"b4f_killed_stored", true}},
                  Known{3, 0, 2, 0}, Known{13, 0, 7, 0});
}

TEST_F(StructureSweep, EarlierWriter384e305)
{
    SKIP_UNDER_ASAN();
    checkFixtures("writer of 384e305",
                  {{"w384_closed", false}, {"w384_killed", true}, {"w384_killed_stored", true}}, Known{2, 0, 2, 0},
                  // Still known: a byte put into the last object of the stored
                  // container before the last one, whose header is damaged to
                  // claim more than the file holds, looks like a file cut
                  // across those two containers (untold).
                  Known{2, 0, 5, 1});
}

TEST_F(StructureSweep, PythonCan)
{
    checkFixtures("python-can", {{"pycan_deflated", false}, {"pycan_stored", false}}, Known{0, 0, 4, 1},
                  Known{0, 0, 6, 0});
}

TEST_F(StructureSweep, ContainersOfThirtyTwoByteBaseHeader)
{
    checkFixtures("32-byte container headers", {{"hdr32_deflated", false}}, Known{0, 0, 2, 0}, Known{0, 0, 1, 0});
}

TEST_F(StructureSweep, ObjectsCutAcrossContainers)
{
    check("objects cut across containers", {
                                               {"cut-deflated", craft::file(frames(90), true, 700), false},
                                               {"cut-stored", craft::file(frames(60), false, 500), false},
                                           },
          nullptr, Known{0, 0, 2, 1}, Known{0, 0, 3, 0});
}

// Runs of random bytes put between untouched containers, one, two
// neighbouring and every gap at once, in the files of every writer: each
// container stays whole and must be read once, also the one that stands
// between two runs.
TEST_F(StructureSweep, RandomRunsBetweenContainers)
{
    const std::string p = workDir.file("ours.blf");
    std::vector<Subject> files = {
        {"deflated-closed", ourtest::ourRecording(p, 6, 1024, 160, 40, true), false},
        {"deflated-killed", ourtest::ourRecording(p, 6, 1024, 160, 40, false), true},
        {"stored-closed", ourtest::ourRecording(p, 0, 1024, 100, 25, true), false},
        {"stored-killed", ourtest::ourRecording(p, 0, 1024, 100, 25, false), true},
        {"cut-deflated", craft::file(frames(90), true, 700), false},
    };
    for (const auto &n : std::vector<std::pair<const char *, bool>>{{"b4f_closed", false},
                                                                    {"b4f_killed", true},
                                                                    {"w384_closed", false},
                                                                    {"w384_killed", true},
                                                                    {"pycan_deflated", false},
                                                                    {"hdr32_deflated", false}})
        files.push_back({n.first, craft::readFile(oldwriter::path({n.first, n.second}, ".blf")), n.second});
    Tally t;
    for (const Subject &s : files) {
        ASSERT_FALSE(s.file.empty()) << s.name;
        Sweeper sw(s);
        ASSERT_TRUE(sw.ready()) << s.name;
        sw.runsBetween(t);
    }
    report("random runs between containers", t);
    EXPECT_GT(t.reads, 200u);
}

// Objects that a writer cut across two containers lie in both: a run of
// random bytes between the two leaves both whole, and the object is joined
// where the stamps or the object's own size prove the join.
TEST_F(StructureSweep, RandomRunsBetweenContainersOfCutObjects)
{
    Tally t;
    for (const Subject &s : std::vector<Subject>{
             {"cut-stored", craft::file(frames(60), false, 500), false},
             {"pycan_stored", craft::readFile(oldwriter::path({"pycan_stored", false}, ".blf")), false}}) {
        ASSERT_FALSE(s.file.empty()) << s.name;
        Sweeper sw(s);
        ASSERT_TRUE(sw.ready()) << s.name;
        sw.runsBetween(t);
    }
    report("random runs between containers of cut objects", t);
}

// The size field of every reservation of the earlier writer's kept
// recordings (a closed one, and killed ones whose last reservation holds old
// copies in its slack): no size takes in live containers, and none makes old
// copies read but where the damage hides where that slack ends (a size of
// no check whose search for the live data finds a run that begins with an
// old copy right in front of it: 8 of the killed recording's size faults),
// and there every object is handed out and the place told.
TEST_F(StructureSweep, ReservationSizesOfTheKeptRecordings)
{
    SKIP_UNDER_ASAN();
    for (const char *name : {"closed", "killed_reservation", "killed_after_containers"}) {
        const Subject s{name, craft::readFile(oldwriter::path({name, true}, ".blf")), std::string(name) != "closed"};
        Sweeper sw(s);
        ASSERT_TRUE(sw.ready()) << name;
        std::vector<size_t> sizes;
        for (const Layout::Container &c : sw.layout().containers)
            if (c.reservation)
                for (size_t k = 8; k < 12; ++k)
                    sizes.push_back(c.at + k);
        ASSERT_FALSE(sizes.empty()) << name;
        Tally t;
        sw.sweep(t, &sizes);
        Known k;
        k.twice = std::string(name) == "killed_reservation" ? 8 : 0;
        report(std::string("reservation sizes of ") + name, t, k);
        EXPECT_EQ(t.twiceUntold, 0u) << name;
    }
}

// A byte lost or added at each boundary between two containers of the
// killed recording whose reservation was moved back: no object is read
// twice (the old copies in the slack stay unread).
TEST_F(StructureSweep, BoundariesOfTheKilledReservationRecording)
{
    const Subject s{"killed_reservation", craft::readFile(oldwriter::path({"killed_reservation", true}, ".blf")),
                    true};
    Sweeper sw(s);
    ASSERT_TRUE(sw.ready());
    Tally t;
    for (const Layout::Container &c : sw.layout().containers)
        for (const Kind k : {Kind::Delete, Kind::Insert})
            for (const size_t at : {c.at, c.end})
                if (at < s.file.size())
                    sw.run({{k, at}}, t);
    report("boundaries of killed_reservation", t);
}

// Another writer's containers carry anything in their reserved bytes: where
// those pass our stream stamp's 16-bit check by chance, the container is
// still read whole, wherever the stamp points (behind the stream read so
// far, ahead of it), deflated or stored, and nothing is told.
TEST(StructureSweepStamps, AForeignContainerWhoseReservedBytesPassTheCheckIsRead)
{
    for (const bool deflated : {true, false}) {
        const Bytes intact = craft::file(frames(60), deflated, 700);
        const Layout l = layoutOf(intact);
        ASSERT_GE(l.containers.size(), 4u);
        const Read want = readBack(intact);
        ASSERT_EQ(want.objects.size(), 60u);
        for (const size_t which : {size_t(0), size_t(2), l.containers.size() - 1}) {
            const Layout::Container &c = l.containers[which];
            // Any stamp but the stream's own offset there (which a chance
            // stamp meets once in 2^48).
            for (const uint64_t stamp : {uint64_t(c.s0) - 1, uint64_t(c.s0) / 2 - 1, uint64_t(c.s0) + 5000}) {
                SCOPED_TRACE(testing::Message() << (deflated ? "deflated" : "stored") << ", container " << which
                                                << ", stamp " << stamp);
                Bytes f = intact;
                binlog::writeStreamStamp(f.data() + c.at, stamp);
                const Read r = readBack(f);
                EXPECT_EQ(r.objects.size(), want.objects.size());
                EXPECT_TRUE(r.objects == want.objects);
                EXPECT_EQ(r.places, 0u);
            }
        }
    }
}

// A container whose last object is a frame header alone (its body lost),
// its size right for its type or not: the next container, untouched, reads
// from its first frame on, and the loss is told.
TEST(StructureSweepEnds, AFrameHeaderWithoutItsBodyAtAContainersEndCostsTheNextNothing)
{
    for (const bool deflated : {true, false}) {
        for (const uint32_t size : {48u, 56u, 40u, 120u, 4000u}) {
            SCOPED_TRACE(testing::Message() << (deflated ? "deflated" : "stored") << ", size " << size);
            Bytes a, b;
            for (uint32_t n = 0; n < 9; ++n) {
                const Bytes o = craft::numberedFrame(n % 5 == 4 ? n + 100 : n); // classic frames only
                a.insert(a.end(), o.begin(), o.end());
            }
            Bytes cut = craft::numberedFrame(11);
            cut.resize(32);
            craft::put32(cut, 8, size);
            a.insert(a.end(), cut.begin(), cut.end());
            std::vector<Bytes> want;
            for (size_t p = 0; p + 16 <= a.size() - 32; p += craft::get32(a.data() + p + 8))
                want.push_back(Bytes(a.begin() + long(p), a.begin() + long(p + craft::get32(a.data() + p + 8))));
            for (uint32_t n = 20; n < 30; ++n) {
                const Bytes o = craft::numberedFrame(n);
                b.insert(b.end(), o.begin(), o.end());
                want.push_back(o);
            }
            Bytes f(144, 0);
            std::memcpy(f.data(), "LOGG", 4);
            craft::put32(f, 4, 144);
            for (const Bytes *d : {&a, &b}) {
                const Bytes c = craft::container(d->data(), d->size(), deflated);
                f.insert(f.end(), c.begin(), c.end());
            }
            craft::put64(f, 16, f.size());
            const Read r = readBack(f);
            EXPECT_EQ(r.objects.size(), want.size());
            EXPECT_TRUE(r.objects == want);
            EXPECT_GE(r.places, 1u);
        }
    }
}

// Our writer follows each object with size % 4 bytes of padding, so a
// container's data ends with its last object's padding. An application text
// (type 65) of any size that closes a container is whole there: one fault in
// the next container's header costs it nothing, stored or deflated, closed
// or killed. Each frame and text fill a container of 64 bytes, the text
// last, its size 49 to 59.
TEST(StructureSweepEnds, AnObjectOfAnySizeClosingAContainerOutlivesDamageToTheNextHeader)
{
    const auto objectOf = [](uint32_t n) {
        if (n % 2 == 0)
            return craft::numberedFrame(n / 2 + n / 8); // CAN frames only (no number 4 modulo 5)
        Bytes text(16 + 1 + (n / 2) % 11, 0); // source, reserved, length, reserved, the text
        craft::put32(text, 8, uint32_t(text.size() - 16));
        for (size_t i = 16; i < text.size(); ++i)
            text[i] = uint8_t('a' + (n + i) % 26);
        return craft::object(65, uint64_t(n) * 1000000, text);
    };
    TempWorkDir dir;
    struct Case {
        uint32_t level;
        bool close;
    };
    for (const Case c : {Case{0, true}, Case{0, false}, Case{6, true}, Case{6, false}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << (c.close ? ", closed" : ", killed"));
        const Subject s{"app texts", ourtest::ourRecording(dir.file("t.blf"), c.level, 64, 80, 80, c.close, objectOf),
                        !c.close};
        Sweeper sw(s);
        ASSERT_TRUE(sw.ready());
        const Layout &l = sw.layout();
        std::vector<size_t> heads;
        size_t boundaries = 0;
        for (size_t ci = 0; ci + 1 < l.containers.size(); ++ci) {
            // Boundaries whose container's last object ends in it, its size
            // no multiple of 4: every fault of the next container's header.
            size_t last = l.objectAt.size();
            for (size_t k = 0; k < l.objectAt.size(); ++k)
                if (l.objectIn[k].first == ci)
                    last = k;
            if (last == l.objectAt.size() || l.objectIn[last].second != ci
                || sw.intact().objects[last].size() % 4 == 0)
                continue;
            ++boundaries;
            const Layout::Container &c1 = l.containers[ci + 1];
            for (size_t b = c1.at; b < c1.at + 32; ++b)
                heads.push_back(b);
        }
        EXPECT_GE(boundaries, 29u);
        Tally t;
        sw.sweep(t, &heads);
        EXPECT_EQ(t.lost, 0u);
        EXPECT_EQ(t.twice + t.madeUp + t.untold, 0u);
        for (const std::string &x : t.samples)
            ADD_FAILURE() << x;
    }
}
