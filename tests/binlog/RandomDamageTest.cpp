// Seeded random damage on recordings of every writer we meet: our writer
// (closed and killed while writing, deflated and stored), python-can, and the
// earlier version of our writer (its kept recordings). Each damaged read is
// held against the read of the intact file: the objects come in the intact
// order, none twice and none made up; every object of a container the
// damage did not touch is read; and where an object is missing from a file
// whose header gives its size whole, damage is told.

#include "tests/binlog/BlfCraft.h"
#include "tests/binlog/OurRecording.h"
#include "tests/binlog/OldWriterFixtures.h"
#include "tests/binlog/SweepLayout.h"
#include "tests/support/PeerCheck.h"
#include "tests/support/TempWorkDir.h"
#include "binlog/include/binlog.h"
#include "binlog/src/BlfBytes.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <random>
#include <string>

using craft::Bytes;

namespace {

struct Read {
    std::vector<Bytes> objects;
    uint32_t places = 0;
    bool opened = false;
};

Read readBack(const std::string &path)
{
    Read r;
    void *h = BLCreateFile(path.c_str(), BL_ACCESS_READ);
    r.opened = h != BL_INVALID_HANDLE;
    if (!r.opened)
        return r;
    uint8_t base[16];
    while (BLPeekObject(h, base)) {
        Bytes buf(std::max<uint32_t>(craft::get32(base + 8), 32), 0);
        std::memcpy(buf.data(), base, 16);
        if (!BLReadObjectSecure(h, buf.data(), buf.size()))
            break;
        buf.resize(craft::get32(buf.data() + 8));
        r.objects.push_back(buf);
    }
    BLGetReadDamage(h, &r.places, nullptr);
    BLCloseHandle(h);
    return r;
}

using sweep::Layout;
using sweep::layoutOf;

// One kind of seeded damage.
enum class Kind { Flip, ZeroByte, Delete, Insert, ZeroPage, ZerosAfterStream, Cut, Count };

const char *kindName(Kind k)
{
    static const char *names[] = {"bit flip", "zeroed byte", "deleted byte", "inserted byte",
                                  "zeroed 4 KiB page", "zeros after a stream", "cut"};
    return names[int(k)];
}

struct Tally {
    size_t reads = 0, missingBeyond = 0, twice = 0, madeUp = 0, untold = 0;
    size_t harmlessWrong = 0; // zeros after a stream read as anything but the intact file
};

// One damage given by hand: where, and the bit flipped or the byte inserted.
struct Damage {
    Kind kind;
    size_t at;
    uint8_t arg = 0;
};

// Damages `file` `count` times (seeded), or with each of `given`, and checks
// each read against the intact one. Failures are collected (at most a few)
// with the case.
void damageAtRandom(const std::string &dir, const std::string &name, const Bytes &file, size_t count, Tally &t,
                    std::vector<std::string> &failures, const std::vector<Damage> *given = nullptr)
{
    const Layout l = layoutOf(file);
    ASSERT_TRUE(l.ok) << name;
    const std::string path = dir + "/" + name + ".blf";
    ASSERT_TRUE(craft::writeFile(path, file));
    const Read intact = readBack(path);
    ASSERT_TRUE(intact.opened) << name;
    ASSERT_EQ(intact.places, 0u) << name;
    ASSERT_EQ(intact.objects.size(), l.objectIn.size()) << name << ": the layout walk and the reader disagree";
    std::map<Bytes, size_t> indexOf;
    for (size_t i = 0; i < intact.objects.size(); ++i)
        ASSERT_TRUE(indexOf.emplace(intact.objects[i], i).second) << name << ": objects told apart";
    std::mt19937 rng(0x5EED0000u + uint32_t(file.size()));
    const size_t body = craft::get32(file.data() + 4);
    if (given)
        count = given->size();
    for (size_t n = 0; n < count; ++n) {
        const Kind kind = given ? (*given)[n].kind : Kind(rng() % uint32_t(Kind::Count));
        Bytes bad = file;
        // The damaged bytes.
        size_t from = given ? (*given)[n].at : body + rng() % (file.size() - body), to = from + 1;
        const uint8_t arg = given ? (*given)[n].arg : 0;
        bool shifts = false;                                            // bytes after `to` moved
        bool none = false;                                              // a file as a writer might write it
        switch (kind) {
        case Kind::Flip:
            bad[from] ^= uint8_t(1u << (given ? arg : rng() % 8));
            break;
        case Kind::ZeroByte:
            if (bad[from] == 0)
                bad[from] = 0xFF;
            else
                bad[from] = 0;
            break;
        case Kind::Delete:
            bad.erase(bad.begin() + long(from));
            shifts = true;
            break;
        case Kind::Insert:
            bad.insert(bad.begin() + long(from), given ? arg : uint8_t(rng()));
            shifts = true;
            break;
        case Kind::ZeroPage:
            from = from / 4096 * 4096;
            to = std::min(file.size(), from + 4096);
            from = std::max(from, body);
            std::fill(bad.begin() + long(from), bad.begin() + long(to), 0);
            break;
        case Kind::ZerosAfterStream: {
            // 4 or 8 zero bytes after the stream of a compressed container,
            // inside it (its size takes them in): no damage at all.
            std::vector<size_t> zlib;
            for (size_t i = 0; i < l.containers.size(); ++i)
                if (l.containers[i].zlib && l.containers[i].s1 > l.containers[i].s0)
                    zlib.push_back(i);
            if (zlib.empty())
                continue;
            const Layout::Container &c = l.containers[zlib[rng() % zlib.size()]];
            const size_t zeros = rng() % 2 ? 4 : 8;
            const uint32_t size = craft::get32(file.data() + c.at + 8);
            bad.insert(bad.begin() + long(c.at + size), zeros, 0);
            craft::put32(bad, c.at + 8, uint32_t(size + zeros));
            // The header's file size, where it gave the file's.
            if (craft::get32(file.data() + 16) == file.size())
                craft::put64(bad, 16, bad.size());
            none = true;
            break;
        }
        case Kind::Cut:
            bad.resize(from);
            to = file.size();
            break;
        case Kind::Count:
            break;
        }
        ASSERT_TRUE(craft::writeFile(path, bad));
        const Read r = readBack(path);
        ++t.reads;
        if (!r.opened) {
            failures.push_back(name + ": " + kindName(kind) + " at " + std::to_string(from) + ": not opened");
            continue;
        }
        // In order, none twice, none made up.
        std::vector<size_t> got;
        bool wrong = false;
        for (const Bytes &o : r.objects) {
            const auto it = indexOf.find(o);
            const size_t next = got.empty() ? 0 : got.back() + 1;
            if (it == indexOf.end() && next < intact.objects.size() && o.size() == intact.objects[next].size()) {
                // The next object with the damage inside its data (a stored
                // container's data carries no check): read where it stands.
                got.push_back(next);
            } else if (it == indexOf.end()) {
                ++t.madeUp;
                wrong = true;
            } else if (!got.empty() && it->second <= got.back()) {
                ++t.twice;
                wrong = true;
            } else {
                got.push_back(it->second);
            }
        }
        // Every object of the untouched containers; any object missing from
        // a file whose header says whole is told.
        std::vector<bool> touched(l.containers.size() + 1, true);
        for (size_t i = 0; i < l.containers.size(); ++i) {
            const Layout::Container &c = l.containers[i];
            touched[i] = none ? false
                              : kind == Kind::Cut ? c.end > from
                                                  : !(c.end <= from || c.at >= to) || (shifts && c.at < from && c.end > from);
        }
        size_t missing = 0, missingBeyond = 0;
        size_t j = 0;
        for (size_t i = 0; i < intact.objects.size(); ++i) {
            if (j < got.size() && got[j] == i) {
                ++j;
                continue;
            }
            ++missing;
            const auto &in = l.objectIn[i];
            if (!touched[in.first] && !touched[in.second])
                ++missingBeyond;
        }
        const uint64_t declared = craft::get32(bad.data() + 16) | (uint64_t(craft::get32(bad.data() + 20)) << 32);
        const bool whole = declared > body && declared <= bad.size();
        const bool untold = missing > 0 && whole && r.places == 0;
        const bool falseDamage = none && r.places != 0;
        t.missingBeyond += missingBeyond;
        t.untold += untold;
        t.harmlessWrong += none && (falseDamage || missing > 0 || wrong);
        if ((wrong || missingBeyond > 0 || untold || falseDamage || (none && missing > 0)) && failures.size() < 40)
            failures.push_back(name + ": " + kindName(kind) + " at " + std::to_string(from) + ": "
                               + std::to_string(r.objects.size()) + " read of " + std::to_string(intact.objects.size())
                               + ", " + std::to_string(missingBeyond) + " missing beyond the damage, "
                               + (wrong ? "twice or made up, " : "") + std::to_string(r.places) + " damaged places");
    }
}

class RandomDamage : public ::testing::Test
{
protected:
    TempWorkDir workDir;

