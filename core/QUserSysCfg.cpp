#include "core/QUserSysCfg.h"

#include "core/QUserFileSave.h"
#include "core/QUserFolderLock.h"
#include "core/QUserIniText.h"
#include "core/QUserLogLine.h"
#include "core/QUserSettingRange.h"
#include "core/QUserSysCfgNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegExp>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<QUserSysCfg *> built{nullptr};

// The error of a name that is no regular file.
constexpr int kNotAFile = -1;

} // namespace

const char QUserSysCfg::kWholeMark[] = "; sys.ini: this line begins and ends the whole file";

QUserSysCfg *QUserSysCfg::instance()
{
    static std::unique_ptr<QUserSysCfg> owner;
    static QMutex mutex;
    QUserSysCfg *p = built.load(std::memory_order_acquire);
    if (p)
        return p;
    QMutexLocker lock(&mutex);
    p = built.load(std::memory_order_relaxed);
    if (!p) {
        owner.reset(new QUserSysCfg);
        p = owner.get();
        built.store(p, std::memory_order_release);
    }
    return p;
}

QUserSysCfg *QUserSysCfg::existing() { return built.load(std::memory_order_acquire); }

QUserSysCfg::QUserSysCfg()
{
    load();
}

QUserSysCfg::~QUserSysCfg() = default;

QByteArray QUserSysCfg::markLine() { return QByteArray(kWholeMark); }

void QUserSysCfg::load()
{
    values.clear();
    cache.clear();
    unsaved.clear();
    held.clear();
    holds = 0;
    pending.clear();
    removals.clear();
    defaults.clear();
    failure = Failure();
    known = QUserIniText();
    path = QDir::current().absoluteFilePath(QStringLiteral("setting/sys.ini"));

    // Read by the one rule of every file the user keeps: one that could not
    // be read is told and held there, and nothing of it is taken.
    const QUserFileSave::Read got = QUserFileSave::readFile(path);
    if (got.state == QUserFileSave::ReadState::Absent) {
        logLine(QStringLiteral("系统配置文件不存在,自动创建..."));
        createDefault();
        return;
    }
    if (got.state == QUserFileSave::ReadState::NotRead)
        return;
    const QByteArray &text = got.bytes;

    // Damaged: empty (every version writes at least one key), a last line
    // without its line end (left out), lines the reader refuses (left out),
    // or this store's mark at the start without the same mark at the end.
    // The whole lines are taken either way.
    const QByteArray mark = markLine() + '\n';
    known = QUserIniText::parse(text, markLine());
    // A cut file is held: a write would drop what the cut left out. An
    // empty one holds nothing, and the lines the reader refuses are kept
    // byte for byte by every write: those lose nothing and are not held.
    QString damage;
    bool hold = false;
    if (text.isEmpty()) {
        damage = QUserFileSave::damageText(QUserFileSave::Damage::Empty);
    } else if (known.cutTail()) {
        damage = QUserFileSave::damageText(QUserFileSave::Damage::LastLineCut);
        hold = true;
    } else if (text.startsWith(mark) && (text.size() < 2 * mark.size() || !text.endsWith(mark))) {
        damage = QUserFileSave::damageText(QUserFileSave::Damage::EndMissing);
        hold = true;
    } else if (known.badLines() > 0) {
        damage = QUserFileSave::damageText(QUserFileSave::Damage::LinesRefused, known.badLines());
    }
    if (damage.isEmpty())
        logLine(QStringLiteral("系统配置文件读取成功..."));
    else
        QUserFileSave::noteDamaged(path, damage, hold);

    values = known.values();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString value = it.value().toString();
        cache.insert(it.key(), value);
        logLine(QStringLiteral("%1:%2").arg(it.key(), value));
    }
}

void QUserSysCfg::reload()
{
    load();
}

void QUserSysCfg::createDefault()
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    cache.insert(QStringLiteral("Company"), QStringLiteral("KEM"));
    changed(QStringLiteral("Company"), QStringLiteral("KEM"));
}

