// The encoding of a DBC file, decided from the whole file by one rule:
// whole files in UTF-8 (with and without byte-order mark), code page 936
// (GBK, also behind a byte-order mark) and code page 1252, each read into
// the UTF-8 texts it holds, and every byte the encoding cannot decode
// counted. The texts are held against Python's codecs decoding the same
// bytes (the values fixed below).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

#include "kemsig/src/FileEncoding.h"
#include "tests/kemsig/KemsigTestUtil.h"
#include "tests/support/TempWorkDir.h"

using namespace kemsig;

namespace {

// The bytes of UTF-8 text in another encoding.
std::string encode(const std::string &utf8, const char *to)
{
    iconv_t cd = iconv_open(to, "UTF-8");
    EXPECT_NE(cd, iconv_t(-1)) << to;
    std::string out(utf8.size() * 4 + 4, '\0');
    char *src = const_cast<char *>(utf8.data());
    size_t srcLeft = utf8.size(), dstLeft = out.size();
    char *dst = &out[0];
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    EXPECT_NE(r, size_t(-1)) << "every text of the fixture exists in " << to;
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

// One DBC file with its texts in the places kemsig reads texts: message
// and signal comments, units and value descriptions.
struct Texts {
    const char *msgComment;
    const char *unitA;
    const char *unitB;
    const char *sigComment;
    const char *value0;
    const char *value1;
};

std::string dbcFile(const Texts &t)
{
    return std::string("VERSION \"\"\r\n\r\nNS_ :\r\n\tCM_\r\n\r\nBS_:\r\n\r\nBU_: ECU GW\r\n\r\n") +
           "BO_ 256 Engine: 8 ECU\r\n"
           " SG_ Speed : 0|16@1+ (0.1,0) [0|6553.5] \"" + t.unitA + "\" GW\r\n"
           " SG_ Temp : 16|8@1- (1,-40) [-40|215] \"" + t.unitB + "\" GW\r\n"
           " SG_ State : 24|2@1+ (1,0) [0|3] \"\" GW\r\n"
           "\r\n"
           "CM_ BO_ 256 \"" + t.msgComment + "\";\r\n"
           "CM_ SG_ 256 State \"" + t.sigComment + "\";\r\n"
           "VAL_ 256 State 0 \"" + t.value0 + "\" 1 \"" + t.value1 + "\" ;\r\n";
}

class KemsigFileEncoding : public WorkDirTest
{
};

} // namespace

TEST_F(KemsigFileEncoding, WholeFilesOfEachEncodingReadTheirTexts)
{
    struct Case {
        const char *label;
        const char *encoding; // iconv name of the file's bytes, null for UTF-8
        bool bom;
        uint32_t expected;    // KDBC_ENCODING_*
        Texts texts;          // UTF-8
    } cases[] = {
        {"UTF-8, Chinese and unit symbols", nullptr, false, KDBC_ENCODING_UTF8,
         {"发动机控制器", "°C", "µs", "冷却液温度传感器", "关闭", "打开"}},
        {"UTF-8 with byte-order mark", nullptr, true, KDBC_ENCODING_UTF8_BOM,
         {"发动机控制器", "°C", "µs", "冷却液温度传感器", "关闭", "打开"}},
        {"UTF-8, unit symbols only", nullptr, false, KDBC_ENCODING_UTF8, {"engine", "°C", "µs", "state", "off", "on"}},
        {"UTF-8, German and Greek", nullptr, false, KDBC_ENCODING_UTF8,
         {"Motorsteuerung", "°/s", "Ω", "Zustand für Räder", "Größe", "μs"}},
        // The GBK bytes of these words are well-formed UTF-8 as well: D7 B4
        // CC AC and C4 A3 CA BD read as "״̬" and "ģʽ", pairs no European
        // text holds.
        {"GBK, short words that are valid UTF-8", "GBK", false, KDBC_ENCODING_GBK,
         {"状态", "", "", "模式", "状态", "模式"}},
        {"GBK, short words", "GBK", false, KDBC_ENCODING_GBK, {"温度", "℃", "", "速度", "关", "开"}},
        // Valid UTF-8 as well, as Greek and Cyrillic signs of old: "ϵͳ",
        // "ѧϰ", "һ".
        {"GBK, short words that are Greek and Cyrillic in UTF-8", "GBK", false, KDBC_ENCODING_GBK,
         {"系统", "", "", "学习", "一", "系统"}},
        {"GBK, long texts", "GBK", false, KDBC_ENCODING_GBK,
         {"发动机控制器报文,周期十毫秒", "℃", "千克", "冷却液温度传感器的当前状态", "传感器故障,请检查线束",
          "正常工作,数值有效"}},
        {"code page 1252, German texts and units", "CP1252", false, KDBC_ENCODING_CP1252,
         {"Öltemperatur des Motors", "°C", "°/s", "Drehzahl für Räder", "Größe außer Betrieb", "µs gültig"}},
        {"code page 1252, a unit alone", "CP1252", false, KDBC_ENCODING_CP1252, {"engine", "°C", "", "state", "off", "on"}},
        {"code page 1252, one word", "CP1252", false, KDBC_ENCODING_CP1252, {"Motor", "", "", "für", "aus", "an"}},
        {"ASCII", nullptr, false, KDBC_ENCODING_ASCII, {"engine", "rpm", "C", "state", "off", "on"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string utf8 = dbcFile(c.texts);
        std::string bytes = c.encoding ? encode(utf8, c.encoding) : utf8;
        if (c.bom)
            bytes = "\xEF\xBB\xBF" + bytes;
        EXPECT_EQ(uint32_t(detectEncoding(bytes)), c.expected);

        kt::writeFile("enc.dbc", bytes);
        kt::Db db = kt::makeDb();
        ASSERT_EQ(KDBC_LoadFile(db.get(), "enc.dbc"), 1);
        DbcLoadReport report;
        ASSERT_EQ(KDBC_GetLoadReport(db.get(), &report), 1);
        EXPECT_EQ(report.nEncoding, c.expected);
        EXPECT_EQ(report.nDamagedLines, 0u);
        EXPECT_EQ(report.nBadBytes, 0u);
        auto m = kt::newMessage();
        ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, m.get()), 1);
        EXPECT_STREQ(m->strName, "Engine");
        EXPECT_STREQ(m->strComment, c.texts.msgComment);
        ASSERT_EQ(m->nSignalCount, 3u);
        EXPECT_STREQ(m->sSignals[0].unit, c.texts.unitA);
        EXPECT_STREQ(m->sSignals[1].unit, c.texts.unitB);
        EXPECT_STREQ(m->sSignals[2].strComment, c.texts.sigComment);
        DbcValDescPair p[2];
        ASSERT_EQ(KDBC_GetValDescPair(db.get(), 256, "State", p, 2), 2u);
        EXPECT_STREQ(p[0].text, c.texts.value0);
        EXPECT_STREQ(p[1].text, c.texts.value1);
    }
}

// A file whose only text is one short word: real Greek, Cyrillic and Latin
// words read as UTF-8; GBK words whose bytes form two-byte UTF-8 of signs
// no European text is written in read as GBK.
TEST_F(KemsigFileEncoding, OneShortTextAloneInAFile)
{
    struct Case {
        const char *word; // UTF-8
        const char *encoding;
        uint32_t expected;
    } cases[] = {
        {"系统", "GBK", KDBC_ENCODING_GBK},        // "ϵͳ"
        {"学习", "GBK", KDBC_ENCODING_GBK},        // "ѧϰ"
        {"一", "GBK", KDBC_ENCODING_GBK},          // "һ"
        {"没有", "GBK", KDBC_ENCODING_GBK},        // C3 BB D3 D0: D0 ends no sequence
        {"状态", "GBK", KDBC_ENCODING_GBK},        // "״̬"
        {"写位", "GBK", KDBC_ENCODING_GBK},        // "дλ": a word of two scripts
        // Characters no living orthography writes.
        {"图", "GBK", KDBC_ENCODING_GBK},          // "ͼ", archaic Greek
        {"学", "GBK", KDBC_ENCODING_GBK},          // "ѧ", historic Cyrillic
        {"系", "GBK", KDBC_ENCODING_GBK},          // "ϵ", a Greek sign beyond the letters
        {"Температура", nullptr, KDBC_ENCODING_UTF8},
        {"да", nullptr, KDBC_ENCODING_UTF8},
        {"θερμοκρασία", nullptr, KDBC_ENCODING_UTF8},
        {"μs", nullptr, KDBC_ENCODING_UTF8},
        {"Ω", nullptr, KDBC_ENCODING_UTF8},
        {"Größe", nullptr, KDBC_ENCODING_UTF8},
        {"Ёмкость", nullptr, KDBC_ENCODING_UTF8},
        {"Łódź", nullptr, KDBC_ENCODING_UTF8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        const std::string utf8 = std::string("BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\nCM_ SG_ 1 S \"") +
                                 c.word + "\";\n";
        const std::string bytes = c.encoding ? encode(utf8, c.encoding) : utf8;
        // The comment as the bytes read in UTF-8: the word itself, or what
        // its GBK bytes form.
        const bool asBytes = c.encoding && c.expected == KDBC_ENCODING_UTF8;
        const std::string word = asBytes ? encode(c.word, c.encoding) : c.word;
        ASSERT_TRUE(isUtf8(word));
        kt::writeFile("one.dbc", bytes);
        kt::Db db = kt::makeDb();
        ASSERT_EQ(KDBC_LoadFile(db.get(), "one.dbc"), 1);
        DbcLoadReport report;
        ASSERT_EQ(KDBC_GetLoadReport(db.get(), &report), 1);
        EXPECT_EQ(report.nEncoding, c.expected);
        auto m = kt::newMessage();
        ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, m.get()), 1);
        ASSERT_EQ(m->nSignalCount, 1u);
        EXPECT_EQ(std::string(m->sSignals[0].strComment), word);
        EXPECT_EQ(report.nBadBytes, 0u);
    }
}

