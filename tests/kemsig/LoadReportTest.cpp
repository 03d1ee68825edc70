// What a load says of its file: the lines that could not be read (how
// many, the first), the lines of extended multiplexing that are not read,
// and never a line of the kinds other tools write that kemsig leaves alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "tests/kemsig/KemsigLoadFixtures.h"
#include "tests/kemsig/KemsigTestUtil.h"
#include "tests/support/TempWorkDir.h"

namespace {

// Each test gets one handle for all its loads, so a later load in the same test replaces both the
// table and the report of an earlier one.
class KemsigLoadReport : public WorkDirTest
{
protected:
    kt::Db db = kt::makeDb();

    // Writes the text to r.dbc, loads it and returns the report. Loading is expected to succeed
    // even when every line is damaged: damage is counted, not refused.
    DbcLoadReport load(const std::string &text)
    {
        kt::writeFile("r.dbc", text);
        EXPECT_EQ(KDBC_LoadFile(db.get(), "r.dbc"), 1);
        DbcLoadReport r;
        // Filling with 0xA5 first means a field the call left unwritten shows up as 0xA5A5A5A5
        // instead of passing as zero by chance.
        std::memset(&r, 0xA5, sizeof r);
        EXPECT_EQ(KDBC_GetLoadReport(db.get(), &r), 1);
        return r;
    }
};

const char kGood[] = "BO_ 100 Msg: 8 ECU\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" GW\n";

} // namespace

TEST_F(KemsigLoadReport, AFileAsToolsWriteItHasNoDamagedLine)
{
    const DbcLoadReport r = load(kt::kRealShapedDbc);
    EXPECT_EQ(r.nDamagedLines, 0u) << "first at line " << r.nFirstDamagedLine;
    EXPECT_EQ(r.nFirstDamagedLine, 0u);
    EXPECT_EQ(r.nExtMuxLines, 0u);
    EXPECT_EQ(r.nEncoding, uint32_t(KDBC_ENCODING_ASCII));
    EXPECT_GT(r.nReadLines, 10u);
    EXPECT_EQ(r.nCutLines, 0u);
    // The five keys are taken in the order given in the assertion's message, so index 4 is the
    // message with the largest key.
    ASSERT_EQ(KDBC_GetMessageCount(db.get()), 5u);
    auto m = kt::newMessage();
    ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 4, m.get()), 1) << "keys: 0 (the pseudo message), 100, 300, 400, 0x18FEF1FE";
    EXPECT_STREQ(m->strName, "EngineData");
    EXPECT_EQ(m->nSignalCount, 4u);
    EXPECT_STREQ(m->strComment, "Engine data,\nsent every 10 ms") << "a comment over several lines, its line break kept";
}

