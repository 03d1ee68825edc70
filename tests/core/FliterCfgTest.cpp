/*
 * Tests the CAN filter configuration. When it is off, or on with no rules, any frame passes, but a
 * null frame fails once it is on. With rules, a frame passes only if its id text parses and lies
 * in an inclusive range of its own frame type. Rules save one line each to "./<device>-Fliter.ini"
 * and load back when a device is named, with malformed lines skipped. The helpers build minimal
 * frames and rules and read a file's exact bytes.
 */
#include "core/QUserFliterCfg.h"

#include "tests/support/TempWorkDir.h"

#include <QFile>

#include <fstream>
#include <sstream>

namespace {

// Only the id text and the frame type are set; every other field keeps its default.
QUserCanMsg frame(const char *id, bool extended)
{
    QUserCanMsg m;
    m.idText = id;
    m.extended = extended ? 1 : 0;
    return m;
}

// The start and end are stored as given, with no ordering check, so callers can build inverted
// ranges on purpose.
QUserFliterRule rule(bool ext, uint32_t a, uint32_t b)
{
    QUserFliterRule r;
    r.extended = ext ? 1 : 0;
    r.startId = a;
    r.endId = b;
    return r;
}

// Binary mode keeps line ends exactly as written, so LF and CRLF stay distinguishable in the
// comparison.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

class FliterCfgTest : public WorkDirTest
{
};

TEST_F(FliterCfgTest, OffOrEmptyLetsEverythingPass)
{
    QUserFliterCfg f("DEV-0-0");
    EXPECT_FALSE(f.isEnable());
    QUserCanMsg junk = frame("xyz", false);
    EXPECT_TRUE(f.isPass(&junk));
    // Enabling with an empty rule list still passes a frame whose id text does not even parse.
    f.setEnable(true);
    EXPECT_TRUE(f.isPass(&junk)); // on, but no rules
    EXPECT_FALSE(f.isPass(nullptr));
    f.rules = {rule(false, 0x100, 0x1FF)};
    // Disabling again lets junk through even though rules are now set.
    f.setEnable(false);
    EXPECT_TRUE(f.isPass(&junk));
}

TEST_F(FliterCfgTest, RangesAreAnAllowListPerFrameType)
{
    QUserFliterCfg f;
    // Each rule applies only to frames of its own type. "18FF1234" passes as extended but fails as
    // standard, "0x1ff" parses to 0x1FF at the top of the range, and "100000000" overflows 32 bits
    // and so fails.
    f.rules = {rule(false, 0x100, 0x1FF), rule(true, 0x18FF0000, 0x18FFFFFF), rule(false, 0x200, 0x100)};
    f.setEnable(true);
    struct Case {
        const char *id;
        bool ext;
        bool pass;
    } cases[] = {
        {"00000150 ", false, true},  {"00000150 ", true, false}, {"00000200 ", false, false},
        {"100", false, true},        {"1FF", false, true},       {"0x1ff", false, true},
        {"000000FF", false, false},  {"18FF1234 ", true, true},  {"18FF1234 ", false, false},
        {"garbage", false, false},   {"", false, false},         {"1 50", false, false},
        {"100000000", false, false}, {"18FEFFFF", true, false},
    };
    for (const Case &c : cases) {
        QUserCanMsg m = frame(c.id, c.ext);
        EXPECT_EQ(f.isPass(&m), c.pass) << c.id << " ext=" << c.ext;
    }
    // An inverted range matches nothing, not even its ends.
    QUserFliterCfg inv;
    inv.rules = {rule(false, 0x200, 0x100)};
    inv.setEnable(true);
    for (const char *id : {"100", "150", "200"}) {
        QUserCanMsg m = frame(id, false);
        EXPECT_FALSE(inv.isPass(&m)) << id;
    }
}

TEST_F(FliterCfgTest, SaveAndLoadRoundTrip)
{
    {
        QUserFliterCfg f("USBCAN2-0-1");
        EXPECT_EQ(f.getFilePath(), "./USBCAN2-0-1-Fliter.ini");
        QUserFliterRule r1 = rule(false, 0x100, 0x1FF);
        r1.flag = 7; // not stored
        f.setEnable(true);
        ASSERT_TRUE(f.setRules({r1, rule(true, 0x1FFFFFFF, 0x1FFFFFFF)}));
    }
    // Each line is the tag, true or false, then start and end as 0x plus eight uppercase hex
    // digits, ending in LF.
    EXPECT_EQ(readAll("USBCAN2-0-1-Fliter.ini"),
              "FLITER_false_0x00000100_0x000001FF\nFLITER_true_0x1FFFFFFF_0x1FFFFFFF\n");
    QUserFliterCfg g("USBCAN2-0-1");
    // The enable flag is not part of the file, so a fresh load starts disabled.
    EXPECT_FALSE(g.isEnable());
    QVector<QUserFliterRule> got;
    ASSERT_TRUE(g.getRules(got));
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], rule(false, 0x100, 0x1FF));
    EXPECT_EQ(got[0].flag, 0);
    EXPECT_EQ(got[1], rule(true, 0x1FFFFFFF, 0x1FFFFFFF));
}

