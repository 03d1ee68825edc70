// The exported functions on a handle: keys, the table, decoding and
// encoding of plain CAN frames.
#include <gtest/gtest.h>

#include <random>

#include "tests/kemsig/KemsigTestUtil.h"
#include "kemsig/src/SignalCodec.h"

namespace {

std::unique_ptr<DbcMessage> message(uint32_t id, uint32_t size, std::vector<DbcSignal> sigs, const char *name = "M")
{
    auto m = kt::newMessage();
    m->nID = id;
    // Builds a record with the given header and copies the signals into the first slots in order;
    // nExtend is bit 31 of the id, so 0x80000100 gives an extended record and 0x100 a standard
    // one.
    m->nExtend = uint8_t(id >> 31);
    m->nSize = size;
    m->nSignalCount = uint32_t(sigs.size());
    for (size_t i = 0; i < sigs.size(); ++i)
        m->sSignals[i] = sigs[i];
    // strncpy stops at 127 name bytes and 200 comment bytes.
    std::strncpy(m->strName, name, 127);
    std::strncpy(m->strComment, "comment", 200);
    return m;
}

} // namespace

TEST(KemsigKeys, FollowTheProtocol)
{
    // Under plain CAN the key keeps the written id except that 0xFFFFFFFF loses bits 29 and 30 and
    // 0x40000100 loses bit 30, while 0xC0000000 stays whole. Under J1939 it is data page, PF and
    // PS, with PS zeroed when PF is below 0xF0: 0x19FEF100 has data page 1, PF 0xFE and PS 0xF1,
    // giving 0x1FEF1. Protocol 2 and -1 leave the id as written.
    struct Case {
        int32_t protocol;
        uint32_t id, key;
    } cases[] = {
        {KDBC_PROTOCOL_CAN, 0x100, 0x100},
        {KDBC_PROTOCOL_CAN, 0x80000100, 0x80000100}, // extended and standard 0x100 are two messages
        {KDBC_PROTOCOL_CAN, 0xC0000000, 0xC0000000}, // the pseudo message of signals of no frame
        {KDBC_PROTOCOL_CAN, 0x40000100, 0x100},
        {KDBC_PROTOCOL_J1939, 0xC0000000, 0xC0000000},
        {KDBC_PROTOCOL_CAN, 0xFFFFFFFF, 0x9FFFFFFF},
        {KDBC_PROTOCOL_J1939, 0x18FEF100, 0xFEF1},  // PDU2: source address dropped
        {KDBC_PROTOCOL_J1939, 0x18FEF1FE, 0xFEF1},
        {KDBC_PROTOCOL_J1939, 0x18EF2100, 0xEF00},  // PDU1: destination dropped too
        {KDBC_PROTOCOL_J1939, 0x18EF3300, 0xEF00},
        {KDBC_PROTOCOL_J1939, 0x19FEF100, 0x1FEF1}, // data page kept
        {KDBC_PROTOCOL_J1939, 0x1BFEF100, 0x1FEF1}, // extended data page and priority are not
        {KDBC_PROTOCOL_J1939, 0x98EBFF00, 0xEB00},
        {KDBC_PROTOCOL_J1939, 0x0CF00400, 0xF004},
        {2, 0x80000100, 0x80000100},
        {-1, 0x123, 0x123},
    };
    for (const auto &c : cases) {
        kt::Db db = kt::makeDb(c.protocol);
        EXPECT_EQ(db->messageKey(c.id), c.key) << std::hex << c.id << " protocol " << c.protocol;
    }
}

TEST(KemsigApi, HandleStartsEmptyUnderPlainCanAndReportsItsProtocol)
{
    // A new handle starts with protocol 1 and no messages; the call to KDBC_Release(nullptr) below
    // expects a null handle to be accepted.
    kt::Db db(KDBC_Init());
    ASSERT_TRUE(db);
    EXPECT_EQ(KDBC_GetProtocol(db.get()), 1);
    EXPECT_EQ(KDBC_GetMessageCount(db.get()), 0u);
    for (int p : {0, 1, 2}) {
        EXPECT_EQ(KDBC_SetProtocol(db.get(), p), 1);
        EXPECT_EQ(KDBC_GetProtocol(db.get()), p);
    }
    KDBC_Release(nullptr);
}