// The rule, case by case: each body in a comment of a small file (behind a
// UTF-8 byte-order mark where the case says), with the encoding the rule
// takes, the comment's text and the bytes that encoding cannot decode,
// counted on the line that holds them. Texts and counts are those of
// Python's codecs decoding the body in that encoding with errors replaced
// (UTF-8: one U+FFFD for each longest start of a sequence that breaks off;
// GBK and code page 1252: one for each byte that begins no character).
TEST_F(KemsigFileEncoding, EachFileReadsAsPythonDecodesItsBytes)
{
    struct Case {
        const char *label;
        const char *body;
        bool bom;
        uint32_t encoding;
        const char *text; // UTF-8
        uint32_t badBytes;
    } cases[] = {
        {"UTF-8, German", "Motorsteuerger\xC3\xA4t f\xC3\xBCr Gr\xC3\xB6\xC3\x9F" "e", false, KDBC_ENCODING_UTF8, "Motorsteuerger\xC3\xA4t f\xC3\xBCr Gr\xC3\xB6\xC3\x9F" "e", 0},
        {"UTF-8, German and a modifier apostrophe", "Motorsteuerger\xC3\xA4t \xCA\xBC", false, KDBC_ENCODING_UTF8, "Motorsteuerger\xC3\xA4t \xCA\xBC", 0},
        {"UTF-8, German and Hungarian", "Motorsteuerger\xC3\xA4t, F\xC5\xB1t\xC3\xA9s", false, KDBC_ENCODING_UTF8, "Motorsteuerger\xC3\xA4t, F\xC5\xB1t\xC3\xA9s", 0},
        {"UTF-8, Chinese, short", "\xE6\xB0\xB4\xE6\xB8\xA9", false, KDBC_ENCODING_UTF8, "\xE6\xB0\xB4\xE6\xB8\xA9", 0},
        {"UTF-8, Chinese, long", "\xE5\x8F\x91\xE5\x8A\xA8\xE6\x9C\xBA\xE5\x86\xB7\xE5\x8D\xB4\xE6\xB6\xB2\xE6\xB8\xA9\xE5\xBA\xA6\xE4\xBC\xA0\xE6\x84\x9F\xE5\x99\xA8\xE7\x9A\x84\xE5\xBD\x93\xE5\x89\x8D\xE8\xAF\xBB\xE6\x95\xB0,\xE6\xAF\x8F\xE5\x8D\x81\xE6\xAF\xAB\xE7\xA7\x92\xE5\x8F\x91\xE9\x80\x81\xE4\xB8\x80\xE6\xAC\xA1,\xE8\xB6\x85\xE5\x87\xBA\xE8\x8C\x83\xE5\x9B\xB4\xE6\x97\xB6\xE7\xBD\xAE\xE4\xB8\xBA\xE6\x97\xA0\xE6\x95\x88\xE5\x80\xBC", false, KDBC_ENCODING_UTF8, "\xE5\x8F\x91\xE5\x8A\xA8\xE6\x9C\xBA\xE5\x86\xB7\xE5\x8D\xB4\xE6\xB6\xB2\xE6\xB8\xA9\xE5\xBA\xA6\xE4\xBC\xA0\xE6\x84\x9F\xE5\x99\xA8\xE7\x9A\x84\xE5\xBD\x93\xE5\x89\x8D\xE8\xAF\xBB\xE6\x95\xB0,\xE6\xAF\x8F\xE5\x8D\x81\xE6\xAF\xAB\xE7\xA7\x92\xE5\x8F\x91\xE9\x80\x81\xE4\xB8\x80\xE6\xAC\xA1,\xE8\xB6\x85\xE5\x87\xBA\xE8\x8C\x83\xE5\x9B\xB4\xE6\x97\xB6\xE7\xBD\xAE\xE4\xB8\xBA\xE6\x97\xA0\xE6\x95\x88\xE5\x80\xBC", 0},
        {"UTF-8, unit symbols", "\xC2\xB0" "C \xC2\xB5s \xCE\xA9", false, KDBC_ENCODING_UTF8, "\xC2\xB0" "C \xC2\xB5s \xCE\xA9", 0},
        {"GBK, Chinese", "\xB7\xA2\xB6\xAF\xBB\xFA\xC0\xE4\xC8\xB4\xD2\xBA\xCE\xC2\xB6\xC8\xB4\xAB\xB8\xD0\xC6\xF7", false, KDBC_ENCODING_GBK, "\xE5\x8F\x91\xE5\x8A\xA8\xE6\x9C\xBA\xE5\x86\xB7\xE5\x8D\xB4\xE6\xB6\xB2\xE6\xB8\xA9\xE5\xBA\xA6\xE4\xBC\xA0\xE6\x84\x9F\xE5\x99\xA8", 0},
        {"GBK, a unit", "\xA1\xE6", false, KDBC_ENCODING_GBK, "\xE2\x84\x83", 0},
        {"GBK words that are well-formed UTF-8", "\xD7\xB4\xCC\xAC \xC4\xA3\xCA\xBD", false, KDBC_ENCODING_GBK, "\xE7\x8A\xB6\xE6\x80\x81 \xE6\xA8\xA1\xE5\xBC\x8F", 0},
        {"GBK word that is Cyrillic in UTF-8", "\xD2\xBB", false, KDBC_ENCODING_GBK, "\xE4\xB8\x80", 0},
        {"UTF-8, Russian", "\xD0\xA2\xD0\xB5\xD0\xBC\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB0\xD1\x82\xD1\x83\xD1\x80\xD0\xB0", false, KDBC_ENCODING_UTF8, "\xD0\xA2\xD0\xB5\xD0\xBC\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB0\xD1\x82\xD1\x83\xD1\x80\xD0\xB0", 0},
        {"UTF-8 behind a BOM", "\xE6\xB0\xB4\xE6\xB8\xA9 Gr\xC3\xB6\xC3\x9F" "e", true, KDBC_ENCODING_UTF8_BOM, "\xE6\xB0\xB4\xE6\xB8\xA9 Gr\xC3\xB6\xC3\x9F" "e", 0},
        {"GBK behind a BOM", "\xB7\xA2\xB6\xAF\xBB\xFA\xCE\xC2\xB6\xC8", true, KDBC_ENCODING_GBK_BOM, "\xE5\x8F\x91\xE5\x8A\xA8\xE6\x9C\xBA\xE6\xB8\xA9\xE5\xBA\xA6", 0},
        {"GBK behind a BOM, a byte no character begins", "\xCE\xC2\xB6\xC8\xFF\xCB\xD9\xB6\xC8", true, KDBC_ENCODING_GBK_BOM, "\xE6\xB8\xA9\xE5\xBA\xA6\xEF\xBF\xBD\xE9\x80\x9F\xE5\xBA\xA6", 1},
        {"UTF-8 with a stray code page 1252 byte", "Gr\xC3\xB6\xC3\x9F" "e f\xC3\xBCr R\xC3\xA4" "der \xB0" "C", false, KDBC_ENCODING_UTF8, "Gr\xC3\xB6\xC3\x9F" "e f\xC3\xBCr R\xC3\xA4" "der \xEF\xBF\xBD" "C", 1},
        {"UTF-8 with stray bytes, behind a BOM", "\xB0 Gr\xC3\xB6\xC3\x9F" "e \xFC", true, KDBC_ENCODING_UTF8_BOM, "\xEF\xBF\xBD Gr\xC3\xB6\xC3\x9F" "e \xEF\xBF\xBD", 2},
        {"UTF-8 with a stray byte beside a character", "Gr\xC3\xB6\xC3\x9F\xB0", false, KDBC_ENCODING_GBK, "Gr\xE6\x9E\x9A\xE8\x84\xBD\xEF\xBF\xBD", 1},
        {"GBK of well-formed UTF-8 but for a lone lead byte", "\xD6\xB5 \x81@", false, KDBC_ENCODING_UTF8, "\xD6\xB5 \xEF\xBF\xBD@", 1},
        // Chinese in UTF-8 that lost a byte is no GBK text: the broken
        // character is counted, the others read as written.
        {"UTF-8 cut inside its last character", "\xE6\xB0\xB4\xE6\xB8\xA9\xE6\xB0\xB4\xE6\xB8\xA9\xE6\xB8", false, KDBC_ENCODING_UTF8, "\xE6\xB0\xB4\xE6\xB8\xA9\xE6\xB0\xB4\xE6\xB8\xA9\xEF\xBF\xBD", 2},
        {"GBK with bytes no character begins", "\xCE\xC2\xB6\xC8\xFF\xCB\xD9\xB6\xC8\x81 x", false, KDBC_ENCODING_GBK, "\xE6\xB8\xA9\xE5\xBA\xA6\xEF\xBF\xBD\xE9\x80\x9F\xE5\xBA\xA6\xEF\xBF\xBD x", 2},
        {"UTF-8 and GBK mixed", "\xC3\xA4\xCE\xC2\xB6\xC8", false, KDBC_ENCODING_GBK, "\xE7\x9B\xB2\xE6\xB8\xA9\xE5\xBA\xA6", 0},
        {"code page 1252, German", "\xD6ltemperatur f\xFCr R\xE4" "der \xB0" "C, Gr\xF6\xDF" "e", false, KDBC_ENCODING_CP1252, "\xC3\x96ltemperatur f\xC3\xBCr R\xC3\xA4" "der \xC2\xB0" "C, Gr\xC3\xB6\xC3\x9F" "e", 0},
        {"code page 1252, a unit alone", "\xB0" "C", false, KDBC_ENCODING_CP1252, "\xC2\xB0" "C", 0},
        {"code page 1252 byte it leaves undefined", "f\xFCr \x81", false, KDBC_ENCODING_GBK, "f\xE9\xBB\xB5 \xEF\xBF\xBD", 1},
        {"ASCII", "plain text", false, KDBC_ENCODING_ASCII, "plain text", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string file = std::string(c.bom ? "\xEF\xBB\xBF" : "") +
                                 "BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\nCM_ SG_ 1 S \"" + c.body + "\";\n";
        EXPECT_EQ(uint32_t(detectEncoding(file)), c.encoding);
        kt::writeFile("rule.dbc", file);
        kt::Db db = kt::makeDb();
        ASSERT_EQ(KDBC_LoadFile(db.get(), "rule.dbc"), 1);
        DbcLoadReport report;
        ASSERT_EQ(KDBC_GetLoadReport(db.get(), &report), 1);
        EXPECT_EQ(report.nEncoding, c.encoding);
        EXPECT_EQ(report.nBadBytes, c.badBytes);
        EXPECT_EQ(report.nFirstBadByteLine, c.badBytes ? 3u : 0u);
        EXPECT_EQ(report.nDamagedLines, 0u);
        EXPECT_EQ(report.nReadLines, 3u);
        auto m = kt::newMessage();
        ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, m.get()), 1);
        ASSERT_EQ(m->nSignalCount, 1u);
        EXPECT_EQ(std::string(m->sSignals[0].strComment), c.text);
    }
}

