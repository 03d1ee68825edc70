/*
 * Checks the CANopen frame builders and parsers of QUserCANopenFrame against expected identifier,
 * length and data texts. Each builder is called on a record whose untouched fields carry marker
 * values. That shows which fields a builder writes, and that a refused call leaves the record as
 * it was. Further tests cover node-id limits, in-place whitespace removal from the caller's text,
 * SDO requests built from dictionary objects, parsing of SDO responses and aborts and their texts,
 * and parsing of client requests into SdoRequest. The three helpers share the marker values:
 * marked sets them, and expectUntouchedExtras and sameRecord check them.
 */
#include "canopen/QUserCANopenFrame.h"
#include "canopen/QUserDictObj.h"

#include "tests/canopen/CanopenTestUtil.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// A record with every field the builders must leave alone set to a marker.
QUserCanMsg marked()
{
    // Every field gets a distinct value that no builder is expected to produce. remote and
    // extended start at 1, so an expected 0 proves the builder wrote them. sendType 7, direction 0
    // and status 5 differ from the 0, 1 and 104 that accepted frames must carry.
    QUserCanMsg m;
    m.auxText1 = "a1";
    m.auxText2 = "a2";
    m.protocol = 1;
    m.fdFlags = 3;
    m.channel = 2;
    m.devTime = 11;
    m.hostTime = 22;
    m.sendTick = 33;
    m.auxCount = 44;
    m.sendFailed = 1;
    m.rowEnable = 1;
    m.extended = 1;
    m.sendType = 7;
    m.direction = 0;
    m.status = 5;
    m.remote = 1;
    return m;
}

// Covers the marked fields that neither sameRecord compares nor any builder may write. It runs
// after both accepted and refused calls.
void expectUntouchedExtras(const QUserCanMsg &m)
{
    EXPECT_EQ(m.auxText1, "a1");
    EXPECT_EQ(m.auxText2, "a2");
    EXPECT_EQ(m.protocol, 1);
    EXPECT_EQ(m.fdFlags, 3);
    EXPECT_EQ(m.channel, 2);
    EXPECT_EQ(m.devTime, 11u);
    EXPECT_EQ(m.hostTime, 22);
    EXPECT_EQ(m.sendTick, 33u);
    EXPECT_EQ(m.auxCount, 44u);
    EXPECT_EQ(m.sendFailed, 1);
    EXPECT_EQ(m.rowEnable, 1);
}

// Compares only the eight fields a builder may set. Together with expectUntouchedExtras, it shows
// that a refused call changed nothing.
bool sameRecord(const QUserCanMsg &a, const QUserCanMsg &b)
{
    return a.idText == b.idText && a.lenText == b.lenText && a.dataText == b.dataText && a.remote == b.remote
        && a.extended == b.extended && a.sendType == b.sendType && a.direction == b.direction && a.status == b.status;
}

// One table row holds a builder call, its expected return and, for accepted calls only, the
// expected record texts and flags. On refused rows the trailing fields are never read, because the
// loop continues first.
struct BuildCase
{
    const char *what;
    // pdoMsgCreat and sdoFastWriteMsgCreat take the text by non-const reference and rewrite it, as
    // BuildersTakeWhiteSpaceOutOfTheCallersText shows. Their lambdas therefore assign the shared t
    // before the call.
    std::function<bool(const QUserCANopenFrame &, QUserCanMsg &)> build;
    bool ok;
    const char *id;
    bool remote;
    int extended; // 0 written as false, 1 left untouched (marker is 1)
    const char *len;
    const char *data;
};

} // namespace

