#include "core/QUserTypedNumber.h"

#include <cmath>

namespace typednumber {

namespace {

bool isGroupSeparator(QChar c)
{
    return c == QLatin1Char(',') || c == QLatin1Char(' ') || c == QLatin1Char('\'') || c == QLatin1Char('_')
        || c == QChar(0x00A0) || c == QChar(0x2009) || c == QChar(0x202F);
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The digits of an unsigned whole part, its group separators taken out;
// false when the grouping is not that of thousands with one separator.
bool ungroup(const QString &text, QString *digits)
{
    if (text.isEmpty())
        return false;
    QChar sep;
    int group = 0; // digits in the group being read
    digits->clear();
    for (const QChar c : text) {
        if (isDigit(c)) {
            ++group;
            digits->append(c);
            continue;
        }
        if (!isGroupSeparator(c) || (!sep.isNull() && c != sep))
            return false;
        // The first group has one to three digits, every later one three.
        if (sep.isNull() ? group < 1 || group > 3 : group != 3)
            return false;
        sep = c;
        group = 0;
    }
    if (group == 0)
        return false;
    // Without a separator the digits are one plain number of any length;
    // with one, the last group has three digits too.
    return sep.isNull() || group == 3;
}

// Splits off a sign; the rest is what follows it.
QString unsign(const QString &text, QString *sign)
{
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-'))) {
        *sign = text.left(1);
        return text.mid(1);
    }
    sign->clear();
    return text;
}

} // namespace

bool readWhole(const QString &text, int64_t *value)
{
    QString sign;
    QString digits;
    if (!ungroup(unsign(text.trimmed(), &sign), &digits))
        return false;
    bool ok = false;
    const qlonglong v = (sign + digits).toLongLong(&ok, 10);
    if (!ok)
        return false;
    *value = v;
    return true;
}

bool readWhole(const QString &text, int64_t lo, int64_t hi, int64_t *value)
{
    int64_t v = 0;
    if (!readWhole(text, &v) || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

bool readHex(const QString &text, int64_t lo, int64_t hi, int64_t *value)
{
    uint64_t v = 0;
    if (!readHex(text, &v) || v > uint64_t(INT64_MAX) || int64_t(v) < lo || int64_t(v) > hi)
        return false;
    *value = int64_t(v);
    return true;
}

bool readHex(const QString &text, uint64_t *value)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    if (digits.isEmpty())
        return false;
    for (const QChar c : digits) {
        if (!isDigit(c) && !(c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            && !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return false;
    }
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok, 16);
    if (!ok)
        return false;
    *value = uint64_t(v);
    return true;
}

bool readReal(const QString &text, double *value)
{
    QString sign;
    const QString body = unsign(text.trimmed(), &sign);
    int end = 0;
    while (end < body.size() && body.at(end) != QLatin1Char('.') && body.at(end) != QLatin1Char('e')
           && body.at(end) != QLatin1Char('E'))
        ++end;
    QString digits;
    const QString whole = body.left(end);
    const QString rest = body.mid(end);
    if (whole.isEmpty() ? rest.size() < 2 : !ungroup(whole, &digits))
        return false;
    for (const QChar c : rest) {
        if (!isDigit(c) && c != QLatin1Char('.') && c != QLatin1Char('e') && c != QLatin1Char('E')
            && c != QLatin1Char('+') && c != QLatin1Char('-'))
            return false;
    }
    bool ok = false;
    const double v = (sign + digits + rest).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

} // namespace typednumber
