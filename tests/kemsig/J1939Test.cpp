// J1939 decoding: direct parameter groups and transport-protocol transfers
// reassembled from announcements and data packets, on an injected clock.
#include <gtest/gtest.h>

#include "tests/kemsig/KemsigTestUtil.h"

namespace {

uint32_t fakeTick(void *ctx) { return *static_cast<uint32_t *>(ctx); }

class KemsigJ1939 : public testing::Test
{
protected:
    kt::Db db = kt::makeDb(KDBC_PROTOCOL_J1939);
    std::unique_ptr<DbcMessage> out = kt::newMessage();
    uint32_t now = 5000;

    void SetUp() override
    {
        db->j1939().setTickSource(fakeTick, &now);
        // A 9-byte group 0xFECA with a signal in its first and its last byte,
        // and a single-frame group 0xFEF1.
        auto big = kt::newMessage();
        big->nID = 0x98FECA00;
        big->nSize = 9;
        big->nSignalCount = 2;
        big->sSignals[0] = kt::signal(0, 8, false, false, 1, 0, "First");
        big->sSignals[1] = kt::signal(64, 8, false, false, 1, 0, "Ninth");
        ASSERT_EQ(KDBC_InsertMessage(db.get(), big.get()), 1);
        auto small = kt::newMessage();
        small->nID = 0x98FEF100;
        small->nSize = 8;
        small->nSignalCount = 1;
        small->sSignals[0] = kt::signal(8, 16, false, false, 1, 0, "Speed");
        ASSERT_EQ(KDBC_InsertMessage(db.get(), small.get()), 1);
    }

