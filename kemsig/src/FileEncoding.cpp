#include "kemsig/src/FileEncoding.h"

#include <algorithm>
#include <cstring>

namespace kemsig {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at p (1 to 4) and its code point
// in cp; 0 when the bytes there are no such sequence.
int utf8Sequence(const unsigned char *p, const unsigned char *end, uint32_t &cp)
{
    const unsigned char c = *p;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    int trail;
    unsigned char lo = 0x80, hi = 0xBF; // range of the first trail byte
    if (c >= 0xC2 && c <= 0xDF) {
        trail = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        trail = 2;
        cp = c & 0x0F;
        if (c == 0xE0)
            lo = 0xA0; // overlong below U+0800
        else if (c == 0xED)
            hi = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        trail = 3;
        cp = c & 0x07;
        if (c == 0xF0)
            lo = 0x90; // overlong below U+10000
        else if (c == 0xF4)
            hi = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    if (end - p <= trail)
        return 0;
    if (p[1] < lo || p[1] > hi)
        return 0;
    for (int i = 1; i <= trail; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    return trail + 1;
}

bool cp1252Undefined(unsigned char c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

bool asciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Lower-case Latin-1 letters ("ö", "ß", "é"), the ones that meet in pairs
// inside words ("Größe").
bool latin1Lower(unsigned char c) { return c >= 0xDF && c != 0xF7; }

// The case of a letter of the European alphabets in UTF-8 (Latin-1 and
// Latin Extended-A, U+00C0-U+017F): 1 upper, 2 lower, 0 for any other
// character (the signs × and ÷, letters beyond, such as "ǰ" or IPA).
int europeanCase(uint32_t cp)
{
    if (cp < 0xC0 || cp > 0x17F || cp == 0xD7 || cp == 0xF7)
        return 0;
    if (cp < 0xDF)
        return 1;
    if (cp < 0x100)
        return 2;
    if (cp == 0x130 || cp == 0x178)
        return 1; // İ, Ÿ
    if (cp == 0x131 || cp == 0x138 || cp == 0x149 || cp == 0x17F)
        return 2; // ı, ĸ, ŉ, ſ
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E))
        return (cp & 1) ? 1 : 2;
    return (cp & 1) ? 2 : 1;
}

// The case of a letter of code page 1252 in one byte: 1 upper ("Š", "É"),
// 2 lower ("š", "é", "ß", "ª", "µ"), 0 for any other byte.
int cp1252Case(unsigned char c)
{
    if (c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9F || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return 1;
    if (c == 0x9A || c == 0x9C || c == 0x9E || c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xDF && c != 0xF7))
        return 2;
    return 0;
}

// True when a GBK lead 81-FE with an ASCII trail 40-7E stands as no word
// of code page 1252 holds it: the lead is no letter of code page 1252
// (but for "°" before C or F, "°C"), the trail is no ASCII letter ("錯誤"
// E5 65 D5 60 reads "åeÕ`"), or a lower-case letter runs into an
// upper-case one ("關閉" EA 50 E9 5D reads "êPé]"). Such a pair is a
// character of GBK beyond GB2312 (traditional characters among them).
bool gbkAsciiTrailPair(unsigned char lead, unsigned char trail)
{
    if (lead < 0x81 || lead == 0xFF || trail < 0x40 || trail > 0x7E)
        return false;
    if (lead == 0xB0)
        return trail != 'C' && trail != 'F';
    const int letter = cp1252Case(lead);
    if (!letter)
        return true;
    if (!asciiLetter(trail))
        return true;
    return letter == 2 && trail < 'a';
}

// True when the sign `sign` (the Latin-1 code point, as code page 1252
// writes it in one byte and UTF-8 in two) stands as a unit's between the
// bytes `before` and `after` (0 at an end): "°" before C or F, "±" before
// a digit, "µ" before a letter, "²" and "³" after one but before none
// ("°C", "±5%", "µs", "m²"; not "Lamp²Left").
bool unitSignBetween(unsigned char sign, unsigned char before, unsigned char after)
{
    switch (sign) {
    case 0xB0:
        return after == 'C' || after == 'F';
    case 0xB1:
        return after >= '0' && after <= '9';
    case 0xB5:
        return asciiLetter(after);
    case 0xB2:
    case 0xB3:
        return asciiLetter(before) && !asciiLetter(after);
    default:
        return false;
    }
}

// Unicode of the code page 1252 bytes 0x80 to 0x9F; 0 where it defines none.
const uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void appendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Writes the UTF-8 of code page 1252 text `in` to `out`; returns the bytes
// the code page defines no character for (each read as U+FFFD).
uint32_t cp1252ToUtf8(std::string_view in, std::string &out)
{
    uint32_t replaced = 0;
    out.clear();
    out.reserve(in.size() * 2);
    for (unsigned char c : in) {
        if (c < 0x80) {
            out += char(c);
        } else if (c >= 0xA0) {
            appendUtf8(out, c);
        } else if (const uint16_t u = kCp1252High[c - 0x80]) {
            appendUtf8(out, u);
        } else {
            out += kReplacement;
            ++replaced;
        }
    }
    return replaced;
}

} // namespace

bool isAscii(std::string_view s) { return skipAscii(s, 0) == s.size(); }

size_t byteOrderMarkLength(std::string_view text)
{
    return text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

size_t skipAscii(std::string_view text, size_t from)
{
    const char *p = text.data();
    const size_t n = text.size();
    size_t i = from;
    // Thirty-two, then eight bytes at a time: a DBC file is ASCII but for
    // its texts.
    while (i + 32 <= n) {
        uint64_t w[4];
        std::memcpy(w, p + i, sizeof w);
        if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull)
            break;
        i += 32;
    }
    while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        if (w & 0x8080808080808080ull)
            break;
        i += 8;
    }
    while (i < n && !(static_cast<unsigned char>(p[i]) & 0x80))
        ++i;
    return i;
}

