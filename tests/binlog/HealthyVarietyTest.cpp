// Healthy recordings of every writer read whole: every object written is
// read, once, in the order written, and no damage is told. What a rule made
// for damage may never take: repeats. Our front end stamps whole
// milliseconds, so a recording holds identical frames at identical times
// (bursts, periodic frames of constant data), a frame sent twice in one
// millisecond whose echo is written a few frames late, and the host clock
// stepping back (2 s) and forward: the same frame at the same time, far
// apart in the file, behind a step back in time.
//
// The writers: this one, closed and killed after a flush (deflated and
// stored); the recorder's setup (a trigger before each frame, its
// containers and reservation); the writers of b4f2e05 and 384e305
// (EarlierWriter.h, whose files hold a reservation of no stamp at byte 144),
// closed and killed; another tool's layout (objects cut across containers
// of 1 KiB of data, sizes not multiples of 4), closed and while written; and
// 32-byte container headers. Each writer's killed recordings include a
// long one (200,000 frames, the clock set back twice). The golden value of
// each recording is every object written; per writer the test prints its
// files, the frames written and the frames read.
//
// Beside them, faults that leave every frame where it was: a closed earlier
// recording with one bit flipped in the file header's size fields (bytes
// 16-31), and this writer's recorder-style killed recording with one bit
// flipped in the stamp of its tail container (header bytes 18-23). No frame
// may be lost there either.

#include "tests/binlog/BlfCraft.h"
#include "tests/binlog/EarlierWriter.h"
#include "tests/binlog/OldWriterFixtures.h"
#include "tests/binlog/OurRecording.h"
#include "tests/binlog/SweepLayout.h"
#include "tests/support/TempWorkDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

using craft::Bytes;

