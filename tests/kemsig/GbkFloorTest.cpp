// The encoding floor of Chinese files, over families generated rather than
// picked: every GB2312 character (levels 1 and 2) alone in a GBK file, as a
// channel table ("1路" … "16路", "第1路" … "第16路") among a few other
// Chinese texts, between ASCII words, touching ASCII letters ("Lamp前Left",
// "Seat女Driver", "A前 B前"), as the one-character value of a GBK line in a
// UTF-8 file; seeded random GBK files; UTF-8 files in European scripts with
// units, and with one line of code page 1252; GBK files with one line from
// a UTF-8 editor (European texts, every Latin-1 sign and letter in the
// shapes of words); traditional words with a character whose second byte
// is ASCII ("錯誤"); every letter from Greek to NKo alone in a UTF-8 file,
// and between ASCII words. Each case is graded: 3 read as written, 2 read
// as written with a doubt told, 1 misread with the doubt or bad bytes told,
// 0 misread untold. No case may read worse than any of four versions
// (right with or without a doubt counting alike; told is enough where
// every version that read it right told its doubt, or where another case
// has the very bytes with other texts), and per family a file read right
// carries a doubt no more often than on 6dc6683 but for files a line of
// which both encodings read whole. Golden data: tests/kemsig/encoding/
// gbk_floor_VERSION.txt, recorded by record_gbk_floor.py from the cases
// this test writes out when KEMSIG_GBK_FLOOR_OUT names a folder.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>
#include <map>
#include <sstream>

#include "tests/kemsig/KemsigTestUtil.h"
#include "tests/support/PeerCheck.h"
#include "tests/support/TraditionalWords.h"

namespace {

std::string convert(const char *to, const char *from, const std::string &in)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return {};
    std::string out(in.size() * 2 + 4, '\0');
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = in.size(), dstLeft = out.size();
    char *dst = &out[0];
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        return {};
    out.resize(out.size() - dstLeft);
    return out;
}

std::string toGbk(const std::string &utf8) { return convert("GBK", "UTF-8", utf8); }

// The 6,763 hanzi of GB2312, level 1 (rows B0-D7) then level 2 (D8-F7), as
// UTF-8.
const std::vector<std::string> &gb2312Hanzi()
{
    static const std::vector<std::string> chars = [] {
        std::vector<std::string> c;
        for (int lead = 0xB0; lead <= 0xF7; ++lead)
            for (int trail = 0xA1; trail <= 0xFE; ++trail) {
                if (lead == 0xD7 && trail > 0xF9)
                    continue; // level 1 ends at D7F9
                const std::string u = convert("UTF-8", "GB2312", std::string{char(lead), char(trail)});
                if (!u.empty())
                    c.push_back(u);
            }
        return c;
    }();
    return chars;
}

// One case: a file whose messages carry `comments` (message k has comment
// k) and whose first message's signal S has the value texts `values`
// (value k for raw k).
struct Case {
    std::string block; // the family and form the golden data keeps together
    std::string name;
    std::string bytes;
    std::vector<std::string> comments;
    std::vector<std::string> values;
    // The file is, byte for byte, also a text of another encoding that an
    // earlier version read and the encoding floor keeps told: a letter
    // alone in UTF-8 ("亘" is "ب"), a character of UTF-8 that lost a byte
    // ("按" is "水" without its lead), two code page 1252 letters ("鲻" is
    // "öö"). Its doubt is real.
    bool twin = false;
    // Another case of the floor has these very bytes and other texts (a
    // lone Arabic letter in UTF-8 is a lone hanzi of level 2 in GBK): one of
    // the two is misread whatever the rule, told.
    bool shared = false;
};

// True when a line of `file` (after a mark) with bytes above ASCII is
// whole in UTF-8 and in GBK alike: a doubt there is real.
bool bothWholeLine(std::string_view file);