bool QUserSysCfg::store(QString *why)
{
    QUserFolderLock lock(path);
    const QUserFileSave::Read got = QUserFileSave::readAgain(path);
    if (got.state == QUserFileSave::ReadState::NotRead) {
        failure = Failure();
        failure.readError = got.error == 0 || got.error == EISDIR ? kNotAFile : got.error;
        *why = QStringLiteral("the file cannot be read and is left as it is (%1)").arg(got.why);
        return false;
    }
    // The file as it is now is the judge: a key it already holds at the
    // value set needs no write, whatever this store read before; another
    // program's change to it is written over only by a value set here. A
    // default goes only where the file has no value. A file taken away gets
    // back what this store last read or wrote.
    QUserIniText doc = got.state == QUserFileSave::ReadState::Whole ? QUserIniText::parse(got.bytes, markLine()) : known;
    const QMap<QString, QVariant> now = doc.values();
    auto same = [](const QVariant &v, const QVariant &b) {
        return v.type() == QVariant::ByteArray ? b.toByteArray() == v.toByteArray()
                                               : b.type() == QVariant::String && b.toString() == v.toString();
    };
    QSet<QString> writes;
    for (const QString &key : qAsConst(pending)) {
        if (removals.contains(key)) {
            if (now.contains(key)) {
                writes.insert(key);
                doc.remove(key);
            }
            continue;
        }
        if (defaults.contains(key) && now.contains(key))
            continue;
        if (now.contains(key) && same(values.value(key), now.value(key)))
            continue;
        writes.insert(key);
        doc.set(key, values.value(key));
    }
    if (writes.isEmpty() && got.state == QUserFileSave::ReadState::Whole) {
        known = doc;
        pending.clear();
        removals.clear();
        defaults.clear();
        return true;
    }
    const QByteArray body = doc.text();
    // What is written reads back as what was set.
    const QMap<QString, QVariant> back = QUserIniText::parse(body).values();
    for (const QString &key : qAsConst(writes)) {
        if (removals.contains(key) ? back.contains(key) : !same(values.value(key), back.value(key))) {
            failure = Failure();
            *why = QStringLiteral("the settings text could not be made");
            return false;
        }
    }
    const QByteArray mark = markLine() + '\n';
    // The merge keeps every line of the file as it is now, byte for byte,
    // lines the reader refuses included. A file its load could not read
    // whole is replaced only on the user's word (QUserFileSave's hold).
    if (!QUserFileSave::writeWhole(path, mark + body + mark, why)) {
        failure = Failure();
        failure.save = QUserFileSave::lastFailureInfo();
        return false;
    }
    known = doc;
    pending.clear();
    removals.clear();
    defaults.clear();
    return true;
}

bool QUserSysCfg::changed(const QString &key, const QVariant &value)
{
    values.insert(key, value);
    removals.remove(key);
    pending.insert(key);
    defaults.remove(key);
    return writeThrough(key);
}

bool QUserSysCfg::writeThrough(const QString &key)
{
    if (holds > 0) {
        // Written once, at the last release.
        held.insert(key);
        return true;
    }
    QString why;
    if (!store(&why)) {
        logLine(QStringLiteral("错误:系统变量<%1>设置失败:%2").arg(key, why));
        if (!unsaved.contains(key))
            unsaved.append(key);
        return false;
    }
    // The whole store is in the file now, earlier failed keys with it.
    unsaved.clear();
    return true;
}

QStringList QUserSysCfg::unsavedKeys() const
{
    // The user's changes only: a default the run took for a key found
    // without a value is none (it is never written over the file's value,
    // and the file may well have one).
    QStringList keys;
    for (const QString &key : unsaved) {
        if (!defaults.contains(key))
            keys.append(key);
    }
    keys.sort();
    return keys;
}

QString QUserSysCfg::unsavedText() const
{
    QString reason;
    if (failure.readError != 0) {
        const QString read = QUserFileSave::readReasonText(failure.readError == kNotAFile ? 0 : failure.readError);
        reason = QCoreApplication::translate("QUserSysCfg", "文件无法读取(%1),为保护其内容没有写入").arg(read);
    } else if (failure.save.reason != QUserFileSave::Reason::None) {
        reason = QUserFileSave::reasonText(failure.save);
    } else {
        reason = QCoreApplication::translate("QUserFileSave", "原因不明");
    }
    return QCoreApplication::translate("QUserSysCfg", "%1;未保存的设置:%2").arg(reason, unsavedLabels());
}

QString QUserSysCfg::unsavedLabels() const
{
    QStringList labels;
    for (const QString &key : unsavedKeys()) {
        const QString label = sysCfgKeyLabel(key);
        if (!labels.contains(label))
            labels.append(label);
    }
    return labels.join(QCoreApplication::translate("QUserSysCfg", "、"));
}