namespace {

// The length of the broken UTF-8 at p, where no well-formed sequence
// starts: a lead byte with the trail bytes that may follow it up to where
// the sequence breaks off, replaced as one; any other byte alone.
size_t utf8BrokenLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = *p;
    int trail;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        trail = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        trail = 2;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        trail = 3;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 1;
    }
    size_t n = 1;
    for (int i = 1; i <= trail && p + n < end; ++i) {
        const unsigned char t = p[n];
        if (i == 1 ? (t < lo || t > hi) : (t & 0xC0) != 0x80)
            break;
        ++n;
    }
    return n;
}

// True when the body is well-formed UTF-8 but for lone bytes, each a byte
// above ASCII with ASCII or an end of the body on both sides, and holds a
// well-formed multi-byte sequence: a UTF-8 file with stray bytes from
// elsewhere ("°" typed in code page 1252). Each run of bytes above ASCII
// is one such lone byte or well-formed UTF-8 whole.
bool utf8ButForLoneBytes(std::string_view body)
{
    const size_t n = body.size();
    bool multiByte = false;
    size_t i = skipAscii(body, 0);
    while (i < n) {
        size_t j = i + 1;
        while (j < n && static_cast<unsigned char>(body[j]) >= 0x80)
            ++j;
        if (j - i > 1) {
            if (!isUtf8(body.substr(i, j - i)))
                return false;
            multiByte = true;
        }
        i = skipAscii(body, j);
    }
    return multiByte;
}

bool gbkRunIsWellFormed(const unsigned char *b, size_t n, size_t i, size_t j, bool &chinese);
bool gbkPairs(const unsigned char *b, size_t n, size_t i, size_t j, bool &chinese);
bool europeanWord(const unsigned char *b, size_t n, size_t i, size_t j);

// True when the run [i, j) is two bytes with an ASCII letter on each side:
// one character inside an ASCII word, as no Chinese text holds it.
bool insideAsciiWord(const unsigned char *b, size_t n, size_t i, size_t j)
{
    return j - i == 2 && i > 0 && asciiLetter(b[i - 1]) && j < n && asciiLetter(b[j]);
}

// True when the run [i, j) of bytes above ASCII is pairs of a GBK lead
// 81-FE and a trail 80-FE.
bool gbkPairRun(const unsigned char *b, size_t i, size_t j)
{
    if ((j - i) & 1)
        return false;
    for (size_t k = i; k < j; k += 2)
        if (b[k] == 0x80 || b[k] == 0xFF || b[k + 1] == 0xFF)
            return false;
    return true;
}

// True when every run of bytes above ASCII in `text` is GBK pairs: a text
// written in code page 936 whose characters stand whole, not a stray byte
// beside ASCII.
bool gbkPairsOnly(std::string_view text)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = skipAscii(text, 0); i < n;) {
        size_t j = i + 1;
        while (j < n && b[j] >= 0x80)
            ++j;
        if (!gbkPairRun(b, i, j))
            return false;
        i = skipAscii(text, j);
    }
    return true;
}

// True when every run of bytes above ASCII in `text` is one hanzi of GB2312
// (lead B0-F7, trail A1-FE): values of one character ("0 \"Off\" 1 \"开\""),
// as GBK writes them, though the pair may also be UTF-8 that lost a byte.
bool loneHanziOnly(std::string_view text)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = skipAscii(text, 0); i < n;) {
        if (i + 2 > n || b[i] < 0xB0 || b[i] > 0xF7 || b[i + 1] < 0xA1 || b[i + 1] > 0xFE ||
            (i + 2 < n && b[i + 2] >= 0x80))
            return false;
        i = skipAscii(text, i + 2);
    }
    return true;
}

// True when the run [i, j) is two lower-case Latin-1 letters of code page
// 1252 against an ASCII letter ("Größe", "gemäß"): a word of a Western
// editor, no Chinese text.
bool latinPairInWord(const unsigned char *b, size_t n, size_t i, size_t j)
{
    return j - i == 2 && latin1Lower(b[i]) && latin1Lower(b[i + 1]) &&
           ((i > 0 && asciiLetter(b[i - 1])) || (j < n && asciiLetter(b[j])));
}

// True when `text` holds such a Latin pair, or (`alone`) its every run of
// bytes above ASCII is two lower-case Latin-1 letters ("öö" alone): a text
// of code page 1252 as much as of GBK.
bool latinPairs(std::string_view text, bool alone = true)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    bool allPairs = true;
    for (size_t i = skipAscii(text, 0); i < n;) {
        size_t j = i + 1;
        while (j < n && b[j] >= 0x80)
            ++j;
        if (latinPairInWord(b, n, i, j))
            return true;
        allPairs = allPairs && j - i == 2 && latin1Lower(b[i]) && latin1Lower(b[i + 1]);
        i = skipAscii(text, j);
    }
    return alone && allPairs;
}

// How `text` stands to Chinese in UTF-8 that lost bytes ("发动机" with one
// byte of "动" gone): every stretch of bytes above ASCII that is no UTF-8
// is two bytes, the lead of a character of three bytes with one trail byte
// or two trail bytes without their lead. GBK pairs seldom stand so: a lone
// lead byte breaks the shape.
struct LostBytes {
    bool shaped = true;
    size_t lost = 0;       // the stretches
    size_t ideographs = 0; // characters U+4E00-U+9FFF whole
    bool twoByte = false;  // a character of two bytes whole
    // Chinese that lost bytes: at least as many ideographs as stretches.
    bool chinese() const { return shaped && lost && ideographs >= lost; }
    // As a line of a UTF-8 file reads it: the ideographs may be missing
    // ("水" that lost a byte), but no character of two bytes stands there.
    bool inUtf8() const { return shaped && lost && !twoByte; }
};