// True when the bytes above ASCII of `file` (after a mark) are one
// character of two bytes of UTF-8 that is a letter or a modifier letter.
bool letterTwin(std::string_view file)
{
    if (file.substr(0, 3) == "\xEF\xBB\xBF")
        file.remove_prefix(3);
    size_t at = std::string::npos;
    for (size_t k = 0; k < file.size(); ++k)
        if (static_cast<unsigned char>(file[k]) >= 0x80) {
            if (at != std::string::npos && k > at + 1)
                return false;
            if (at == std::string::npos)
                at = k;
        }
    if (at == std::string::npos || at + 1 >= file.size())
        return false;
    const unsigned char lead = static_cast<unsigned char>(file[at]), trail = static_cast<unsigned char>(file[at + 1]);
    if (lead < 0xC3 || lead > 0xDF || trail < 0x80 || trail > 0xBF)
        return false;
    const uint32_t cp = (uint32_t(lead & 0x1F) << 6) | (trail & 0x3F);
    return cp != 0xD7 && cp != 0xF7;
}

bool bothWholeLine(std::string_view file)
{
    if (file.substr(0, 3) == "\xEF\xBB\xBF")
        file.remove_prefix(3);
    size_t start = 0;
    while (start < file.size()) {
        size_t end = file.find('\n', start);
        if (end == std::string_view::npos)
            end = file.size();
        const std::string line(file.substr(start, end - start));
        bool high = false;
        for (unsigned char ch : line)
            high = high || ch >= 0x80;
        if (high && !convert("UTF-8", "UTF-8", line).empty() && !convert("UTF-8", "GBK", line).empty())
            return true;
        start = end + 1;
    }
    return false;
}

// True when the GBK bytes of the hanzi `c` are also UTF-8 that lost a byte
// (a lead of three bytes with one trail, two trails) or two lower-case code
// page 1252 letters.
bool lineTwin(const std::string &c)
{
    const std::string g = toGbk(c);
    const unsigned char a = static_cast<unsigned char>(g[0]), b = static_cast<unsigned char>(g[1]);
    auto trail = [](unsigned char x) { return x >= 0x80 && x <= 0xBF; };
    return (a >= 0xE0 && a <= 0xEF && trail(b)) || (trail(a) && trail(b)) || (a >= 0xDF && b >= 0xDF && a != 0xF7 && b != 0xF7);
}

// Placeholders for a text written in the other encoding.
const char kOdd[] = "@@ODD@@";

std::string fileOf(const std::vector<std::string> &comments, const std::vector<std::string> &values)
{
    std::string f = "VERSION \"\"\n\nBU_: ECU\n\n";
    for (size_t k = 0; k < comments.size(); ++k) {
        f += "BO_ " + std::to_string(256 + k) + " M" + std::to_string(k) + ": 8 ECU\n";
        if (k == 0)
            f += " SG_ S : 0|8@1+ (1,0) [0|255] \"\" ECU\n";
        f += "\n";
    }
    for (size_t k = 0; k < comments.size(); ++k)
        f += "CM_ BO_ " + std::to_string(256 + k) + " \"" + comments[k] + "\";\n";
    if (!values.empty()) {
        f += "VAL_ 256 S";
        for (size_t k = 0; k < values.size(); ++k)
            f += " " + std::to_string(k) + " \"" + values[k] + "\"";
        f += " ;\n";
    }
    return f;
}

// `utf8File` with each placeholder replaced by `odd` in the bytes given.
std::string withOdd(std::string file, const std::string &oddBytes)
{
    for (size_t at; (at = file.find(kOdd)) != std::string::npos;)
        file.replace(at, sizeof kOdd - 1, oddBytes);
    return file;
}

std::vector<std::string> replaced(std::vector<std::string> texts, const std::string &odd)
{
    for (std::string &t : texts)
        for (size_t at; (at = t.find(kOdd)) != std::string::npos;)
            t.replace(at, sizeof kOdd - 1, odd);
    return texts;
}

// A GBK file of these texts, with and without a byte-order mark.
void addGbk(std::vector<Case> &cases, const std::string &family, const std::string &name,
            const std::vector<std::string> &comments, const std::vector<std::string> &values = {})
{
    const std::string gbk = toGbk(fileOf(comments, values));
    cases.push_back({family + "/GBK", name, gbk, comments, values});
    cases.push_back({family + "/GBK BOM", name, "\xEF\xBB\xBF" + gbk, comments, values});
}

