// Old copies of objects read already, where no stream stamp tells them (an
// earlier version's killed recording holds them in its reservation's
// slack): an object the same as one handed out already, time stamp and
// all, behind a step back in time, is a copy and is not handed out again.
// A closed file holds no dead space: nothing in it is passed over as a
// copy.

#include "tests/binlog/BlfCraft.h"
#include "tests/binlog/OldWriterFixtures.h"
#include "tests/binlog/SweepLayout.h"
#include "binlog/src/BlfReader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using craft::Bytes;

namespace {

using sweep::Read;
using sweep::readBack;

// A file of the objects in one stored container, behind a reservation of
// no stamp (an earlier version's: a compressed container of an empty
// stream, no data declared), closed or not.
Bytes fileBehindAReservation(const std::vector<Bytes> &objects, bool closed)
{
    Bytes f = craft::file(objects, false);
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

// An object again, time stamp and all, behind a step back in time: in a
// file its header gives whole (closed) both are read; in one whose header
// claims more than it holds (killed while written) behind a reservation
// the second is a copy. A file of no reservation has no slack to hold one.
TEST(OldCopies, OnlyAFileNotClosedHoldsCopies)
{
    const Bytes a = craft::object(1, 1000, Bytes(16, 0xA1));
    const Bytes b = craft::object(1, 2000, Bytes(16, 0xB2));
    const Bytes c = craft::object(1, 3000, Bytes(16, 0xC3));
    const struct {
        const char *what;
        std::vector<Bytes> objects;
        bool closed;
        bool reservation;
        size_t read;
    } cases[] = {
        {"closed, the same object after a step back", {a, b, a, c}, true, true, 4},
        {"killed, the same object after a step back", {a, b, a, c}, false, true, 3},
        {"killed, a run of copies", {a, b, c, a, b, c}, false, true, 3},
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
}
