#include "kemsig/src/DbcDatabase.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <locale.h>
#include <system_error>

#include "kemsig/src/SignalCodec.h"
#include "kemsig/src/FileEncoding.h"
#include "kemsig/src/TextCodec.h"

using namespace kemsig;

namespace kemsig {

namespace {

// Copies at most cap - 1 bytes and a NUL; the rest of dst stays as it was
// (the records are zeroed before they are filled).
template <size_t N>
void copyText(char (&dst)[N], std::string_view src)
{
    const size_t n = LineFields::utf8Cut(src, N - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A word equal to a keyword, compared where it stands (every line meets
// several of these).
template <size_t N>
inline bool kwIs(std::string_view w, const char (&keyword)[N])
{
    if (w.size() != N - 1)
        return false;
    for (size_t i = 0; i + 1 < N; ++i)
        if (w[i] != keyword[i])
            return false;
    return true;
}

// A DBC keyword: capitals, digits and underscores, ending with one
// ("BA_DEF_", "NS_DESC_", "BS_:"), or one of the two without ("VERSION").
bool isKeyword(std::string_view w)
{
    if (!w.empty() && w.back() == ':')
        w.remove_suffix(1);
    if (w == "VERSION" || w == "FILTER")
        return true;
    if (w.size() < 2 || w.back() != '_')
        return false;
    for (char c : w)
        if (!((c >= 'A' && c <= 'Z') || isDigit(c) || c == '_'))
            return false;
    return true;
}

// "VAL_ id name ;" (rest: what follows the keyword): a value table
// without entries.
bool emptyValueTable(std::string_view rest)
{
    const size_t a = rest.find(' ');
    if (a == std::string_view::npos)
        return false;
    std::string_view t = rest.substr(a + 1);
    const size_t e = t.find_first_of(" ;");
    if (e == std::string_view::npos || e == 0)
        return false;
    bool semicolon = false;
    for (char c : t.substr(e)) {
        if (c == ';' && !semicolon)
            semicolon = true;
        else if (c != ' ')
            return false;
    }
    return semicolon;
}

// A SG_ line whose mark is both a page and a switch ("m3M"): a cascaded
// switch of extended multiplexing.
bool cascadedSwitch(std::string_view line)
{
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view head = line.substr(0, colon);
    while (!head.empty() && head.back() == ' ')
        head.remove_suffix(1); // "S m1M : ..." as written, not normalized
    const size_t mark = head.rfind(' ');
    if (mark == std::string_view::npos || mark == head.find(' '))
        return false; // no mark after the name
    const std::string_view m = head.substr(mark + 1);
    if (m.size() < 3 || m.front() != 'm' || m.back() != 'M')
        return false;
    for (size_t i = 1; i + 1 < m.size(); ++i)
        if (!isDigit(m[i]))
            return false;
    return true;
}

// A CM_ or BA_ line whose last quote is followed by nothing but its
// semicolon: the statement ends on this line.
bool endsStatement(std::string_view line)
{
    // The last quote that is not escaped ("say \"x\";" ends no statement).
    size_t q = line.rfind('"');
    while (q != std::string_view::npos && q > 0 && line[q - 1] == '\\')
        q = q > 1 ? line.rfind('"', q - 2) : std::string_view::npos;
    if (q == std::string_view::npos)
        return false;
    bool semicolon = false;
    for (char c : line.substr(q + 1)) {
        if (c == ';' && !semicolon)
            semicolon = true;
        else if (!isBlank(c))
            return false;
    }
    return semicolon;
}

// A line of node names alone ("ECU GW"), as a node list over several lines
// has them: words of letters, digits and underscores, none a keyword.
bool nodeNames(std::string_view line)
{
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const size_t b = i;
        while (i < line.size() && line[i] != ' ') {
            const char c = line[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_'))
                return false;
            ++i;
        }
        if (i > b && isKeyword(line.substr(b, i - b)))
            return false;
    }
    return !line.empty();
}

bool endsWithSemicolon(std::string_view line);

// Every quoted text of a statement closes as the grammar has it (a blank,
// a semicolon or the end follows its closing quote; in a `listed`
// statement, an attribute definition's list of texts, a comma too), and a
// semicolon ends it: the statement is whole tokens, whatever lines its texts
// run over.
bool wholeTokens(std::string_view stmt, bool listed = false)
{
    // From quote to quote: most of a statement is plain text.
    bool quoted = false;
    for (size_t from = 0; from < stmt.size();) {
        const void *at = std::memchr(stmt.data() + from, '"', stmt.size() - from);
        if (!at)
            break;
        const size_t i = size_t(static_cast<const char *>(at) - stmt.data());
        from = i + 1;
        if (i > 0 && stmt[i - 1] == '\\')
            continue; // an escaped quote, part of its text
        // The texts of a list ("a","b") close before their comma.
        const bool comma = listed && i + 1 < stmt.size() && stmt[i + 1] == ',';
        if (quoted && !comma && !LineFields::closesText(stmt, i))
            return false;
        quoted = !quoted;
    }
    return !quoted && endsWithSemicolon(stmt);
}

// A line whose last character but blanks is the semicolon that ends a
// statement.
bool endsWithSemicolon(std::string_view line)
{
    size_t e = line.size();
    while (e > 0 && isBlank(line[e - 1]))
        --e;
    return e > 0 && line[e - 1] == ';';
}

// The signal's bits lie inside a message of `size` bytes: an Intel field
// rises from its start bit, a Motorola field runs from its most significant
// bit down through bit 0 of each byte on to bit 7 of the next.
bool fitsFrame(const DbcSignal &s, uint32_t size)
{
    const uint64_t bits = uint64_t(size) * 8;
    const uint64_t start = uint32_t(s.nStartBit), len = uint32_t(s.nLen);
    if (!s.isMotorola)
        return start + len <= bits;
    const uint64_t msb = (start / 8) * 8 + (7 - start % 8);
    return msb + len <= bits;
}

// The bytes a message's signals may lie in: its size, but for a message of
// at most 8 bytes with a 29-bit identifier, which may come as a J1939 group
// of up to 1792 bytes by the transport protocol (files of J1939 groups give
// such groups the size of one frame).
uint32_t dataRoom(const MessageHead &h)
{
    return extendedFrame(h.nID) && h.nSize <= 8 ? uint32_t(KDBC_J1939_MAX_BYTES) : h.nSize;
}

// The number of the line that holds the byte at `offset` (lines end at LF,
// CR LF or CR alone).
uint32_t lineOf(std::string_view text, size_t offset)
{
    uint32_t line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++line;
    }
    return line;
}

locale_t classicLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

} // namespace

void StoredMessage::assign(const DbcMessage &m)
{
    std::memcpy(&head, &m, sizeof head);
    std::memcpy(&tail, m.strName, sizeof tail);
    const uint32_t n = std::min<uint32_t>(m.nSignalCount, KDBC_MAX_SIGNALS);
    head.nSignalCount = n;
    sigs.assign(m.sSignals, m.sSignals + n);
}

void StoredMessage::copyTo(DbcMessage *out, bool zeroUnused) const
{
    std::memcpy(out, &head, sizeof head);
    const size_t n = sigs.size();
    if (n)
        std::memcpy(out->sSignals, sigs.data(), n * sizeof(DbcSignal));
    if (zeroUnused && n < KDBC_MAX_SIGNALS)
        std::memset(out->sSignals + n, 0, (KDBC_MAX_SIGNALS - n) * sizeof(DbcSignal));
    std::memcpy(out->strName, &tail, sizeof tail);
}

bool LineFields::takeField(std::string_view line, size_t start, char a, char b, std::string_view &field,
                           size_t &pos)
{
    if (start >= line.size())
        return false;
    const size_t ia = line.find(a, start);
    if (ia == std::string_view::npos)
        return false;
    const size_t ib = line.find(b, ia + 1);
    if (ib == std::string_view::npos)
        return false;
    field = line.substr(ia + 1, ib - ia - 1);
    pos = ib;
    return true;
}

uint32_t LineFields::readUnsigned(std::string_view field)
{
    field = field.substr(0, std::min<size_t>(field.size(), 31));
    size_t i = 0;
    while (i < field.size() && isBlank(field[i]))
        ++i;
    bool neg = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        neg = field[i] == '-';
        ++i;
    }
    uint64_t v = 0;
    bool overflow = false;
    for (; i < field.size() && isDigit(field[i]); ++i) {
        v = v * 10 + uint64_t(field[i] - '0');
        if (v > 0xFFFFFFFFull) {
            overflow = true;
            v = 0xFFFFFFFFull;
        }
    }
    if (overflow)
        return 0xFFFFFFFFu;
    return neg ? uint32_t(0u - uint32_t(v)) : uint32_t(v);
}

namespace {

// The end of the number in classic notation that starts at `begin`: a sign,
// digits with at most one decimal point, an exponent with its digits (an
// "e" without them is not part of it). `begin` when no digit stands there.
size_t numberEnd(std::string_view field, size_t begin)
{
    size_t i = begin;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < field.size() && isDigit(field[i]))
        ++i, ++digits;
    if (i < field.size() && field[i] == '.') {
        ++i;
        while (i < field.size() && isDigit(field[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return begin;
    if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
        size_t j = i + 1;
        if (j < field.size() && (field[j] == '+' || field[j] == '-'))
            ++j;
        if (j < field.size() && isDigit(field[j])) {
            while (j < field.size() && isDigit(field[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

} // namespace

double LineFields::readNumber(std::string_view field)
{
    size_t begin = 0;
    while (begin < field.size() && isBlank(field[begin]))
        ++begin;
    const size_t i = numberEnd(field, begin);
    if (i == begin)
        return 0.0;
    return convertNumber(field.data() + begin, field.data() + i);
}

double LineFields::convertNumber(const char *first, const char *last)
{
    bool neg = false;
    if (*first == '+' || *first == '-') {
        neg = *first == '-';
        ++first;
    }
    double v = 0.0;
    auto r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        std::string copy(first, last);
        v = strtod_l(copy.c_str(), nullptr, classicLocale());
    }
    return neg ? -v : v;
}

namespace {

// What normalize makes of each byte: copied as it is, a blank, a colon or
// a quote.
enum : uint8_t { kPlain = 0, kBlank = 1, kColon = 2, kQuote = 3 };
struct ByteClasses {
    uint8_t c[256] = {};
    constexpr ByteClasses()
    {
        c[uint8_t(' ')] = c[uint8_t('\t')] = c[uint8_t('\n')] = c[uint8_t('\v')] = c[uint8_t('\f')] =
            c[uint8_t('\r')] = kBlank;
        c[uint8_t(':')] = kColon;
        c[uint8_t('"')] = kQuote;
    }
};
constexpr ByteClasses kClasses;

} // namespace

bool LineFields::normalize(std::string_view line, std::string &room, std::string_view &out)
{
    // Written through a pointer into room for the worst case (a blank added
    // after every colon): this runs for every line of the file, and the
    // room only ever grows, so it is not cleared line by line.
    if (room.size() < line.size() * 2 + 1)
        room.resize(line.size() * 2 + 1);
    char *const begin = &room[0];
    char *o = begin;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line.data());
    const unsigned char *const end = p + line.size();
    bool quoted = false;
    bool blank = false; // a blank is due before the next character
    while (p < end) {
        if (quoted) {
            // Copy the text up to its closing quote (an escaped quote stays).
            const unsigned char *q = p;
            while (q < end) {
                const void *at = std::memchr(q, '"', size_t(end - q));
                if (!at) {
                    q = end;
                    break;
                }
                q = static_cast<const unsigned char *>(at);
                if (q == p || q[-1] != '\\')
                    break;
                ++q; // an escaped quote: part of the text
            }
            if (q < end) {
                ++q; // the closing quote
                quoted = false;
            }
            std::memcpy(o, p, size_t(q - p));
            o += q - p;
            p = q;
            continue;
        }
        switch (kClasses.c[*p]) {
        case kBlank:
            blank = true;
            ++p;
            continue;
        case kColon:
            *o++ = ':';
            blank = true;
            ++p;
            continue;
        case kQuote:
            quoted = true;
            break;
        default:
            break;
        }
        if (blank && o != begin)
            *o++ = ' ';
        blank = false;
        // The character and the plain ones after it.
        *o++ = char(*p++);
        if (quoted)
            continue;
        // Eight bytes at a time while none of them is a blank, a control
        // character, a colon or a quote (the room is twice the line, so a
        // whole word may be written before its length is known).
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, sizeof w);
            constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
            const uint64_t colon = w ^ (ones * ':'), quote = w ^ (ones * '"');
            const uint64_t special = (((w - ones * 0x21) & ~w) | ((colon - ones) & ~colon) |
                                      ((quote - ones) & ~quote)) & highs;
            std::memcpy(o, p, sizeof w);
            if (special) {
                const int plain = __builtin_ctzll(special) / 8;
                o += plain;
                p += plain;
                break;
            }
            o += 8;
            p += 8;
        }
        while (p < end && kClasses.c[*p] == kPlain)
            *o++ = char(*p++);
    }
    if (blank && o != begin)
        *o++ = ' ';
    out = std::string_view(begin, size_t(o - begin));
    return quoted;
}

bool LineFields::alreadyNormal(std::string_view line, std::string_view &out, bool &openQuote)
{
    const unsigned char *const begin = reinterpret_cast<const unsigned char *>(line.data());
    const unsigned char *const end = begin + line.size();
    const unsigned char *const first = std::find_if(begin, end, [](unsigned char c) { return kClasses.c[c] != kBlank; });
    bool quoted = false;
    for (const unsigned char *p = first; p < end; ++p) {
        const uint8_t k = kClasses.c[*p];
        if (__builtin_expect(k == kPlain, 1))
            continue;
        if (k == kBlank) {
            if (*p != ' ' || p[-1] == ' ')
                return false; // tabs, line-end characters, a run of blanks
        } else if (k == kColon) {
            if (p + 1 == end || p[1] != ' ')
                return false; // a colon without its blank
        } else {
            // A text: on to its closing quote, whatever it holds.
            const unsigned char *q = p + 1;
            for (;;) {
                const void *at = std::memchr(q, '"', size_t(end - q));
                if (!at) {
                    quoted = true;
                    q = end;
                    break;
                }
                q = static_cast<const unsigned char *>(at);
                if (q[-1] != '\\')
                    break;
                ++q;
            }
            p = q;
        }
    }
    out = line.substr(size_t(first - begin));
    openQuote = quoted;
    return true;
}

bool LineFields::togglesQuote(std::string_view line)
{
    bool odd = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"')
            ++i;
        else if (line[i] == '"')
            odd = !odd;
    }
    return odd;
}

bool LineFields::takeText(std::string_view line, size_t start, std::string_view &field, size_t &pos)
{
    if (start >= line.size())
        return false;
    const size_t open = line.find('"', start);
    if (open == std::string_view::npos)
        return false;
    for (size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            ++i;
        } else if (line[i] == '"') {
            field = line.substr(open + 1, i - open - 1);
            pos = i;
            return true;
        }
    }
    return false;
}

void LineFields::copyText(char *dst, size_t cap, std::string_view text)
{
    size_t n = 0, i = 0;
    for (; i < text.size() && n + 1 < cap; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"')
            ++i;
        dst[n++] = text[i];
    }
    if (i < text.size() && (uint8_t(text[i]) & 0xC0) == 0x80) {
        // The limit splits a character: its lead and continuation bytes go.
        while (n > 0 && (uint8_t(dst[n - 1]) & 0xC0) == 0x80)
            --n;
        if (n > 0 && uint8_t(dst[n - 1]) >= 0xC0)
            --n;
    }
    dst[n] = '\0';
}

size_t LineFields::utf8Cut(std::string_view text, size_t cap)
{
    if (text.size() <= cap)
        return text.size();
    size_t n = cap;
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

bool LineFields::closesText(std::string_view line, size_t pos)
{
    return pos + 1 >= line.size() || isBlank(line[pos + 1]) || line[pos + 1] == ';';
}

namespace {

std::string_view trimBlanks(std::string_view f)
{
    while (!f.empty() && isBlank(f.front()))
        f.remove_prefix(1);
    while (!f.empty() && isBlank(f.back()))
        f.remove_suffix(1);
    return f;
}

} // namespace

bool LineFields::unsignedField(std::string_view field, uint32_t &v)
{
    field = trimBlanks(field);
    bool neg = false;
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
        neg = field.front() == '-';
        field.remove_prefix(1);
    }
    if (field.empty())
        return false;
    uint64_t r = 0;
    for (char c : field) {
        if (!isDigit(c))
            return false;
        r = r * 10 + uint64_t(c - '0');
        if (r > 0xFFFFFFFFull)
            return false;
    }
    v = neg ? uint32_t(0u - uint32_t(r)) : uint32_t(r);
    return true;
}

bool LineFields::numberField(std::string_view field, double &v)
{
    field = trimBlanks(field);
    if (field.empty() || numberEnd(field, 0) != field.size())
        return false;
    v = convertNumber(field.data(), field.data() + field.size());
    return true;
}

} // namespace kemsig

bool KeyOrder::operator()(uint32_t a, uint32_t b) const
{
    // By identifier; of one identifier the standard message, then the
    // extended one, then the pseudo message of signals of no frame.
    const uint32_t ia = a & 0x1FFFFFFFu, ib = b & 0x1FFFFFFFu;
    if (ia != ib)
        return ia < ib;
    const uint32_t ra = a == kIndependentSignalsId ? 8u : a >> 29;
    const uint32_t rb = b == kIndependentSignalsId ? 8u : b >> 29;
    return ra < rb;
}

DbcDatabase::DbcDatabase() = default;
DbcDatabase::~DbcDatabase() = default;

bool kemsig::extendedFrame(uint32_t id)
{
    return (id & 0x80000000u) != 0 || (id & 0x1FFFFFFFu) > 0x7FFu;
}

bool kemsig::independentSignals(uint32_t id)
{
    return (id & 0x7FFFFFFFu) == kPseudoIdBit;
}

uint32_t kemsig::frameIdentity(uint32_t id)
{
    if (independentSignals(id))
        return kIndependentSignalsId;
    return (extendedFrame(id) ? 0x80000000u : 0u) | (id & 0x1FFFFFFFu);
}

uint32_t DbcDatabase::messageKey(uint32_t id) const
{
    // The pseudo message of signals no frame sends keeps its own key: bit 30
    // stands in no frame's key, so no frame decodes with it.
    if (independentSignals(id) && (protocol_ == KDBC_PROTOCOL_CAN || protocol_ == KDBC_PROTOCOL_J1939))
        return kIndependentSignalsId;
    switch (protocol_) {
    case KDBC_PROTOCOL_CAN:
        // The identifier's 29 bits and its frame kind: standard 0x100 and
        // extended 0x100 are two messages.
        return frameIdentity(id);
    case KDBC_PROTOCOL_J1939:
        if (((id >> 20) & 0xF) == 0xF)
            return (id >> 8) & 0x1FFFFu;
        return (id & 0x1FF0000u) >> 8;
    default:
        return id;
    }
}

// ---------------------------------------------------------------- parsing

bool DbcDatabase::parseBoLine(std::string_view line, StoredMessage &m)
{
    std::string_view f;
    size_t pos = 0;
    if (!LineFields::takeField(line, pos, ' ', ' ', f, pos))
        return false;
    // 29 identifier bits and the extended flag in bit 31, or the pseudo
    // message of signals sent by no frame. Bit 30 beside a frame's
    // identifier ("1073743490", 0x40000000 | 0x682, as some files write
    // it) is read as other tools read it: no part of the frame's identifier
    // (frameIdentity drops it); bit 29 is refused.
    if (!LineFields::unsignedField(f, m.head.nID) || (m.head.nID & 0x20000000u) != 0)
        return false;
    m.head.nExtend = extendedFrame(m.head.nID) ? 1 : 0;
    if (!LineFields::takeField(line, pos, ' ', ':', f, pos))
        return false;
    // The name never keeps the blanks before its colon ("DSU_CRUISE : 7").
    while (!f.empty() && isBlank(f.back()))
        f.remove_suffix(1);
    if (f.empty())
        return false; // a message without a name
    copyText(m.tail.strName, f);
    if (!LineFields::takeField(line, pos, ' ', ' ', f, pos))
        return false;
    return LineFields::unsignedField(f, m.head.nSize) && m.head.nSize <= 64;
}

bool DbcDatabase::parseSgLine(std::string_view line, DbcSignal &s, bool *bareSwitch)
{
    std::string_view f;
    size_t pos = 0;
    if (!LineFields::takeField(line, pos, ' ', ' ', f, pos))
        return false;
    // The colon after the name ends the name-and-multiplexer part; blanks
    // may stand before it (aligned columns). A name written against its
    // colon ("S: 0|8...") ends at the colon.
    const size_t nameStart = size_t(f.data() - line.data());
    const size_t colon = line.find(':', nameStart);
    if (colon == std::string_view::npos)
        return false;
    if (colon < pos)
        f = line.substr(nameStart, colon - nameStart);
    if (f.empty())
        return false; // a signal without a name
    copyText(s.strName, f);
    // A multiplexer mark stands between the name and the colon only (an "m"
    // in the unit or the receivers belongs to them): "M", or "m" and the
    // switch value in decimal digits, an "M" after them for a cascaded
    // switch ("m3M"). A bare "m" is taken only where the caller asks for it
    // (a switch some SG_MUL_VAL_ line names). Any other word there is no
    // mark, and a value that is no number is never read from its leading
    // digits.
    std::string_view mark = colon > pos ? line.substr(pos, colon - pos) : std::string_view();
    while (!mark.empty() && isBlank(mark.front()))
        mark.remove_prefix(1);
    while (!mark.empty() && isBlank(mark.back()))
        mark.remove_suffix(1);
    if (mark.empty()) {
        s.multiplexerType = KDBC_MUX_NONE;
    } else if (mark == "M") {
        s.multiplexerType = KDBC_MUX_SWITCH;
    } else if (mark == "m" && bareSwitch) {
        s.multiplexerType = KDBC_MUX_SWITCH;
        *bareSwitch = true;
    } else if (mark.front() == 'm') {
        std::string_view value = mark.substr(1);
        if (!value.empty() && value.back() == 'M')
            value.remove_suffix(1);
        uint32_t v = 0;
        if (value.empty() || !std::all_of(value.begin(), value.end(), isDigit) || !LineFields::unsignedField(value, v))
            return false;
        s.multiplexerType = KDBC_MUX_MULTIPLEXED;
        s.multiplexerValue = int32_t(v);
    } else {
        return false;
    }
    // The start bit follows the colon, after any blanks. Start bit and
    // length are bit counts: digits, never a sign ("+5").
    uint32_t start = 0, len = 0;
    auto bitCount = [](std::string_view field, uint32_t &v) {
        field = trimBlanks(field);
        return !field.empty() && isDigit(field[0]) && LineFields::unsignedField(field, v);
    };
    if (!LineFields::takeField(line, colon, ':', '|', f, pos) || !bitCount(f, start))
        return false;
    s.nStartBit = int32_t(start);
    if (!LineFields::takeField(line, pos, '|', '@', f, pos) || !bitCount(f, len))
        return false;
    s.nLen = int32_t(len);
    // A field must stay inside the 64-bit raw value and start at a
    // non-negative bit; anything else would shift or index out of range.
    if (s.nStartBit < 0 || len > 64)
        return false;
    // Byte order and sign: the two characters after the "@", blanks allowed
    // before and between them, ended by a blank or the factor's parenthesis.
    size_t at = line.find('@', pos);
    auto skipBlanks = [&line](size_t i) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        return i;
    };
    if (at == std::string_view::npos)
        return false;
    const size_t order = skipBlanks(at + 1);
    if (order >= line.size() || (line[order] != '0' && line[order] != '1'))
        return false;
    const size_t sign = skipBlanks(order + 1);
    if (sign >= line.size() || (line[sign] != '+' && line[sign] != '-'))
        return false;
    const size_t after = sign + 1;
    if (after >= line.size() || (line[after] != ' ' && line[after] != '('))
        return false;
    s.isMotorola = line[order] == '0' ? 1 : 0;
    s.isSigned = line[sign] != '+' ? 1 : 0;
    pos = after;
    if (!LineFields::takeField(line, pos, '(', ',', f, pos) || !LineFields::numberField(f, s.nFactor))
        return false;
    if (!LineFields::takeField(line, pos, ',', ')', f, pos) || !LineFields::numberField(f, s.nOffset))
        return false;
    if (!LineFields::takeField(line, pos, '[', '|', f, pos) || !LineFields::numberField(f, s.nMin))
        return false;
    if (!LineFields::takeField(line, pos, '|', ']', f, pos) || !LineFields::numberField(f, s.nMax))
        return false;
    if (!LineFields::takeText(line, pos, f, pos) || !LineFields::closesText(line, pos))
        return false;
    LineFields::copyText(s.unit, sizeof s.unit, f);
    return true;
}

bool DbcDatabase::parseValLine(std::string_view line, ValDesc &v)
{
    // VAL_ id name value "text" value "text" ... ;  Every value has its
    // text, and the semicolon ends the line.
    std::string_view f;
    size_t pos = 0;
    if (!LineFields::takeField(line, pos, ' ', ' ', f, pos))
        return false;
    // A value table of an environment variable names the variable here:
    // it belongs to no message.
    if (f.empty() || !isDigit(f[0]) || !LineFields::unsignedField(f, v.msgId))
        return false;
    if (!LineFields::takeField(line, pos, ' ', ' ', f, pos))
        return false;
    copyText(v.signalName, f);
    size_t at = pos; // the blank after the name
    for (;;) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at >= line.size())
            return false; // no semicolon
        if (line[at] == ';') {
            for (size_t k = at + 1; k < line.size(); ++k)
                if (!isBlank(line[k]))
                    return false;
            break;
        }
        const size_t valueEnd = std::min(line.find(' ', at), line.size());
        DbcValDescPair pair;
        std::memset(&pair, 0, sizeof pair);
        // A raw value: an integer, signed or not ("1.5", "1e3" are none).
        const std::string_view value = line.substr(at, valueEnd - at);
        if (value.find_first_of(".eE") != std::string_view::npos || !LineFields::numberField(value, pair.value))
            return false;
        at = valueEnd;
        while (at < line.size() && line[at] == ' ')
            ++at;
        // The text follows its value: a value without one is no pair.
        if (at >= line.size() || line[at] != '"' || !LineFields::takeText(line, at, f, at))
            return false;
        if (!LineFields::closesText(line, at))
            return false; // a stray quote in the text
        ++at;
        if (v.pairs.size() == KDBC_MAX_VALDESC_PAIRS) {
            v.cut = true; // the record holds no more
            continue;
        }
        LineFields::copyText(pair.text, 129, f);
        v.pairs.push_back(pair);
    }
    return !v.pairs.empty();
}