// A file in `main` encoding ("UTF-8" or "GBK") whose placeholder texts are
// `odd` in the other, with and without a mark.
void addMixed(std::vector<Case> &cases, const std::string &family, const std::string &name, bool utf8Main,
              const std::vector<std::string> &comments, const std::vector<std::string> &values, const std::string &odd)
{
    const std::string plain = fileOf(comments, values);
    const std::string bytes = utf8Main ? withOdd(plain, toGbk(odd)) : withOdd(toGbk(plain), odd);
    const std::string form = utf8Main ? "/UTF-8" : "/GBK";
    cases.push_back({family + form, name, bytes, replaced(comments, odd), replaced(values, odd)});
    cases.push_back({family + form + " BOM", name, "\xEF\xBB\xBF" + bytes, replaced(comments, odd), replaced(values, odd)});
}

// European texts with units, as written in UTF-8 editors.
const std::vector<std::string> &europeanTexts()
{
    static const std::vector<std::string> t = {
        "Spannung für Sensor",      "Öltemperatur zu groß",    "Kühlmitteltemperatur",     "Température moteur élevée",
        "Tension d'alimentation",   "Señal de presión",        "Pressão do óleo",          "Velocità più alta",
        "Kylvätsketemperatur",      "Kølevæsketemperatur",     "Jäähdytysnesteen lämpötila", "Napięcie zasilania",
        "Napájecí napětí",          "Hűtővíz hőmérséklet",     "Soğutma suyu sıcaklığı",   "Напряжение питания",
        "Температура двигателя",    "Напруга живлення",        "Τάση τροφοδοσίας",         "Θερμοκρασία ψυκτικού",
    };
    return t;
}

const std::vector<std::vector<std::string>> &unitSets()
{
    static const std::vector<std::vector<std::string>> u = {{"°C"}, {"°F", "±5%"}, {"µs", "m²"}, {"Ω", "µA", "±1 °C"}};
    return u;
}

std::string toCp1252(const std::string &utf8) { return convert("CP1252", "UTF-8", utf8); }

std::string utf8Of(uint32_t cp)
{
    std::string u;
    if (cp < 0x80) {
        u += char(cp);
    } else if (cp < 0x800) {
        u += char(0xC0 | (cp >> 6));
        u += char(0x80 | (cp & 0x3F));
    } else {
        u += char(0xE0 | (cp >> 12));
        u += char(0x80 | ((cp >> 6) & 0x3F));
        u += char(0x80 | (cp & 0x3F));
    }
    return u;
}

// Words of traditional Chinese as GBK writes them (beyond GB2312), those
// of them with a character whose second byte is ASCII ("錯" E5 65, "誤"
// D5 60, "關" EA 50, "閉" E9 5D): the names of a Taiwanese or Hong Kong
// tool's files.
const std::vector<std::string> &asciiTrailWords()
{
    static const std::vector<std::string> w = [] {
        std::vector<std::string> keep;
        for (const char *word : testwords::kTraditional) {
            const std::string g = toGbk(word);
            bool asciiTrail = false;
            for (size_t k = 0; k + 1 < g.size(); k += 2)
                asciiTrail = asciiTrail || static_cast<unsigned char>(g[k + 1]) < 0x80;
            if (asciiTrail)
                keep.push_back(word);
        }
        return keep;
    }();
    return w;
}

// Lines from a UTF-8 source holding a Latin-1 sign that is no unit, as
// pasted into a GBK file.
const std::vector<std::string> &signLines()
{
    static const std::vector<std::string> l = {
        "Copyright © 2023", "± 5 %",          "§ 30",           "«Eco»",       "·",
        "30°",              "¥",              "Preis ¥ 100",    "Toleranz ± 2", "Stufe ½",
        "Hersteller ®",     "Modus « Auto »", "Wert · Faktor",  "Absatz § 4",  "¿Listo?",
    };
    return l;
}

