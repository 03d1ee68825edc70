// A compressed container costs the reader one pass of an inflater over its
// data, whole or not: one that does not inflate whole (a bit flipped in its
// stream, its stream cut short by zeros) is passed over after that pass,
// with the same objects read as zlib's verdict gives, in step and read
// ahead. The verdict is zlib's own for every bit flipped and every cut of a
// stream. And the reader's scan keeps the storage of the chunk it is given
// (buffers reused from container to container).

#include "tests/binlog/BlfCraft.h"
#include "tests/support/TempWorkDir.h"
#include "binlog/include/binlog.h"
#include "binlog/src/BlfBytes.h"
#include "binlog/src/BlfReader.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

using craft::Bytes;

namespace {

struct Read {
    std::vector<Bytes> objects;
    uint32_t places = 0;
    uint64_t bytes = 0;
};

Read readBack(const std::string &path)
{
    Read r;
    void *h = BLCreateFile(path.c_str(), BL_ACCESS_READ);
    if (h == BL_INVALID_HANDLE)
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
    BLGetReadDamage(h, &r.places, &r.bytes);
    BLCloseHandle(h);
    return r;
}

// A container of the file's chain of top-level objects.
struct Container {
    size_t at;
    uint32_t size;
    uint16_t method;
    uint32_t declared;
};

std::vector<Container> chain(const Bytes &f)
{
    std::vector<Container> out;
    for (size_t p = craft::get32(f.data() + 4); p + 32 <= f.size() && std::memcmp(&f[p], "LOBJ", 4) == 0;) {
        const uint32_t size = craft::get32(&f[p + 8]);
        if (size < 32 || size > f.size() - p)
            break;
        if (craft::get32(&f[p + 12]) == 10)
            out.push_back({p, size, uint16_t(f[p + 16] | (f[p + 17] << 8)), craft::get32(&f[p + 24])});
        p += size + size % 4;
    }
    return out;
}

// The objects a container's data holds, in order (the writer puts whole
// objects in each).
std::vector<Bytes> objectsIn(const Bytes &f, const Container &c)
{
    Bytes data(c.declared);
    uLongf len = c.declared;
    if (uncompress(data.data(), &len, f.data() + c.at + 32, uLong(c.size - 32)) != Z_OK || len != c.declared)
        return {};
    std::vector<Bytes> out;
    for (size_t p = 0; p + 16 <= data.size();) {
        const uint32_t size = craft::get32(&data[p + 8]);
        out.emplace_back(data.begin() + long(p), data.begin() + long(p + size));
        p += size + size % 4;
    }
    return out;
}

// Frames as the recorder writes them (a trigger before each frame), in
// containers of 4 KiB of data: many compressed containers.
Bytes recording(const std::string &path)
{
    void *w = BLCreateFile(path.c_str(), BL_ACCESS_WRITE);
    if (w == BL_INVALID_HANDLE)
        return {};
    BLSetWriteOptions(w, 6, 4096);
    for (uint32_t n = 0; n < 3000; ++n) {
        const Bytes f = craft::numberedFrame(n);
        BLWriteObject(w, f.data());
        if (n % 100 == 99)
            BLFlushFileBuffers(w, 2);
    }
    BLCloseHandle(w);
    return craft::readFile(path);
}

class InflateOnce : public WorkDirTest
{
protected:
    void TearDown() override { binlog::BlfReader::setPrefetchThreshold(threshold_); }
    const uint64_t threshold_ = binlog::BlfReader::prefetchThreshold();
};

} // namespace

TEST_F(InflateOnce, EachCompressedContainerInflatesOnceWholeOrRefused)
{
    const Bytes intact = recording(workDir.file("intact.blf"));
    ASSERT_FALSE(intact.empty());
    const std::vector<Container> containers = chain(intact);
    std::vector<size_t> data; // the compressed containers of data, by index in the chain
    size_t compressed = 0;
    for (size_t i = 0; i < containers.size(); ++i) {
        if (containers[i].method == 2) {
            ++compressed;
            if (containers[i].declared != 0)
                data.push_back(i);
        }
    }
    ASSERT_GE(data.size(), 10u);
    const Container &hit = containers[data[2]];
    const std::vector<Bytes> lost = objectsIn(intact, hit);
    ASSERT_FALSE(lost.empty());
    const Read whole = readBack(workDir.file("intact.blf"));
    ASSERT_EQ(whole.objects.size(), 3000u);
    // The objects read where the damaged container's are passed over.
    std::vector<Bytes> rest = whole.objects;
    auto first = std::search(rest.begin(), rest.end(), lost.begin(), lost.end());
    ASSERT_NE(first, rest.end());
    rest.erase(first, first + long(lost.size()));

    // A stream cut short: zeros from its middle on (what a system that went
    // down leaves of data it had not written), its header whole.
    auto cut = [](Bytes f, const Container &c) {
        std::fill(f.begin() + long(c.at + 32 + (c.size - 32) / 2), f.begin() + long(c.at + c.size), 0);
        return f;
    };
    struct Case {
        const char *name;
        Bytes file;
        std::vector<Bytes> objects; // what is read
        size_t refused;             // containers that do not inflate whole
    };
    Bytes flipped = intact;
    flipped[hit.at + 32 + (hit.size - 32) / 2] ^= 0x10;
    Bytes allCut = intact;
    for (size_t i : data)
        allCut = cut(allCut, containers[i]);
    const Case cases[] = {
        {"intact", intact, whole.objects, 0},
        {"one bit flipped in the stream", flipped, rest, 1},
        {"one stream cut short", cut(intact, hit), rest, 1},
        {"every stream of data cut short", allCut, {}, data.size()},
    };
    for (const Case &c : cases) {
        for (const uint64_t threshold : {UINT64_MAX, uint64_t(0)}) {
            SCOPED_TRACE(testing::Message() << c.name << (threshold ? ", in step" : ", read ahead"));
            binlog::BlfReader::setPrefetchThreshold(threshold);
            const std::string path = workDir.file("case.blf");
            ASSERT_TRUE(craft::writeFile(path, c.file));
            const uint64_t before = binlog::BlfReader::inflatePasses();
            const Read r = readBack(path);
            EXPECT_EQ(binlog::BlfReader::inflatePasses() - before, compressed) << "passes of an inflater";
            EXPECT_TRUE(r.objects == c.objects)
                << r.objects.size() << " objects read, " << c.objects.size() << " expected";
            EXPECT_EQ(r.places != 0, c.refused != 0) << "damage told";
        }
    }
}

