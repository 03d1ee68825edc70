#include "canopen/QUserEdsParser.h"

#include "canopen/QUserEdsNumber.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QTextCodec>

namespace {

void logLine(const QString &text)
{
    qDebug() << ">" << text;
}

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// 1 to 8 hexadecimal digits, nothing else.
bool hexParse(const QString &text, uint32_t &out)
{
    if (text.isEmpty() || text.size() > 8)
        return false;
    uint32_t v = 0;
    for (QChar c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        v = (v << 4) | uint32_t(d);
    }
    out = v;
    return true;
}

// One number of the file's grammar (no formula, no $NODEID) in 64 bits.
bool plainNumber(const QString &text, int64_t &out, edsnumber::Shape *shape = nullptr)
{
    edsnumber::Shape sh;
    int64_t v = 0;
    if (!edsnumber::parse(text, 0, v, &sh) || !sh.single)
        return false;
    out = v;
    if (shape)
        *shape = sh;
    return true;
}

// A code or flag: one number in 32 bits (a decimal within the signed or
// unsigned 32-bit range, other numbers their low 32 bits).
bool numberRead(const QString &text, uint32_t &out)
{
    int64_t v = 0;
    edsnumber::Shape sh;
    if (!plainNumber(text, v, &sh))
        return false;
    if (sh.decimal && (v < INT32_MIN || v > int64_t(UINT32_MAX)))
        return false;
    out = uint32_t(v);
    return true;
}

// A line cut at its comment: a ";" after a blank or tab, trimmed.
QString commentCut(const QString &line)
{
    for (int i = 1; i < line.size(); ++i) {
        if (line[i] == QLatin1Char(';') && (line[i - 1] == QLatin1Char(' ') || line[i - 1] == QLatin1Char('\t')))
            return line.left(i).trimmed();
    }
    return line;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

QUserEdsParser::QUserEdsParser()
{
    pdoListInit();
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// The line (from 1) of byte `at`: lines end at LF, CR LF or a lone CR, as
// sectionsSplit cuts them.
int lineOfByte(const QByteArray &bytes, int at)
{
    int line = 1;
    for (int i = 0; i < at && i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && !(i + 1 < bytes.size() && bytes[i + 1] == '\n')))
            ++line;
    }
    return line;
}

// Code page 1252 leaves these five bytes undefined.
bool cp1252Defines(uchar b)
{
    return b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D;
}

bool cp1252Lower(uchar b)
{
    return (b >= 0xDF && b != 0xF7) || b == 0x9A || b == 0x9C || b == 0x9E;
}

// True when a GBK lead with an ASCII trail (40-7E) stands as no word of
// code page 1252 holds it: the lead is no letter of it (but for "°" before
// C or F), the trail is no ASCII letter ("錯誤" E5 65 D5 60 reads "åeÕ`"),
// or a lower-case letter runs into an upper-case one ("關閉" EA 50 E9 5D
// reads "êPé]"): a character of GBK beyond GB2312, traditional ones among
// them. The same test as kemsig's DBC reader makes of such a byte.
bool gbkAsciiTrailPair(uchar lead, uchar trail)
{
    if (lead < 0x81 || lead == 0xFF || trail < 0x40 || trail > 0x7E)
        return false;
    if (lead == 0xB0)
        return trail != 'C' && trail != 'F';
    const bool upperLead = lead == 0x8A || lead == 0x8C || lead == 0x8E || lead == 0x9F
                           || (lead >= 0xC0 && lead <= 0xDE && lead != 0xD7);
    const bool lowerLead = lead == 0x9A || lead == 0x9C || lead == 0x9E || lead == 0xAA || lead == 0xB5 || lead == 0xBA
                           || (lead >= 0xDF && lead != 0xF7);
    const bool letter = (trail >= 'a' && trail <= 'z') || (trail >= 'A' && trail <= 'Z');
    if ((!upperLead && !lowerLead) || !letter)
        return true;
    return lowerLead && trail < 'a';
}

// True when the bytes, well-formed UTF-8 whose text (`utf8`) holds no CJK
// character, are GBK pairs whole, one of them a lead with an ASCII trail
// no code page 1252 word holds: "電機" EB 8A 99 43, "늙C" in UTF-8.
bool gbkWithAsciiTrail(const QByteArray &bytes, const QString &utf8)
{
    bool asciiTrail = false;
    const int n = bytes.size();
    for (int k = 0; k < n;) {
        const uchar lead = uchar(bytes[k]);
        if (lead < 0x80) {
            ++k;
            continue;
        }
        if (lead == 0x80 || lead == 0xFF || k + 1 >= n)
            return false;
        const uchar t = uchar(bytes[k + 1]);
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return false;
        asciiTrail = asciiTrail || gbkAsciiTrailPair(lead, t);
        k += 2;
    }
    if (!asciiTrail)
        return false;
    for (const QChar c : utf8) {
        const ushort u = c.unicode();
        if ((u >= 0x2E80 && u < 0xA000) || (u >= 0xF900 && u < 0xFB00))
            return false;
    }
    return true;
}

} // namespace

