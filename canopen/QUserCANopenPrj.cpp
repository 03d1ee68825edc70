/*
 * Keeps a CANopen project, made of an EDS file path and three lists of dictionary objects (listen,
 * RxPDO and TxPDO), and moves it to and from an indented JSON file. Numbers are stored as decimal
 * text and booleans as "1" or "0". Dictionary objects nest through childList, which dictObjToJson
 * and jsonToDictObj walk recursively. prjFilePathSet names the file and empties the lists, prjSave
 * writes the whole state there, and prjLoad reads any file but replaces the state only once the
 * file is known to be a project.
 */
#include "canopen/QUserCANopenPrj.h"

#include "core/QUserFileSave.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// The four keys of the root object; prjLoad takes a JSON object that holds any one of them as a
// project.
const char kEdsFilePath[] = "edsFilePath";
const char kListen[] = "listenDictObjList";
const char kRxPdo[] = "RxPdoDictObjList";
const char kTxPdo[] = "TxPdoDictObjList";

// Numbers go out as decimal text, which is why readU and readS parse text back; s keeps all 64
// bits, so limits of the wide types survive.
QString u(uint32_t v)
{
    return QString::number(v);
}

QString s(int64_t v)
{
    return QString::number(qlonglong(v));
}

QString b(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// Unsigned decimal text (32 bits); 0 for anything else, a JSON number included.
uint32_t readU(const QJsonValue &v)
{
    bool ok = false;
    // A text above 4294967295 also fails toUInt and reads as 0, not as a truncated value.
    const uint32_t n = v.toString().toUInt(&ok, 10);
    return ok ? n : 0;
}

// Signed decimal text (64 bits: the EDS values of the wide types); 0 for
// anything else.
int64_t readS(const QJsonValue &v)
{
    bool ok = false;
    // A text beyond the int64_t range fails toLongLong and reads as 0.
    const qlonglong n = v.toString().toLongLong(&ok, 10);
    return ok ? int64_t(n) : 0;
}

QJsonArray listToJson(const QList<QUserDictObj> &list)
{
    QJsonArray array;
    for (const QUserDictObj &obj : list) {
        QJsonObject json;
        // dictObjToJson returns true in every case, so every object is appended.
        if (QUserCANopenPrj::dictObjToJson(obj, json))
            array.append(json);
    }
    return array;
}

// Appends to out without clearing it; a value that is not an array leaves out unchanged, and
// non-object elements are skipped.
void jsonToList(const QJsonValue &value, QList<QUserDictObj> &out)
{
    if (!value.isArray())
        return;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            continue;
        QUserDictObj obj;
        if (QUserCANopenPrj::jsonToDictObj(element.toObject(), obj))
            out.append(obj);
    }
}

} // namespace

// The lists are emptied but edsPath is kept, so the next prjSave writes only what is added after
// this call; always returns 0.
int QUserCANopenPrj::prjFilePathSet(const QString &path)
{
    prjPath = path;
    listenList.clear();
    rxPdoList.clear();
    txPdoList.clear();
    return 0;
}

bool QUserCANopenPrj::edsFilePathSet(const QString &path)
{
    edsPath = path;
    return true;
}

int QUserCANopenPrj::edsFilePathGet(QString &path) const
{
    path = edsPath;
    return 0;
}

// Appends with +=, so the caller passes an empty list to get only the project's objects; the same
// holds for the two getters below.
int QUserCANopenPrj::listenDictObjListGet(QList<QUserDictObj> &out) const
{
    out += listenList;
    return 0;
}

int QUserCANopenPrj::rxPdoDictObjListGet(QList<QUserDictObj> &out) const
{
    out += rxPdoList;
    return 0;
}

int QUserCANopenPrj::txPdoDictObjListGet(QList<QUserDictObj> &out) const
{
    out += txPdoList;
    return 0;
}