namespace {

// Nothing but blanks and the statement's semicolon after the text that
// closes at `quote` ("Diagonal 7" panel" x"; holds more).
bool onlySemicolonAfter(std::string_view line, size_t quote)
{
    std::string_view rest = line.substr(quote + 1);
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    return !rest.empty() && rest.front() == ';' && trimBlanks(rest.substr(1)).empty();
}

} // namespace

bool DbcDatabase::parseCmBoLine(std::string_view line, MsgComment &c)
{
    std::string_view f;
    size_t pos = 0;
    if (!LineFields::takeField(line, pos, ' ', ' ', f, pos) || f != "BO_")
        return false;
    if (!LineFields::takeField(line, pos, ' ', ' ', f, pos) || !LineFields::unsignedField(f, c.msgId))
        return false;
    if (!LineFields::takeText(line, pos, f, pos) || !onlySemicolonAfter(line, pos))
        return false;
    LineFields::copyText(c.text, sizeof c.text, f);
    return true;
}

bool DbcDatabase::parseCmSgLine(std::string_view line, SigComment &c)
{
    std::string_view f;
    size_t pos = 0;
    if (!LineFields::takeField(line, pos, ' ', ' ', f, pos) || f != "SG_")
        return false;
    if (!LineFields::takeField(line, pos, ' ', ' ', f, pos) || !LineFields::unsignedField(f, c.msgId))
        return false;
    if (!LineFields::takeField(line, pos, ' ', ' ', f, pos))
        return false;
    copyText(c.signalName, f);
    if (!LineFields::takeText(line, pos, f, pos) || !onlySemicolonAfter(line, pos))
        return false;
    LineFields::copyText(c.text, sizeof c.text, f);
    return true;
}

