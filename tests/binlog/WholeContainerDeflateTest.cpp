// A container the writer deflates in pieces at once is still one zlib
// stream: plain zlib gives back exactly its data, python-can reads the
// file's frames exactly, and so does our reader. Containers of sizes around
// the piece boundaries, holding runs of compressible and of random data,
// with the worker threads and with the caller deflating alone.

#include "tests/binlog/BlfCraft.h"
#include "tests/support/PeerCheck.h"
#include "tests/support/TempWorkDir.h"
#include "binlog/include/binlog.h"
#include "binlog/src/BlfWriter.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

using craft::Bytes;

namespace {

// CAN message objects (48 bytes): runs of 3000 frames with repeating data,
// then 3000 with random data, told apart by identifier and time.
std::vector<Bytes> frames(size_t count)
{
    std::vector<Bytes> out;
    std::mt19937 rng(7);
    for (size_t n = 0; n < count; ++n) {
        Bytes b(16, 0);
        b[0] = 1;
        b[3] = 8;
        craft::put32(b, 4, uint32_t(n & 0x7FF));
        const bool random = (n / 3000) % 2 == 1;
        for (int k = 0; k < 8; ++k)
            b[8 + k] = random ? uint8_t(rng()) : uint8_t(k + (n % 5));
        out.push_back(craft::object(1, uint64_t(n) * 10000u, b));
    }
    return out;
}

struct Container {
    size_t at;
    uint16_t method;
    uint32_t declared;
    Bytes stream;
};

std::vector<Container> containers(const Bytes &file)
{
    std::vector<Container> out;
    for (size_t at = 144; at + 32 <= file.size();) {
        const uint32_t size = craft::get32(file.data() + at + 8);
        if (size < 32 || at + size > file.size())
            break;
        Container c;
        c.at = at;
        c.method = uint16_t(file[at + 16] | (file[at + 17] << 8));
        c.declared = craft::get32(file.data() + at + 24);
        c.stream.assign(file.begin() + long(at) + 32, file.begin() + long(at + size));
        out.push_back(c);
        at += size + size % 4;
    }
    return out;
}

// Sync flush markers (an empty stored block on a byte boundary), each of
// which ends one piece of a container deflated in pieces.
size_t syncMarkers(const Bytes &stream)
{
    static const uint8_t marker[4] = {0x00, 0x00, 0xFF, 0xFF};
    size_t n = 0;
    for (auto it = stream.begin(); (it = std::search(it, stream.end(), marker, marker + 4)) != stream.end(); ++it)
        ++n;
    return n;
}

} // namespace

class DeflatePieces : public WorkDirTest
{
};

TEST_F(DeflatePieces, AContainerDeflatedInPiecesIsOneZlibStreamOfItsExactData)
{
    const std::vector<Bytes> objects = frames(60000);
    Bytes all;
    for (const Bytes &o : objects)
        all.insert(all.end(), o.begin(), o.end());
    struct Case {
        uint32_t level;
        uint32_t containerSize; // a container holds at least this much data
        size_t workers;
    };
    const uint32_t k64 = 64 * 1024;
    const Case cases[] = {
        {6, 2 * k64 - 48, 4},   // the largest container kept in one piece
        {6, 2 * k64, 4},        // two pieces
        {1, 3 * k64 + 20, 4},   // three pieces, not on object boundaries
        {9, 4 * k64 - 30, 4},   // three pieces just below four
        {6, 1024 * 1024, 4},    // the default: four pieces
        {6, 1024 * 1024, 1},    // four pieces on one thread
        {6, 1024 * 1024, 0},    // four pieces on the caller's thread
        {6, 2 * 1024 * 1024, 4}, // four pieces above the window many times
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", container " << c.containerSize << ", workers "
                                        << c.workers);
        binlog::BlfWriter::setWorkerLimit(c.workers);
        const std::string path = workDir.file("pieces.blf");
        void *w = BLCreateFile(path.c_str(), BL_ACCESS_WRITE);
        binlog::BlfWriter::setWorkerLimit(4);
        ASSERT_NE(w, BL_INVALID_HANDLE);
        ASSERT_EQ(BLSetWriteOptions(w, c.level, c.containerSize), 1);
        for (const Bytes &o : objects)
            ASSERT_EQ(BLWriteObject(w, o.data()), 1);
        ASSERT_EQ(BLCloseHandle(w), 1);

        // Every container inflates with plain zlib to the very bytes
        // written, in order; those large enough to be split show the ends
        // of their pieces.
        const Bytes file = craft::readFile(path);
        size_t done = 0;
        for (const Container &k : containers(file)) {
            SCOPED_TRACE(testing::Message() << "container at " << k.at);
            ASSERT_EQ(k.method, 2);
            if (k.declared == 0)
                continue;
            Bytes back(k.declared + 1, 0);
            uLongf len = uLongf(back.size());
            ASSERT_EQ(uncompress(back.data(), &len, k.stream.data(), uLong(k.stream.size())), Z_OK);
            ASSERT_EQ(len, k.declared);
            ASSERT_LE(done + len, all.size());
            ASSERT_TRUE(std::equal(back.begin(), back.begin() + long(len), all.begin() + long(done)));
            done += len;
            const size_t pieces = std::min<size_t>(4, std::max<size_t>(1, k.declared / k64));
            EXPECT_GE(syncMarkers(k.stream), pieces - 1) << k.declared << " bytes of data";
        }
        EXPECT_EQ(done, all.size());

        if (peer::haveModules({"can"})) {
            const peer::Result r = peer::run(peer::script("traffic_peer.py"), {"read", path});
            ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 2000);
            // Identifier and data of each frame python-can read, in order.
            size_t n = 0, at = 0;
            while ((at = r.output.find("\"id\": ", at)) != std::string::npos && n < objects.size()) {
                const uint32_t id = uint32_t(std::strtoul(r.output.c_str() + at + 6, nullptr, 10));
                const size_t data = r.output.find("\"data\": \"", at) + 9;
                static const char digits[] = "0123456789ABCDEF";
                std::string hex;
                for (int k = 0; k < 8; ++k) {
                    hex += digits[objects[n][40 + k] >> 4];
                    hex += digits[objects[n][40 + k] & 15];
                }
                ASSERT_EQ(id, n & 0x7FF) << "python-can, frame " << n;
                ASSERT_EQ(r.output.substr(data, 16), hex) << "python-can, frame " << n;
                ++n;
                at = data;
            }
            EXPECT_EQ(n, objects.size()) << "frames python-can read";
        }
    }
}
