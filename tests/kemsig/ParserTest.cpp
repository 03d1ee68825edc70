// DBC file reading: line kinds, field cutting, numbers, text conversion and
// the refusal of fields that the records cannot hold.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>

#include "tests/kemsig/KemsigTestUtil.h"
#include "tests/support/TempWorkDir.h"

using namespace kemsig;

namespace {

// Loads DBC text through a file, as the exported function does.
class KemsigParser : public WorkDirTest
{
protected:
    kt::Db db = kt::makeDb();
    std::unique_ptr<DbcMessage> msg = kt::newMessage();

    void load(const std::string &text, const char *name = "t.dbc")
    {
        kt::writeFile(name, text);
        ASSERT_EQ(KDBC_LoadFile(db.get(), name), 1);
    }
    uint32_t count() { return KDBC_GetMessageCount(db.get()); }
    const DbcMessage &at(uint32_t i)
    {
        EXPECT_EQ(KDBC_GetMessageByIndex(db.get(), i, msg.get()), 1);
        return *msg;
    }
};

const char kHead[] = "BO_ 256 Msg: 8 Node\n";

} // namespace

TEST(KemsigFields, TakeFieldFindsTheDelimitersInOrder)
{
    std::string_view f;
    size_t pos = 3;
    ASSERT_TRUE(LineFields::takeField("BO_ 100 Msg: 8 X", 0, ' ', ' ', f, pos));
    EXPECT_EQ(f, "100");
    EXPECT_EQ(pos, 7u) << "the closing space can open the next field";
    ASSERT_TRUE(LineFields::takeField("BO_ 100 Msg: 8 X", pos, ' ', ':', f, pos));
    EXPECT_EQ(f, "Msg");
    pos = 42;
    EXPECT_FALSE(LineFields::takeField("a (1,2", 0, '(', ')', f, pos));
    EXPECT_FALSE(LineFields::takeField("a 1,2)", 0, '(', ')', f, pos));
    EXPECT_EQ(pos, 42u) << "a failed cut leaves the position";
    ASSERT_TRUE(LineFields::takeField("\"\" x", 0, '"', '"', f, pos));
    EXPECT_EQ(f, "");
}

TEST(KemsigFields, ReadsUnsignedWith32BitSemantics)
{
    struct Case {
        const char *text;
        uint32_t value;
    } cases[] = {
        {"100", 100},
        {"  42xyz", 42},
        {"+7", 7},
        {"-1", 0xFFFFFFFFu},
        {"-2", 0xFFFFFFFEu},
        {"2147483904", 0x80000100u},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu},
        {"99999999999999999999", 0xFFFFFFFFu},
        {"abc", 0},
        {"", 0},
        {"0000000000000000000000000000000123", 0}, // only the first 31 characters count
        {"000000000000000000000000000012345", 123},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LineFields::readUnsigned(c.text), c.value) << '"' << c.text << '"';
}

TEST(KemsigFields, ReadsNumbersInClassicNotationWhateverTheLocale)
{
    struct Case {
        const char *text;
        double value;
    } cases[] = {
        {"1.5e3", 1500},   {"0x10", 0},     {" -0.25", -0.25}, {"+2", 2},   {".5", 0.5},
        {"1.", 1},         {"1e", 1},       {"3.5abc", 3.5},   {"abc", 0},  {"", 0},
        {"-", 0},          {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL}, {"1e-400", 0}, {"12,5", 12},
    };
    // A caller that switched the C locale to one with a decimal comma must
    // not change how numbers read.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const auto &c : cases)
        EXPECT_EQ(LineFields::readNumber(c.text), c.value) << '"' << c.text << '"';
    std::setlocale(LC_NUMERIC, before.c_str());
}

