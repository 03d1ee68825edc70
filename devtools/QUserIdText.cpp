/*
 * Hexadecimal readers for CAN identifiers and register fields; each writes *value only on success,
 * so a refused text leaves the caller's variable as it was.
 */
#include "devtools/QUserIdText.h"

#include "core/QUserTypedNumber.h"

namespace devtext {

bool canIdParse(bool extended, const QString &text, uint32_t *value)
{
    int64_t v = 0;
    // The upper limit picks the range: "800" passes as an extended identifier but fails as a
    // standard one, whose top is 0x7FF.
    if (!typednumber::readHex(text, 0, extended ? 0x1FFFFFFF : 0x7FF, &v))
        return false;
    *value = uint32_t(v);
    return true;
}

bool hexFieldParse(const QString &text, int minDigits, int maxDigits, uint32_t *value)
{
    // Digits are counted after trimming and dropping one leading "0x", so " 0x1C " counts as 2
    // digits.
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    uint64_t v = 0;
    if (digits.size() < minDigits || digits.size() > maxDigits || !typednumber::readHex(text, &v))
        return false;
    *value = uint32_t(v);
    return true;
}

} // namespace devtext
