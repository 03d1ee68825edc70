/*
 * Saves a DBC project (the DBC file path, a message list and a signal list) as one indented JSON
 * object and reads it back. Every number goes out as a JSON string of decimal or DbcNumberText
 * text, and comes back through the key readers below, which leave a field as it was when its key
 * is missing. save writes the whole document through QUserFileSave. load reads a file whole and
 * passes its bytes to loadBytes, which checks the top-level member types before building anything.
 * setPrjFilePath empties both lists, so the path is set before anything is added.
 */
#include "dbc/DbcPrjFile.h"

#include "core/QUserFileSave.h"
#include "dbc/DbcNumberText.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

// The three top-level member names. When present, loadBytes requires a string for the path and an
// array for each list.
const QString kDbcFilePath = QStringLiteral("dbcFilePath");
const QString kMsgList = QStringLiteral("msgList");
const QString kSigList = QStringLiteral("sigList");

// Numbers are written as strings, not JSON numbers: a string keeps every digit of a 64-bit value,
// which a JSON double could not, and the readers below take strings only.
QString dec(quint64 v)
{
    return QString::number(v);
}

QString decSigned(qint64 v)
{
    return QString::number(v);
}

// Readers of one key; a missing key leaves the field untouched, a value that
// is not a JSON string reads as empty text and so as 0.
bool has(const QJsonObject &o, const QString &key, QString &text)
{
    // constFind tells an absent key from a present one; toString() on a present value that is not
    // a string gives empty text.
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        return false;
    text = it.value().toString();
    return true;
}

void readText(const QJsonObject &o, const QString &key, QString &field)
{
    QString t;
    if (has(o, key, t))
        field = t;
}

void readU32(const QJsonObject &o, const QString &key, quint32 &field)
{
    QString t;
    if (has(o, key, t))
        field = DbcNumberText::toUInt32(t);
}

void readI32(const QJsonObject &o, const QString &key, qint32 &field)
{
    QString t;
    if (has(o, key, t))
        field = DbcNumberText::toInt32(t);
}

void readI64(const QJsonObject &o, const QString &key, qint64 &field)
{
    QString t;
    if (has(o, key, t))
        field = DbcNumberText::toInt64(t);
}

// Low 8 bits of an unsigned decimal.
void readU8(const QJsonObject &o, const QString &key, quint8 &field)
{
    QString t;
    // Values above 255 wrap: "300" gives 300 & 0xFF = 44.
    if (has(o, key, t))
        field = quint8(DbcNumberText::toUInt32(t) & 0xFFu);
}

// An unsigned decimal as a flag: any non-zero value gives 1.
void readFlag(const QJsonObject &o, const QString &key, quint8 &field)
{
    QString t;
    // "2" and "1" both give 1; "0", empty text and a non-string value give 0.
    if (has(o, key, t))
        field = DbcNumberText::toUInt32(t) != 0 ? 1 : 0;
}

void readDouble(const QJsonObject &o, const QString &key, double &field)
{
    QString t;
    if (has(o, key, t))
        field = DbcNumberText::toDouble(t);
}

QJsonArray signalArray(const QVector<QUserDbcSignal> &list)
{
    QJsonArray a;
    for (const QUserDbcSignal &s : list) {
        QJsonObject o;
        DbcPrjFile::signalToJson(s, o);
        a.append(o);
    }
    return a;
}

} // namespace

// Only the lists are emptied; dbcPath keeps its value until setDbcFilePath or a load replaces it.
void DbcPrjFile::setPrjFilePath(const QString &path)
{
    prjPath = path;
    clear();
}

void DbcPrjFile::setDbcFilePath(const QString &path)
{
    dbcPath = path;
}

void DbcPrjFile::getDbcFilePath(QString &path) const
{
    path = dbcPath;
}

void DbcPrjFile::clear()
{
    msgList.clear();
    sigList.clear();
}

void DbcPrjFile::addMessageList(const QVector<QUserDbcMsg> &list)
{
    // Appends rather than replaces: adding the same list twice keeps both copies.
    msgList += list;
}

void DbcPrjFile::getMessageList(QVector<QUserDbcMsg> &list) const
{
    // Appends to the caller's list without clearing it first; the same holds for getSignalList and
    // getMessageMap.
    list += msgList;
}

void DbcPrjFile::addSignalList(const QVector<QUserDbcSignal> &list)
{
    sigList += list;
}

void DbcPrjFile::getSignalList(QVector<QUserDbcSignal> &list) const
{
    list += sigList;
}

void DbcPrjFile::addMessageMap(const QMap<QString, QUserDbcMsg> &map)
{
    // Entries are appended in the map's key order; the keys themselves are not stored.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        msgList.append(it.value());
}

void DbcPrjFile::getMessageMap(QMap<QString, QUserDbcMsg> &map) const
{
    // Keyed by strName: of two messages with the same name, QMap::insert keeps the later one in
    // msgList.
    for (const QUserDbcMsg &m : msgList)
        map.insert(m.strName, m);
}