// EDS files are read by a rule of their own, apart from the DBC reader's
// (kemsig, a library of its own the program never links to). Where they
// differ: a well-formed UTF-8 file is UTF-8 (the DBC rule weighs short GBK
// words that are UTF-8 by chance, "模式" as "ģʽ": here they read so), but
// for one GBK reads whole with a character beyond GB2312 whose trail is
// ASCII ("電機" as "늙C", as the DBC rule's lines); no line is kept in an
// encoding of its own; a UTF-8 file with stray bytes is code page 936, not
// UTF-8 with the bytes counted; and GB18030 stands for code page 936. As
// in the DBC rule: bytes alone beside ASCII are code page 1252, but for a
// byte alone that is a GBK character no code page 1252 word holds
// (gbkAsciiTrailPair), which is GBK's; where code page 1252 reads a GBK
// file's run too, the doubt is told.
QString QUserEdsParser::textDecode(const QByteArray &bytes, EdsTextEncoding *how)
{
    EdsTextEncoding found;
    QTextCodec::ConverterState state;
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0 && !gbkWithAsciiTrail(bytes, text)) {
        found.name = QStringLiteral("UTF-8");
        if (how)
            *how = found;
        return text;
    }
    // The runs of bytes above ASCII: lone ones are code page 1252 (GBK would
    // pair each with the ASCII byte after it), two lower-case letters of it
    // may be either, any other run is GBK's.
    int lone = 0, twoLetters = 0, other = 0;
    int firstLone = -1, firstTwo = -1;
    const int n = bytes.size();
    for (int i = 0; i < n;) {
        if (uchar(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        int end = i;
        while (end < n && uchar(bytes[end]) >= 0x80)
            ++end;
        const int len = end - i;
        const uchar a = uchar(bytes[i]);
        // A stretch of GBK pairs from here (a trail may be ASCII) holding a
        // character no code page 1252 word holds, or a pair of two bytes
        // above ASCII but two lower-case letters of it, is GBK's whole:
        // "錯誤", "馬達速度", "設定" (D4 4F B6 A8).
        if (len == 1) {
            int k = i;
            bool gbkOnly = false;
            while (k + 1 < n && uchar(bytes[k]) >= 0x81 && uchar(bytes[k]) != 0xFF) {
                const uchar lead = uchar(bytes[k]), t = uchar(bytes[k + 1]);
                if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t != 0xFF)))
                    break;
                gbkOnly = gbkOnly || gbkAsciiTrailPair(lead, t) || (t >= 0x80 && !(cp1252Lower(lead) && cp1252Lower(t)));
                k += 2;
            }
            if (gbkOnly) {
                ++other;
                i = k;
                continue;
            }
        }
        if (len == 1 && cp1252Defines(a)) {
            if (lone++ == 0)
                firstLone = i;
        } else if (len == 2 && cp1252Lower(a) && cp1252Lower(uchar(bytes[i + 1]))) {
            if (twoLetters++ == 0)
                firstTwo = i;
        } else {
            ++other;
        }
        i = end;
    }
    QTextCodec *cp1252 = QTextCodec::codecForName("windows-1252");
    if (lone > 0 && other == 0 && cp1252) {
        found.name = QStringLiteral("CP1252");
        text = cp1252->toUnicode(bytes);
    } else {
        found.name = QStringLiteral("GB18030");
        if (lone)
            found.doubtLine = lineOfByte(bytes, firstLone);
        else if (twoLetters && other == 0)
            found.doubtLine = lineOfByte(bytes, firstTwo);
        if (QTextCodec *gb = QTextCodec::codecForName("GB18030"))
            text = gb->toUnicode(bytes);
        else
            text = QString::fromLocal8Bit(bytes);
    }
    if (how)
        *how = found;
    return text;
}

QList<EdsSection> QUserEdsParser::sectionsSplit(const QString &text)
{
    QList<EdsSection> out;
    bool inSection = false;
    int pos = 0;
    int lineNo = 0;
    const int size = text.size();
    while (pos <= size) {
        ++lineNo;
        int end = pos;
        while (end < size && text[end] != '\n' && text[end] != '\r')
            ++end;
        const QString raw = text.mid(pos, end - pos).trimmed();
        // A line ends at LF, CR LF or a lone CR.
        if (end < size && text[end] == '\r' && end + 1 < size && text[end + 1] == '\n')
            ++end;
        pos = end + 1;

        if (raw.isEmpty() || raw.startsWith(QLatin1Char(';')) || raw.startsWith(QLatin1Char('#')))
            continue;
        const QString line = commentCut(raw);
        if (line.startsWith(QLatin1Char('['))) {
            EdsSection s;
            s.line = lineNo;
            if (line.size() >= 2 && line.endsWith(QLatin1Char(']'))) {
                s.name = line.mid(1, line.size() - 2).trimmed();
            } else {
                s.name = line.mid(1).trimmed();
                s.broken = true;
            }
            // A bracket typed twice ("[[2000]", "[2000]]") names the section
            // all the same.
            const int written = s.name.size();
            while (s.name.startsWith(QLatin1Char('[')))
                s.name = s.name.mid(1).trimmed();
            while (s.name.endsWith(QLatin1Char(']'))) {
                s.name.chop(1);
                s.name = s.name.trimmed();
            }
            s.bracketsMended = s.name.size() != written;
            // "[]", "[ ]": no name between the brackets, as a "]" alone.
            if (s.name.isEmpty()) {
                s.broken = true;
                s.nameLost = true;
            }
            out.append(s);
            inSection = true;
            continue;
        }
        // A "]" alone is a header whose name was lost: it begins a section
        // of no name, and the lines under it are no section's before it.
        if (line == QLatin1String("]")) {
            EdsSection s;
            s.line = lineNo;
            s.broken = true;
            s.nameLost = true;
            out.append(s);
            inSection = true;
            continue;
        }
        if (line.endsWith(QLatin1Char(']')) && !line.contains(QLatin1Char('='))
            && !line.contains(QLatin1Char('[')) && !(inSection && out.last().broken)) {
            // A header that lost its "[": its lines are not the section's
            // before it.
            EdsSection s;
            s.line = lineNo;
            s.name = line.left(line.size() - 1).trimmed();
            s.broken = true;
            out.append(s);
            inSection = true;
            continue;
        }
        if (inSection) {
            out.last().lines.append(line);
            out.last().lineNos.append(lineNo);
        }
    }
    return out;
}