// The letters of the scripts from Greek to NKo (U+0370-U+07FF), as the C
// library's Unicode tables know them, but for the combining marks those
// count among letters (Hebrew points, Arabic, Syriac, Thaana and NKo
// vowel signs), which no text writes alone.
std::vector<uint32_t> lettersGreekToNko()
{
    static const uint32_t marks[][2] = {{0x483, 0x489}, {0x591, 0x5C7}, {0x610, 0x61A}, {0x64B, 0x65F},
                                        {0x670, 0x670}, {0x6D6, 0x6ED}, {0x711, 0x711}, {0x730, 0x74A},
                                        {0x7A6, 0x7B0}, {0x7EB, 0x7F3}, {0x7FD, 0x7FD}};
    std::vector<uint32_t> letters;
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!utf8)
        return letters;
    for (uint32_t cp = 0x370; cp < 0x800; ++cp) {
        bool mark = false;
        for (const auto &m : marks)
            mark = mark || (cp >= m[0] && cp <= m[1]);
        if (!mark && iswalpha_l(wint_t(cp), utf8))
            letters.push_back(cp);
    }
    freelocale(utf8);
    return letters;
}

// The families this floor took on later: hanzi touching ASCII letters in a
// GBK line, a GBK file with one UTF-8 line of a Latin-1 sign or of a
// European word, traditional words with an ASCII second byte, a lone
// letter from Greek to Thaana in a UTF-8 file, UTF-8 European files with
// one code page 1252 line.
void addLaterFamilies(std::vector<Case> &cases)
{
    const std::vector<std::string> &hanzi = gb2312Hanzi();
    for (const std::string &c : hanzi)
        addGbk(cases, "hanzi touching ASCII letters", c, {"继电器模块", "Lamp" + c + "Left", "通道状态"},
               {"A" + c + " B" + c, "Seat" + c + "Driver"});
    std::vector<std::string> chinese;
    for (int k = 0; k < 40; ++k)
        chinese.push_back(std::vector<std::string>{"发动机控制器", "冷却液温度", "整车控制器", "状态"}[size_t(k) % 4]);
    chinese.insert(chinese.begin() + 20, kOdd);
    std::vector<std::string> signs;
    for (uint32_t cp = 0xA1; cp <= 0xBF; ++cp)
        signs.push_back(utf8Of(cp));
    signs.push_back(utf8Of(0xD7));
    signs.push_back(utf8Of(0xF7));
    for (const std::string &sign : signs) {
        addMixed(cases, "GBK with a UTF-8 sign line, sign 30", sign, false, chinese, {}, sign + " 30");
        addMixed(cases, "GBK with a UTF-8 sign line, 30sign", sign, false, chinese, {}, "30" + sign);
    }
    for (const std::string &line : signLines())
        addMixed(cases, "GBK with a UTF-8 sign line, realistic", line, false, chinese, {}, line);
    // Every Latin-1 letter in three shapes of a European word.
    for (uint32_t cp = 0xC0; cp <= 0xFF; ++cp) {
        if (cp == 0xD7 || cp == 0xF7)
            continue;
        const std::string l = utf8Of(cp);
        if (cp < 0xDF)
            addMixed(cases, "GBK with a UTF-8 word line, first letter", l, false, chinese, {}, l + "ltemperatur hoch");
        else {
            addMixed(cases, "GBK with a UTF-8 word line, inside", l, false, chinese, {}, "Wert f" + l + "r Motor");
            addMixed(cases, "GBK with a UTF-8 word line, last", l, false, chinese, {}, "Motor caf" + l);
        }
    }
    for (const std::string &word : asciiTrailWords()) {
        addGbk(cases, "traditional ASCII-trail word alone", word, {word});
        addGbk(cases, "traditional ASCII-trail word among Chinese", word, {"发动机控制器", word, "冷却液温度"});
    }
    for (uint32_t cp : lettersGreekToNko()) {
        const std::string l = utf8Of(cp);
        const std::string utf8 = fileOf({l}, {});
        cases.push_back({"UTF-8 lone letter Greek to NKo/UTF-8", l, utf8, {l}, {}});
        cases.push_back({"UTF-8 lone letter Greek to NKo/UTF-8 BOM", l, "\xEF\xBB\xBF" + utf8, {l}, {}});
        const std::string between = fileOf({"Relay " + l + " on"}, {});
        cases.push_back({"UTF-8 lone letter between ASCII words/UTF-8", l, between, {"Relay " + l + " on"}, {}});
        cases.push_back({"UTF-8 lone letter between ASCII words/UTF-8 BOM", l, "\xEF\xBB\xBF" + between,
                         {"Relay " + l + " on"}, {}});
    }
    const std::vector<std::string> &european = europeanTexts();
    for (size_t t = 0; t < european.size(); ++t) {
        if (toCp1252(european[t]).empty())
            continue;
        std::vector<std::string> comments = {european[(t + 1) % european.size()], kOdd,
                                             european[(t + 2) % european.size()]};
        const std::string plain = fileOf(comments, {"°C", "±5%"});
        const std::string bytes = withOdd(plain, toCp1252(european[t]));
        cases.push_back({"UTF-8 European with a CP1252 line/UTF-8", european[t], bytes, replaced(comments, european[t]),
                         {"°C", "±5%"}});
        cases.push_back({"UTF-8 European with a CP1252 line/UTF-8 BOM", european[t], "\xEF\xBB\xBF" + bytes,
                         replaced(comments, european[t]), {"°C", "±5%"}});
        // GBK reads the code page 1252 line whole too ("Pédale" as
        // "P閐ale"): its doubt is real.
        const bool gbkToo = !convert("UTF-8", "GBK", toCp1252(european[t])).empty();
        cases[cases.size() - 1].twin = cases[cases.size() - 2].twin = gbkToo;
    }
}