bool DbcDatabase::parseValTypeLine(std::string_view line, SigValType &v)
{
    // SIG_VALTYPE_ id name : kind ;  (the name may stand against its colon)
    std::string_view f;
    size_t pos = 0;
    if (!LineFields::takeField(line, pos, ' ', ' ', f, pos) || !LineFields::unsignedField(f, v.msgId))
        return false;
    size_t i = line.find_first_not_of(' ', pos);
    if (i == std::string_view::npos)
        return false;
    const size_t nameEnd = line.find_first_of(" :", i);
    if (nameEnd == std::string_view::npos || nameEnd == i)
        return false;
    copyText(v.signalName, line.substr(i, nameEnd - i));
    const size_t colon = line.find(':', nameEnd);
    if (colon == std::string_view::npos)
        return false;
    std::string_view kind = line.substr(colon + 1);
    kind = kind.substr(0, kind.find(';'));
    uint32_t k = 0;
    if (!LineFields::unsignedField(kind, k) || k > 2 || kind.find_first_of("+-") != std::string_view::npos)
        return false;
    v.valType = uint8_t(k);
    return true;
}

void DbcDatabase::storeMessage(StoredMessage &&m)
{
    m.head.nSignalCount = uint32_t(m.sigs.size());
    m.sigs.shrink_to_fit();
    messages_.insert_or_assign(messageKey(m.head.nID), std::move(m));
    invalidateIndex();
}

