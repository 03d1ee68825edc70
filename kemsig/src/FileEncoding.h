// The encoding of a DBC file, and the decoding of its lines into UTF-8.
//
// DBC files come in UTF-8 (with or without a byte-order mark), in code page
// 936 (GBK, from Chinese tools) and in Western code page 1252 (European
// tools). One rule decides, from the whole file; the body is the file
// after a UTF-8 byte-order mark (EF BB BF), or the whole file without one:
//
//  1. A body with no byte above ASCII is ASCII (UTF-8 with a mark).
//  2. A body that is well-formed UTF-8 is UTF-8, whatever characters it
//     makes: "Motorsteuergerät" and "水温" read as written; no weighing of
//     characters overturns it, but for one bounded case: a body without a
//     mark whose characters above ASCII are all of two bytes, one of them
//     a character no European text is written in (beyond U+02FF but for
//     the Greek letters U+0384-U+03CE and the Cyrillic U+0400-U+045F:
//     combining marks, Greek and Cyrillic signs of old, Hebrew, Arabic and
//     the like), and whose bytes are well-formed GBK as well, is GBK. GBK
//     hanzi form such pairs by chance ("状态" D7 B4 CC AC is "״̬", "系统"
//     is "ϵͳ", "一" is "һ"); a text in Latin, Greek or Cyrillic letters
//     does not, and a character of three or four bytes ("水" E6 B0 B4)
//     keeps the file UTF-8.
//  3. A body that is well-formed UTF-8 but for lone bytes (a byte above
//     ASCII with ASCII or an end of the body on both sides), and holds at
//     least one well-formed multi-byte sequence, is UTF-8 with stray bytes
//     ("°" typed into a UTF-8 file in code page 1252): the stray bytes are
//     replaced and counted, the rest reads as written. Common GBK
//     characters never stand as a lone byte: both their bytes are above
//     ASCII.
//  4. With a byte-order mark, the mark is trusted only while its body is
//     UTF-8 by 2 or 3. Any other body is code page 936 written behind a
//     mark, and reads as GBK (GbkAfterBom, told apart from a plain GBK
//     file).
//  5. Without a mark, code page 1252 when the bytes above ASCII stand as
//     a Latin text has them: each run of them is one byte ("für", "°C"),
//     or two lower-case letters between ASCII letters ("Größe"), and code
//     page 1252 defines every one. A GBK text runs its bytes in pairs and
//     longer runs.
//  6. Otherwise code page 936 (GBK). No count of good and bad sequences
//     makes a file UTF-8: GBK characters often form UTF-8 by chance ("值",
//     D6 B5), so a GBK text is mostly well-formed UTF-8 now and then, and
//     a UTF-8 file cut inside a character or mixed with GBK reads as GBK.
//
// A byte the chosen encoding cannot decode becomes U+FFFD (UTF-8: one U+FFFD
// for each longest start of a sequence that breaks off; GBK: the byte that
// begins no character, reading on at the next byte), and every such byte is
// counted (countUndecodable).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kemsig/src/TextCodec.h"

namespace kemsig {

// The values are those of the KDBC_ENCODING_* constants of kemsig.h.
enum class FileEncoding : uint32_t { Ascii = 0, Utf8 = 1, Utf8Bom = 2, Gbk = 3, Cp1252 = 4, GbkAfterBom = 5 };

// The index of the first byte at or after `from` that is at or above 0x80,
// or the size of `text` when there is none.
size_t skipAscii(std::string_view text, size_t from);
bool isAscii(std::string_view text);

// The encoding of a whole file, by the rule above.
FileEncoding detectEncoding(std::string_view text);

// The length of the byte-order mark `text` starts with (3), or 0. Whatever
// the encoding, a file's mark is no part of its first line.
size_t byteOrderMarkLength(std::string_view text);

// Turns lines of a file in one encoding into UTF-8. A byte sequence the
// encoding cannot decode becomes U+FFFD and the rest of the line goes on.
// One decoder per load; not shared between threads.
class LineDecoder
{
public:
    explicit LineDecoder(FileEncoding encoding) : encoding_(encoding) {}

    // Writes the UTF-8 of `in` to `out` and returns a view of it; plain
    // ASCII and well-formed UTF-8 come back as `in` itself, uncopied.
    std::string_view decode(std::string_view in, std::string &out);
    // The bytes of `in` that the last decode replaced.
    uint32_t replacedBytes() const { return replaced_; }

private:
    FileEncoding encoding_;
    Cp936ToUtf8 gbk_;
    uint32_t replaced_ = 0;
};

// The bytes of a file's body (the file after its byte-order mark) that its
// lines, decoded in `encoding`, replace, and the line of the first of them
// (0 for none). Lines end at LF, CR LF or CR alone, and a line's text ends
// at a NUL, as the parser reads them.
struct Undecodable {
    uint32_t bytes = 0;
    uint32_t firstLine = 0;
};
Undecodable countUndecodable(std::string_view body, FileEncoding encoding);

} // namespace kemsig
