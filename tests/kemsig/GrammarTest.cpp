// Small files of the shapes real databases hold and tools get wrong: texts
// over several lines, fields that are numbers or not, limits that cut, node
// lists over several lines. For each: what kemsig reads, what the load
// report counts, and what python3-canmatrix reads of the same file (where it
// reads otherwise, the case says why).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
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
        out += (i ? " " : "") + std::string(m->strName) + "(" + std::to_string(m->nID & 0x1FFFFFFF) +
               (m->nExtend ? "e" : "") + ")";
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

// A signal comment and a message comment whose inner lines begin with
// keywords, their lines ended by `eol`.
std::string kwComment(const std::string &eol)
{
    return "CM_ SG_ 256 S \"first" + eol + "BO_ 512 X: 8 ECU" + eol + "CAN_ bus" + eol + "VERSION 2" + eol + "BU_: A B" + eol +
           "VAL_ 256 S 1 one ;" + eol + "CM_ BO_ 256 inner;" + eol + "end\";" + eol + "CM_ BO_ 256 \"m" + eol +
           "BO_ 513 Z: 8 ECU" + eol + "SG_ T : 8|8@1+ (1,0) [0|255] ECU" + eol + "last\";" + eol;
}

std::vector<Case> cases()
{
    const std::string kwSummary = "M(256){m\\nBO_ 513 Z: 8 ECU\\nSG_ T : 8|8@1+ (1,0) [0|255] ECU\\nlast}"
                                  "[S{first\\nBO_ 512 X: 8 ECU\\nCAN_ bus\\nVERSION 2\\nBU_: A B\\nVAL_ 256 S 1 one ;\\n"
                                  "CM_ BO_ 256 inner;\\nend}]";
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
         "VECTOR__INDEPENDENT_SIG_MSG(0e)[S] M(256)[T]", 4, 4, 0, 0, 0},
        // ... beside a message of identifier 0, which keeps its own signals:
        // the pseudo message holds no frame's identifier.
        {"the pseudo message beside a message of identifier 0",
         "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n" + s + " SG_ P : 600|8@1+ (1,0) [0|255] \"\" ECU\n"
             "BO_ 0 Z: 8 ECU\n" + kT,
         "Z(0)[T] VECTOR__INDEPENDENT_SIG_MSG(0e)[S,P]", 5, 5, 0, 0, 0},
        {"standard and extended 0x100 are two messages", m + s + "BO_ 2147483904 E: 8 ECU\n" + kT,
         "M(256)[S] E(256e)[T]", 4, 4, 0, 0, 0},
        // A quoted text runs on to its closing quote, whatever its lines
        // begin with: keywords there are text, never statements.
        {"keywords at the start of a comment's lines", m + s + kwComment("\n"),
         kwSummary,
         14, 14, 0, 0, 0},
        {"keywords at the start of a comment's CR LF lines", m + s + kwComment("\r\n"),
         kwSummary,
         14, 14, 0, 0, 0},
        // A comment whose identifier is no number is damaged whole: its
        // lines are still text (canmatrix drops the comment and reads its
        // inner line as a message).
        {"keywords in a comment with its identifier in hex", m + s + "CM_ BO_ 0x100 \"one\nBO_ 512 X: 8 ECU\ntwo\";\n",
         "M(256)[S]", 5, 2, 3, 0, 3, "M(256)[S] X(512)[]"},
        // A bare "m" named as the switch by SG_MUL_VAL_ lines is the switch
        // (canmatrix drops its line).
        {"a switch marked with a bare m and named by SG_MUL_VAL_",
         m + " SG_ Sel m : 0|4@1+ (1,0) [0|15] \"\" ECU\n SG_ A m0 : 8|8@1+ (1,0) [0|255] \"\" ECU\n"
             " SG_ B m1 : 8|8@1+ (1,0) [0|255] \"\" ECU\nSG_MUL_VAL_ 256 A Sel 0-0;\nSG_MUL_VAL_ 256 B Sel 1-1;\n",
         "M(256)[Sel,A,B]", 6, 4, 0, 0, 0, "M(256)[A,B]"},
        {"a bare m that SG_MUL_VAL_ names for another message",
         m + " SG_ Sel m : 0|4@1+ (1,0) [0|15] \"\" ECU\n SG_ A m0 : 8|8@1+ (1,0) [0|255] \"\" ECU\n" + n + kT +
             "SG_MUL_VAL_ 512 A Sel 0-0;\n",
         "M(256)[A] N(512)[T]", 6, 4, 1, 0, 2},
        // Statement forms read as cantools reads them (canmatrix reads the
        // inner lines of a list of texts as statements, and drops texts
        // whose semicolon stands on the next line).
        {"an attribute's list of texts over several lines",
         m + s + "BA_DEF_ BO_ \"Kind\" ENUM \"a\nBO_ 512 X: 8 ECU\nSIG_VALTYPE_ 256 S : 1;\nz\",\"b\";\nCM_ BO_ 256 \"ok\";\n",
         "M(256){ok}[S]", 7, 3, 0, 0, 0, "M(256){ok}[S] X(512)[]"},
        {"a semicolon on the line after a comment and a value table",
         m + s + "CM_ BO_ 256 \"message text\"\n;\nCM_ SG_ 256 S \"signal text\"\n;\nVAL_ 256 S 0 \"zero\" 1 \"one\"\n;\n",
         "M(256){message text}[S#2{signal text}]", 8, 8, 0, 0, 0, "M(256)[S]"},
        {"an escaped quote and a semicolon ending a line of a text",
         m + s + "CM_ SG_ 256 S \"say \\\"x\\\";\nmore\";\n" + "CM_ BO_ 256 \"m\";\n",
         "M(256){m}[S{say \"x\";\\nmore}]", 5, 5, 0, 0, 0, "M(256){m}[S{say \"x\\}]"},
        // The other peer refuses these files; canmatrix reads the comment to
        // its last quote.
        {"a text that closes before more of its line", m + s + "CM_ BO_ 256 \"Diagonal 7\" panel\" x\";\n", "M(256)[S]", 3, 2,
         1, 0, 3, "M(256){Diagonal 7\" panel\" x}[S]"},
        {"a quote closing inside a word", m + s + "CM_ BO_ 256 \"a\"b\";x\";\n", "M(256)[S]", 3, 2, 1, 0, 3,
         "M(256){a\"b\";x}[S]"},
        // The pseudo message written with bit 30 alone, as both peers read it.
        {"the pseudo message written with bit 30 alone",
         "BO_ 1073741824 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n" + s + "CM_ SG_ 1073741824 S \"free\";\n" + m + kT,
         "VECTOR__INDEPENDENT_SIG_MSG(0)[S{free}] M(256)[T]", 5, 5, 0, 0, 0},
        // Fields that are no numbers: the line is damaged, never read from
        // its leading digits. canmatrix drops the same lines.
        {"an identifier in hex", badMessage("BO_ 0x100 M: 8 ECU"), "N(512)[T]", 4, 2, 2, 0, 1},
        {"an identifier beyond 32 bits", badMessage("BO_ 99999999999 M: 8 ECU"), "N(512)[T]", 4, 2, 2, 0, 1},
        // Bit 30 beside a frame's identifier is no part of it, as canmatrix
        // reads it (the other peer refuses the file); every statement finds
        // the message in either form. Bit 29 is refused (canmatrix masks it
        // away too).
        {"an identifier with bit 30 set", badMessage("BO_ 1073742080 M: 8 ECU"), "M(256)[S] N(512)[T]", 4, 4, 0, 0, 0},
        {"bit 30 beside an identifier, the statements naming it in both forms",
         "BO_ 1073743490 B: 8 ECU\n" + s + "CM_ BO_ 1666 \"b\";\nCM_ SG_ 1073743490 S \"s\";\nVAL_ 1666 S 1 \"one\" ;\n"
             "BO_ 3221227138 X: 8 ECU\n" + kT + "VAL_ 2147485314 T 1 \"a\" 2 \"b\" ;\nCM_ BO_ 3221227138 \"x\";\n",
         "B(1666){b}[S#1{s}] X(1666e){x}[T#2]", 9, 9, 0, 0, 0},
        {"an identifier with bit 29 set", badMessage("BO_ 536871168 M: 8 ECU"), "N(512)[T]", 4, 2, 2, 0, 1,
         "M(256)[S] N(512)[T]"},
        // An extended message's statements written with the flag where its
        // message line has none, and the other way round: one message
        // (canmatrix refuses an identifier above 0x7FF without the flag).
        {"a value table and comments of an extended message in the other form",
         "BO_ 419364096 W: 8 ECU\n" + s + "VAL_ 2566847744 S 1 \"one\" 2 \"two\" ;\nCM_ SG_ 2566847744 S \"s\";\n"
             "BO_ 2566847745 F: 8 ECU\n" + kT + "VAL_ 419364097 T 1 \"one\" ;\nCM_ BO_ 419364097 \"f\";\n",
         "W(419364096e)[S#2{s}] F(419364097e){f}[T#1]", 8, 8, 0, 0, 0, "F(419364097e)[T]"},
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
        {"a signal comment with more after its text", m + s + "CM_ SG_ 256 S \"t\" x;\n", "M(256)[S]", 3, 2, 1, 0, 3},
        {"a message comment over two lines, its semicolon on a third", m + s + "CM_ BO_ 256 \"a\nb\"\n;\n",
         "M(256){a\\nb}[S]", 5, 5, 0, 0, 0, "M(256)[S]"},
        {"a comment's identifier in hex", m + s + "CM_ BO_ 0x100 \"x\";\nCM_ SG_ 0x100 S \"y\";\n", "M(256)[S]", 4, 2, 2, 0,
         3},
        // A signal past its message's stated data is counted, and kept as
        // both peers keep it (frames long enough carry its bits).
        {"a signal past its frame's data", std::string("BO_ 256 M: 2 ECU\n SG_ S : 16|8@1+ (1,0) [0|255] \"\" ECU\n") + kT,
         "M(256)[S,T]", 3, 2, 1, 0, 2},
        {"a Motorola signal past its frame's data", std::string("BO_ 256 M: 2 ECU\n SG_ S : 15|12@0+ (1,0) [0|255] \"\" ECU\n") + kT,
         "M(256)[S,T]", 3, 2, 1, 0, 2},
        // A message of 8 bytes with a 29-bit identifier may be a J1939
        // group that comes by the transport protocol: its signals may lie
        // past the first 8 bytes (up to 1792) uncounted.
        {"signals of a J1939 group past its first frame",
         std::string("BO_ 2566834430 G: 8 ECU\n SG_ S : 64|8@1+ (1,0) [0|255] \"\" ECU\n SG_ T : 14328|8@1+ (1,0) [0|255] \"\" ECU\n") +
             " SG_ U : 14336|8@1+ (1,0) [0|255] \"\" ECU\n",
         "G(419350782e)[S,T,U]", 4, 3, 1, 0, 4},

        // ... whether or not its identifier writes the flag (canmatrix
        // refuses an identifier above 0x7FF without it).
        {"signals of an unflagged J1939 group past its first frame",
         "BO_ 419364096 G: 8 ECU\n SG_ S : 64|8@1+ (1,0) [0|255] \"\" ECU\n" + n + kT, "N(512)[T] G(419364096e)[S]", 4, 4,
         0, 0, 0, "N(512)[T]"},
        // A bare switch past its message's data is counted once, named by
        // SG_MUL_VAL_ or not (canmatrix drops its line).
        {"a bare switch past its message's data, named",
         "BO_ 256 M: 1 ECU\n SG_ Sel m : 8|4@1+ (1,0) [0|15] \"\" ECU\n SG_ A m0 : 0|8@1+ (1,0) [0|255] \"\" ECU\n"
         "SG_MUL_VAL_ 256 A Sel 0-0;\n",
         "M(256)[Sel,A]", 4, 2, 1, 0, 2, "M(256)[A]"},
        {"a bare switch past its message's data, not named",
         "BO_ 256 M: 1 ECU\n SG_ Sel m : 8|4@1+ (1,0) [0|15] \"\" ECU\n SG_ A m0 : 0|8@1+ (1,0) [0|255] \"\" ECU\n",
         "M(256)[A]", 3, 2, 1, 0, 2},
        {"a signal without a name", m + " SG_  : 0|8@1+ (1,0) [0|255] \"\" ECU\n" + kT, "M(256)[T]", 3, 2, 1, 0, 2},
        {"a message without a name", "BO_ 256 : 8 ECU\n" + s + n + kT, "N(512)[T]", 4, 2, 2, 0, 1},
        // A value table is pairs of a value and its text and a semicolon; a
        // line that is not leaves the table before it in place (canmatrix
        // takes the value without a text into the table).
        {"a value without its text", m + s + "VAL_ 256 S 1 \"one\" 2 \"two\" ;\nVAL_ 256 S 5 \"five\" 6 ;\n", "M(256)[S#2]",
         4, 3, 1, 0, 4, "M(256)[S#3]"},
        {"a value with a fraction", m + s + "VAL_ 256 S 1.5 \"x\" 2 \"y\" ;\n", "M(256)[S]", 3, 2, 1, 0, 3},
        {"a value table without its semicolon", m + s + "VAL_ 256 S 1 \"one\" 2 \"two\"\n", "M(256)[S]", 3, 2, 1, 0, 3},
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