uint8_t DbcDatabase::loadFile(const char *path, int forced)
{
    report_ = DbcLoadReport{};
    clearValDescs();
    msgComments_.clear();
    sigComments_.clear();
    if (!path)
        return 0;
    // Only a regular file is read: a folder, a device such as /dev/zero or a
    // pipe would either fail half-way or never end, and opening a pipe waits
    // for its writer.
    std::error_code ec;
    const std::filesystem::path fsPath(path);
    if (!std::filesystem::is_regular_file(fsPath, ec))
        return 0;
    const uintmax_t declared = std::filesystem::file_size(fsPath, ec);
    if (ec || declared > KDBC_MAX_FILE_BYTES)
        return 0;
    FILE *fp = std::fopen(path, "rb");
    if (!fp)
        return 0;
    // Read at most one byte past the limit, whatever the size said: a file
    // that grows while it is read is refused like one that was too large.
    std::string text;
    text.resize(size_t(declared));
    size_t have = std::fread(&text[0], 1, text.size(), fp);
    text.resize(have);
    char buf[4096];
    size_t n;
    while (text.size() <= KDBC_MAX_FILE_BYTES && (n = std::fread(buf, 1, sizeof buf, fp)) > 0)
        text.append(buf, n);
    const bool readError = std::ferror(fp) != 0;
    std::fclose(fp);
    if (readError || text.size() > KDBC_MAX_FILE_BYTES)
        return 0;
    loadText(text, forced);
    return 1;
}