    // The figures of every damaged read are printed, and for every writer
    // each must be nought: no object missing beyond the damage, none twice,
    // none made up, no loss untold in a file whose header says whole. Zeros
    // after a stream inside its container are no damage for any writer:
    // every object, nothing told.
    Tally check(const std::string &kind, const std::vector<std::pair<std::string, Bytes>> &files, size_t each)
    {
        Tally t;
        std::vector<std::string> failures;
        for (const auto &f : files)
            damageAtRandom(workDir.path().string(), f.first, f.second, each, t, failures);
        std::cout << kind << ": " << t.reads << " damaged reads, " << t.missingBeyond
                  << " objects missing beyond the damage, " << t.twice << " twice, " << t.madeUp << " made up, "
                  << t.untold << " losses untold" << std::endl;
        for (const std::string &f : failures)
            std::cout << "  " << f << std::endl;
        EXPECT_GT(t.reads, files.size() * each * 9 / 10);
        EXPECT_EQ(t.harmlessWrong, 0u);
        EXPECT_EQ(t.missingBeyond, 0u);
        EXPECT_EQ(t.twice, 0u);
        EXPECT_EQ(t.madeUp, 0u);
        EXPECT_EQ(t.untold, 0u);
        return t;
    }
};

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kScale = 4;
#else
constexpr size_t kScale = 1;
#endif

} // namespace

