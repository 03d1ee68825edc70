// Small files of the shapes real databases hold and tools get wrong: texts
// over several lines, fields that are numbers or not, limits that cut, node
// lists over several lines. For each: what kemsig reads, what the load
// report counts, and what python3-canmatrix reads of the same file (where it
// reads otherwise, the case says why).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/kemsig/KemsigTestUtil.h"
#include "tests/support/PeerCheck.h"
#include "tests/support/TempWorkDir.h"

namespace {

const char kT[] = " SG_ T : 8|8@1+ (1,0) [0|255] \"\" ECU\n";

std::string escaped(const char *s)
{
    std::string out;
    for (; *s; ++s) {
        if (*s == '\n')
            out += "\\n";
        else
            out += *s;
    }
    return out;
}

std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// kemsig's view in the form tests/peers/kemsig_grammar.py writes
// canmatrix's: Name(id){comment}[Signal'unit*factor+offset#values{comment}].
std::string summary(DbcDatabase *db)
{
    auto m = kt::newMessage();
    std::string out;
    const uint32_t n = KDBC_GetMessageCount(db);
    for (uint32_t i = 0; i < n; ++i) {
        KDBC_GetMessageByIndex(db, i, m.get());
        out += (i ? " " : "") + std::string(m->strName) + "(" + std::to_string(m->nID & 0x1FFFFFFF) + ")";
        if (m->strComment[0])
            out += "{" + escaped(m->strComment) + "}";
        out += "[";
        for (uint32_t s = 0; s < m->nSignalCount; ++s) {
            const DbcSignal &sg = m->sSignals[s];
            out += (s ? "," : "") + std::string(sg.strName);
            if (sg.unit[0])
                out += "'" + std::string(sg.unit);
            if (sg.nFactor != 1)
                out += "*" + number(sg.nFactor);
            if (sg.nOffset != 0)
                out += "+" + number(sg.nOffset);
            if (const uint32_t v = KDBC_GetValDescPairCount(db, m->nID, sg.strName))
                out += "#" + std::to_string(v);
            if (sg.strComment[0])
                out += "{" + escaped(sg.strComment) + "}";
        }
        out += "]";
    }
    return out;
}

struct Case {
    const char *label;
    std::string text;
    std::string kemsig;    // what kemsig reads
    uint32_t lines, read, damaged, cut, first;
    std::string peer = ""; // what canmatrix reads, where it is not what kemsig reads
};

std::vector<Case> cases()
{
    const std::string m = "BO_ 256 M: 8 ECU\n";
    const std::string n = "BO_ 512 N: 8 ECU\n";
    const std::string s = " SG_ S : 0|8@1+ (1,0) [0|255] \"\" ECU\n";
    const auto badSignal = [&](const char *sg) { return m + " SG_ S : " + sg + " \"\" ECU\n" + kT; };
    const auto badMessage = [&](const char *bo) { return std::string(bo) + "\n" + s + n + kT; };
    std::string twenty = m + s + "VAL_ 256 S";
    for (int i = 0; i < 20; ++i)
        twenty += " " + std::to_string(i) + " \"v" + std::to_string(i) + "\"";
    twenty += " ;\n";
    return {
        // Texts over several lines: read with their line breaks.
        {"comments over several lines", m + s + "CM_ SG_ 256 S \"first line\nsecond line\";\nCM_ BO_ 256 \"m one\nm two\nm three\";\n",
         "M(256){m one\\nm two\\nm three}[S{first line\\nsecond line}]", 7, 7, 0, 0, 0},
        {"comments over several CR LF lines", m + s + "CM_ SG_ 256 S \"first\r\nsecond\";\r\nCM_ BO_ 256 \"one\r\ntwo\";\r\n",
         "M(256){one\\ntwo}[S{first\\nsecond}]", 6, 6, 0, 0, 0},
        {"node and general comments over several lines are passed over",
         m + s + "CM_ BU_ ECU \"the\nengine\";\nCM_ \"a\nfile\";\n", "M(256)[S]", 6, 2, 0, 0, 0},
        {"a node list over several lines", "BU_:\n ECU\n GW Dash\n\n" + m + s, "M(256)[S]", 6, 2, 0, 0, 0},
        // A text over several lines that does not parse is damaged, every
        // line of it.
        {"a comment over several lines with its identifier in hex",
         m + s + "CM_ BO_ 0x100 \"one\ntwo\";\nCM_ SG_ 256 S \"x\";\n", "M(256)[S{x}]", 5, 3, 2, 0, 3},
        // A line that begins with a keyword never continues a node list.
        {"a broken message line after a node list", "BU_: ECU\nBO_ 256 M 8 ECU\n" + s + n + kT, "N(512)[T]", 5, 2, 2, 0, 2},
        // Fields that are numbers, in every form the grammar has.
        {"numbers with signs, exponents and bare points",
         "BO_ +256 M: 8 ECU\n SG_ S : 0|8@1+ (1E-2,-4.5e+1) [-.5|+255.] \"\" ECU\n", "M(256)[S*0.01+-45]", 2, 2, 0, 0, 0},
        {"the pseudo message of signals of no frame",
         "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n" + s + m + kT,
         "VECTOR__INDEPENDENT_SIG_MSG(0)[S] M(256)[T]", 4, 4, 0, 0, 0},
        // Fields that are no numbers: the line is damaged, never read from
        // its leading digits. canmatrix drops the same lines.
        {"an identifier in hex", badMessage("BO_ 0x100 M: 8 ECU"), "N(512)[T]", 4, 2, 2, 0, 1},
        {"an identifier beyond 32 bits", badMessage("BO_ 99999999999 M: 8 ECU"), "N(512)[T]", 4, 2, 2, 0, 1},
        // canmatrix masks bits 29 and 30 away; the other peer refuses it.
        {"an identifier with bit 30 set", badMessage("BO_ 1073742080 M: 8 ECU"), "N(512)[T]", 4, 2, 2, 0, 1,
         "M(256)[S] N(512)[T]"},
        {"a length with letters", badMessage("BO_ 256 M: 8abc ECU"), "N(512)[T]", 4, 2, 2, 0, 1},
        {"a factor in hex", badSignal("0|8@1+ (0x10,0) [0|255]"), "M(256)[T]", 3, 2, 1, 0, 2},
        {"a factor of letters", badSignal("0|8@1+ (abc,0) [0|255]"), "M(256)[T]", 3, 2, 1, 0, 2},
        {"a start bit with a letter", badSignal("1a|8@1+ (1,0) [0|255]"), "M(256)[T]", 3, 2, 1, 0, 2},
        {"a signal length with letters", badSignal("0|256abc@1+ (1,0) [0|255]"), "M(256)[T]", 3, 2, 1, 0, 2},
        {"a signal length with a fraction", badSignal("0|8.5@1+ (1,0) [0|255]"), "M(256)[T]", 3, 2, 1, 0, 2},
        {"three numbers for the range", badSignal("0|8@1+ (1,0) [0|255|9]"), "M(256)[T]", 3, 2, 1, 0, 2},
        {"an offset of letters", badSignal("0|8@1+ (1,x5) [0|255]"), "M(256)[T]", 3, 2, 1, 0, 2},
        {"a minimum in hex", badSignal("0|8@1+ (1,0) [0x0|255]"), "M(256)[T]", 3, 2, 1, 0, 2},
        {"a multiplexer value with a letter", m + " SG_ S m1a : 0|8@1+ (1,0) [0|255] \"\" ECU\n" + kT, "M(256)[T]", 3, 2, 1,
         0, 2},
        {"a multiplexer mark without its value", m + " SG_ S m : 0|8@1+ (1,0) [0|255] \"\" ECU\n" + kT, "M(256)[T]", 3, 2, 1,
         0, 2},
        {"a value that is no number", m + s + "VAL_ 256 S 1a \"x\" 2 \"y\" ;\n", "M(256)[S]", 3, 2, 1, 0, 3},
        {"a value type that is no number", m + s + "SIG_VALTYPE_ 256 S : 1x;\n", "M(256)[S]", 3, 2, 1, 0, 3},
        {"a value type's identifier in hex", m + s + "SIG_VALTYPE_ 0x100 S : 1;\n", "M(256)[S]", 3, 2, 1, 0, 3},
        {"a value table's identifier with letters", m + s + "VAL_ 256abc S 1 \"a\" 2 \"b\" ;\n", "M(256)[S]", 3, 2, 1, 0, 3},
        {"a comment's identifier in hex", m + s + "CM_ BO_ 0x100 \"x\";\nCM_ SG_ 0x100 S \"y\";\n", "M(256)[S]", 4, 2, 2, 0,
         3},
        // Cuts, each counted.
        {"value pairs past the 16 a table holds", twenty, "M(256)[S#16]", 3, 2, 1, 1, 3, "M(256)[S#20]"},
        {"a second message of one identifier", m + s + "BO_ 256 Second: 8 ECU\n" + kT + n + kT,
         "M(256)[S] N(512)[T]", 6, 4, 2, 2, 3},
        // canmatrix reads the unit to the last quote; the other peer refuses
        // the file.
        {"a stray quote in a unit", m + " SG_ S : 0|8@1+ (1,0) [0|255] \"deg\"C\" ECU\n" + kT, "M(256)[T]", 3, 2, 1, 0, 2,
         "M(256)[S'deg\"C,T]"},
        // canmatrix reads one pair of it; the other peer refuses the file.
        {"a stray quote in a value text", m + s + "VAL_ 256 S 1 \"a\"b\" 2 \"c\" ;\n", "M(256)[S]", 3, 2, 1, 0, 3,
         "M(256)[S#1]"},
    };
}

class KemsigGrammar : public WorkDirTest
{
};

TEST_F(KemsigGrammar, ReadsAndCountsEachShapeAsThePeerReadsIt)
{
    const std::vector<Case> table = cases();
    std::vector<std::string> files;
    kt::Db db = kt::makeDb();
    for (size_t i = 0; i < table.size(); ++i) {
        const Case &c = table[i];
        SCOPED_TRACE(c.label);
        files.push_back("g" + std::to_string(i) + ".dbc");
        kt::writeFile(files.back(), c.text);
        if (const char *dir = std::getenv("KEMSIG_GRAMMAR_FIXTURES"))
            kt::writeFile(std::string(dir) + "/" + files.back(), c.text);
        ASSERT_EQ(KDBC_LoadFile(db.get(), files.back().c_str()), 1);
        DbcLoadReport r;
        ASSERT_EQ(KDBC_GetLoadReport(db.get(), &r), 1);
        EXPECT_EQ(summary(db.get()), c.kemsig);
        EXPECT_EQ(r.nLines, c.lines);
        EXPECT_EQ(r.nReadLines, c.read);
        EXPECT_EQ(r.nDamagedLines, c.damaged);
        EXPECT_EQ(r.nCutLines, c.cut);
        EXPECT_EQ(r.nFirstDamagedLine, c.first);
    }

    REQUIRE_PEER_MODULES("canmatrix");
    const peer::Result r = peer::run(peer::script("kemsig_grammar.py"), files);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::istringstream lines(r.output);
    std::string line;
    size_t i = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(i, table.size()) << line;
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        SCOPED_TRACE(table[i].label);
        EXPECT_EQ(line.substr(0, tab), files[i]);
        EXPECT_EQ(line.substr(tab + 1), table[i].peer.empty() ? table[i].kemsig : table[i].peer);
        ++i;
    }
    EXPECT_EQ(i, table.size());
}

