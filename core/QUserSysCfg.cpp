#include "core/QUserSysCfg.h"

#include "core/QUserFileSave.h"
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

enum class Read { Absent, Whole, Unreadable };
// The error of a name that is no regular file.
constexpr int kNotAFile = -1;

// The file's bytes as they are now: absent (no name, or a link to nothing),
// read whole, or not read (a read that failed, not a regular file: never
// waited on, a FIFO is not opened for a writer).
Read readNow(const QString &path, QByteArray *bytes, int *error)
{
    bytes->clear();
    *error = 0;
    errno = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *error = errno;
        return errno == ENOENT ? Read::Absent : Read::Unreadable;
    }
    struct stat st;
    const int statted = ::fstat(fd, &st);
    if (statted != 0 || !S_ISREG(st.st_mode)) {
        // A folder, a FIFO, a device: not a settings file.
        *error = statted != 0 ? errno : kNotAFile;
        ::close(fd);
        return Read::Unreadable;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            bytes->append(buf, int(n));
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        *error = errno;
        ::close(fd);
        bytes->clear();
        return Read::Unreadable;
    }
    ::close(fd);
    return Read::Whole;
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// An exclusive lock on the folder that holds the settings file (the folder
// of the file its name ends at), held from the re-read to the end of the
// write, so that two programs' changes are merged one after the other. The
// folder itself is locked, so that no lock file is left beside the user's
// files. A lock that cannot be had (no such folder, a file system without
// locks) does not stop the save: the save says for itself what fails.
class FileLock
{
public:
    explicit FileLock(const QString &path)
    {
        QString target = QUserFileSave::resolveLinks(path);
        if (target.isEmpty())
            target = path;
        const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
        fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd);
                fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (fd >= 0)
            ::close(fd); // releases the lock
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    int fd = -1;
};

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
    unwritten.clear();
    pending.clear();
    failure = Failure();
    known = QUserIniText();
    path = QDir::current().absoluteFilePath(QStringLiteral("setting/sys.ini"));

    QByteArray text;
    int error = 0;
    const Read got = readNow(path, &text, &error);
    if (got == Read::Absent) {
        logLine(QStringLiteral("系统配置文件不存在,自动创建..."));
        createDefault();
        return;
    }
    if (got == Read::Unreadable) {
        // Nothing of it is taken; each change re-reads it before it writes,
        // and none replaces it while it cannot be read.
        QUserFileSave::noteUnreadable(path, error == kNotAFile ? QStringLiteral("not a regular file") : systemText(error));
        return;
    }

    // Damaged: empty (every version writes at least one key), a last line
    // without its line end (left out), lines the reader refuses (left out),
    // or this store's mark at the start without the same mark at the end.
    // The whole lines are taken either way.
    const QByteArray mark = markLine() + '\n';
    known = QUserIniText::parse(text, markLine());
    QString damage;
    if (text.isEmpty())
        damage = QStringLiteral("empty");
    else if (known.cutTail())
        damage = QStringLiteral("last line cut");
    else if (text.startsWith(mark) && (text.size() < 2 * mark.size() || !text.endsWith(mark)))
        damage = QStringLiteral("cut (its end is missing)");
    else if (known.badLines() > 0)
        damage = QStringLiteral("does not parse");
    if (damage.isEmpty())
        logLine(QStringLiteral("系统配置文件读取成功..."));
    else
        QUserFileSave::noteDamaged(path, damage);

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
    FileLock lock(path);
    QByteArray now;
    int error = 0;
    const Read got = readNow(path, &now, &error);
    if (got == Read::Unreadable) {
        failure = Failure();
        failure.readError = error;
        *why = QStringLiteral("the file cannot be read and is left as it is (%1)")
                   .arg(error == kNotAFile ? QStringLiteral("not a regular file") : systemText(error));
        return false;
    }
    // The file as it is now, with this store's changes merged in; a file
    // taken away gets back what this store last read or wrote.
    QUserIniText doc = got == Read::Whole ? QUserIniText::parse(now, markLine()) : known;
    for (const QString &key : qAsConst(pending))
        doc.set(key, values.value(key));
    const QByteArray body = doc.text();
    // What is written reads back as what was set.
    const QMap<QString, QVariant> back = QUserIniText::parse(body).values();
    for (const QString &key : qAsConst(pending)) {
        const QVariant &v = values.value(key);
        const QVariant &b = back.value(key);
        const bool same = v.type() == QVariant::ByteArray ? b.toByteArray() == v.toByteArray()
                                                          : b.type() == QVariant::String && b.toString() == v.toString();
        if (!same) {
            failure = Failure();
            *why = QStringLiteral("the settings text could not be made");
            return false;
        }
    }
    const QByteArray mark = markLine() + '\n';
    // The merge keeps every line of the file as it is now, byte for byte,
    // lines the reader refuses included; only a cut last line goes, which is
    // never a value. So a change may be written over a file its load told
    // as damaged: nothing the user kept is lost by it.
    if (!QUserFileSave::writeWhole(path, mark + body + mark, why, QUserFileSave::Consent::UserAsked)) {
        failure = Failure();
        failure.save = QUserFileSave::lastFailureInfo();
        return false;
    }
    known = doc;
    pending.clear();
    return true;
}

bool QUserSysCfg::changed(const QString &key, const QVariant &value)
{
    values.insert(key, value);
    pending.insert(key);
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
        return false;
    }
    // The whole store is in the file now, earlier failed keys with it.
    unwritten.clear();
    unsaved.clear();
    return true;
}

QStringList QUserSysCfg::unsavedKeys() const
{
    QStringList keys = unsaved;
    keys.sort();
    return keys;
}

QString QUserSysCfg::unsavedText() const
{
    QString reason;
    if (failure.readError != 0) {
        QString read;
        if (failure.readError == kNotAFile)
            read = QCoreApplication::translate("QUserFileSave", "不是普通文件");
        else if (failure.readError == EACCES || failure.readError == EPERM)
            read = QCoreApplication::translate("QUserSysCfg", "没有读取此文件的权限");
        else if (failure.readError == EIO)
            read = QCoreApplication::translate("QUserFileSave", "读写错误(磁盘或设备故障)");
        else
            read = QCoreApplication::translate("QUserFileSave", "系统错误:%1").arg(systemText(failure.readError));
        reason = QCoreApplication::translate("QUserSysCfg", "文件无法读取(%1),为保护其内容没有写入").arg(read);
    } else if (failure.save.reason != QUserFileSave::Reason::None) {
        reason = QUserFileSave::reasonText(failure.save);
    } else {
        reason = QCoreApplication::translate("QUserFileSave", "原因不明");
    }
    QStringList labels;
    for (const QString &key : unsavedKeys()) {
        const QString label = sysCfgKeyLabel(key);
        if (!labels.contains(label))
            labels.append(label);
    }
    return QCoreApplication::translate("QUserSysCfg", "%1;未保存的设置:%2")
        .arg(reason, labels.join(QCoreApplication::translate("QUserSysCfg", "、")));
}

void QUserSysCfg::unsavedNote()
{
    if (unsaved.isEmpty())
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
        unwritten.clear();
        unsaved.clear();
        return true;
    }
    for (const QString &key : keys) {
        unwritten.insert(key);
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