// Every field is written each time, and each child is written through a recursive call, so
// childList is always present, possibly as an empty array.
bool QUserCANopenPrj::dictObjToJson(const QUserDictObj &o, QJsonObject &json)
{
    json.insert(QStringLiteral("isRoot"), b(o.isRoot));
    json.insert(QStringLiteral("index"), u(o.index));
    json.insert(QStringLiteral("subIndex"), u(o.subIndex));
    json.insert(QStringLiteral("SubNumber"), u(o.SubNumber));
    json.insert(QStringLiteral("ParameterName"), o.ParameterName);
    json.insert(QStringLiteral("ObjectType"), u(o.ObjectType));
    json.insert(QStringLiteral("DataType"), u(o.DataType));
    json.insert(QStringLiteral("DefaultValue"), s(o.DefaultValue));
    json.insert(QStringLiteral("LowLimit"), s(o.LowLimit));
    json.insert(QStringLiteral("HighLimit"), s(o.HighLimit));
    json.insert(QStringLiteral("curValue"), u(o.curValue));
    json.insert(QStringLiteral("AccessType"), o.AccessType);
    json.insert(QStringLiteral("PDOMapping"), b(o.PDOMapping));
    json.insert(QStringLiteral("ObjFlags"), u(o.ObjFlags));
    json.insert(QStringLiteral("color"), o.color);
    QJsonArray children;
    for (const QUserDictObj &child : o.childList) {
        QJsonObject c;
        dictObjToJson(child, c);
        children.append(c);
    }
    json.insert(QStringLiteral("childList"), children);
    json.insert(QStringLiteral("cobID"), u(o.cobID));
    json.insert(QStringLiteral("transmissionType"), u(o.transmissionType));
    json.insert(QStringLiteral("syncStartValue"), u(o.syncStartValue));
    json.insert(QStringLiteral("inhibitTime"), u(o.inhibitTime));
    json.insert(QStringLiteral("eventTime"), u(o.eventTime));
    // The file keeps bit 31 of the COB-ID entry: "1" means the PDO is not valid.
    json.insert(QStringLiteral("pdoEnable"), b(!o.pdoEnable));
    // Left out when 0; jsonToDictObj then leaves the target object's own mapBitLength untouched.
    if (o.mapBitLength)
        json.insert(QStringLiteral("mapBitLength"), u(o.mapBitLength));
    return true;
}

// Sets only the fields whose keys appear and ignores unknown keys, so a missing key leaves o as it
// was; callers pass a default-built object. Narrow fields keep only the low bits, so "300" for
// ObjectType gives 44. A "pdoEnable" of "1" reads as false, mirroring the writer. childList is
// appended to, not replaced.
bool QUserCANopenPrj::jsonToDictObj(const QJsonObject &json, QUserDictObj &o)
{
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const QString &k = it.key();
        const QJsonValue v = it.value();
        if (k == QLatin1String("isRoot"))
            o.isRoot = readU(v) != 0;
        else if (k == QLatin1String("index"))
            o.index = readU(v);
        else if (k == QLatin1String("subIndex"))
            o.subIndex = readU(v);
        else if (k == QLatin1String("SubNumber"))
            o.SubNumber = readU(v);
        else if (k == QLatin1String("ParameterName"))
            o.ParameterName = v.toString();
        else if (k == QLatin1String("ObjectType"))
            o.ObjectType = uint8_t(readU(v));
        else if (k == QLatin1String("DataType"))
            o.DataType = uint16_t(readU(v));
        else if (k == QLatin1String("DefaultValue"))
            o.DefaultValue = readS(v);
        else if (k == QLatin1String("LowLimit"))
            o.LowLimit = readS(v);
        else if (k == QLatin1String("HighLimit"))
            o.HighLimit = readS(v);
        else if (k == QLatin1String("curValue"))
            o.curValue = readU(v);
        else if (k == QLatin1String("AccessType"))
            o.AccessType = v.toString();
        else if (k == QLatin1String("PDOMapping"))
            o.PDOMapping = readU(v) != 0;
        else if (k == QLatin1String("ObjFlags"))
            o.ObjFlags = readU(v);
        else if (k == QLatin1String("color"))
            o.color = v.toString();
        else if (k == QLatin1String("childList"))
            jsonToList(v, o.childList);
        else if (k == QLatin1String("cobID"))
            o.cobID = readU(v);
        else if (k == QLatin1String("transmissionType"))
            o.transmissionType = uint8_t(readU(v));
        else if (k == QLatin1String("syncStartValue"))
            o.syncStartValue = uint8_t(readU(v));
        else if (k == QLatin1String("inhibitTime"))
            o.inhibitTime = uint16_t(readU(v));
        else if (k == QLatin1String("eventTime"))
            o.eventTime = uint16_t(readU(v));
        else if (k == QLatin1String("pdoEnable"))
            o.pdoEnable = readU(v) == 0;
        else if (k == QLatin1String("mapBitLength"))
            o.mapBitLength = uint8_t(readU(v));
    }
    // True even when no key matched.
    return true;
}