std::vector<Case> gbkFloorCases()
{
    std::vector<Case> cases;
    const std::vector<std::string> &hanzi = gb2312Hanzi();
    for (const std::string &c : hanzi)
        addGbk(cases, "character alone", c, {c});
    // Channel and floor tables among a few other Chinese texts.
    const std::vector<std::string> others = {"继电器模块", "通道状态"};
    for (const std::string &c : hanzi) {
        std::vector<std::string> n, nth;
        for (int k = 1; k <= 16; ++k) {
            n.push_back(std::to_string(k) + c);
            nth.push_back("第" + std::to_string(k) + c);
        }
        addGbk(cases, "table 1c-16c", c, others, n);
        addGbk(cases, "table 第1c-第16c", c, others, nth);
    }
    // One value of one character in GBK, on a line of a UTF-8 file.
    const std::vector<std::string> utf8Texts = {"发动机控制器", "水温"};
    for (const std::string &c : hanzi) {
        addMixed(cases, "one GBK value in UTF-8", c, true, utf8Texts, {"Off", kOdd}, c);
        cases[cases.size() - 1].twin = cases[cases.size() - 2].twin = lineTwin(c);
    }
    // The character between ASCII words.
    for (const std::string &c : hanzi)
        addGbk(cases, "between ASCII words", c, {"Relay " + c + " on"});
    // Random GBK files, seeded: texts of hanzi (one in six of level 2),
    // some with ASCII words and numbers, some as value tables.
    uint32_t seed = 93;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xFFFFu) % n;
    };
    const size_t levelOne = 3755;
    for (int f = 0; f < 2500; ++f) {
        std::vector<std::string> comments, values;
        const uint32_t texts = 1 + next(8);
        for (uint32_t t = 0; t < texts; ++t) {
            std::string s;
            const uint32_t len = 1 + next(6);
            for (uint32_t k = 0; k < len; ++k)
                s += hanzi[next(6) ? next(uint32_t(levelOne)) : uint32_t(levelOne) + next(uint32_t(hanzi.size() - levelOne))];
            switch (next(4)) {
            case 0:
                s = std::to_string(next(100)) + s;
                break;
            case 1:
                s = "CAN " + s + " ok";
                break;
            default:
                break;
            }
            (next(3) ? comments : values).push_back(s);
        }
        if (comments.empty())
            comments.push_back("ECU");
        addGbk(cases, "random GBK file", std::to_string(f), comments, values);
    }
    // UTF-8 files in European scripts with units, and each such text as
    // the one line from a UTF-8 editor in a GBK file of Chinese texts.
    const std::vector<std::string> &european = europeanTexts();
    for (size_t t = 0; t < european.size(); ++t)
        for (const std::vector<std::string> &units : unitSets()) {
            std::vector<std::string> comments = {european[t], european[(t + 1) % european.size()]};
            const std::string utf8 = fileOf(comments, units);
            cases.push_back({"European with units/UTF-8", european[t], utf8, comments, units});
            cases.push_back({"European with units/UTF-8 BOM", european[t], "\xEF\xBB\xBF" + utf8, comments, units});
        }
    const std::vector<std::string> chinese = {"发动机控制器", "冷却液温度", "整车控制器", "状态", "电池管理系统", "水温"};
    for (const std::string &e : european) {
        std::vector<std::string> comments;
        for (int k = 0; k < 40; ++k)
            comments.push_back(chinese[size_t(k) % chinese.size()]);
        comments.insert(comments.begin() + 20, kOdd);
        addMixed(cases, "GBK with a UTF-8 line", e, false, comments, {}, e);
    }
    addLaterFamilies(cases);
    for (Case &c : cases)
        c.twin = c.twin || (c.block.find("GBK") != std::string::npos && c.block.find("UTF-8") == std::string::npos &&
                            letterTwin(c.bytes)) ||
                 bothWholeLine(c.bytes);
    // The same bytes as another case whose texts differ: one file, two
    // readings, and at most one of them right.
    std::map<std::string, const Case *> seen;
    std::map<std::string, bool> shared;
    for (const Case &c : cases) {
        auto it = seen.emplace(c.bytes, &c).first;
        if (it->second->comments != c.comments || it->second->values != c.values)
            shared[c.bytes] = true;
    }
    for (Case &c : cases)
        c.shared = shared.count(c.bytes) > 0;
    return cases;
}