// Bytes per CiA 301 for every builder, and the refusals.
TEST(FrameBuilderTest, BuilderTable)
{
    // Shared text buffer captured by reference; each row that needs it sets it afresh, so no row
    // depends on what an earlier call left behind.
    QString t;
    // Identifiers follow base plus node. Guard is 0x700 + 0x7F = "0000077f"; EMCY is 0x80 + 5 =
    // "85". A PDO is 0x180 + 0x80 × index + node, so index 7 with node 127 gives 0x57f. SDO is
    // 0x600 + node. An SDO write picks 2f, 2b, 27 or 23 for 1 to 4 bytes and stores the index low
    // byte first. Sizes 5 and 0 fall back to one byte. "123" keeps "12", and long text is cut to
    // the size. The guard toggle adds 0x80: 05 becomes 85.
    const BuildCase cases[] = {
        {"NMT start node 5", [](auto &f, auto &m) { return f.nmtMsgCreat(m, 5, 0); }, true, "0", false, 0, "2", "0105"},
        {"NMT stop", [](auto &f, auto &m) { return f.nmtMsgCreat(m, 5, 1); }, true, "0", false, 0, "2", "0205"},
        {"NMT pre-op", [](auto &f, auto &m) { return f.nmtMsgCreat(m, 5, 2); }, true, "0", false, 0, "2", "8005"},
        {"NMT reset node", [](auto &f, auto &m) { return f.nmtMsgCreat(m, 5, 3); }, true, "0", false, 0, "2", "8105"},
        {"NMT reset comm", [](auto &f, auto &m) { return f.nmtMsgCreat(m, 127, 4); }, true, "0", false, 0, "2", "827f"},
        {"NMT all nodes", [](auto &f, auto &m) { return f.nmtMsgCreat(m, 0, 0); }, true, "0", false, 0, "2", "0100"},
        {"NMT command 5", [](auto &f, auto &m) { return f.nmtMsgCreat(m, 5, 5); }, false, "", false, 0, "", ""},
        {"NMT command -1", [](auto &f, auto &m) { return f.nmtMsgCreat(m, 5, -1); }, false, "", false, 0, "", ""},
        {"NMT node 128", [](auto &f, auto &m) { return f.nmtMsgCreat(m, 128, 0); }, false, "", false, 0, "", ""},
        {"guard request", [](auto &f, auto &m) { return f.nmtGuardStatusGetMsgCreat(m, 0x7F); }, true, "0000077f", true, 0, "0", ""},
        {"guard answer boot-up", [](auto &f, auto &m) { return f.nmtGuardStatusAckMsgCreat(m, 3, 0); }, true, "00000703", false, 1, "1", "00"},
        {"guard answer stopped", [](auto &f, auto &m) { return f.nmtGuardStatusAckMsgCreat(m, 3, 1); }, true, "00000703", false, 1, "1", "04"},
        {"guard answer operational", [](auto &f, auto &m) { return f.nmtGuardStatusAckMsgCreat(m, 3, 2); }, true, "00000703", false, 1, "1", "05"},
        {"guard answer pre-op", [](auto &f, auto &m) { return f.nmtGuardStatusAckMsgCreat(m, 3, 3); }, true, "00000703", false, 1, "1", "7f"},
        {"guard answer toggle", [](auto &f, auto &m) { return f.nmtGuardStatusAckMsgCreat(m, 3, 2, true); }, true, "00000703", false, 1, "1", "85"},
        {"guard answer state 4", [](auto &f, auto &m) { return f.nmtGuardStatusAckMsgCreat(m, 3, 4); }, false, "", false, 0, "", ""},
        {"SYNC", [](auto &f, auto &m) { return f.syncMsgCreat(m); }, true, "80", false, 1, "0", ""},
        {"EMCY", [](auto &f, auto &m) { return f.emergMsgCreat(m, 5, "10 81", "11", "AA BB CC DD EE"); }, true, "85", false, 0, "8", "10 8111AA BB CC DD EE"},
        {"EMCY 9-digit field", [](auto &f, auto &m) { return f.emergMsgCreat(m, 5, "1081", "11", "AABBCCDDE"); }, false, "", false, 0, "", ""},
        {"EMCY short code", [](auto &f, auto &m) { return f.emergMsgCreat(m, 5, "108", "11", "AABBCCDDEE"); }, false, "", false, 0, "", ""},
        {"EMCY short register", [](auto &f, auto &m) { return f.emergMsgCreat(m, 5, "1081", "1", "AABBCCDDEE"); }, false, "", false, 0, "", ""},
        // Typed values that are not hexadecimal digits are not bytes.
        {"EMCY code 0x", [](auto &f, auto &m) { return f.emergMsgCreat(m, 5, "0x10", "11", "AABBCCDDEE"); }, false, "", false, 0, "", ""},
        {"EMCY register not hex", [](auto &f, auto &m) { return f.emergMsgCreat(m, 5, "1081", "1g", "AABBCCDDEE"); }, false, "", false, 0, "", ""},
        {"EMCY field not hex", [](auto &f, auto &m) { return f.emergMsgCreat(m, 5, "1081", "11", "AA-BB-CC-DD-EE"); }, false, "", false, 0, "", ""},
        {"TPDO1 two bytes", [&t](auto &f, auto &m) { t = "11 22"; return f.pdoMsgCreat(m, 5, 0, t); }, true, "185", false, 0, "2", "1122"},
        {"RPDO1", [&t](auto &f, auto &m) { t = "AB"; return f.pdoMsgCreat(m, 5, 1, t); }, true, "205", false, 0, "1", "AB"},
        {"TPDO2", [&t](auto &f, auto &m) { t = "01"; return f.pdoMsgCreat(m, 5, 2, t); }, true, "285", false, 0, "1", "01"},
        {"RPDO2", [&t](auto &f, auto &m) { t = "01"; return f.pdoMsgCreat(m, 5, 3, t); }, true, "305", false, 0, "1", "01"},
        {"TPDO3", [&t](auto &f, auto &m) { t = "01"; return f.pdoMsgCreat(m, 5, 4, t); }, true, "385", false, 0, "1", "01"},
        {"RPDO3", [&t](auto &f, auto &m) { t = "01"; return f.pdoMsgCreat(m, 5, 5, t); }, true, "405", false, 0, "1", "01"},
        {"TPDO4", [&t](auto &f, auto &m) { t = "01"; return f.pdoMsgCreat(m, 5, 6, t); }, true, "485", false, 0, "1", "01"},
        {"RPDO4 eight bytes", [&t](auto &f, auto &m) { t = "0011223344556677"; return f.pdoMsgCreat(m, 127, 7, t); }, true, "57f", false, 0, "8", "0011223344556677"},
        {"PDO nine bytes", [&t](auto &f, auto &m) { t = "001122334455667788"; return f.pdoMsgCreat(m, 5, 0, t); }, false, "", false, 0, "", ""},
        {"PDO odd digits", [&t](auto &f, auto &m) { t = "123"; return f.pdoMsgCreat(m, 5, 0, t); }, false, "", false, 0, "", ""},
        {"PDO not hex", [&t](auto &f, auto &m) { t = "zz"; return f.pdoMsgCreat(m, 5, 0, t); }, false, "", false, 0, "", ""},
        {"PDO empty", [&t](auto &f, auto &m) { t = ""; return f.pdoMsgCreat(m, 5, 0, t); }, false, "", false, 0, "", ""},
        {"PDO blanks", [&t](auto &f, auto &m) { t = "  "; return f.pdoMsgCreat(m, 5, 0, t); }, false, "", false, 0, "", ""},
        {"PDO index 8", [&t](auto &f, auto &m) { t = "01"; return f.pdoMsgCreat(m, 5, 8, t); }, false, "", false, 0, "", ""},
        {"remote TPDO2", [](auto &f, auto &m) { return f.remotePdoMsgCreat(m, 1, 2); }, true, "281", true, 0, "8", "00 00 00 00 00 00 00 00"},
        {"SDO write 2 bytes", [&t](auto &f, auto &m) { t = "0f00"; return f.sdoFastWriteMsgCreat(m, 5, 0x6040, 0, 2, t); }, true, "605", false, 0, "8", "2b4060000f000000"},
        {"SDO write 1 byte", [&t](auto &f, auto &m) { t = "03000000"; return f.sdoFastWriteMsgCreat(m, 5, 0x6060, 0, 1, t); }, true, "605", false, 0, "8", "2f60600003000000"},
        {"SDO write 3 bytes", [&t](auto &f, auto &m) { t = "010203"; return f.sdoFastWriteMsgCreat(m, 5, 0x2000, 1, 3, t); }, true, "605", false, 0, "8", "2700200101020300"},
        {"SDO write 4 bytes", [&t](auto &f, auto &m) { t = "18 fc ff ff"; return f.sdoFastWriteMsgCreat(m, 2, 0x60FF, 0, 4, t); }, true, "602", false, 0, "8", "23ff600018fcffff"},
        {"SDO write size 5", [&t](auto &f, auto &m) { t = "03"; return f.sdoFastWriteMsgCreat(m, 5, 0x6060, 0, 5, t); }, true, "605", false, 0, "8", "2f60600003000000"},
        {"SDO write size 0", [&t](auto &f, auto &m) { t = "03"; return f.sdoFastWriteMsgCreat(m, 5, 0x6060, 0, 0, t); }, true, "605", false, 0, "8", "2f60600003000000"},
        {"SDO write odd digits", [&t](auto &f, auto &m) { t = "123"; return f.sdoFastWriteMsgCreat(m, 5, 0x6060, 0, 1, t); }, true, "605", false, 0, "8", "2f60600012000000"},
        {"SDO write long text", [&t](auto &f, auto &m) { t = "1122334455"; return f.sdoFastWriteMsgCreat(m, 5, 0x2002, 0, 4, t); }, true, "605", false, 0, "8", "2302200011223344"},
        {"SDO write empty", [&t](auto &f, auto &m) { t = ""; return f.sdoFastWriteMsgCreat(m, 5, 0x6060, 0, 1, t); }, false, "", false, 0, "", ""},
        {"SDO write 0x10", [&t](auto &f, auto &m) { t = "0x10"; return f.sdoFastWriteMsgCreat(m, 5, 0x6060, 0, 1, t); }, false, "", false, 0, "", ""},
        {"SDO write -1", [&t](auto &f, auto &m) { t = "-1"; return f.sdoFastWriteMsgCreat(m, 5, 0x2002, 0, 4, t); }, false, "", false, 0, "", ""},
        {"SDO write decimal word", [&t](auto &f, auto &m) { t = "ten"; return f.sdoFastWriteMsgCreat(m, 5, 0x2002, 0, 4, t); }, false, "", false, 0, "", ""},
        {"SDO write sub 0x100", [&t](auto &f, auto &m) { t = "01"; return f.sdoFastWriteMsgCreat(m, 5, 0x6060, 0x100, 1, t); }, false, "", false, 0, "", ""},
        {"SDO read", [](auto &f, auto &m) { return f.sdoFastReadMsgCreat(m, 5, 0x1018, 1); }, true, "605", false, 0, "8", "4018100100000000"},
        {"SDO read node 127", [](auto &f, auto &m) { return f.sdoFastReadMsgCreat(m, 127, 0xFFFF, 0xFF); }, true, "67f", false, 0, "8", "40ffffff00000000"},
        {"SDO read sub 0x100", [](auto &f, auto &m) { return f.sdoFastReadMsgCreat(m, 5, 0x1018, 0x100); }, false, "", false, 0, "", ""},
        {"TIME 2024-01-01 00:00:01", [](auto &f, auto &m) { return f.timeSyncMsgCreat(m, 2024, 1, 1, 0, 0, 1); }, true, "00000100", false, 0, "6", "e80300001239"},
        {"TIME epoch", [](auto &f, auto &m) { return f.timeSyncMsgCreat(m, 1984, 1, 1, 0, 0, 0); }, true, "00000100", false, 0, "6", "000000000000"},
        {"TIME 1984-03-01 (leap)", [](auto &f, auto &m) { return f.timeSyncMsgCreat(m, 1984, 3, 1, 0, 0, 0); }, true, "00000100", false, 0, "6", "000000003c00"},
        {"TIME noon", [](auto &f, auto &m) { return f.timeSyncMsgCreat(m, 1984, 1, 1, 12, 0, 0); }, true, "00000100", false, 0, "6", "002e9302" "0000"},
        {"TIME last day", [](auto &f, auto &m) { return f.timeSyncMsgCreat(m, 2163, 6, 6, 23, 59, 59); }, true, "00000100", false, 0, "6", "18582605ffff"},
        {"TIME after the last day", [](auto &f, auto &m) { return f.timeSyncMsgCreat(m, 2163, 6, 7, 0, 0, 0); }, false, "", false, 0, "", ""},
        {"TIME 1983", [](auto &f, auto &m) { return f.timeSyncMsgCreat(m, 1983, 12, 31, 0, 0, 0); }, false, "", false, 0, "", ""},
        {"TIME 2120 (past 32-bit seconds)", [](auto &f, auto &m) { return f.timeSyncMsgCreat(m, 2120, 1, 1, 0, 0, 0); }, true, "00000100", false, 0, "6", "00000000" "09c2"},
    };
    // TIME rows put milliseconds after midnight in four bytes and days since 1984-01-01 in two,
    // low byte first. Noon is 43200000 = 0x02932E00, sent as "002e9302". 1984-03-01 is 31 + 29 =
    // 60 days, giving "3c00". 2163-06-06 reaches 0xffff days, so the next day is refused.
    QUserCANopenFrame f;
    for (const BuildCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh marked record per row, with a copy kept so a refused call can be compared
        // against it.
        QUserCanMsg m = marked();
        const QUserCanMsg before = m;
        // ASSERT stops the whole test on a wrong return, so the field checks never run on a record
        // built along an unexpected path.
        ASSERT_EQ(c.build(f, m), c.ok);
        expectUntouchedExtras(m);
        if (!c.ok) {
            EXPECT_TRUE(sameRecord(m, before)) << "a refused frame leaves the record alone";
            continue;
        }
        EXPECT_EQ(m.idText, c.id);
        EXPECT_EQ(m.remote, c.remote ? 1 : 0);
        EXPECT_EQ(m.extended, c.extended);
        EXPECT_EQ(m.lenText, c.len);
        EXPECT_EQ(m.dataText, c.data);
        // Every accepted frame gets sendType 0, direction 1 and status 104. The marker values
        // differ from these, so each check proves a write.
        EXPECT_EQ(m.sendType, 0);
        EXPECT_EQ(m.direction, 1);
        EXPECT_EQ(m.status, 104);
    }
}