LostBytes lostBytes(std::string_view text)
{
    const unsigned char *const begin = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *p = begin;
    const unsigned char *end = p + text.size();
    LostBytes l;
    auto trail = [](unsigned char c) { return c >= 0x80 && c <= 0xBF; };
    while (p < end) {
        if (*p < 0x80) {
            p = begin + skipAscii(text, size_t(p - begin));
            continue;
        }
        uint32_t cp = 0;
        const int len = utf8Sequence(p, end, cp);
        if (len) {
            l.twoByte = l.twoByte || len == 2;
            l.ideographs += cp >= 0x4E00 && cp <= 0x9FFF;
            p += len;
            continue;
        }
        // (GBK text breaks the shape on its third byte: no need to go on.)
        const unsigned char *q = p;
        while (q < end && *q >= 0x80 && q - p <= 2 && utf8Sequence(q, end, cp) == 0)
            ++q;
        if (q - p != 2 || !((p[0] >= 0xE0 && p[0] <= 0xEF && trail(p[1])) || (trail(p[0]) && trail(p[1])))) {
            l.shaped = false;
            return l;
        }
        ++l.lost;
        p = q;
    }
    return l;
}

// True when GBK reads `text` from `first` on whole: each byte above ASCII
// the lead (81-FE) of a pair whose trail (40-7E, 80-FE) may be the ASCII
// byte after it. `asciiTrail`: one such pair is a character no code page
// 1252 word holds (gbkAsciiTrailPair).
bool gbkWhole(std::string_view text, size_t first, bool &asciiTrail)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    asciiTrail = false;
    for (size_t k = skipAscii(text, first); k < n; k = skipAscii(text, k)) {
        if (b[k] == 0x80 || b[k] == 0xFF || k + 1 >= n)
            return false;
        const unsigned char t = b[k + 1];
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return false;
        asciiTrail = asciiTrail || gbkAsciiTrailPair(b[k], t);
        k += 2;
    }
    return true;
}

// True when GBK reads `text` from `first` on whole, in pairs whose trail
// may be the ASCII byte after a lead, one such pair a character no code
// page 1252 word holds (gbkAsciiTrailPair), and the UTF-8 reading (of
// well-formed UTF-8) holds no CJK character: "電機" EB 8A 99 43, which
// UTF-8 reads as "늙C", not "发动机ECU".
bool gbkWithAsciiTrail(std::string_view text, size_t first)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t k = first; k < n;) {
        uint32_t cp = 0;
        const int len = utf8Sequence(b + k, b + n, cp);
        if ((cp >= 0x2E80 && cp < 0xA000) || (cp >= 0xF900 && cp < 0xFB00))
            return false;
        k += size_t(len ? len : 1);
    }
    bool asciiTrail = false;
    return gbkWhole(text, first, asciiTrail) && asciiTrail;
}

// True when `text` is well-formed UTF-8 with a character of three or four
// bytes: a text GBK pairs never form by chance.
bool wideUtf8(std::string_view text, size_t first = 0)
{
    first = skipAscii(text, first);
    if (first == text.size() || !isUtf8(text.substr(first)))
        return false;
    for (size_t k = first; k < text.size(); ++k)
        if (static_cast<unsigned char>(text[k]) >= 0xE0)
            return true;
    return false;
}

// True when every character of three or four bytes in `text` (well-formed
// UTF-8 from `first` on) is of a block texts are written in: punctuation,
// letterlike signs, arrows and shapes (U+2000-U+2BFF), CJK, kana and their
// signs (U+2E80-U+9FFF), hangul (U+AC00-U+D7AF), compatibility ideographs,
// CJK and full-width forms.
bool textBlocksOnly(std::string_view text, size_t first)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data()) + first;
    const unsigned char *end = reinterpret_cast<const unsigned char *>(text.data()) + text.size();
    while (p < end) {
        uint32_t cp = 0;
        const int len = utf8Sequence(p, end, cp);
        if (len == 0)
            return false;
        if (len >= 3 && !((cp >= 0x2000 && cp < 0x2C00) || (cp >= 0x2E80 && cp < 0xA000) || (cp >= 0xAC00 && cp < 0xD7B0) ||
                           (cp >= 0xF900 && cp < 0xFB00) || (cp >= 0xFE30 && cp < 0xFE50) || (cp >= 0xFF00 && cp < 0xFFF0)))
            return false;
        p += len;
    }
    return true;
}

// True when every run of bytes above ASCII in `text` is pairs of the GB2312
// set (lead A1-F7, trail A1-FE).
bool gb2312Only(std::string_view text)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = skipAscii(text, 0); i < n;) {
        size_t j = i + 1;
        while (j < n && b[j] >= 0x80)
            ++j;
        if ((j - i) & 1)
            return false;
        for (size_t k = i; k < j; k += 2)
            if (b[k] < 0xA1 || b[k] > 0xF7 || b[k + 1] < 0xA1 || b[k + 1] > 0xFE)
                return false;
        i = skipAscii(text, j);
    }
    return true;
}

// True when a run of well-formed UTF-8 is Latin-1 signs alone ("°", "±").
bool latin1Signs(std::string_view run)
{
    for (size_t k = 0; k + 1 < run.size(); k += 2) {
        const unsigned char lead = static_cast<unsigned char>(run[k]), t = static_cast<unsigned char>(run[k + 1]);
        if (!(lead == 0xC2 && t >= 0xA0) && !(lead == 0xC3 && (t == 0x97 || t == 0xB7)))
            return false;
    }
    return run.size() % 2 == 0;
}

// True when the run [i, j) is one Latin-1 sign of a unit where units stand:
// "°" before C or F, "±" before a digit, "µ" before a letter, "²" and "³"
// after one ("°C", "±5%", "µs", "m²"). Other Latin-1 signs, and these
// elsewhere, are as often hanzi of GB2312 in GBK ("1路" is "1·", "1楼"
// "1¥", "第3路" "第3·"): they weigh for neither reading.
bool unitSign(const unsigned char *b, size_t n, size_t i, size_t j)
{
    if (j - i != 2 || b[i] != 0xC2)
        return false;
    return unitSignBetween(b[i + 1], i > 0 ? b[i - 1] : 0, j < n ? b[j] : 0);
}