TEST(KemsigApi, TableInsertReplaceDeleteAndIndex)
{
    kt::Db db = kt::makeDb();
    auto out = kt::newMessage();
    EXPECT_EQ(KDBC_InsertMessage(db.get(), nullptr), 0);
    ASSERT_EQ(KDBC_InsertMessage(db.get(), message(0x300, 8, {}, "C").get()), 1);
    ASSERT_EQ(KDBC_InsertMessage(db.get(), message(0x100, 8, {}, "A").get()), 1);
    ASSERT_EQ(KDBC_InsertMessage(db.get(), message(0x80000100, 8, {}, "A2").get()), 1);
    ASSERT_EQ(KDBC_InsertMessage(db.get(), message(0x200, 8, {}, "B").get()), 1);
    ASSERT_EQ(KDBC_GetMessageCount(db.get()), 4u) << "standard 0x100 and extended 0x100 are two messages";
    // The expected index order puts extended 0x100 right after standard 0x100 and before 0x200,
    // though its raw nID is numerically the largest.
    const char *order[] = {"A", "A2", "B", "C"};
    for (uint32_t pass = 0; pass < 2; ++pass)
        for (uint32_t i = 0; i < 4; ++i) {
            uint32_t idx = pass ? 3 - i : i; // forwards, then backwards
            ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), idx, out.get()), 1);
            EXPECT_STREQ(out->strName, order[idx]);
        }
    EXPECT_EQ(KDBC_GetMessageByIndex(db.get(), 4, out.get()), 0);
    // A valid index with a null output record still reports success.
    EXPECT_EQ(KDBC_GetMessageByIndex(db.get(), 0, nullptr), 1);
    // Deleting an id the table does not hold still returns 1.
    EXPECT_EQ(KDBC_DeleteMessage(db.get(), 0x999), 1);
    EXPECT_EQ(KDBC_DeleteMessage(db.get(), 0x100), 1);
    ASSERT_EQ(KDBC_GetMessageCount(db.get()), 3u) << "the extended message stays";
    ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, out.get()), 1);
    EXPECT_STREQ(out->strName, "A2") << "the index follows the table after a change";
    EXPECT_EQ(KDBC_ClrMessage(db.get()), 1);
    EXPECT_EQ(KDBC_GetMessageCount(db.get()), 0u);
}

TEST(KemsigApi, MessageCopiedOutAndBackInStoresUnderTheSameKey)
{
    kt::Db db = kt::makeDb(KDBC_PROTOCOL_J1939);
    auto in = message(0x98FEF1FE, 8, {kt::signal(0, 8, false), kt::signal(15, 4, true)});
    in->nCycleTime = 100;
    ASSERT_EQ(KDBC_InsertMessage(db.get(), in.get()), 1);
    auto out = kt::newMessage();
    // Filling the output with 0x5A first means the memcmp below passes only if the copy writes
    // every byte of the record.
    std::memset(out.get(), 0x5A, sizeof(DbcMessage));
    ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, out.get()), 1);
    EXPECT_EQ(0, std::memcmp(in.get(), out.get(), sizeof(DbcMessage))) << "the whole record, unused slots zero";
    // Inserting the copy under the same key replaces the stored message, so the count stays at 1.
    ASSERT_EQ(KDBC_InsertMessage(db.get(), out.get()), 1);
    EXPECT_EQ(KDBC_GetMessageCount(db.get()), 1u);
}

TEST(KemsigApi, RecordWithTooManySignalsIsHeldTo256)
{
    kt::Db db = kt::makeDb();
    auto in = message(0x10, 8, {});
    for (int i = 0; i < 256; ++i)
        in->sSignals[i] = kt::signal(i % 64, 1, false);
    // The count is far beyond the slot array; the stored and decoded counts are expected to be
    // clamped to 256.
    in->nSignalCount = 100000;
    ASSERT_EQ(KDBC_InsertMessage(db.get(), in.get()), 1);
    auto out = kt::newMessage();
    const KCAN_CAN_OBJ f = kt::canFrame(0x10, {0xFF, 0, 0, 0, 0, 0, 0, 0x80});
    ASSERT_EQ(KDBC_Decode(db.get(), &f, 0, out.get()), 0);
    EXPECT_EQ(out->nSignalCount, 256u);
    // Slot 255 is the Intel bit 255 % 64 = 63, the top bit of byte 7, which 0x80 sets.
    EXPECT_EQ(out->sSignals[255].nRawValue, 1u);
    uint8_t data[8] = {};
    // Encoding the over-counted record still returns the message size.
    EXPECT_EQ(KDBC_Encode(db.get(), data, 8, in.get()), 8u);
}

