/*
 * Reads and edits settings text in the settings class's format, keeping each line's own bytes and
 * line end. parse splits the text into blank, section, bad and entry lines, decoding keys and
 * values by the format's escape rules. values() gives the entries a settings lookup could reach,
 * set and remove edit entry lines in place, and text() joins the lines again. Lines nobody edits
 * come out with the bytes they were read with, apart from a skipped line or a last line without
 * its line end, which parse drops. entryLine and the escape helpers write what parse reads.
 */
#include "core/QUserIniText.h"
#include "core/HexDigit.h"

#include <QDataStream>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Trims only spaces and tabs, unlike QByteArray::trimmed, which section names use.
QByteArray trimmedSpaces(const QByteArray &b)
{
    int from = 0;
    int to = b.size();
    while (from < to && isSpace(b.at(from)))
        ++from;
    while (to > from && isSpace(b.at(to - 1)))
        --to;
    return b.mid(from, to - from);
}

// A key or section name: "\" stands for "/", "%XX" and "%UXXXX" for the
// character of that code; everything else is Latin-1.
QString unescapedKey(const QByteArray &b)
{
    QString out;
    int i = 0;
    const int n = b.size();
    while (i < n) {
        const char c = b.at(i);
        if (c == '\\') {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        // A "%" as the last byte is kept as it is.
        if (c != '%' || i == n - 1) {
            out += QLatin1Char(c);
            ++i;
            continue;
        }
        int first = i + 1;
        int digits = 2;
        // "%U" asks for four digits: "%U00E9" gives é, "%41" gives "A".
        if (b.at(first) == 'U') {
            ++first;
            digits = 4;
        }
        // The digits read as the settings class reads them (spaces around
        // them allowed).
        bool ok = first + digits <= n;
        const ushort code = ok ? b.mid(first, digits).toUShort(&ok, 16) : 0;
        // Too few bytes or a non-hex digit keep the "%" as text and go on right after it, so "%4G"
        // stays "%4G".
        if (!ok) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}

// A key the settings class can be asked for: not empty, no "/" at either
// end, none doubled (it lists other names, and gives no value for them).
bool reachableKey(const QString &key)
{
    // Keys such as "/a", "a/" or "a//b" still parse as entries but are left out of values().
    return !key.isEmpty() && !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/')) &&
           !key.contains(QLatin1String("//"));
}

// Spaces before limit came from escapes and are kept; "a\t " (escaped tab, raw space) sets the
// limit after the tab and trims to "a" plus a tab.
void chopTrailingSpaces(QString &s, int limit)
{
    int n = s.size();
    while (n > limit && (s.at(n - 1) == QLatin1Char(' ') || s.at(n - 1) == QLatin1Char('\t')))
        --n;
    s.truncate(n);
}

// A value: double quotes group (and keep spaces), backslash escapes (the C
// ones, "\xHHHH", "\ooo", a line end), unquoted commas separate the items of
// a list. True when the value is a list (items in list).
bool unescapedValue(const QByteArray &b, int from, int to, QString *text, QStringList *list)
{
    static const char codes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},   {'r', '\r'}, {'t', '\t'},
                                    {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    bool isList = false;
    bool inQuotes = false;
    // A quote anywhere in an item turns off the trailing-space trim for it, so a quoted "a " keeps
    // its space.
    bool quoted = false;
    int i = from;
    QString cur;
    auto skipSpaces = [&] {
        while (i < to && isSpace(b.at(i)))
            ++i;
    };
    skipSpaces();
    int chopLimit = 0;
    while (i < to) {
        const char c = b.at(i);
        if (c == '\\') {
            ++i;
            // A backslash at the very end of the value is dropped.
            if (i >= to)
                break;
            const char e = b.at(i++);
            bool named = false;
            for (const auto &code : codes) {
                if (e == code[0]) {
                    cur += QLatin1Char(code[1]);
                    named = true;
                    break;
                }
            }
            if (named) {
                chopLimit = cur.size();
                continue;
            }
            // "\x41" and "\101" both give "A"; hex digits are read with no count limit and the
            // code is cut to 16 bits. "\x" with no digit adds nothing.
            if (e == 'x' || (e >= '0' && e <= '7')) {
                const int base = e == 'x' ? 16 : 8;
                uint code = e == 'x' ? 0 : uint(e - '0');
                bool any = e != 'x';
                while (i < to) {
                    const int v = hexDigitValue(b.at(i));
                    if (v < 0 || v >= base)
                        break;
                    code = code * uint(base) + uint(v);
                    any = true;
                    ++i;
                }
                if (any)
                    cur += QChar(ushort(code));
            } else if (e == '\n' || e == '\r') {
                if (i < to && (b.at(i) == '\n' || b.at(i) == '\r') && b.at(i) != e)
                    ++i;
            }
            chopLimit = cur.size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipSpaces();
            continue;
        }
        // The first unquoted comma makes the value a list: "a, b" gives ["a", "b"], and "a," gives
        // ["a", ""].
        if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingSpaces(cur, chopLimit);
            if (!isList) {
                isList = true;
                list->clear();
            }
            list->append(cur);
            cur.clear();
            quoted = false;
            chopLimit = 0;
            ++i;
            skipSpaces();
            continue;
        }
        // A plain run up to the next backslash, quote or comma is copied as Latin-1, spaces
        // included; trailing ones are trimmed later.
        int j = i + 1;
        while (j < to && b.at(j) != '\\' && b.at(j) != '"' && b.at(j) != ',')
            ++j;
        cur += QString::fromLatin1(b.constData() + i, j - i);
        i = j;
    }
    if (!quoted)
        chopTrailingSpaces(cur, chopLimit);
    if (isList) {
        list->append(cur);
    } else {
        // An empty value is an empty text, never a null one (which the
        // store takes for an absent key).
        *text = cur.isNull() ? QString("") : cur;
    }
    return isList;
}

QStringList splitArgs(const QString &s, int from)
{
    // "@Rect(1 2 3 4)": the numbers between the brackets.
    return s.mid(from, s.size() - from - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QVariant textToVariant(const QString &s)
{
    // A leading "@" marks a typed value: "@Rect(1 2 3 4)" gives QRect(1, 2, 3, 4), and a wrong
    // count of numbers leaves the whole text as a string. "@@x" gives the text "@x".
    if (s.startsWith(QLatin1Char('@'))) {
        if (s.endsWith(QLatin1Char(')'))) {
            if (s.startsWith(QLatin1String("@ByteArray(")))
                return QVariant(s.mid(11, s.size() - 12).toLatin1());
            if (s.startsWith(QLatin1String("@Variant(")) || s.startsWith(QLatin1String("@DateTime("))) {
                const int from = s.startsWith(QLatin1String("@Variant(")) ? 9 : 10;
                QByteArray a = s.mid(from, s.size() - from - 1).toLatin1();
                QDataStream stream(&a, QIODevice::ReadOnly);
                // The bytes between the brackets are read as a serialized QVariant in the Qt 4.0
                // stream format.
                stream.setVersion(QDataStream::Qt_4_0);
                QVariant v;
                stream >> v;
                return v;
            }
            if (s.startsWith(QLatin1String("@Rect("))) {
                const QStringList a = splitArgs(s, 6);
                if (a.size() == 4)
                    return QVariant(QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()));
            } else if (s.startsWith(QLatin1String("@Size("))) {
                const QStringList a = splitArgs(s, 6);
                if (a.size() == 2)
                    return QVariant(QSize(a[0].toInt(), a[1].toInt()));
            } else if (s.startsWith(QLatin1String("@Point("))) {
                const QStringList a = splitArgs(s, 7);
                if (a.size() == 2)
                    return QVariant(QPoint(a[0].toInt(), a[1].toInt()));
            } else if (s == QLatin1String("@Invalid()")) {
                return QVariant();
            }
        }
        if (s.startsWith(QLatin1String("@@")))
            return QVariant(s.mid(1));
    }
    return QVariant(s);
}

QVariant listToVariant(const QStringList &l)
{
    // Plain items stay a string list with "@@" cut to "@"; one item starting with a single "@"
    // makes every item typed: ["a", "@Size(1 2)"] gives a variant list with "a" and QSize(1, 2).
    QStringList out = l;
    for (int i = 0; i < out.size(); ++i) {
        if (!out.at(i).startsWith(QLatin1Char('@')))
            continue;
        if (out.at(i).startsWith(QLatin1String("@@"))) {
            out[i].remove(0, 1);
            continue;
        }
        QVariantList any;
        for (const QString &s : l)
            any.append(textToVariant(s));
        return any;
    }
    return out;
}

// The reverse of unescapedKey: "/" becomes "\", letters, digits, "_", "-" and "." stay, others
// become "%XX" or "%UXXXX"; "a b" gives "a%20b".
QByteArray escapedKey(const QString &key)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const QChar qc : key) {
        const ushort c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                   c == '.') {
            out += char(c);
        } else if (c <= 0xff) {
            out += '%';
            out += hex[c / 16];
            out += hex[c % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(c >> shift) & 0xf];
        }
    }
    return out;
}