TEST_F(FliterCfgTest, LoaderSkipsBadLinesAndAcceptsCrLf)
{
    std::ofstream("D-0-0-Fliter.ini", std::ios::binary)
        << "FLITER_true_0x1FFFFFFF_0x20000000\r\n"   // end is not a valid extended id
        << "FLITER_false_0x7FF\r\n"                  // three fields
        << "FILTER_false_0x1_0x2\r\n"                // wrong tag
        << "FLITER_TRUE_0x1_0x2\r\n"                 // taken, as a standard rule
        << "FLITER_false_0x800_0x900\r\n"            // beyond 11 bits
        << "FLITER_false__0x10\r\n"                  // empty field
        << "FLITER_false_0x10_zz\r\n"                // not hexadecimal
        << "FLITER_true_0x18FF0000_0x18FFFFFF_extra\r\n" // extra fields ignored
        << "FLITER_false_0x300_0x200\r\n"            // inverted range kept
        << "\r\n"
        << "FLITER_false_10_20\r\n"                  // no 0x
        << "FLITER_false_0x00000072_0x000000";       // no line end: a save cut short, never a rule
    QUserFliterCfg f("D-0-0");
    QVector<QUserFliterRule> got;
    f.getRules(got);
    // Only four lines survive. "TRUE" is read as not true, digits without 0x are still taken as
    // hex (10 becomes 0x10), and the inverted range is kept as written.
    const QVector<QUserFliterRule> want = {rule(false, 1, 2), rule(true, 0x18FF0000, 0x18FFFFFF),
                                           rule(false, 0x300, 0x200), rule(false, 0x10, 0x20)};
    EXPECT_EQ(got, want);
}

TEST_F(FliterCfgTest, MissingFileGivesEmptyListAndUnwritableFileKeepsRules)
{
    QUserFliterCfg f("NONE-0-0");
    EXPECT_TRUE(f.rules.isEmpty());
    // A directory in the file's place cannot be written.
    std::filesystem::create_directory("BAD-0-0-Fliter.ini");
    QUserFliterCfg g("BAD-0-0");
    // The save fails here and its result is ignored; the in-memory rules are still replaced.
    g.setRules({rule(false, 1, 2)});
    EXPECT_EQ(g.rules.size(), 1);
}

TEST(FliterParseId, Table)
{
    struct Case {
        const char *text;
        uint32_t id;
    } cases[] = {{"00000123 ", 0x123}, {" 0x7ff ", 0x7FF}, {"FFFFFFFF", 0xFFFFFFFF}, {"1FFFFFFFF", 0},
                 {"", 0},             {"0x", 0},         {"12G", 0},                {"\t1A\n", 0x1A}};
    for (const auto &c : cases)
        EXPECT_EQ(QUserFliterCfg::parseId(c.text), c.id) << c.text;
}