// The whole project as one JSON document; prjSave writes exactly these bytes.
QByteArray QUserCANopenPrj::prjText() const
{
    QJsonObject root;
    root.insert(QLatin1String(kEdsFilePath), edsPath);
    root.insert(QLatin1String(kListen), listToJson(listenList));
    root.insert(QLatin1String(kRxPdo), listToJson(rxPdoList));
    root.insert(QLatin1String(kTxPdo), listToJson(txPdoList));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Writes to prjPath, which only prjFilePathSet sets; prjLoad never changes it. Returns 0 on
// success, or -1 after logging the path.
int QUserCANopenPrj::prjSave()
{
    // Through the one save path: a failed write, sync or close leaves the
    // old project file as it was and is told as a failure.
    if (!QUserFileSave::writeWhole(prjPath, prjText(), nullptr)) {
        qDebug() << ">" << QStringLiteral("CANOPEN Prj File %1 Save Fail...").arg(prjPath);
        return -1;
    }
    return 0;
}

int QUserCANopenPrj::prjLoad(const QString &path)
{
    const QUserFileSave::Read read = QUserFileSave::readFile(path);
    // Any read state other than Whole gives LoadOpenFail, and the current project stays as it was.
    if (read.state != QUserFileSave::ReadState::Whole)
        return LoadOpenFail;
    const QByteArray &text = read.bytes;

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    const QJsonObject root = doc.object();
    // Valid JSON without any project key, such as "{}", counts as not a project and leaves the
    // state untouched.
    const bool isProject = error.error == QJsonParseError::NoError && doc.isObject()
        && (root.contains(QLatin1String(kEdsFilePath)) || root.contains(QLatin1String(kListen))
            || root.contains(QLatin1String(kRxPdo)) || root.contains(QLatin1String(kTxPdo)));
    if (!isProject) {
        qDebug() << ">" << QStringLiteral("CANOPEN Prj File %1 Is Not A Project...").arg(path);
        return LoadNotProject;
    }

    // The parts are built in locals and assigned together at the end. eds starts as the current
    // path, so a file without edsFilePath keeps it, while any list missing from the file comes out
    // empty.
    QList<QUserDictObj> listen, rx, tx;
    QString eds = edsPath;
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        if (it.key() == QLatin1String(kEdsFilePath))
            eds = it.value().toString();
        else if (it.key() == QLatin1String(kListen))
            jsonToList(it.value(), listen);
        else if (it.key() == QLatin1String(kRxPdo))
            jsonToList(it.value(), rx);
        else if (it.key() == QLatin1String(kTxPdo))
            jsonToList(it.value(), tx);
    }
    edsPath = eds;
    listenList = listen;
    rxPdoList = rx;
    txPdoList = tx;
    return LoadOk;
}