QByteArray escapedValue(const QString &s)
{
    QByteArray out;
    bool needsQuotes = false;
    bool escapeNextIfHex = false;
    for (const QChar qc : s) {
        const ushort c = qc.unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        // After a "\x" escape, a following hex digit would be read as part of it, so it is escaped
        // too: code 1 then "A" gives "\x1\x41".
        if (escapeNextIfHex && c < 0x80 && hexDigitValue(char(c)) >= 0) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case 0: out += "\\x0"; escapeNextIfHex = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            // Control codes and every code from 0x7F up are written as "\x" escapes, so the value
            // stays ASCII.
            if (c < 0x20 || c >= 0x7f) {
                out += "\\x" + QByteArray::number(c, 16);
                escapeNextIfHex = true;
            } else {
                out += char(c);
            }
        }
    }
    // Quotes keep ";", "," and "=" from reading as a comment or list separator, and keep edge
    // spaces that the reader would skip or trim.
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

} // namespace

// A line whose bytes equal skip is dropped from the result, so text() leaves it out.
QUserIniText QUserIniText::parse(const QByteArray &text, const QByteArray &skip)
{
    QUserIniText out;
    QString section;
    const int n = text.size();
    int pos = 0;
    while (pos < n) {
        // One line: it ends at a line end outside quotes that no backslash
        // escapes; after an unquoted ";" the rest is a comment.
        int first = pos;
        while (first < n && isSpace(text.at(first)))
            ++first;
        // A line whose first non-blank byte is ";" is a comment to its end, quotes and backslashes
        // included.
        bool comment = first < n && text.at(first) == ';';
        bool inQuotes = false;
        int contentEnd = -1;
        int eq = -1;
        bool ended = false;
        int i = pos;
        while (i < n) {
            const char c = text.at(i);
            if (c == '\n' || c == '\r') {
                // A line end inside quotes does not end the line, so a quoted value may span
                // lines.
                if (!inQuotes || comment) {
                    ended = true;
                    break;
                }
                ++i;
                continue;
            }
            if (comment) {
                ++i;
                continue;
            }
            if (c == '\\') {
                // The escaped character, a line end ("\r\n" or "\n\r") whole.
                ++i;
                if (i < n) {
                    const char e = text.at(i++);
                    if (i < n && ((e == '\r' && text.at(i) == '\n') || (e == '\n' && text.at(i) == '\r')))
                        ++i;
                }
                continue;
            }
            if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == ';' && !inQuotes) {
                contentEnd = i;
                comment = true;
            } else if (c == '=' && !inQuotes && eq < 0) {
                eq = i;
            }
            ++i;
        }
        if (!ended) {
            // The text ends inside this line: a fragment, never an entry.
            out.cut = true;
            break;
        }
        const QByteArray bytes = text.mid(pos, i - pos);
        // The line end: "\r\n" counts as one.
        pos = i + 1;
        if (text.at(i) == '\r' && pos < n && text.at(pos) == '\n')
            ++pos;
        const QByteArray lineEnd = text.mid(i, pos - i);
        if (!skip.isEmpty() && bytes == skip)
            continue;

        Line line;
        line.bytes = bytes;
        line.end = lineEnd;
        const int end = contentEnd < 0 ? i : contentEnd;
        const QByteArray content = trimmedSpaces(text.mid(first, end - first));
        if (content.isEmpty() || content.startsWith(';')) {
            line.kind = Line::Blank;
        } else if (content.startsWith('[')) {
            line.kind = Line::Section;
            const int close = content.indexOf(']');
            if (close < 0)
                ++out.bad;
            const QByteArray name = (close < 0 ? content.mid(1) : content.mid(1, close - 1)).trimmed();
            // "[General]" in any case means no section prefix; "[%General]" is a real section
            // named "General".
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QStringLiteral("General/");
            else
                section = unescapedKey(name) + QLatin1Char('/');
        } else if (eq < 0) {
            line.kind = Line::Bad;
            ++out.bad;
        } else {
            line.kind = Line::Entry;
            // Under "[net]", "port=5" becomes key "net/port".
            line.key = section + unescapedKey(trimmedSpaces(text.mid(first, eq - first)));
            QString one;
            QStringList many;
            if (unescapedValue(text, eq + 1, end, &one, &many))
                line.value = listToVariant(many);
            else
                line.value = textToVariant(one);
        }
        line.section = section;
        out.lines.append(line);
    }
    return out;
}

