// Old copies of objects read already, where no stream stamp tells them (an
// earlier version's killed recording holds them in its reservation's
// slack, where reading gets only through damage): behind damage told in
// such a file, a run of objects the same as a run handed out, time stamps
// and all, behind a step back in time, is a copy and is not handed out
// again. Anywhere else every object is handed out: repeats at one time,
// late echoes and a clock set back are traffic, not copies.

#include "tests/binlog/BlfCraft.h"
#include "tests/binlog/EarlierWriter.h"
#include "tests/binlog/OldWriterFixtures.h"
#include "tests/binlog/OurRecording.h"
#include "tests/binlog/RepeatTraffic.h"
#include "tests/binlog/SweepLayout.h"
#include "binlog/src/BlfReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

using craft::Bytes;

namespace {

using sweep::Read;
using sweep::readBack;

// A file of the objects in one stored container, behind a reservation of
// no stamp (an earlier version's: a compressed container of an empty
// stream, no data declared), closed or not.
Bytes fileBehindAReservation(const std::vector<Bytes> &objects, bool closed, bool deflated = false,
                             size_t chunk = 128 * 1024)
{
    Bytes f = craft::file(objects, deflated, chunk);
    Bytes r(40, 0);
    std::memcpy(r.data(), "LOBJ", 4);
    craft::put16(r, 4, 16);
    craft::put16(r, 6, 1);
    craft::put32(r, 8, 40);
    craft::put32(r, 12, 10);
    craft::put16(r, 16, 2);
    const uint8_t empty[8] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(r.data() + 32, empty, 8);
    f.insert(f.begin() + 144, r.begin(), r.end());
    craft::put64(f, 16, closed ? f.size() : f.size() + 4096);
    return f;
}

} // namespace

// Every bit of the header of the reservation whose slack holds old copies,
// in an earlier version's killed recording: the objects read are the
// intact read's, in order, none twice; any loss is told. Where the damage
// is in its size field (no check beside it), the run of objects to the end
// whose start a byte of the size gives shows where the slack ends: a copy
// of the tail in the slack that ends where the live data begins is looked
// up there, not handed out again.
TEST(OldCopies, AReservationsDamagedHeaderLetsNoCopyBeReadTwice)
{
    const Bytes file = craft::readFile(oldwriter::path({"killed_reservation", true}, ".blf"));
    ASSERT_FALSE(file.empty());
    const Read intact = readBack(file);
    ASSERT_EQ(intact.places, 0u);
    std::map<Bytes, size_t> indexOf;
    for (size_t i = 0; i < intact.objects.size(); ++i)
        ASSERT_TRUE(indexOf.emplace(intact.objects[i], i).second) << "objects told apart";
    size_t last = 0;
    for (size_t p = craft::get32(file.data() + 4); p + 40 <= file.size() && craft::get32(file.data() + p + 12) == 10;) {
        const uint32_t size = craft::get32(file.data() + p + 8);
        if (file[p + 16] == 2 && craft::get32(file.data() + p + 24) == 0)
            last = p;
        p += size + size % 4;
    }
    ASSERT_NE(last, 0u);
    size_t twice = 0, twiceUntold = 0;
    for (size_t bit = 0; bit < 40 * 8; ++bit) {
        Bytes bad = file;
        bad[last + bit / 8] ^= uint8_t(1u << (bit % 8));
        const Read r = readBack(bad);
        long prev = -1;
        bool again = false;
        for (const Bytes &o : r.objects) {
            const auto it = indexOf.find(o);
            ASSERT_NE(it, indexOf.end()) << "byte " << bit / 8 << " bit " << bit % 8 << ": an object made up";
            again = again || long(it->second) <= prev;
            prev = std::max(prev, long(it->second));
        }
        twice += again;
        twiceUntold += again && r.places == 0;
        if (r.objects.size() < intact.objects.size()) {
            EXPECT_GT(r.places, 0u) << "byte " << bit / 8 << " bit " << bit % 8 << ": a loss untold";
        }
    }
    EXPECT_EQ(twice, 0u) << "reads handing out an object twice, the damage told";
    EXPECT_EQ(twiceUntold, 0u) << "reads handing out an object twice, nothing told";
}

