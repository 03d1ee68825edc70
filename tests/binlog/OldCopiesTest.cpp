// Old copies of objects read already, where no stream stamp tells them (an
// earlier version's killed recording holds them in its reservation's
// slack, where reading gets only through damage): behind damage told in
// such a file, a run of objects the same as a run handed out, time stamps
// and all, behind a step back in time, is a copy and is not handed out
// again. Anywhere else every object is handed out: repeats at one time,
// late echoes and a clock set back are traffic, not copies.

#include "tests/binlog/BlfCraft.h"
#include "tests/binlog/OldWriterFixtures.h"
#include "tests/binlog/OurRecording.h"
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
// intact read's, in order, none twice; any loss is told.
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
    size_t twice = 0;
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
        if (r.objects.size() < intact.objects.size()) {
            EXPECT_GT(r.places, 0u) << "byte " << bit / 8 << " bit " << bit % 8 << ": a loss untold";
        }
    }
    EXPECT_EQ(twice, 0u) << "reads handing out an object twice";
}

namespace {

// A CAN frame of identifier `id` and data `data` at `ms` milliseconds, as
// our front end stamps them (whole milliseconds).
Bytes canFrame(uint32_t id, uint32_t data, uint64_t ms)
{
    Bytes body(16, 0);
    craft::put16(body, 0, 1);
    body[3] = 8;
    craft::put32(body, 4, id);
    craft::put32(body, 8, data);
    return craft::object(1, ms * 1000000, body);
}

// 6,000 frames: five constant frames every 10 ms, the host clock set back
// 2 s halfway (1,000 frames the same, time stamps and all, as 1,000 before).
std::vector<Bytes> clockSetBack()
{
    std::vector<Bytes> out;
    for (uint32_t i = 0; i < 6000; ++i) {
        const uint64_t period = i / 5;
        out.push_back(canFrame(0x100 + i % 5, 0xC0DE, period * 10 - (period >= 600 ? 2000 : 0)));
    }
    return out;
}

// 6,000 frames a millisecond apart, every 50th sent twice in its
// millisecond, its echo written three frames late: 6,120 objects.
std::vector<Bytes> lateEchoes()
{
    std::vector<Bytes> out;
    std::vector<std::pair<size_t, Bytes>> echoes;
    for (uint32_t k = 0; k < 6000; ++k) {
        out.push_back(canFrame(0x200 + k % 7, k, k));
        if (k % 50 == 0)
            echoes.emplace_back(k + 3, out.back());
        while (!echoes.empty() && echoes.front().first == k) {
            out.push_back(echoes.front().second);
            echoes.erase(echoes.begin());
        }
    }
    return out;
}

} // namespace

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
// so lost repeated frames untold). Only behind damage told, where reading
// may have gone into a reservation's slack, is a run the same as one
// handed out a copy.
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
    // of that container's run and the live data behind it. The copy is
    // passed over; without the damage nothing would be.
    const std::vector<Bytes> live = {a, b, c};
    Bytes f = fileBehindAReservation(live, false);
    Bytes stream;
    for (const Bytes &o : live)
        stream.insert(stream.end(), o.begin(), o.end());
    const Bytes copy = craft::container(stream.data(), stream.size(), false);
    const Bytes next = craft::container(d.data(), d.size(), false);
    Bytes damage(64, 0x5A);
    f.insert(f.end(), damage.begin(), damage.end());
    f.insert(f.end(), copy.begin(), copy.end());
    f.insert(f.end(), next.begin(), next.end());
    craft::put64(f, 16, f.size() + 4096);
    const Read r = readBack(f);
    EXPECT_EQ(r.objects.size(), 4u) << "a, b, c, d";
    EXPECT_GT(r.places, 0u);
    ASSERT_EQ(r.objects.size(), 4u);
    EXPECT_EQ(r.objects[3], d);
    // Behind the same damage, a frame twice at one time (a burst) and a
    // frame again at a later time are no copies: no step back in time
    // comes before them.
    {
        const Bytes e = craft::object(1, 5000, Bytes(16, 0xE5));
        Bytes g = fileBehindAReservation(live, false);
        Bytes burst;
        for (const Bytes &o : {e, e, d})
            burst.insert(burst.end(), o.begin(), o.end());
        const Bytes after = craft::container(burst.data(), burst.size(), false);
        g.insert(g.end(), damage.begin(), damage.end());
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
