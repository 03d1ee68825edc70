#include "core/QUserSysCfg.h"

#include "core/QUserFileSave.h"
#include "core/QUserLogLine.h"
#include "core/QUserSettingRange.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegExp>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace {

std::atomic<QUserSysCfg *> built{nullptr};

// The settings reader's view of INI text: keys and values as QSettings
// gives them. The text is read from a private copy, so that what is judged
// is exactly the bytes given (and no cache of the reader's own stands in).
// False when the private copy could not be made or the reader refused the
// syntax (out then holds what it could take).
bool iniParse(const QByteArray &text, QMap<QString, QVariant> *out, QString *why)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *why = dir.errorString();
        return false;
    }
    const QString copy = dir.filePath(QStringLiteral("sys.ini"));
    {
        QFile f(copy);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush()) {
            *why = f.errorString();
            return false;
        }
    }
    QSettings reader(copy, QSettings::IniFormat);
    // What the reader could take is kept even when it refused a part.
    const QStringList keys = reader.allKeys();
    for (const QString &key : keys)
        out->insert(key, reader.value(key));
    if (reader.status() != QSettings::NoError) {
        *why = reader.status() == QSettings::FormatError ? QStringLiteral("does not parse")
                                                         : QStringLiteral("cannot be read");
        return false;
    }
    return true;
}

// The INI text the settings reader reads back as values: rendered by the
// reader's own writer into a private file, then checked by reading it
// again (the writer does not report every failed write).
bool iniRender(const QMap<QString, QVariant> &values, QByteArray *text, QString *why)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *why = dir.errorString();
        return false;
    }
    const QString copy = dir.filePath(QStringLiteral("sys.ini"));
    {
        QSettings writer(copy, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            writer.setValue(it.key(), it.value());
        writer.sync();
        if (writer.status() != QSettings::NoError) {
            *why = QStringLiteral("the settings text could not be made");
            return false;
        }
    }
    QFile f(copy);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return false;
    }
    *text = f.readAll();
    QMap<QString, QVariant> back;
    if (!iniParse(*text, &back, why) || back != values) {
        *why = QStringLiteral("the settings text could not be made");
        return false;
    }
    return true;
}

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

void QUserSysCfg::load()
{
    values.clear();
    cache.clear();
    unsaved.clear();
    unsavedWhy.clear();
    readFailure.clear();
    held.clear();
    holds = 0;
    unwritten.clear();
    path = QDir::current().absoluteFilePath(QStringLiteral("setting/sys.ini"));

    if (!QFileInfo(path).isFile()) {
        logLine(QStringLiteral("系统配置文件不存在,自动创建..."));
        createDefault();
        return;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Never replaced while its content is unknown: the changes of this
        // run are held in memory and named at the exit.
        readFailure = file.errorString();
        QUserFileSave::noteUnreadable(path, readFailure);
        return;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        readFailure = file.errorString();
        QUserFileSave::noteUnreadable(path, readFailure);
        return;
    }
    file.close();

    // Damaged: empty (every version writes at least one key), a last line
    // without its line end, a syntax the reader refuses, or this store's
    // mark at the start without the same mark at the end.
    const QByteArray mark = QByteArray(kWholeMark) + '\n';
    QString damage;
    if (text.isEmpty())
        damage = QStringLiteral("empty");
    else if (!text.endsWith('\n'))
        damage = QStringLiteral("last line cut");
    else if (text.startsWith(mark) && (text.size() < 2 * mark.size() || !text.endsWith(mark)))
        damage = QStringLiteral("cut (its end is missing)");

    QString why;
    if (!text.isEmpty() && !iniParse(text, &values, &why) && damage.isEmpty())
        damage = why;
    if (damage.isEmpty())
        logLine(QStringLiteral("系统配置文件读取成功..."));
    else
        QUserFileSave::noteDamaged(path, damage);

    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().isEmpty())
            continue;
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
    if (!readFailure.isEmpty()) {
        *why = QStringLiteral("the file could not be read at the start and is left as it was (%1)").arg(readFailure);
        return false;
    }
    QByteArray text;
    if (!iniRender(values, &text, why))
        return false;
    const QByteArray mark = QByteArray(kWholeMark) + '\n';
    return QUserFileSave::writeWhole(path, mark + text + mark, why);
}

bool QUserSysCfg::changed(const QString &key, const QVariant &value)
{
    values.insert(key, value);
    if (holds > 0) {
        // Written once, at the last release.
        held.insert(key);
        return true;
    }
    QString why;
    if (!store(&why)) {
        logLine(QStringLiteral("错误:系统变量<%1>设置失败:%2").arg(key, why));
        unwritten.insert(key);
        if (!unsaved.contains(key))
            unsaved.append(key);
        unsavedWhy = why;
        return false;
    }
    // The whole store is in the file now, earlier failed keys with it.
    unwritten.clear();
    unsaved.clear();
    unsavedWhy.clear();
    return true;
}

QStringList QUserSysCfg::unsavedKeys() const
{
    QStringList keys = unsaved;
    keys.sort();
    return keys;
}

void QUserSysCfg::unsavedNote()
{
    if (unsaved.isEmpty())
        return;
    QUserFileSave::noteUnsaved(path, unsavedWhy + QStringLiteral(" (") + unsavedKeys().join(QStringLiteral(", ")) +
                                         QLatin1Char(')'));
    unsaved.clear();
    unsavedWhy.clear();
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
        unwritten.clear();
        unsaved.clear();
        unsavedWhy.clear();
        return true;
    }
    for (const QString &key : keys) {
        unwritten.insert(key);
        logLine(QStringLiteral("错误:系统变量<%1>设置失败:%2").arg(key, why));
        if (!unsaved.contains(key))
            unsaved.append(key);
    }
    unsavedWhy = why;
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
    // the caller that the next start will not find it.
    const auto known = cache.constFind(key);
    if (known != cache.constEnd() && *known == value && !unwritten.contains(key))
        return true;
    cache.insert(key, value);
    return writeValue(key, value);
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
    if (!unwritten.contains(key) && values.contains(key) && values.value(key).toByteArray() == value)
        return true;
    return changed(key, value);
}
