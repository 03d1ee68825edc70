// What the reader recovers from damage, held against the file itself: every
// state a recording of ours passes through while it is written (closed or
// killed at any write), each damaged in every bit of every size field (the
// file header's, the reservation's, each container's and each object's in
// stored containers), read in memory. The recordings are shaped like the
// recorder's: a trigger object before every frame, transmit frames that
// reach the file late with older stamps, bursts of identical frames within
// one millisecond, and CAN FD frames whose data holds a whole object. Each
// read must be the undamaged state's objects with at most the objects of the
// one damaged container (or object) left out: nothing twice, nothing made
// up, in file order, and any loss counted as damage.

#include "tests/binlog/BlfCraft.h"
#include "tests/binlog/BlfStateCheck.h"
#include "tests/support/TempWorkDir.h"
#include "binlog/include/binlog.h"
#include "binlog/src/BlfReader.h"
#include "binlog/src/BlfWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include <cstdio>
#include <iostream>
#include <map>

using craft::Bytes;

namespace {

uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

// ---- frames shaped like the recorder's ----

// Frame n: a CAN message (type 1) carrying n, or every ninth a CAN FD message
// (type 100, 120 bytes) whose data ends in a whole CAN message object that
// ends where the frame ends. Every seventh is a transmit frame stamped 2 ms
// before its place; the first ten of every fifty are one and the same frame.
Bytes recorderFrame(uint32_t n)
{
    uint32_t k = n;
    if (n % 50 < 10)
        k = n - n % 50; // identical burst: the frame of its first
    uint64_t ms = uint64_t(k) + 10;
    if (k % 7 == 3)
        ms -= 2;
    const uint64_t ts = ms * 1000000; // nanoseconds
    if (k % 9 == 4) {
        Bytes body(88, 0);
        body[0] = 1;
        craft::put32(body, 4, 0x300 + (k & 0xFF));
        body[13] = 1;
        body[14] = 64;
        craft::put32(body, 20, k);
        Bytes inner(16, 0);
        inner[0] = 1;
        inner[3] = 8;
        craft::put32(inner, 4, 0x7EE);
        craft::put32(inner, 8, 0xFFFF0000u | k);
        const Bytes innerObject = craft::object(1, ts, inner);
        std::memcpy(body.data() + 40, innerObject.data(), innerObject.size());
        return craft::object(100, ts, body);
    }
    Bytes body(16, 0);
    body[0] = 1;
    body[3] = 8;
    craft::put32(body, 4, 0x100 + (k & 0x3FF));
    craft::put32(body, 8, k);
    if (k % 7 == 3)
        body[2] = 1; // transmit
    return craft::object(1, ts, body);
}

// ---- reading ----

struct Read {
    bool opened = false;
    std::vector<Bytes> objects;
    uint32_t places = 0;
    uint64_t bytes = 0;
};

Read readImage(const Bytes &image)
{
    Read r;
    if (image.empty())
        return r;
    FILE *f = fmemopen(const_cast<uint8_t *>(image.data()), image.size(), "rb");
    if (!f)
        return r;
    binlog::BlfReader reader;
    r.opened = reader.open(f);
    if (!r.opened)
        return r;
    uint8_t base[16];
    while (r.objects.size() < 100000 && reader.peek(base)) {
        Bytes buf(std::max<uint32_t>(craft::get32(base + 8), 32), 0);
        std::memcpy(buf.data(), base, 16);
        if (!reader.read(buf.data(), buf.size()))
            break;
        buf.resize(craft::get32(buf.data() + 8));
        r.objects.push_back(std::move(buf));
    }
    r.places = reader.damagedPlaces();
    r.bytes = reader.damagedBytes();
    return r;
}

// ---- the layout of a state, walked without the reader ----

struct Unit {
    size_t pos = 0;         // the top-level object
    bool container = false; // a container (its uncompressed size at pos + 24)
    size_t first = 0;       // its objects among the file's
    size_t count = 0;
    std::vector<size_t> objectSizeAt; // file offsets of its objects' size fields (stored containers)
};

// The top-level objects up to the end mark (or the end of the data), and
// how many objects each holds. False when the walk fails.
bool unitsOf(const Bytes &f, std::vector<Unit> &units, size_t &objects)
{
    units.clear();
    objects = 0;
    if (f.size() < 144)
        return false;
    size_t p = 144;
    while (p + 16 <= f.size() && std::memcmp(f.data() + p, "LOBJ", 4) == 0) {
        const uint32_t size = craft::get32(f.data() + p + 8);
        const uint32_t type = craft::get32(f.data() + p + 12);
        Unit u;
        u.pos = p;
        u.first = objects;
        if (type == 0 && get16(f.data() + p + 4) == 16) {
            units.push_back(u); // the end mark: only its size field
            break;
        }
        if (size < 16 || size > f.size() - p)
            break;
        if (type == 10) {
            u.container = true;
            const uint16_t method = get16(f.data() + p + 16);
            const uint32_t declared = craft::get32(f.data() + p + 24);
            Bytes data;
            size_t fileAt = 0; // where the data lies in the file (stored)
            if (method == 2 && declared != 0) {
                uLongf len = declared;
                data.assign(declared, 0);
                uLong srcLen = size - 32;
                if (uncompress2(data.data(), &len, f.data() + p + 32, &srcLen) != Z_OK || len != declared)
                    return false;
            } else if (method == 0) {
                data.assign(f.begin() + long(p) + 32, f.begin() + long(p + size));
                fileAt = p + 32;
            }
            for (size_t q = 0; q + 16 <= data.size();) {
                size_t j = 0;
                while (j <= 8 && q + j + 4 <= data.size() && std::memcmp(data.data() + q + j, "LOBJ", 4) != 0)
                    ++j;
                if (j > 8 || q + j + 16 > data.size())
                    break;
                q += j;
                if (method == 0)
                    u.objectSizeAt.push_back(fileAt + q + 8);
                ++u.count;
                q += craft::get32(data.data() + q + 8);
            }
        } else {
            u.count = 1;
        }
        objects += u.count;
        units.push_back(u);
        p += size + size % 4;
    }
    return true;
}

// ---- holding a read against the undamaged one ----

struct Tally {
    size_t reads = 0;
    size_t bad = 0;        // reads that break a rule
    size_t missing = 0;    // objects missing beyond what the damage may take
    size_t twice = 0;      // objects read more often than the file holds them
    size_t madeUp = 0;     // objects the file does not hold
    size_t untold = 0;     // reads that lost objects and counted no damage
    size_t lostInUnit = 0; // objects of the damaged container left out (allowed)
    size_t endedEarly = 0; // reads of a file not closed that end early, no damage told
};

// The damaged read must be `whole` with one run of objects left out, within
// [lo, hi) of it; a loss must be counted. Returns an empty string when so.
std::string judge(const Read &got, const std::vector<Bytes> &whole, size_t lo, size_t hi, bool notClosed, Tally &t)
{
    ++t.reads;
    const std::vector<Bytes> &d = got.objects;
    if (d.size() <= whole.size()) {
        size_t prefix = 0;
        while (prefix < d.size() && d[prefix] == whole[prefix])
            ++prefix;
        size_t suffix = 0;
        while (suffix < d.size() && d[d.size() - 1 - suffix] == whole[whole.size() - 1 - suffix])
            ++suffix;
        const size_t lost = whole.size() - d.size();
        // A split a (objects [a, a + lost) left out) with the prefix and the
        // suffix matching and the gap inside [lo, hi).
        const size_t aLow = std::max(lo, d.size() - std::min(suffix, d.size()));
        const size_t aHigh = std::min(prefix, d.size());
        if (aLow <= aHigh && (lost == 0 || aLow + lost <= hi)) {
            t.lostInUnit += lost;
            // A file whose header claims more than it holds and whose read
            // ends early is told as cut short ("ended early"): a loss at its
            // end may go uncounted as damage.
            const bool endedEarly = notClosed && aHigh == d.size() && prefix == d.size();
            if (lost > 0 && got.places == 0 && endedEarly)
                ++t.endedEarly;
            else if (lost > 0 && got.places == 0) {
                ++t.untold;
                ++t.bad;
                return "objects lost and no damage told";
            }
            return {};
        }
    }
    ++t.bad;
    // What is wrong, as counts over the objects.
    std::map<Bytes, long> held;
    for (const Bytes &o : whole)
        ++held[o];
    size_t twice = 0, madeUp = 0;
    for (const Bytes &o : d) {
        auto it = held.find(o);
        if (it == held.end())
            ++madeUp;
        else if (--it->second < 0)
            ++twice;
    }
    size_t missing = 0;
    for (const auto &h : held)
        missing += size_t(std::max<long>(h.second, 0));
    t.twice += twice;
    t.madeUp += madeUp;
    const size_t allowed = hi > lo ? hi - lo : 0;
    t.missing += missing > allowed ? missing - allowed : 0;
    std::ostringstream o;
    o << d.size() << " objects read of " << whole.size() << " (objects " << lo << ".." << hi
      << " may be lost): " << missing << " missing, " << twice << " twice, " << madeUp << " made up, "
      << got.places << " damaged places";
    return o.str();
}

// Every bit of every size field of the state's image damaged in turn.
void damageEverySizeField(const Bytes &image, Tally &t, std::vector<std::string> &failures, const std::string &where)
{
    const Read whole = readImage(image);
    if (!whole.opened)
        return;
    std::vector<Unit> units;
    size_t count = 0;
    if (!unitsOf(image, units, count) || count != whole.objects.size()) {
        failures.push_back(where + ": the layout walk finds " + std::to_string(count) + " objects, the reader "
                           + std::to_string(whole.objects.size()));
        return;
    }
    const bool notClosed = blfstate::declaredSize(image) != image.size();
    Bytes bad = image;
    auto flipEach = [&](size_t at, size_t bits, size_t lo, size_t hi, bool mayNotOpen, const char *what) {
        for (size_t b = 0; b < bits; ++b) {
            if (at + b / 8 >= bad.size())
                return;
            bad[at + b / 8] ^= uint8_t(1u << (b % 8));
            const Read r = readImage(bad);
            bad[at + b / 8] ^= uint8_t(1u << (b % 8));
            if (!r.opened && mayNotOpen) {
                ++t.reads;
                continue;
            }
            const std::string why = judge(r, whole.objects, lo, hi, notClosed, t);
            if (!why.empty() && failures.size() < 20)
                failures.push_back(where + ", " + what + " at " + std::to_string(at) + " bit " + std::to_string(b)
                                   + ": " + why);
        }
    };
    // The file header: its size (where the objects begin: what lies before
    // a wrong start may be lost), the file's size and the uncompressed size
    // (no object may be lost).
    flipEach(4, 32, 0, whole.objects.size(), true, "header size");
    flipEach(16, 64, 0, 0, false, "file size");
    flipEach(24, 64, 0, 0, false, "uncompressed size");
    // Objects outside containers are our writer's tail between its two
    // size writes (the objects of a flush under way, the tail's once its
    // size lands): damage to one of them or to the tail may take the ones
    // after it up to the next container with it.
    std::vector<size_t> runEnd(units.size());
    for (size_t i = units.size(); i-- > 0;) {
        const Unit &u = units[i];
        const bool nextOutside = i + 1 < units.size() && !units[i + 1].container && units[i + 1].count == 1;
        runEnd[i] = nextOutside && u.count > 0 ? runEnd[i + 1] : u.first + u.count;
    }
    for (size_t i = 0; i < units.size(); ++i) {
        const Unit &u = units[i];
        const size_t lo = u.first, hi = runEnd[i];
        flipEach(u.pos + 8, 32, lo, hi, false, u.container ? "container size" : "object size");
        if (u.container)
            flipEach(u.pos + 24, 32, lo, hi, false, "container's uncompressed size");
        for (size_t at : u.objectSizeAt)
            flipEach(at, 32, lo, hi, false, "size of an object in a stored container");
    }
}

// Writes a recording through a writer that logs its writes (deflating on the
// caller's thread, so the order is the same on every machine).
struct Logged {
    std::vector<blfstate::TestIo::Op> log;
    blfstate::Driven driven;
};

Logged record(const std::string &path, uint32_t level, uint32_t containerSize, uint32_t frames, uint32_t flushEvery,
              bool close)
{
    Logged l;
    blfstate::TestIo io;
    {
        blfstate::Installed installed(&io, 0);
        binlog::BlfWriter w;
        EXPECT_TRUE(w.open(path.c_str()));
        w.setOptions(level, containerSize);
        const Bytes trigger = craft::object(5, 0, Bytes(24, 0));
        for (uint32_t n = 0; n < frames; ++n) {
            io.taken = n + 1;
            EXPECT_TRUE(w.writeObject(trigger.data()));
            EXPECT_TRUE(w.writeObject(recorderFrame(n).data()));
            if ((n + 1) % flushEvery == 0) {
                EXPECT_TRUE(w.flush());
            }
        }
        if (close) {
            EXPECT_TRUE(w.close());
        }
        l.driven.taken = frames;
    }
    l.log = io.log();
    return l;
}

} // namespace