bool QUserEdsParser::sectionsRead(const QString &path, QList<EdsSection> &out, EdsTextEncoding *how)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logLine(QStringLiteral("Eds File Analysis Err:file <%1> open fail...").arg(path));
        return false;
    }
    out = sectionsSplit(textDecode(file.readAll(), how));
    return true;
}

bool QUserEdsParser::objectSectionName(const QString &name)
{
    int i = 0;
    while (i < name.size() && hexDigit(name[i]) >= 0)
        ++i;
    if (i == 0)
        return false;
    if (i == name.size())
        return true;
    return name.midRef(i, 3).compare(QLatin1String("sub"), Qt::CaseInsensitive) == 0;
}

namespace {

// What a section stands for, the same for every spelling of it ("1018sub1",
// "1018SUB01"); empty for the sections that are not the dictionary's.
QString sectionIdentity(const QString &name)
{
    if (name == QLatin1String("FileInfo") || name == QLatin1String("DeviceInfo"))
        return name;
    uint32_t index = 0;
    if (hexParse(name, index))
        return index <= 0xFFFF ? QStringLiteral("o%1").arg(index) : QString();
    const int sub = name.indexOf(QLatin1String("sub"), 4, Qt::CaseInsensitive);
    uint32_t subIndex = 0;
    if (sub < 4 || name.size() < 8 || !hexParse(name.mid(sub + 3), subIndex) || subIndex > 0xFF)
        return QString();
    if (!hexParse(name.left(4), index))
        index = 0;
    return QStringLiteral("s%1.%2").arg(index).arg(subIndex);
}

// True, with the key noted, when `seen` holds the key already.
bool keyRepeated(QStringList &seen, const QString &key)
{
    if (seen.contains(key))
        return true;
    seen.append(key);
    return false;
}

} // namespace

void QUserEdsParser::lineTrouble(int i)
{
    ++segTrouble;
    if (i >= 0 && i < segLineNos.size())
        segTroubleLines.append(segLineNos[i]);
}

bool QUserEdsParser::loadFile(const QString &path)
{
    QList<EdsSection> sections;
    loadReport = EdsLoadReport();
    EdsTextEncoding encoding;
    if (!sectionsRead(path, sections, &encoding))
        return false;
    loadReport.encoding = encoding.name;
    loadReport.encodingDoubtLine = encoding.doubtLine;
    if (encoding.doubtLine)
        logLine(QStringLiteral("Eds File Analysis Warning:<%1> read as %2, the text of line %3 reads in %4 too")
                    .arg(path)
                    .arg(encoding.name)
                    .arg(encoding.doubtLine)
                    .arg(encoding.name == QLatin1String("CP1252") ? QStringLiteral("GB18030")
                                                                 : QStringLiteral("CP1252")));
    // Kept for a file of which nothing can be read.
    const EdsFileInfo oldFile = fileInfo;
    const EdsDeviceInfo oldDevice = deviceInfo;
    const QList<QUserDictObj> oldDict = dictObjList;
    fileInfo = EdsFileInfo();
    deviceInfo = EdsDeviceInfo();
    dictObjList.clear();
    bool infoRead = false;
    loadReport.sections = sections.size();
    QStringList seenSections;
    for (const EdsSection &s : qAsConst(sections)) {
        segTrouble = 0;
        segTroubleLines.clear();
        segLineNos = s.lineNos;
        bool damaged = false;
        bool repeated = false;
        if (s.bracketsMended)
            logLine(QStringLiteral("Eds File Analysis Warning:seg header with a bracket typed twice, line %1, read as [%2]")
                        .arg(s.line)
                        .arg(s.name));
        if (s.nameLost) {
            // Nobody's lines, and no name tells whose they were: each is
            // counted with its line.
            logLine(QStringLiteral("Eds File Analysis Err:seg header without its name, line %1, %2 line(s) under it not read")
                        .arg(s.line)
                        .arg(s.lines.size()));
            segTroubleLines = s.lineNos;
            damaged = true;
        } else if (s.broken) {
            // Its lines are nobody's: not the section's before, not a
            // section of a name half written.
            logLine(QStringLiteral("Eds File Analysis Err:seg header without '[' or ']' <%1> line %2")
                        .arg(s.name)
                        .arg(s.line));
            damaged = true;
        } else {
            const QString identity = sectionIdentity(s.name);
            repeated = !identity.isEmpty() && keyRepeated(seenSections, identity);
            const bool info = s.name == QLatin1String("FileInfo") || s.name == QLatin1String("DeviceInfo");
            // The later copy is kept whole.
            if (repeated && s.name == QLatin1String("FileInfo"))
                fileInfo = EdsFileInfo();
            if (repeated && s.name == QLatin1String("DeviceInfo"))
                deviceInfo = EdsDeviceInfo();
            const bool ok = edsSegAnalysis(s.name, s.lines);
            infoRead = infoRead || (ok && info);
            // An empty information section loses nothing; an empty object
            // section loses its object.
            damaged = repeated || (info ? segTrouble > 0 : objectSectionName(s.name) && (!ok || segTrouble > 0));
            if (repeated)
                logLine(QStringLiteral("Eds File Analysis Warning:seg <%1> line %2 repeated, the later kept")
                            .arg(s.name)
                            .arg(s.line));
        }
        if (s.broken || damaged) {
            // The header's line for damage of the section as a whole.
            if (s.broken || repeated || segTroubleLines.isEmpty())
                loadReport.damagedLines.append(s.line);
            loadReport.damagedLines.append(segTroubleLines);
        }
        if (!damaged)
            continue;
        if (loadReport.damaged++ == 0) {
            loadReport.firstDamaged = s.name;
            loadReport.firstDamagedLine = s.line;
        }
    }
    segTrouble = 0;
    segTroubleLines.clear();
    segLineNos.clear();
    if (loadReport.damaged)
        logLine(QStringLiteral("Eds File Analysis Warning:<%1> %2 of %3 seg(s) unreadable, first <[%4] line %5>")
                    .arg(path)
                    .arg(loadReport.damaged)
                    .arg(loadReport.sections)
                    .arg(loadReport.firstDamaged)
                    .arg(loadReport.firstDamagedLine));
    if (dictObjList.isEmpty() && !infoRead) {
        logLine(QStringLiteral("Eds File Analysis Err:<%1> nothing readable, not loaded...").arg(path));
        fileInfo = oldFile;
        deviceInfo = oldDevice;
        dictObjList = oldDict;
        return false;
    }
    return true;
}