// Bad bytes are counted on the lines as the parser cuts them (LF, CR LF or
// CR alone; a line's text ends at a NUL, and what follows it is never read
// or counted), once each, also inside a comment over several lines.
TEST_F(KemsigFileEncoding, BadBytesAreCountedOnTheirLines)
{
    // "温度" in GBK.
    const std::string t = "\xCE\xC2\xB6\xC8";
    const char nulLine[] = "CM_ SG_ 1 S \"x\";\0\xFF\xFF\n";
    const std::string file = "BO_ 1 M: 8 X\r SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\r\n"
                             "CM_ BO_ 1 \"" + t + "\";\r"
                             "CM_ SG_ 1 S \"" + t + "\xFF\n" + t + "\x81\";\n" +
                             std::string(nulLine, sizeof nulLine - 1);
    EXPECT_EQ(detectEncoding(file), FileEncoding::Gbk);
    kt::writeFile("lines.dbc", file);
    kt::Db db = kt::makeDb();
    ASSERT_EQ(KDBC_LoadFile(db.get(), "lines.dbc"), 1);
    DbcLoadReport report;
    ASSERT_EQ(KDBC_GetLoadReport(db.get(), &report), 1);
    EXPECT_EQ(report.nEncoding, uint32_t(KDBC_ENCODING_GBK));
    EXPECT_EQ(report.nBadBytes, 2u);
    EXPECT_EQ(report.nFirstBadByteLine, 4u);
    auto m = kt::newMessage();
    ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, m.get()), 1);
    EXPECT_STREQ(m->strComment, "\xE6\xB8\xA9\xE5\xBA\xA6");
}