// True when the body is UTF-8 but for texts written in code page 936: more
// of its runs of bytes above ASCII are UTF-8 no GBK text forms by chance (a
// character of three or four bytes, a run that is no Chinese in GBK, a
// Chinese text in UTF-8 that lost a byte) than are GBK pairs that are no
// UTF-8; unit signs in UTF-8 ("°F", "±5%", see unitSign) count for UTF-8 too,
// but where the file's reading rests on them, or they are read in GBK, the
// first of them is the file's doubt (`doubtAt`). A run that may be one
// character of UTF-8 that lost a byte counts for neither, and so does a
// run of two lower-case code page 1252 letters ("Größe", "öö"); with
// no GBK pairs of their own, such pairs beside UTF-8 that GBK reads as
// Chinese too keep the body UTF-8. Files merged from two editors look so.
bool utf8ButForGbkTexts(std::string_view body, size_t &doubtAt, bool &lostSeen)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(body.data());
    const size_t n = body.size();
    size_t utf8 = 0, gbk = 0, signs = 0, latin = 0, both = 0, firstSign = std::string_view::npos;
    for (size_t i = skipAscii(body, 0); i < n;) {
        size_t j = i + 1;
        for (uint64_t w; j + 8 <= n; j += 8) { // eight bytes above ASCII at a time
            std::memcpy(&w, b + j, sizeof w);
            if ((w & 0x8080808080808080ull) != 0x8080808080808080ull)
                break;
        }
        while (j < n && b[j] >= 0x80)
            ++j;
        const std::string_view run = body.substr(i, j - i);
        bool chinese = true;
        // GBK runs are mostly no UTF-8 from their first byte on.
        if ((b[i] >= 0xC2 && b[i] <= 0xF4) && isUtf8(run)) {
            if (wideUtf8(run) || !gbkRunIsWellFormed(b, n, i, j, chinese) || !chinese) {
                ++utf8;
            } else if (latin1Signs(run)) {
                if (unitSign(b, n, i, j) && signs++ == 0)
                    firstSign = i;
            } else {
                ++both;
            }
        } else if (const LostBytes l = lostBytes(run); l.chinese()) {
            ++utf8;
            lostSeen = true;
        } else if (j - i == 2 && latin1Lower(b[i]) && latin1Lower(b[i + 1])) {
            ++latin; // "Größe", "öö"
        } else if (l.inUtf8()) {
            // A character of UTF-8 that lost a byte, or a GBK one: neither.
            lostSeen = true;
        } else if (gbkPairRun(b, i, j)) {
            ++gbk;
        }
        i = skipAscii(body, j);
    }
    if (signs && utf8 <= gbk)
        doubtAt = firstSign;
    // No GBK text of its own, and code page 1252 words beside UTF-8 that
    // GBK reads as Chinese too ("één" and "\xE9\xE9n"): UTF-8.
    return utf8 + signs > gbk || (!gbk && latin && both);
}

// True when the bytes above ASCII stand as in a Latin text of code page
// 1252: runs of one byte, or of two lower-case letters between ASCII
// letters, every byte one the code page defines.
bool latinText(std::string_view body)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(body.data());
    const size_t n = body.size();
    size_t i = skipAscii(body, 0);
    while (i < n) {
        size_t j = i;
        while (j < n && b[j] >= 0x80) {
            if (cp1252Undefined(b[j]))
                return false;
            ++j;
        }
        const size_t run = j - i;
        // A byte alone that is a GBK character no code page 1252 word
        // holds ("錯誤", "關閉"): no Latin text.
        if (run == 1 && j < n && gbkAsciiTrailPair(b[i], b[j]))
            return false;
        if (run == 2) {
            const bool inWord = i > 0 && asciiLetter(b[i - 1]) && j < n && asciiLetter(b[j]);
            if (!inWord || !latin1Lower(b[i]) || !latin1Lower(b[i + 1]))
                return false;
        } else if (run > 2) {
            return false;
        }
        i = skipAscii(body, j);
    }
    return true;
}

// True when the bytes above ASCII of a line stand as words of code page
// 1252 do, each byte one the code page defines: each run two lower-case
// letters against an ASCII letter ("Größe", "gemäß"), one letter against
// an ASCII letter ("Pédale") whose ASCII trail makes no pair no code page
// 1252 word holds (gbkAsciiTrailPair), or a unit sign where units stand
// ("°C"), one letter at least. A stray byte alone is none.
bool cp1252Words(std::string_view line)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(line.data());
    const size_t n = line.size();
    bool letter = false;
    for (size_t i = skipAscii(line, 0); i < n;) {
        size_t j = i;
        while (j < n && b[j] >= 0x80) {
            if (cp1252Undefined(b[j]))
                return false;
            ++j;
        }
        const unsigned char before = i > 0 ? b[i - 1] : 0, after = j < n ? b[j] : 0;
        if (j - i == 2) {
            if (!latinPairInWord(b, n, i, j))
                return false;
            letter = true;
        } else if (j - i > 1 || gbkAsciiTrailPair(b[i], after)) {
            return false;
        } else if (cp1252Case(b[i]) && (asciiLetter(before) || asciiLetter(after))) {
            letter = true;
        } else if (!unitSignBetween(b[i], before, after)) {
            return false;
        }
        i = skipAscii(line, j);
    }
    return letter;
}

// What a character of two UTF-8 bytes is in a text: a letter of a script,
// a combining mark, a character that belongs to the letter before it
// (modifier letters such as the apostrophe "ʼ", a script's own punctuation
// such as the Hebrew geresh), a sign that stands between words, or a
// character no living orthography writes (C1 controls, archaic Greek and
// Cyrillic, places left unassigned).
enum class Kind { Sign, Mark, Attached, Odd, Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic, Syriac, Thaana, Nko };

Kind hebrewKind(uint32_t cp)
{
    if ((cp >= 0x5D0 && cp <= 0x5EA) || (cp >= 0x5EF && cp <= 0x5F2))
        return Kind::Hebrew;
    if (cp == 0x5BE || cp == 0x5C0 || cp == 0x5C3 || cp == 0x5C6 || cp == 0x5F3 || cp == 0x5F4)
        return Kind::Attached; // maqaf, paseq, sof pasuq, geresh, gershayim
    if ((cp >= 0x591 && cp <= 0x5BD) || cp == 0x5BF || cp == 0x5C1 || cp == 0x5C2 || cp == 0x5C4 || cp == 0x5C5 ||
        cp == 0x5C7)
        return Kind::Mark; // points and accents
    return Kind::Odd;
}