TEST_F(KemsigParser, ReadsMessagesSignalsCommentsAndValues)
{
    load("VERSION \"\"\n"
         "\n"
         "BO_ 256 Engine: 8 ECU\n"
         " SG_ Speed : 0|16@1+ (0.1,0) [0|6553.5] \"km/h\" Dash,Gw\n"
         " SG_ Temp m3 : 16|8@1- (0.5,-10) [-10|117.5] \"V\" X\n"
         " SG_ Mux M : 31|4@0+ (1,0) [0|15] \"\" X\n"
         "BO_ 2147484672 Ext: 64 ECU\n"
         " SG_ Big : 7|64@0- (1E-3,+5) [-1.5e3|1.5E3] \"Nm\" X\n"
         "CM_ BO_ 256 \"engine frame\";\n"
         "CM_ SG_ 256 Temp \"coolant\";\n"
         "CM_ SG_ 2147484672 Big \"torque\";\n"
         "CM_ \"general comment\";\n"
         "CM_ BU_ ECU \"node\";\n"
         "VAL_ 256 Mux 0 \"Zero\" 1 \"One\" 2 \"Two words\" ;\n");
    ASSERT_EQ(count(), 2u);
    const DbcMessage &a = at(0);
    EXPECT_EQ(a.nID, 256u);
    EXPECT_EQ(a.nSize, 8u);
    EXPECT_EQ(a.nExtend, 0);
    EXPECT_STREQ(a.strName, "Engine");
    EXPECT_STREQ(a.strComment, "engine frame");
    ASSERT_EQ(a.nSignalCount, 3u);
    const DbcSignal &speed = a.sSignals[0];
    EXPECT_STREQ(speed.strName, "Speed");
    EXPECT_EQ(speed.nStartBit, 0);
    EXPECT_EQ(speed.nLen, 16);
    EXPECT_EQ(speed.isMotorola, 0);
    EXPECT_EQ(speed.isSigned, 0);
    EXPECT_DOUBLE_EQ(speed.nFactor, 0.1);
    EXPECT_DOUBLE_EQ(speed.nMax, 6553.5);
    EXPECT_STREQ(speed.unit, "km/h");
    EXPECT_EQ(speed.multiplexerType, KDBC_MUX_NONE);
    const DbcSignal &temp = a.sSignals[1];
    EXPECT_EQ(temp.multiplexerType, KDBC_MUX_MULTIPLEXED);
    EXPECT_EQ(temp.multiplexerValue, 3);
    EXPECT_EQ(temp.isSigned, 1);
    EXPECT_DOUBLE_EQ(temp.nFactor, 0.5);
    EXPECT_DOUBLE_EQ(temp.nOffset, -10);
    EXPECT_DOUBLE_EQ(temp.nMin, -10);
    EXPECT_STREQ(temp.unit, "V");
    EXPECT_STREQ(temp.strComment, "coolant");
    const DbcSignal &mux = a.sSignals[2];
    EXPECT_EQ(mux.multiplexerType, KDBC_MUX_SWITCH);
    EXPECT_EQ(mux.isMotorola, 1);

    const DbcMessage &b = at(1);
    EXPECT_EQ(b.nID, 0x80000400u) << "an extended id is kept whole";
    EXPECT_EQ(b.nExtend, 1);
    EXPECT_EQ(b.nSize, 64u);
    ASSERT_EQ(b.nSignalCount, 1u);
    EXPECT_DOUBLE_EQ(b.sSignals[0].nFactor, 0.001);
    EXPECT_DOUBLE_EQ(b.sSignals[0].nOffset, 5);
    EXPECT_DOUBLE_EQ(b.sSignals[0].nMin, -1500);
    EXPECT_STREQ(b.sSignals[0].strComment, "torque");

    ASSERT_EQ(KDBC_GetValDescPairCount(db.get(), 256, "Mux"), 3u);
    DbcValDescPair pairs[16];
    ASSERT_EQ(KDBC_GetValDescPair(db.get(), 256, "Mux", pairs, 16), 3u);
    EXPECT_EQ(pairs[2].value, 2);
    EXPECT_STREQ(pairs[2].text, "Two words");
}