TEST_F(RandomDamage, OurRecordingsClosedAndKilled)
{
    const std::string p = workDir.file("ours.blf");
    check("this writer",
          {
              {"deflated-closed", ourtest::ourRecording(p, 6, 4096, 600, 50, true)},
              {"deflated-killed", ourtest::ourRecording(p, 6, 4096, 600, 50, false)},
              {"stored-killed", ourtest::ourRecording(p, 0, 4096, 400, 50, false)},
              {"stored-closed", ourtest::ourRecording(p, 0, 4096, 400, 50, true)},
          },
          800 / kScale);
}

TEST_F(RandomDamage, PythonCanRecordings)
{
    REQUIRE_PEER_MODULES("can");
    std::vector<std::pair<std::string, Bytes>> files;
    for (const char *level : {"6", "0"}) {
        const std::string path = workDir.file(std::string("pycan-") + level + ".blf");
        const peer::Result w = peer::run(peer::script("traffic_peer.py"), {"write-seq", path, "600", level, "4096"});
        ASSERT_EQ(w.exitCode, 0) << w.output;
        files.emplace_back(std::string("pycan-") + level, craft::readFile(path));
    }
    check("python-can", files, 1500 / kScale);
}

TEST_F(RandomDamage, EarlierWriterRecordings)
{
    std::vector<std::pair<std::string, Bytes>> files;
    for (const oldwriter::Fixture &f : oldwriter::fixtures())
        files.emplace_back(f.name, craft::readFile(oldwriter::path(f, ".blf")));
    check("earlier writer", files, 600 / kScale);
}

// Damages of the earlier writer's recordings that each meet one rule of the
// reader (each case was read wrong without it): the reservation's slack
// shifted by a lost or added byte, its size bits flipped, the file cut
// inside it, its head or the live container behind it zeroed; a container
// header's last byte lost (the object before keeps its place); a byte
// inserted into an object's header in a stored container (its size then
// spans later objects); the header size of an object flipped.
TEST_F(RandomDamage, EarlierWriterRulesCaseByCase)
{
    const std::map<std::string, std::vector<Damage>> cases = {
        {"killed_after_containers",
         {{Kind::Delete, 28324}, {Kind::Insert, 40001, 0x4C}, {Kind::Flip, 26196 + 9, 0}, {Kind::Flip, 26196 + 9, 3},
          {Kind::ZeroPage, 24576}, {Kind::ZeroPage, 57344}, {Kind::Delete, 85600}}},
        {"killed_reservation", {{Kind::Cut, 81476}, {Kind::Cut, 86608}, {Kind::ZeroPage, 86016}, {Kind::Delete, 80000}}},
        {"killed_stored", {{Kind::Insert, 63521, 36}, {Kind::Insert, 63521, 48}, {Kind::Insert, 95558, 0}}},
        {"killed_first_container", {{Kind::Flip, 135996, 0}, {Kind::Flip, 135996, 3}}},
    };
    Tally t;
    std::vector<std::string> failures;
    for (const auto &c : cases) {
        const Bytes file = craft::readFile(oldwriter::path({c.first.c_str(), true}, ".blf"));
        damageAtRandom(workDir.path().string(), c.first, file, 0, t, failures, &c.second);
    }
    for (const std::string &f : failures)
        std::cout << "  " << f << std::endl;
    EXPECT_EQ(t.reads, 16u);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(t.missingBeyond + t.twice + t.madeUp + t.untold, 0u);
}