using repeats::canFrame;
using repeats::clockSetBack;
using repeats::lateEchoes;

// Healthy recordings of every kind a copy rule could misjudge: an earlier
// version's killed recording (a reservation of no stamp at byte 144, a
// header that claims more than the file holds), one closed with any bit
// of its header's size fields flipped, and this writer's recorder-style
// killed recording with any bit of its last container's stamp flipped.
// The traffic repeats itself: a clock set back over constant frames, and
// echoes written late. Every frame is read, and nothing is told where no
// damage is.
TEST(OldCopies, RepeatsInAHealthyRecordingAreAllRead)
{
    const struct {
        const char *what;
        std::vector<Bytes> frames;
    } traffic[] = {{"clock set back 2 s, five constant frames", clockSetBack()},
                   {"a frame twice in one ms, its echo three frames late", lateEchoes()}};
    for (const auto &t : traffic) {
        SCOPED_TRACE(t.what);
        for (const bool deflated : {false, true}) {
            const Bytes killed = fileBehindAReservation(t.frames, false, deflated, 16 * 1024);
            const Read r = readBack(killed);
            EXPECT_EQ(r.objects.size(), t.frames.size()) << (deflated ? "deflated" : "stored") << ", killed";
            EXPECT_EQ(r.places, 0u);
            // Closed, one bit of the size fields after the signature
            // flipped: the file is no longer given whole.
            const Bytes closed = fileBehindAReservation(t.frames, true, deflated, 16 * 1024);
            size_t short_ = 0;
            for (size_t bit = 16 * 8; bit < 32 * 8; ++bit) {
                Bytes bad = closed;
                bad[bit / 8] ^= uint8_t(1u << (bit % 8));
                short_ += readBack(bad).objects.size() != t.frames.size();
            }
            EXPECT_EQ(short_, 0u) << "closed files read short, of 128 bits of the header's size fields";
        }
        // This writer as the recorder writes (its default containers, a 2 MiB
        // reservation first, a flush every 200 objects), killed, with one bit of its
        // last container's stamp (header bytes 18-23) flipped.
        const std::string path = ::testing::TempDir() + "old_copies_recorder.blf";
        const Bytes ours = ourtest::ourRecording(
            path, 6, 0, uint32_t(t.frames.size()), 200, false, [&](uint32_t n) { return t.frames[n]; }, true);
        std::remove(path.c_str());
        size_t last = 0;
        for (size_t p = craft::get32(ours.data() + 4);
             p + 32 <= ours.size() && std::memcmp(&ours[p], "LOBJ", 4) == 0;) {
            const uint32_t size = craft::get32(&ours[p + 8]);
            if (craft::get32(&ours[p + 12]) != 10 || size < 16)
                break;
            if (craft::get32(&ours[p + 24]) != 0)
                last = p;
            p += size + size % 4;
        }
        ASSERT_NE(last, 0u);
        EXPECT_EQ(readBack(ours).objects.size(), t.frames.size());
        size_t short_ = 0;
        for (size_t bit = 18 * 8; bit < 24 * 8; ++bit) {
            Bytes bad = ours;
            bad[last + bit / 8] ^= uint8_t(1u << (bit % 8));
            short_ += readBack(bad).objects.size() < t.frames.size();
        }
        EXPECT_EQ(short_, 0u) << "reads short, of 48 bits of the last container's stamp";
    }
}

