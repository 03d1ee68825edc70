// Numbers as a person types them into a field: read as meant, or refused
// (never another number).
#include "core/QUserTypedNumber.h"

#include <gtest/gtest.h>

#include <cstdint>

// Each case gives readWhole a typed text. v starts at -99, so a refused text that still wrote to v
// is caught. Digits may be grouped by comma, space, no-break space, narrow no-break space,
// apostrophe or underscore, with one kind of separator per text. After a first group of one to
// three digits, every later group must hold exactly three.
TEST(TypedNumber, WholeNumbersAreReadAsMeantOrRefused)
{
    struct Case {
        const char16_t *typed;
        bool read;
        int64_t value;
    };
    // The largest accepted value is INT64_MAX; the text one above it must be refused rather than
    // wrap around.
    const Case cases[] = {
        {u"500", true, 500},
        {u" 500 ", true, 500},
        {u"\t42\n", true, 42},
        {u"1,000,000", true, 1000000},
        {u"1 000 000", true, 1000000},
        {u"1\u00a0000\u00a0000", true, 1000000},
        {u"1\u202f000", true, 1000},
        {u"12'345", true, 12345},
        {u"1_000", true, 1000},
        {u"-1,000", true, -1000},
        {u"+7", true, 7},
        {u"0", true, 0},
        {u"1000000", true, 1000000},
        {u"9223372036854775807", true, INT64_MAX},
        {u"", false, 0},
        {u"   ", false, 0},
        {u"1,00", false, 0},        // a decimal comma, or a group cut short
        {u"10,0000", false, 0},
        {u"1234,567", false, 0},    // a first group of four
        {u",100", false, 0},
        {u"100,", false, 0},
        {u"1,,000", false, 0},
        {u"1,000 000", false, 0},   // two separators
        {u"1.000", false, 0},       // one or a thousand
        {u"1.5", false, 0},
        {u"10k", false, 0},
        {u"0x10", false, 0},
        {u"- 5", false, 0},
        {u"--5", false, 0},
        {u"9223372036854775808", false, 0},
        {u"\uff11\uff12", false, 0}, // digits of another width
    };
    for (const Case &c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        SCOPED_TRACE(typed.toStdString());
        // -99 appears in no accepted case, so an unchanged v can only mean it was left untouched.
        int64_t v = -99;
        EXPECT_EQ(typednumber::readWhole(typed, &v), c.read);
        EXPECT_EQ(v, c.read ? c.value : -99) << "a refused text changed the value";
    }
}

// The range is inclusive at both ends: 1000 passes against an upper bound of 1000, while 1001 and
// 0 are refused.
TEST(TypedNumber, ARangeRefusesWhatLiesOutside)
{
    int64_t v = 7;
    EXPECT_TRUE(typednumber::readWhole(QStringLiteral("1,000"), 1, 1000, &v));
    EXPECT_EQ(v, 1000);
    EXPECT_FALSE(typednumber::readWhole(QStringLiteral("1,001"), 1, 1000, &v));
    EXPECT_FALSE(typednumber::readWhole(QStringLiteral("0"), 1, 1000, &v));
    // Neither refusal touches v, so it still holds 1000 from the first read.
    EXPECT_EQ(v, 1000);
}

// In readReal the dot is the decimal point and the comma only groups thousands, so "1,5" is
// refused. An exponent is read, but inf, nan, an overflow such as 1e999, a trailing unit and a
// lone dot are all refused.
TEST(TypedNumber, RealNumbersAreReadAsMeantOrRefused)
{
    struct Case {
        const char *typed;
        bool read;
        double value;
    };
    const Case cases[] = {
        {"60000", true, 60000},       {" 1,000,000 ", true, 1e6}, {"1 000 000.5", true, 1000000.5},
        {"1e+06", true, 1e6},         {"2.5", true, 2.5},         {".5", true, 0.5},
        {"-3", true, -3},             {"1,5", false, 0},          {"1.000.000", false, 0},
        {"", false, 0},               {"inf", false, 0},          {"nan", false, 0},
        {"1e999", false, 0},          {"12ms", false, 0},         {".", false, 0},
        {"1,000.5.5", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // As in the whole-number test, -99 shows whether a refused text changed v.
        double v = -99;
        EXPECT_EQ(typednumber::readReal(QString::fromLatin1(c.typed), &v), c.read);
        EXPECT_EQ(v, c.read ? c.value : -99);
    }
}

// readHex takes an optional 0x or 0X prefix, digits in either case and surrounding spaces, but no
// sign or grouping. The range is 0 to 0x7FFFFFFF, so "80000000" is exactly one past the top.
TEST(TypedNumber, HexNumbersAreReadAsMeantOrRefused)
{
    struct Case {
        const char16_t *typed;
        bool read;
        int64_t value;
    };
    const Case cases[] = {
        {u"1A5", true, 0x1A5},
        {u" 1a5 ", true, 0x1A5},
        {u"0x185", true, 0x185},
        {u"0X7fffffff", true, 0x7FFFFFFF},
        {u"0", true, 0},
        {u"", false, 0},
        {u"0x", false, 0},
        {u"xyz", false, 0},       // read as 0 before
        {u"1g", false, 0},
        {u"1 A5", false, 0},      // no grouping in hexadecimal
        {u"1,A5", false, 0},
        {u"-1", false, 0},
        {u"80000000", false, 0},  // beyond the range asked for
    };
    for (const Case &c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        SCOPED_TRACE(typed.toStdString());
        int64_t v = -99;
        EXPECT_EQ(typednumber::readHex(typed, 0, 0x7FFFFFFF, &v), c.read);
        EXPECT_EQ(v, c.read ? c.value : -99) << "a refused text changed the value";
    }
    // Without a range: whatever fits in 64 bits, the same forms.
    struct Wide {
        // The overload without bounds covers the full unsigned 64-bit range. Seventeen digits, a 1
        // followed by sixteen zeros, is 2^64, one past UINT64_MAX.
        const char *typed;
        bool read;
        uint64_t value;
    } const wides[] = {
        {"FFFFFFFFFFFFFFFF", true, UINT64_MAX},
        {" 0x8000000000000000 ", true, 0x8000000000000000ull},
        {"0", true, 0},
        {"10000000000000000", false, 0}, // 65 bits
        {"", false, 0},
        {"1,000,000", false, 0},
        {"+1", false, 0},
    };
    for (const Wide &c : wides) {
        SCOPED_TRACE(c.typed);
        // 99u is an unsigned sentinel here because v is uint64_t.
        uint64_t v = 99;
        EXPECT_EQ(typednumber::readHex(QString::fromLatin1(c.typed), &v), c.read);
        EXPECT_EQ(v, c.read ? c.value : 99u);
    }
}