namespace {

// The name of the message a frame decodes with, "" for none.
std::string decodedBy(DbcDatabase *db, uint32_t id, bool extended)
{
    KCAN_CAN_OBJ f = kt::canFrame(id, {1, 2, 3, 4, 5, 6, 7, 8});
    f.ExternFlag = extended ? 1 : 0;
    auto out = kt::newMessage();
    return KDBC_Decode(db, &f, 0, out.get()) == 0 ? std::string(out->strName) : std::string();
}

} // namespace

// A frame decodes only with the message of its own kind; the pseudo
// message of signals of no frame decodes none, under either protocol. An
// identifier above 0x7FF is an extended frame whether or not its file
// writes the flag (as many vehicle databases write 29-bit identifiers), and
// such a frame is one frame kind: the message written without the flag and
// one written with it are one message, the second counted as a repeat.
TEST_F(KemsigGrammar, FramesDecodeOnlyWithTheMessageOfTheirKind)
{
    kt::writeFile("kinds.dbc", "BO_ 256 Std: 8 ECU\n" + std::string(kT) + "BO_ 2147483904 Ext: 8 ECU\n" + kT +
                                   "BO_ 2147483905 ExtOnly: 8 ECU\n" + kT + "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 X\n" +
                                   kT + "BO_ 0 Zero: 8 ECU\n" + kT + "BO_ 419364096 Wide: 8 ECU\n" + kT +
                                   "BO_ 2566847744 WideFlagged: 8 ECU\n" + kT + "BO_ 2047 Last: 8 ECU\n" + kT +
                                   "BO_ 2048 First: 8 ECU\n" + kT + "CM_ BO_ 419364096 \"wide\";\n");
    kt::Db db = kt::makeDb();
    ASSERT_EQ(KDBC_LoadFile(db.get(), "kinds.dbc"), 1);
    EXPECT_EQ(KDBC_GetMessageCount(db.get()), 8u);
    DbcLoadReport r;
    ASSERT_EQ(KDBC_GetLoadReport(db.get(), &r), 1);
    EXPECT_EQ(r.nCutLines, 2u) << "WideFlagged repeats Wide's identifier and kind";
    EXPECT_EQ(r.nFirstDamagedLine, 13u);
    const struct {
        uint32_t id;
        bool extended;
        const char *message;
    } frames[] = {
        {0x100, false, "Std"},    {0x100, true, "Ext"}, {0x80000100, false, "Ext"}, // bit 31 of the ID marks it too
        {0x101, true, "ExtOnly"}, {0x101, false, ""},   {0, false, "Zero"},
        {0, true, ""},            {0x40000000, true, ""},
        {0x18FEFD00, true, "Wide"}, {0x18FEFD00, false, "Wide"}, // no standard frame holds it
        {0x7FF, false, "Last"},   {0x7FF, true, ""},
        {0x800, true, "First"},   {0x800, false, "First"},
    };
    for (const auto &f : frames)
        EXPECT_EQ(decodedBy(db.get(), f.id, f.extended), f.message) << std::hex << f.id << " extended " << f.extended;
    // The records tell the kind and keep the identifier as written; the
    // comment written with that identifier finds its message.
    auto m = kt::newMessage();
    std::map<std::string, std::pair<uint32_t, uint8_t>> kinds;
    for (uint32_t i = 0; i < KDBC_GetMessageCount(db.get()); ++i) {
        ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), i, m.get()), 1);
        kinds[m->strName] = {m->nID, m->nExtend};
        if (std::string(m->strName) == "Wide") {
            EXPECT_STREQ(m->strComment, "wide");
        }
    }
    EXPECT_EQ(kinds["Wide"], std::make_pair(419364096u, uint8_t(1)));
    EXPECT_EQ(kinds["First"], std::make_pair(2048u, uint8_t(1)));
    EXPECT_EQ(kinds["Last"], std::make_pair(2047u, uint8_t(0)));
    EXPECT_EQ(kinds["Ext"], std::make_pair(0x80000100u, uint8_t(1)));
    EXPECT_EQ(kinds["VECTOR__INDEPENDENT_SIG_MSG"], std::make_pair(0xC0000000u, uint8_t(1)));

    // Under J1939 the pseudo message keys no group either: PGN 0 finds
    // nothing but a message of its own.
    kt::writeFile("j.dbc", "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 X\n" + std::string(kT));
    kt::Db j = kt::makeDb(KDBC_PROTOCOL_J1939);
    ASSERT_EQ(KDBC_LoadFile(j.get(), "j.dbc"), 1);
    EXPECT_EQ(KDBC_GetMessageCount(j.get()), 1u);
    EXPECT_EQ(decodedBy(j.get(), 0x18000000, true), "");
}