// One line after a good message line, and what it leaves in the table.
TEST_F(KemsigParser, BoLineGrammar)
{
    struct Case {
        const char *bo;
        uint32_t size;
        uint32_t signals; // of the one SG_ line that follows
    } cases[] = {
        {"BO_ 100 Msg: 8 Node", 8, 1},
        {"BO_ 100 Msg: 8", 0, 0},     // no space after the size
        {"BO_ 100 Msg: 8 ", 8, 1},    // a trailing blank is enough
        {"BO_ 100 Big: 65 X", 0, 0},  // longer than any frame
        {"BO_ 100 Big: 80 X", 0, 0},
        {"BO_ 100 Msg 8 X", 0, 0},    // no colon
        {"BO_ garbage", 0, 0},
    };
    for (const auto &c : cases) {
        load(std::string(c.bo) + "\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" X\n");
        SCOPED_TRACE(c.bo);
        if (c.size == 0) {
            EXPECT_EQ(count(), 0u) << "a message line that does not parse leaves nothing";
            continue;
        }
        ASSERT_EQ(count(), 1u);
        EXPECT_EQ(at(0).nSize, c.size);
        EXPECT_EQ(at(0).nSignalCount, c.signals);
        EXPECT_EQ(at(0).nID, 100u);
    }
    // Nor does it replace a message of the same key read before it.
    load("BO_ 0 Zero: 8 ECU\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" X\nBO_ garbage\nBO_ 0 Broken: 99 X\n");
    ASSERT_EQ(count(), 1u);
    EXPECT_STREQ(at(0).strName, "Zero");
    EXPECT_EQ(at(0).nSignalCount, 1u);
}

TEST_F(KemsigParser, SgLineGrammar)
{
    struct Case {
        const char *sg;
        bool parses;
        int32_t start, len;
        uint8_t mux;
        int32_t muxValue = 0;
    } cases[] = {
        {" SG_ S : 0|8@1+ (1,0) [0|255] \"\" X", true, 0, 8, 0},
        {"SG_ S : 0|8@1+ (1,0) [0|255] \"\" X", true, 0, 8, 0},
        {"\tSG_ S : 0|8@1+ (1,0) [0|255] \"\" X", true, 0, 8, 0},  // tab-indented, as some tools write
        {"\tSG_\tS\t:\t16|8@1+\t(1,0)\t[0|255]\t\"\"\tX", true, 16, 8, 0}, // tabs between every field
        {" SG_  S  :  0|8@1+  (1,0)  [0|255]  \"\"  X", true, 0, 8, 0},
        {" SG_ S : 0|8@1+(1,0) [0|255] \"\" X", true, 0, 8, 0}, // no blank before the factor
        // An "m" or "M" after the colon (unit, receivers) is no multiplexer mark.
        {" SG_ S : 0|8@1+ (1,0) [0|255] \"km\" X:Y", true, 0, 8, 0},
        {" SG_ T : 24|16@1+ (1,0) [0|65535] \"mm:ss\" X", true, 24, 16, 0},
        {" SG_ T : 24|16@1+ (1,0) [0|65535] \"MB:s\" X", true, 24, 16, 0},
        // Aligned columns: blanks between the name (or the mark) and the colon.
        {" SG_ Speed      : 16|8@1+ (1,0) [0|255] \"\" X", true, 16, 8, 0},
        {" SG_ Ch1 m1     : 8|8@1+ (1,0) [0|255] \"\" X", true, 8, 8, 1, 1},
        {" SG_ Ch12 m12   :  40|4@1+ (1,0) [0|15] \"mm:ss\" X", true, 40, 4, 1, 12},
        {" SG_ Sel M      :  4|4@1+ (1,0) [0|15] \"\" X", true, 4, 4, 2},
        // A mark is "M", or "m" and the switch value in decimal digits (with
        // an "M" after them for a cascaded switch); anything else is no mark.
        {" SG_ Sub m7M : 4|4@1+ (1,0) [0|15] \"\" X", true, 4, 4, 1, 7},
        {" SG_ S m007 : 8|8@1+ (1,0) [0|255] \"\" X", true, 8, 8, 1, 7},
        {" SG_ S m1a : 8|8@1+ (1,0) [0|255] \"\" X", false, 0, 0, 0},
        {" SG_ S m : 8|8@1+ (1,0) [0|255] \"\" X", false, 0, 0, 0},
        {" SG_ S mx : 8|8@1+ (1,0) [0|255] \"\" X", false, 0, 0, 0},
        {" SG_ S m-1 : 8|8@1+ (1,0) [0|255] \"\" X", false, 0, 0, 0},
        {" SG_ S m4294967296 : 8|8@1+ (1,0) [0|255] \"\" X", false, 0, 0, 0},
        {" SG_ S Mm2 : 8|8@1+ (1,0) [0|255] \"\" X", false, 0, 0, 0},
        {" SG_ S X : 8|8@1+ (1,0) [0|255] \"\" X", false, 0, 0, 0},
        {" SG_ S:12|4@1+ (1,0) [0|1] \"\" X", true, 12, 4, 0}, // name against its colon
        {" SG_ S: 12|4@1+ (1,0) [0|1] \"\" X", true, 12, 4, 0},
        {" SG_ S 0|8@1+ (1,0) [0|255] \"\" X", false, 0, 0, 0},  // no colon at all
        {" SG_ S : 0|8@1+x (1,0) [0|255] \"\" X", false, 0, 0, 0},  // order and sign must be two characters
        {" SG_ S : 0|8@1+ (1,0) [0|255] X", false, 0, 0, 0},        // no unit
        {" SG_ S : 0|8@1+ (1,0) [0|255] \"unit", false, 0, 0, 0},   // unclosed unit
        {" SG_ S : 0|64@1+ (1,0) [0|1] \"\" X", true, 0, 64, 0},
        {" SG_ S : 0|65@1+ (1,0) [0|1] \"\" X", false, 0, 0, 0},    // longer than the raw value
        {" SG_ S : -1|8@1+ (1,0) [0|1] \"\" X", false, 0, 0, 0},    // start bit below 0
        {" SG_ S : 4294967295|8@1+ (1,0) [0|1] \"\" X", false, 0, 0, 0},
        {" SG_ S : 2147483648|8@1+ (1,0) [0|1] \"\" X", false, 0, 0, 0},
        // Start bit and length are bit counts, without a sign.
        {" SG_ S : +5|2@1+ (1,0) [0|3] \"\" X", false, 0, 0, 0},
        {" SG_ S : 5|+2@1+ (1,0) [0|3] \"\" X", false, 0, 0, 0},
        // A signal without a name.
        {" SG_  : 0|8@1+ (1,0) [0|255] \"\" X", false, 0, 0, 0},
        {" SG_ : 0|8@1+ (1,0) [0|255] \"\" X", false, 0, 0, 0},
    };
    for (const auto &c : cases) {
        load(std::string(kHead) + c.sg + "\n");
        SCOPED_TRACE(c.sg);
        ASSERT_EQ(at(0).nSignalCount, c.parses ? 1u : 0u);
        if (!c.parses)
            continue;
        const DbcSignal &s = msg->sSignals[0];
        EXPECT_EQ(s.multiplexerType, c.mux);
        EXPECT_EQ(s.multiplexerValue, c.muxValue);
        EXPECT_EQ(s.nStartBit, c.start);
        EXPECT_EQ(s.nLen, c.len);
        EXPECT_EQ(std::string(s.strName).find_first_of(" :"), std::string::npos) << s.strName;
    }
}

// A field past the message's stated data is counted as a damaged line and
// kept (both peers load it): a frame long enough to carry its bits decodes
// it, a frame of the stated size leaves it undecoded.
TEST_F(KemsigParser, FieldsPastTheMessageDataAreKeptAndCounted)
{
    struct Case {
        const char *sg;
        bool inside; // the field lies inside the 8 bytes the message states
    } cases[] = {
        {" SG_ S : 56|8@1+ (1,0) [0|1] \"\" X", true}, // ends at the last bit
        {" SG_ S : 57|8@1+ (1,0) [0|1] \"\" X", false},
        {" SG_ S : 0|64@0+ (1,0) [0|1] \"\" X", false},
        {" SG_ S : 7|64@0+ (1,0) [0|1] \"\" X", true},
        {" SG_ S : 63|8@0+ (1,0) [0|1] \"\" X", true},
        {" SG_ S : 63|9@0+ (1,0) [0|1] \"\" X", false},
        {" SG_ S : 56|1@0+ (1,0) [0|1] \"\" X", true},
        {" SG_ S : 59|4@0- (1,0) [0|1] \"\" X", true},
        {" SG_ S : 58|4@0- (1,0) [0|1] \"\" X", false},
        {" SG_ S : 100|4@0- (1,0) [0|1] \"\" X", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sg);
        load(std::string(kHead) + c.sg + "\n");
        DbcLoadReport r;
        ASSERT_EQ(KDBC_GetLoadReport(db.get(), &r), 1);
        EXPECT_EQ(r.nDamagedLines, c.inside ? 0u : 1u);
        EXPECT_EQ(r.nFirstDamagedLine, c.inside ? 0u : 2u);
        EXPECT_EQ(r.nReadLines, c.inside ? 2u : 1u);
        ASSERT_EQ(at(0).nSignalCount, 1u) << "kept either way";
        DbcSignal s = msg->sSignals[0];
        // Every bit set: the field's raw value is all ones wherever it lies.
        KCAN_CANFD_OBJ f;
        std::memset(&f, 0, sizeof f);
        f.ID = 256;
        std::memset(f.Data, 0xFF, sizeof f.Data);
        const uint64_t ones = s.nLen == 64 ? ~0ull : (1ull << s.nLen) - 1;
        for (uint8_t len : {uint8_t(8), uint8_t(64)}) {
            f.DataLen = len;
            auto out = kt::newMessage();
            ASSERT_EQ(KDBC_Decode(db.get(), &f, 1, out.get()), 0);
            EXPECT_EQ(out->sSignals[0].nRawValue, len == 64 || c.inside ? ones : 0u) << int(len) << " bytes";
        }
    }
}

TEST_F(KemsigParser, StopsAt256SignalsPerMessage)
{
    std::string text = kHead;
    for (int i = 0; i < 300; ++i)
        text += " SG_ S" + std::to_string(i) + " : 0|1@1+ (1,0) [0|1] \"\" X\n";
    text += "BO_ 257 Next: 8 Node\n SG_ T : 0|1@1+ (1,0) [0|1] \"\" X\n";
    load(text);
    ASSERT_EQ(count(), 2u);
    EXPECT_EQ(at(0).nSignalCount, 256u);
    EXPECT_STREQ(msg->sSignals[255].strName, "S255");
    EXPECT_EQ(at(1).nSignalCount, 1u) << "the next message still takes its signals";
}

TEST_F(KemsigParser, SignalsJoinTheLastGoodMessageAcrossOtherLines)
{
    load("BO_ 1 A: 8 N\n"
         " SG_ S1 : 0|8@1+ (1,0) [0|1] \"\" X\n"
         "CM_ BO_ 1 \"c\";\n"
         "\n"
         "   \n"
         "VAL_ 1 S1 0 \"z\" ;\n"
         "BA_ \"GenMsgCycleTime\" BO_ 1 100;\n"
         " SG_ S2 : 8|8@1+ (1,0) [0|1] \"\" X\n"
         "BO_ 1 B: 4 N\n"
         " SG_ S3 : 0|8@1+ (1,0) [0|1] \"\" X\n");
    ASSERT_EQ(count(), 1u) << "the first message of a key is kept, a later one is cut";
    EXPECT_STREQ(at(0).strName, "A");
    EXPECT_EQ(msg->nSignalCount, 2u);
    EXPECT_STREQ(msg->strComment, "c") << "comments attach after the whole file";

    load("BO_ 1 A: 8 N\n SG_ S1 : 0|8@1+ (1,0) [0|1] \"\" X\nCM_ BO_ 1 \"c\";\n\n SG_ S2 : 8|8@1+ (1,0) [0|1] \"\" X\n");
    EXPECT_EQ(at(0).nSignalCount, 2u);
}

// An escaped quote inside a text is a quote of the text, wherever texts
// stand (both peers read 'say "hi" now').
TEST_F(KemsigParser, EscapedQuotesReadAsQuotes)
{
    load("BO_ 100 M: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|255] \"in\\\"\" X\n"
         "CM_ BO_ 100 \"a \\\"b\\\"\";\nCM_ SG_ 100 A \"say \\\"hi\\\" now\";\n"
         "VAL_ 100 A 1 \"the \\\"one\\\"\" 2 \"two\" ;\n");
    ASSERT_EQ(count(), 1u);
    EXPECT_STREQ(at(0).strComment, "a \"b\"");
    EXPECT_STREQ(msg->sSignals[0].unit, "in\"");
    EXPECT_STREQ(msg->sSignals[0].strComment, "say \"hi\" now");
    DbcValDescPair p[2];
    ASSERT_EQ(KDBC_GetValDescPair(db.get(), 100, "A", p, 2), 2u);
    EXPECT_STREQ(p[0].text, "the \"one\"");
    EXPECT_STREQ(p[1].text, "two");
}

// Two value tables for one signal: the last line holds whole, count and
// pairs alike (cantools keeps the last).
TEST_F(KemsigParser, TheLastValueTableOfASignalHolds)
{
    load(std::string(kHead) + " SG_ S : 0|8@1+ (1,0) [0|255] \"\" X\n"
         "VAL_ 256 S 1 \"one\" 2 \"two\" 3 \"three\" ;\nVAL_ 256 S 5 \"five\" ;\nVAL_ 256 S 7 bad ;\n");
    EXPECT_EQ(KDBC_GetValDescPairCount(db.get(), 256, "S"), 1u);
    DbcValDescPair p[4];
    std::memset(p, 0, sizeof p);
    EXPECT_EQ(KDBC_GetValDescPair(db.get(), 256, "S", p, 4), 1u);
    EXPECT_EQ(p[0].value, 5);
    EXPECT_STREQ(p[0].text, "five") << "a line that does not parse replaces nothing";
    EXPECT_STREQ(p[1].text, "");

    // The later line holds also where it writes the frame's identifier in
    // another form (bit 30 beside it, or bit 31 on an extended frame's),
    // and the table is found by either form.
    const struct {
        const char *label;
        const char *head;
        const char *first;
        const char *later;
        uint32_t lookups[2];
    } spellings[] = {
        {"standard, bit 30 beside", "BO_ 256 M: 8 X\n", "256", "1073742080", {256, 1073742080}},
        {"standard, bit 30 first", "BO_ 256 M: 8 X\n", "1073742080", "256", {256, 1073742080}},
        {"extended, bit 30 beside", "BO_ 2147488000 M: 8 X\n", "2147488000", "3221229824", {2147488000, 3221229824u}},
    };
    for (const auto &c : spellings) {
        SCOPED_TRACE(c.label);
        load(std::string(c.head) + " SG_ S : 0|8@1+ (1,0) [0|255] \"\" X\nVAL_ " + c.first
             + " S 1 \"one\" 2 \"two\" ;\nVAL_ " + c.later + " S 5 \"five\" ;\n");
        for (uint32_t id : c.lookups) {
            std::memset(p, 0, sizeof p);
            EXPECT_EQ(KDBC_GetValDescPairCount(db.get(), id, "S"), 1u) << id;
            ASSERT_EQ(KDBC_GetValDescPair(db.get(), id, "S", p, 4), 1u) << id;
            EXPECT_STREQ(p[0].text, "five") << id;
        }
    }
}

TEST_F(KemsigParser, KeepsFirstBytesOfLongTextsAndSixteenValuePairs)
{
    const std::string longName(200, 'n'), longComment(300, 'c'), longUnit(20, 'u'), longText(200, 't');
    std::string val = "VAL_ 256 S";
    for (int i = 0; i < 20; ++i)
        val += " " + std::to_string(i) + " \"" + (i == 3 ? longText : "v" + std::to_string(i)) + "\"";
    load("BO_ 256 " + longName + ": 8 N\n SG_ " + longName + " : 0|8@1+ (1,0) [0|1] \"" + longUnit +
         "\" X\nCM_ BO_ 256 \"" + longComment + "\";\n" + val + " ;\n");
    EXPECT_EQ(std::string(at(0).strName), longName.substr(0, 127));
    EXPECT_EQ(std::string(msg->strComment), longComment.substr(0, 200));
    EXPECT_EQ(std::string(msg->sSignals[0].strName), longName.substr(0, 127));
    EXPECT_EQ(std::string(msg->sSignals[0].unit), longUnit.substr(0, 10));
    const std::string sigName = longName.substr(0, 127);
    EXPECT_EQ(KDBC_GetValDescPairCount(db.get(), 256, "S"), 16u);
    DbcValDescPair pairs[20];
    EXPECT_EQ(KDBC_GetValDescPair(db.get(), 256, "S", pairs, 20), 16u);
    EXPECT_EQ(pairs[15].value, 15);
    EXPECT_EQ(std::string(pairs[3].text), longText.substr(0, 128));
    EXPECT_EQ(KDBC_GetValDescPair(db.get(), 256, "S", pairs, 5), 5u);
}

TEST_F(KemsigParser, ConvertsCodePage936AndCrLfLines)
{
    // "发动机" (engine) and "温度" (temperature) in GBK, CR LF line ends.
    const std::string name = "\xB7\xA2\xB6\xAF\xBB\xFA";
    const std::string unit = "\xCE\xC2\xB6\xC8";
    load("BO_ 256 Msg: 8 N\r\n SG_ S : 0|8@1+ (1,0) [0|1] \"" + unit + "\" X\r\nCM_ BO_ 256 \"" + name +
         "\";\r\nVAL_ 256 S 1 \"" + name + "\" ;\r\n");
    EXPECT_STREQ(at(0).strComment, "\xE5\x8F\x91\xE5\x8A\xA8\xE6\x9C\xBA");
    EXPECT_STREQ(msg->sSignals[0].unit, "\xE6\xB8\xA9\xE5\xBA\xA6");
    EXPECT_STREQ(msg->strName, "Msg") << "no CR is left in the fields";
    DbcValDescPair p[1];
    ASSERT_EQ(KDBC_GetValDescPair(db.get(), 256, "S", p, 1), 1u);
    EXPECT_STREQ(p[0].text, "\xE5\x8F\x91\xE5\x8A\xA8\xE6\x9C\xBA");
}

TEST_F(KemsigParser, BadBytesAreReplacedAndTheLineGoesOn)
{
    // 0xFF is no GBK lead byte; 0x81 at the end of a line is a lead byte
    // without its trail. Neither may cost the message or its signal.
    load("BO_ 256 M\xFFsg: 8 N\n SG_ S : 0|8@1+ (1,0) [0|1] \"u\x81\" X\nBO_ 257 Tail\x81: 8 N\n"
         "CM_ BO_ 256 \"a\xFF" "b\";\n");
    ASSERT_EQ(count(), 2u);
    EXPECT_STREQ(at(0).strName, "M\xEF\xBF\xBDsg");
    EXPECT_STREQ(msg->strComment, "a\xEF\xBF\xBD" "b");
    ASSERT_EQ(msg->nSignalCount, 1u);
    EXPECT_STREQ(msg->sSignals[0].unit, "u\xEF\xBF\xBD");
    EXPECT_STREQ(at(1).strName, "Tail\xEF\xBF\xBD");
}

TEST_F(KemsigParser, EmbeddedNulEndsTheLineAndLastLineNeedsNoNewline)
{
    using namespace std::string_literals;
    load("BO_ 256 Msg: 8 N\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" X\0 ignored\n"s +
         " SG_ B : 8|8@1+ (1,0) [0|1] \"\" X");
    ASSERT_EQ(at(0).nSignalCount, 2u);
    EXPECT_STREQ(msg->sSignals[1].strName, "B");
}

TEST_F(KemsigParser, FileThatCannotBeOpenedKeepsMessagesButDropsValues)
{
    load("BO_ 256 Msg: 8 N\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\nVAL_ 256 S 1 \"one\" ;\n");
    ASSERT_EQ(KDBC_GetValDescPairCount(db.get(), 256, "S"), 1u);
    EXPECT_EQ(KDBC_LoadFile(db.get(), "missing/none.dbc"), 0);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(KDBC_GetValDescPairCount(db.get(), 256, "S"), 0u);
    EXPECT_EQ(KDBC_LoadFile(db.get(), nullptr), 0);
}

TEST_F(KemsigParser, CommentsFindTheirMessageAndFirstSignalByName)
{
    load("BO_ 256 Msg: 8 N\n"
         " SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n"
         " SG_ S : 8|8@1+ (1,0) [0|1] \"\" X\n"
         "CM_ SG_ 256 S \"first\";\n"
         "CM_ SG_ 256 S \"second\";\n"
         "CM_ SG_ 256 Nope \"dropped\";\n"
         "CM_ SG_ 999 S \"dropped\";\n"
         "CM_ BO_ 256 \"old\";\n"
         "CM_ BO_ 256 \"new\";\n"
         "CM_ BO_ 256 \"multi\n"
         "line\";\n");
    EXPECT_STREQ(at(0).strComment, "multi\nline") << "the last comment holds, one over two lines too";
    EXPECT_STREQ(msg->sSignals[0].strComment, "second");
    EXPECT_STREQ(msg->sSignals[1].strComment, "");
}

TEST_F(KemsigParser, NeverTouchesTheProcessLocale)
{
    const std::string cBefore = std::setlocale(LC_ALL, nullptr);
    const std::string cppBefore = std::locale().name();
    load("BO_ 256 \xB7\xA2: 8 N\n SG_ S : 0|8@1+ (1.5,0) [0|1] \"\" X\n");
    EXPECT_DOUBLE_EQ(at(0).sSignals[0].nFactor, 1.5);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), cBefore);
    EXPECT_EQ(std::locale().name(), cppBefore);
}