TEST(KemsigEncodingRule, LinesDecodeIntoUtf8)
{
    std::string out;
    LineDecoder cp1252(FileEncoding::Cp1252);
    EXPECT_EQ(cp1252.decode("f\xFCr \x80 \x81", out), "f\xC3\xBCr \xE2\x82\xAC \xEF\xBF\xBD")
        << "0x80 is the euro sign, 0x81 is undefined";
    EXPECT_EQ(cp1252.replacedBytes(), 1u);
    LineDecoder utf8(FileEncoding::Utf8);
    EXPECT_EQ(utf8.decode("ok \xE2\x84\x83", out), "ok \xE2\x84\x83");
    EXPECT_EQ(utf8.decode("a\xFF" "b\xE2\x84", out), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD")
        << "a byte that starts no sequence becomes U+FFFD, and so does a sequence cut short";
    EXPECT_EQ(utf8.replacedBytes(), 3u);
    LineDecoder gbk(FileEncoding::Gbk);
    EXPECT_EQ(gbk.decode("\xD7\xB4\xCC\xAC", out), "\xE7\x8A\xB6\xE6\x80\x81");
    EXPECT_EQ(gbk.replacedBytes(), 0u);
    EXPECT_EQ(gbk.decode("\xD7\xB4\x81 \xFF", out), "\xE7\x8A\xB6\xEF\xBF\xBD \xEF\xBF\xBD");
    EXPECT_EQ(gbk.replacedBytes(), 2u);
    const std::string ascii = "BO_ 1 A: 8 X";
    EXPECT_EQ(gbk.decode(ascii, out).data(), ascii.data()) << "ASCII passes uncopied";
}

// Texts of many languages and scripts, each alone in a file (a message
// comment and a value text), short and long: UTF-8 with and without a
// byte-order mark, Chinese also in GBK with and without one. Every text
// reads as written, or the load report tells the file's encoding in doubt.
// With KEMSIG_ENCODING_FIXTURES set the files are written there too.
TEST_F(KemsigFileEncoding, TextsOfEveryScriptReadAsWrittenOrTellTheDoubt)
{
    struct Language {
        const char *name;
        const char *shortText, *longText; // UTF-8
    } languages[] = {
        {"Ukrainian", "ґрунт", "Блок керування двигуном, ґрунтова дорога"},
        {"Kazakh", "қозғалтқыш", "Қозғалтқышты басқару блогы, әйнек тазалағыш"},
        {"Greek with phi", "ϕ", "Γωνία ϕ του τιμονιού σε μοίρες"},
        {"Greek", "μs", "Μονάδα ελέγχου κινητήρα"},
        {"German, combining marks", "fu\xCC\x88r", "Motorsteuergera\xCC\x88t fu\xCC\x88r Ku\xCC\x88hlwasser"},
        {"German", "für", "Motorsteuergerät für Kühlwasser, Öldruck zu groß"},
        {"Hebrew", "מנוע", "יחידת בקרת מנוע, טמפרטורת מים"},
        {"Arabic", "محرك", "وحدة التحكم في المحرك، درجة الحرارة"},
        {"Persian", "موتور", "واحد کنترل موتور، دمای آب"},
        {"Armenian", "շարժիչ", "Շարժիչի կառավարման բլոկ"},
        {"Russian", "да", "Блок управления двигателем"},
        {"Serbian", "ђ", "Управљачка јединица мотора"},
        {"Bulgarian", "ъгъл", "Блок за управление на двигателя"},
        {"Japanese", "エンジン", "エンジン制御ユニットの冷却水温度"},
        {"Korean", "엔진", "엔진 제어 장치 냉각수 온도"},
        {"Thai", "เครื่องยนต์", "หน่วยควบคุมเครื่องยนต์ อุณหภูมิน้ำ"},
        {"Vietnamese", "động cơ", "Bộ điều khiển động cơ, nhiệt độ nước làm mát"},
        {"Hindi", "इंजन", "इंजन नियंत्रण इकाई, शीतलक तापमान"},
        {"Georgian", "ძრავა", "ძრავის მართვის ბლოკი"},
        {"Turkish", "ağ", "Motor kontrol ünitesi, soğutma suyu sıcaklığı"},
        {"Azerbaijani", "ə", "Mühərrikin idarəetmə bloku"},
        {"Polish", "łoś", "Sterownik silnika, temperatura płynu chłodzącego"},
        {"Czech", "ř", "Řídicí jednotka motoru, teplota chladicí kapaliny"},
        {"Hungarian", "fűtés", "Motorvezérlő egység, hűtővíz hőmérséklet"},
        {"Romanian", "și", "Unitatea de control a motorului, temperatură"},
        {"French", "à", "Unité de contrôle du moteur, température élevée"},
        {"Spanish", "año", "Unidad de control del motor, señal de presión"},
        {"Portuguese", "não", "Unidade de controle do motor, pressão do óleo"},
        {"Swedish", "på", "Motorstyrenhet, kylvätsketemperatur för högt"},
        {"Icelandic", "þú", "Vélarstýring, hitastig kælivökva"},
        {"Latvian", "ātrums", "Dzinēja vadības bloks, ģenerators"},
        {"Lithuanian", "ąžuolas", "Variklio valdymo blokas, aušinimo skystis"},
        {"Chinese", "水温", "发动机冷却液温度传感器的当前读数"},
        {"Chinese, words whose GBK bytes are UTF-8", "状态", "系统状态,学习模式"},
        {"Chinese, one character", "一", "一"},
        // "ģʽ" in UTF-8: a Latin letter and a sign, a text in either reading.
        {"Chinese, a word whose GBK bytes are a text in UTF-8", "模式", "模式"},
        {"unit signs", "°C", "Temperatur in °C, Drehzahl in 1/min, Strom in µA"},
    };
    struct Form {
        const char *name;
        const char *encoding; // iconv name, null for UTF-8
        bool bom;
    } forms[] = {{"UTF-8", nullptr, false}, {"UTF-8 BOM", nullptr, true}, {"GBK", "GBK", false}, {"GBK BOM", "GBK", true}};
    const char *dir = std::getenv("KEMSIG_ENCODING_FIXTURES");
    int files = 0, asWritten = 0, doubtTold = 0;
    for (const Language &l : languages) {
        for (const char *text : {l.shortText, l.longText}) {
            for (const Form &f : forms) {
                const bool chinese = std::string(l.name).rfind("Chinese", 0) == 0;
                if (f.encoding && !chinese)
                    continue; // GBK holds the Chinese texts
                SCOPED_TRACE(std::string(l.name) + ", " + f.name + ": " + text);
                const std::string utf8 = std::string("BO_ 256 M: 8 ECU\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" ECU\n") +
                                         "CM_ BO_ 256 \"" + text + "\";\nVAL_ 256 S 1 \"" + text + "\" ;\n";
                const std::string bytes = (f.bom ? "\xEF\xBB\xBF" : "") + (f.encoding ? encode(utf8, f.encoding) : utf8);
                const std::string name = "lang" + std::to_string(files++) + ".dbc";
                kt::writeFile(name, bytes);
                if (dir)
                    kt::writeFile(std::string(dir) + "/" + name, bytes);
                kt::Db db = kt::makeDb();
                ASSERT_EQ(KDBC_LoadFile(db.get(), name.c_str()), 1);
                DbcLoadReport r;
                ASSERT_EQ(KDBC_GetLoadReportSized(db.get(), &r, sizeof r), 1);
                EXPECT_EQ(r.nDamagedLines, 0u);
                EXPECT_EQ(r.nBadBytes, 0u);
                auto m = kt::newMessage();
                ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, m.get()), 1);
                DbcValDescPair p[1];
                std::memset(p, 0, sizeof p);
                KDBC_GetValDescPair(db.get(), 256, "S", p, 1);
                const bool written = m->strComment == std::string(text) && p[0].text == std::string(text);
                asWritten += written;
                doubtTold += r.nEncodingDoubtLine != 0;
                EXPECT_TRUE(written || r.nEncodingDoubtLine == 3u)
                    << "read " << m->strComment << " as encoding " << r.nEncoding << ", no doubt told";
                if (dir)
                    std::printf("%s\t%s\t%s\t%s\tencoding %u\t%s\tdoubt line %u\n", name.c_str(), l.name, f.name,
                                text == l.shortText ? "short" : "long", r.nEncoding, written ? "as written" : m->strComment,
                                r.nEncodingDoubtLine);
            }
        }
    }
    std::printf("encoding table: %d files, %d read as written, %d with the doubt told\n", files, asWritten, doubtTold);
}

namespace {

// A file of message comments, one message for each text (bytes as
// written), with what the loader makes of it.
struct Reading {
    uint32_t encoding = 0;
    uint32_t doubtLine = 0;
    uint32_t badBytes = 0;
    uint32_t badByteLine = 0;
    std::vector<std::string> texts;
};

Reading readTexts(const std::vector<std::string> &written, bool bom = false)
{
    std::string f = bom ? "\xEF\xBB\xBF" : "";
    for (size_t k = 0; k < written.size(); ++k)
        f += "BO_ " + std::to_string(256 + k) + " M" + std::to_string(k) + ": 8 ECU\n";
    for (size_t k = 0; k < written.size(); ++k)
        f += "CM_ BO_ " + std::to_string(256 + k) + " \"" + written[k] + "\";\n";
    kt::Db db = kt::makeDb();
    db->loadText(f);
    DbcLoadReport r;
    std::memset(&r, 0, sizeof r);
    KDBC_GetLoadReportSized(db.get(), &r, sizeof r);
    Reading out;
    out.encoding = r.nEncoding;
    out.doubtLine = r.nEncodingDoubtLine;
    out.badBytes = r.nBadBytes;
    out.badByteLine = r.nFirstBadByteLine;
    auto m = kt::newMessage();
    for (uint32_t k = 0; k < KDBC_GetMessageCount(db.get()); ++k) {
        KDBC_GetMessageByIndex(db.get(), k, m.get());
        out.texts.push_back(m->strComment);
    }
    return out;
}

std::string gbk(const std::string &utf8) { return encode(utf8, "GBK"); }

} // namespace

// The encoding is weighed over every text of the file. A word that mixes
// Latin letters with Cyrillic ones, before or after them, as Russian and
// Serbian engineers write units and bus names, leaves a UTF-8 file UTF-8,
// with nothing in doubt; a GBK file of short words whose UTF-8 reading
// holds such words is GBK only when its other words are no text in UTF-8
// either.
TEST(KemsigEncodingRule, AWordOfTwoScriptsNeverDecidesTheFile)
{
    const std::vector<std::string> russian = {"Напряжение питания", "Блок управления двигателем", "Ток заряда"};
    for (const char *word : {"Uпит", "Iзар", "CANшины", "питU", "зарI", "шиныCAN", "Uпит, В", "напряже\xCC\x81ние",
                             "Сбой Uпит", "Nапон", "Uбак"}) {
        SCOPED_TRACE(word);
        std::vector<std::string> texts = russian;
        texts.push_back(word);
        const Reading r = readTexts(texts);
        EXPECT_EQ(r.encoding, uint32_t(KDBC_ENCODING_UTF8));
        EXPECT_EQ(r.texts, texts);
        EXPECT_EQ(r.doubtLine, 0u);
    }
    // Serbian, the word alone beside texts GBK could read as Chinese too:
    // UTF-8, in doubt ("Сбој" is all GB2312 pairs in GBK).
    for (const std::vector<std::string> &texts : std::vector<std::vector<std::string>>{
             {"Uбак"}, {"бакU"}, {"Nапон"}, {"Сбой", "Uбак"}, {"Сбой", "бакU"}}) {
        SCOPED_TRACE(texts.back());
        const Reading r = readTexts(texts);
        EXPECT_EQ(r.encoding, uint32_t(KDBC_ENCODING_UTF8));
        EXPECT_EQ(r.texts, texts);
        EXPECT_EQ(r.doubtLine, uint32_t(texts.size()) + 1) << "the first text's line";
    }
    // GBK words whose UTF-8 reading mixes scripts: "写位" reads "дλ", "小些"
    // reads "СЩ" (a text), and "小A" reads "СA", Cyrillic before a Latin
    // letter, "A小" the other way round. Beside the unusual "дλ" they make
    // the file GBK, in doubt as "СЩ" is a text too.
    for (const char *beside : {"小A", "A小"}) {
        SCOPED_TRACE(beside);
        const std::vector<std::string> texts = {"写位", "小些", beside};
        const Reading r = readTexts({gbk(texts[0]), gbk(texts[1]), gbk(texts[2])});
        EXPECT_EQ(r.encoding, uint32_t(KDBC_ENCODING_GBK));
        EXPECT_EQ(r.texts, texts);
        EXPECT_EQ(r.doubtLine, 5u) << "the line of \"小些\", a text in UTF-8";
    }
    // A word beside ASCII letters alone decides nothing: "小A" alone is
    // read as written in UTF-8, with the doubt told.
    const Reading alone = readTexts({gbk("小A")});
    EXPECT_EQ(alone.encoding, uint32_t(KDBC_ENCODING_UTF8));
    EXPECT_EQ(alone.doubtLine, 2u);
}