// inflateChunk takes a stream exactly where zlib's streaming inflate, run to
// the end of the stream, gives the size declared: every bit of a stream
// flipped, and the stream cut after every byte.
TEST_F(InflateOnce, RefusesExactlyWhatZlibRefuses)
{
    Bytes data;
    for (uint32_t n = 0; n < 60; ++n) {
        const Bytes f = craft::numberedFrame(n);
        data.insert(data.end(), f.begin(), f.end());
    }
    uLongf len = compressBound(uLong(data.size()));
    Bytes stream(len);
    ASSERT_EQ(compress2(stream.data(), &len, data.data(), uLong(data.size()), 6), Z_OK);
    stream.resize(len);

    z_stream zs{};
    ASSERT_EQ(inflateInit(&zs), Z_OK);
    // zlib's verdict, and the bytes it gives.
    auto zlibTakes = [&](const Bytes &s, uint32_t declared, Bytes &out) {
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return false;
        out.assign(std::max<uint32_t>(declared, 1), 0);
        z.next_in = const_cast<uint8_t *>(s.data());
        z.avail_in = uInt(s.size());
        z.next_out = out.data();
        z.avail_out = declared;
        const bool ok = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == declared;
        inflateEnd(&z);
        out.resize(declared);
        return ok;
    };
    size_t agreed = 0, taken = 0;
    auto check = [&](const Bytes &s, uint32_t declared) {
        binlog::BlfChunk c;
        c.kind = binlog::BlfChunk::Zlib;
        c.bytes.assign(s.begin(), s.end());
        c.declared = declared;
        binlog::BlfReader::inflateChunk(c, zs);
        Bytes want;
        const bool zlibOk = zlibTakes(s, declared, want);
        EXPECT_EQ(c.inflated, zlibOk);
        if (c.inflated && zlibOk) {
            EXPECT_TRUE(std::equal(c.out.begin(), c.out.end(), want.begin(), want.end()));
            ++taken;
        }
        ++agreed;
    };
    const uint32_t size = uint32_t(data.size());
    for (const uint32_t declared : {size, size - 1, size + 1})
        check(stream, declared);
    for (size_t bit = 0; bit < stream.size() * 8; ++bit) {
        Bytes s = stream;
        s[bit / 8] ^= uint8_t(1u << (bit % 8));
        check(s, size);
    }
    for (size_t n = 0; n < stream.size(); ++n)
        check(Bytes(stream.begin(), stream.begin() + long(n)), size);
    inflateEnd(&zs);
    EXPECT_GE(taken, 1u);
    EXPECT_EQ(agreed, 3 + stream.size() * 9);
}

// The scan of the next top-level object fills the chunk's buffers in the
// storage they hold: container after container is read into the same
// storage, not into storage freed and taken anew.
TEST_F(InflateOnce, ScanKeepsTheChunksStorage)
{
    const std::string path = workDir.file("kept.blf");
    ASSERT_FALSE(recording(path).empty());
    binlog::BlfReader::setPrefetchThreshold(UINT64_MAX);
    binlog::BlfReader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    ASSERT_FALSE(reader.prefetching());
    binlog::BlfChunk c;
    c.bytes.reserve(1 << 20);
    c.out.reserve(1 << 20);
    const uint8_t *bytes = c.bytes.data();
    const uint8_t *out = c.out.data();
    size_t zlib = 0;
    for (int n = 0; n < 100000; ++n) {
        reader.scanNext(c);
        if (c.kind == binlog::BlfChunk::End)
            break;
        zlib += c.kind == binlog::BlfChunk::Zlib ? 1 : 0;
        ASSERT_EQ(c.bytes.data(), bytes) << "chunk " << n << " read into other storage";
        ASSERT_EQ(c.out.data(), out) << "chunk " << n;
    }
    EXPECT_GE(zlib, 10u);
    EXPECT_EQ(c.bytes.capacity(), size_t(1) << 20);
    EXPECT_EQ(c.out.capacity(), size_t(1) << 20);
}