void QUserSysCfg::unsavedNote()
{
    if (unsavedKeys().isEmpty())
        return;
    QUserFileSave::noteUnsaved(path, unsavedText());
    unsaved.clear();
}

bool QUserSysCfg::writeValue(const QString &key, const QString &value)
{
    return changed(key, value);
}

void QUserSysCfg::holdWrites()
{
    ++holds;
}

bool QUserSysCfg::releaseWrites()
{
    if (holds == 0 || --holds > 0 || held.isEmpty())
        return true;
    const QStringList keys = held.values();
    held.clear();
    QString why;
    if (store(&why)) {
        unsaved.clear();
        return true;
    }
    for (const QString &key : keys) {
        logLine(QStringLiteral("错误:系统变量<%1>设置失败:%2").arg(key, why));
        if (!unsaved.contains(key))
            unsaved.append(key);
    }
    return false;
}

QString QUserSysCfg::getString(const QString &key) const
{
    settingrange::readNote(QStringLiteral("sys.ini"), key);
    auto it = cache.constFind(key);
    return it == cache.constEnd() ? QString() : it.value();
}

bool QUserSysCfg::setString(const QString &key, const QString &value)
{
    if (key.isEmpty() || value.isEmpty())
        return false;
    // The running program goes on with the new value either way; false tells
    // the caller that the next start will not find it. What this store
    // holds is never the judge of whether the file has it: the file is.
    cache.insert(key, value);
    return writeValue(key, value);
}

bool QUserSysCfg::remove(const QString &key)
{
    if (key.isEmpty())
        return false;
    cache.remove(key);
    values.remove(key);
    defaults.remove(key);
    removals.insert(key);
    pending.insert(key);
    return writeThrough(key);
}

QStringList QUserSysCfg::keysWithPrefix(const QString &prefix) const
{
    QStringList keys;
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it) {
        if (it.key().startsWith(prefix))
            keys.append(it.key());
    }
    keys.sort();
    return keys;
}

bool QUserSysCfg::setDefault(const QString &key, const QString &value)
{
    if (key.isEmpty() || value.isEmpty())
        return false;
    if (cache.contains(key))
        return true;
    cache.insert(key, value);
    values.insert(key, value);
    removals.remove(key);
    pending.insert(key);
    defaults.insert(key);
    return writeThrough(key);
}

bool QUserSysCfg::setIntDefault(const QString &key, int value)
{
    return setDefault(key, QString::number(value));
}

bool QUserSysCfg::writeUnsaved()
{
    // What the user changed in this run, and nothing else: the defaults
    // the run took are left out, written or not.
    pending.subtract(defaults);
    defaults.clear();
    if (pending.isEmpty()) {
        unsaved.clear();
        return true;
    }
    QString why;
    if (!store(&why)) {
        logLine(QStringLiteral("错误:系统配置文件写入失败:%1").arg(why));
        return false;
    }
    unsaved.clear();
    return true;
}

int QUserSysCfg::getInt(const QString &key) const
{
    settingrange::readNote(QStringLiteral("sys.ini"), key);
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        return -1;
    QString text = it.value();
    text.remove(QRegExp(QStringLiteral("\\s")));
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

int QUserSysCfg::getIntBounded(const QString &key, int lo, int hi, int def) const
{
    settingrange::readNote(QStringLiteral("sys.ini"), key);
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        return def;
    QString text = it.value();
    text.remove(QRegExp(QStringLiteral("\\s")));
    return settingrange::boundedInt(QStringLiteral("sys.ini"), key, text, lo, hi, def);
}

bool QUserSysCfg::setInt(const QString &key, int value)
{
    if (key.isEmpty())
        return false;
    return setString(key, QString::number(value));
}

QByteArray QUserSysCfg::getByteArray(const QString &key) const
{
    settingrange::readNote(QStringLiteral("sys.ini"), key);
    return values.value(key).toByteArray();
}

QByteArray QUserSysCfg::getSplitterState(const QString &key) const
{
    return settingrange::splitterState(QStringLiteral("sys.ini"), key, getByteArray(key));
}

bool QUserSysCfg::setByteArray(const QString &key, const QByteArray &value)
{
    return changed(key, value);
}