// Node ids outside 1..127 would land on other services' identifiers (node
// 0x80 of an SDO request is 0x680, of a TPDO1 0x200 = RPDO1 of node 0).
TEST(FrameBuilderTest, NodeIdsOutsideTheRangeAreRefused)
{
    QUserCANopenFrame f;
    // 256, 300 and -1 would become 0, 44 and 255 if cut to eight bits. Using them shows the range
    // check applies to the full int.
    for (int node : {0, 128, 255, 256, 300, -1}) {
        SCOPED_TRACE(node);
        QUserCanMsg m = marked();
        const QUserCanMsg before = m;
        QString data = "01";
        QString value = "01";
        EXPECT_FALSE(f.nmtGuardStatusGetMsgCreat(m, node));
        EXPECT_FALSE(f.nmtGuardStatusAckMsgCreat(m, node, 0));
        EXPECT_FALSE(f.emergMsgCreat(m, node, "0000", "00", "0000000000"));
        EXPECT_FALSE(f.pdoMsgCreat(m, node, 0, data));
        EXPECT_FALSE(f.remotePdoMsgCreat(m, node, 0));
        EXPECT_FALSE(f.sdoFastWriteMsgCreat(m, node, 0x6040, 0, 2, value));
        EXPECT_FALSE(f.sdoFastReadMsgCreat(m, node, 0x6040, 0));
        // Only nmtMsgCreat accepts node 0, which the "NMT all nodes" row builds as 0100. Its
        // record is then written, so the unchanged-record check is skipped for that node.
        EXPECT_EQ(f.nmtMsgCreat(m, node, 0), node == 0);
        if (node != 0) {
            EXPECT_TRUE(sameRecord(m, before));
        }
    }
    EXPECT_TRUE(QUserCANopenFrame::nodeIdValid(1));
    EXPECT_TRUE(QUserCANopenFrame::nodeIdValid(127));
    EXPECT_FALSE(QUserCANopenFrame::nodeIdValid(0));
    // The second argument widens the accepted range to include 0, which nmtMsgCreat needs.
    EXPECT_TRUE(QUserCANopenFrame::nodeIdValid(0, true));
}