Kind kindOf(uint32_t cp)
{
    if (cp < 0xA0)
        return Kind::Odd;
    if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7)
        return Kind::Sign;
    if (cp < 0x2B0)
        return Kind::Latin; // with the letters of Azerbaijani and African orthographies ("ə", "ɛ")
    if (cp < 0x300)
        return Kind::Attached; // modifier letters: apostrophes, accents
    if (cp < 0x370)
        return Kind::Mark;
    if (cp < 0x386)
        return Kind::Odd;
    if (cp == 0x387)
        return Kind::Sign;
    if (cp < 0x3D8)
        return Kind::Greek; // with the symbol forms ϑ ϕ ϖ
    if (cp < 0x400)
        return Kind::Odd;
    if (cp >= 0x460 && cp < 0x48A)
        return Kind::Odd;
    if (cp < 0x530)
        return Kind::Cyrillic;
    if (cp < 0x590)
        return Kind::Armenian;
    if (cp < 0x600)
        return hebrewKind(cp);
    if (cp < 0x700 || (cp >= 0x750 && cp < 0x780))
        return Kind::Arabic;
    if (cp < 0x750)
        return Kind::Syriac;
    if (cp < 0x7C0)
        return Kind::Thaana;
    return Kind::Nko;
}

bool isLetter(Kind k) { return k >= Kind::Latin; }

// True for the letters of the Arabic, Syriac, Thaana and NKo blocks
// (U+0600-U+07FF), not their digits, marks, signs and unassigned places.
bool scriptLetter(uint32_t cp)
{
    static const uint16_t ranges[][2] = {{0x620, 0x63F}, {0x641, 0x64A}, {0x66E, 0x66F}, {0x671, 0x6D3}, {0x6D5, 0x6D5},
                                         {0x6EE, 0x6EF}, {0x6FA, 0x6FC}, {0x6FF, 0x6FF}, {0x710, 0x710}, {0x712, 0x72F},
                                         {0x74D, 0x7A5}, {0x7B1, 0x7B1}, {0x7CA, 0x7EA}};
    for (const auto &r : ranges)
        if (cp >= r[0] && cp <= r[1])
            return true;
    return false;
}

// Two letters that may stand in one word: of one script, or Latin and Greek
// ("kΩ", "μs").
bool oneWord(Kind a, Kind b)
{
    return a == b || ((a == Kind::Latin || a == Kind::Greek) && (b == Kind::Latin || b == Kind::Greek));
}

// A letter beyond the Latin, Greek and basic Cyrillic ones (U+0400-U+045F):
// of a Cyrillic alphabet of its own ("ґ", "қ", "һ"), Armenian or Hebrew.
// The letters from Arabic on (U+0600) are not: their bytes are hanzi of
// GB2312 level 2 ("ب" is "亘"), which seldom stand alone or in short words
// as those of level 1 do ("һ" is "一", "վ" is "站").
bool beyondCore(Kind k, uint32_t cp)
{
    return (k > Kind::Cyrillic && cp < 0x600) || (k == Kind::Cyrillic && cp >= 0x460);
}

// What UTF-8 makes of a run of bytes above ASCII.
enum class Reading {
    Text,    // a text
    Beside,  // a text whose word has ASCII letters of another script
             // beside it ("Uпит", "питU", "CANшины"), as engineers write
    Unusual, // a text, but for what seldom stands in one: a word of two
             // scripts among its letters of two bytes ("дλ"), a letter
             // beyond the Latin, Greek and basic Cyrillic ones, a mark or
             // modifier letter on a letter that has its accent already ("ģʽ")
    Lone,    // a letter of a living script that seldom stands alone: a
             // letter beyond those alphabets alone as a word ("һ", "վ",
             // "ب"), a modifier letter on no letter ("ˮ", "ʼ")
    NoText   // a character no orthography writes, a mark on no letter
};

// One run of bytes above ASCII, [i, j) of the body, read in UTF-8, its
// characters all of two bytes. `symbolsOnly` is cleared when the run holds
// anything but Latin-1 signs ("°", "µ").
Reading utf8RunReading(const unsigned char *b, size_t n, size_t i, size_t j, bool &symbolsOnly)
{
    const bool letterBefore = i > 0 && asciiLetter(b[i - 1]);
    const bool letterAfter = j < n && asciiLetter(b[j]);
    Kind prev = letterBefore ? Kind::Latin : Kind::Sign;
    bool prevWide = false; // the letter before is one of two bytes
    size_t wordLetters = letterBefore ? 2 : 0; // letters of the word so far (ASCII ones count two)
    uint32_t lastCp = 0;
    Reading r = Reading::Text;
    auto atLeast = [&r](Reading least) { r = std::max(r, least); };
    // A word of one letter beyond the core alphabets, alone. A letter from
    // Arabic on alone is no such word: its bytes are one hanzi of GB2312
    // level 2 ("ب" is "亘"), but a letter alone is what a UTF-8 file of
    // those scripts holds as often, so such a file reads as UTF-8, its
    // doubt told. A digit, a mark or a sign of those blocks alone, and a
    // letter of them against an ASCII letter or digit ("29ݭ"), are as
    // seldom written so as a letter beyond the core alphabets.
    const bool alnumBeside = (i > 0 && (asciiLetter(b[i - 1]) || (b[i - 1] >= '0' && b[i - 1] <= '9'))) ||
                             (j < n && (asciiLetter(b[j]) || (b[j] >= '0' && b[j] <= '9')));
    auto loneLetter = [&](bool asciiLetterFollows) {
        return wordLetters == 1 && !asciiLetterFollows && isLetter(prev) &&
               (beyondCore(prev, lastCp) || (lastCp >= 0x600 && (alnumBeside || !scriptLetter(lastCp))));
    };
    for (size_t k = i; k < j;) {
        uint32_t cp = 0;
        if (utf8Sequence(b + k, b + j, cp) != 2)
            return Reading::NoText;
        k += 2;
        const Kind kind = kindOf(cp);
        if (kind != Kind::Sign || cp >= 0x100)
            symbolsOnly = false;
        if (kind == Kind::Odd)
            return Reading::NoText;
        if (kind == Kind::Mark) {
            // A mark on a Latin letter (decomposed "ü"); one on a letter
            // that has its accent already is unusual. (The accents a
            // Greek or Cyrillic stress mark takes, U+0300-U+0314, are no
            // GB2312 pair: such a run is no Chinese and never weighed.)
            // A Hebrew point stands on no Latin letter.
            if (prev != Kind::Latin || cp >= 0x370)
                return Reading::NoText;
            if (prevWide)
                atLeast(Reading::Unusual);
            continue; // the mark belongs to its letter
        }
        if (kind == Kind::Attached) {
            if (!isLetter(prev)) {
                // A modifier letter on no letter: a letter alone, unless
                // the rest of the run is no text.
                if (cp >= 0x300)
                    return Reading::NoText;
                atLeast(Reading::Lone);
                continue;
            }
            // A script's own punctuation (the Hebrew geresh) belongs to a
            // letter of its script.
            if (cp >= 0x300 && prev != Kind::Hebrew)
                return Reading::NoText;
            if (prev == Kind::Latin && prevWide)
                atLeast(Reading::Unusual);
            continue;
        }
        if (kind == Kind::Sign) {
            if (loneLetter(false))
                atLeast(Reading::Lone);
            prev = Kind::Sign;
            wordLetters = 0;
            continue;
        }
        if (isLetter(prev) && !oneWord(prev, kind))
            atLeast(prevWide ? Reading::Unusual : Reading::Beside);
        if (beyondCore(kind, cp))
            atLeast(Reading::Unusual);
        prev = kind;
        prevWide = true;
        ++wordLetters;
        lastCp = cp;
    }
    if (letterAfter && isLetter(prev) && !oneWord(prev, Kind::Latin))
        atLeast(Reading::Beside);
    if (loneLetter(letterAfter))
        return Reading::Lone;
    return r;
}