bool QUserEdsParser::edsSegAnalysis(const QString &name, const QStringList &lines)
{
    if (name.isEmpty() || lines.isEmpty())
        return false;
    if (name == QLatin1String("FileInfo"))
        return fileInfoAnalysis(lines);
    if (name == QLatin1String("DeviceInfo"))
        return deviceInfoAnalysis(lines);
    uint32_t index = 0;
    if (hexParse(name, index)) {
        if (index <= 0xFFFF)
            return objSegAnalysis(index, lines);
    } else {
        const int sub = name.indexOf(QLatin1String("sub"), 4, Qt::CaseInsensitive);
        if (sub >= 4) {
            if (name.size() < 8)
                return false;
            uint32_t subIndex = 0;
            if (!hexParse(name.mid(sub + 3), subIndex) || subIndex > 0xFF)
                return false;
            uint32_t idx = 0;
            if (!hexParse(name.left(4), idx))
                idx = 0;
            return subObjSegAnalysis(idx, subIndex, lines);
        }
    }
    logLine(QStringLiteral("Eds File Analysis Warning:Unkown seg:<%1>").arg(name));
    return false;
}

bool QUserEdsParser::attributeGet(const QString &line, QString &key, QString &value)
{
    const QStringList parts = line.split(QLatin1Char('='), Qt::KeepEmptyParts);
    if (parts.size() != 2) {
        logLine(QStringLiteral("Eds File Analysis Err:Attribute get fail...<%1>").arg(line));
        return false;
    }
    key = parts[0].trimmed();
    value = parts[1].trimmed();
    return true;
}

int32_t QUserEdsParser::numberParse(const QString &text, bool *ok)
{
    int64_t v = 0;
    edsnumber::Shape sh;
    bool read = plainNumber(text, v, &sh);
    // A decimal code beyond the signed 32-bit range is no code.
    if (read && sh.decimal && (v < INT32_MIN || v > INT32_MAX))
        read = false;
    if (ok)
        *ok = read;
    return read ? int32_t(uint32_t(v)) : 0;
}

int64_t QUserEdsParser::valueParse(const QString &text, uint16_t dataType, QString *formula, bool *ok)
{
    int64_t v = 0;
    edsnumber::Shape sh;
    if (formula)
        formula->clear();
    if (ok)
        *ok = true;
    // A floating-point object's value written as a decimal ("1.2", "-1e3",
    // "7") is that value: it is kept as its IEEE bits. Hexadecimal digits
    // are the bits themselves, as for every type.
    const QString t = text.trimmed();
    const bool prefixed = t.size() >= 2 && t[0] == QLatin1Char('0') && t[1].isLetter();
    if (!prefixed && !edsnumber::namesNodeId(text) && QUserDictObj::realBitsFromText(dataType, text, v))
        return v;
    if (!edsnumber::parse(text, 0, v, &sh)) {
        if (ok)
            *ok = false;
        return 0;
    }
    if (formula)
        *formula = sh.namesNodeId ? text : QString();
    // A decimal number is a value with its sign and stays as written (for
    // a real type, as its bits: "1_000" is 1000.0); hexadecimal digits are
    // the bits of the type.
    int64_t bits = 0;
    if (sh.decimal && QUserDictObj::dataTypeRealBits(dataType)
        && QUserDictObj::realBitsFromText(dataType, QString::number(v), bits))
        return bits;
    return sh.decimal ? v : QUserDictObj::typedValue(dataType, v);
}