TEST(KemsigApi, DecodeExtractsEverySignalOfTheStoredMessage)
{
    kt::Db db = kt::makeDb();
    auto in = message(0x80000100, 8,
                      {kt::signal(0, 8, false, true, 1, 0, "Int8"), kt::signal(7, 16, true, false, 1, 0, "Moto"),
                       kt::signal(60, 8, false, false, 1, 0, "Out"), kt::signal(0, 0, false, false, 1, 0, "Empty")});
    // Slot 2 starts at bit 60 with 8 bits and runs past byte 7, so decoding must leave this raw
    // value untouched.
    in->sSignals[2].nRawValue = 1234; // kept when the field does not fit
    ASSERT_EQ(KDBC_InsertMessage(db.get(), in.get()), 1);
    auto out = kt::newMessage();
    KCAN_CAN_OBJ f = kt::canFrame(0x100, {0xFF, 0x34, 0, 0, 0, 0, 0, 0});
    // The extended flag is part of the match: the same 0x100 sent as a standard frame finds
    // nothing.
    EXPECT_EQ(KDBC_Decode(db.get(), &f, 0, out.get()), -1) << "a standard frame never meets the extended message";
    f.ExternFlag = 1;
    ASSERT_EQ(KDBC_Decode(db.get(), &f, 0, out.get()), 0);
    EXPECT_EQ(out->sSignals[0].nRawValue, 0xFFu) << "raw stays zero-extended";
    // The signed 8-bit field holds raw 0xFF, which reads as -1 with factor 1 and offset 0.
    EXPECT_DOUBLE_EQ(KDBC_CalcPhysicalValue(&out->sSignals[0], out->sSignals[0].nRawValue), -1.0);
    // The Motorola field starts at bit 7 and takes 16 bits, so byte 0 is its high byte and byte 1
    // its low byte: 0xFF34.
    EXPECT_EQ(out->sSignals[1].nRawValue, 0xFF34u);
    EXPECT_EQ(out->sSignals[2].nRawValue, 1234u);
    EXPECT_EQ(out->sSignals[3].nRawValue, 0u);

    const KCAN_CAN_OBJ miss = kt::canFrame(0x101, {1});
    EXPECT_EQ(KDBC_Decode(db.get(), &miss, 0, out.get()), -1);
    EXPECT_EQ(KDBC_Decode(db.get(), &f, 0, nullptr), -1);
    KDBC_SetProtocol(db.get(), 2);
    // Protocol 2 is none of the known ones, so decoding refuses even a frame that matched before.
    EXPECT_EQ(KDBC_Decode(db.get(), &f, 0, out.get()), -1) << "no decoding under an unknown protocol";
}