// An object again, time stamp and all, behind a step back in time, in a
// file with a reservation of no stamp: with no damage it is read again,
// closed or not (the landed rule passed it over in a file not closed, and
// so lost repeated frames untold). Only in a reservation's slack that
// reading went into through damage at its head, up to where the head says
// it ends, is a run the same as one handed out a copy; behind damage
// anywhere else it is read again.
TEST(OldCopies, OnlyDamageLeadsToCopies)
{
    const Bytes a = craft::object(1, 1000, Bytes(16, 0xA1));
    const Bytes b = craft::object(1, 2000, Bytes(16, 0xB2));
    const Bytes c = craft::object(1, 3000, Bytes(16, 0xC3));
    const Bytes d = craft::object(1, 4000, Bytes(16, 0xD4));
    const struct {
        const char *what;
        std::vector<Bytes> objects;
        bool closed;
        bool reservation;
        size_t read;
    } cases[] = {
        {"closed, the same object after a step back", {a, b, a, c}, true, true, 4},
        {"killed, the same object after a step back", {a, b, a, c}, false, true, 4},
        {"killed, a run again", {a, b, c, a, b, c}, false, true, 6},
        {"killed, the same object at the same time (a burst)", {a, a, b}, false, true, 3},
        {"killed, an object of an earlier time that was not read", {b, a, c}, false, true, 3},
        {"killed, no reservation", {a, b, a, c}, false, false, 4},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        Bytes f = craft::file(k.objects, false);
        if (k.reservation)
            f = fileBehindAReservation(k.objects, k.closed);
        else if (!k.closed)
            craft::put64(f, 16, f.size() + 4096);
        const Read r = readBack(f);
        EXPECT_EQ(r.objects.size(), k.read);
        EXPECT_EQ(r.places, 0u);
    }
    // Killed, behind a reservation: a container, damage, then a stored copy
    // of that container's run and the live data behind it. Where the damage
    // is a reservation's head whose slack holds the copy, the copy is
    // passed over up to where the slack ends (the live data behind it is
    // read whatever it holds); anywhere else the run is read again, and
    // the damage told.
    const std::vector<Bytes> live = {a, b, c};
    Bytes stream;
    for (const Bytes &o : live)
        stream.insert(stream.end(), o.begin(), o.end());
    const Bytes copy = craft::container(stream.data(), stream.size(), false);
    const Bytes next = craft::container(stream.data(), stream.size(), false); // a, b, c again: live
    const Bytes last = craft::container(d.data(), d.size(), false);
    // The head of a reservation whose slack holds `slack` bytes, its
    // signature damaged.
    const auto damagedHead = [](size_t slack) {
        Bytes h(40, 0);
        std::memcpy(h.data(), "LOBJ", 4);
        craft::put16(h, 4, 16);
        craft::put16(h, 6, 1);
        craft::put32(h, 8, uint32_t(40 + slack));
        craft::put32(h, 12, 10);
        craft::put16(h, 16, 2);
        const uint8_t empty[8] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
        std::memcpy(h.data() + 32, empty, 8);
        h[1] ^= 0x40; // "LOBJ" no more
        return h;
    };
    const Bytes head = damagedHead(copy.size());
    const struct {
        const char *what;
        Bytes damage;
        size_t read;
    } behind[] = {{"a reservation's head damaged, its slack holding the copy", head, 7},
                  {"foreign bytes, no slack", Bytes(64, 0x5A), 10}};
    std::vector<uint8_t> f;
    for (const auto &k : behind) {
        SCOPED_TRACE(k.what);
        f = fileBehindAReservation(live, false);
        for (const Bytes *part : {&k.damage, &copy, &next, &last})
            f.insert(f.end(), part->begin(), part->end());
        craft::put64(f, 16, f.size() + 4096);
        const Read r = readBack(f);
        EXPECT_EQ(r.objects.size(), k.read) << "a, b, c, (a, b, c,) a, b, c, d";
        EXPECT_GT(r.places, 0u);
        ASSERT_FALSE(r.objects.empty());
        EXPECT_EQ(r.objects.back(), d);
    }
    f = fileBehindAReservation(live, false);
    for (const Bytes *part : {&head, &copy, &last})
        f.insert(f.end(), part->begin(), part->end());
    craft::put64(f, 16, f.size() + 4096);
    const Read r = readBack(f);
    EXPECT_EQ(r.objects.size(), 4u) << "a, b, c, d";
    EXPECT_GT(r.places, 0u);
    ASSERT_EQ(r.objects.size(), 4u);
    EXPECT_EQ(r.objects[3], d);
    // In such a slack, a frame twice at one time (a burst) and a frame
    // again at a later time are no copies: no step back in time comes
    // before them.
    {
        const Bytes e = craft::object(1, 5000, Bytes(16, 0xE5));
        Bytes g = fileBehindAReservation(live, false);
        Bytes burst;
        for (const Bytes &o : {e, e, d})
            burst.insert(burst.end(), o.begin(), o.end());
        const Bytes after = craft::container(burst.data(), burst.size(), false);
        const Bytes over = damagedHead(after.size());
        g.insert(g.end(), over.begin(), over.end());
        g.insert(g.end(), after.begin(), after.end());
        craft::put64(g, 16, g.size() + 4096);
        const Read rb = readBack(g);
        EXPECT_EQ(rb.objects.size(), 6u) << "a, b, c, e, e, d";
    }
    // The same where the caller passed over the originals without reading
    // them: they were handed out all the same, and the copy is still one.
    FILE *file = fmemopen(f.data(), f.size(), "rb");
    ASSERT_NE(file, nullptr);
    binlog::BlfReader reader;
    ASSERT_TRUE(reader.open(file));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(reader.skip());
    uint8_t base[16];
    ASSERT_TRUE(reader.peek(base));
    Bytes next4(d.size(), 0);
    std::memcpy(next4.data(), base, sizeof base);
    ASSERT_TRUE(reader.read(next4.data(), next4.size()));
    EXPECT_EQ(next4, d) << "the copy of a skipped object handed out";
    EXPECT_FALSE(reader.peek(base));
}