// Texts longer than their field end before the character the limit would
// split, whatever the file's encoding: every text field holds UTF-8.
TEST_F(KemsigGrammar, TextsAreCutAtACharacterBoundary)
{
    std::string hanzi70, hanzi43;
    for (int i = 0; i < 70; ++i)
        hanzi70 += "\xE6\xB0\xB4"; // 水, three bytes
    hanzi43 = hanzi70.substr(0, 43 * 3);
    {
        // Names (127 bytes) too.
        kt::writeFile("n.dbc", "\xEF\xBB\xBF" "BO_ 256 " + hanzi43 + ": 8 ECU\n");
        kt::Db db = kt::makeDb();
        ASSERT_EQ(KDBC_LoadFile(db.get(), "n.dbc"), 1);
        auto m = kt::newMessage();
        ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, m.get()), 1);
        EXPECT_EQ(std::string(m->strName), hanzi43.substr(0, 42 * 3));
    }
    // 温温温温 in GBK (水 in GBK, CB AE, is well-formed UTF-8: a file of it
    // alone reads as UTF-8).
    const std::string gbkUnit = "\xCE\xC2\xCE\xC2\xCE\xC2\xCE\xC2";
    std::string wen4;
    for (int i = 0; i < 4; ++i)
        wen4 += "\xE6\xB8\xA9";
    struct Text {
        const char *label;
        std::string file;
        std::string signalComment, unit, valueText;
    } texts[] = {
        {"UTF-8",
         "\xEF\xBB\xBF" "BO_ 256 M: 8 ECU\n SG_ S : 0|8@1+ (1,0) [0|255] \"Ventil ge\xC3\xB6\x66\x66net\" ECU\nCM_ SG_ 256 S \"" + hanzi70 +
             "\";\nVAL_ 256 S 1 \"" + hanzi43 + "\" ;\n",
         hanzi70.substr(0, 66 * 3), "Ventil ge", hanzi43.substr(0, 42 * 3)},
        {"GBK", "BO_ 256 M: 8 ECU\n SG_ S : 0|8@1+ (1,0) [0|255] \"" + gbkUnit + "\" ECU\nCM_ SG_ 256 S \"" + gbkUnit + "\";\n",
         wen4, wen4.substr(0, 3 * 3), ""},
    };
    kt::Db db = kt::makeDb();
    auto m = kt::newMessage();
    for (const Text &t : texts) {
        SCOPED_TRACE(t.label);
        kt::writeFile("t.dbc", t.file);
        ASSERT_EQ(KDBC_LoadFile(db.get(), "t.dbc"), 1);
        ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, m.get()), 1);
        EXPECT_EQ(std::string(m->sSignals[0].strComment), t.signalComment);
        EXPECT_EQ(std::string(m->sSignals[0].unit), t.unit);
        DbcValDescPair pair[1];
        std::memset(pair, 0, sizeof pair);
        KDBC_GetValDescPair(db.get(), 256, "S", pair, 1);
        EXPECT_EQ(std::string(pair[0].text), t.valueText);
    }
}

} // namespace
