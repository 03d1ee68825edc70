#pragma once
// The one reader of numbers a person types into a field (a dialog row, a
// panel's edit): read as they meant it, or refused, never replaced by
// another number. The caller of a refused text keeps the value the field had
// and tells the user with a box that names the field.
//
// Taken as meant:
//  - blanks around the number (" 500 ");
//  - digits grouped by thousands with one separator used throughout: ","
//    or a space (also a no-break or thin one), "'" or "_"; the first group
//    has one to three digits, every later one exactly three ("1,000,000",
//    "1 000 000");
//  - a sign ("+" or "-") before the digits.
// Refused: anything else, so also an empty text, a number out of the
// reader's range, groups of another size ("1,00", "10,0000"), mixed
// separators, a "." in a whole number ("1.000" may mean one or a thousand)
// and suffixes ("10k").
//
// A real number is a whole part read as above, then optionally "." and
// digits, then optionally an exponent ("60000", "1,000,000.5", "1e+06":
// the program itself shows large values that way).
//
// A hexadecimal number (a field that asks for one) is hex digits of either
// case with blanks around them, and an optional "0x" before them; digits
// are not grouped, and no sign is taken.

#include <QString>

#include <cstdint>

namespace typednumber {

// True and *value set when text is a whole number that fits in 64 bits.
bool readWhole(const QString &text, int64_t *value);
// The same, and inside [lo, hi].
bool readWhole(const QString &text, int64_t lo, int64_t hi, int64_t *value);
// True and *value set when text is a hexadecimal number inside [lo, hi]
// (lo >= 0).
bool readHex(const QString &text, int64_t lo, int64_t hi, int64_t *value);
// True and *value set when text is a hexadecimal number of at most 64 bits
// (a field as wide as 64 bits takes up to FFFFFFFFFFFFFFFF).
bool readHex(const QString &text, uint64_t *value);
// True and *value set when text is a finite real number.
bool readReal(const QString &text, double *value);

} // namespace typednumber