// 3 read as written, 2 so with a doubt told, 1 misread told, 0 untold.
int grade(const Case &c, std::string *read)
{
    kt::Db db = kt::makeDb();
    db->loadText(c.bytes);
    DbcLoadReport r;
    std::memset(&r, 0, sizeof r);
    KDBC_GetLoadReportSized(db.get(), &r, sizeof r);
    bool right = KDBC_GetMessageCount(db.get()) == c.comments.size();
    auto m = kt::newMessage();
    for (uint32_t k = 0; right && k < c.comments.size(); ++k) {
        KDBC_GetMessageByIndex(db.get(), k, m.get());
        if (m->strComment != c.comments[k]) {
            right = false;
            *read = m->strComment;
        }
    }
    if (right && !c.values.empty()) {
        std::vector<DbcValDescPair> pairs(c.values.size() + 1);
        const uint32_t n = KDBC_GetValDescPair(db.get(), 256, "S", pairs.data(), uint32_t(pairs.size()));
        right = n == c.values.size();
        for (uint32_t k = 0; right && k < n; ++k)
            if (pairs[k].value != k || pairs[k].text != c.values[k]) {
                right = false;
                *read = pairs[k].text;
            }
    }
    if (right)
        return r.nEncodingDoubtLine ? 2 : 3;
    return r.nEncodingDoubtLine || r.nBadBytes ? 1 : 0;
}

// Golden data: per block, its grades run-length coded ("3x6763,1x2").
std::map<std::string, std::vector<int>> readGolden(const std::string &path)
{
    std::map<std::string, std::vector<int>> golden;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        std::vector<int> &g = golden[line.substr(0, tab)];
        std::stringstream runs(line.substr(tab + 1));
        std::string run;
        while (std::getline(runs, run, ',')) {
            const size_t x = run.find('x');
            g.insert(g.end(), size_t(std::stoul(run.substr(x + 1))), std::stoi(run.substr(0, x)));
        }
    }
    return golden;
}

std::string hexOf(const std::string &s)
{
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

void writeCases(const std::string &out, const std::vector<Case> &cases)
{
    std::ofstream manifest(out + "/manifest.tsv", std::ios::binary);
    for (size_t k = 0; k < cases.size(); ++k) {
        kt::writeFile(out + "/" + std::to_string(k) + ".dbc", cases[k].bytes);
        manifest << k << '\t' << cases[k].block << '\t' << cases[k].comments.size();
        for (const std::string &t : cases[k].comments)
            manifest << '\t' << hexOf(t);
        for (const std::string &t : cases[k].values)
            manifest << '\t' << hexOf(t);
        manifest << '\n';
    }
}

} // namespace