namespace {

// For a load in an encoding the caller names: the first line (from 1;
// lines end at LF, CR LF or CR alone, as the load counts them) that the
// rule's reading (the file's encoding and the lines it keeps in their own)
// decodes otherwise than `named` does every line, where the rule had no
// doubt of its own there: a doubt the rule told (of the file's encoding,
// or of a line's) is the caller's to settle, one it did not is news; 0 for
// none. `text` is the whole file, its mark included.
[[gnu::noinline, gnu::cold]] uint32_t firstLineReadOtherwise(std::string_view text, FileEncoding named)
{
    EncodingDetail detail;
    LineDecoder rule(detectEncoding(text, &detail), detail.wellFormedUtf8, detail.lostBytes);
    const bool fileInDoubt = detail.doubtAt != std::string_view::npos;
    LineDecoder strict(named, false, true, true);
    text.remove_prefix(byteOrderMarkLength(text));
    std::string a, b;
    uint32_t number = 1;
    for (size_t at = 0; at < text.size(); ++number) {
        size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        std::string_view line = text.substr(at, end - at);
        line = line.substr(0, line.find('\0'));
        if (!isAscii(line) && rule.decode(line, a) != strict.decode(line, b) && !rule.bothRead() &&
            (rule.otherEncoding() || !fileInDoubt))
            return number;
        at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    }
    return 0;
}

} // namespace

