#pragma once
// The integer texts of EDS files (CiA 306), read as the Python-based CANopen
// tools read them, so a file means the same number here as there:
//
//   text    := [sign] term { op [sign] term }        op: "+" or "-"
//   term    := "$NODEID" (any case) | number
//   number  := "0x" hex | "0o" octal | "0b" binary (prefix in either case,
//              one "_" allowed after it) | decimal
//   digits  may be grouped by single "_" between them ("1_000")
//   decimal with a leading 0 only when all its digits are 0 ("0", "00");
//           "010" is no number (CiA 306 reads it as octal, those tools
//           refuse it: a guess either way, so it is refused)
//
// Blanks are allowed around the whole text, around an operator and after a
// sign ("$NODEID + 0x180", "- 5"), never inside a term: "1 000" is no
// number. A comment after ";" is the line's, cut before a value gets here.
// Sums wider than 64 bits keep their low 64 bits; a decimal term over
// 2^64 - 1 is no number. More than those tools take is read too: "$NODEID"
// alone, several terms, a formula starting with a number before "-$NODEID",
// and a sign before "$NODEID" negates it.

#include <QString>

#include <cstdint>

namespace edsnumber {

// What parse saw in a text.
struct Shape
{
    bool namesNodeId = false; // a $NODEID term
    bool decimal = false;     // one decimal number (a value with its sign, not a bit pattern)
    bool single = false;      // one number, no formula
    bool negative = false;    // a "-" before the first term
};

// The value of text for node id `node` ($NODEID stands for it) in 64 bits.
// False, out untouched, when the text is no such number.
bool parse(const QString &text, int node, int64_t &out, Shape *shape = nullptr);

// True when the text holds a $NODEID term (any case).
bool namesNodeId(const QString &text);

} // namespace edsnumber