// One GB2312 character alone in a GBK file, whose UTF-8 reading is a
// modifier letter, a Hebrew, Armenian or Cyrillic letter alone, a Hebrew
// point or an archaic Greek sign: read as GBK. A point or a sign no
// orthography writes is no text in UTF-8, and nothing is in doubt; a letter
// alone is one a UTF-8 file may hold ("ʼ", "ب", "א"), and the doubt is told
// on its line.
TEST(KemsigEncodingRule, OneCharacterAloneIsReadAsGbkWhereUtf8MakesNoTextOfIt)
{
    const struct {
        const char *c;
        uint32_t doubtLine;
    } cases[] = {{"水", 2}, {"时", 2}, {"实", 2}, {"式", 2}, {"双", 2}, {"站", 2}, {"值", 0}, {"注", 2}, {"一", 2}, {"系", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.c);
        const Reading r = readTexts({gbk(c.c)});
        EXPECT_EQ(r.encoding, uint32_t(KDBC_ENCODING_GBK));
        EXPECT_EQ(r.texts, std::vector<std::string>{c.c});
        EXPECT_EQ(r.doubtLine, c.doubtLine);
    }
    // "住职" reads "סְ", a Hebrew letter under a point: a mark on no Latin
    // letter, no text.
    const Reading pointed = readTexts({gbk("住职")});
    EXPECT_EQ(pointed.encoding, uint32_t(KDBC_ENCODING_GBK));
    EXPECT_EQ(pointed.texts, std::vector<std::string>{"住职"});
    EXPECT_EQ(pointed.doubtLine, 0u);
    // A modifier letter on a letter is part of its word: Ukrainian "Обʼєм".
    const Reading u = readTexts({"Обʼєм"});
    EXPECT_EQ(u.encoding, uint32_t(KDBC_ENCODING_UTF8));
    EXPECT_EQ(u.texts, std::vector<std::string>{"Обʼєм"});
    // "模式" reads "ģʽ", a modifier on a Latin letter of two bytes: GBK,
    // in doubt.
    const Reading m = readTexts({gbk("模式")});
    EXPECT_EQ(m.encoding, uint32_t(KDBC_ENCODING_GBK));
    EXPECT_EQ(m.texts, std::vector<std::string>{"模式"});
    EXPECT_EQ(m.doubtLine, 2u);
}

// A file merged from two editors: each text keeps its encoding. A UTF-8
// file with one GBK text reads that text in GBK, and a GBK file with one
// UTF-8 text reads that one in UTF-8, with and without a byte-order mark.
TEST(KemsigEncodingRule, AFileOfTwoEncodingsKeepsEachText)
{
    const std::vector<std::string> chinese = {"发动机控制器", "冷却液温度传感器的当前读数", "整车控制器", "水温"};
    const std::vector<std::string> russian = {"Блок управления двигателем", "Напряжение питания", "Uпит"};
    for (bool bom : {false, true}) {
        for (const std::vector<std::string> *base : {&chinese, &russian}) {
            for (const char *odd : {"车身控制模块故障", "档位"}) {
                SCOPED_TRACE(std::string(odd) + " in " + (*base)[0] + (bom ? ", with a mark" : ""));
                std::vector<std::string> texts, written;
                for (size_t k = 0; k < 21; ++k) {
                    texts.push_back(k == 7 ? std::string(odd) : (*base)[k % base->size()]);
                    written.push_back(k == 7 ? gbk(odd) : texts.back());
                }
                const Reading r = readTexts(written, bom);
                EXPECT_EQ(r.encoding, uint32_t(bom ? KDBC_ENCODING_UTF8_BOM : KDBC_ENCODING_UTF8));
                EXPECT_EQ(r.texts, texts);
                EXPECT_EQ(r.badBytes, 0u);
            }
        }
        for (const char *odd : {"车身控制模块故障", "温度", "℃"}) {
            SCOPED_TRACE(std::string(odd) + " in GBK" + (bom ? ", with a mark" : ""));
            std::vector<std::string> texts, written;
            for (size_t k = 0; k < 21; ++k) {
                texts.push_back(k == 7 ? std::string(odd) : chinese[k % chinese.size()]);
                written.push_back(k == 7 ? texts.back() : gbk(texts.back()));
            }
            const Reading r = readTexts(written, bom);
            EXPECT_EQ(r.encoding, uint32_t(bom ? KDBC_ENCODING_GBK_BOM : KDBC_ENCODING_GBK));
            EXPECT_EQ(r.texts, texts);
            EXPECT_EQ(r.badBytes, 0u);
            // "车身控制模块故障" and "温度" in UTF-8 are GBK pairs too: in
            // doubt on their line; "℃" (three bytes) is no GBK.
            EXPECT_EQ(r.doubtLine, std::string(odd) == "℃" ? 0u : 29u);
        }
    }
    // A stray byte beside ASCII is no GBK text: counted on its line.
    const Reading stray = readTexts({"Блок управления", "Temperatur \xB0" "C"});
    EXPECT_EQ(stray.encoding, uint32_t(KDBC_ENCODING_UTF8));
    EXPECT_EQ(stray.texts[1], "Temperatur \xEF\xBF\xBD" "C");
    EXPECT_EQ(stray.badBytes, 1u);
}