// The GBK reading of one run: its bytes in pairs of a lead 81-FE and a
// trail 40-7E or 80-FE (the last lead of the run may take the ASCII byte
// after it). `chinese` is cleared unless every pair is a character of the
// GB2312 set (hanzi and signs, lead A1-F7, trail A1-FE) and the run is
// not one character inside an ASCII word that UTF-8 reads as a letter of
// a European word ("Müller"; "Lamp前Left" is Chinese).
bool gbkRunIsWellFormed(const unsigned char *b, size_t n, size_t i, size_t j, bool &chinese)
{
    if (insideAsciiWord(b, n, i, j) && europeanWord(b, n, i, j))
        chinese = false;
    return gbkPairs(b, n, i, j, chinese);
}

// The pairs of gbkRunIsWellFormed, without the look at the word around.
bool gbkPairs(const unsigned char *b, size_t n, size_t i, size_t j, bool &chinese)
{
    for (size_t k = i; k < j; k += 2) {
        const unsigned char lead = b[k];
        if (lead == 0x80 || lead == 0xFF || k + 1 >= n)
            return false;
        const unsigned char t = b[k + 1];
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return false;
        if (lead < 0xA1 || lead > 0xF7 || t < 0xA1)
            chinese = false;
    }
    return true;
}

// True when the run [i, j), read in UTF-8, is letters of the European
// alphabets (see europeanCase) standing as in a word of them: no
// lower-case letter runs into an upper-case one (ASCII letters around
// included: "LampǰLeft", "SeatŮDriver" are no such word), and the word
// has three letters or more ("für", "più"; not "Aǰ"). GBK reads the same
// bytes as a hanzi touching ASCII letters ("Lamp前Left", "Seat女Driver",
// "A前"), as Chinese engineers write: only a European word's shape is a
// proof of UTF-8 over that.
bool europeanWord(const unsigned char *b, size_t n, size_t i, size_t j)
{
    size_t letters = 0;
    for (size_t k = i; k > 0 && asciiLetter(b[k - 1]) && letters < 3; --k)
        ++letters;
    int prevCase = i > 0 && asciiLetter(b[i - 1]) ? (b[i - 1] >= 'a' ? 2 : 1) : 0;
    for (size_t k = i; k < j; k += 2) {
        uint32_t cp = 0;
        if (utf8Sequence(b + k, b + j, cp) != 2)
            return false;
        const int c = europeanCase(cp);
        if (!c || (prevCase == 2 && c == 1))
            return false;
        prevCase = c;
        ++letters;
    }
    if (j < n && asciiLetter(b[j]) && prevCase == 2 && b[j] < 'a')
        return false;
    for (size_t k = j; k < n && asciiLetter(b[k]) && letters < 3; ++k)
        ++letters;
    return letters >= 3;
}

// True when `text` (bytes above ASCII from `first` on) is well-formed UTF-8
// of characters of two bytes that reads as text run by run, and some run
// is what no Chinese text holds: Latin letters between ASCII letters
// ("Spannung für" is "Spannung f眉r" in GBK, "Größe"), or beside them in
// two places of the line ("Velocità più"), or a word of three
// letters or more with a pair outside the GB2312 set ("Напряжение"). GBK
// files hold characters of GBK beyond GB2312 too, alone or two together
// ("\xCA\x8D" is "ʍ" in UTF-8): those are no proof.
bool utf8Words(std::string_view text, size_t first, bool &bothText)
{
    bothText = false;
    if (!isUtf8(text.substr(first)))
        return false;
    bool allChinese = true, doubtful = false;
    const unsigned char *b = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    bool proof = false;
    size_t besideLetters = 0; // runs of Latin letters beside an ASCII letter
    for (size_t i = first; i < n;) {
        size_t j = i + 1;
        while (j < n && b[j] >= 0x80)
            ++j;
        bool symbolsOnly = true;
        if (utf8RunReading(b, n, i, j, symbolsOnly) != Reading::Text)
            return false;
        bool latin = true;
        for (size_t k = i; k < j; k += 2) {
            uint32_t cp = 0;
            latin = latin && utf8Sequence(b + k, b + j, cp) == 2 && kindOf(cp) == Kind::Latin;
        }
        bool chinese = true;
        const bool wellFormed = gbkPairs(b, n, i, j, chinese);
        allChinese = allChinese && wellFormed && chinese;
        const bool before = i > 0 && asciiLetter(b[i - 1]), after = j < n && asciiLetter(b[j]);
        // Latin letters GBK reads as Chinese too prove UTF-8 only in a
        // European word's shape.
        // Latin letters or signs touching ASCII letters, and signs alone,
        // are where both readings make a text: a doubt where no proof
        // decides.
        doubtful = doubtful || symbolsOnly || (latin && (before || after));
        const bool european = latin && europeanWord(b, n, i, j);
        latin = latin && (!(wellFormed && chinese) || european);
        // A European word GBK reads as no character of GB2312 ("Öl" is
        // "脰l"), a word of three letters or more that is not one.
        if ((latin && before && after) || (european && !(wellFormed && chinese)) || (j - i >= 6 && (!wellFormed || !chinese)))
            proof = true;
        besideLetters += latin && (before || after);
        i = skipAscii(text, j);
    }
    bothText = allChinese && doubtful;
    return proof || besideLetters >= 2;
}