namespace {

// An earlier writer's recording of `objects`, a flush after every 100,
// killed after the last.
Bytes earlierKilled(earlier::Version v, const std::vector<Bytes> &objects, uint32_t container)
{
    earlier::EarlierWriter w(v, 6, container);
    for (size_t i = 0; i < objects.size(); ++i) {
        w.write(objects[i]);
        if ((i + 1) % 100 == 0)
            w.flush();
    }
    w.flush();
    return w.file();
}

const char *nameOf(earlier::Version v) { return v == earlier::Version::B4f2e05 ? "b4f2e05" : "384e305"; }

} // namespace

// Damage in front of repeats in an earlier writer's killed recording (120
// deflated containers, each behind a reservation of no slack): one bit of
// a container's data, a zeroed 512-byte sector, 512 bytes cut out. No
// slack is read there, so nothing is passed over as a copy: every object
// of every container the damage did not touch is read, the repeats behind
// the clock set back and the echoes written late among them, and the loss
// is told.
TEST(OldCopies, DamageInFrontOfRepeatsCostsOnlyWhatItTouches)
{
    const struct {
        const char *what;
        std::vector<Bytes> frames;
    } traffic[] = {{"clock set back 2 s, five constant frames", clockSetBack()},
                   {"a frame twice in one ms, its echo three frames late", lateEchoes()}};
    for (const earlier::Version v : {earlier::Version::B4f2e05, earlier::Version::W384e305}) {
        for (const auto &t : traffic) {
            const Bytes intact = earlierKilled(v, t.frames, 2400);
            const sweep::Layout l = sweep::layoutOf(intact);
            ASSERT_TRUE(l.ok);
            ASSERT_EQ(l.objectIn.size(), t.frames.size());
            std::vector<size_t> deflated;
            for (size_t i = 0; i < l.containers.size(); ++i)
                if (l.containers[i].zlib && !l.containers[i].reservation)
                    deflated.push_back(i);
            ASSERT_GE(deflated.size(), 100u) << nameOf(v) << ", " << t.what;
            for (const size_t which : {size_t(2), deflated.size() / 3}) {
                const sweep::Layout::Container &c = l.containers[deflated[which]];
                const size_t sector = (c.at + 511) / 512 * 512;
                const struct {
                    const char *what;
                    size_t from, to; // the file bytes touched
                } faults[] = {{"one bit flipped", (c.at + c.end) / 2, (c.at + c.end) / 2 + 1},
                              {"a zeroed sector", sector, sector + 512},
                              {"512 bytes cut out", c.at + 40, c.at + 552}};
                for (const auto &f : faults) {
                    SCOPED_TRACE(testing::Message()
                                 << nameOf(v) << ", " << t.what << ", container " << which << ": " << f.what);
                    Bytes bad = intact;
                    if (f.what[0] == 'o')
                        bad[f.from] ^= 0x10;
                    else if (f.what[0] == 'a')
                        std::fill(bad.begin() + long(f.from), bad.begin() + long(f.to), 0);
                    else
                        bad.erase(bad.begin() + long(f.from), bad.begin() + long(f.to));
                    std::vector<Bytes> want;
                    for (size_t o = 0; o < t.frames.size(); ++o) {
                        const auto &first = l.containers[l.objectIn[o].first];
                        const auto &last = l.containers[l.objectIn[o].second];
                        if (last.end <= f.from || first.at >= f.to)
                            want.push_back(t.frames[o]);
                    }
                    const Read r = readBack(bad);
                    EXPECT_GT(r.places, 0u);
                    EXPECT_EQ(r.objects.size(), want.size()) << "of " << t.frames.size() << " written";
                    EXPECT_TRUE(r.objects == want);
                }
            }
        }
    }
}