bool DbcPrjFile::signalToJson(const QUserDbcSignal &s, QJsonObject &o)
{
    o.insert(QStringLiteral("msgId"), dec(s.msgId));
    o.insert(QStringLiteral("msgName"), s.msgName);
    o.insert(QStringLiteral("color"), s.color);
    o.insert(QStringLiteral("chartEnable"), dec(s.chartEnable));
    o.insert(QStringLiteral("nStartBit"), decSigned(s.nStartBit));
    o.insert(QStringLiteral("nLen"), dec(s.nLen));
    o.insert(QStringLiteral("nFactor"), DbcNumberText::g16(s.nFactor));
    o.insert(QStringLiteral("nOffset"), DbcNumberText::g16(s.nOffset));
    o.insert(QStringLiteral("nMin"), DbcNumberText::g16(s.nMin));
    o.insert(QStringLiteral("nMax"), DbcNumberText::g16(s.nMax));
    o.insert(QStringLiteral("nRawValue"), decSigned(s.nRawValue));
    o.insert(QStringLiteral("nPhysicalValue"), DbcNumberText::g16(s.nPhysicalValue));
    o.insert(QStringLiteral("isSigned"), dec(s.isSigned));
    o.insert(QStringLiteral("isMotorola"), dec(s.isMotorola));
    o.insert(QStringLiteral("multiplexerType"), dec(s.multiplexerType));
    o.insert(QStringLiteral("valType"), dec(s.valType));
    o.insert(QStringLiteral("multiplexerValue"), dec(s.multiplexerValue));
    o.insert(QStringLiteral("unit"), s.unit);
    o.insert(QStringLiteral("strName"), s.strName);
    o.insert(QStringLiteral("strComment"), s.strComment);
    QJsonArray pairs;
    // The map iterates in ascending key order, so pairs are written sorted by value.
    for (auto it = s.valDesPair.constBegin(); it != s.valDesPair.constEnd(); ++it) {
        QJsonObject p;
        p.insert(QStringLiteral("value"), DbcNumberText::f16(it.key()));
        p.insert(QStringLiteral("desc"), it.value());
        pairs.append(p);
    }
    o.insert(QStringLiteral("valDesPair"), pairs);
    return true;
}

bool DbcPrjFile::messageToJson(const QUserDbcMsg &m, QJsonObject &o)
{
    o.insert(QStringLiteral("nID"), dec(m.nID));
    o.insert(QStringLiteral("nSize"), dec(m.nSize));
    o.insert(QStringLiteral("nCycleTime"), DbcNumberText::g16(m.nCycleTime));
    o.insert(QStringLiteral("nExtend"), dec(m.nExtend));
    o.insert(QStringLiteral("vSignals"), signalArray(m.vSignals));
    o.insert(QStringLiteral("strName"), m.strName);
    o.insert(QStringLiteral("strComment"), m.strComment);
    return true;
}

bool DbcPrjFile::valDesPairFromJson(const QJsonObject &o, QUserDbcSignal &s)
{
    // A pair without "value" (or with a value that does not read) goes under
    // 0. A NaN value cannot be a key of an ordered map; such a pair is left
    // out.
    double value = 0.0;
    readDouble(o, QStringLiteral("value"), value);
    if (std::isnan(value))
        return true;
    // A value that is already a key replaces its description: of two pairs with the same value,
    // the later one in the array wins.
    s.valDesPair.insert(value, o.value(QStringLiteral("desc")).toString());
    return true;
}

bool DbcPrjFile::signalFromJson(const QJsonObject &o, QUserDbcSignal &s)
{
    readU32(o, QStringLiteral("msgId"), s.msgId);
    readText(o, QStringLiteral("msgName"), s.msgName);
    readText(o, QStringLiteral("color"), s.color);
    readFlag(o, QStringLiteral("chartEnable"), s.chartEnable);
    readI32(o, QStringLiteral("nStartBit"), s.nStartBit);
    readU32(o, QStringLiteral("nLen"), s.nLen);
    readDouble(o, QStringLiteral("nFactor"), s.nFactor);
    readDouble(o, QStringLiteral("nOffset"), s.nOffset);
    readDouble(o, QStringLiteral("nMin"), s.nMin);
    readDouble(o, QStringLiteral("nMax"), s.nMax);
    readI64(o, QStringLiteral("nRawValue"), s.nRawValue);
    readDouble(o, QStringLiteral("nPhysicalValue"), s.nPhysicalValue);
    readFlag(o, QStringLiteral("isSigned"), s.isSigned);
    readFlag(o, QStringLiteral("isMotorola"), s.isMotorola);
    readU8(o, QStringLiteral("multiplexerType"), s.multiplexerType);
    readU8(o, QStringLiteral("valType"), s.valType);
    readU32(o, QStringLiteral("multiplexerValue"), s.multiplexerValue);
    readText(o, QStringLiteral("unit"), s.unit);
    readText(o, QStringLiteral("strName"), s.strName);
    readText(o, QStringLiteral("strComment"), s.strComment);
    // A valDesPair that is not an array is ignored, and entries that are not objects are skipped;
    // pairs are added to those the signal already holds.
    const QJsonValue pairs = o.value(QStringLiteral("valDesPair"));
    if (pairs.isArray()) {
        for (const QJsonValue &p : pairs.toArray())
            if (p.isObject())
                valDesPairFromJson(p.toObject(), s);
    }
    return true;
}