// A successful builder leaves the caller's text with spaces and tabs removed, for example " 11\t22
// " becomes "1122".
TEST(FrameBuilderTest, BuildersTakeWhiteSpaceOutOfTheCallersText)
{
    QUserCANopenFrame f;
    QUserCanMsg m;
    QString data = " 11\t22 ";
    ASSERT_TRUE(f.pdoMsgCreat(m, 1, 0, data));
    EXPECT_EQ(data, "1122");
    QString value = "0f 00";
    ASSERT_TRUE(f.sdoFastWriteMsgCreat(m, 1, 0x6040, 0, 2, value));
    EXPECT_EQ(value, "0f00");
}

// A transfer-list item becomes its SDO request; writes of types that no
// expedited transfer carries are refused instead of sending one wrong byte.
TEST(FrameBuilderTest, TransferItemRequests)
{
    // Type codes choose the write command: 1 and 2 give one byte (2f), 3 and 6 give two (2b), 7
    // and 8 give four (23). The value is cut to that size, so 0xFFFFFFFE with type 2 sends fe. A
    // read always gives 40 with zero data. Writes of types 0, 9, 10 and 13 are refused.
    struct Case {
        bool isRead;
        uint16_t type;
        uint32_t value;
        bool ok;
        const char *data;
    } cases[] = {
        {true, 9, 0, true, "4000200100000000"},
        {false, 1, 0x01, true, "2f00200101000000"},
        {false, 2, 0xFFFFFFFE, true, "2f002001fe000000"},
        {false, 3, 0x1234, true, "2b00200134120000"},
        {false, 6, 0xABCD, true, "2b002001cdab0000"},
        {false, 7, 0x11223344, true, "2300200144332211"},
        {false, 8, 0x3F800000, true, "230020010000803f"},
        {false, 0, 5, false, ""},
        {false, 9, 5, false, ""},
        {false, 10, 5, false, ""},
        {false, 13, 5, false, ""},
    };
    QUserCANopenFrame f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        QUserDictObj o;
        o.index = 0x2000;
        o.subIndex = 1;
        o.isRead = c.isRead;
        o.DataType = c.type;
        o.curValue = c.value;
        QUserCanMsg m;
        // Node 3 puts the request on 0x603. The object's index 0x2000 and sub-index 1 appear as
        // "002001" after the command byte.
        ASSERT_EQ(f.sdoDictObjMsgCreat(m, 3, o), c.ok);
        if (c.ok) {
            EXPECT_EQ(m.idText, "603");
            // Lowered before comparing, because these rows do not fix the case of the builder's
            // hex digits.
            EXPECT_EQ(m.dataText.toLower(), c.data);
        }
    }
}