// The length byte is bounded by the data area of the record the caller
// passed: 8 bytes for a classic record, 64 for a CAN FD record.
TEST(KemsigApi, DecodeReadsNoFurtherThanTheFrameRecord)
{
    kt::Db db = kt::makeDb();
    ASSERT_EQ(KDBC_InsertMessage(db.get(), message(0x10, 64,
                                                   {kt::signal(56, 8, false, false, 1, 0, "Last8"),
                                                    kt::signal(64, 8, false, false, 1, 0, "Byte8"),
                                                    kt::signal(504, 8, false, false, 1, 0, "Last64")})
                                               .get()),
              1);
    // A classic record followed by bytes that are not its own.
    struct {
        KCAN_CAN_OBJ f;
        uint8_t beyond[56];
    } classic;
    std::memset(&classic, 0xEE, sizeof classic);
    classic.f.ID = 0x10;
    classic.f.ExternFlag = 0;
    // DataLen 255 must be clamped to the 8 bytes of a classic record, so the 0xEE bytes that
    // follow it are never read.
    classic.f.DataLen = 255;
    std::memset(classic.f.Data, 0x11, 8);
    auto out = kt::newMessage();
    ASSERT_EQ(KDBC_Decode(db.get(), &classic.f, 0, out.get()), 0);
    EXPECT_EQ(out->sSignals[0].nRawValue, 0x11u);
    EXPECT_EQ(out->sSignals[1].nRawValue, 0u) << "byte 8 lies outside a classic record";
    EXPECT_EQ(out->sSignals[2].nRawValue, 0u);

    KCAN_CANFD_OBJ fd;
    std::memset(&fd, 0, sizeof fd);
    fd.ID = 0x10;
    // DataLen 200 clamps to 64, so bit 504 (byte 63) is carried and reads 63, and byte 8 reads 8.
    fd.DataLen = 200;
    for (int i = 0; i < 64; ++i)
        fd.Data[i] = uint8_t(i);
    ASSERT_EQ(KDBC_Decode(db.get(), &fd, 1, out.get()), 0);
    EXPECT_EQ(out->sSignals[1].nRawValue, 8u);
    EXPECT_EQ(out->sSignals[2].nRawValue, 63u);
}

// Decoding writes the header, the used signal slots and the texts; the
// values there are those a full copy would give.
TEST(KemsigApi, DecodeWritesWhatTheCallerReads)
{
    kt::Db db = kt::makeDb();
    auto in = message(0x10, 8, {kt::signal(0, 8, false), kt::signal(8, 8, false)}, "Name");
    in->nCycleTime = 50;
    std::strcpy(in->sSignals[1].strComment, "second");
    ASSERT_EQ(KDBC_InsertMessage(db.get(), in.get()), 1);
    auto full = kt::newMessage();
    ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, full.get()), 1);
    auto out = kt::newMessage();
    // Running with two fill patterns shows that every compared byte is written by the decode and
    // not left over from the buffer.
    for (uint8_t fill : {0x00, 0xA5}) {
        std::memset(out.get(), fill, sizeof(DbcMessage));
        const KCAN_CAN_OBJ f = kt::canFrame(0x10, {7, 9});
        ASSERT_EQ(KDBC_Decode(db.get(), &f, 0, out.get()), 0);
        full->sSignals[0].nRawValue = 7;
        full->sSignals[1].nRawValue = 9;
        // The first comparison covers the header and the two used slots, the second runs from
        // strName to the end; the unused slots between them are not compared.
        EXPECT_EQ(0, std::memcmp(out.get(), full.get(), offsetof(DbcMessage, sSignals) + 2 * sizeof(DbcSignal)));
        EXPECT_EQ(0, std::memcmp(out->strName, full->strName, sizeof(DbcMessage) - offsetof(DbcMessage, strName)));
    }
}

TEST(KemsigApi, EncodeWritesSignalsInSlotOrderAndReturnsTheSize)
{
    auto m = message(0x10, 6,
                     {kt::signal(0, 12, false), kt::signal(23, 12, true), kt::signal(4, 8, false),
                      kt::signal(60, 8, false)});
    m->sSignals[0].nRawValue = 0xABC;
    m->sSignals[1].nRawValue = 0x123;
    // Slot 0 puts 0xABC at bits 0 to 11 (byte 0 = 0xBC, low nibble of byte 1 = 0xA). Slot 2 then
    // writes 0xFF over bits 4 to 11, giving byte 0 = 0xFC and byte 1 = 0x0F.
    m->sSignals[2].nRawValue = 0xFF; // overlaps the first: the later slot wins
    m->sSignals[3].nRawValue = 0xFF; // does not fit 6 bytes: skipped
    uint8_t data[6] = {0, 0, 0, 0, 0, 0x77};
    EXPECT_EQ(KDBC_Encode(nullptr, data, 6, m.get()), 6u);
    // The Motorola slot starts at bit 23, the top bit of byte 2, and puts 0x123 as byte 2 = 0x12
    // and the high nibble of byte 3 = 0x3. Byte 5 keeps its 0x77 because slot 3 is skipped.
    const uint8_t expect[6] = {0xFC, 0x0F, 0x12, 0x30, 0x00, 0x77};
    EXPECT_EQ(0, std::memcmp(data, expect, 6));
    // Encoding needs no handle, but a null message writes nothing and returns 0.
    EXPECT_EQ(KDBC_Encode(nullptr, data, 6, nullptr), 0u);
}