uint32_t QUserEdsParser::countParse(const QString &text, bool *ok)
{
    int64_t v = 0;
    edsnumber::Shape sh;
    bool read = plainNumber(text, v, &sh);
    // No sign; hexadecimal digits keep their low 32 bits, a decimal must fit.
    if (read && (sh.negative || (sh.decimal && v > int64_t(UINT32_MAX))))
        read = false;
    if (ok)
        *ok = read;
    return read ? uint32_t(v) : 0;
}

bool QUserEdsParser::flagParse(const QString &text)
{
    uint32_t v = 0;
    return numberRead(text, v) ? v != 0 : true;
}

bool QUserEdsParser::textBetween(const QString &text, int start, QChar open, QChar close, int &end, QString &out)
{
    const int a = text.indexOf(open, start < 0 ? 0 : start);
    if (a < 0)
        return false;
    const int b = text.indexOf(close, a + 1);
    if (b < 0)
        return false;
    out = text.mid(a + 1, b - a - 1);
    end = b;
    return true;
}

bool QUserEdsParser::fileInfoAnalysis(const QStringList &lines)
{
    struct Field {
        const char *key;
        QString EdsFileInfo::*member;
    };
    static const Field fields[] = {
        {"FileName", &EdsFileInfo::FileName},
        {"FileVersion", &EdsFileInfo::FileVersion},
        {"FileRevision", &EdsFileInfo::FileRevision},
        {"EDSVersion", &EdsFileInfo::EDSVersion},
        {"Description", &EdsFileInfo::Description},
        {"CreationTime", &EdsFileInfo::CreationTime},
        {"CreationDate", &EdsFileInfo::CreationDate},
        {"CreatedBy", &EdsFileInfo::CreatedBy},
        {"ModificationTime", &EdsFileInfo::ModificationTime},
        {"ModificationDate", &EdsFileInfo::ModificationDate},
        {"ModifiedBy", &EdsFileInfo::ModifiedBy},
    };
    QStringList seen;
    for (int i = 0; i < lines.size(); ++i) {
        QString key, value;
        if (!attributeGet(lines[i], key, value)) {
            lineTrouble(i);
            continue;
        }
        if (keyRepeated(seen, key))
            lineTrouble(i);
        bool known = false;
        for (const Field &f : fields) {
            if (key == QLatin1String(f.key)) {
                fileInfo.*(f.member) = value;
                known = true;
                break;
            }
        }
        if (!known)
            logLine(QStringLiteral("Eds File Analysis Warning:                    Unkown File Info Attribute:<%1:%2>")
                        .arg(key, value));
    }
    return true;
}

bool QUserEdsParser::deviceInfoAnalysis(const QStringList &lines)
{
    struct Field {
        const char *key;
        QString EdsDeviceInfo::*member;
    };
    static const Field fields[] = {
        {"VendorName", &EdsDeviceInfo::VendorName},
        {"VendorNumber", &EdsDeviceInfo::VendorNumber},
        {"ProductName", &EdsDeviceInfo::ProductName},
        {"ProductNumber", &EdsDeviceInfo::ProductNumber},
        {"RevisionNumber", &EdsDeviceInfo::RevisionNumber},
        {"OrderCode", &EdsDeviceInfo::OrderCode},
    };
    QStringList seen;
    for (int i = 0; i < lines.size(); ++i) {
        QString key, value;
        if (!attributeGet(lines[i], key, value)) {
            lineTrouble(i);
            continue;
        }
        if (keyRepeated(seen, key))
            lineTrouble(i);
        bool known = false;
        for (const Field &f : fields) {
            if (key == QLatin1String(f.key)) {
                deviceInfo.*(f.member) = value;
                known = true;
                break;
            }
        }
        if (known)
            continue;
        bool ok = true;
        if (key == QLatin1String("NrOfRXPDO"))
            deviceInfo.NrOfRXPDO = countParse(value, &ok);
        else if (key == QLatin1String("NrOfTXPDO"))
            deviceInfo.NrOfTXPDO = countParse(value, &ok);
        else if (key == QLatin1String("LSS_Supported"))
            deviceInfo.LSS_Supported = countParse(value, &ok) != 0;
        else
            logLine(QStringLiteral("Eds File Analysis Warning:Unkown Device Info Attribute:<%1:%2>").arg(key, value));
        if (!ok && !value.isEmpty())
            lineTrouble(i);
    }
    return true;
}