// Where the reading of a text depends on the encoding decision, it reads as
// written or the load tells: the doubt on the text's line where the other
// of UTF-8 and GBK reads a text too, its bytes counted as broken on its line
// where neither does. Each file is message comments, one to a line from
// line 2 on (behind a byte-order mark where the case says).
TEST(KemsigEncodingRule, AMisreadIsNeverUntold)
{
    const std::string cut = std::string("\xE5\x8F\x91\xE5\x8A\xA8\xE6\x9C\xBA\xE6\x8E\xA7\xE5\x88") + "\xE5\x99\xA8"; // 发动机控制器, the last byte of 制 lost
    const std::string lead = std::string("\xE5\x8F\x91\xE5\x8A\xA8") + "\x9C\xBA" + "\xE6\x8E\xA7"; // 发动机控 without the lead of 机
    const struct {
        const char *label;
        std::vector<std::string> written;
        bool bom;
        uint32_t encoding;
        std::vector<std::string> read;
        int doubtAt; // the text whose line is in doubt, -1 for none
        uint32_t badBytes;
        int badAt; // the text whose line holds the first broken bytes, -1 for none
    } cases[] = {
        // A comment pasted from a code page 1252 editor into a UTF-8 file:
        // two accented letters side by side are no GBK text ("Gr鲞e",
        // "gem溥") but words of code page 1252, read so; GBK reads their
        // bytes too, so their line is in doubt.
        {"code page 1252 line in UTF-8", {"Motorsteuergerät", "Gr\xF6\xDF" "e gem\xE4\xDF"}, false, KDBC_ENCODING_UTF8,
         {"Motorsteuergerät", "Größe gemäß"}, 1, 0, -1},
        {"code page 1252 line in UTF-8 with units", {"°C", "Größe", "gem\xE4\xDF"}, false, KDBC_ENCODING_UTF8,
         {"°C", "Größe", "gemäß"}, 2, 0, -1},
        // One GBK character inside an ASCII word: UTF-8 reads "AͰB", no
        // text, so the file is weighed and read as GBK.
        {"GBK character inside an ASCII word", {gbk("A桶B")}, false, KDBC_ENCODING_GBK, {"A桶B"}, -1, 0, -1},
        {"GBK characters inside ASCII words", {gbk("发动机"), gbk("A桶B"), gbk("X中Y")}, false, KDBC_ENCODING_GBK,
         {"发动机", "A桶B", "X中Y"}, -1, 0, -1},
        // A letter of another script inside an ASCII word ("AСB") is
        // unusual: GBK, in doubt. A Hebrew point after a Latin letter is no
        // text: GBK, nothing in doubt.
        {"GBK character read as Cyrillic inside an ASCII word", {gbk("A小B")}, false, KDBC_ENCODING_GBK, {"A小B"}, 0, 0, -1},
        {"GBK character read as a Hebrew point inside an ASCII word", {gbk("A帧B")}, false, KDBC_ENCODING_GBK, {"A帧B"}, -1, 0,
         -1},
        // Two code page 1252 letters alone beside UTF-8 that GBK reads as
        // Chinese too ("öö" is "枚枚"): UTF-8; the pair, one hanzi of
        // GB2312 ("鲻"), is read in GBK as a value of one character is, in
        // doubt on its line.
        {"code page 1252 pair alone beside UTF-8 letters", {"öö", "\xF6\xF6"}, false, KDBC_ENCODING_UTF8,
         {"öö", "鲻"}, 1, 0, -1},
        // Chinese in UTF-8 that lost a byte: its other characters read as
        // written, the broken one counted.
        {"UTF-8 Chinese, a trail byte lost", {cut}, false, KDBC_ENCODING_UTF8, {"发动机控\xEF\xBF\xBD器"}, -1, 2, 0},
        {"UTF-8 Chinese, a lead byte lost", {"水温", lead}, false, KDBC_ENCODING_UTF8, {"水温", "发动\xEF\xBF\xBD\xEF\xBF\xBD控"}, -1, 2, 1},
        // One hanzi of GB2312 alone on its line ("按") is GBK, though it
        // may be a UTF-8 character that lost its lead byte ("水"): in doubt.
        {"one UTF-8 character that lost its lead byte", {"水温", "\xB0\xB4"}, false, KDBC_ENCODING_UTF8,
         {"水温", "按"}, 1, 0, -1},
        {"UTF-8 Chinese that lost a byte in a GBK file", {gbk("发动机"), gbk("水温传感器"), cut}, false, KDBC_ENCODING_GBK,
         {"发动机", "水温传感器", "发动机控\xEF\xBF\xBD器"}, -1, 2, 2},
        // Unit signs in UTF-8 beside one GBK text: the signs keep the file
        // UTF-8 and each text is read in its own encoding; as the reading
        // rests on the signs, the first is in doubt. With as many GBK texts
        // as signs the file is GBK ("°F" reads "掳F"), in doubt there.
        {"unit signs beside one GBK line", {"°F", "±5%", gbk("水温传感器")}, false, KDBC_ENCODING_UTF8,
         {"°F", "±5%", "水温传感器"}, 0, 0, -1},
        {"one unit sign beside one GBK line", {"°F", gbk("水温传感器")}, false, KDBC_ENCODING_GBK,
         {"掳F", "水温传感器"}, 0, 0, -1},
        {"a unit sign beside GBK that is well-formed UTF-8", {"°C", gbk("值")}, false, KDBC_ENCODING_GBK, {"掳C", "值"}, 0, 0,
         -1},
        // A letter alone of a two-byte script whose bytes are a hanzi of
        // GB2312 level 1 ("ע" is "注"), or a modifier letter alone: read as
        // GBK, the doubt told on its line. Letters from Arabic on (hanzi of
        // level 2, "ب" is "亘") are read as UTF-8, alone and in words, in
        // doubt.
        {"Arabic letter alone", {"ب"}, false, KDBC_ENCODING_UTF8, {"ب"}, 0, 0, -1},
        {"Arabic word", {"باب"}, false, KDBC_ENCODING_UTF8, {"باب"}, 0, 0, -1},
        {"Syriac letter alone", {"ܡ"}, false, KDBC_ENCODING_UTF8, {"ܡ"}, 0, 0, -1},
        {"Hebrew letter alone", {"x", "ע"}, false, KDBC_ENCODING_GBK, {"x", "注"}, 1, 0, -1},
        {"Armenian letter alone", {"Ա"}, false, KDBC_ENCODING_GBK, {"员"}, 0, 0, -1},
        {"modifier letter alone", {"ʼ"}, false, KDBC_ENCODING_GBK, {"始"}, 0, 0, -1},
        // Behind a byte-order mark too (Chinese tools write one before GBK),
        // a body of UTF-8 read as GBK is read so where UTF-8 reads no text
        // ("ϵ"), but it goes against the mark: in doubt always.
        {"well-formed UTF-8 behind a mark read as GBK", {gbk("系")}, true, KDBC_ENCODING_GBK_BOM, {"系"}, 0, 0, -1},
        {"a letter alone behind a mark read as GBK", {gbk("注")}, true, KDBC_ENCODING_GBK_BOM, {"注"}, 0, 0, -1},
        // The tie: as many runs UTF-8 reads no text of ("ϵ") as runs it
        // reads a text of ("СЩ"): GBK, in doubt on the text's line.
        {"as many runs of no text as of text", {gbk("系"), gbk("小些")}, false, KDBC_ENCODING_GBK, {"系", "小些"}, 1, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const Reading r = readTexts(c.written, c.bom);
        EXPECT_EQ(r.encoding, c.encoding);
        EXPECT_EQ(r.texts, c.read);
        // Text k stands on line written.size() + 1 + k (the messages first).
        auto lineOf = [&c](int k) { return k < 0 ? 0u : uint32_t(c.written.size() + 1 + size_t(k)); };
        EXPECT_EQ(r.doubtLine, lineOf(c.doubtAt));
        EXPECT_EQ(r.badBytes, c.badBytes);
        EXPECT_EQ(r.badByteLine, lineOf(c.badAt));
    }
}

namespace {

// A file of Chinese comments with one value table (signal S of message
// 256), each text written in `gbkTexts` ? GBK : UTF-8, and the values in
// the encoding `valuesGbk` says.
struct TableReading {
    uint32_t encoding = 0;
    uint32_t doubtLine = 0;
    uint32_t badBytes = 0;
    std::vector<std::string> comments, values;
};

TableReading readTable(const std::vector<std::string> &comments, bool commentsGbk, const std::vector<std::string> &values,
                       bool valuesGbk)
{
    std::string f = "VERSION \"\"\n\nBO_ 256 M0: 8 ECU\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" ECU\n";
    for (size_t k = 1; k < comments.size(); ++k)
        f += "BO_ " + std::to_string(256 + k) + " M" + std::to_string(k) + ": 8 ECU\n";
    for (size_t k = 0; k < comments.size(); ++k)
        f += "CM_ BO_ " + std::to_string(256 + k) + " \"" + (commentsGbk ? gbk(comments[k]) : comments[k]) + "\";\n";
    f += "VAL_ 256 S";
    for (size_t k = 0; k < values.size(); ++k)
        f += " " + std::to_string(k) + " \"" + (valuesGbk ? gbk(values[k]) : values[k]) + "\"";
    f += " ;\n";
    kt::Db db = kt::makeDb();
    db->loadText(f);
    DbcLoadReport r;
    std::memset(&r, 0, sizeof r);
    KDBC_GetLoadReportSized(db.get(), &r, sizeof r);
    TableReading out;
    out.encoding = r.nEncoding;
    out.doubtLine = r.nEncodingDoubtLine;
    out.badBytes = r.nBadBytes;
    auto m = kt::newMessage();
    for (uint32_t k = 0; k < KDBC_GetMessageCount(db.get()); ++k) {
        KDBC_GetMessageByIndex(db.get(), k, m.get());
        out.comments.push_back(m->strComment);
    }
    std::vector<DbcValDescPair> pairs(values.size() + 1);
    const uint32_t n = KDBC_GetValDescPair(db.get(), 256, "S", pairs.data(), uint32_t(pairs.size()));
    for (uint32_t k = 0; k < n; ++k)
        out.values.push_back(pairs[k].text);
    return out;
}

} // namespace

// Chinese relay and I/O-module files name channels "1路" … "16路" and
// "第1路", elevator files floors "1楼": their GBK bytes are UTF-8 Latin-1
// signs too ("路" C2 B7 is "·", "楼" C2 A5 is "¥"), which weigh for UTF-8
// only as unit signs where units stand. Such a table among other Chinese
// is GBK however many texts it holds; its line is UTF-8 as a whole
// ("1·" … "16·"), both readings text, so the doubt is told there (not for
// "第1路", no UTF-8). "°C" and "±5%" among UTF-8 texts still weigh as
// signs.
TEST(KemsigEncodingRule, ChannelAndFloorTablesReadAsGbk)
{
    const std::vector<std::string> others = {"继电器模块", "通道状态"};
    for (const char *c : {"路", "楼", "录", "陆", "鲁", "掳", "卤", "碌"}) {
        for (bool nth : {false, true}) {
            SCOPED_TRACE(std::string(nth ? "第1" : "1") + c);
            std::vector<std::string> table;
            for (int k = 1; k <= 16; ++k)
                table.push_back((nth ? "第" : "") + std::to_string(k) + c);
            const TableReading r = readTable(others, true, table, true);
            EXPECT_EQ(r.encoding, uint32_t(KDBC_ENCODING_GBK));
            EXPECT_EQ(r.comments, others);
            EXPECT_EQ(r.values, table);
            EXPECT_EQ(r.doubtLine, nth ? 0u : 8u); // the VAL_ line
        }
    }
    // A body of well-formed UTF-8 read as GBK ("系统" reads "ϵͳ", no text)
    // is in doubt at a unit sign it reads as hanzi ("掳C" for "°C"), and at
    // a line another sign makes a text of in UTF-8 ("1·" for "1路").
    const Reading road = readTexts({gbk("系统"), gbk("1路")});
    EXPECT_EQ(road.encoding, uint32_t(KDBC_ENCODING_GBK));
    EXPECT_EQ(road.texts, (std::vector<std::string>{"系统", "1路"}));
    EXPECT_EQ(road.doubtLine, 4u);
    const Reading degrees = readTexts({gbk("系统"), "\xC2\xB0" "C"});
    EXPECT_EQ(degrees.encoding, uint32_t(KDBC_ENCODING_GBK));
    EXPECT_EQ(degrees.doubtLine, 4u);
    // Unit signs where units stand, beside one GBK text, keep the file UTF-8.
    const TableReading units = readTable({"°F", "±5%", "µs"}, false, {"水温传感器"}, true);
    EXPECT_EQ(units.encoding, uint32_t(KDBC_ENCODING_UTF8));
    EXPECT_EQ(units.comments, (std::vector<std::string>{"°F", "±5%", "µs"}));
    EXPECT_EQ(units.values, std::vector<std::string>{"水温传感器"});
}

// A value of one character in GBK on a line of a UTF-8 file ("0 \"Off\"
// 1 \"开\"") is read in GBK, also where its bytes may be a UTF-8
// character that lost a byte ("开" BF AA) or two code page 1252 letters
// ("鲻" F6 F6): there in doubt on its line, nothing counted as broken.
TEST(KemsigEncodingRule, AOneCharacterGbkValueInAUtf8FileReadsAsGbk)
{
    const std::vector<std::string> utf8 = {"发动机控制器", "水温"};
    const struct {
        const char *value;
        bool doubt;
    } cases[] = {{"开", true}, {"安", true}, {"北", true}, {"鲻", true}, {"中", false}, {"温", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // Written as UTF-8 file text, then the value's bytes in GBK.
        std::string f = "VERSION \"\"\n\nBO_ 256 M0: 8 ECU\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" ECU\nBO_ 257 M1: 8 ECU\n"
                        "CM_ BO_ 256 \"发动机控制器\";\nCM_ BO_ 257 \"水温\";\nVAL_ 256 S 0 \"Off\" 1 \"" +
                        gbk(c.value) + "\" ;\n";
        kt::Db db = kt::makeDb();
        db->loadText(f);
        DbcLoadReport r;
        std::memset(&r, 0, sizeof r);
        KDBC_GetLoadReportSized(db.get(), &r, sizeof r);
        DbcValDescPair pairs[3];
        ASSERT_EQ(KDBC_GetValDescPair(db.get(), 256, "S", pairs, 3), 2u);
        EXPECT_EQ(r.nEncoding, uint32_t(KDBC_ENCODING_UTF8));
        EXPECT_STREQ(pairs[1].text, c.value);
        EXPECT_EQ(r.nBadBytes, 0u);
        EXPECT_EQ(r.nEncodingDoubtLine, c.doubt ? 8u : 0u);
    }
}

// A GBK file whose only Chinese is one character reads it in GBK where
// UTF-8 reads no text ("开" BF AA, "系" "ϵ": in no doubt), or a letter
// beyond the core alphabets alone ("一" is "һ", "时" the modifier "ʱ": in
// doubt, as that letter alone would be); behind a mark, a body of UTF-8
// read as GBK is always in doubt.
TEST(KemsigEncodingRule, OneChineseCharacterAloneInAGbkFile)
{
    const struct {
        const char *text;
        bool doubt;
    } cases[] = {{"时", true}, {"一", true}, {"开", false}, {"系", false}};
    for (bool bom : {false, true})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.text) + (bom ? ", with a mark" : ""));
            const Reading r = readTexts({gbk(c.text)}, bom);
            EXPECT_EQ(r.encoding, uint32_t(bom ? KDBC_ENCODING_GBK_BOM : KDBC_ENCODING_GBK));
            EXPECT_EQ(r.texts, std::vector<std::string>{c.text});
            EXPECT_EQ(r.doubtLine, c.doubt || (bom && c.text != std::string("开")) ? 2u : 0u);
        }
}