namespace {

// ---- the healthy variety ----

// A CAN frame as the front end stamps it (whole milliseconds): transmitted
// or received on a channel, an identifier, 8 data bytes from `data`.
Bytes canFrame(uint16_t channel, bool tx, uint32_t id, uint64_t data, uint64_t ms)
{
    Bytes body(16, 0);
    craft::put16(body, 0, channel);
    body[2] = tx ? 1 : 0;
    body[3] = 8;
    craft::put32(body, 4, id);
    craft::put64(body, 8, data);
    return craft::object(1, ms * 1000000, body);
}

struct Scenario {
    const char *name;
    std::vector<Bytes> objects;
};

// Five periodic frames of constant data every 10 ms, 6,000 in all; at 6 s
// the host clock is set back 2 s: the next 2 s repeat, frame for frame,
// stamps and bytes of 2 s already written.
Scenario periodicClockBack()
{
    Scenario s{"periodic constant frames, clock set back 2 s", {}};
    for (uint64_t cycle = 0; cycle < 1200; ++cycle) {
        const uint64_t ms = cycle * 10 - (cycle >= 600 ? 2000 : 0);
        for (uint32_t k = 0; k < 5; ++k)
            s.objects.push_back(canFrame(1, false, 0x100 + k, 0x1111111111111111ull * (k + 1), ms));
    }
    return s;
}

// 6,000 frames a millisecond apart; 120 of them sent twice in their
// millisecond: the echo of the second send is written 3 frames late (the
// same bytes, the same stamp).
Scenario echoWrittenLate()
{
    Scenario s{"a frame sent twice in one ms, its echo written 3 frames late", {}};
    std::vector<std::pair<size_t, Bytes>> late;
    for (uint32_t n = 0; n < 6000; ++n) {
        const Bytes f = canFrame(uint16_t(1 + n % 2), n % 50 == 7, 0x200 + n % 16, n, n);
        s.objects.push_back(f);
        if (n % 50 == 7)
            late.emplace_back(n + 3, f);
        for (auto it = late.begin(); it != late.end();) {
            if (it->first != n) {
                ++it;
                continue;
            }
            s.objects.push_back(it->second);
            it = late.erase(it);
        }
    }
    return s;
}

// Bursts of 8 identical frames at one stamp every 50 ms beside a 5 ms
// periodic frame of constant data and a counting one; the clock jumps 5 s
// ahead at 2 s, and back 2 s at 9 s.
Scenario burstsAndClockSteps()
{
    Scenario s{"bursts of identical frames, clock stepped forward 5 s and back 2 s", {}};
    for (uint64_t tick = 0; tick < 2400; ++tick) {
        uint64_t ms = tick * 5;
        if (ms >= 2000)
            ms += 5000;
        if (tick >= 1400)
            ms -= 2000;
        s.objects.push_back(canFrame(1, false, 0x10, 0xA5A5A5A5A5A5A5A5ull, ms));
        if (tick % 10 == 0)
            for (int b = 0; b < 8; ++b)
                s.objects.push_back(canFrame(2, true, 0x7E0, 0x0211000000000000ull, ms));
        if (tick % 3 == 0)
            s.objects.push_back(canFrame(2, false, 0x7E8, tick, ms));
    }
    return s;
}

// A long recording: 20 periodic frames of constant data every 20 ms,
// 200,000 in all, the clock set back 2 s at 60 s and again at 140 s.
Scenario longPeriodic()
{
    Scenario s{"200,000 periodic constant frames, clock set back 2 s twice", {}};
    for (uint64_t cycle = 0; cycle < 10000; ++cycle) {
        const uint64_t ms = cycle * 20 - (cycle >= 3000 ? 2000 : 0) - (cycle >= 7000 ? 2000 : 0);
        for (uint32_t k = 0; k < 20; ++k)
            s.objects.push_back(canFrame(uint16_t(1 + k % 2), k % 4 == 0, 0x300 + k, 0x0101010101010101ull * k, ms));
    }
    return s;
}

const std::vector<Scenario> &scenarios()
{
    static const std::vector<Scenario> all = {periodicClockBack(), echoWrittenLate(), burstsAndClockSteps()};
    return all;
}

// The recorder writes an application trigger at each frame's time before
// it: two triggers of one millisecond are the same bytes.
std::vector<Bytes> asTheRecorderWrites(const std::vector<Bytes> &frames)
{
    std::vector<Bytes> out;
    for (const Bytes &f : frames) {
        const uint64_t ts = uint64_t(craft::get32(f.data() + 24)) | uint64_t(craft::get32(f.data() + 28)) << 32;
        out.push_back(craft::object(5, ts, Bytes(24, 0)));
        out.push_back(f);
    }
    return out;
}

// ---- the writers ----

// An earlier writer's recording of `objects` (the application and start
// time old_writer_gen gave), a flush after every 200 objects (100 frames
// and their triggers) and, unless `lastFlush` is false, after the last:
// closed, or as a kill then leaves it.
Bytes earlierRecording(earlier::Version v, const std::vector<Bytes> &objects, uint32_t level, uint32_t container,
                       bool close, bool lastFlush = true)
{
    earlier::EarlierWriter w(v, level, container);
    w.setApplication(1, 1, 0, 0);
    const uint16_t start[8] = {2024, 5, 3, 17, 9, 30, 0, 0};
    w.setStartTime(start);
    for (size_t i = 0; i < objects.size(); ++i) {
        w.write(objects[i]);
        if ((i + 1) % 200 == 0)
            w.flush();
    }
    if (lastFlush)
        w.flush();
    return close ? w.close() : w.file();
}

// Another tool's layout: containers of 1 KiB of data cutting objects
// across them, sizes not multiples of 4; while written, its header gives
// no size. `header32`: containers with a 32-byte base header.
Bytes otherToolRecording(const std::vector<Bytes> &objects, bool closed, bool header32)
{
    Bytes f = craft::file(objects, true, 1024);
    if (!closed)
        craft::put64(f, 16, 0);
    if (header32) {
        Bytes out(f.begin(), f.begin() + 144);
        for (size_t p = 144; p + 32 <= f.size();) {
            const uint32_t size = craft::get32(f.data() + p + 8);
            Bytes c(f.begin() + long(p), f.begin() + long(p + size));
            craft::put16(c, 4, 32);
            out.insert(out.end(), c.begin(), c.end());
            out.resize(out.size() + size % 4, 0);
            p += size + size % 4;
        }
        if (closed)
            craft::put64(out, 16, out.size());
        f = out;
    }
    return f;
}

// ---- reading and counting ----

// A read held against the objects written: read, lost (written, not read),
// twice (read more often than written), and repeats (objects the same as
// one written before them) written and read.
struct Tally {
    size_t written = 0, read = 0, lost = 0, twice = 0, repeatsWritten = 0, repeatsRead = 0;
    size_t framesWritten = 0, framesRead = 0; // CAN messages among the objects
    uint32_t places = 0;
    bool inOrder = false; // the objects read are the objects written, in order
};

size_t framesIn(const std::vector<Bytes> &objects)
{
    return size_t(
        std::count_if(objects.begin(), objects.end(), [](const Bytes &o) { return craft::get32(o.data() + 12) == 1; }));
}

size_t repeatsIn(const std::vector<Bytes> &objects)
{
    std::map<Bytes, int> seen;
    size_t n = 0;
    for (const Bytes &o : objects)
        n += ++seen[o] > 1;
    return n;
}

Tally tally(const std::vector<Bytes> &written, const sweep::Read &r)
{
    Tally t;
    t.written = written.size();
    t.read = r.objects.size();
    t.places = r.places;
    t.inOrder = r.objects == written;
    std::map<Bytes, long> count;
    for (const Bytes &o : written)
        ++count[o];
    for (const Bytes &o : r.objects)
        --count[o];
    for (const auto &c : count) {
        t.lost += size_t(std::max(0L, c.second));
        t.twice += size_t(std::max(0L, -c.second));
    }
    t.framesWritten = framesIn(written);
    t.framesRead = framesIn(r.objects);
    t.repeatsWritten = repeatsIn(written);
    t.repeatsRead = repeatsIn(r.objects);
    return t;
}

struct Recording {
    std::string name;
    Bytes file;
    std::vector<Bytes> written;
};

class StructureSweepHealthy : public ::testing::Test
{
protected:
    TempWorkDir workDir;

