// The writer deflates each container whole, through libdeflate at the
// writer's level in zlib format, whichever thread does it: each container's
// stream is libdeflate's of exactly that container's data, plain zlib gives
// the data back, the streams take no more than zlib's own at level 6 would,
// and python-can reads the file's frames exactly. Containers of a few sizes,
// holding runs of compressible and of random data, with the worker threads
// and with the caller deflating alone.

#include "tests/binlog/BlfCraft.h"
#include "tests/support/PeerCheck.h"
#include "tests/support/TempWorkDir.h"
#include "binlog/include/binlog.h"
#include "binlog/src/BlfWriter.h"

#include <gtest/gtest.h>

#include <libdeflate.h>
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

} // namespace

class WholeContainerDeflate : public WorkDirTest
{
};

TEST_F(WholeContainerDeflate, EachContainerIsLibdeflatesZlibStreamOfItsExactData)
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
        {6, 2 * k64 - 48, 4},    // below the sizes the writer once cut containers at
        {1, 3 * k64 + 20, 4},    // not on object boundaries, the fastest level
        {9, 4 * k64 - 30, 4},    // the highest level taken
        {6, 1024 * 1024, 4},     // the default
        {6, 1024 * 1024, 1},     // one thread
        {6, 1024 * 1024, 0},     // the caller's thread
        {6, 2 * 1024 * 1024, 4}, // far above deflate's window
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

        // Every container is libdeflate's stream of its data at the level
        // (zero bytes after it up to a multiple of 4), which plain zlib
        // inflates to the very bytes written, in order; at level 6 (the
        // program's) they take no more room than zlib's own at level 6.
        libdeflate_compressor *deflater = libdeflate_alloc_compressor(int(c.level));
        ASSERT_NE(deflater, nullptr);
        const Bytes file = craft::readFile(path);
        size_t done = 0, ours = 0, zlibSix = 0;
        for (const Container &k : containers(file)) {
            SCOPED_TRACE(testing::Message() << "container at " << k.at);
            ASSERT_EQ(k.method, 2);
            if (k.declared == 0)
                continue;
            ASSERT_LE(done + k.declared, all.size());
            const uint8_t *data = all.data() + done;
            Bytes back(k.declared + 1, 0);
            uLongf len = uLongf(back.size());
            ASSERT_EQ(uncompress(back.data(), &len, k.stream.data(), uLong(k.stream.size())), Z_OK);
            ASSERT_EQ(len, k.declared);
            ASSERT_TRUE(std::equal(back.begin(), back.begin() + long(len), data));
            Bytes whole(libdeflate_zlib_compress_bound(deflater, k.declared));
            whole.resize(libdeflate_zlib_compress(deflater, data, k.declared, whole.data(), whole.size()));
            ASSERT_FALSE(whole.empty());
            ASSERT_EQ(k.stream.size(), (whole.size() + 3 + 32) / 4 * 4 - 32);
            EXPECT_TRUE(std::equal(whole.begin(), whole.end(), k.stream.begin())) << "not libdeflate's stream";
            EXPECT_TRUE(std::all_of(k.stream.begin() + long(whole.size()), k.stream.end(), [](uint8_t b) { return b == 0; }));
            Bytes z(compressBound(uLong(k.declared)));
            uLongf zLen = uLongf(z.size());
            ASSERT_EQ(compress2(z.data(), &zLen, data, uLong(k.declared), 6), Z_OK);
            ours += whole.size();
            zlibSix += zLen;
            done += len;
        }
        libdeflate_free_compressor(deflater);
        if (c.level == 6) {
            EXPECT_LE(ours, zlibSix) << "deflated bytes against zlib's at level 6";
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