// One damaged line after a good file: the count, the line number, and the
// rest of the file still read.
TEST_F(KemsigLoadReport, CountsTheLinesThatCannotBeRead)
{
    // damaged says whether the one line under test must be counted as damaged.
    struct Case {
        const char *line;
        bool damaged;
    } cases[] = {
        {"BO_ 200 NoSender: 8", true},                          // the transmitter is missing
        {"BO_ 200", true},
        {"BO_", false},                                          // a keyword alone, as in the NS_ block
        {"BO_ 200 Big: 65 X", true},                             // longer than any frame
        {" SG_ T : 8|8@1+ (1,0) [0|255] X", true},               // no unit
        {" SG_ T : 8|8@1+ (1,0) [0|255] \"unit", true},          // unit not closed
        {" SG_ T : 8|65@1+ (1,0) [0|1] \"\" X", true},           // longer than the raw value
        {" SG_ T : 8|8@2 (1,0) [0|1] \"\" X", true},
        {"VAL_ 100 S 1 one ;", true},                            // a text without quotes
        {"VAL_ 100 S ;", false},                                 // a table without entries
        {"VAL_ EnvVar 0 \"off\" 1 \"on\" ;", false},             // an environment variable's values
        {"CM_ SG_ 100 \"no signal name\";", true},
        {"CM_ BO_ 100 no quotes;", true},
        {"CM_ \"general comment\";", false},
        {"CM_ BU_ ECU \"node comment\";", false},
        {"CM_ EV_ EnvVar \"variable comment\";", false},
        {"CM_ XY_ 1 \"?\";", true},
        {"SIG_VALTYPE_ 100 S : 7;", true},
        {"SIG_VALTYPE_ 100 S : 1;", false},
        {"garbage in the middle", true},
        {"<<<<<<< HEAD", true},
        {"x", true},
        {"BA_ \"GenMsgCycleTime\" BO_ 100 10;", false},
        {"BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;", false},
        {"VAL_TABLE_ Onoff 1 \"on\" 0 \"off\" ;", false},
        {"SIG_GROUP_ 100 Group 1 : S;", false},
        {"BO_TX_BU_ 100 : ECU,GW;", false},
        {"EV_ EnvVar: 0 [0|1] \"\" 0 1 DUMMY_NODE_VECTOR0 Vector__XXX;", false},
        {"// a comment line", false},
        {"FILTER", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const DbcLoadReport r = load(std::string(kGood) + c.line + "\nBO_ 300 After: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|255] \"\" X\n");
        EXPECT_EQ(r.nDamagedLines, c.damaged ? 1u : 0u);
        EXPECT_EQ(r.nFirstDamagedLine, c.damaged ? 3u : 0u);
        EXPECT_EQ(r.nLines, 5u);
        // Message 100 from kGood and message 300 from after the case's line, so a damaged line
        // does not end the load.
        ASSERT_GE(KDBC_GetMessageCount(db.get()), 2u) << "the lines after it are still read";
    }
}

TEST_F(KemsigLoadReport, NamesTheFirstDamagedLineAndCountsEvery)
{
    const DbcLoadReport r = load("VERSION \"\"\r\n"
                                 "\r\n"
                                 "CM_ BO_ 100 \"spans\r\n"
                                 "two lines\";\r\n"
                                 "BO_ 100 Msg: 8 ECU\r\n"
                                 " SG_ A : 0|8@1+ (1,0) [0|255] \"\" X\r\n"
                                 " SG_ B : broken\r\n"
                                 " SG_ C : 8|8@1+ (1,0) [0|255] \"\" X\r\n"
                                 "VAL_ 100 A 1 \"one\" 2 two ;\r\n"
                                 "junk\r\n");
    EXPECT_EQ(r.nFirstDamagedLine, 7u) << "line numbers count the lines of a comment over two lines";
    EXPECT_EQ(r.nDamagedLines, 3u) << "a value without its text damages the VAL_ line";
    EXPECT_EQ(r.nLines, 10u);
    auto m = kt::newMessage();
    ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, m.get()), 1);
    EXPECT_EQ(m->nSignalCount, 2u);
}

TEST_F(KemsigLoadReport, SignalsOfAMessageLineThatDidNotParseAreCountedWithIt)
{
    // The message line is the first damaged one; its signals cannot be
    // read without it and are counted too.
    const DbcLoadReport r = load("BO_ 100 Msg: 99 ECU\n SG_ A : 0|8@1+ (1,0) [0|255] \"\" X\n"
                                 " SG_ B : 8|8@1+ (1,0) [0|255] \"\" X\n");
    EXPECT_EQ(r.nDamagedLines, 3u);
    EXPECT_EQ(r.nFirstDamagedLine, 1u);
    EXPECT_EQ(r.nReadLines, 0u);
    EXPECT_EQ(KDBC_GetMessageCount(db.get()), 0u);
    // A signal before any message belongs to none.
    const DbcLoadReport orphan = load(" SG_ A : 0|8@1+ (1,0) [0|255] \"\" X\nBO_ 100 Msg: 8 ECU\n");
    EXPECT_EQ(orphan.nDamagedLines, 1u);
    EXPECT_EQ(orphan.nFirstDamagedLine, 1u);
}