void DbcDatabase::loadText(std::string_view text, int forced)
{
    clearValDescs();
    msgComments_.clear();
    sigComments_.clear();
    messages_.clear();
    invalidateIndex();
    report_ = DbcLoadReport{};

    // The whole file decides its encoding; every line is turned into UTF-8
    // before it is cut.
    // A forced encoding (the user's choice) reads every line in it, none in
    // its own; the doubt is then the first line the rule's reading (the
    // file's encoding and the lines kept in their own) reads otherwise.
    EncodingDetail detail;
    const size_t mark = byteOrderMarkLength(text);
    FileEncoding encoding = FileEncoding::Utf8;
    if (forced < 0) {
        encoding = detectEncoding(text, &detail);
    } else {
        if (FileEncoding(forced) == FileEncoding::Gbk || FileEncoding(forced) == FileEncoding::GbkAfterBom)
            encoding = mark ? FileEncoding::GbkAfterBom : FileEncoding::Gbk;
        else if (FileEncoding(forced) == FileEncoding::Cp1252)
            encoding = FileEncoding::Cp1252;
        else
            encoding = mark ? FileEncoding::Utf8Bom : FileEncoding::Utf8;
        detail.lostBytes = true;
        report_.nEncodingDoubtLine = firstLineReadOtherwise(text, encoding);
    }
    text.remove_prefix(mark);
    report_.nEncoding = uint32_t(encoding);
    // Each line is decoded once, where it is read: the bytes it replaces are
    // counted there (a line read ahead for a text over several lines is
    // counted when it is first decoded).
    LineDecoder decoder(encoding, detail.wellFormedUtf8, detail.lostBytes, forced >= 0);
    const size_t doubtAt = detail.doubtAt == std::string_view::npos ? detail.doubtAt : detail.doubtAt - mark;

    // Lines end at an LF, a CR LF pair or a CR alone (files of old Mac
    // tools, or lines mixed from several), and an embedded NUL ends the line
    // (lines were NUL-terminated strings). A cursor keeps where the next LF
    // stands, so that a file of CR-only lines is not searched to its end
    // for every line.
    struct Cursor {
        size_t at = 0;
        size_t lf = 0; // the next LF at or after `at`, text size for none
        bool lfKnown = false;
    };
    const char *const base = text.data();
    const size_t size = text.size();
    auto nextLine = [base, size](Cursor &c, std::string_view &raw) {
        if (c.at >= size)
            return false;
        if (!c.lfKnown || c.lf < c.at) {
            const void *lf = std::memchr(base + c.at, '\n', size - c.at);
            c.lf = lf ? size_t(static_cast<const char *>(lf) - base) : size;
            c.lfKnown = true;
        }
        size_t eol = c.lf;
        size_t next = eol < size ? eol + 1 : size;
        if (const void *cr = std::memchr(base + c.at, '\r', eol - c.at)) {
            const size_t at = size_t(static_cast<const char *>(cr) - base);
            if (at + 1 != eol)
                next = at + 1;
            eol = at;
        }
        raw = std::string_view(base + c.at, eol - c.at);
        c.at = next;
        if (const void *nul = std::memchr(raw.data(), '\0', raw.size()))
            raw = raw.substr(0, size_t(static_cast<const char *>(nul) - raw.data()));
        return true;
    };

    std::string converted, normal, ahead, joined;
    std::vector<SigValType> valTypes;
    StoredMessage open;
    // The open message: none, one whose line parsed (it takes the signal
    // lines that follow), a message line that did not parse (its signal
    // lines are counted with it, and nothing of it is stored), or one whose
    // identifier an earlier message holds (the first is kept, as frames are
    // decoded by the first message of their identifier; this one and its
    // signal lines are counted as cut).
    enum class Open { None, Good, Broken, Repeated } openState = Open::None;
    // After a node list ("BU_: A B"): lines of names alone continue it.
    bool nodeList = false;
    uint32_t lineNo = 0;
    // Past this offset no line closes a quoted text: a text left open after
    // it looks no further (one search to the end of the file at most).
    size_t noCloserFrom = std::string_view::npos;

    // Line numbers come in order but for the bare switches judged at the
    // end of the file: the first damaged line is the least.
    auto damagedAt = [&](uint32_t n) {
        if (report_.nDamagedLines++ == 0 || n < report_.nFirstDamagedLine)
            report_.nFirstDamagedLine = n;
    };
    auto damaged = [&] { damagedAt(lineNo); };
    auto extMux = [&] {
        if (report_.nExtMuxLines++ == 0)
            report_.nFirstExtMuxLine = lineNo;
    };
    auto readOk = [&] { ++report_.nReadLines; };
    // A line a record limit or an identifier read before cut: damaged too,
    // so that its line number is told.
    auto cut = [&] {
        damaged();
        ++report_.nCutLines;
    };
    auto closeOpen = [&] {
        if (openState == Open::Good)
            storeMessage(std::move(open));
        openState = Open::None;
    };
    // Signals marked with a bare "m": switches when an SG_MUL_VAL_ line of
    // their message names them so, else counted and dropped at the end.
    struct BareSwitch {
        uint32_t key;
        std::string name;
        uint32_t line;
        bool counted; // damaged already (past its message's data)
    };
    std::vector<BareSwitch> bareSwitches;
    std::vector<std::pair<uint32_t, std::string>> namedSwitches;

    // The statements that end with a semicolon after their texts, and are
    // read or passed over whole: a value table, a comment, an attribute.
    // (0: passed over, 1: read, -1: damaged, 2: cut.)
    auto textStatement = [&](std::string_view kw, std::string_view stmt, std::string_view rest) -> int {
        if (kwIs(kw, "VAL_")) {
            ValDesc v;
            if (parseValLine(stmt, v)) {
                const bool wasCut = v.cut;
                valDescs_.push_back(std::move(v));
                return wasCut ? 2 : 1;
            }
            // The values of an environment variable, or a table without
            // entries: nothing for a signal.
            return rest.empty() || !isDigit(rest[0]) || emptyValueTable(rest) ? 0 : -1;
        }
        if (kwIs(kw, "CM_")) {
            const std::string_view second = rest.substr(0, rest.find(' '));
            if ((kwIs(second, "BO_") || kwIs(second, "SG_")) && !wholeTokens(stmt))
                return -1; // a stray quote in the text
            if (kwIs(second, "BO_")) {
                MsgComment c;
                if (!parseCmBoLine(stmt, c))
                    return -1;
                msgComments_.push_back(c);
                return 1;
            }
            if (kwIs(second, "SG_")) {
                SigComment c;
                if (!parseCmSgLine(stmt, c))
                    return -1;
                sigComments_.push_back(c);
                return 1;
            }
            // General, node and variable comments are not read.
            return !rest.empty() && rest[0] != '"' && !kwIs(second, "BU_") && !kwIs(second, "EV_") ? -1 : 0;
        }
        return 0; // attributes and value tables of no signal are not read
    };
    auto tell = [&](int verdict, uint32_t lines) {
        for (uint32_t k = 0; k < lines; ++k) {
            if (verdict == 1)
                readOk();
            else if (verdict == -1)
                damagedAt(lineNo + k);
            else if (verdict == 2)
                cut();
        }
    };
    auto joinsTexts = [](std::string_view kw) {
        return kwIs(kw, "CM_") || kw.substr(0, 3) == "BA_" || kwIs(kw, "VAL_") || kwIs(kw, "VAL_TABLE_");
    };

    size_t countedTo = 0; // the end of the last line whose bad bytes are counted
    uint32_t firstBothRead = 0;
    auto decodeLine = [&](std::string_view line, std::string &out, uint32_t number) {
        const std::string_view utf8 = decoder.decode(line, out);
        const size_t end = size_t(line.data() - base) + line.size();
        if (end > countedTo) {
            countedTo = end;
            // A text of the other encoding that the file's reads whole too.
            if (decoder.bothRead() && (firstBothRead == 0 || number < firstBothRead))
                firstBothRead = number;
            if (decoder.replacedBytes()) {
                if (report_.nBadBytes == 0)
                    report_.nFirstBadByteLine = number;
                report_.nBadBytes += decoder.replacedBytes();
            }
        }
        return utf8;
    };

    // The line at `c` is a semicolon alone (the end of the statement on the
    // line before it): `c` moves past it.
    auto semicolonLine = [&](Cursor &c) {
        Cursor peek = c;
        std::string_view next;
        if (!nextLine(peek, next) || trimBlanks(next) != ";")
            return false;
        c = peek;
        return true;
    };

    Cursor cursor;
    std::string_view raw;
    std::string statement;
    size_t nextHigh = skipAscii(text, 0);
    while (nextLine(cursor, raw)) {
        ++lineNo;
        // Only a line with bytes above ASCII is decoded; where the next one
        // stands is known for the whole file.
        const size_t lineStart = size_t(raw.data() - base);
        if (nextHigh < lineStart)
            nextHigh = skipAscii(text, lineStart);
        const std::string_view utf8 =
            nextHigh < lineStart + raw.size() ? decodeLine(raw, converted, lineNo) : raw;

        std::string_view line;
        bool openQuote = false;
        if (!LineFields::alreadyNormal(utf8, line, openQuote))
            openQuote = LineFields::normalize(utf8, normal, line);
        if (line.empty())
            continue;
        const size_t kwEnd = line.find(' ');
        std::string_view kw = line.substr(0, kwEnd);
        const std::string_view rest = kwEnd == std::string_view::npos ? std::string_view() : line.substr(kwEnd + 1);

        // A quoted text is one token wherever its lines end: a statement
        // whose text is still open at the end of its line goes on to the
        // line that closes it, whatever the lines between begin with (they
        // are text, never statements), and is read or counted whole, its
        // line breaks kept as LF. It must end there with its semicolon. A
        // line that ends its statement with a text still open ("Diagonal 7"
        // panel";), or whose text no later line closes with the end of its
        // statement, holds a stray quote: it is one damaged line, and the
        // lines after it are read as they stand.
        if (openQuote && joinsTexts(kw)) {
            if (!endsStatement(line) && cursor.at < noCloserFrom) {
                joined.assign(utf8);
                Cursor scan = cursor;
                uint32_t lines = 0;
                bool closed = false;
                std::string_view next, decoded;
                while (nextLine(scan, next)) {
                    ++lines;
                    decoded = decodeLine(next, ahead, lineNo + lines);
                    joined += '\n';
                    joined.append(decoded);
                    if (LineFields::togglesQuote(decoded)) {
                        closed = true;
                        break;
                    }
                }
                if (!closed)
                    noCloserFrom = cursor.at;
                std::string_view stmt;
                if (closed) {
                    if (!endsWithSemicolon(joined) && semicolonLine(scan)) {
                        ++lines;
                        joined += "\n;";
                    }
                    LineFields::normalize(joined, statement, stmt);
                }
                if (closed && wholeTokens(stmt, kw.substr(0, 6) == "BA_DEF")) {
                    cursor = scan;
                    const size_t e = stmt.find(' ');
                    const std::string_view stmtRest = e == std::string_view::npos ? std::string_view()
                                                                                  : stmt.substr(e + 1);
                    tell(textStatement(kw, stmt, stmtRest), lines + 1);
                    lineNo += lines;
                    continue;
                }
            }
            damaged();
            continue;
        }

        if (kw.substr(0, 2) == "//")
            continue; // a comment line, as other tools take them
        // A node list may go on over several lines, one or more names a line.
        if (nodeList && nodeNames(line))
            continue;
        nodeList = kwIs(kw, "BU_:") || kwIs(kw, "BU_");
        // A message or signal line without its name ("SG_ : 0|8...", its
        // colon against the keyword once blanks are cut).
        const bool nameless = kwIs(kw, "BO_:") || kwIs(kw, "SG_:");
        if (nameless)
            kw.remove_suffix(1);
        if (rest.empty() && !nameless) {
            // One word alone: the keyword list of the NS_ block, "BS_:".
            if (!isKeyword(kw))
                damaged();
            continue;
        }

        if (kwIs(kw, "BO_")) {
            closeOpen();
            open = StoredMessage();
            if (nameless || !parseBoLine(line, open)) {
                openState = Open::Broken;
                damaged();
            } else if (messages_.count(messageKey(open.head.nID))) {
                openState = Open::Repeated;
                cut();
            } else {
                openState = Open::Good;
                readOk();
            }
        } else if (kwIs(kw, "SG_")) {
            // A signal of no message, of a message line that did not parse,
            // or past the 256 a message holds: counted, not read.
            if (openState == Open::Repeated) {
                cut();
                continue;
            }
            if (openState != Open::Good || open.sigs.size() >= KDBC_MAX_SIGNALS) {
                damaged();
                continue;
            }
            DbcSignal s;
            std::memset(&s, 0, sizeof s);
            bool bare = false;
            if (nameless || !parseSgLine(line, s, &bare)) {
                damaged();
                continue;
            }
            // A signal past its message's data (the pseudo message of signals
            // no frame sends has none to hold them to) is counted, and kept:
            // it decodes from frames long enough to carry its bits.
            const bool fits = independentSignals(open.head.nID) || fitsFrame(s, dataRoom(open.head));
            open.sigs.push_back(s);
            if (!fits)
                damaged();
            if (bare)
                bareSwitches.push_back({messageKey(open.head.nID), s.strName, lineNo, !fits});
            else if (fits)
                readOk();
            if (cascadedSwitch(line))
                extMux();
        } else if (!endsWithSemicolon(line) && joinsTexts(kw) && semicolonLine(cursor)) {
            // The semicolon stands on the next line: one statement of both.
            joined.assign(line);
            joined += " ;";
            const std::string_view stmt(joined);
            tell(textStatement(kw, stmt, stmt.substr(std::min(stmt.size(), kw.size() + 1))), 2);
            ++lineNo;
        } else if (kwIs(kw, "VAL_") || kwIs(kw, "CM_")) {
            tell(textStatement(kw, line, rest), 1);
        } else if (kwIs(kw, "SIG_VALTYPE_")) {
            SigValType v;
            if (parseValTypeLine(line, v)) {
                valTypes.push_back(v);
                readOk();
            } else {
                damaged();
            }
        } else if (kwIs(kw, "SG_MUL_VAL_")) {
            // Extended multiplexing is not read, but for the switch it names.
            uint32_t id = 0;
            std::string_view f;
            size_t pos = 0;
            if (LineFields::takeField(line, pos, ' ', ' ', f, pos) && LineFields::unsignedField(f, id)
                && LineFields::takeField(line, pos, ' ', ' ', f, pos)
                && LineFields::takeField(line, pos, ' ', ' ', f, pos))
                namedSwitches.push_back({messageKey(id), std::string(f)});
            extMux();
        } else if (!isKeyword(kw)) {
            damaged();
        }
        // Every other statement (attributes, value tables, node lists,
        // signal groups, environment variables) is not read.
    }
    report_.nLines = lineNo;
    if (doubtAt != std::string_view::npos)
        report_.nEncodingDoubtLine = lineOf(text, doubtAt);
    if (firstBothRead && (report_.nEncodingDoubtLine == 0 || firstBothRead < report_.nEncodingDoubtLine))
        report_.nEncodingDoubtLine = firstBothRead;
    closeOpen();
    for (const BareSwitch &b : bareSwitches) {
        const bool named = std::find(namedSwitches.begin(), namedSwitches.end(),
                                     std::make_pair(b.key, b.name)) != namedSwitches.end();
        if (named) {
            if (!b.counted)
                readOk();
            continue;
        }
        // A bare "m" that no SG_MUL_VAL_ line names: no mark the grammar
        // has, and the line is counted like any signal line that does not
        // parse.
        if (!b.counted)
            damagedAt(b.line);
        auto it = messages_.find(b.key);
        if (it == messages_.end())
            continue;
        std::vector<DbcSignal> &sigs = it->second.sigs;
        for (auto s = sigs.begin(); s != sigs.end(); ++s) {
            if (s->multiplexerType == KDBC_MUX_SWITCH && b.name == s->strName) {
                sigs.erase(s);
                break;
            }
        }
        it->second.head.nSignalCount = uint32_t(sigs.size());
    }
    indexValDescs();

    for (const MsgComment &c : msgComments_) {
        auto it = messages_.find(messageKey(c.msgId));
        if (it == messages_.end())
            continue;
        std::memset(it->second.tail.strComment, 0, sizeof it->second.tail.strComment);
        std::memcpy(it->second.tail.strComment, c.text, 200);
    }
    for (const SigComment &c : sigComments_) {
        auto it = messages_.find(messageKey(c.msgId));
        if (it == messages_.end())
            continue;
        for (DbcSignal &s : it->second.sigs) {
            if (std::strncmp(s.strName, c.signalName, 127) == 0) {
                std::memset(s.strComment, 0, sizeof s.strComment);
                std::memcpy(s.strComment, c.text, 200);
                break;
            }
        }
    }
    for (const SigValType &v : valTypes) {
        auto it = messages_.find(messageKey(v.msgId));
        if (it == messages_.end())
            continue;
        for (DbcSignal &s : it->second.sigs) {
            if (std::strncmp(s.strName, v.signalName, 127) == 0) {
                s.valType = v.valType;
                break;
            }
        }
    }
    msgComments_.clear();
    msgComments_.shrink_to_fit();
    sigComments_.clear();
    sigComments_.shrink_to_fit();
}