// The reading of a body of well-formed UTF-8, weighed over all its runs of
// bytes above ASCII: UTF-8, but for GBK texts that are UTF-8 by chance.
// GBK only when every run is Chinese in GBK and, taken together, the runs
// UTF-8 makes no text of (or only a letter alone), with the unusual ones
// and those beside ASCII letters, are at least as many as its texts;
// without a run of no text, unusual runs must be there and, with those
// beside ASCII letters, outnumber the texts: so one word beside ASCII
// letters never decides. One character inside an ASCII word is no Chinese
// where UTF-8 reads a text there ("Müller"); where UTF-8 reads none
// ("A桶B" reads "AͰB") it is weighed as any run, and a letter of another
// script there ("A小B" reads "AСB") as an unusual one. Where the other reading
// holds too, its first run is the file's doubt: a GBK reading is in doubt
// where UTF-8 reads a text, or a letter alone, with no run of no text
// beside it (with a byte-order mark or without), or where unit signs are
// read as hanzi.
FileEncoding utf8OrGbk(std::string_view body, size_t &doubtAt)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(body.data());
    const size_t n = body.size();
    const size_t none = std::string_view::npos;
    size_t noText = 0, lone = 0, unusual = 0, beside = 0, text = 0;
    size_t firstWord = none, firstText = none, firstUnusual = none, firstSigns = none, firstSignRun = none;
    for (size_t i = skipAscii(body, 0); i < n;) {
        size_t j = i + 1;
        while (j < n && b[j] >= 0x80)
            ++j;
        // A character of three or four bytes: GBK pairs never form such a
        // text by chance.
        for (size_t k = i; k < j; ++k)
            if (b[k] >= 0xE0)
                return FileEncoding::Utf8;
        bool chinese = true;
        if (!gbkPairs(b, n, i, j, chinese) || !chinese)
            return FileEncoding::Utf8; // no Chinese text in GBK
        bool symbolsOnly = true;
        Reading r = utf8RunReading(b, n, i, j, symbolsOnly);
        if (insideAsciiWord(b, n, i, j)) {
            // A letter of its own inside an ASCII word is UTF-8 ("Müller");
            // a letter of another script there, or a mark below the letter
            // before it (U+0321 on, "A̡B" for "A獭B"), is unusual.
            const bool below = b[i] == 0xCC ? b[i + 1] >= 0xA1 : b[i] == 0xCD;
            uint32_t cp = 0;
            utf8Sequence(b + i, b + j, cp);
            // A Latin letter there proves UTF-8 only in a European word's
            // shape ("Müller"); "LampǰLeft" is "Lamp前Left" in GBK.
            const bool foreignLatin = kindOf(cp) == Kind::Latin && !europeanWord(b, n, i, j);
            if (r == Reading::Text && !below && !foreignLatin)
                return FileEncoding::Utf8;
            r = std::max(r, Reading::Unusual);
        }
        if (symbolsOnly && firstSigns == none && unitSign(b, n, i, j))
            firstSigns = i;
        if (symbolsOnly && firstSignRun == none)
            firstSignRun = i;
        if (!symbolsOnly) {
            if (firstWord == none)
                firstWord = i;
            switch (r) {
            case Reading::NoText:
                ++noText;
                break;
            case Reading::Lone:
                ++lone;
                if (firstUnusual == none)
                    firstUnusual = i;
                break;
            case Reading::Unusual:
            case Reading::Beside:
                ++(r == Reading::Unusual ? unusual : beside);
                if (firstUnusual == none)
                    firstUnusual = i;
                break;
            case Reading::Text:
                ++text;
                if (firstText == none)
                    firstText = i;
                break;
            }
        }
        i = skipAscii(body, j);
    }
    const size_t noTextOrLone = noText + lone;
    const bool gbk = noTextOrLone ? noTextOrLone + unusual + beside >= text : unusual && unusual + beside > text;
    if (!gbk) {
        // Latin-1 signs alone, none a unit where units stand, are hanzi of
        // GB2312 as much ("1路" is "1·", "楼" is "¥"): in doubt too.
        doubtAt = firstWord != none || firstSigns != none ? firstWord : firstSignRun;
        return FileEncoding::Utf8;
    }
    // GBK: in doubt where UTF-8 reads a text too (Latin-1 signs among
    // them), or only letters alone and unusual words.
    if (text)
        doubtAt = firstText;
    else if (!noText)
        doubtAt = firstUnusual != none ? firstUnusual : firstWord;
    else
        doubtAt = firstSigns; // unit signs ("°C") read as GBK
    return FileEncoding::Gbk;
}

} // namespace