// An earlier writer's 1 MiB containers hold about 21,800 frames of 48
// bytes; its killed recording keeps the stored container it deflated last
// in its reservation's slack. With the head of that reservation damaged
// (its signature), reading goes into the slack from there to where its
// size says it ends: the old copies begin more than 20,000 objects back
// and are passed over, the live tail behind the slack is read, every
// object once, and the damage is told.
TEST(OldCopies, CopiesMoreThan20000ObjectsBackAreFound)
{
    std::vector<Bytes> frames;
    for (uint32_t i = 0; i < 50000; ++i)
        frames.push_back(canFrame(0x300 + i % 11, i * 7, i));
    for (const earlier::Version v : {earlier::Version::B4f2e05, earlier::Version::W384e305}) {
        SCOPED_TRACE(nameOf(v));
        Bytes file = earlierKilled(v, frames, 0);
        const sweep::Layout l = sweep::layoutOf(file);
        ASSERT_TRUE(l.ok);
        size_t slack = 0;
        for (const sweep::Layout::Container &c : l.containers)
            if (c.reservation && c.end - c.at > 1024)
                slack = c.at;
        ASSERT_NE(slack, 0u) << "a reservation with slack";
        ASSERT_EQ(readBack(file).objects, frames);
        file[slack] ^= 0x01; // "LOBJ" no more
        const Read r = readBack(file);
        EXPECT_GT(r.places, 0u);
        EXPECT_EQ(r.objects.size(), frames.size());
        EXPECT_TRUE(r.objects == frames);
    }
}