// ------------------------------------------------------------ the table

bool DbcDatabase::messageByIndex(uint32_t index, DbcMessage *out)
{
    if (index >= messages_.size())
        return false;
    if (!out)
        return true;
    if (!indexValid_ || index < index_) {
        indexIt_ = messages_.cbegin();
        index_ = 0;
        indexValid_ = true;
    }
    while (index_ < index) {
        ++indexIt_;
        ++index_;
    }
    indexIt_->second.copyTo(out, true);
    return true;
}

void DbcDatabase::insertMessage(const DbcMessage &m)
{
    StoredMessage s;
    s.assign(m);
    messages_.insert_or_assign(messageKey(s.head.nID), std::move(s));
    invalidateIndex();
}

void DbcDatabase::deleteMessage(uint32_t id)
{
    messages_.erase(messageKey(id));
    invalidateIndex();
}

void DbcDatabase::clear()
{
    messages_.clear();
    clearValDescs();
    invalidateIndex();
}

namespace {

// The hash of a value table's message (its frameIdentity) and signal name.
uint64_t valDescHash(uint32_t msgId, std::string_view name)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    for (int i = 0; i < 4; ++i)
        mix(uint8_t(msgId >> (8 * i)));
    for (char c : name)
        mix(uint8_t(c));
    return h;
}

} // namespace

