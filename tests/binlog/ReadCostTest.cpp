// What a read asks of the file, in bytes: a closed file holds no dead
// space and so no old copies, and nothing of it is walked again to find
// where a reservation's slack ends: its objects outside containers and its
// damaged stretches are looked at about once. (A file not closed may hold
// copies behind damage: there the walk is worth its cost.)

#include "tests/binlog/BlfCraft.h"
#include "binlog/src/BlfReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <chrono>
#include <random>
#include <thread>
#include <string>
#include <vector>

using craft::Bytes;

namespace {

struct Cost {
    uint64_t asked = 0;
    size_t objects = 0;
    uint32_t places = 0;
};

Cost readCost(const Bytes &file)
{
    Cost c;
    FILE *f = fmemopen(const_cast<uint8_t *>(file.data()), file.size(), "rb");
    if (!f)
        return c;
    binlog::BlfReader reader;
    if (!reader.open(f))
        return c;
    uint8_t base[16];
    while (reader.peek(base) && reader.skip())
        ++c.objects;
    c.asked = reader.bytesRead();
    c.places = reader.damagedPlaces();
    return c;
}

} // namespace

TEST(ReadCost, AClosedFileIsLookedAtAboutOnce)
{
    // 20,000 frames outside containers, the header giving the file whole.
    std::vector<Bytes> frames;
    for (uint32_t n = 0; n < 20000; ++n)
        frames.push_back(craft::numberedFrame(n));
    Bytes outside(144, 0);
    std::memcpy(outside.data(), "LOGG", 4);
    craft::put32(outside, 4, 144);
    for (const Bytes &o : frames)
        outside.insert(outside.end(), o.begin(), o.end());
    craft::put64(outside, 16, outside.size());

    // Deflated containers of 4 KiB of frames, closed, with 8 KiB of
    // garbage behind every second one, or 8 KiB of zeros.
    Bytes containers = craft::file(frames, true, 4096);
    Bytes garbage(containers.begin(), containers.begin() + 144), zeros = garbage;
    std::mt19937 rng(7);
    size_t k = 0;
    for (size_t p = 144; p + 16 <= containers.size();) {
        const uint32_t size = craft::get32(&containers[p + 8]);
        const size_t end = p + size + size % 4;
        garbage.insert(garbage.end(), containers.begin() + long(p), containers.begin() + long(end));
        zeros.insert(zeros.end(), containers.begin() + long(p), containers.begin() + long(end));
        if (++k % 2 == 0) {
            for (int i = 0; i < 8192; ++i)
                garbage.push_back(uint8_t(rng()));
            zeros.resize(zeros.size() + 8192, 0);
        }
        p = end;
    }
    craft::put64(garbage, 16, garbage.size());
    craft::put64(zeros, 16, zeros.size());
    const struct {
        const char *what;
        const Bytes &file;
        bool damaged;
        double most; // bytes asked a byte of the file, at most (each byte looked at by a few
                     // checks; a walk for reservation heads would look at it once more)
    } cases[] = {
        {"20,000 frames outside containers", outside, false, 3.0},
        {"8 KiB of garbage behind every second container", garbage, true, 2.5},
        {"8 KiB of zeros behind every second container", zeros, true, 2.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Cost cost = readCost(c.file);
        std::printf("%-45s %8zu bytes, %6zu objects, %4u places, %.2f bytes asked a byte\n", c.what, c.file.size(),
                    cost.objects, cost.places, double(cost.asked) / double(c.file.size()));
        EXPECT_GT(cost.objects, 0u);
        EXPECT_EQ(cost.places != 0, c.damaged);
        EXPECT_LE(double(cost.asked), c.most * double(c.file.size()));
    }
}

// Read ahead, a file of objects outside containers is a chunk for each
// object: however far the scanning thread gets ahead of a caller that
// takes its time, it holds at most 4,096 of them (their bytes alone would
// let 100,000 pile up).
TEST(ReadCost, ReadAheadHoldsABoundedNumberOfChunks)
{
    Bytes f(144, 0);
    std::memcpy(f.data(), "LOGG", 4);
    craft::put32(f, 4, 144);
    for (uint32_t n = 0; n < 100000; ++n) {
        const Bytes o = craft::numberedFrame(n);
        f.insert(f.end(), o.begin(), o.end());
    }
    craft::put64(f, 16, f.size());
    const uint64_t threshold = binlog::BlfReader::prefetchThreshold();
    binlog::BlfReader::setPrefetchThreshold(0);
    FILE *file = fmemopen(f.data(), f.size(), "rb");
    ASSERT_NE(file, nullptr);
    binlog::BlfReader reader;
    ASSERT_TRUE(reader.open(file));
    binlog::BlfReader::setPrefetchThreshold(threshold);
    ASSERT_TRUE(reader.prefetching());
    // The caller takes its time before the first object.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t objects = 0;
    uint8_t base[16];
    while (reader.peek(base) && reader.skip())
        ++objects;
    EXPECT_EQ(objects, 100000u);
    std::printf("at most %zu chunks held ahead\n", reader.mostChunksAhead());
    EXPECT_LE(reader.mostChunksAhead(), 4096u);
    EXPECT_GT(reader.mostChunksAhead(), 0u);
}
