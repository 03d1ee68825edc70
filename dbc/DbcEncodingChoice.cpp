#include "dbc/DbcEncodingChoice.h"

#include "core/QUserSysCfg.h"
#include "dbc/DbcLoadNote.h"
#include "widgets/QUserMessageBox.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace DbcEncodingChoice {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("DbcEncodingChoice", text); }

const char kPrefix[] = "dbcEncoding_";
const char kKeepWord[] = "KEEP";
const QChar kSep = QLatin1Char('|');

QString absolutePath(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

QString wordOf(int encoding)
{
    switch (encoding) {
    case KDBC_ENCODING_UTF8:
        return QStringLiteral("UTF-8");
    case KDBC_ENCODING_GBK:
        return QStringLiteral("GBK");
    case KDBC_ENCODING_CP1252:
        return QStringLiteral("CP1252");
    default:
        return QString();
    }
}

// The reading a stored word names: an encoding, kAuto for the keep; false
// for a word of none.
bool encodingOf(const QString &word, int *encoding)
{
    for (int e : {int(KDBC_ENCODING_UTF8), int(KDBC_ENCODING_GBK), int(KDBC_ENCODING_CP1252)}) {
        if (word == wordOf(e)) {
            *encoding = e;
            return true;
        }
    }
    if (word == QLatin1String(kKeepWord)) {
        *encoding = kAuto;
        return true;
    }
    return false;
}

// The file as it is on disk now: its size and the hash of its content.
bool fileState(const QString &path, qint64 *size, QByteArray *hash)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash h(QCryptographicHash::Sha1);
    if (!h.addData(&f))
        return false;
    *size = f.size();
    *hash = h.result().toHex();
    return true;
}

// A stored value: "<word>|<size>|<hash>|<seconds since the epoch>|<path>".
struct Value {
    bool valid = false;
    int encoding = kAuto;
    QString word;
    qint64 size = -1;
    QByteArray hash;
    qint64 stamp = 0;
    QString path;
};

Value parse(const QString &text)
{
    Value v;
    const int n = 4;
    QStringList parts = text.split(kSep);
    if (parts.size() < n + 1)
        return v;
    const QString path = QStringList(parts.mid(n)).join(kSep);
    parts = parts.mid(0, n);
    bool sizeOk = false, stampOk = false;
    v.size = parts.at(1).toLongLong(&sizeOk);
    v.stamp = parts.at(3).toLongLong(&stampOk);
    v.hash = parts.at(2).toLatin1();
    v.word = parts.at(0);
    v.path = path;
    v.valid = encodingOf(v.word, &v.encoding) && sizeOk && v.size >= 0 && stampOk && v.hash.size() == 40
              && !v.path.isEmpty();
    return v;
}

// Drops the keys of files that are gone, values no reader takes, and the
// oldest beyond kMaxKeys (never `mine`, the key just written).
void prune(QUserSysCfg *cfg, const QString &mine)
{
    QVector<QPair<qint64, QString>> live;
    for (const QString &k : cfg->keysWithPrefix(QString::fromLatin1(kPrefix))) {
        if (k == mine)
            continue;
        const Value v = parse(cfg->getString(k));
        if (!v.valid || !QFileInfo::exists(v.path)) {
            qDebug().noquote() << QStringLiteral("DBC文件编码选择<%1>已无对应文件,删除...").arg(k);
            cfg->remove(k);
            continue;
        }
        live.append(qMakePair(v.stamp, k));
    }
    const int room = kMaxKeys - (mine.isEmpty() ? 0 : 1);
    if (live.size() <= room)
        return;
    std::sort(live.begin(), live.end());
    for (int i = 0; i < live.size() - room; ++i)
        cfg->remove(live.at(i).second);
}

bool storeWord(const QString &path, int encoding, bool keep)
{
    QUserSysCfg *cfg = QUserSysCfg::instance();
    const QString k = key(path);
    cfg->holdWrites();
    bool ok = true;
    qint64 size = 0;
    QByteArray hash;
    if (!keep && encoding == kAuto) {
        qDebug().noquote() << QStringLiteral("DBC文件<%1>的编码选择:自动识别").arg(path);
        ok = cfg->remove(k);
        prune(cfg, QString());
    } else if (!fileState(path, &size, &hash)) {
        // Nothing to hold the word to: the file cannot be read now.
        qDebug().noquote() << QStringLiteral("WARNING:DBC文件<%1>无法读取,编码选择未保存...").arg(path);
        ok = false;
    } else {
        const QString word = keep ? QString::fromLatin1(kKeepWord) : wordOf(encoding);
        qDebug().noquote() << QStringLiteral("DBC文件<%1>的编码选择:%2").arg(path, word);
        const QString value = QStringList{word, QString::number(size), QString::fromLatin1(hash),
                                          QString::number(QDateTime::currentSecsSinceEpoch()), absolutePath(path)}
                                  .join(kSep);
        ok = cfg->setString(k, value);
        prune(cfg, k);
    }
    return cfg->releaseWrites() && ok;
}