void DbcDatabase::indexValDescs()
{
    // Sorted by hash, and by file order within one hash: of the lines for
    // one signal, the last read holds whole and the others leave the index.
    valDescIndex_.clear();
    valDescIndex_.reserve(valDescs_.size());
    for (size_t i = 0; i < valDescs_.size(); ++i)
        valDescIndex_.push_back({valDescHash(frameIdentity(valDescs_[i].msgId), valDescs_[i].signalName), uint32_t(i)});
    std::sort(valDescIndex_.begin(), valDescIndex_.end());
    size_t kept = 0;
    for (size_t i = 0; i < valDescIndex_.size(); ++i) {
        const ValDesc &v = valDescs_[valDescIndex_[i].second];
        bool later = false;
        for (size_t j = i + 1; j < valDescIndex_.size() && valDescIndex_[j].first == valDescIndex_[i].first; ++j) {
            const ValDesc &w = valDescs_[valDescIndex_[j].second];
            if (frameIdentity(w.msgId) == frameIdentity(v.msgId) && std::strcmp(w.signalName, v.signalName) == 0) {
                later = true;
                break;
            }
        }
        if (!later)
            valDescIndex_[kept++] = valDescIndex_[i];
    }
    valDescIndex_.resize(kept);
}

void DbcDatabase::clearValDescs()
{
    valDescs_.clear();
    valDescIndex_.clear();
}

const ValDesc *DbcDatabase::findValDesc(uint32_t msgId, const char *name) const
{
    if (!name)
        return nullptr;
    const size_t len = strnlen(name, sizeof(ValDesc::signalName));
    if (len >= sizeof(ValDesc::signalName))
        return nullptr; // longer than any name a table keeps
    // The table of the message's frame, whichever form of its identifier
    // the caller and the VAL_ line wrote.
    const uint32_t frame = frameIdentity(msgId);
    const uint64_t h = valDescHash(frame, std::string_view(name, len));
    auto it = std::lower_bound(valDescIndex_.begin(), valDescIndex_.end(), std::make_pair(h, uint32_t(0)));
    for (; it != valDescIndex_.end() && it->first == h; ++it) {
        const ValDesc &v = valDescs_[it->second];
        if (frameIdentity(v.msgId) == frame && std::strcmp(v.signalName, name) == 0)
            return &v;
    }
    return nullptr;
}

uint32_t DbcDatabase::valDescPairCount(uint32_t msgId, const char *name) const
{
    const ValDesc *v = findValDesc(msgId, name);
    return v ? uint32_t(v->pairs.size()) : 0;
}

uint32_t DbcDatabase::valDescPairs(uint32_t msgId, const char *name, DbcValDescPair *out,
                                   uint32_t maxCount) const
{
    const ValDesc *v = out ? findValDesc(msgId, name) : nullptr;
    if (!v)
        return 0;
    const uint32_t copied = std::min<uint32_t>(uint32_t(v->pairs.size()), maxCount);
    if (copied)
        std::memcpy(out, v->pairs.data(), copied * sizeof(DbcValDescPair));
    return copied;
}

// ------------------------------------------------------------- decoding

const StoredMessage *DbcDatabase::findByKey(uint32_t key) const
{
    auto it = messages_.find(key);
    return it == messages_.end() ? nullptr : &it->second;
}

int32_t DbcDatabase::decodeStored(const StoredMessage &m, const uint8_t *data, uint32_t len, DbcMessage *out)
{
    // Only what a caller reads is written: header, used slots and texts.
    m.copyTo(out, false);
    const uint32_t n = uint32_t(m.sigs.size());
    for (uint32_t i = 0; i < n; ++i)
        extractSignal(data, len, out->sSignals[i]);
    return 0;
}

int32_t DbcDatabase::decode(const void *frame, int32_t fdFlag, DbcMessage *out)
{
    if (!frame || !out)
        return -1;
    const uint8_t *f = static_cast<const uint8_t *>(frame);
    uint32_t id;
    std::memcpy(&id, f, sizeof id);
    uint32_t len = f[12];
    // The data area of the record bounds what may be read.
    const uint32_t room = fdFlag ? 64u : 8u;
    if (len > room)
        len = room;
    const uint8_t *data = f + 16;
    switch (protocol_) {
    case KDBC_PROTOCOL_CAN:
        // A frame with a 29-bit identifier (ExternFlag, or bit 31 of ID) is
        // decoded by the extended message of its identifier only, a frame
        // with an 11-bit one by the standard message only.
        id = (id & 0x1FFFFFFFu) | ((f[11] != 0 || (id & 0x80000000u)) ? 0x80000000u : 0u);
        return decodePlain(id, data, len, out);
    case KDBC_PROTOCOL_J1939:
        return decodeJ1939(id, data, len, out);
    default:
        return -1;
    }
}

int32_t DbcDatabase::decodePlain(uint32_t id, const uint8_t *data, uint32_t len, DbcMessage *out)
{
    const StoredMessage *m = findByKey(messageKey(id));
    if (!m || !out)
        return -1;
    return decodeStored(*m, data, len, out);
}

int32_t DbcDatabase::decodeJ1939(uint32_t id, const uint8_t *data, uint32_t len, DbcMessage *out)
{
    if (!out)
        return -1;
    j1939_.expire();
    const uint32_t key = messageKey(id);
    if (key == 0xEB00) {
        // A data frame without bytes carries no sequence number: it is no
        // transfer's packet (its record's first data byte is left over from
        // something else), and it can neither fill nor end one.
        if (len == 0)
            return -1;
        const J1939Session *s = nullptr;
        const uint8_t seq = data[0];
        const uint32_t count = len - 1;
        if (j1939_.storePacket(uint16_t(id & 0xFFFF), seq, data + 1, count, &s) != J1939Reassembler::Complete)
            return -1;
        // Decode only once the announced bytes are all here, and never past
        // the session buffer.
        if (s->received < s->totalSize)
            return -1;
        const uint32_t size = std::min<uint32_t>(s->totalSize, KDBC_J1939_MAX_BYTES);
        const StoredMessage *m = findByKey(s->pgn);
        if (!m)
            return -1;
        return decodeStored(*m, s->data, size, out);
    }
    if (key == 0xEC00) {
        j1939_.controlFrame(uint16_t(id & 0xFFFF), data, len);
        return -1;
    }
    const StoredMessage *m = findByKey(key);
    if (!m)
        return -1;
    return decodeStored(*m, data, len, out);
}

uint32_t DbcDatabase::encode(uint8_t *data, uint32_t dataLen, const DbcMessage &m)
{
    if (data) {
        // A caller's count beyond the record's signal array would read past it.
        const uint32_t n = std::min<uint32_t>(m.nSignalCount, KDBC_MAX_SIGNALS);
        for (uint32_t i = 0; i < n; ++i)
            insertSignal(data, dataLen, m.sSignals[i]);
    }
    return m.nSize;
}