QMap<QString, QVariant> QUserIniText::values() const
{
    QMap<QString, QVariant> out;
    for (const Line &l : lines) {
        // QMap::insert replaces an earlier value, so for duplicate keys the last entry wins.
        if (l.kind == Line::Entry && reachableKey(l.key))
            out.insert(l.key, l.value);
    }
    return out;
}

QByteArray QUserIniText::entryLine(const QString &key, const QVariant &value)
{
    QString text;
    if (value.type() == QVariant::ByteArray) {
        const QByteArray bytes = value.toByteArray();
        // Every byte, a zero byte too, as the character of that code.
        text = QStringLiteral("@ByteArray(") + QString::fromLatin1(bytes.constData(), bytes.size()) + QLatin1Char(')');
    } else {
        // Any other value goes through toString, and a leading "@" is doubled so "@x" reads back
        // as text, not a type.
        text = value.toString();
        if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@'));
    }
    return escapedKey(key) + '=' + escapedValue(text);
}

bool QUserIniText::remove(const QString &key)
{
    bool removed = false;
    // Walking backward keeps removeAt from shifting lines not yet checked; every duplicate of the
    // key goes.
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (lines.at(i).kind == Line::Entry && lines.at(i).key == key) {
            lines.removeAt(i);
            removed = true;
        }
    }
    return removed;
}