    // Every recording reads every object written, in order, no damage
    // told; every repeat among them is read. Prints the writer's files,
    // frames written and frames read.
    static void check(const std::string &writer, const std::vector<Recording> &recordings)
    {
        size_t written = 0, read = 0, lost = 0, twice = 0, framesWritten = 0, framesRead = 0;
        for (const Recording &rec : recordings) {
            SCOPED_TRACE(rec.name);
            const Tally t = tally(rec.written, sweep::readBack(rec.file));
            written += t.written;
            read += t.read;
            lost += t.lost;
            twice += t.twice;
            framesWritten += t.framesWritten;
            framesRead += t.framesRead;
            std::printf("  %-100s %6zu of %6zu frames read; objects: %6zu written, %5zu lost, %4zu twice, %zu of %zu "
                        "repeats read, %u places told\n",
                        rec.name.c_str(), t.framesRead, t.framesWritten, t.written, t.lost, t.twice, t.repeatsRead,
                        t.repeatsWritten, t.places);
            EXPECT_EQ(t.repeatsRead, t.repeatsWritten) << "repeats dropped";
            EXPECT_TRUE(t.inOrder && t.places == 0)
                << "not every object written read once, in order (" << t.lost << " lost, " << t.twice
                << " twice), or damage told (" << t.places << " places) in a healthy file";
        }
        std::printf("%s: %zu files, %zu frames written, %zu read; objects (frames and the recorder's triggers) "
                    "%zu written, %zu read, %zu lost, %zu twice\n",
                    writer.c_str(), recordings.size(), framesWritten, framesRead, written, read, lost, twice);
        std::fflush(stdout);
    }
};

std::string named(const char *how, const Scenario &s) { return std::string(how) + ": " + s.name; }

} // namespace

TEST_F(StructureSweepHealthy, ThisWriter)
{
    const std::string p = workDir.file("ours.blf");
    std::vector<Recording> recs;
    for (const Scenario &s : scenarios()) {
        const auto objectOf = [&s](uint32_t n) { return s.objects[n]; };
        const uint32_t n = uint32_t(s.objects.size());
        recs.push_back(
            {named("deflated, closed", s), ourtest::ourRecording(p, 6, 4096, n, 100, true, objectOf), s.objects});
        recs.push_back(
            {named("deflated, killed", s), ourtest::ourRecording(p, 6, 4096, n, 100, false, objectOf), s.objects});
        recs.push_back(
            {named("stored, killed", s), ourtest::ourRecording(p, 0, 4096, n, 100, false, objectOf), s.objects});
    }
    const Scenario s = longPeriodic();
    recs.push_back({named("deflated, default containers, killed", s),
                    ourtest::ourRecording(p, 6, 0, uint32_t(s.objects.size()), 100, false,
                                          [&s](uint32_t n) { return s.objects[n]; }),
                    s.objects});
    check("this writer", recs);
}

TEST_F(StructureSweepHealthy, Recorder)
{
    const std::string p = workDir.file("recorder.blf");
    std::vector<Recording> recs;
    for (const Scenario &s : scenarios()) {
        const std::vector<Bytes> objects = asTheRecorderWrites(s.objects);
        const auto objectOf = [&objects](uint32_t n) { return objects[n]; };
        const uint32_t n = uint32_t(objects.size());
        recs.push_back({named("killed", s), ourtest::ourRecording(p, 6, 0, n, 200, false, objectOf, true), objects});
        recs.push_back({named("closed", s), ourtest::ourRecording(p, 6, 0, n, 200, true, objectOf, true), objects});
    }
    const std::vector<Bytes> objects = asTheRecorderWrites(longPeriodic().objects);
    recs.push_back(
        {named("killed", longPeriodic()),
         ourtest::ourRecording(
             p, 6, 0, uint32_t(objects.size()), 200, false, [&objects](uint32_t n) { return objects[n]; }, true),
         objects});
    check("the recorder", recs);
}

