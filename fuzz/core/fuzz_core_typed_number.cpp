// The reader of typed numbers on arbitrary text: each of its forms agrees
// with the others wherever they overlap, and a number it reads is read back
// the same from the program's own text of it.
#include "core/QUserTypedNumber.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    int64_t whole = 0;
    const bool isWhole = typednumber::readWhole(text, &whole);
    if (isWhole) {
        int64_t again = 0;
        if (!typednumber::readWhole(QString::number(whole), &again) || again != whole)
            abort();
        int64_t ranged = 0;
        if (!typednumber::readWhole(text, whole, whole, &ranged) || ranged != whole)
            abort();
        if (whole < INT64_MAX && typednumber::readWhole(text, whole + 1, INT64_MAX, &ranged))
            abort();
        // A whole number is a real one too, the same where a double holds it.
        double real = 0;
        if (!typednumber::readReal(text, &real))
            abort();
        const int64_t exact = int64_t(1) << 53;
        if (whole > -exact && whole < exact && real != double(whole))
            abort();
    } else {
        int64_t ranged = 0;
        if (typednumber::readWhole(text, INT64_MIN, INT64_MAX, &ranged))
            abort();
    }

    double real = 0;
    if (typednumber::readReal(text, &real) && !std::isfinite(real))
        abort();

    uint64_t wide = 0;
    const bool isHex = typednumber::readHex(text, &wide);
    int64_t hex = 0;
    const bool isRangedHex = typednumber::readHex(text, 0, INT64_MAX, &hex);
    if (isRangedHex != (isHex && wide <= uint64_t(INT64_MAX)))
        abort();
    if (isRangedHex && uint64_t(hex) != wide)
        abort();
    if (isHex) {
        uint64_t again = 0;
        if (!typednumber::readHex(QString::number(qulonglong(wide), 16), &again) || again != wide)
            abort();
    }
    return 0;
}
