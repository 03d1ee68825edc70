#include "core/QUserFileSave.h"

#include "core/QUserLogLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QUserFileSave::Seam &systemCalls()
{
    static QUserFileSave::Seam calls;
    return calls;
}

QUserFileSave::Seam *currentSeam = nullptr;

QUserFileSave::Seam &calls() { return currentSeam ? *currentSeam : systemCalls(); }

// Notes may come from any thread that saves; kept under one lock.
QMutex notesLock;
QStringList unsavedNotes;
QStringList damagedNotes;
QSet<QString> damagedSeen;
std::atomic<QUserFileSave::DamagedListener> damagedListener{nullptr};

thread_local QString lastWhy;

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The mode a new file of this process gets (0666 less the umask): the
// temporary file is made 0600 and would otherwise turn the user's file
// private.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

QUserFileSave::Seam::~Seam() = default;

long QUserFileSave::Seam::write(int fd, const char *data, unsigned long size)
{
    return long(::write(fd, data, size));
}

int QUserFileSave::Seam::sync(int fd) { return ::fsync(fd); }

int QUserFileSave::Seam::rename(const char *from, const char *to) { return ::rename(from, to); }

void QUserFileSave::setSeam(Seam *seam) { currentSeam = seam; }

QString QUserFileSave::lastFailure() { return lastWhy; }

bool QUserFileSave::writeWhole(const QString &path, const QByteArray &data, QString *why)
{
    QString reason;
    auto fail = [&](const QString &what) {
        reason = what;
        lastWhy = what;
        if (why)
            *why = reason;
        logLine(QStringLiteral("错误:文件<%1>保存失败:%2").arg(path, reason));
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no file name"));

    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("not a regular file"));
    // The folder is not made here: a name the user chose in a folder that
    // is gone fails.
    const QString dir = info.absolutePath();

    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(errnoText(errno));

    // Past this point every failure removes the temporary file.
    auto failTemp = [&](int err) {
        ::close(fd);
        ::unlink(temp.constData());
        return fail(errnoText(err));
    };

    struct stat old;
    const mode_t mode = ::stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
    if (::fchmod(fd, mode) != 0)
        return failTemp(errno);

    const char *p = data.constData();
    unsigned long left = static_cast<unsigned long>(data.size());
    while (left > 0) {
        const long n = calls().write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failTemp(errno);
        }
        if (n == 0)
            return failTemp(ENOSPC);
        p += n;
        left -= static_cast<unsigned long>(n);
    }
    if (calls().sync(fd) != 0)
        return failTemp(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        return fail(errnoText(err));
    }
    if (calls().rename(temp.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        return fail(errnoText(err));
    }
    // The rename itself is on disk once the folder is.
    const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void QUserFileSave::noteUnsaved(const QString &path, const QString &why)
{
    logLine(QStringLiteral("错误:文件<%1>未能保存:%2").arg(path, why));
    QMutexLocker g(&notesLock);
    unsavedNotes.append(path + QStringLiteral(": ") + why);
}

QStringList QUserFileSave::takeUnsaved()
{
    QMutexLocker g(&notesLock);
    QStringList out;
    out.swap(unsavedNotes);
    return out;
}

bool QUserFileSave::noteDamaged(const QString &path, const QString &what)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    {
        QMutexLocker g(&notesLock);
        if (damagedSeen.contains(key))
            return false;
        damagedSeen.insert(key);
        damagedNotes.append(path + QStringLiteral(": ") + what);
    }
    logLine(QStringLiteral("警告:文件<%1>已损坏:%2").arg(path, what));
    if (DamagedListener tell = damagedListener.load())
        tell(path, what);
    return true;
}

void QUserFileSave::setDamagedListener(DamagedListener listener) { damagedListener.store(listener); }

QStringList QUserFileSave::takeDamaged()
{
    QMutexLocker g(&notesLock);
    QStringList out;
    out.swap(damagedNotes);
    return out;
}

bool QUserFileSave::readLines(const QString &path, QStringList *lines, bool *cutTail)
{
    if (cutTail)
        *cutTail = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = file.readAll();
    file.close();
    int start = 0;
    while (start < all.size()) {
        const int nl = all.indexOf('\n', start);
        if (nl < 0) {
            if (cutTail)
                *cutTail = true;
            break;
        }
        int end = nl;
        if (end > start && all.at(end - 1) == '\r')
            --end;
        if (lines)
            lines->append(QString::fromUtf8(all.constData() + start, end - start));
        start = nl + 1;
    }
    return true;
}