TEST(FrameBuilderTest, SdoResponseParse)
{
    // Response rows: the command byte picks the length. 4b, 47, 43 and 4f mean two, three, four
    // and one bytes. 0x47 with "785634ff" yields 0x345678, ignoring the unused byte. A frame
    // shorter than the size needs is refused, but "580" with six bytes and a two-byte value
    // passes. Command 41 (segmented), 62, a request COB-ID (605) and a non-hex id are refused.
    struct Case {
        const char *id;
        const char *data;
        bool ok;
        bool isWrite;
        uint16_t index;
        uint16_t sub;
        uint32_t len;
        uint32_t value;
    } cases[] = {
        {"585", "4B 41 60 00 37 02 00 00", true, false, 0x6041, 0, 2, 0x0237},
        {"00000585 ", "4b41600037020000", true, false, 0x6041, 0, 2, 0x0237},
        {"581", "43181001 78563412", true, false, 0x1018, 1, 4, 0x12345678},
        {"581", "47181001 785634ff", true, false, 0x1018, 1, 3, 0x345678},
        {"581", "4F181001 78563412", true, false, 0x1018, 1, 1, 0x78},
        {"585", "60 40 60 00 00 00 00 00", true, true, 0x6040, 0, 99, 99},
        {"5FF", "60406000", true, true, 0x6040, 0, 99, 99},
        {"585", "80 40 60 00 00 00 02 06", false, false, 0, 0, 0, 0},
        {"605", "4B 41 60 00 37 02 00 00", false, false, 0, 0, 0, 0},
        {"580", "4B 41 60 00 37 02", true, false, 0x6041, 0, 2, 0x0237},
        {"585", "4B416000", false, false, 0, 0, 0, 0},
        {"585", "43 18 10 01 78 56", false, false, 0, 0, 0, 0},
        {"585", "60 40 60", false, false, 0, 0, 0, 0},
        {"585", "", false, false, 0, 0, 0, 0},
        {"585", "41 18 10 01 08 00 00 00", false, false, 0, 0, 0, 0},
        // Expedited without size indication (e=1, s=0): four bytes; the n
        // bits mean nothing then.
        {"585", "42 41 60 00 37 02 00 00", true, false, 0x6041, 0, 4, 0x0237},
        {"585", "4A 41 60 00 37 02 AA BB", true, false, 0x6041, 0, 4, 0xBBAA0237},
        {"585", "42 41 60 00 37 02", false, false, 0, 0, 0, 0},
        {"585", "62 41 60 00 37 02 00 00", false, false, 0, 0, 0, 0},
        {"xyz", "4B 41 60 00 37 02 00 00", false, false, 0, 0, 0, 0},
    };
    QUserCANopenFrame f;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.data);
        // Each row's id and data text go straight into the record, so ids with leading zeros and a
        // trailing blank are parsed too.
        QUserCanMsg m(c.id, false, false, "8", c.data);
        uint8_t node = 0;
        bool isWrite = false;
        uint16_t index = 0, sub = 0;
        // len and value start at 99. Write confirmations expect 99 back, showing the parser leaves
        // them unset for a download response.
        uint32_t len = 99, value = 99;
        bool sized = false;
        ASSERT_EQ(f.sdoResponseParse(m, node, isWrite, index, sub, len, value, &sized), c.ok);
        if (!c.ok)
            continue;
        if (!c.isWrite) {
            // sized must equal bit 0 (s) of the command byte: 0x4B gives true, 0x42 gives false.
            EXPECT_EQ(sized, (uint8_t(m.dataText.left(2).toUInt(nullptr, 16)) & 0x01) != 0);
        }
        // sdoResponseParse takes spaces out of the message's data text; sdoAbortParse, by
        // contrast, keeps it unchanged.
        EXPECT_FALSE(m.dataText.contains(' '));
        // The node is the low seven bits of the COB-ID, so 0x5FF gives 127 and 0x580 gives 0.
        EXPECT_EQ(node, uint32_t(m.getId()) & 0x7F);
        EXPECT_EQ(isWrite, c.isWrite);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(sub, c.sub);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(value, c.value);
    }
}

