#pragma once
// Identifier and register texts typed by the user or read from settings
// files: strict hexadecimal reads that tell a bad text from a 0. Both read
// through the one reader of typed numbers (blanks around the digits and a
// leading "0x" taken; blanks inside a number refused: "1 23" is no 0x123).

#include <QString>

#include <cstdint>

namespace devtext {

// True and *value set only when the text is a hexadecimal number in
// 0..0x1FFFFFFF (extended) or 0..0x7FF.
bool canIdParse(bool extended, const QString &text, uint32_t *value);

// The text as minDigits..maxDigits hexadecimal digits (blanks around them
// and a leading "0x" not counted). True and *value set only then.
bool hexFieldParse(const QString &text, int minDigits, int maxDigits, uint32_t *value);

} // namespace devtext