TEST_F(KemsigLoadReport, AFileOfNothingReadable)
{
    // After the two header lines, each of the 64 lines opens with a high byte 0x80 + (i*37)%127.
    // For i=0 that is 0x80 and for i=1 it is 0xA5, so the file has 66 lines in all.
    std::string junk = "\x89PNG\r\n\x1A\n";
    for (int i = 0; i < 64; ++i)
        junk += char(0x80 + (i * 37) % 127) + std::string(" IDAT x") + char('a' + i % 26) + "\n";
    const DbcLoadReport r = load(junk);
    EXPECT_EQ(r.nReadLines, 0u);
    EXPECT_GT(r.nDamagedLines, 60u);
    EXPECT_EQ(r.nFirstDamagedLine, 1u);
    EXPECT_EQ(KDBC_GetMessageCount(db.get()), 0u);
    // An empty file holds nothing, damaged or read.
    const DbcLoadReport empty = load("");
    EXPECT_EQ(empty.nLines, 0u);
    EXPECT_EQ(empty.nReadLines, 0u);
    EXPECT_EQ(empty.nDamagedLines, 0u);
}

TEST_F(KemsigLoadReport, ExtendedMultiplexingIsReportedAndNotRead)
{
    const DbcLoadReport r = load("BO_ 100 Mux: 8 ECU\n"
                                 " SG_ Sel M : 0|4@1+ (1,0) [0|15] \"\" X\n"
                                 " SG_ Sub m1M : 4|4@1+ (1,0) [0|15] \"\" X\n"
                                 " SG_ Val m2 : 8|8@1+ (1,0) [0|255] \"\" X\n"
                                 "SG_MUL_VAL_ 100 Sub Sel 1-1;\n"
                                 "SG_MUL_VAL_ 100 Val Sub 2-2, 4-5;\n");
    EXPECT_EQ(r.nDamagedLines, 0u);
    EXPECT_EQ(r.nExtMuxLines, 3u);
    EXPECT_EQ(r.nFirstExtMuxLine, 3u);
    auto m = kt::newMessage();
    ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, m.get()), 1);
    ASSERT_EQ(m->nSignalCount, 3u);
    // Signal 1 is Sub: only its m1 part is kept, so it reads as multiplexed on value 1.
    EXPECT_EQ(m->sSignals[1].multiplexerType, KDBC_MUX_MULTIPLEXED) << "read as its m1 mark only";
    EXPECT_EQ(m->sSignals[1].multiplexerValue, 1);

    // The keyword alone in the NS_ block is no extended multiplexing.
    const DbcLoadReport ns = load("NS_ :\n\tSG_MUL_VAL_\n\tVAL_\n\n" + std::string(kGood));
    EXPECT_EQ(ns.nExtMuxLines, 0u);
    EXPECT_EQ(ns.nDamagedLines, 0u);
}

TEST_F(KemsigLoadReport, StartsAfreshWithEveryLoad)
{
    // The junk load leaves one damaged line in the report. The failed open that follows must clear
    // it, as the report then reads zero.
    load("junk\n");
    EXPECT_EQ(KDBC_LoadFile(db.get(), "missing/none.dbc"), 0);
    DbcLoadReport r;
    ASSERT_EQ(KDBC_GetLoadReport(db.get(), &r), 1);
    EXPECT_EQ(r.nDamagedLines, 0u) << "a file that could not be opened was not read at all";
    EXPECT_EQ(r.nLines, 0u);
    // A null report or a null handle yields 0 instead of a report.
    EXPECT_EQ(KDBC_GetLoadReport(db.get(), nullptr), 0);
    EXPECT_EQ(KDBC_GetLoadReport(nullptr, &r), 0);
    // A handle that never loaded anything already answers with an empty report.
    kt::Db fresh = kt::makeDb();
    ASSERT_EQ(KDBC_GetLoadReport(fresh.get(), &r), 1);
    EXPECT_EQ(r.nReadLines, 0u);
}