TEST_F(StructureSweepHealthy, EarlierWriters)
{
    for (const auto &v : {std::make_pair(earlier::Version::B4f2e05, "writer of b4f2e05"),
                          std::make_pair(earlier::Version::W384e305, "writer of 384e305")}) {
        std::vector<Recording> recs;
        for (const Scenario &s : scenarios()) {
            for (const bool close : {false, true}) {
                recs.push_back({named(close ? "deflated, closed" : "deflated, killed", s),
                                earlierRecording(v.first, s.objects, 6, 4096, close), s.objects});
                const std::vector<Bytes> objects = asTheRecorderWrites(s.objects);
                recs.push_back({named(close ? "as the recorder writes, default containers, closed"
                                            : "as the recorder writes, default containers, killed",
                                      s),
                                earlierRecording(v.first, objects, 6, 0, close), objects});
            }
            recs.push_back(
                {named("stored, killed", s), earlierRecording(v.first, s.objects, 0, 4096, false), s.objects});
        }
        const std::vector<Bytes> objects = asTheRecorderWrites(longPeriodic().objects);
        recs.push_back({named("as the recorder writes, default containers, killed", longPeriodic()),
                        earlierRecording(v.first, objects, 6, 0, false), objects});
        check(v.second, recs);
    }
}

TEST_F(StructureSweepHealthy, OtherToolsLayouts)
{
    for (const bool header32 : {false, true}) {
        std::vector<Recording> recs;
        for (const Scenario &s : scenarios()) {
            recs.push_back({named("closed", s), otherToolRecording(s.objects, true, header32), s.objects});
            recs.push_back({named("while written", s), otherToolRecording(s.objects, false, header32), s.objects});
        }
        check(header32 ? "32-byte container headers" : "objects cut across containers", recs);
    }
}

// The earlier writers' layout made here is the one the kept recordings
// hold: their objects written again the way old_writer_gen wrote them (a
// flush after every 100 frames) give the same bytes; for a recording
// killed after a flush, the bytes up to where the writer, going on, had
// begun a container the kill cut short (none of its objects readable).
// Left out: the killed deflated recordings, whose writer deflated on
// threads, leaving stored what their timing left stored.
TEST(EarlierWriterLayout, MakesTheKeptRecordings)
{
    const struct {
        const char *name;
        earlier::Version version;
        uint32_t level, container;
        bool closed;
    } cases[] = {
        {"b4f_closed", earlier::Version::B4f2e05, 6, 4096, true},
        {"w384_closed", earlier::Version::W384e305, 6, 4096, true},
        {"b4f_killed_stored", earlier::Version::B4f2e05, 0, 4096, false},
        {"w384_killed_stored", earlier::Version::W384e305, 0, 4096, false},
        {"closed", earlier::Version::B4f2e05, 6, 16384, true},
        {"killed_stored", earlier::Version::B4f2e05, 0, 8192, false},
    };
    for (const auto &c : cases) {
        const Bytes kept = craft::readFile(oldwriter::path({c.name, !c.closed}, ".blf"));
        const sweep::Read r = sweep::readBack(kept);
        const Bytes made = earlierRecording(c.version, r.objects, c.level, c.container, c.closed, c.closed);
        size_t same = 0;
        while (same < made.size() && same < kept.size() && made[same] == kept[same])
            ++same;
        const bool asKept = c.closed ? made == kept : same == made.size();
        EXPECT_TRUE(!kept.empty() && asKept) << c.name << ": " << kept.size() << " bytes kept, " << made.size()
                                             << " made, the first " << same << " the same";
    }
}