TEST_F(KemsigParser, ReadsUtf8FilesAsUtf8WithOrWithoutByteOrderMark)
{
    // "温度" (temperature) and "发动机" (engine) written in UTF-8, as most
    // open-source databases are; read as code page 936 they would come out
    // garbled.
    const std::string unit = "\xE6\xB8\xA9\xE5\xBA\xA6";
    const std::string name = "\xE5\x8F\x91\xE5\x8A\xA8\xE6\x9C\xBA";
    const std::string body = "BO_ 256 Msg: 8 N\n SG_ S : 0|8@1+ (1,0) [0|1] \"" + unit + "\" X\nCM_ BO_ 256 \"" +
                             name + "\";\nVAL_ 256 S 1 \"" + name + "\" ;\n";
    for (const std::string &bom : {std::string(), std::string("\xEF\xBB\xBF")}) {
        SCOPED_TRACE(bom.empty() ? "without byte-order mark" : "with byte-order mark");
        load(bom + body);
        ASSERT_EQ(count(), 1u);
        EXPECT_STREQ(at(0).strComment, name.c_str());
        EXPECT_STREQ(msg->strName, "Msg");
        ASSERT_EQ(msg->nSignalCount, 1u);
        EXPECT_STREQ(msg->sSignals[0].unit, unit.c_str());
        DbcValDescPair p[1];
        ASSERT_EQ(KDBC_GetValDescPair(db.get(), 256, "S", p, 1), 1u);
        EXPECT_STREQ(p[0].text, name.c_str());
    }
    // A byte-order mark in front of the first BO_ line does not cost it.
    load("\xEF\xBB\xBF" "BO_ 300 First: 8 N\n");
    ASSERT_EQ(count(), 1u);
    EXPECT_STREQ(at(0).strName, "First");
}