bool QUserEdsParser::dictObjAnalysis(QUserDictObj &obj, const QStringList &lines)
{
    bool any = false;
    // The values are read once the data type is known, wherever it stands.
    QString low, high, def;
    bool haveLow = false, haveHigh = false, haveDef = false;
    bool haveObjectType = false;
    bool haveDataType = false;
    // A number field that holds no number is damage, its value 0; an empty
    // value is no value, an empty code (a type, a count) is damage.
    auto number = [&](int i, const QString &value, bool ok, bool emptyIsNone = false) {
        if (!ok && !(emptyIsNone && value.isEmpty()))
            lineTrouble(i);
    };
    int lowAt = -1, highAt = -1, defAt = -1;
    QStringList seen;
    for (int i = 0; i < lines.size(); ++i) {
        QString key, value;
        if (!attributeGet(lines[i], key, value)) {
            lineTrouble(i);
            continue;
        }
        if (keyRepeated(seen, key))
            lineTrouble(i);
        bool ok = true;
        bool known = true;
        if (key == QLatin1String("ParameterName")) {
            obj.ParameterName = value;
        } else if (key == QLatin1String("SubNumber")) {
            obj.SubNumber = countParse(value, &ok);
            number(i, value, ok);
        } else if (key == QLatin1String("ObjectType")) {
            // NULL, DOMAIN, DEFTYPE, DEFSTRUCT, VAR, ARRAY, RECORD.
            const int32_t code = numberParse(value, &ok);
            obj.ObjectType = uint8_t(code);
            number(i, value, ok && (code == 0 || code == 2 || (code >= 5 && code <= 9)));
            haveObjectType = true;
        } else if (key == QLatin1String("DataType")) {
            const int32_t code = numberParse(value, &ok);
            obj.DataType = uint16_t(code);
            number(i, value, ok && code >= 0 && code <= 0xFFFF);
            haveDataType = true;
        } else if (key == QLatin1String("LowLimit")) {
            low = value;
            lowAt = i;
            haveLow = true;
        } else if (key == QLatin1String("HighLimit")) {
            high = value;
            highAt = i;
            haveHigh = true;
        } else if (key == QLatin1String("AccessType")) {
            obj.AccessType = value;
        } else if (key == QLatin1String("DefaultValue")) {
            def = value;
            defAt = i;
            haveDef = true;
        } else if (key == QLatin1String("PDOMapping")) {
            obj.PDOMapping = flagParse(value);
        } else if (key == QLatin1String("ObjFlags")) {
            obj.ObjFlags = uint32_t(numberParse(value, &ok));
            number(i, value, ok);
        } else {
            known = false;
        }
        if (known)
            any = true;
        else
            logLine(QStringLiteral("Eds File Analysis Warning:Unkown DictObj Attribute:<%1:%2>").arg(key, value));
    }
    // CiA 306: an object or sub-object that does not state its type is a VAR.
    if (any && !haveObjectType)
        obj.ObjectType = 7;
    // A VAR has no type to read its values by without its DataType (a stray
    // "]" above it took its lines away, or it was never written).
    if (any && obj.ObjectType == 7 && !haveDataType) {
        logLine(QStringLiteral("Eds File Analysis Err:DictObj 0x%1 sub %2 without DataType")
                    .arg(obj.index, 4, 16, QLatin1Char('0'))
                    .arg(obj.subIndex));
        lineTrouble(-1);
    }
    // Values of the types that hold numbers (the integers, the reals, the
    // times); a string's or a domain's value is text, not damage.
    const bool numeric = QUserDictObj::dataTypeFixedBytes(obj.DataType) > 0;
    bool ok = true;
    if (haveLow) {
        obj.LowLimit = valueParse(low, obj.DataType, &obj.LowLimitFormula, &ok);
        number(lowAt, low, ok || !numeric, true);
    }
    if (haveHigh) {
        obj.HighLimit = valueParse(high, obj.DataType, &obj.HighLimitFormula, &ok);
        number(highAt, high, ok || !numeric, true);
    }
    if (haveDef) {
        obj.DefaultValue = valueParse(def, obj.DataType, &obj.DefaultValueFormula, &ok);
        number(defAt, def, ok || !numeric, true);
    }
    return any;
}

bool QUserEdsParser::objSegAnalysis(uint32_t index, const QStringList &lines)
{
    QUserDictObj obj;
    obj.isRoot = true;
    obj.index = index;
    obj.subIndex = 0;
    const bool ok = dictObjAnalysis(obj, lines);
    if (ok)
        dictObjAdd(obj);
    return ok;
}

bool QUserEdsParser::subObjSegAnalysis(uint32_t index, uint32_t subIndex, const QStringList &lines)
{
    QUserDictObj obj;
    obj.isRoot = false;
    obj.index = index;
    obj.subIndex = subIndex;
    const bool ok = dictObjAnalysis(obj, lines);
    if (ok)
        dictObjAdd(obj);
    return ok;
}

bool QUserEdsParser::dictObjAdd(const QUserDictObj &obj)
{
    if (obj.isRoot) {
        for (QUserDictObj &root : dictObjList) {
            if (root.index == obj.index) {
                root = obj;
                return true;
            }
        }
        dictObjList.append(obj);
        return true;
    }
    for (QUserDictObj &root : dictObjList) {
        if (root.index != obj.index)
            continue;
        // A sub-index given again takes the place of the earlier one.
        for (QUserDictObj &child : root.childList) {
            if (child.subIndex == obj.subIndex) {
                child = obj;
                return true;
            }
        }
        root.childList.append(obj);
        return true;
    }
    lineTrouble(-1);
    logLine(QStringLiteral("Eds File Analysis Err:dict obj<0x%1,%2> add fail...")
                .arg(QString::number(obj.index, 16))
                .arg(obj.subIndex));
    return false;
}

// ---------------------------------------------------------------------------
// Lookups