// One bit of the file header's size fields (bytes 16-31) flipped in a
// closed recording of an earlier writer: the header no longer gives the
// file whole, but nothing else changed: every frame is read, none twice.
TEST(StructureSweepHealthyFaults, ClosedEarlierRecordingWithASizeBitFlipped)
{
    for (const earlier::Version v : {earlier::Version::B4f2e05, earlier::Version::W384e305}) {
        for (const Scenario &s : {scenarios()[0], scenarios()[1]}) {
            const Bytes file = earlierRecording(v, s.objects, 6, 4096, true);
            size_t losing = 0, lost = 0, twice = 0;
            for (uint32_t bit = 0; bit < 128; ++bit) {
                Bytes bad = file;
                bad[16 + bit / 8] ^= uint8_t(1u << (bit % 8));
                const Tally t = tally(s.objects, sweep::readBack(bad));
                losing += t.lost > 0;
                lost += t.lost;
                twice += t.twice;
            }
            std::printf("%s, closed, %s: one of 128 size bits flipped: %zu reads lose %zu frames, %zu read twice\n",
                        v == earlier::Version::B4f2e05 ? "b4f2e05" : "384e305", s.name, losing, lost, twice);
            EXPECT_EQ(losing, 0u) << s.name;
            EXPECT_EQ(twice, 0u) << s.name;
        }
    }
}

// One bit of the stamp of the tail container (header bytes 18-23) flipped
// in this writer's recorder-style killed recording: the stamp no longer
// checks out, the container is taken whole, and every frame is read.
TEST(StructureSweepHealthyFaults, RecorderTailStampBitFlipped)
{
    TempWorkDir dir;
    for (const Scenario &s : {scenarios()[0], scenarios()[1]}) {
        const std::vector<Bytes> objects = asTheRecorderWrites(s.objects);
        const Bytes file = ourtest::ourRecording(
            dir.file("r.blf"), 6, 0, uint32_t(objects.size()), 200, false,
            [&objects](uint32_t n) { return objects[n]; }, true);
        const sweep::Layout l = sweep::layoutOf(file);
        ASSERT_TRUE(l.ok);
        ASSERT_FALSE(l.containers.empty());
        const size_t tail = l.containers.back().at;
        ASSERT_FALSE(l.containers.back().zlib) << "the tail of a killed recording is stored";
        size_t losing = 0, lost = 0, twiceUntold = 0;
        for (uint32_t bit = 0; bit < 48; ++bit) {
            Bytes bad = file;
            bad[tail + 18 + bit / 8] ^= uint8_t(1u << (bit % 8));
            const Tally t = tally(objects, sweep::readBack(bad));
            losing += t.lost > 0;
            lost += t.lost;
            twiceUntold += t.twice > 0 && t.places == 0;
        }
        std::printf("recorder, killed, %s: one of 48 tail stamp bits flipped: %zu reads lose %zu objects of %zu, "
                    "%zu read some twice untold\n",
                    s.name, losing, lost, objects.size(), twiceUntold);
        EXPECT_EQ(losing, 0u) << s.name;
        EXPECT_EQ(twiceUntold, 0u) << s.name;
    }
}

// An earlier writer's recording killed at points all through its cycle,
// not only right after a flush: in the middle of staging a deflated
// container, growing its stored tail, moving it, resizing a reservation.
// What a kill leaves reads as the objects written, in order, up to at
// least the last flush that completed: no repeat behind a step back in
// time (a clock set back, an echo written late) is passed over, wherever
// the kill left bytes no reader can make sense of.
TEST(StructureSweepHealthyKills, EarlierWritersKilledAnywhereInTheirCycle)
{
    for (const earlier::Version v : {earlier::Version::B4f2e05, earlier::Version::W384e305}) {
        for (const Scenario &s : {scenarios()[0], scenarios()[1]}) {
            const uint64_t total = earlier::writesOf(v, 6, 4096, s.objects, 200);
            size_t kills = 0, short_ = 0, notPrefix = 0;
            for (uint64_t n = 1; n < total; n += 9) {
                const earlier::Killed k = earlier::killedAfterWrites(v, 6, 4096, s.objects, 200, n);
                const size_t least = k.flushed;
                const sweep::Read r = sweep::readBack(k.file);
                const bool prefix = r.objects.size() <= s.objects.size()
                                    && std::equal(r.objects.begin(), r.objects.end(), s.objects.begin());
                ++kills;
                short_ += r.objects.size() < least;
                notPrefix += !prefix;
                if ((r.objects.size() < least || !prefix) && short_ + notPrefix <= 4)
                    ADD_FAILURE() << s.name << ": killed after write " << n << " of " << total << ": "
                                  << r.objects.size() << " objects read, " << least << " flushed"
                                  << (prefix ? "" : ", not the objects written in order") << ", " << r.places
                                  << " places told";
            }
            std::printf("%s, %s: killed at %zu points of its cycle: %zu read short of the last flush, %zu not a "
                        "prefix of what was written\n",
                        v == earlier::Version::B4f2e05 ? "b4f2e05" : "384e305", s.name, kills, short_, notPrefix);
            EXPECT_EQ(short_ + notPrefix, 0u);
        }
    }
}