// A caller built when the report was 40 bytes long hands in 40 bytes: the
// plain call never writes past them, the sized one writes what it is asked.
TEST_F(KemsigLoadReport, TheReportIsWrittenOnlyAsFarAsTheCallerSays)
{
    // Both encodings read these two short words as text: the file's doubt is told.
    const std::string doubtful = "BO_ 256 M: 8 ECU\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" X\nCM_ BO_ 256 \"\xD0\xB4\xD0\xB0\";\n";
    kt::writeFile("doubt.dbc", doubtful);
    ASSERT_EQ(KDBC_LoadFile(db.get(), "doubt.dbc"), 1);

    // Eight spare bytes past the struct, all 0xA5, reveal any write past the end.
    unsigned char area[sizeof(DbcLoadReport) + 8];
    std::memset(area, 0xA5, sizeof area);
    ASSERT_EQ(KDBC_GetLoadReport(db.get(), reinterpret_cast<DbcLoadReport *>(area)), 1);
    // Every byte from nEncodingDoubtLine on, the spare ones included, must keep 0xA5 after the
    // plain call.
    for (size_t i = offsetof(DbcLoadReport, nEncodingDoubtLine); i < sizeof area; ++i)
        ASSERT_EQ(area[i], 0xA5) << "byte " << i << " written past the 40-byte report";

    std::memset(area, 0xA5, sizeof area);
    // Asked for 12 bytes, the sized call must leave byte 12 onward untouched.
    ASSERT_EQ(KDBC_GetLoadReportSized(db.get(), reinterpret_cast<DbcLoadReport *>(area), 12), 1);
    for (size_t i = 12; i < sizeof area; ++i)
        ASSERT_EQ(area[i], 0xA5) << "byte " << i << " written past the 12 bytes asked for";

    DbcLoadReport whole;
    std::memset(&whole, 0, sizeof whole);
    // Given the full size, the sized call also fills nEncodingDoubtLine.
    ASSERT_EQ(KDBC_GetLoadReportSized(db.get(), &whole, sizeof whole), 1);
    EXPECT_EQ(whole.nEncodingDoubtLine, 3u);
    // A null report or handle gives 0 here too.
    EXPECT_EQ(KDBC_GetLoadReportSized(db.get(), nullptr, sizeof whole), 0);
    EXPECT_EQ(KDBC_GetLoadReportSized(nullptr, &whole, sizeof whole), 0);
}

namespace {

const char kSig[] = " SG_ A : 0|8@1+ (1,0) [0|255] \"\" X\n";

std::string manySignals(int n)
{
    std::string t = "BO_ 100 Wide: 64 ECU\n";
    for (int i = 0; i < n; ++i)
        t += " SG_ S" + std::to_string(i) + " : " + std::to_string(i % 512) + "|1@1+ (1,0) [0|1] \"\" X\n";
    return t + "BO_ 200 Next: 8 ECU\n" + kSig;
}

// 1000 lines: messages M1 to M500, each with one signal, keyed 1 to 500.
std::string fiveHundredMessages()
{
    std::string t;
    for (int i = 1; i <= 500; ++i)
        t += "BO_ " + std::to_string(i) + " M" + std::to_string(i) + ": 8 ECU\n" + kSig;
    return t;
}

} // namespace