bool QUserEdsParser::dictObjGet(uint32_t index, uint32_t subIndex, QUserDictObj &out) const
{
    for (const QUserDictObj &root : dictObjList) {
        if (root.index != index)
            continue;
        for (const QUserDictObj &child : root.childList) {
            if (child.subIndex == subIndex) {
                out = child;
                return true;
            }
        }
    }
    return false;
}

bool QUserEdsParser::rootObjGet(uint32_t index, QUserDictObj &out) const
{
    for (const QUserDictObj &root : dictObjList) {
        if (root.index == index) {
            out = root;
            return true;
        }
    }
    return false;
}

bool QUserEdsParser::objGet(uint32_t index, uint32_t subIndex, QUserDictObj &out) const
{
    if (subIndex == 0 && rootObjGet(index, out))
        return true;
    return dictObjGet(index, subIndex, out);
}

bool QUserEdsParser::dictObjLookup(uint32_t index, uint32_t subIndex, bool root, QUserDictObj &out) const
{
    return root ? rootObjGet(index, out) : dictObjGet(index, subIndex, out);
}

// ---------------------------------------------------------------------------
// PDO records

void QUserEdsParser::pdoListInit()
{
    rxPdoList.clear();
    txPdoList.clear();
    for (int i = 1; i <= 4; ++i) {
        QUserDictObj rx;
        rx.ParameterName = QStringLiteral("RPDO%1").arg(i);
        rx.pdoEnable = false;
        rxPdoList.append(rx);
        QUserDictObj tx;
        tx.ParameterName = QStringLiteral("TPDO%1").arg(i);
        tx.pdoEnable = false;
        txPdoList.append(tx);
    }
}

bool QUserEdsParser::pdoCobIdUsable(uint32_t cobId)
{
    // Bit 31 (valid) is the caller's, bit 30 (RTR not allowed on a TPDO,
    // reserved on an RPDO) does not make an identifier unusable.
    cobId &= 0x3FFFFFFFu;
    if (cobId == 0)
        return false;
    if (cobId & 0x20000000u)
        return (cobId & 0x1FFFFFFFu) != 0;
    if (cobId > 0x7FF)
        return false;
    struct Range {
        uint32_t lo, hi;
    };
    static const Range restricted[] = {
        {0x000, 0x07F}, {0x101, 0x180}, {0x581, 0x5FF}, {0x601, 0x67F}, {0x6E0, 0x6FF}, {0x701, 0x7FF},
    };
    for (const Range &r : restricted)
        if (cobId >= r.lo && cobId <= r.hi)
            return false;
    return true;
}

bool QUserEdsParser::pdoMapEntryCompose(const QUserDictObj &mapped, uint32_t &entry)
{
    const int bits = mapped.mapBits();
    if (bits < 1 || bits > 64)
        return false;
    entry = ((mapped.index & 0xFFFFu) << 16) | ((mapped.subIndex & 0xFFu) << 8) | uint32_t(bits);
    return true;
}

bool QUserEdsParser::pdoDownloadOneGet(const QUserDictObj &p, int n, bool rx, QVector<QUserDictObj> &out,
                                       QStringList *notes) const
{
    const uint32_t comm = (rx ? 0x1400u : 0x1800u) + uint32_t(n);
    const uint32_t map = (rx ? 0x1600u : 0x1A00u) + uint32_t(n);
    const QString name = p.ParameterName.isEmpty()
        ? QStringLiteral("%1%2").arg(rx ? QStringLiteral("RPDO") : QStringLiteral("TPDO")).arg(n + 1)
        : p.ParameterName;
    auto note = [notes](const QString &text) {
        if (notes)
            notes->append(text);
    };
    auto writeItem = [this, &out](uint32_t index, uint32_t sub, uint32_t value) {
        QUserDictObj item;
        if (!dictObjGet(index, sub, item) || !item.isWritable())
            return false;
        item.isRead = false;
        item.curValue = value;
        out.append(item);
        return true;
    };

    const uint32_t cobId = p.cobID & 0x7FFFFFFFu;
    // The PDO stops first: mapping and most parameters may only change
    // while it is invalid.
    const bool haveCobId = writeItem(comm, 1, cobId | 0x80000000u);
    writeItem(comm, 2, p.transmissionType);
    writeItem(comm, 3, p.inhibitTime);
    writeItem(comm, 5, p.eventTime);
    writeItem(comm, 6, p.syncStartValue);

    QUserDictObj mapRoot;
    if (rootObjGet(map, mapRoot)) {
        const bool haveCount = writeItem(map, 0, 0);
        int written = 0;
        int bits = 0;
        for (int k = 1; k <= p.childList.size(); ++k) {
            const QUserDictObj &e = p.childList.at(k - 1);
            uint32_t entry = 0;
            if (!pdoMapEntryCompose(e, entry) || bits + e.mapBits() > 64) {
                note(QCoreApplication::translate("QObject", "%1映射对象[%2,%3]超出PDO长度,其后的映射未写入")
                         .arg(name)
                         .arg(QString::asprintf("%04X", e.index & 0xFFFFu))
                         .arg(QString::asprintf("%02X", e.subIndex & 0xFFu)));
                break;
            }
            if (!writeItem(map, uint32_t(k), entry)) {
                note(QCoreApplication::translate("QObject", "%1映射对象%2个,设备只提供%3个映射位置")
                         .arg(name)
                         .arg(p.childList.size())
                         .arg(k - 1));
                break;
            }
            bits += e.mapBits();
            ++written;
        }
        if (haveCount)
            writeItem(map, 0, uint32_t(written));
    }

    if (p.pdoEnable && haveCobId) {
        if (pdoCobIdUsable(cobId))
            writeItem(comm, 1, cobId);
        else
            note(tr("%1的COB-ID(0x%2)不可用,PDO保持无效").arg(name).arg(QString::number(cobId, 16).toUpper()));
    }
    return true;
}

