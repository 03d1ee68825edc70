// What an object read leaves in the caller's buffer: the object as a
// version-1 object, and nothing of what the buffer held before. An object
// of the base header alone (16 bytes) has no bytes 16-31 of its own: they
// are zero in the caller's buffer, not what it held.

#include "tests/binlog/BlfCraft.h"
#include "binlog/src/BlfReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using craft::Bytes;

TEST(CallersBuffer, AnObjectOfTheBaseHeaderAloneLeavesNothingOfTheBufferInItsHeader)
{
    // A base-header-only object of 24 bytes (8 of data) between two frames.
    Bytes bare(24, 0);
    std::memcpy(bare.data(), "LOBJ", 4);
    craft::put16(bare, 4, 16);
    craft::put16(bare, 6, 1);
    craft::put32(bare, 8, 24);
    craft::put32(bare, 12, 65);
    for (size_t i = 16; i < 24; ++i)
        bare[i] = uint8_t(0x30 + i);
    for (const bool deflated : {false, true}) {
        SCOPED_TRACE(deflated ? "deflated" : "stored");
        const Bytes file = craft::file({craft::numberedFrame(0), bare, craft::numberedFrame(1)}, deflated);
        FILE *f = fmemopen(const_cast<uint8_t *>(file.data()), file.size(), "rb");
        ASSERT_NE(f, nullptr);
        binlog::BlfReader reader;
        ASSERT_TRUE(reader.open(f));
        uint8_t base[16];
        ASSERT_TRUE(reader.peek(base));
        ASSERT_TRUE(reader.skip());
        ASSERT_TRUE(reader.peek(base));
        ASSERT_EQ(craft::get32(base + 12), 65u);
        uint8_t out[64];
        std::memset(out, 0xAA, sizeof out);
        std::memcpy(out, base, sizeof base);
        ASSERT_TRUE(reader.read(out, sizeof out));
        EXPECT_EQ(craft::get32(out + 8), 40u) << "read as a version-1 object of its 8 data bytes";
        for (size_t i = 16; i < 32; ++i)
            EXPECT_EQ(out[i], 0) << "header byte " << i;
        for (size_t i = 32; i < 40; ++i)
            EXPECT_EQ(out[i], uint8_t(0x30 + 16 + (i - 32))) << "data byte " << i - 32;
        for (size_t i = 40; i < sizeof out; ++i)
            EXPECT_EQ(out[i], 0) << "byte " << i << " past the object";
        EXPECT_EQ(reader.damagedPlaces(), 0u);
    }
}
