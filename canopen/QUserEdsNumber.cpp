#include "canopen/QUserEdsNumber.h"

namespace edsnumber {

namespace {

const QString &nodeIdWord()
{
    static const QString word = QStringLiteral("$NODEID");
    return word;
}

int digitValue(ushort u)
{
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'Z')
        return u - 'A' + 10;
    return 99;
}

bool blank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Reads text from pos: the digits of one number term up to the first
// character that cannot continue it. False when what stands there is no
// number (pos is then meaningless).
bool numberTerm(const QString &t, int &pos, uint64_t &out, bool &isDecimal)
{
    const int n = t.size();
    int base = 10;
    int i = pos;
    if (i + 1 < n && t[i] == QLatin1Char('0')) {
        const ushort p = t[i + 1].toLower().unicode();
        base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 10;
    }
    if (base != 10) {
        i += 2;
        if (i < n && t[i] == QLatin1Char('_'))
            ++i;
    }
    uint64_t v = 0;
    int digits = 0;
    bool nonZero = false;
    bool overflow = false;
    while (i < n) {
        if (t[i] == QLatin1Char('_')) {
            // One "_" between two digits.
            if (digits == 0 || i + 1 >= n || digitValue(t[i + 1].unicode()) >= base)
                return false;
            ++i;
            continue;
        }
        const int d = digitValue(t[i].unicode());
        if (d >= base) {
            // A letter or digit that is not of the base ends no number.
            if (d < 99)
                return false;
            break;
        }
        if (base == 10) {
            if (v > (UINT64_MAX - uint64_t(d)) / 10)
                overflow = true;
            v = v * 10 + uint64_t(d);
        } else {
            v = (v << (base == 16 ? 4 : base == 8 ? 3 : 1)) | uint64_t(d);
        }
        nonZero = nonZero || d != 0;
        ++digits;
        ++i;
    }
    if (digits == 0 || overflow)
        return false;
    // "010": a decimal with a leading 0 that is not all zeros.
    if (base == 10 && t[pos] == QLatin1Char('0') && nonZero)
        return false;
    isDecimal = base == 10;
    out = v;
    pos = i;
    return true;
}

void skipBlanks(const QString &t, int &pos)
{
    while (pos < t.size() && blank(t[pos]))
        ++pos;
}

} // namespace

bool parse(const QString &text, int node, int64_t &out, Shape *shape)
{
    const QString t = text.trimmed();
    const int n = t.size();
    if (n == 0)
        return false;
    uint64_t sum = 0;
    bool namesNode = false;
    int terms = 0;
    bool lastDecimal = false;
    bool negative = false; // the sign the next term takes
    bool firstNegative = false;
    int pos = 0;
    // A leading sign, then terms joined by operators, each with an optional
    // sign of its own.
    while (true) {
        skipBlanks(t, pos);
        if (pos < n && (t[pos] == QLatin1Char('-') || t[pos] == QLatin1Char('+'))) {
            if (t[pos] == QLatin1Char('-'))
                negative = !negative;
            ++pos;
            skipBlanks(t, pos);
        }
        if (pos >= n)
            return false;
        if (terms == 0)
            firstNegative = negative;
        uint64_t v = 0;
        lastDecimal = false;
        if (t.midRef(pos, nodeIdWord().size()).compare(nodeIdWord(), Qt::CaseInsensitive) == 0) {
            v = uint64_t(int64_t(node));
            pos += nodeIdWord().size();
            namesNode = true;
        } else if (!numberTerm(t, pos, v, lastDecimal)) {
            return false;
        }
        // A negative decimal below INT64_MIN is no 64-bit number.
        if (lastDecimal && negative && v > (uint64_t(1) << 63))
            return false;
        sum += negative ? uint64_t(0) - v : v;
        ++terms;
        skipBlanks(t, pos);
        if (pos >= n)
            break;
        if (t[pos] != QLatin1Char('+') && t[pos] != QLatin1Char('-'))
            return false;
        negative = t[pos] == QLatin1Char('-');
        ++pos;
    }
    out = int64_t(sum);
    if (shape) {
        shape->namesNodeId = namesNode;
        shape->decimal = terms == 1 && lastDecimal;
        shape->single = terms == 1 && !namesNode;
        shape->negative = firstNegative;
    }
    return true;
}

bool namesNodeId(const QString &text)
{
    return text.contains(nodeIdWord(), Qt::CaseInsensitive);
}

} // namespace edsnumber