// A text as the box quotes it: at most 40 characters, from a little before
// `at` on.
QString quoted(const QString &text, int at)
{
    const int width = 40;
    if (text.size() <= width)
        return text;
    const int from = qBound(0, at - 10, text.size() - width);
    return (from > 0 ? QStringLiteral("…") : QString()) + text.mid(from, width)
           + (from + width < text.size() ? QStringLiteral("…") : QString());
}

int firstDifference(const QString &a, const QString &b)
{
    int i = 0;
    while (i < a.size() && i < b.size() && a.at(i) == b.at(i))
        ++i;
    return i;
}

// "“P閐ale”(现为“P�dale”)"-like: the first text a reading reads otherwise.
QString example(const DbcReadingSurvey::Reading &r)
{
    const int at = firstDifference(r.here, r.inUse);
    return tr("“%1”(现为“%2”)").arg(quoted(r.here, at), quoted(r.inUse, at));
}

bool inDoubt(const DbcLoadReport &r) { return r.nEncodingDoubtLine != 0 || r.nBadBytes != 0; }

} // namespace

QString key(const QString &path)
{
    const QByteArray hash = QCryptographicHash::hash(absolutePath(path).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(kPrefix) + QString::fromLatin1(hash.left(16));
}

Stored stored(const QString &path)
{
    Stored s;
    const QString text = QUserSysCfg::instance()->getString(key(path));
    if (text.isNull())
        return s;
    int legacy = kAuto;
    if (encodingOf(text, &legacy) && legacy != kAuto) {
        // An earlier version's word, with no size or hash to hold it to.
        s.changed = true;
        s.was = text;
        return s;
    }
    const Value v = parse(text);
    if (!v.valid)
        return s; // no word of ours: the rule reads the file
    const QString name = v.encoding == kAuto ? tr("保持自动识别") : v.word;
    qint64 size = -1;
    QByteArray hash;
    if (!QFileInfo::exists(path)) {
        // Gone: its load fails as any missing file's; the word waits for it.
        s.encoding = v.encoding;
        s.kept = v.encoding == kAuto;
        return s;
    }
    if (!fileState(path, &size, &hash) || size != v.size || hash != v.hash) {
        s.changed = true;
        s.was = name;
        return s;
    }
    s.encoding = v.encoding;
    s.kept = v.encoding == kAuto;
    return s;
}

bool store(const QString &path, int encoding) { return storeWord(path, encoding, false); }

bool storeKeep(const QString &path) { return storeWord(path, kAuto, true); }

QString readingName(int encoding)
{
    return encoding == kAuto ? tr("自动识别") : DbcLoadNote::encodingName(quint32(encoding));
}

int lead(const DbcLoadReport &r, const DbcReadingSurvey::Survey &s)
{
    // Bytes the rule could not decode are read wrong for sure; a reading
    // that reads them and reads every other text as the rule does is
    // better. A doubt alone is the user's to weigh: the rule's reading
    // leads, the others beside it.
    if (r.nBadBytes == 0)
        return kAuto;
    for (const DbcReadingSurvey::Reading &o : s.readings)
        if (o.encoding != kAuto && o.loaded && o.mendsOnly)
            return o.encoding;
    return kAuto;
}

SurveyWanted surveyWanted(const Stored &was, int used, bool picked)
{
    if (used != kAuto)
        return picked ? SurveyAlways : SurveyNone;
    if (was.changed)
        return SurveyAlways;
    return was.kept ? SurveyNone : SurveyInDoubt;
}

bool surveyDue(SurveyWanted wanted, const DbcLoadReport &r)
{
    return wanted == SurveyAlways || (wanted == SurveyInDoubt && inDoubt(r));
}

Answer afterLoad(QWidget *parent, const QString &path, const DbcLoadReport &r, int used, const Stored &was,
                 const DbcReadingSurvey::Survey &s, bool picked)
{
    const QString now = DbcLoadNote::encodingName(r.nEncoding);
    if (used == kAuto) {
        QStringList text;
        if (was.changed) {
            // The word no longer holds: gone from the settings, asked again.
            store(path, kAuto);
            text << tr("此文件在选择编码(%1)之后已改动,已按自动识别重新读取,请重新确认。").arg(was.was);
        }
        // "Keep" holds for this file: its encoding notes are not asked again.
        const QString note = DbcLoadNote::windowText(r, !was.kept);
        if (!note.isEmpty())
            text << note;
        QVector<const DbcReadingSurvey::Reading *> offered;
        for (const DbcReadingSurvey::Reading &o : s.readings)
            if (o.loaded && o.differing > 0)
                offered.append(&o);
        if (was.kept || offered.isEmpty() || (!was.changed && !inDoubt(r))) {
            if (!text.isEmpty())
                QUserMessageBox::msgWarning(parent, tr("提示"), text.join(QLatin1Char('\n')));
            return Keep;
        }
        const int first = lead(r, s);
        if (first != kAuto)
            text << tr("建议按%1读取:它读出的文字与自动识别读对的一致,并能读出无法解码的字节。").arg(readingName(first));
        text << tr("各读法与现在不同的文字:");
        QStringList buttons;
        QVector<int> readings; // per button: an encoding, or kAuto for the keep
        const QString keep = tr("保持%1").arg(tr("自动识别(%1)").arg(now));
        if (first == kAuto) {
            buttons << keep;
            readings << kAuto;
        }
        for (const DbcReadingSurvey::Reading *o : offered) {
            if (o->encoding == kAuto)
                continue;
            text << tr("按%1读取:%2处不同,如%3").arg(readingName(o->encoding)).arg(o->differing).arg(example(*o));
            const int at = o->encoding == first ? 0 : buttons.size();
            buttons.insert(at, tr("按%1读取").arg(readingName(o->encoding)));
            readings.insert(at, o->encoding);
        }
        if (first != kAuto) {
            buttons << keep;
            readings << kAuto;
        }
        text << tr("所选读法只对此文件的当前内容有效(记在本程序的设置中,不改动文件);之后可随时在状态栏的“编码”处更改。");
        const int answer = QUserMessageBox::msgChoice(parent, tr("提示"), text.join(QLatin1Char('\n')), buttons);
        if (answer < 1 || answer > readings.size())
            return Keep; // closed: asked again at the next load
        const int chosen = readings.at(answer - 1);
        if (chosen == kAuto) {
            storeKeep(path);
            return Keep;
        }
        store(path, chosen);
        return Reload;
    }

    const QString note = DbcLoadNote::windowText(r);
    const QString name = readingName(used);
    const DbcReadingSurvey::Reading *rule = s.find(kAuto);
    if (picked && rule && rule->loaded && rule->differing > 0) {
        // The reading just picked reads texts otherwise than the rule: it
        // may be a misread. Said, with the way back.
        const int at = firstDifference(rule->inUse, rule->here);
        QString text = tr("此文件现按您选择的%1读取,有%2处文字与自动识别(%3)的读法不同,如“%4”,自动识别读作“%5”。"
                          "按%1读取可能读错了文字;文字不对时请改回自动识别。")
                           .arg(name)
                           .arg(rule->differing)
                           .arg(DbcLoadNote::encodingName(rule->report.nEncoding))
                           .arg(quoted(rule->inUse, at), quoted(rule->here, at));
        if (!note.isEmpty())
            text = note + QLatin1Char('\n') + text;
        const int answer = QUserMessageBox::msgChoice(parent, tr("提示"), text,
                                                      {tr("保持%1").arg(name), tr("改回自动识别")});
        if (answer != 2)
            return Keep;
        store(path, kAuto);
        return Reload;
    }
    // Read as the user chose: a clean load says nothing more; trouble offers
    // kemsig's own rule back.
    if (r.nBadBytes == 0 && r.nDamagedLines == 0 && r.nEncodingDoubtLine == 0) {
        if (!note.isEmpty())
            QUserMessageBox::msgWarning(parent, tr("提示"), note);
        return Keep;
    }
    const QString text = (note.isEmpty() ? QString() : note + QLatin1Char('\n'))
                         + tr("此文件按您选择的编码%1读取。文字显示不对时,可改回自动识别编码。").arg(now);
    const int answer = QUserMessageBox::msgChoice(parent, tr("提示"), text,
                                                  {tr("自动识别编码"), tr("保持%1").arg(now)});
    if (answer != 1)
        return Keep;
    store(path, kAuto);
    return Reload;
}

} // namespace DbcEncodingChoice