// A bare "m" that SG_MUL_VAL_ names as the switch is the switch, its pages
// keep their marks; a bare "m" no such line names is counted and dropped.
TEST_F(KemsigGrammar, ABareMNamedBySgMulValIsTheSwitch)
{
    const std::string body = "BO_ 256 M: 8 ECU\n SG_ Sel m : 0|4@1+ (1,0) [0|15] \"\" ECU\n"
                             " SG_ A m0 : 8|8@1+ (1,0) [0|255] \"\" ECU\n SG_ B m1 : 8|8@1+ (1,0) [0|255] \"\" ECU\n";
    struct {
        const char *label;
        std::string tail;
        uint32_t signals, damaged, first;
    } cases[] = {
        {"named", "SG_MUL_VAL_ 256 A Sel 0-0;\nSG_MUL_VAL_ 256 B Sel 1-1;\n", 3, 0, 0},
        {"named by a line of another message", "SG_MUL_VAL_ 257 A Sel 0-0;\n", 2, 1, 2},
        {"another switch named", "SG_MUL_VAL_ 256 A Other 0-0;\n", 2, 1, 2},
        {"not named", "", 2, 1, 2},
    };
    kt::Db db = kt::makeDb();
    auto m = kt::newMessage();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        kt::writeFile("bare.dbc", body + c.tail);
        ASSERT_EQ(KDBC_LoadFile(db.get(), "bare.dbc"), 1);
        DbcLoadReport r;
        KDBC_GetLoadReport(db.get(), &r);
        EXPECT_EQ(r.nDamagedLines, c.damaged);
        EXPECT_EQ(r.nFirstDamagedLine, c.first);
        EXPECT_EQ(r.nReadLines, 1 + c.signals);
        ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, m.get()), 1);
        ASSERT_EQ(m->nSignalCount, c.signals);
        const DbcSignal *s = m->sSignals;
        if (c.signals == 3) {
            EXPECT_STREQ(s->strName, "Sel");
            EXPECT_EQ(s->multiplexerType, KDBC_MUX_SWITCH);
            ++s;
        }
        EXPECT_STREQ(s[0].strName, "A");
        EXPECT_EQ(s[0].multiplexerType, KDBC_MUX_MULTIPLEXED);
        EXPECT_EQ(s[0].multiplexerValue, 0);
        EXPECT_EQ(s[1].multiplexerValue, 1);
    }
}