// An earlier version's reservation whose size meets nothing: the live data
// behind its slack is found by search, and the slack is passed over to it.
// What the slack holds, an old reservation head among it whose size
// reaches past the live data included, arms no copy look-up there: a frame
// again behind a step back in time in the live data (the clock set back)
// is read.
TEST(OldCopies, ASlackPassedOverToTheLiveDataArmsNothing)
{
    const Bytes a = craft::object(1, 1000, Bytes(16, 0xA1));
    const Bytes b = craft::object(1, 2000, Bytes(16, 0xB2));
    const Bytes c = craft::object(1, 3000, Bytes(16, 0xC3));
    const Bytes d = craft::object(1, 9000, Bytes(16, 0xD4));
    std::vector<Bytes> liveObjects = {a}; // a again: the clock was set back
    for (uint8_t k = 0; k < 8; ++k)
        liveObjects.push_back(craft::object(1, 4000 + k, Bytes(16, uint8_t(0x40 + k))));
    Bytes liveStream;
    for (const Bytes &o : liveObjects)
        liveStream.insert(liveStream.end(), o.begin(), o.end());
    const Bytes live = craft::container(liveStream.data(), liveStream.size(), false);
    const Bytes last = craft::container(d.data(), d.size(), false);
    const auto headOf = [](uint32_t size) {
        Bytes h(40, 0);
        std::memcpy(h.data(), "LOBJ", 4);
        craft::put16(h, 4, 16);
        craft::put16(h, 6, 1);
        craft::put32(h, 8, size);
        craft::put32(h, 12, 10);
        craft::put16(h, 16, 2);
        const uint8_t empty[8] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
        std::memcpy(h.data() + 32, empty, 8);
        return h;
    };
    const Bytes junk(64, 0x5A);
    // The reservation, junk, an old head whose size leads to the last
    // container, junk, then the live containers; the reservation's size
    // one byte off where the live data begins (256 bytes into it).
    const uint32_t toLive = 40 + 64 + 40 + 64;
    const Bytes reservation = headOf(toLive + 0x100);
    const Bytes oldHead = headOf(40 + 64 + uint32_t(live.size()));
    Bytes f = fileBehindAReservation({a, b, c}, false);
    for (const Bytes *part : {&reservation, &junk, &oldHead, &junk, &live, &last})
        f.insert(f.end(), part->begin(), part->end());
    craft::put64(f, 16, f.size() + 4096);
    const Read r = readBack(f);
    std::vector<Bytes> want = {a, b, c};
    want.insert(want.end(), liveObjects.begin(), liveObjects.end());
    want.push_back(d);
    EXPECT_EQ(r.objects.size(), want.size());
    EXPECT_TRUE(r.objects == want) << "the frame again behind the clock set back, in the live data, is read";
}

// An object outside containers whose data takes in a reservation's head
// puts reading in that head's slack from its own bytes on: an object that
// begins before them is no part of the slack, and is handed out however
// much it looks like a copy (the same as one handed out, behind a step
// back in time), though reading it waits for the next one to begin.
TEST(OldCopies, AnObjectBeforeTheSlackIsNoCopy)
{
    const Bytes a = craft::object(1, 1000, Bytes(16, 0xA1));
    const Bytes b = craft::object(1, 2000, Bytes(16, 0xB2));
    const Bytes c = craft::object(1, 3000, Bytes(16, 0xC3));
    const Bytes d = craft::object(1, 5000, Bytes(16, 0xD4));
    const Bytes e = craft::object(1, 4000, Bytes(16, 0xE5));
    const Bytes tail = craft::container(d.data(), d.size(), false);
    const Bytes inSlack = craft::container(e.data(), e.size(), false);
    // A reservation's head in the data of an object of another type: its
    // slack reaches past that object, over `inSlack`, to `tail`.
    Bytes head(40, 0);
    std::memcpy(head.data(), "LOBJ", 4);
    craft::put16(head, 4, 16);
    craft::put16(head, 6, 1);
    craft::put32(head, 8, uint32_t(40 + inSlack.size()));
    craft::put32(head, 12, 10);
    craft::put16(head, 16, 2);
    const uint8_t empty[8] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(head.data() + 32, empty, 8);
    Bytes body(8, 0x11);
    body.insert(body.end(), head.begin(), head.end());
    const Bytes holder = craft::object(65, 4500, body);

    Bytes f = fileBehindAReservation({a, b, c}, false);
    for (const Bytes *part : {&a, &holder, &inSlack, &tail})
        f.insert(f.end(), part->begin(), part->end());
    craft::put64(f, 16, f.size() + 4096);
    const Read r = readBack(f);
    const std::vector<Bytes> want = {a, b, c, a, holder, e, d};
    EXPECT_EQ(r.objects.size(), want.size()) << "a, b, c, a, the holder, e, d";
    EXPECT_TRUE(r.objects == want);
}