// Twins: bytes both encodings read whole as text, with no proof for one.
// A letter from Arabic on alone reads as UTF-8 ("亘" D8 A8 is "ب", "丕" is
// "ا", also between ASCII words), a Latin-1 sign alone as UTF-8 ("路" C2 B7
// is "·", "楼" "¥", a table "1路" … "16路" with no other Chinese): the
// doubt told at the line either way, so that the user may choose.
TEST(KemsigEncodingRule, TwinsAreToldAtTheirLine)
{
    const struct {
        std::vector<std::string> written; // UTF-8 text of the bytes' UTF-8 reading
        std::vector<std::string> gbkReading;
    } cases[] = {
        {{"ب"}, {"亘"}},
        {{"ا"}, {"丕"}},
        {{"Relay ب on"}, {"Relay 亘 on"}},
        {{"·"}, {"路"}},
        {{"¥"}, {"楼"}},
        {{"Copyright ©"}, {"Copyright 漏"}},
    };
    for (bool bom : {false, true})
        for (const auto &c : cases) {
            SCOPED_TRACE(c.written[0] + (bom ? ", with a mark" : ""));
            // The GBK file of the hanzi is these very bytes.
            ASSERT_EQ(gbk(c.gbkReading[0]), c.written[0]);
            const Reading r = readTexts(c.written, bom);
            EXPECT_EQ(r.encoding, uint32_t(bom ? KDBC_ENCODING_UTF8_BOM : KDBC_ENCODING_UTF8));
            EXPECT_EQ(r.texts, c.written);
            EXPECT_EQ(r.doubtLine, 2u);
        }
    std::vector<std::string> table;
    for (int k = 1; k <= 16; ++k)
        table.push_back(std::to_string(k) + "路");
    const TableReading alone = readTable({"Relay"}, false, table, true);
    EXPECT_EQ(alone.encoding, uint32_t(KDBC_ENCODING_UTF8));
    EXPECT_EQ(alone.doubtLine, 6u); // the VAL_ line, "1·" … "16·"
    // A unit sign where units stand is no twin: "°C" alone is UTF-8, in no
    // doubt.
    const Reading degrees = readTexts({"\xC2\xB0" "C"});
    EXPECT_EQ(degrees.encoding, uint32_t(KDBC_ENCODING_UTF8));
    EXPECT_EQ(degrees.doubtLine, 0u);
}

// A GBK file of 1,500 texts (3,000 lines) with one line pasted from a UTF-8 editor reads
// that line in UTF-8: a Latin letter inside an ASCII word ("für" would read
// "f眉r"), Latin letters beside ASCII ones in two places, a Cyrillic word of
// pairs outside GB2312. A character of GBK beyond GB2312 whose bytes are
// UTF-8 too ("蕧" is "ʍ", "褦" "є", "臎" beside an ASCII letter "ě") stays GBK,
// and so does a line one of whose runs UTF-8 reads as no text ("M眉ller 系统"
// is "Müller ϵͳ").
TEST(KemsigEncodingRule, AGbkFileReadsItsOneLineFromAUtf8Editor)
{
    const std::vector<std::string> chinese = {"发动机控制器", "冷却液温度", "整车控制器", "状态", "电池管理系统", "水温"};
    // GBK pairs of GB2312 that make UTF-8 of three bytes by chance, of a
    // block no text is written in ("岢愤甘般靠" reads "᳷߸ʰ㿿"), stay GBK.
    for (const char *ext : {"蕧", "Mode 臎x", "Mode 臎x 1", "褦", "M眉ller 系统", "99岢愤甘般靠"}) {
        SCOPED_TRACE(ext);
        const Reading r = readTexts({gbk("发动机控制器"), gbk(ext)});
        EXPECT_EQ(r.encoding, uint32_t(KDBC_ENCODING_GBK));
        EXPECT_EQ(r.texts, (std::vector<std::string>{"发动机控制器", ext}));
    }
    for (const char *odd : {"Spannung für", "Température élevée", "Напряжение питания", "Größe", "Velocità più alta"}) {
        SCOPED_TRACE(odd);
        std::vector<std::string> texts, written;
        for (size_t k = 0; k < 1500; ++k) {
            texts.push_back(k == 700 ? std::string(odd) : chinese[k % chinese.size()]);
            written.push_back(k == 700 ? texts.back() : gbk(texts.back()));
        }
        const Reading r = readTexts(written);
        EXPECT_EQ(r.encoding, uint32_t(KDBC_ENCODING_GBK));
        EXPECT_EQ(r.texts, texts);
        EXPECT_EQ(r.badBytes, 0u);
    }
}

