#include "kemsig/src/FileEncoding.h"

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
    // Eight bytes at a time: a DBC file is ASCII but for its texts.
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

// What a character of two UTF-8 bytes is in a text: a letter of a script,
// a combining mark, a sign that stands between words, or a character no
// living orthography writes (C1 controls, IPA, archaic Greek and Cyrillic).
enum class Kind { Sign, Mark, Odd, Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic, Syriac, Thaana, Nko };

Kind kindOf(uint32_t cp)
{
    if (cp < 0xA0)
        return Kind::Odd;
    if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7)
        return Kind::Sign;
    if (cp < 0x2B0)
        return Kind::Latin; // with the letters of Azerbaijani and African orthographies ("ə", "ɛ")
    if (cp < 0x300)
        return Kind::Sign; // modifier letters: apostrophes, accents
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
        return Kind::Hebrew;
    if (cp < 0x700 || (cp >= 0x750 && cp < 0x780))
        return Kind::Arabic;
    if (cp < 0x750)
        return Kind::Syriac;
    if (cp < 0x7C0)
        return Kind::Thaana;
    return Kind::Nko;
}

bool isLetter(Kind k) { return k >= Kind::Latin; }

// Two letters that may stand in one word: of one script, or Latin and Greek
// ("kΩ", "μs").
bool oneWord(Kind a, Kind b)
{
    return a == b || ((a == Kind::Latin || a == Kind::Greek) && (b == Kind::Latin || b == Kind::Greek));
}

// A Cyrillic letter beyond the Russian alphabet ("ґ", "қ", "һ"): written
// inside words, never as a word of its own.
bool extendedCyrillic(uint32_t cp) { return cp >= 0x460 && cp < 0x530; }

// One run of bytes above ASCII, [i, j) of the body, read in UTF-8, its
// characters all of two bytes: false when it is no text (a character no
// orthography writes, a word of two scripts, a combining mark on no Latin
// letter, a Cyrillic letter beyond the Russian alphabet standing alone as a
// word). `symbolsOnly` is cleared when the run holds anything but Latin-1
// signs.
bool utf8RunIsText(const unsigned char *b, size_t n, size_t i, size_t j, bool &symbolsOnly)
{
    const bool letterBefore = i > 0 && asciiLetter(b[i - 1]);
    const bool letterAfter = j < n && asciiLetter(b[j]);
    Kind prev = letterBefore ? Kind::Latin : Kind::Sign;
    size_t wordLetters = letterBefore ? 2 : 0; // letters of the word so far (ASCII ones count two)
    uint32_t lastCp = 0;
    auto wordEnds = [&](bool asciiLetterFollows) {
        // A word of one letter beyond the core alphabets, alone.
        return !(wordLetters == 1 && !asciiLetterFollows && extendedCyrillic(lastCp) && isLetter(prev));
    };
    for (size_t k = i; k < j;) {
        uint32_t cp = 0;
        if (utf8Sequence(b + k, b + j, cp) != 2)
            return false;
        k += 2;
        const Kind kind = kindOf(cp);
        if (kind != Kind::Sign)
            symbolsOnly = false;
        if (kind == Kind::Odd)
            return false;
        if (kind == Kind::Mark) {
            if (prev != Kind::Latin)
                return false;
            continue; // the mark belongs to its letter
        }
        if (kind == Kind::Sign) {
            if (!wordEnds(false))
                return false;
            prev = Kind::Sign;
            wordLetters = 0;
            continue;
        }
        if (isLetter(prev) && !oneWord(prev, kind))
            return false;
        prev = kind;
        ++wordLetters;
        lastCp = cp;
    }
    if (letterAfter && isLetter(prev) && !oneWord(prev, Kind::Latin))
        return false;
    return wordEnds(letterAfter);
}

// The GBK reading of one run: its bytes in pairs of a lead 81-FE and a
// trail 40-7E or 80-FE (the last lead of the run may take the ASCII byte
// after it). `common` is cleared unless every pair is a character of the
// GB2312 set (hanzi and signs, lead A1-F7, trail A1-FE) and the run is
// not one character inside an ASCII word, as Chinese texts hold them.
bool gbkRunIsWellFormed(const unsigned char *b, size_t n, size_t i, size_t j, bool &common)
{
    if (j - i == 2 && i > 0 && asciiLetter(b[i - 1]) && j < n && asciiLetter(b[j]))
        common = false;
    for (size_t k = i; k < j; k += 2) {
        const unsigned char lead = b[k];
        if (lead == 0x80 || lead == 0xFF || k + 1 >= n)
            return false;
        const unsigned char t = b[k + 1];
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return false;
        if (lead < 0xA1 || lead > 0xF7 || t < 0xA1)
            common = false;
    }
    return true;
}

// The reading of a body of well-formed UTF-8 without a mark: UTF-8, but for
// GBK pairs that are UTF-8 by chance (the UTF-8 reading is no text and the
// GBK reading is well-formed), and told in doubt where GBK would read it as
// a Chinese text too.
FileEncoding utf8OrGbk(std::string_view body, size_t &doubtAt)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(body.data());
    const size_t n = body.size();
    bool gbkCommon = true, utf8Text = true;
    size_t firstWord = std::string_view::npos; // the first run of more than signs
    for (size_t i = skipAscii(body, 0); i < n;) {
        size_t j = i + 1;
        while (j < n && b[j] >= 0x80)
            ++j;
        // A character of three or four bytes: GBK pairs never form such a
        // text by chance.
        for (size_t k = i; k < j; ++k)
            if (b[k] >= 0xE0)
                return FileEncoding::Utf8;
        bool symbolsOnly = true;
        if (utf8Text && !utf8RunIsText(b, n, i, j, symbolsOnly))
            utf8Text = false;
        if (!symbolsOnly && firstWord == std::string_view::npos)
            firstWord = i;
        if (!gbkRunIsWellFormed(b, n, i, j, gbkCommon))
            return FileEncoding::Utf8;
        i = skipAscii(body, j);
    }
    if (!utf8Text)
        return FileEncoding::Gbk;
    if (gbkCommon && firstWord != std::string_view::npos)
        doubtAt = firstWord;
    return FileEncoding::Utf8;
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
        d.wellFormedUtf8 = !gbk;
        if (doubt != std::string_view::npos)
            d.doubtAt = mark + doubt;
        e = gbk ? (mark ? FileEncoding::GbkAfterBom : FileEncoding::Gbk) : (mark ? FileEncoding::Utf8Bom : FileEncoding::Utf8);
    } else if (utf8ButForLoneBytes(body)) {
        e = mark ? FileEncoding::Utf8Bom : FileEncoding::Utf8;
    } else if (mark) {
        e = FileEncoding::GbkAfterBom;
    } else if (latinText(body)) {
        e = FileEncoding::Cp1252;
    } else {
        e = FileEncoding::Gbk;
    }
    if (detail)
        *detail = d;
    return e;
}

std::string_view LineDecoder::decode(std::string_view in, std::string &out)
{
    replaced_ = 0;
    if (encoding_ == FileEncoding::Ascii || isAscii(in))
        return in;
    switch (encoding_) {
    case FileEncoding::Gbk:
    case FileEncoding::GbkAfterBom:
        replaced_ = uint32_t(gbk_.convert(in, out));
        return out;
    case FileEncoding::Cp1252: {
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
                ++replaced_;
            }
        }
        return out;
    }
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