TEST_F(KemsigParser, FileThatIsNotUtf8IsStillReadAsCodePage936)
{
    // One UTF-8 text elsewhere in the file does not make a GBK file UTF-8:
    // the whole file decides, and that one text keeps its own encoding.
    // "温度" in GBK next to a UTF-8 "℃".
    load("BO_ 256 Msg: 8 N\n SG_ S : 0|8@1+ (1,0) [0|1] \"\xCE\xC2\xB6\xC8\" X\n"
         "CM_ BO_ 256 \"\xE2\x84\x83\";\n");
    EXPECT_STREQ(at(0).sSignals[0].unit, "\xE6\xB8\xA9\xE5\xBA\xA6");
    EXPECT_STREQ(msg->strComment, "\xE2\x84\x83") << "the UTF-8 text read as written";
    DbcLoadReport r;
    ASSERT_EQ(KDBC_GetLoadReport(db.get(), &r), 1);
    EXPECT_EQ(r.nEncoding, uint32_t(KDBC_ENCODING_GBK));
    EXPECT_EQ(r.nBadBytes, 0u);
}

TEST_F(KemsigParser, ReadsSignalValueTypes)
{
    load("BO_ 256 Msg: 8 N\n"
         " SG_ F : 0|32@1- (1,0) [0|0] \"\" X\n"
         " SG_ I : 32|16@1+ (1,0) [0|0] \"\" X\n"
         " SG_ G : 48|16@1+ (1,0) [0|0] \"\" X\n"
         "BO_ 2147483905 Ext: 8 N\n"
         " SG_ D : 7|64@0- (1,0) [0|0] \"\" X\n"
         "SIG_VALTYPE_ 256 F : 1;\n"
         "SIG_VALTYPE_ 256 G: 0;\n"
         "SIG_VALTYPE_ 2147483905 D : 2;\n"
         "SIG_VALTYPE_ 256 Missing : 1;\n"
         "SIG_VALTYPE_ 999 F : 1;\n");
    ASSERT_EQ(count(), 2u);
    ASSERT_EQ(at(0).nSignalCount, 3u);
    EXPECT_EQ(msg->sSignals[0].valType, 1) << "IEEE single";
    EXPECT_EQ(msg->sSignals[1].valType, 0) << "no line: integer";
    EXPECT_EQ(msg->sSignals[2].valType, 0) << "0 is the integer kind";
    EXPECT_EQ(at(1).sSignals[0].valType, 2) << "IEEE double";
}