bool DbcPrjFile::messageFromJson(const QJsonObject &o, QUserDbcMsg &m)
{
    readU32(o, QStringLiteral("nID"), m.nID);
    readU32(o, QStringLiteral("nSize"), m.nSize);
    readDouble(o, QStringLiteral("nCycleTime"), m.nCycleTime);
    readU8(o, QStringLiteral("nExtend"), m.nExtend);
    readText(o, QStringLiteral("strName"), m.strName);
    readText(o, QStringLiteral("strComment"), m.strComment);
    const QJsonValue sigs = o.value(QStringLiteral("vSignals"));
    if (sigs.isArray()) {
        for (const QJsonValue &v : sigs.toArray()) {
            if (!v.isObject())
                continue;
            QUserDbcSignal s;
            signalFromJson(v.toObject(), s);
            // Signals are appended after any that m already holds; the message reader does not
            // clear vSignals.
            m.vSignals.append(s);
        }
    }
    return true;
}

QByteArray DbcPrjFile::toJsonBytes() const
{
    QJsonObject top;
    top.insert(kDbcFilePath, dbcPath);
    QJsonArray msgs;
    for (const QUserDbcMsg &m : msgList) {
        QJsonObject o;
        messageToJson(m, o);
        msgs.append(o);
    }
    top.insert(kMsgList, msgs);
    top.insert(kSigList, signalArray(sigList));
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

int DbcPrjFile::save()
{
    // The JSON is built before any file is touched, so a failed write has nothing left to undo in
    // memory.
    const QByteArray bytes = toJsonBytes();
    // Every write, the sync and the rename are checked before the old
    // project is replaced (a commit of Qt's own misses a failed last flush
    // and put an empty or cut project in place of a whole one).
    saveWhy.clear();
    // writeWhole fills saveWhy with the reason for a failure; the log line names only the path.
    if (!QUserFileSave::writeWhole(prjPath, bytes, &saveWhy)) {
        qDebug().noquote() << QStringLiteral("DBC Prj File %1 Save Fail...").arg(prjPath);
        return SaveFailed;
    }
    return Ok;
}

int DbcPrjFile::load(const QString &path)
{
    // By the one read rule: a file not read whole is no project (and is not
    // saved over unless the user asks).
    const QUserFileSave::Read read = QUserFileSave::readFile(path);
    // A file that is missing, unreadable or read only in part returns OpenFailed, leaving the path
    // and both lists as they were.
    if (read.state != QUserFileSave::ReadState::Whole)
        return OpenFailed;
    return loadBytes(read.bytes);
}

int DbcPrjFile::loadBytes(const QByteArray &bytes)
{
    // A byte order mark, as some editors write one, is not part of the JSON.
    QByteArray text = bytes;
    // Only the UTF-8 mark (EF BB BF) is stripped, and only at the very start.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError)
        return NotJson;
    if (!doc.isObject())
        return NotObject;
    const QJsonObject top = doc.object();

    const auto pathIt = top.constFind(kDbcFilePath);
    const auto msgIt = top.constFind(kMsgList);
    const auto sigIt = top.constFind(kSigList);
    // A member present with the wrong type fails the whole load with BadMemberType, before any
    // list is read. A missing member is allowed.
    if ((pathIt != top.constEnd() && !pathIt.value().isString())
        || (msgIt != top.constEnd() && !msgIt.value().isArray())
        || (sigIt != top.constEnd() && !sigIt.value().isArray()))
        return BadMemberType;

    QVector<QUserDbcMsg> msgs;
    if (msgIt != top.constEnd()) {
        // Entries that are not objects are skipped. Each message starts from a default
        // QUserDbcMsg, so keys it lacks keep their defaults.
        for (const QJsonValue &v : msgIt.value().toArray()) {
            if (!v.isObject())
                continue;
            QUserDbcMsg m;
            messageFromJson(v.toObject(), m);
            msgs.append(m);
        }
    }
    QVector<QUserDbcSignal> sigs;
    if (sigIt != top.constEnd()) {
        for (const QJsonValue &v : sigIt.value().toArray()) {
            if (!v.isObject())
                continue;
            QUserDbcSignal s;
            signalFromJson(v.toObject(), s);
            sigs.append(s);
        }
    }

    // The project is changed only from here on, once every check has passed. A missing dbcFilePath
    // keeps the current path, but a missing msgList or sigList replaces that list with an empty
    // one.
    if (pathIt != top.constEnd())
        dbcPath = pathIt.value().toString();
    msgList = msgs;
    sigList = sigs;
    return Ok;
}