bool QUserEdsParser::pdoDownloadListGet(QVector<QUserDictObj> &out, QStringList *notes) const
{
    for (int n = 0; n < rxPdoList.size(); ++n)
        pdoDownloadOneGet(rxPdoList.at(n), n, true, out, notes);
    for (int n = 0; n < txPdoList.size(); ++n)
        pdoDownloadOneGet(txPdoList.at(n), n, false, out, notes);
    return true;
}

bool QUserEdsParser::pdoCommParaUploadListGet(const QList<QUserDictObj> &pdos, bool rx, QVector<QUserDictObj> &out) const
{
    const uint32_t base = rx ? 0x1400u : 0x1800u;
    static const uint32_t subs[] = {1, 2, 3, 5, 6};
    for (int n = 0; n < pdos.size(); ++n) {
        for (uint32_t s : subs) {
            QUserDictObj item;
            if (!dictObjGet(base + uint32_t(n), s, item) || !item.isReadable())
                continue;
            item.isRead = true;
            out.append(item);
        }
    }
    return true;
}

bool QUserEdsParser::pdoMapParaUploadListGet(const QList<QUserDictObj> &pdos, bool rx, QVector<QUserDictObj> &out) const
{
    const uint32_t base = rx ? 0x1600u : 0x1A00u;
    for (int n = 0; n < pdos.size(); ++n) {
        QUserDictObj root;
        if (!rootObjGet(base + uint32_t(n), root))
            continue;
        for (uint32_t s = 0; s <= 8; ++s) {
            QUserDictObj item;
            if (!dictObjGet(base + uint32_t(n), s, item) || !item.isReadable())
                continue;
            item.isRead = true;
            out.append(item);
        }
    }
    return true;
}

bool QUserEdsParser::pdoUploadListGet(QVector<QUserDictObj> &out) const
{
    pdoCommParaUploadListGet(rxPdoList, true, out);
    pdoCommParaUploadListGet(txPdoList, false, out);
    pdoMapParaUploadListGet(rxPdoList, true, out);
    pdoMapParaUploadListGet(txPdoList, false, out);
    return true;
}

bool QUserEdsParser::pdoCommParaApply(QUserDictObj &p, const QUserDictObj &item) const
{
    const uint32_t v = item.curValue;
    switch (item.subIndex) {
    case 1:
        p.cobID = v & 0x7FFFFFFFu;
        p.pdoEnable = (v & 0x80000000u) == 0;
        break;
    case 2: p.transmissionType = uint8_t(v); break;
    case 3: p.inhibitTime = uint16_t(v); break;
    case 5: p.eventTime = uint16_t(v); break;
    case 6: p.syncStartValue = uint8_t(v); break;
    default: break;
    }
    return true;
}

bool QUserEdsParser::pdoMapEntryApply(QUserDictObj &p, const QUserDictObj &item) const
{
    if (item.subIndex == 0) {
        p.mapCount = item.curValue;
        return true;
    }
    const uint32_t v = item.curValue;
    if (v > 0xFFFF && p.mapCount > uint32_t(p.childList.size())) {
        const uint32_t index = v >> 16;
        const uint32_t sub = (v >> 8) & 0xFF;
        const uint32_t bits = v & 0xFF;
        QUserDictObj mapped;
        if (!objGet(index, sub, mapped)) {
            mapped = QUserDictObj();
            mapped.index = index;
            mapped.subIndex = sub;
            mapped.ParameterName = tr("未知");
            const uint32_t bytes = bits / 8;
            mapped.DataType = bytes < 2 ? 5 : (bytes < 4 ? 6 : 7);
        }
        // The device's own bit length stays with the entry when the data
        // type alone would give another one.
        mapped.mapBitLength = 0;
        if (int(bits) != mapped.mapBits())
            mapped.mapBitLength = uint8_t(bits);
        p.childList.append(mapped);
    }
    return false;
}

bool QUserEdsParser::pdoListFromUpload(const QVector<QUserDictObj> &results)
{
    pdoListInit();
    for (const QUserDictObj &item : results) {
        const uint32_t i = item.index;
        if (i >= 0x1400 && i <= 0x1403)
            pdoCommParaApply(rxPdoList[int(i - 0x1400)], item);
        else if (i >= 0x1800 && i <= 0x1803)
            pdoCommParaApply(txPdoList[int(i - 0x1800)], item);
        else if (i >= 0x1600 && i <= 0x1603)
            pdoMapEntryApply(rxPdoList[int(i - 0x1600)], item);
        else if (i >= 0x1A00 && i <= 0x1A03)
            pdoMapEntryApply(txPdoList[int(i - 0x1A00)], item);
    }
    return true;
}