void QUserIniText::set(const QString &key, const QVariant &value)
{
    Line entry;
    entry.kind = Line::Entry;
    entry.bytes = entryLine(key, value);
    entry.key = key;
    // Byte arrays are kept as they are; anything else is kept as its text, as a re-read of the
    // written line would give.
    entry.value = value.type() == QVariant::ByteArray ? value : QVariant(value.toString());
    int last = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).kind == Line::Entry && lines.at(i).key == key)
            last = i;
    }
    // The last copy of the key is replaced in place, keeping its section and line end, and earlier
    // copies are removed; the key is written without the section part, so "net/port" under "[net]"
    // writes "port=...".
    if (last >= 0) {
        entry.section = lines.at(last).section;
        entry.end = lines.at(last).end;
        entry.bytes = entryLine(key.mid(entry.section.size()), value);
        lines[last] = entry;
        for (int i = last - 1; i >= 0; --i) {
            if (lines.at(i).kind == Line::Entry && lines.at(i).key == key)
                lines.removeAt(i);
        }
        return;
    }
    // The end of the first general section with its header.
    int header = -1;
    for (int i = 0; i < lines.size() && header < 0; ++i) {
        if (lines.at(i).kind == Line::Section && lines.at(i).section.isEmpty())
            header = i;
    }
    // With no general header at all, a "[General]" header and the entry go at the very top.
    if (header < 0) {
        Line h;
        h.kind = Line::Section;
        h.bytes = "[General]";
        lines.prepend(entry);
        lines.prepend(h);
        return;
    }
    int end = header + 1;
    while (end < lines.size() && lines.at(end).kind != Line::Section)
        ++end;
    // A new entry goes after the last non-blank line of the first general section, ahead of blank
    // lines that lead into the next section.
    while (end - 1 > header && lines.at(end - 1).kind == Line::Blank)
        --end;
    lines.insert(end, entry);
}

QByteArray QUserIniText::text() const
{
    QByteArray out;
    for (const Line &l : lines) {
        out += l.bytes;
        out += l.end;
    }
    return out;
}