FileEncoding detectEncoding(std::string_view text, EncodingDetail *detail)
{
    EncodingDetail d;
    const size_t mark = byteOrderMarkLength(text);
    const std::string_view body = text.substr(mark);
    const size_t firstHigh = skipAscii(body, 0);
    FileEncoding e;
    if (firstHigh == body.size()) {
        e = mark ? FileEncoding::Utf8Bom : FileEncoding::Ascii;
    } else if (isUtf8(body.substr(firstHigh))) {
        // GBK pairs that are UTF-8 by chance, also behind a mark (Chinese
        // tools write one before GBK too).
        size_t doubt = std::string_view::npos;
        const bool gbk = utf8OrGbk(body, doubt) == FileEncoding::Gbk;
        // Behind a mark, a body of UTF-8 read as GBK goes against the mark:
        // always in doubt.
        if (gbk && mark && doubt == std::string_view::npos)
            doubt = firstHigh;
        d.wellFormedUtf8 = !gbk;
        if (doubt != std::string_view::npos)
            d.doubtAt = mark + doubt;
        e = gbk ? (mark ? FileEncoding::GbkAfterBom : FileEncoding::Gbk) : (mark ? FileEncoding::Utf8Bom : FileEncoding::Utf8);
    } else {
        size_t doubt = std::string_view::npos;
        if (utf8ButForLoneBytes(body) || utf8ButForGbkTexts(body, doubt, d.lostBytes))
            e = mark ? FileEncoding::Utf8Bom : FileEncoding::Utf8;
        else if (mark)
            e = FileEncoding::GbkAfterBom;
        else if (latinText(body))
            e = FileEncoding::Cp1252;
        else
            e = FileEncoding::Gbk;
        if (doubt != std::string_view::npos && e != FileEncoding::Cp1252)
            d.doubtAt = mark + doubt;
    }
    if (detail)
        *detail = d;
    return e;
}

std::string_view LineDecoder::decode(std::string_view in, std::string &out)
{
    replaced_ = 0;
    otherEncoding_ = bothRead_ = false;
    if (encoding_ == FileEncoding::Ascii)
        return in;
    const size_t firstHigh = skipAscii(in, 0);
    if (firstHigh == in.size())
        return in;
    switch (encoding_) {
    case FileEncoding::Gbk:
    case FileEncoding::GbkAfterBom: {
        if (strict_) {
            replaced_ = uint32_t(gbk_.convert(in, out));
            return out;
        }
        // A line of UTF-8 GBK pairs never form by chance is a text written
        // in UTF-8: it is read so (in doubt where GBK reads it whole too).
        // GBK pairs of GB2312 form such UTF-8 by chance now and then; its
        // characters are then seldom all of the blocks texts are written in:
        // such a line stays GBK.
        // Nor does a line GBK reads whole with a character beyond GB2312
        // whose trail is ASCII ("電機"): it stays GBK, in doubt.
        if (wideUtf8(in, firstHigh) && !(gb2312Only(in) && !textBlocksOnly(in, firstHigh))) {
            if (gbkWithAsciiTrail(in, firstHigh)) {
                bothRead_ = true;
                replaced_ = uint32_t(gbk_.convert(in, out));
                return out;
            }
            otherEncoding_ = true;
            bothRead_ = gbkPairsOnly(in);
            return in;
        }
        // So is a line of UTF-8 words GBK makes no Chinese of, as the
        // whole file's rule weighs them: a Latin letter inside an ASCII word
        // ("für"), a word of pairs outside GB2312 ("Напряжение").
        // A line both read as text, but for such a proof, stays GBK with
        // its doubt told: "Lamp前Left" ("LampǰLeft"), "1路" ("1·"),
        // "Copyright © 2023" ("Copyright 漏 2023").
        bool bothText = false;
        if (utf8Words(in, firstHigh, bothText)) {
            otherEncoding_ = true;
            return in;
        }
        bothRead_ = bothText;
        // So is a line of such UTF-8 that lost a byte: read in UTF-8, the
        // broken pieces counted.
        if (lostBytes_ && lostBytes(in.substr(firstHigh)).chinese()) {
            otherEncoding_ = true;
            break;
        }
        replaced_ = uint32_t(gbk_.convert(in, out));
        return out;
    }
    case FileEncoding::Cp1252:
        replaced_ = cp1252ToUtf8(in, out);
        return out;
    case FileEncoding::Ascii:
    case FileEncoding::Utf8:
    case FileEncoding::Utf8Bom:
        break;
    }
    // UTF-8: well-formed lines pass (every line of a body found well-formed
    // as a whole, unchecked); broken sequences become U+FFFD, so that every
    // field the records receive is UTF-8.
    if (wellFormed_ || isUtf8(in))
        return in;
    // A line of GBK pairs (no stray byte beside ASCII) is a text written in
    // code page 936; not one of UTF-8 that lost a byte, nor words of code
    // page 1252 (below); the bytes of a line that is none of these are
    // counted as broken UTF-8.
    // Where each text of the line is one hanzi of GB2312 it is GBK, the
    // file format's own encoding, in doubt where its bytes may be UTF-8
    // that lost one too, or two code page 1252 letters ("öö").
    const bool lost = !strict_ && lostBytes_ && lostBytes(in).inUtf8();
    // Words of code page 1252 ("Pédale", "Größe": a line from a Western
    // editor) are read so, in doubt where GBK reads the line whole too
    // ("P閐ale").
    if (!strict_ && !lost && cp1252Words(in)) {
        otherEncoding_ = true;
        bool asciiTrail = false;
        bothRead_ = gbkWhole(in, firstHigh, asciiTrail);
        replaced_ = cp1252ToUtf8(in, out);
        return out;
    }
    const bool hanzi = !strict_ && loneHanziOnly(in);
    if (!strict_ && !otherEncoding_ && gbkPairsOnly(in) && (!lost || hanzi) && !latinPairs(in, !hanzi)) {
        otherEncoding_ = true;
        bothRead_ = lost || latinPairs(in);
        replaced_ = uint32_t(gbk_.convert(in, out));
        return out;
    }
    out.clear();
    out.reserve(in.size() + 16);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(in.data());
    const unsigned char *end = p + in.size();
    while (p < end) {
        uint32_t cp = 0;
        const int len = utf8Sequence(p, end, cp);
        if (len == 0) {
            const size_t broken = utf8BrokenLength(p, end);
            out += kReplacement;
            replaced_ += uint32_t(broken);
            p += broken;
            continue;
        }
        out.append(reinterpret_cast<const char *>(p), size_t(len));
        p += len;
    }
    return out;
}

} // namespace kemsig
