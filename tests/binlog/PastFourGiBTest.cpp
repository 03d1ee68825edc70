// A recording larger than 4 GiB, made up on the fly as the reader asks for
// its bytes (nothing is written to disk): sixty-five stored containers of
// 64 MiB of filler objects, then frames, some behind damaged bytes. Every
// offset past 4 GiB must be taken whole: the frames there are read, each
// once, and the damage before them is told. Once with containers of no
// stamp, once stamped as our writer stamps them (the stamp keeps the low 32
// bits of where the data stands in the stream, which wrap past 4 GiB), with
// an old copy of a container read already at the end: it adds nothing.

#include "tests/binlog/BlfCraft.h"
#include "binlog/src/BlfBytes.h"
#include "binlog/src/BlfReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

using craft::Bytes;

namespace {

// A file of zeros but for the pieces put in it.
class VirtualFile
{
public:
    void put(uint64_t at, const Bytes &b)
    {
        pieces_[at] = b;
        size_ = std::max(size_, at + b.size());
    }
    uint64_t size() const { return size_; }

    FILE *open()
    {
        cookie_io_functions_t io{};
        io.read = [](void *c, char *buf, size_t n) -> ssize_t { return static_cast<VirtualFile *>(c)->read(buf, n); };
        io.seek = [](void *c, off64_t *off, int whence) { return static_cast<VirtualFile *>(c)->seek(off, whence); };
        pos_ = 0;
        return fopencookie(this, "rb", io);
    }

private:
    ssize_t read(char *buf, size_t n)
    {
        const uint64_t len = std::min<uint64_t>(n, size_ - std::min(pos_, size_));
        std::fill(buf, buf + len, 0);
        // The pieces that reach into [pos_, pos_ + len).
        auto it = pieces_.upper_bound(pos_);
        if (it != pieces_.begin())
            --it;
        for (; it != pieces_.end() && it->first < pos_ + len; ++it) {
            const uint64_t from = std::max(pos_, it->first);
            const uint64_t to = std::min(pos_ + len, it->first + it->second.size());
            if (from < to)
                std::copy(it->second.begin() + long(from - it->first), it->second.begin() + long(to - it->first),
                          buf + (from - pos_));
        }
        pos_ += len;
        return ssize_t(len);
    }

    int seek(off64_t *off, int whence)
    {
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(pos_) : int64_t(size_);
        if (base + *off < 0)
            return -1;
        pos_ = uint64_t(base + *off);
        *off = off64_t(pos_);
        return 0;
    }

    std::map<uint64_t, Bytes> pieces_;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
};

Bytes containerHeader(uint32_t dataLen, uint16_t method, uint32_t declared)
{
    Bytes h(32, 0);
    std::memcpy(h.data(), "LOBJ", 4);
    craft::put16(h, 4, 16);
    craft::put16(h, 6, 1);
    craft::put32(h, 8, 32 + dataLen);
    craft::put32(h, 12, 10);
    craft::put16(h, 16, method);
    craft::put32(h, 24, declared);
    return h;
}

Bytes canFrame(uint32_t n)
{
    Bytes body(16, 0);
    craft::put16(body, 0, 1);
    body[3] = 8;
    craft::put32(body, 4, 0x100 + n);
    craft::put32(body, 8, n);
    return craft::object(1, uint64_t(n) * 1000, body);
}

} // namespace

class BinlogPastFourGiB : public ::testing::TestWithParam<bool>
{
};

TEST_P(BinlogPastFourGiB, FramesAndDamageBeyondFourGiBAreRead)
{
    const bool stamped = GetParam();
    constexpr uint32_t kObject = 16u << 20;   // the largest object a reader takes
    constexpr uint32_t kData = 4 * kObject;   // the largest container
    constexpr int kContainers = 65;           // 65 x 64 MiB: past 4 GiB
    VirtualFile f;
    Bytes header(144, 0);
    std::memcpy(header.data(), "LOGG", 4);
    craft::put32(header, 4, 144);
    f.put(0, header);
    uint64_t at = 144;
    uint64_t streamAt = 0; // where the next container's data stands in the stream
    for (int c = 0; c < kContainers; ++c) {
        Bytes h = containerHeader(kData, 0, kData);
        if (stamped)
            binlog::writeStreamStamp(h.data(), streamAt);
        streamAt += kData;
        f.put(at, h);
        for (uint32_t k = 0; k < 4; ++k) {
            Bytes o = craft::object(0x7F01, uint64_t(c) * 4 + k, Bytes(16, 0));
            craft::put32(o, 8, kObject);
            f.put(at + 32 + uint64_t(k) * kObject, o);
        }
        at += 32 + uint64_t(kData);
    }
    ASSERT_GT(at, uint64_t(1) << 32);
    // Frames in a deflated and a stored container, then damage (bytes of no
    // object) and one more of each.
    auto frames = [](uint32_t from, uint32_t count) {
        Bytes s;
        for (uint32_t n = from; n < from + count; ++n) {
            const Bytes o = canFrame(n);
            s.insert(s.end(), o.begin(), o.end());
        }
        return s;
    };
    ASSERT_GT(streamAt, uint64_t(1) << 32);
    uint32_t next = 0;
    Bytes first; // the first container of frames
    for (int round = 0; round < 2; ++round) {
        for (const bool deflated : {true, false}) {
            const Bytes data = frames(next, 10);
            next += 10;
            Bytes c = craft::container(data.data(), data.size(), deflated);
            if (stamped)
                binlog::writeStreamStamp(c.data(), streamAt);
            streamAt += data.size();
            if (first.empty())
                first = c;
            f.put(at, c);
            at += c.size();
        }
        if (round == 0) {
            f.put(at, Bytes(100, 0xA5));
            at += 100;
        }
    }
    if (stamped) {
        f.put(at, first);
        at += first.size();
    }
    Bytes sizes(8);
    craft::put64(sizes, 0, at);
    f.put(16, sizes);

    binlog::BlfReader reader;
    FILE *stream = f.open();
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(reader.open(stream));
    uint8_t base[16];
    uint32_t fillers = 0;
    std::vector<uint32_t> got;
    while (reader.peek(base)) {
        const uint32_t type = craft::get32(base + 12);
        if (type != 1) {
            ++fillers;
            ASSERT_TRUE(reader.skip());
            continue;
        }
        uint8_t o[48] = {};
        std::memcpy(o, base, 16);
        ASSERT_TRUE(reader.read(o, sizeof o));
        got.push_back(craft::get32(o + 40));
    }
    EXPECT_EQ(fillers, uint32_t(kContainers) * 4);
    ASSERT_EQ(got.size(), size_t(next));
    for (uint32_t n = 0; n < next; ++n)
        EXPECT_EQ(got[n], n);
    EXPECT_EQ(reader.damagedPlaces(), 1u);
    EXPECT_EQ(reader.damagedBytes(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Stamps, BinlogPastFourGiB, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "Stamped" : "NoStamps"; });
