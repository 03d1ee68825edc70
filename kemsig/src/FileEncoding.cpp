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

// True when the body, well-formed UTF-8, is rather GBK whose hanzi form
// two-byte UTF-8 by chance: every character above ASCII has two bytes, one
// of them lies beyond the letters of European texts, and the bytes are
// well-formed GBK too (a lead byte 81-FE, a trail byte 40-7E or 80-FE).
bool gbkPairsByChance(std::string_view body)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(body.data());
    const unsigned char *const end = b + body.size();
    bool foreign = false;
    for (const unsigned char *p = b; p < end;) {
        uint32_t cp = 0;
        const int len = utf8Sequence(p, end, cp);
        if (len == 0 || len > 2)
            return false;
        if (len == 2) {
            const bool european = cp <= 0x2FF || (cp >= 0x384 && cp <= 0x3CE) || (cp >= 0x400 && cp <= 0x45F);
            foreign = foreign || !european;
        }
        p += len;
    }
    if (!foreign)
        return false;
    for (const unsigned char *p = b; p < end;) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        if (*p == 0x80 || *p == 0xFF || p + 1 == end)
            return false;
        const unsigned char t = p[1];
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return false;
        p += 2;
    }
    return true;
}

} // namespace

FileEncoding detectEncoding(std::string_view text)
{
    const size_t mark = byteOrderMarkLength(text);
    const std::string_view body = text.substr(mark);
    const size_t firstHigh = skipAscii(body, 0);
    if (firstHigh == body.size())
        return mark ? FileEncoding::Utf8Bom : FileEncoding::Ascii;
    if (isUtf8(body.substr(firstHigh))) {
        if (mark)
            return FileEncoding::Utf8Bom;
        return gbkPairsByChance(body.substr(firstHigh)) ? FileEncoding::Gbk : FileEncoding::Utf8;
    }
    if (utf8ButForLoneBytes(body))
        return mark ? FileEncoding::Utf8Bom : FileEncoding::Utf8;
    if (mark)
        return FileEncoding::GbkAfterBom;
    if (latinText(body))
        return FileEncoding::Cp1252;
    return FileEncoding::Gbk;
}

Undecodable countUndecodable(std::string_view body, FileEncoding encoding)
{
    Undecodable u;
    const char *const base = body.data();
    const size_t size = body.size();
    size_t nextHigh = skipAscii(body, 0);
    if (encoding == FileEncoding::Ascii || nextHigh == size)
        return u;
    LineDecoder decoder(encoding);
    std::string out;
    uint32_t line = 0;
    size_t at = 0;
    size_t lf = 0;
    bool lfKnown = false;
    while (at < size && nextHigh < size) {
        ++line;
        if (!lfKnown || lf < at) {
            const void *p = std::memchr(base + at, '\n', size - at);
            lf = p ? size_t(static_cast<const char *>(p) - base) : size;
            lfKnown = true;
        }
        size_t eol = lf;
        size_t next = eol < size ? eol + 1 : size;
        if (const void *cr = std::memchr(base + at, '\r', eol - at)) {
            const size_t c = size_t(static_cast<const char *>(cr) - base);
            if (c + 1 != eol)
                next = c + 1;
            eol = c;
        }
        if (nextHigh < at)
            nextHigh = skipAscii(body, at);
        if (nextHigh < eol) {
            std::string_view text(base + at, eol - at);
            if (const void *nul = std::memchr(text.data(), '\0', text.size()))
                text = text.substr(0, size_t(static_cast<const char *>(nul) - text.data()));
            decoder.decode(text, out);
            if (decoder.replacedBytes()) {
                if (u.bytes == 0)
                    u.firstLine = line;
                u.bytes += decoder.replacedBytes();
            }
            nextHigh = skipAscii(body, next);
        }
        at = next;
    }
    return u;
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
    // UTF-8: well-formed lines pass; broken sequences become U+FFFD, so
    // that every field the records receive is UTF-8.
    if (isUtf8(in))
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