// Extracting every signal of a message and inserting it again into a zero
// buffer reproduces exactly the bits the fields cover.
TEST(KemsigApi, DecodeThenEncodeReproducesTheCoveredBits)
{
    std::mt19937 rng(11);
    kt::Db db = kt::makeDb();
    std::vector<DbcSignal> sigs;
    uint8_t cover[8] = {};
    for (int i = 0; i < 8; ++i) { // one byte each, alternating orders, split across bytes
        DbcSignal s = i % 2 ? kt::signal(i * 8 + 7, 8, true) : kt::signal(i * 8, 8, false);
        // The last field covers only the low 5 bits of byte 7, so its top 3 bits lie outside the
        // mask and must come back zero.
        if (i == 7)
            s = kt::signal(56, 5, false);
        sigs.push_back(s);
    }
    // Inserting all-ones for every field builds the mask of the bits the fields cover.
    for (const DbcSignal &s : sigs)
        s.isMotorola ? kemsig::insertMotorola(cover, 8, s.nStartBit, s.nLen, ~0ull)
                     : kemsig::insertIntel(cover, 8, s.nStartBit, s.nLen, ~0ull);
    auto in = message(0x10, 8, sigs);
    ASSERT_EQ(KDBC_InsertMessage(db.get(), in.get()), 1);
    auto out = kt::newMessage();
    for (int round = 0; round < 100; ++round) {
        std::vector<uint8_t> bytes(8);
        for (auto &b : bytes)
            b = uint8_t(rng());
        const KCAN_CAN_OBJ f = kt::canFrame(0x10, bytes);
        ASSERT_EQ(KDBC_Decode(db.get(), &f, 0, out.get()), 0);
        uint8_t again[8] = {};
        // The decoded record goes straight back into encode, so this checks that the two
        // directions use the same bit layout.
        KDBC_Encode(db.get(), again, 8, out.get());
        for (int b = 0; b < 8; ++b)
            ASSERT_EQ(again[b], bytes[b] & cover[b]);
    }
}

TEST(KemsigApi, ValueDescriptionsMatchTheIdAsWritten)
{
    kt::Db db = kt::makeDb();
    DbcDatabase *d = db.get();
    // 2147483904 is 0x80000100 written in decimal, the extended id 0x100 as a DBC file writes it.
    d->loadText("VAL_ 2147483904 S 0 \"a\" 1 \"b\" 2 \"c\" 3 \"d\" 4 \"e\" ;\n"
                "VAL_ 2147483904 S 9 \"second\" ;\n");
    // Two lines for one signal: the last holds whole (count and pairs
    // alike), as other tools read such a file.
    EXPECT_EQ(KDBC_GetValDescPairCount(d, 0x80000100, "S"), 1u) << "the last line's count";
    EXPECT_EQ(KDBC_GetValDescPairCount(d, 0x100, "S"), 0u) << "ids are compared as written, not as keys";
    // Signal names are matched case-sensitively.
    EXPECT_EQ(KDBC_GetValDescPairCount(d, 0x80000100, "s"), 0u);
    EXPECT_EQ(KDBC_GetValDescPairCount(d, 0x80000100, "Unknown"), 0u);
    DbcValDescPair p[16];
    std::memset(p, 0, sizeof p);
    EXPECT_EQ(KDBC_GetValDescPair(d, 0x80000100, "S", p, 16), 1u) << "the last line's pairs";
    EXPECT_EQ(p[0].value, 9);
    EXPECT_STREQ(p[0].text, "second");
    EXPECT_STREQ(p[1].text, "") << "nothing of the earlier line is copied";
    // With room for zero pairs nothing is copied and 0 is returned.
    EXPECT_EQ(KDBC_GetValDescPair(d, 0x80000100, "S", p, 0), 0u);
    EXPECT_EQ(KDBC_ClrMessage(d), 1);
    // Clearing the messages drops the value tables too.
    EXPECT_EQ(KDBC_GetValDescPairCount(d, 0x80000100, "S"), 0u);
}