// Any run of blanks and tabs separates two fields, in every line kind, as
// tools that align their columns write them; blanks inside quoted texts are
// text. With one blank per field the same file reads the same.
TEST_F(KemsigParser, AnyRunOfBlanksAndTabsSeparatesFields)
{
    struct Case {
        const char *label;
        const char *sep;  // between fields
        const char *lead; // before a SG_ keyword
    } cases[] = {
        {"one blank", " ", " "},
        {"two blanks", "  ", " "},
        {"tab", "\t", "\t"},
        {"blanks and tabs", " \t  ", "\t "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string s = c.sep;
        load("BO_" + s + "869" + s + "DSU_CRUISE" + s + ":" + s + "7" + s + "DSU\n" + c.lead + "SG_" + s +
             "Mode" + s + ":" + s + "0|8@1+" + s + "(1,0)" + s + "[0|255]" + s + "\"deg  C\"" + s + "X\n" + c.lead +
             "SG_" + s + "F" + s + ":" + s + "8|32@1-" + s + "(0.5,1)" + s + "[0|0]" + s + "\"\"" + s + "X\n" +
             "CM_" + s + "BO_" + s + "869" + s + "\"cruise  state\";\n" + "CM_" + s + "SG_" + s + "869" + s +
             "Mode" + s + "\"assist\tmode\";\n" + "VAL_" + s + "869" + s + "Mode" + s + "0" + s +
             "\"steering assist off\"" + s + "2" + s + "\"two  blanks\"" + s + "128" + s + "\"mid sensitivity\"" + s +
             ";\n" + "SIG_VALTYPE_" + s + "869" + s + "F" + s + ":" + s + "1" + s + ";\n");
        ASSERT_EQ(count(), 1u);
        const DbcMessage &m = at(0);
        EXPECT_STREQ(m.strName, "DSU_CRUISE") << "no blank before the colon stays in the name";
        EXPECT_EQ(m.nID, 869u);
        EXPECT_EQ(m.nSize, 7u);
        EXPECT_STREQ(m.strComment, "cruise  state");
        ASSERT_EQ(m.nSignalCount, 2u);
        EXPECT_STREQ(m.sSignals[0].strName, "Mode");
        EXPECT_STREQ(m.sSignals[0].unit, "deg  C");
        EXPECT_STREQ(m.sSignals[0].strComment, "assist\tmode");
        EXPECT_EQ(m.sSignals[1].nStartBit, 8);
        EXPECT_EQ(m.sSignals[1].isSigned, 1);
        EXPECT_DOUBLE_EQ(m.sSignals[1].nOffset, 1);
        EXPECT_EQ(m.sSignals[1].valType, KDBC_VALTYPE_FLOAT);
        DbcValDescPair p[4];
        ASSERT_EQ(KDBC_GetValDescPair(db.get(), 869, "Mode", p, 4), 3u);
        EXPECT_EQ(p[0].value, 0);
        EXPECT_STREQ(p[0].text, "steering assist off");
        EXPECT_EQ(p[1].value, 2) << "no empty field is read as a value";
        EXPECT_STREQ(p[1].text, "two  blanks");
        EXPECT_EQ(p[2].value, 128);
        EXPECT_STREQ(p[2].text, "mid sensitivity");
    }
}

// A message line whose name stands apart from its colon, or whose size
// stands against it.
TEST_F(KemsigParser, MessageNameNeverKeepsTheBlanksBeforeItsColon)
{
    struct Case {
        const char *bo;
        const char *name;
        uint32_t size;
    } cases[] = {
        {"BO_ 869 DSU_CRUISE : 7 DSU", "DSU_CRUISE", 7},
        {"BO_ 869 DSU_CRUISE   :   7   DSU", "DSU_CRUISE", 7},
        {"BO_ 869 DSU_CRUISE:7 DSU", "DSU_CRUISE", 7},
        {"BO_ 869 DSU_CRUISE\t:\t7\tDSU", "DSU_CRUISE", 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bo);
        load(std::string(c.bo) + "\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" X\n");
        ASSERT_EQ(count(), 1u);
        EXPECT_STREQ(at(0).strName, c.name);
        EXPECT_EQ(msg->nSize, c.size);
        EXPECT_EQ(msg->nSignalCount, 1u);
    }
}

// A line as tools write it is parsed where it stands, one with tabs or runs
// of blanks after being brought into that form: both give the same records.
TEST_F(KemsigParser, LinesAsWrittenAndLinesWithTabsReadAlike)
{
    const char *lines[] = {
        "BO_ 2147483905 Name : 8 ECU",
        " SG_ Plain : 0|8@1+ (0.5,-10) [-10|117.5] \"V\" GW",
        " SG_ Sel M : 8|4@0+ (1,0) [0|15] \"\" GW",
        " SG_ Sub m1M : 12|4@1- (1,0) [0|15] \"mm:ss\" GW",
        " SG_ Val m2 : 16|8@1+ (1,0) [0|255] \"say \\\"x\\\"\" GW",
        "CM_ BO_ 2147483905 \"a: b  c\";",
        "CM_ SG_ 2147483905 Plain \"p \\\"q\\\"\";",
        "VAL_ 2147483905 Sel 0 \"Off\" 1 \"On: yes\" ;",
        "SIG_VALTYPE_ 2147483905 Val : 1;",
    };
    std::string written, tabbed;
    for (const char *l : lines) {
        written += std::string(l) + "\n";
        std::string t(l);
        t.insert(t.find(' ', t.find_first_not_of(' ')), "\t ");
        tabbed += t + "\r\n";
    }
    auto read = [this](const std::string &text, const char *name, DbcValDescPair (&p)[2], DbcLoadReport &r) {
        load(text, name);
        EXPECT_EQ(KDBC_GetLoadReport(db.get(), &r), 1);
        std::memset(p, 0, sizeof p);
        EXPECT_EQ(KDBC_GetValDescPair(db.get(), 2147483905u, "Sel", p, 2), 2u);
        auto m = kt::newMessage();
        EXPECT_EQ(KDBC_GetMessageByIndex(db.get(), 0, m.get()), 1);
        return m;
    };
    DbcValDescPair pa[2], pb[2];
    DbcLoadReport ra, rb;
    auto a = read(written, "a.dbc", pa, ra);
    auto b = read(tabbed, "b.dbc", pb, rb);
    EXPECT_EQ(ra.nReadLines, 9u);
    EXPECT_EQ(ra.nDamagedLines, 0u);
    EXPECT_EQ(ra.nExtMuxLines, 1u) << "the cascaded switch, written with a blank before its colon";
    EXPECT_EQ(rb.nReadLines, ra.nReadLines);
    EXPECT_EQ(rb.nDamagedLines, 0u);
    EXPECT_EQ(rb.nExtMuxLines, 1u);
    ASSERT_EQ(a->nSignalCount, 4u);
    EXPECT_STREQ(a->strName, "Name");
    EXPECT_STREQ(a->strComment, "a: b  c");
    EXPECT_STREQ(a->sSignals[0].strComment, "p \"q\"");
    EXPECT_STREQ(a->sSignals[3].unit, "say \"x\"");
    EXPECT_EQ(a->sSignals[3].valType, 1);
    EXPECT_STREQ(pa[1].text, "On: yes");
    EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(DbcMessage)), 0) << "the same record either way";
    EXPECT_EQ(std::memcmp(pa, pb, sizeof pa), 0);
}