class BinlogRecovery : public WorkDirTest
{
};

// Every write state of recordings like the recorder's, deflated and stored,
// every bit of every size field damaged in each.
TEST_F(BinlogRecovery, EverySizeFieldDamagedInEveryWriteStateReadsEachIntactObjectOnce)
{
    struct Case {
        const char *name;
        uint32_t level;
        uint32_t containerSize;
        uint32_t frames;
        uint32_t flushEvery;
        bool close;
    };
    // The shorter recordings still pass through every kind of write (a
    // deflated container replacing a stored one, the stored ones moved back)
    // with other layouts of the reserved space and the copies in its slack;
    // under the sanitizers, where every read costs ten times as much, they
    // alone are read.
    const std::vector<Case> cases = {
#if !defined(__SANITIZE_ADDRESS__)
        {"deflated 4 KiB containers, closed", 6, 4096, 200, 30, true},
        {"stored 4 KiB containers, killed", 0, 4096, 120, 30, false},
#endif
        {"deflated 4 KiB containers, closed, shorter", 6, 4096, 100, 30, true},
        {"stored 4 KiB containers, killed, shorter", 0, 4096, 60, 30, false},
    };
    const std::string path = workDir.file("state.blf");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Logged l = record(workDir.file("recorded.blf"), c.level, c.containerSize, c.frames, c.flushEvery, c.close);
        Tally t;
        std::vector<std::string> failures;
        size_t states = 0;
        blfstate::forEachState(l.log, l.driven, path, [&](const Bytes &image, const blfstate::State &s) {
            ++states;
            std::ostringstream where;
            where << "state after " << s.ops << " writes" << (s.cut ? " (cut inside the next)" : "");
            damageEverySizeField(image, t, failures, where.str());
        });
        std::cout << c.name << ": " << states << " states, " << t.reads << " damaged reads: " << t.bad
                  << " wrong (" << t.missing << " objects missing, " << t.twice << " twice, " << t.madeUp
                  << " made up, " << t.untold << " losses untold); " << t.lostInUnit
                  << " objects of damaged containers left out, " << t.endedEarly
                  << " reads of files not closed ending early at the damage" << std::endl;
        for (const std::string &f : failures)
            ADD_FAILURE() << f;
        EXPECT_EQ(t.bad, 0u);
        EXPECT_GT(states, 10u);
    }
}