TEST(FrameBuilderTest, SdoAbortParseAndWords)
{
    QUserCANopenFrame f;
    uint8_t node = 0;
    uint16_t index = 0, sub = 0;
    uint32_t code = 0;
    // Extended is set on this frame and still accepted. Node 0x5A3 & 0x7F = 0x23. Bytes "11 00 09
    // 06" read low byte first give 0x06090011.
    QUserCanMsg m("5A3", false, true, "8", "80 18 10 02 11 00 09 06");
    ASSERT_TRUE(f.sdoAbortParse(m, node, index, sub, code));
    EXPECT_EQ(node, 0x23);
    EXPECT_EQ(index, 0x1018);
    EXPECT_EQ(sub, 2);
    EXPECT_EQ(code, 0x06090011u);
    EXPECT_EQ(m.dataText, "80 18 10 02 11 00 09 06") << "the caller's text is not changed";
    // Refused cases: a non-abort command byte, seven bytes, and an empty text.
    for (const char *data : {"4B 41 60 00 37 02 00 00", "80 18 10 02 11 00 09", ""}) {
        QUserCanMsg other("585", false, false, "8", data);
        EXPECT_FALSE(f.sdoAbortParse(other, node, index, sub, code)) << data;
    }
    // Same abort bytes on a request COB-ID (0x605) are refused: only server identifiers count.
    QUserCanMsg request("605", false, false, "8", "80 18 10 02 11 00 09 06");
    EXPECT_FALSE(f.sdoAbortParse(request, node, index, sub, code));

    // Each listed code has its own text. 0x12345678 is not listed and must get the fallback text.
    struct Word {
        uint32_t code;
        const char *text;
    } words[] = {
        {0x05040000, "SDO协议超时"},
        {0x06010001, "试图读只写对象"},
        {0x06010002, "试图写只读对象"},
        {0x06020000, "对象字典中不存在该对象"},
        {0x06040041, "对象不能映射到PDO"},
        {0x06040042, "映射对象的数量和长度超出PDO长度"},
        {0x06070010, "数据类型不匹配,服务参数长度不匹配"},
        {0x06090011, "子索引不存在"},
        {0x06090030, "参数值无效"},
        {0x08000000, "一般性错误"},
        {0x08000022, "因当前设备状态,数据不能传送或保存到应用"},
        {0x12345678, "未知错误"},
    };
    for (const Word &w : words)
        EXPECT_EQ(QUserCANopenFrame::sdoAbortText(w.code), QString::fromUtf8(w.text)) << std::hex << w.code;
}