// What is remembered for the look-up begins with the first reservation met
// (a compressed container of no data): the copies in a slack are of the
// tail written after it. An object handed out before it (here from a
// deflated container of data ahead of any reservation) is not looked up:
// the same object in a slack behind damage is handed out again.
TEST(OldCopies, WhatWasReadBeforeTheFirstReservationIsNotLookedUp)
{
    const Bytes a = craft::object(1, 1000, Bytes(16, 0xA1));
    const Bytes b = craft::object(1, 2000, Bytes(16, 0xB2));
    const Bytes c = craft::object(1, 3000, Bytes(16, 0xC3));
    const Bytes d = craft::object(1, 4000, Bytes(16, 0xD4));
    const Bytes inSlack = craft::container(a.data(), a.size(), false);
    const Bytes last = craft::container(d.data(), d.size(), false);
    Bytes reservation(40, 0);
    std::memcpy(reservation.data(), "LOBJ", 4);
    craft::put16(reservation, 4, 16);
    craft::put16(reservation, 6, 1);
    craft::put32(reservation, 8, 40);
    craft::put32(reservation, 12, 10);
    craft::put16(reservation, 16, 2);
    const uint8_t empty[8] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(reservation.data() + 32, empty, 8);
    // The head of a reservation whose slack holds `inSlack`, its signature
    // damaged.
    Bytes damagedHead = reservation;
    craft::put32(damagedHead, 8, uint32_t(40 + inSlack.size()));
    damagedHead[1] ^= 0x40;
    const Bytes &head = damagedHead;

    for (const bool reservationFirst : {true, false}) {
        SCOPED_TRACE(reservationFirst ? "a reservation before a, b, c" : "a, b, c before the first reservation");
        Bytes f = craft::file({}, false);
        const Bytes data = craft::file({a, b, c}, true);
        if (reservationFirst)
            f.insert(f.end(), reservation.begin(), reservation.end());
        f.insert(f.end(), data.begin() + 144, data.end());
        if (!reservationFirst)
            f.insert(f.end(), reservation.begin(), reservation.end());
        for (const Bytes *part : {&head, &inSlack, &last})
            f.insert(f.end(), part->begin(), part->end());
        craft::put64(f, 16, f.size() + 4096);
        const Read r = readBack(f);
        const std::vector<Bytes> want =
            reservationFirst ? std::vector<Bytes>{a, b, c, d} : std::vector<Bytes>{a, b, c, a, d};
        EXPECT_TRUE(r.objects == want) << r.objects.size() << " objects read";
        EXPECT_GT(r.places, 0u);
    }
}

// A closed file holds no old copies: where damage at a reservation's head
// leads reading into what its head says is slack, every object there is
// handed out, however much it looks like a copy (the same as one handed
// out, behind a step back in time). Not closed, the same bytes are a copy.
TEST(OldCopies, AClosedFilesSlackHoldsNoCopies)
{
    const Bytes a = craft::object(1, 1000, Bytes(16, 0xA1));
    const Bytes b = craft::object(1, 2000, Bytes(16, 0xB2));
    const Bytes c = craft::object(1, 3000, Bytes(16, 0xC3));
    const Bytes d = craft::object(1, 4000, Bytes(16, 0xD4));
    const Bytes inSlack = craft::container(a.data(), a.size(), false);
    const Bytes last = craft::container(d.data(), d.size(), false);
    Bytes damagedHead(40, 0);
    std::memcpy(damagedHead.data(), "LOBJ", 4);
    craft::put16(damagedHead, 4, 16);
    craft::put16(damagedHead, 6, 1);
    craft::put32(damagedHead, 8, uint32_t(40 + inSlack.size()));
    craft::put32(damagedHead, 12, 10);
    craft::put16(damagedHead, 16, 2);
    const uint8_t empty[8] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(damagedHead.data() + 32, empty, 8);
    damagedHead[1] ^= 0x40;
    const Bytes &head = damagedHead;
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "not closed");
        Bytes f = fileBehindAReservation({a, b, c}, false);
        for (const Bytes *part : {&head, &inSlack, &last})
            f.insert(f.end(), part->begin(), part->end());
        craft::put64(f, 16, closed ? f.size() : f.size() + 4096);
        const Read r = readBack(f);
        const std::vector<Bytes> want = closed ? std::vector<Bytes>{a, b, c, a, d} : std::vector<Bytes>{a, b, c, d};
        EXPECT_TRUE(r.objects == want) << r.objects.size() << " objects read";
        EXPECT_GT(r.places, 0u);
    }
}