TEST(KemsigEncodingFloor, GeneratedChineseFamiliesReadNoWorseThanEarlierVersions)
{
    const std::vector<Case> cases = gbkFloorCases();
    if (const char *out = std::getenv("KEMSIG_GBK_FLOOR_OUT"))
        writeCases(out, cases);
    const std::string dir = peer::sourceDir() + "/tests/kemsig/encoding/";
    // The floor is set by all four versions: b844a9a and 6dc6683, e97bf8f
    // and f946623 (the last two).
    const char *const versions[] = {"b844a9a", "6dc6683", "e97bf8f", "f946623"};
    constexpr int kVersions = 4, k6dc6683 = 1;
    std::map<std::string, std::vector<int>> golden[kVersions];
    for (int v = 0; v < kVersions; ++v) {
        golden[v] = readGolden(dir + "gbk_floor_" + versions[v] + ".txt");
        ASSERT_FALSE(golden[v].empty()) << "no golden data for " << versions[v];
    }
    // Per block: counts of each grade now and in each version, over the
    // cases read.
    std::map<std::string, std::array<std::array<int, 4>, kVersions + 1>> table;
    std::map<std::string, size_t> at;
    std::map<std::string, int> twinDoubts; // read right, in doubt, twins
    int worse = 0;
    // Under the sanitizers every eighth case is read.
    const size_t stride = peer::sanitizedBuild() ? 8 : 1;
    for (const Case &c : cases) {
        const size_t index = at[c.block]++;
        if (index % stride)
            continue;
        std::string read;
        const int g = grade(c, &read);
        auto &row = table[c.block];
        ++row[kVersions][size_t(g)];
        twinDoubts[c.block] += g == 2 && c.twin;
        int best = 0;
        for (int v = 0; v < kVersions; ++v) {
            const std::vector<int> &old = golden[v][c.block];
            ASSERT_LT(index, old.size()) << c.block << " has more cases than the golden data of " << versions[v];
            ++row[size_t(v)][size_t(old[index])];
            best = std::max(best, old[index]);
        }
        // Right (with a doubt or without) where a version read it right;
        // where every version that did told its doubt (two readings, and
        // the program said so), or the bytes are another case's too, a
        // reading told meets the floor.
        int floor = std::min(best, 2);
        if (best == 2 || c.shared)
            floor = std::min(floor, 1);
        // Families a sound program reads right whatever the versions did:
        // a UTF-8 file with one line of code page 1252 words.
        if (c.block.rfind("UTF-8 European with a CP1252 line/", 0) == 0)
            floor = 2;
        if (std::min(g, 2) < floor && ++worse <= 40)
            ADD_FAILURE() << c.block << ", " << c.name << ": grade " << g << " below " << floor << " (read \"" << read
                          << "\")";
    }
    for (int v = 0; v < kVersions; ++v)
        for (const auto &b : golden[v])
            EXPECT_EQ(b.second.size(), at[b.first])
                << "cases of " << b.first << " against " << versions[v];
    std::printf("gbk floor, right / right with a doubt / misread told / misread untold:\n");
    for (const auto &b : table) {
        std::printf("%-46s", b.first.c_str());
        for (int v = 0; v <= kVersions; ++v)
            std::printf("  %s %5d/%4d/%4d/%4d", v < kVersions ? versions[v] : "now", b.second[size_t(v)][3],
                        b.second[size_t(v)][2], b.second[size_t(v)][1], b.second[size_t(v)][0]);
        std::printf("  (twins in doubt %d)\n", twinDoubts[b.first]);
        EXPECT_LE(b.second[kVersions][2] - twinDoubts[b.first], b.second[k6dc6683][2])
            << b.first << ": right with a doubt more often than 6dc6683";
    }
    EXPECT_EQ(worse, 0) << "cases read worse than an earlier version (the first 40 named above)";
}