// Two rules of the weighing shown alone: two lower-case code page 1252
// letters inside a word keep a line of a UTF-8 file from GBK, though their
// bytes are a hanzi of GB2312 ("Gr\xF6\xDF" "e" is "Gr鲞e"): the line is
// read as code page 1252, in doubt (GBK reads it whole); a letter alone
// of another script before a sign in its run ("站路" reads "վ·") weighs as a
// letter alone, so one text beside it ("茅" reads "é") leaves the file GBK.
TEST(KemsigEncodingRule, ALatinPairInAWordAndALoneLetterBeforeASign)
{
    const Reading pair = readTexts({"Motorsteuergerät", "Gr\xF6\xDF" "e"});
    EXPECT_EQ(pair.encoding, uint32_t(KDBC_ENCODING_UTF8));
    EXPECT_EQ(pair.texts, (std::vector<std::string>{"Motorsteuergerät", "Größe"}));
    EXPECT_EQ(pair.badBytes, 0u);
    EXPECT_EQ(pair.doubtLine, 4u);
    const Reading lone = readTexts({gbk("站路"), gbk("茅")});
    EXPECT_EQ(lone.encoding, uint32_t(KDBC_ENCODING_GBK));
    EXPECT_EQ(lone.texts, (std::vector<std::string>{"站路", "茅"}));
    EXPECT_EQ(lone.doubtLine, 4u);
}

// In a GBK file, a hanzi touching ASCII letters ("Lamp前Left" reads
// "LampǰLeft" in UTF-8, "Seat女Driver" "SeatŮDriver") is Chinese: only a
// European word's shape ("Spannung für", "Öltemperatur") proves a line of
// UTF-8, and a line both read as text is told (a sign pasted from a UTF-8
// editor, "Copyright © 2023"). Traditional words whose second byte is
// ASCII ("錯誤" E5 65 D5 60) are GBK, no code page 1252 text.
TEST(KemsigEncodingRule, HanziTouchingAsciiLettersAndEuropeanWordsInAGbkFile)
{
    const std::string chinese = gbk("继电器模块");
    const struct {
        const char *label;
        std::vector<std::string> written;
        uint32_t encoding;
        std::vector<std::string> read;
        int doubtAt;
    } cases[] = {
        {"hanzi touching letters among Chinese", {chinese, gbk("Lamp前Left"), gbk("Seat女Driver")}, KDBC_ENCODING_GBK,
         {"继电器模块", "Lamp前Left", "Seat女Driver"}, 1},
        {"hanzi touching letters alone", {gbk("Lamp前Left")}, KDBC_ENCODING_GBK, {"Lamp前Left"}, 0},
        {"a line of a European word among Chinese", {chinese, "Spannung für Sensor"}, KDBC_ENCODING_GBK,
         {"继电器模块", "Spannung für Sensor"}, -1},
        {"a European word beyond GB2312 in GBK", {chinese, "Öltemperatur hoch"}, KDBC_ENCODING_GBK,
         {"继电器模块", "Öltemperatur hoch"}, -1},
        {"a sign line from a UTF-8 editor", {chinese, "Copyright © 2023"}, KDBC_ENCODING_GBK,
         {"继电器模块", "Copyright 漏 2023"}, 1},
        {"traditional words alone", {gbk("錯誤"), gbk("關閉")}, KDBC_ENCODING_GBK, {"錯誤", "關閉"}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const Reading r = readTexts(c.written);
        EXPECT_EQ(r.encoding, c.encoding);
        EXPECT_EQ(r.texts, c.read);
        EXPECT_EQ(r.doubtLine, c.doubtAt < 0 ? 0u : uint32_t(c.written.size() + 1 + size_t(c.doubtAt)));
        EXPECT_EQ(r.badBytes, 0u);
    }
}

// A line of code page 1252 words in a UTF-8 file (a Western editor's) is
// read as code page 1252 and told at its line where GBK reads it whole
// too; the same bytes among Chinese in a GBK file stay GBK, and Chinese in
// UTF-8 that lost a byte stays as it was read (its broken bytes counted).
TEST(KemsigEncodingRule, ACodePage1252LineInAUtf8FileIsReadSoAndToldAtItsLine)
{
    const std::string utf8Head = "BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\xC2\xB0" "C\" X\n"
                                 "CM_ BO_ 1 \"\xC3\xBC" "ber Temperatur\";\n";
    const std::string gbkHead = "BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n"
                                "CM_ BO_ 1 \"\xB7\xA2\xB6\xAF\xBB\xFA\xBF\xD8\xD6\xC6\xC6\xF7\";\n"; // 发动机控制器
    const struct {
        const char *name;
        std::string file;
        uint32_t encoding;
        const char *comment; // the signal comment, line 4, as read
        uint32_t badBytes;
        uint32_t doubtLine;
    } cases[] = {
        {"Pédale (GBK reads P閐ale too)", utf8Head + "CM_ SG_ 1 S \"P\xE9" "dale\";\n", KDBC_ENCODING_UTF8,
         "P\xC3\xA9" "dale", 0, 4},
        {"Größe, gemäß: pairs in words", utf8Head + "CM_ SG_ 1 S \"Gr\xF6\xDF" "e gem\xE4\xDF\";\n",
         KDBC_ENCODING_UTF8, "Gr\xC3\xB6\xC3\x9F" "e gem\xC3\xA4\xC3\x9F", 0, 2}, // the file rests on "°C"
        {"Öl bei 90°C: a capital, a unit sign", utf8Head + "CM_ SG_ 1 S \"\xD6l bei 90\xB0" "C\";\n",
         KDBC_ENCODING_UTF8, "\xC3\x96l bei 90\xC2\xB0" "C", 0, 4},
        {"Velocità più: no GBK reading whole", utf8Head + "CM_ SG_ 1 S \"Velocit\xE0 pi\xF9\";\n",
         KDBC_ENCODING_UTF8, "Velocit\xC3\xA0 pi\xC3\xB9", 0, 0},
        {"a stray byte is no word: bad", utf8Head + "CM_ SG_ 1 S \"x \xE9 y\";\n", KDBC_ENCODING_UTF8,
         "x \xEF\xBF\xBD y", 1, 0},
        {"GBK file, same bytes among Chinese: GBK", gbkHead + "CM_ SG_ 1 S \"P\xE9" "dale\";\n", KDBC_ENCODING_GBK,
         "P\xE9\x96\x90" "ale", 0, 0},
        {"UTF-8 Chinese that lost a byte: as before",
         "BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n"
         "CM_ BO_ 1 \"\xE5\x86\xB7\xE5\x8D\xB4\xE6\xB6\xB2\";\n" // 冷却液
         "CM_ SG_ 1 S \"\xE5\x8F\x91\xE5\x8A\xE6\x9C\xBA\";\n",  // 发动机, one byte of 动 gone
         KDBC_ENCODING_UTF8, "\xE5\x8F\x91\xEF\xBF\xBD\xE6\x9C\xBA", 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kt::Db db = kt::makeDb();
        db->loadText(c.file);
        DbcLoadReport r;
        std::memset(&r, 0, sizeof r);
        ASSERT_EQ(KDBC_GetLoadReportSized(db.get(), &r, sizeof r), 1);
        EXPECT_EQ(r.nEncoding, c.encoding);
        EXPECT_EQ(r.nBadBytes, c.badBytes);
        EXPECT_EQ(r.nEncodingDoubtLine, c.doubtLine);
        auto m = kt::newMessage();
        ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, m.get()), 1);
        EXPECT_STREQ(m->sSignals[0].strComment, c.comment);
    }
}