// The switch of four pages as a real vehicle database writes it (a bare
// "m", each page named by SG_MUL_VAL_, a value table on the switch), with
// the message line and every statement naming it (SG_MUL_VAL_, VAL_, CM_,
// SIG_VALTYPE_) in either form of its identifier, and CR LF line ends: the switch is the switch, never a page
// (of page 0, as a reader that takes "m" for "m0" makes it), under both
// protocols.
TEST_F(KemsigGrammar, ABareSwitchOfFourPagesIsTheSwitchInEveryForm)
{
    const auto file = [](const char *bo, const char *named) {
        const std::string id(named);
        return std::string("BO_ ") + bo + " Motor_2: 8 Motor\r\n"
               " SG_ MO2_Mp_Code m : 6|2@1+ (1,0) [0|3] \"\" Gateway\r\n"
               " SG_ MO2_Getr_Code m2 : 0|6@1+ (1,0) [0|63] \"\" Gateway\r\n"
               " SG_ MO2_max_Mo m3 : 0|6@1+ (10,0) [0|630] \"Nm\" Gateway\r\n"
               " SG_ MO2_CAN_Vers m0 : 0|6@1+ (1,0) [0|63] \"\" Gateway\r\n"
               " SG_ MO2_Motor_Code m1 : 0|6@1+ (1,0) [0|63] \"\" Gateway\r\n"
               " SG_ MO2_Kuehlm_T : 8|8@1+ (0.75,-48) [-47.25|142.5] \"\" Gateway\r\n\r\n"
               "SG_MUL_VAL_ " + id + " MO2_Getr_Code MO2_Mp_Code 2-2;\r\n"
               "SG_MUL_VAL_ " + id + " MO2_max_Mo MO2_Mp_Code 3-3;\r\n"
               "SG_MUL_VAL_ " + id + " MO2_CAN_Vers MO2_Mp_Code 0-0;\r\n"
               "SG_MUL_VAL_ " + id + " MO2_Motor_Code MO2_Mp_Code 1-1;\r\n"
               "VAL_ " + id + " MO2_Mp_Code 0 \"CAN_Stand\" 1 \"Motor_Kod\" 2 \"Getriebe_Kod\" 3 \"MDI_Max\";\r\n"
               "CM_ SG_ " + id + " MO2_Mp_Code \"Multiplex code\";\r\n"
               "CM_ BO_ " + id + " \"Motor message 2\";\r\n"
               "SIG_VALTYPE_ " + id + " MO2_Kuehlm_T : 1;\r\n";
    };
    const struct {
        const char *bo, *named;
    } forms[] = {{"648", "648"}, {"419364096", "2566847744"}, {"2566847744", "419364096"}, {"1073742472", "648"}};
    auto m = kt::newMessage();
    for (int32_t protocol : {KDBC_PROTOCOL_CAN, KDBC_PROTOCOL_J1939}) {
        for (const auto &f : forms) {
            SCOPED_TRACE(std::string(f.bo) + " named as " + f.named + (protocol == KDBC_PROTOCOL_CAN ? " CAN" : " J1939"));
            kt::writeFile("four.dbc", file(f.bo, f.named));
            kt::Db db = kt::makeDb(protocol);
            ASSERT_EQ(KDBC_LoadFile(db.get(), "four.dbc"), 1);
            DbcLoadReport r;
            KDBC_GetLoadReport(db.get(), &r);
            EXPECT_EQ(r.nDamagedLines, 0u);
            EXPECT_EQ(r.nReadLines, 11u);
            ASSERT_EQ(KDBC_GetMessageByIndex(db.get(), 0, m.get()), 1);
            ASSERT_EQ(m->nSignalCount, 6u);
            const char *names[] = {"MO2_Mp_Code", "MO2_Getr_Code", "MO2_max_Mo", "MO2_CAN_Vers", "MO2_Motor_Code", "MO2_Kuehlm_T"};
            const uint8_t types[] = {KDBC_MUX_SWITCH, KDBC_MUX_MULTIPLEXED, KDBC_MUX_MULTIPLEXED, KDBC_MUX_MULTIPLEXED,
                                     KDBC_MUX_MULTIPLEXED, KDBC_MUX_NONE};
            const int32_t pages[] = {0, 2, 3, 0, 1, 0};
            for (int i = 0; i < 6; ++i) {
                EXPECT_STREQ(m->sSignals[i].strName, names[i]);
                EXPECT_EQ(m->sSignals[i].multiplexerType, types[i]) << names[i];
                EXPECT_EQ(m->sSignals[i].multiplexerValue, pages[i]) << names[i];
            }
            // Every statement naming the message found it.
            EXPECT_EQ(KDBC_GetValDescPairCount(db.get(), m->nID, "MO2_Mp_Code"), 4u);
            EXPECT_STREQ(m->sSignals[0].strComment, "Multiplex code");
            EXPECT_STREQ(m->strComment, "Motor message 2");
            EXPECT_EQ(m->sSignals[5].valType, KDBC_VALTYPE_FLOAT);
        }
    }
}