namespace {

// Objects of recorder-shaped frames (a trigger before each) in stored
// containers, and where each begins in the file.
struct Crafted {
    std::vector<Bytes> objects;
    std::vector<size_t> at;
    Bytes file;
};

Crafted craftedRecording(uint32_t frames)
{
    Crafted c;
    const Bytes trigger = craft::object(5, 0, Bytes(24, 0));
    for (uint32_t n = 0; n < frames; ++n) {
        c.objects.push_back(trigger);
        c.objects.push_back(recorderFrame(n));
    }
    c.file = craft::file(c.objects, false);
    size_t p = 144 + 32; // one stored container
    for (const Bytes &o : c.objects) {
        c.at.push_back(p);
        p += o.size() + o.size() % 4;
    }
    return c;
}

std::vector<Bytes> allBut(const std::vector<Bytes> &objects, size_t i)
{
    std::vector<Bytes> out = objects;
    out.erase(out.begin() + long(i));
    return out;
}

} // namespace

// A CAN FD frame whose data holds a whole object that ends where the frame
// ends: with the frame's signature damaged, the frame before it is kept
// because the damaged frame's own size leads to the next object, and the
// object inside its data is not read (the resync follows that link before it
// searches); with its size damaged (every bit), its type fixes its extent,
// and again only the frame itself is lost.
TEST_F(BinlogRecovery, AFrameHoldingAnObjectInItsDataIsLostAloneWhenDamaged)
{
    const Crafted c = craftedRecording(40);
    ASSERT_EQ(craft::get32(c.objects[27].data() + 12), 100u); // frame 13, CAN FD
    const size_t victim = 27;
    Tally t;
    {
        SCOPED_TRACE("signature");
        Bytes bad = c.file;
        bad[c.at[victim] + 1] ^= 0x20;
        const Read r = readImage(bad);
        EXPECT_EQ(judge(r, c.objects, victim, victim + 1, false, t), "");
        EXPECT_EQ(r.objects.size(), c.objects.size() - 1);
        EXPECT_EQ(r.places, 1u);
    }
    for (int b = 0; b < 32; ++b) {
        SCOPED_TRACE(testing::Message() << "size bit " << b);
        Bytes bad = c.file;
        bad[c.at[victim] + 8 + b / 8] ^= uint8_t(1u << (b % 8));
        const Read r = readImage(bad);
        EXPECT_EQ(judge(r, c.objects, victim, victim + 1, false, t), "");
        EXPECT_TRUE(r.objects == c.objects || r.objects == allBut(c.objects, victim));
        EXPECT_GE(r.places, 1u);
    }
}
