// The encoding of a DBC file, and the decoding of its lines into UTF-8.
//
// DBC files come in UTF-8 (with or without a byte-order mark), in code page
// 936 (GBK, from Chinese tools) and in Western code page 1252 (European
// tools). One rule decides from the whole file; it is stated once, in
// kemsig.h beside the KDBC_ENCODING_* constants, and detectEncoding is where
// it is applied.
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

// What detectEncoding found beside the encoding.
struct EncodingDetail {
    // The body (the file after its mark) is well-formed UTF-8 as a whole,
    // and is read so: its lines need no check of their own.
    bool wellFormedUtf8 = false;
    // The offset in the file of the first text the other of UTF-8 and
    // code page 936 reads as well (npos for none): the file's doubt.
    size_t doubtAt = std::string_view::npos;
    // The body holds a run of UTF-8 that lost a byte (see LineDecoder):
    // only then do its lines need that look.
    bool lostBytes = false;
};

// The encoding of a whole file, by the rule of kemsig.h.
FileEncoding detectEncoding(std::string_view text, EncodingDetail *detail = nullptr);

// The length of the byte-order mark `text` starts with (3), or 0. Whatever
// the encoding, a file's mark is no part of its first line.
size_t byteOrderMarkLength(std::string_view text);

// Turns lines of a file in one encoding into UTF-8. A byte sequence the
// encoding cannot decode becomes U+FFFD and the rest of the line goes on.
// A line of a UTF-8 file that is no UTF-8 but words of code page 1252
// ("Pédale"), or GBK pairs (not Chinese in UTF-8 that lost a byte, not
// "Größe" in code page 1252), and a line of a
// code page 936 file that is UTF-8 of characters of three or four bytes
// (whole, or but for a lost byte), are read in that other encoding.
// One decoder per load; not shared between threads.
class LineDecoder
{
public:
    // `wellFormed`: every line is known to be well-formed UTF-8 already;
    // `lostBytes`: some line may be UTF-8 that lost a byte.
    // `strict`: every line is read in `encoding`, none in its own (an
    // encoding the user chose).
    explicit LineDecoder(FileEncoding encoding, bool wellFormed = false, bool lostBytes = true, bool strict = false)
        : encoding_(encoding), wellFormed_(wellFormed && (encoding == FileEncoding::Utf8 || encoding == FileEncoding::Utf8Bom)),
          lostBytes_(lostBytes), strict_(strict)
    {
    }

    // Writes the UTF-8 of `in` to `out` and returns a view of it; plain
    // ASCII and well-formed UTF-8 come back as `in` itself, uncopied.
    std::string_view decode(std::string_view in, std::string &out);
    // The bytes of `in` that the last decode replaced.
    uint32_t replacedBytes() const { return replaced_; }
    // The last decode read its line in another encoding than the file's (a
    // text the file's encoding does not hold); and in a code page 936 file
    // the file's encoding, in a UTF-8 file the other of UTF-8 and code page
    // 936, would have read it whole too.
    bool otherEncoding() const { return otherEncoding_; }
    bool bothRead() const { return bothRead_; }

private:
    FileEncoding encoding_;
    bool wellFormed_;
    bool lostBytes_;
    bool strict_;
    Cp936ToUtf8 gbk_;
    uint32_t replaced_ = 0;
    bool otherEncoding_ = false;
    bool bothRead_ = false;
};


} // namespace kemsig