// The client's side of an SDO conversation, as the request thread reads the
// frames the window sends: uploads, expedited downloads of 1-4 bytes (the
// value cut to them; 0x22 leaves the size open: four bytes), aborts with
// their code; nothing else (segmented or block transfers, other COB-IDs,
// node 0, remote or extended frames, short frames).
TEST(FrameBuilderTest, SdoRequestParse)
{
    using Req = QUserCANopenFrame::SdoRequest;
    // remote and ext default to false; only the last two rows set them, and both are refused.
    struct Case {
        uint32_t id;
        const char *data;
        bool ok;
        Req::Kind kind;
        uint32_t len, value;
        bool remote = false, ext = false;
    } const cases[] = {
        {0x605, "4041600000000000", true, Req::Upload, 0, 0},
        {0x605, "2F606000FFEEDDCC", true, Req::Download, 1, 0xFF},
        {0x605, "2B404000 0F01AABB", true, Req::Download, 2, 0x010F},
        {0x605, "27020020112233FF", true, Req::Download, 3, 0x332211},
        {0x67F, "2302200011223344", true, Req::Download, 4, 0x44332211},
        {0x605, "2202200011223344", true, Req::Download, 4, 0x44332211},
        {0x605, "2E02200011223344", true, Req::Download, 4, 0x44332211}, // n means nothing without s
        {0x605, "8002200000000405", true, Req::Abort, 0, 0x05040000},
        {0x605, "2102200008000000", false, Req::Upload, 0, 0}, // segmented download
        {0x605, "A002200000000000", false, Req::Upload, 0, 0}, // block upload
        {0x600, "4041600000000000", false, Req::Upload, 0, 0}, // node 0
        {0x585, "4041600000000000", false, Req::Upload, 0, 0}, // a server's COB-ID
        {0x605, "40416000", false, Req::Upload, 0, 0},
        {0x605, "4041600000000000", false, Req::Upload, 0, 0, true, false},
        {0x605, "4041600000000000", false, Req::Upload, 0, 0, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        // The id is formatted as eight hex digits with a trailing blank, matching the identifier
        // texts used in the response test.
        QUserCanMsg m(QString::asprintf("%08X ", c.id), c.remote, c.ext, QStringLiteral("8"),
                      QString::fromLatin1(c.data));
        Req r;
        ASSERT_EQ(QUserCANopenFrame::sdoRequestParse(m, r), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.node, c.id & 0x7F);
        EXPECT_EQ(r.len, c.len);
        // For an abort, value carries the code from bytes 4 to 7, low byte first: "00000405" gives
        // 0x05040000. For downloads it is cut to the size, so 0x2F keeps only 0xFF.
        EXPECT_EQ(r.value, c.value);
    }
    Req r;
    // The data text contains spaces here. Index and sub-index must still come out of bytes 1 to 3,
    // low byte first: "02 20 01" gives 0x2002 and 1.
    ASSERT_TRUE(QUserCANopenFrame::sdoRequestParse(
        QUserCanMsg(QStringLiteral("00000605 "), false, false, QStringLiteral("8"), QStringLiteral("40 02 20 01 00 00 00 00")), r));
    EXPECT_EQ(r.index, 0x2002);
    EXPECT_EQ(r.subIndex, 1);
}