// Every line of a file is read or counted, and a line that failed leaves
// nothing behind: one small file per case, with what the report says and
// what the table holds after it.
TEST_F(KemsigLoadReport, EveryLineIsReadOrCounted)
{
    struct Case {
        const char *label;
        std::string text;
        uint32_t lines, read, damaged, first;
        // The expected messages in index order, each with its signal count. An empty list stands
        // for the 500-message case, which is checked by count alone.
        std::vector<std::pair<std::string, uint32_t>> messages; // name, signal count
    } cases[] = {
        {"a stray quote in comments after the messages",
         std::string("BO_ 100 Panel: 8 ECU\n") + kSig +
             "CM_ BO_ 100 \"Diagonal 7\" panel\";\n"
             "CM_ SG_ 100 A \"ok\";\n"
             "BA_ \"GenMsgCycleTime\" BO_ 100 10;\n"
             "VAL_ 100 A 1 \"one\" ;\n"
             "CM_ SG_ 100 A \"12\" wide\";\n",
         7, 4, 2, 3, {{"Panel", 1}}},
        {"a stray quote in a general comment before the messages",
         "CM_ \"Released 2024, 3.5\" display\";\n" + fiveHundredMessages() + "CM_ \"a 2\" gap\";\n", 1002, 1000, 2, 1,
         {}},
        {"a text left open up to the next statement",
         std::string("CM_ BO_ 100 \"never closed\n") + "BO_ 100 M: 8 ECU\n" + kSig + "CM_ SG_ 100 A \"x\" y\";\n" +
             "  free text\"\n",
         5, 2, 3, 1, {{"M", 1}}},
        {"a comment over several lines is read, each of its lines",
         std::string("BO_ 100 M: 8 ECU\n") + kSig + "CM_ BO_ 100 \"first line\n\nsecond line\";\nCM_ SG_ 100 A \"y\";\n",
         6, 6, 0, 0, {{"M", 1}}},
        {"CR-only line ends", "BO_ 100 M: 8 ECU\r SG_ A : 0|8@1+ (1,0) [0|255] \"\" X\rBO_ 200 N: 8 ECU\r" + std::string(kSig),
         4, 4, 0, 0, {{"M", 1}, {"N", 1}}},
        {"mixed line ends", "BO_ 100 M: 8 ECU\r\n SG_ A : 0|8@1+ (1,0) [0|255] \"\" X\rBO_ 200 N: 8 ECU\n" + std::string(kSig) + "\r\n",
         5, 4, 0, 0, {{"M", 1}, {"N", 1}}},
        {"a message line that does not parse leaves no message",
         std::string("BO_ 0 Zero: 8 ECU\n") + kSig + "BO_ garbage\n" + kSig + "BO_ 999 Big: 80 ECU\n" + kSig +
             "BO_ 300 NoSender: 8\n" + kSig,
         8, 2, 6, 3, {{"Zero", 1}}},
        {"signal lines past the 256 a message holds", manySignals(300), 303, 259, 44, 258, {{"Wide", 256}, {"Next", 1}}},
        {"blanks between byte order and sign",
         "BO_ 100 M: 8 ECU\n SG_ A : 0|8@ 1+ (1,0) [0|255] \"\" X\n SG_ B : 8|8@0 - (1,0) [0|255] \"\" X\n"
         " SG_ C : 16|8 @ 1 + (1,0) [0|255] \"\" X\n",
         4, 4, 0, 0, {{"M", 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const DbcLoadReport r = load(c.text);
        EXPECT_EQ(r.nLines, c.lines);
        EXPECT_EQ(r.nReadLines, c.read);
        EXPECT_EQ(r.nDamagedLines, c.damaged);
        EXPECT_EQ(r.nFirstDamagedLine, c.first);
        // Only the five-hundred-message case lists no messages.
        if (c.messages.empty()) {
            EXPECT_EQ(KDBC_GetMessageCount(db.get()), 500u);
            continue;
        }
        ASSERT_EQ(KDBC_GetMessageCount(db.get()), uint32_t(c.messages.size()));
        auto m = kt::newMessage();
        for (uint32_t i = 0; i < c.messages.size(); ++i) {
            ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), i, m.get()), 1);
            EXPECT_EQ(m->strName, c.messages[i].first);
            EXPECT_EQ(m->nSignalCount, c.messages[i].second);
            // No message kept may be longer than 64 bytes, which is why the 80-byte line in the
            // parse case leaves nothing.
            EXPECT_LE(m->nSize, 64u);
        }
    }
}

// The comment and value table that follow a stray quote are read.
TEST_F(KemsigLoadReport, TextsAfterAStrayQuoteAreRead)
{
    // The stray-quote comment on the message is damaged and sets no comment, but the CM_ SG_ and
    // VAL_ lines after it are still applied.
    load(std::string("BO_ 100 Panel: 8 ECU\n") + kSig + "CM_ BO_ 100 \"Diagonal 7\" panel\";\nCM_ SG_ 100 A \"ok\";\n" +
         "VAL_ 100 A 1 \"one\" ;\n");
    auto m = kt::newMessage();
    ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, m.get()), 1);
    EXPECT_STREQ(m->strComment, "");
    EXPECT_STREQ(m->sSignals[0].strComment, "ok");
    EXPECT_EQ(KDBC_GetValDescPairCount(db.get(), 100, "A"), 1u);
}