    int decode(uint32_t id, std::vector<uint8_t> data)
    {
        const KCAN_CAN_OBJ f = kt::canFrame(id, data);
        return KDBC_Decode(db.get(), &f, 0, out.get());
    }
    // Connection management from source `sa` to `da`.
    int announce(uint8_t control, uint8_t sa, uint8_t da, uint16_t size, uint8_t packets, uint32_t pgn)
    {
        return decode(0x1CEC0000u | (uint32_t(da) << 8) | sa,
                      {control, uint8_t(size), uint8_t(size >> 8), packets, 0xFF, uint8_t(pgn), uint8_t(pgn >> 8),
                       uint8_t(pgn >> 16)});
    }
    int packet(uint8_t sa, uint8_t da, uint8_t seq, std::vector<uint8_t> bytes)
    {
        bytes.insert(bytes.begin(), seq);
        return decode(0x1CEB0000u | (uint32_t(da) << 8) | sa, bytes);
    }
};

const std::vector<uint8_t> kFirst = {0xA1, 2, 3, 4, 5, 6, 7};
const std::vector<uint8_t> kSecond = {8, 0xB9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

} // namespace

TEST_F(KemsigJ1939, DecodesSingleFrameGroupsFromAnySource)
{
    for (uint32_t id : {0x18FEF100u, 0x18FEF1FEu, 0x0CFEF133u}) {
        ASSERT_EQ(decode(id, {0, 0x34, 0x12, 0, 0, 0, 0, 0}), 0) << std::hex << id;
        EXPECT_EQ(out->sSignals[0].nRawValue, 0x1234u);
    }
    EXPECT_EQ(decode(0x18FEF200, {0}), -1);
}

TEST_F(KemsigJ1939, BroadcastAnnounceThenPacketsDecodesTheWholeGroup)
{
    EXPECT_EQ(announce(32, 0x21, 0xFF, 9, 2, 0xFECA), -1);
    EXPECT_EQ(packet(0x21, 0xFF, 1, kFirst), -1);
    ASSERT_EQ(packet(0x21, 0xFF, 2, kSecond), 0);
    EXPECT_EQ(out->sSignals[0].nRawValue, 0xA1u);
    EXPECT_EQ(out->sSignals[1].nRawValue, 0xB9u) << "the ninth byte came in the second packet";
    EXPECT_EQ(out->nSize, 9u);
}

TEST_F(KemsigJ1939, RequestToSendTransferIsFollowedPassively)
{
    EXPECT_EQ(announce(16, 0x21, 0x33, 9, 2, 0xFECA), -1);
    EXPECT_EQ(announce(17, 0x33, 0x21, 0, 2, 0xFECA), -1) << "clear to send opens nothing";
    EXPECT_EQ(packet(0x33, 0x21, 1, kFirst), -1) << "packets travel under the sender's key";
    EXPECT_EQ(packet(0x21, 0x33, 1, kFirst), -1);
    EXPECT_EQ(packet(0x21, 0x33, 2, kSecond), 0);
}

TEST_F(KemsigJ1939, SessionsAreKeptPerAddressPairAndRestartOnANewAnnouncement)
{
    EXPECT_EQ(announce(32, 0x21, 0xFF, 9, 2, 0xFECA), -1);
    EXPECT_EQ(announce(32, 0x22, 0xFF, 9, 2, 0xFECA), -1);
    EXPECT_EQ(packet(0x21, 0xFF, 1, kFirst), -1);
    EXPECT_EQ(packet(0x22, 0xFF, 1, {0xC1, 0, 0, 0, 0, 0, 0}), -1);
    // Restart the first session: it expects packet 1 again.
    EXPECT_EQ(announce(32, 0x21, 0xFF, 9, 2, 0xFECA), -1);
    EXPECT_EQ(packet(0x21, 0xFF, 2, kSecond), -1);
    EXPECT_EQ(packet(0x22, 0xFF, 2, kSecond), 0);
    EXPECT_EQ(out->sSignals[0].nRawValue, 0xC1u);
    EXPECT_EQ(packet(0x21, 0xFF, 1, {0xD1, 0, 0, 0, 0, 0, 0}), -1);
    EXPECT_EQ(packet(0x21, 0xFF, 2, kSecond), 0);
    EXPECT_EQ(out->sSignals[0].nRawValue, 0xD1u);
    int used = 0;
    for (int i = 0; i < 256; ++i)
        used += db->j1939().sessions()[i].inUse;
    EXPECT_EQ(used, 2);
}

TEST_F(KemsigJ1939, OutOfOrderPacketLeavesTheSessionWaiting)
{
    announce(32, 0x21, 0xFF, 16, 3, 0xFECA);
    EXPECT_EQ(packet(0x21, 0xFF, 1, kFirst), -1);
    EXPECT_EQ(packet(0x21, 0xFF, 3, kSecond), -1);
    EXPECT_EQ(packet(0x21, 0xFF, 2, kSecond), -1);
    EXPECT_EQ(packet(0x21, 0xFF, 3, kSecond), 0);
    EXPECT_EQ(packet(0x99, 0xFF, 1, kFirst), -1) << "no session for that sender";
}

TEST_F(KemsigJ1939, SessionsExpireAfterTenSecondsWithoutTraffic)
{
    announce(32, 0x21, 0xFF, 9, 2, 0xFECA);
    now += 9999;
    EXPECT_EQ(packet(0x21, 0xFF, 1, kFirst), -1);
    now += 9999; // counted from the last packet
    EXPECT_EQ(packet(0x21, 0xFF, 2, kSecond), 0);

    announce(32, 0x21, 0xFF, 9, 2, 0xFECA);
    packet(0x21, 0xFF, 1, kFirst);
    now += 10000;
    EXPECT_EQ(packet(0x21, 0xFF, 2, kSecond), -1);

    // The tick counter wraps like a 32-bit millisecond count.
    now = 0xFFFFFF00u;
    announce(32, 0x21, 0xFF, 9, 2, 0xFECA);
    now = 0x100;
    EXPECT_EQ(packet(0x21, 0xFF, 1, kFirst), -1);
    EXPECT_EQ(packet(0x21, 0xFF, 2, kSecond), 0);
}

TEST_F(KemsigJ1939, FullTableIgnoresNewAnnouncements)
{
    for (int i = 0; i < 256; ++i)
        announce(32, uint8_t(i), 0xFF, 9, 2, 0xFECA);
    EXPECT_EQ(announce(32, 0x00, 0x01, 9, 2, 0xFECA), -1);
    EXPECT_EQ(packet(0x00, 0x01, 1, kFirst), -1);
    EXPECT_EQ(packet(0x00, 0x01, 2, kSecond), -1) << "that announcement found no session";
    now += 10000;
    EXPECT_EQ(announce(32, 0x00, 0x01, 9, 2, 0xFECA), -1);
    EXPECT_EQ(packet(0x00, 0x01, 1, kFirst), -1);
    EXPECT_EQ(packet(0x00, 0x01, 2, kSecond), 0);
}

// A transfer announced larger than its packets carry is not decoded from
// stale buffer contents; one announced beyond the buffer reads no further.
TEST_F(KemsigJ1939, DecodesOnlyWhenTheAnnouncedBytesArrived)
{
    announce(32, 0x21, 0xFF, 100, 2, 0xFECA);
    packet(0x21, 0xFF, 1, kFirst);
    EXPECT_EQ(packet(0x21, 0xFF, 2, kSecond), -1) << "14 of 100 bytes";

    // 0xFFFF announced bytes in 255 packets: the buffer holds 1792.
    auto big = kt::newMessage();
    big->nID = 0x98FECB00;
    big->nSize = 64;
    big->nSignalCount = 1;
    big->sSignals[0] = kt::signal(1791 * 8, 8, false, false, 1, 0, "LastByte");
    ASSERT_EQ(KDBC_InsertMessage(db.get(), big.get()), 1);
    announce(32, 0x30, 0xFF, 0xFFFF, 255, 0xFECB);
    int r = 0;
    for (int seq = 1; seq <= 255; ++seq)
        r = packet(0x30, 0xFF, uint8_t(seq), {uint8_t(seq), 1, 2, 3, 4, 5, uint8_t(seq)});
    EXPECT_EQ(r, -1) << "1785 bytes received of 65535";
    int used = 0;
    for (int i = 0; i < 256; ++i)
        if (db->j1939().sessions()[i].inUse && db->j1939().sessions()[i].key == 0xFF30)
            used = db->j1939().sessions()[i].received;
    EXPECT_EQ(used, 1785);

    // 1792 announced, 256 packets cannot be numbered: 255 * 7 = 1785 < 1792.
    // 1785 announced in 255 packets completes and decodes.
    big->sSignals[0] = kt::signal(1784 * 8, 8, false, false, 1, 0, "LastByte");
    ASSERT_EQ(KDBC_InsertMessage(db.get(), big.get()), 1);
    announce(32, 0x30, 0xFF, 1785, 255, 0xFECB);
    for (int seq = 1; seq <= 255; ++seq)
        r = packet(0x30, 0xFF, uint8_t(seq), {uint8_t(seq), 1, 2, 3, 4, 5, uint8_t(seq)});
    ASSERT_EQ(r, 0);
    EXPECT_EQ(out->sSignals[0].nRawValue, 255u);
}

TEST_F(KemsigJ1939, TransferOfUnknownGroupAndDataPageOneTransport)
{
    announce(32, 0x21, 0xFF, 9, 2, 0xFEDD);
    packet(0x21, 0xFF, 1, kFirst);
    EXPECT_EQ(packet(0x21, 0xFF, 2, kSecond), -1) << "assembled, but no such message";

    auto dp1 = kt::newMessage();
    dp1->nID = 0x99EB0000;
    dp1->nSize = 8;
    dp1->nSignalCount = 1;
    dp1->sSignals[0] = kt::signal(0, 8, false);
    ASSERT_EQ(KDBC_InsertMessage(db.get(), dp1.get()), 1);
    EXPECT_EQ(decode(0x19EBFF21, {0x42, 1, 2, 3, 4, 5, 6, 7}), 0) << "transport on data page 1 is an ordinary group";
    EXPECT_EQ(out->sSignals[0].nRawValue, 0x42u);
    EXPECT_EQ(decode(0x18EB, {}), -1);
    EXPECT_EQ(decode(0x1CEBFF21, {}), -1) << "an empty data packet";
}

// A data packet is eight bytes: its sequence number and seven data bytes,
// the last packet padded with 0xFF. One shorter than that at any place of a
// transfer ends it without a delivery (the bytes after it would otherwise
// land one place early and the padding make up the size), and is counted.
TEST_F(KemsigJ1939, ShortDataPacketAtAnyPlaceEndsTheTransferUndelivered)
{
    // 16 bytes in 3 packets: the signals sit in bytes 1 and 9.
    const std::vector<std::vector<uint8_t>> full = {
        {0xA1, 2, 3, 4, 5, 6, 7}, {8, 0xB9, 10, 11, 12, 13, 14}, {15, 16, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    uint32_t counted = 0;
    for (uint8_t control : {uint8_t(32), uint8_t(16)}) {
        const uint8_t da = control == 32 ? 0xFF : 0x33;
        for (int shortAt = 1; shortAt <= 3; ++shortAt) {
            for (size_t keep = 0; keep < 7; ++keep) {
                SCOPED_TRACE(testing::Message() << "control " << int(control) << ", packet " << shortAt << " with "
                                                << keep << " data bytes");
                ASSERT_EQ(announce(control, 0x21, da, 16, 3, 0xFECA), -1);
                int r = -1;
                for (int seq = 1; seq <= 3; ++seq) {
                    std::vector<uint8_t> bytes = full[size_t(seq - 1)];
                    if (seq == shortAt)
                        bytes.resize(keep);
                    r = packet(0x21, da, uint8_t(seq), bytes);
                    EXPECT_EQ(r, -1) << "packet " << seq;
                }
                // Whatever follows finds no session: the next full packets
                // and a repeat of the last one.
                EXPECT_EQ(packet(0x21, da, 3, full[2]), -1);
                EXPECT_EQ(db->j1939().malformedCount(), ++counted);
                // A new announcement starts clean and delivers whole.
                ASSERT_EQ(announce(control, 0x21, da, 16, 3, 0xFECA), -1);
                for (int seq = 1; seq <= 3; ++seq)
                    r = packet(0x21, da, uint8_t(seq), full[size_t(seq - 1)]);
                ASSERT_EQ(r, 0);
                EXPECT_EQ(out->sSignals[0].nRawValue, 0xA1u);
                EXPECT_EQ(out->sSignals[1].nRawValue, 0xB9u);
            }
        }
    }
    EXPECT_EQ(db->j1939().malformedCount(), counted);
}

// Only the packet a transfer waits for can fill, complete or end it. Inside
// a two-packet broadcast, frames that are not the transfer's next packet (a
// stale repeat of packet 1, short or whole; a packet numbered past the
// transfer; an empty data frame; another sender's short packet) are passed
// over, and packet 2 then delivers the group from the first packet 1. The
// awaited packet 2 itself arriving short is the one that ends it.
TEST_F(KemsigJ1939, StrayPacketsArePassedOverAndOnlyTheAwaitedPacketCountsOrEnds)
{
    struct Case {
        const char *what;
        uint8_t sa, seq;
        std::vector<uint8_t> bytes;
        bool delivered;
    };
    const std::vector<uint8_t> stale = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    const Case cases[] = {
        {"a stale packet 1 of 3 bytes", 0x21, 1, {0x5A, 0x5A, 0x5A}, true},
        {"a stale packet 1 of 7 bytes", 0x21, 1, stale, true},
        {"a stale packet 1 with no data byte", 0x21, 1, {}, true},
        {"a packet 3 of a 2-packet transfer, 3 bytes", 0x21, 3, {0x5A, 0x5A, 0x5A}, true},
        {"a packet 0, 3 bytes", 0x21, 0, {0x5A, 0x5A, 0x5A}, true},
        {"another sender's packet 2, 3 bytes", 0x22, 2, {0x5A, 0x5A, 0x5A}, true},
        {"the awaited packet 2 with 3 bytes", 0x21, 2, {8, 0xB9, 0xFF}, false},
    };
    uint32_t malformed = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(announce(32, 0x21, 0xFF, 9, 2, 0xFECA), -1);
        ASSERT_EQ(packet(0x21, 0xFF, 1, kFirst), -1);
        EXPECT_EQ(packet(c.sa, 0xFF, c.seq, c.bytes), -1);
        if (!c.delivered)
            ++malformed;
        EXPECT_EQ(db->j1939().malformedCount(), malformed);
        out->sSignals[0].nRawValue = 0;
        const int r = packet(0x21, 0xFF, 2, kSecond);
        if (c.delivered) {
            ASSERT_EQ(r, 0);
            EXPECT_EQ(out->sSignals[0].nRawValue, 0xA1u) << "byte 1 from the first packet 1";
            EXPECT_EQ(out->sSignals[1].nRawValue, 0xB9u);
        } else {
            EXPECT_EQ(r, -1) << "the transfer ended with its short packet 2";
        }
    }
    // An empty data frame carries no sequence number at all, whatever its
    // record's data bytes still hold from an earlier frame (here the number
    // of the packet the transfer waits for, or a zero).
    for (uint8_t leftover : {uint8_t(2), uint8_t(0)}) {
        SCOPED_TRACE(testing::Message() << "an empty data frame over a record holding " << int(leftover));
        ASSERT_EQ(announce(32, 0x21, 0xFF, 9, 2, 0xFECA), -1);
        ASSERT_EQ(packet(0x21, 0xFF, 1, kFirst), -1);
        KCAN_CAN_OBJ empty = kt::canFrame(0x1CEBFF21, {leftover, 0x5A, 0x5A});
        empty.DataLen = 0;
        EXPECT_EQ(KDBC_Decode(db.get(), &empty, 0, out.get()), -1);
        EXPECT_EQ(packet(0x21, 0xFF, 2, kSecond), 0);
        EXPECT_EQ(out->sSignals[1].nRawValue, 0xB9u);
        EXPECT_EQ(db->j1939().malformedCount(), malformed);
    }
}

// A data packet longer than eight bytes (a CAN FD frame) fills its place
// with its first seven bytes; the rest does not move the next packets.
TEST_F(KemsigJ1939, LongDataPacketFillsOnlyItsOwnPlace)
{
    announce(32, 0x21, 0xFF, 9, 2, 0xFECA);
    KCAN_CANFD_OBJ fd;
    std::memset(&fd, 0, sizeof fd);
    fd.ID = 0x1CEBFF21;
    fd.DataLen = 12;
    const uint8_t first[12] = {1, 0xA1, 2, 3, 4, 5, 6, 7, 0xEE, 0xEE, 0xEE, 0xEE};
    std::memcpy(fd.Data, first, sizeof first);
    EXPECT_EQ(KDBC_Decode(db.get(), &fd, 1, out.get()), -1);
    ASSERT_EQ(packet(0x21, 0xFF, 2, kSecond), 0);
    EXPECT_EQ(out->sSignals[0].nRawValue, 0xA1u);
    EXPECT_EQ(out->sSignals[1].nRawValue, 0xB9u) << "byte 9 is the second packet's second byte";
    EXPECT_EQ(db->j1939().malformedCount(), 0u);
}

// A connection abort (control byte 255, the transfer's parameter group in
// bytes 5-7) from the sender or from the receiver ends the transfer: the
// packets still on their way deliver nothing. Before the announcement it
// ends nothing, after the last packet the message was already whole.
TEST_F(KemsigJ1939, ConnectionAbortFromEitherSideEndsTheTransfer)
{
    struct Case {
        const char *what;
        uint8_t control;  // 16 request to send, 32 broadcast announce
        bool fromReceiver;
        int abortAfter;   // packets sent before the abort; -1 before the announcement
        uint32_t pgn;     // named by the abort
        bool delivered;
    };
    const Case cases[] = {
        {"sender, before the announcement", 16, false, -1, 0xFECA, true},
        {"receiver, before the announcement", 16, true, -1, 0xFECA, true},
        {"sender, after the announcement", 16, false, 0, 0xFECA, false},
        {"receiver, after the announcement", 16, true, 0, 0xFECA, false},
        {"sender, between packets", 16, false, 1, 0xFECA, false},
        {"receiver, between packets", 16, true, 1, 0xFECA, false},
        {"receiver, after the last packet", 16, true, 2, 0xFECA, true},
        {"receiver, for another group", 16, true, 1, 0xFECB, true},
        {"broadcast sender, between packets", 32, false, 1, 0xFECA, false},
        {"broadcast sender, after the announcement", 32, false, 0, 0xFECA, false},
        {"broadcast sender, after the last packet", 32, false, 2, 0xFECA, true},
    };
    const std::vector<std::vector<uint8_t>> packets = {kFirst, kSecond};
    uint32_t aborted = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t sa = 0x21;
        const uint8_t da = c.control == 32 ? 0xFF : 0x33;
        auto abort = [&] {
            if (c.fromReceiver)
                EXPECT_EQ(announce(255, da, sa, 0xFFFF, 0xFF, c.pgn), -1);
            else
                EXPECT_EQ(announce(255, sa, da, 0xFFFF, 0xFF, c.pgn), -1);
        };
        if (c.abortAfter < 0)
            abort();
        ASSERT_EQ(announce(c.control, sa, da, 9, 2, 0xFECA), -1);
        int deliveries = 0;
        for (int seq = 1; seq <= 2; ++seq) {
            if (c.abortAfter == seq - 1)
                abort();
            out->sSignals[1].nRawValue = 0;
            if (packet(sa, da, uint8_t(seq), packets[size_t(seq - 1)]) == 0) {
                ++deliveries;
                EXPECT_EQ(out->sSignals[1].nRawValue, 0xB9u);
            }
        }
        if (c.abortAfter == 2)
            abort();
        EXPECT_EQ(deliveries, c.delivered ? 1 : 0);
        if (!c.delivered)
            ++aborted;
        EXPECT_EQ(db->j1939().abortedCount(), aborted);
        // The pair is free for the next transfer either way.
        ASSERT_EQ(announce(c.control, sa, da, 9, 2, 0xFECA), -1);
        EXPECT_EQ(packet(sa, da, 1, kFirst), -1);
        EXPECT_EQ(packet(sa, da, 2, kSecond), 0);
    }
}

// A connection-management frame is eight bytes; one that is shorter is read
// for the bytes it has, never for what its frame record still holds past
// them. Here the record holds a whole announcement of the 9-byte group, and
// its length says fewer bytes: the announcement is refused and counted, and
// the two packets that follow are not delivered as a group the bus never
// announced, whether or not a transfer under that key was under way (a
// short announcement tells that a new one began under its key). A short
// frame of another control (clear to send, abort) is counted and
// leaves the transfer under way alone.
TEST_F(KemsigJ1939, ShortControlFrameIsReadForTheLengthItHas)
{
    const std::vector<uint8_t> staleBam = {32, 9, 0, 2, 0xFF, 0xCA, 0xFE, 0x00};
    uint32_t counted = 0;
    auto shortFrame = [&](uint8_t control, uint8_t sa, uint8_t da, uint8_t len) {
        std::vector<uint8_t> bytes = staleBam;
        bytes[0] = control;
        KCAN_CAN_OBJ f = kt::canFrame(0x1CEC0000u | (uint32_t(da) << 8) | sa, bytes);
        f.DataLen = len;
        ++counted;
        return KDBC_Decode(db.get(), &f, 0, out.get());
    };
    for (uint8_t control : {uint8_t(32), uint8_t(16)}) {
        const uint8_t da = control == 32 ? 0xFF : 0x33;
        for (uint8_t len = 0; len < 8; ++len) {
            for (bool underWay : {false, true}) {
                SCOPED_TRACE(testing::Message() << "control " << int(control) << ", " << int(len) << " bytes"
                                                << (underWay ? ", a transfer under way" : ""));
                if (underWay) {
                    ASSERT_EQ(announce(control, 0x21, da, 9, 2, 0xFECA), -1);
                    ASSERT_EQ(packet(0x21, da, 1, kFirst), -1);
                }
                EXPECT_EQ(shortFrame(control, 0x21, da, len), -1);
                EXPECT_EQ(db->j1939().shortControlCount(), counted);
                EXPECT_EQ(packet(0x21, da, 1, kFirst), -1);
                // An empty frame carries no control byte: it starts nothing,
                // and the transfer under way goes on to its own packet 2.
                const bool goesOn = len == 0 && underWay;
                EXPECT_EQ(packet(0x21, da, 2, kSecond), goesOn ? 0 : -1) << "a group the bus never announced";
                // The next whole announcement is read as ever.
                ASSERT_EQ(announce(control, 0x21, da, 9, 2, 0xFECA), -1);
                ASSERT_EQ(packet(0x21, da, 1, kFirst), -1);
                ASSERT_EQ(packet(0x21, da, 2, kSecond), 0);
                EXPECT_EQ(out->sSignals[1].nRawValue, 0xB9u);
            }
        }
    }
    // Clear to send and abort, short, from the receiver between packets.
    for (uint8_t control : {uint8_t(17), uint8_t(255)}) {
        for (uint8_t len : {uint8_t(1), uint8_t(5), uint8_t(7)}) {
            SCOPED_TRACE(testing::Message() << "control " << int(control) << ", " << int(len) << " bytes");
            ASSERT_EQ(announce(16, 0x21, 0x33, 9, 2, 0xFECA), -1);
            ASSERT_EQ(packet(0x21, 0x33, 1, kFirst), -1);
            EXPECT_EQ(shortFrame(control, 0x33, 0x21, len), -1);
            EXPECT_EQ(db->j1939().shortControlCount(), counted);
            EXPECT_EQ(packet(0x21, 0x33, 2, kSecond), 0);
        }
    }
    EXPECT_EQ(db->j1939().abortedCount(), 0u);
}
