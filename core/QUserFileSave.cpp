#include "core/QUserFileSave.h"

#include "core/QUserLogLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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

thread_local QUserFileSave::Failure lastFail;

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

// The temporary name's middle: "." + name + this + six characters of
// mkstemp's. Nothing but a save of this program makes such a name.
const char kTempMark[] = ".orvane-save-";
constexpr int kTempRandom = 6;
// As the kernel's own bound on a name's links.
constexpr int kMaxLinks = 40;

bool isTempRandom(const QString &s)
{
    if (s.size() != kTempRandom)
        return false;
    for (const QChar c : s)
        if (!(c.isDigit() || (c.unicode() < 128 && c.isLetter())))
            return false;
    return true;
}

// True when name is a temporary file of ours; for one file's name when
// of is given.
bool isOurTemp(const QString &name, const QString &of)
{
    const QString mark = QString::fromLatin1(kTempMark);
    if (!name.startsWith(QLatin1Char('.')))
        return false;
    const int at = name.lastIndexOf(mark);
    if (at <= 1 || !isTempRandom(name.mid(at + mark.size())))
        return false;
    return of.isEmpty() || name.mid(1, at - 1) == of;
}

// Removes one leftover when no save holds it (a save holds its temporary
// file locked from its making to its rename). True when removed.
bool removeUnheld(const QByteArray &file)
{
    struct stat st;
    if (::lstat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        removed = ::unlink(file.constData()) == 0;
    ::close(fd);
    return removed;
}

QUserFileSave::Reason reasonOf(int err)
{
    using R = QUserFileSave::Reason;
    switch (err) {
    case ENOSPC:
    case EDQUOT: return R::NoSpace;
    case EACCES:
    case EPERM: return R::NoPermission;
    case EROFS: return R::ReadOnlyFs;
    case EIO: return R::IoError;
    case ENOENT:
    case ENOTDIR: return R::FolderMissing;
    case ELOOP: return R::LinkLoop;
    case EISDIR: return R::NotAFile;
    default: return R::Other;
    }
}

QByteArray folderOf(const QByteArray &file)
{
    const int slash = file.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : file.left(slash);
}

QByteArray resolve(const QByteArray &absolute, int *error)
{
    QByteArray cur = absolute;
    for (int hop = 0;; ++hop) {
        struct stat st;
        if (::lstat(cur.constData(), &st) != 0) {
            if (errno == ENOENT)
                return cur; // absent, or a link's missing target: made by the save
            *error = errno;
            return QByteArray();
        }
        if (!S_ISLNK(st.st_mode))
            return cur;
        if (hop == kMaxLinks) {
            *error = ELOOP;
            return QByteArray();
        }
        char buf[PATH_MAX];
        const long n = calls().readlink(cur.constData(), buf, sizeof buf);
        if (n < 0) {
            *error = errno;
            return QByteArray();
        }
        if (n == 0 || n >= long(sizeof buf)) {
            *error = n == 0 ? ENOENT : ENAMETOOLONG;
            return QByteArray();
        }
        const QByteArray to(buf, int(n));
        // A relative link is read from the link's own folder.
        cur = to.startsWith('/') ? to : folderOf(cur) + '/' + to;
    }
}

// The six characters of an earlier save's "<file>.XXXXXX" as mkstemp makes
// them and a person hardly does: upper case, lower case and a digit all in
// one. (Names of one or two kinds, "backup" or "old123", are left even where
// mkstemp made them.)
bool looksMadeByMkstemp(const QString &s)
{
    if (!isTempRandom(s))
        return false;
    bool upper = false, lower = false, digit = false;
    for (const QChar c : s) {
        upper = upper || c.isUpper();
        lower = lower || c.isLower();
        digit = digit || c.isDigit();
    }
    return upper && lower && digit;
}

} // namespace

QUserFileSave::Seam::~Seam() = default;

long QUserFileSave::Seam::write(int fd, const char *data, unsigned long size)
{
    return long(::write(fd, data, size));
}

int QUserFileSave::Seam::sync(int fd) { return ::fsync(fd); }

int QUserFileSave::Seam::close(int fd) { return ::close(fd); }

int QUserFileSave::Seam::rename(const char *from, const char *to) { return ::rename(from, to); }

int QUserFileSave::Seam::chown(int fd, uid_t uid, gid_t gid) { return ::fchown(fd, uid, gid); }

int QUserFileSave::Seam::mayWrite(const char *path) { return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS); }

long QUserFileSave::Seam::readlink(const char *path, char *buf, unsigned long size)
{
    return long(::readlink(path, buf, size));
}

void QUserFileSave::setSeam(Seam *seam) { currentSeam = seam; }

QString QUserFileSave::lastFailure() { return lastFail.system; }

QUserFileSave::Failure QUserFileSave::lastFailureInfo() { return lastFail; }

QString QUserFileSave::resolveLinks(const QString &path, int *error)
{
    int err = 0;
    const QByteArray r = resolve(QFile::encodeName(QFileInfo(path).absoluteFilePath()), &err);
    if (error)
        *error = err;
    return r.isEmpty() ? QString() : QFile::decodeName(r);
}

bool QUserFileSave::writeWhole(const QString &path, const QByteArray &data, QString *why)
{
    const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    auto failAs = [&](Reason reason, int err, const QString &system) {
        lastFail = Failure{reason, err, absolute, system};
        if (why)
            *why = system;
        logLine(QStringLiteral("错误:文件<%1>保存失败:%2").arg(absolute.isEmpty() ? path : absolute, system));
        return false;
    };
    auto fail = [&](int err) { return failAs(reasonOf(err), err, errnoText(err)); };
    if (path.isEmpty())
        return failAs(Reason::Other, 0, QStringLiteral("no file name"));

    int linkError = 0;
    const QByteArray target = resolve(QFile::encodeName(absolute), &linkError);
    if (target.isEmpty())
        return fail(linkError);
    const QByteArray dir = folderOf(target);
    const QByteArray base = target.mid(dir.size() + 1);

    struct stat old;
    const bool exists = ::lstat(target.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return failAs(Reason::NotAFile, 0, QStringLiteral("not a regular file"));
    // A file the user may not write is not replaced (the rename would let
    // them: it asks the folder, not the file). Root may write any file.
    if (exists && calls().mayWrite(target.constData()) != 0) {
        const int err = errno;
        if (err == EACCES && old.st_uid == ::geteuid() && !(old.st_mode & S_IWUSR))
            return failAs(Reason::ReadOnlyFile, err, errnoText(err));
        return fail(err);
    }

    // What killed saves of this file left.
    QUserFileSave::sweepLeftovers(QFile::decodeName(dir), QFile::decodeName(base));

    // The temporary file, held locked until the rename is done so that no
    // sweep takes it; a sweep that took it between its making and the lock
    // left it unlinked, and another is made.
    int fd = -1;
    int lockFd = -1;
    QByteArray temp;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        temp = dir + "/." + base + kTempMark + QByteArray(kTempRandom, 'X');
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            if (err == EACCES || err == EPERM)
                return failAs(Reason::FolderNotWritable, err, errnoText(err));
            return fail(err);
        }
        lockFd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
        if (lockFd < 0) {
            const int err = errno;
            ::close(fd);
            fd = -1;
            if (err == ENOENT)
                continue; // swept before the lock: another
            ::unlink(temp.constData());
            return fail(err);
        }
        struct stat st;
        while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(lockFd);
            ::close(fd);
            fd = lockFd = -1;
        }
    }
    if (fd < 0)
        return fail(EAGAIN);

    // Past this point every failure removes the temporary file.
    auto unlock = [&] { ::close(lockFd); };
    auto failTempAs = [&](Reason reason, int err) {
        ::close(fd);
        ::unlink(temp.constData());
        unlock();
        return failAs(reason, err, errnoText(err));
    };
    auto failTemp = [&](int err) { return failTempAs(reasonOf(err), err); };

    // The old owner and group, then the old mode (a change of owner clears
    // the set-id bits).
    if (exists && calls().chown(fd, old.st_uid, old.st_gid) != 0)
        return failTempAs(Reason::OwnerNotKept, errno);
    const mode_t mode = exists ? (old.st_mode & 07777) : newFileMode();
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
    // A file system may report a failed write only here (NFS, a quota).
    if (calls().close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        unlock();
        return fail(err);
    }
    if (calls().rename(temp.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        unlock();
        return fail(err);
    }
    unlock();
    // The rename itself is on disk once the folder is.
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    lastFail = Failure();
    return true;
}

int QUserFileSave::sweepLeftovers(const QString &dir, const QString &name, bool oldNaming)
{
    const QDir folder(dir);
    const QStringList all = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString &e : all) {
        if (isOurTemp(e, name)) {
            if (removeUnheld(QFile::encodeName(folder.absoluteFilePath(e))))
                ++removed;
            continue;
        }
        if (!oldNaming)
            continue;
        // "<file>.XXXXXX" beside an existing <file>, a regular file of this
        // user: what saves made before the present naming left.
        const int dot = e.size() - kTempRandom - 1;
        if (dot <= 0 || e.at(dot) != QLatin1Char('.') || !looksMadeByMkstemp(e.mid(dot + 1)))
            continue;
        const QString of = e.left(dot);
        if (!name.isEmpty() && of != name)
            continue;
        struct stat mine;
        struct stat beside;
        const QByteArray file = QFile::encodeName(folder.absoluteFilePath(e));
        if (::lstat(file.constData(), &mine) != 0 || !S_ISREG(mine.st_mode) || mine.st_uid != ::geteuid())
            continue;
        if (::stat(QFile::encodeName(folder.absoluteFilePath(of)).constData(), &beside) != 0 ||
            !S_ISREG(beside.st_mode))
            continue;
        if (removeUnheld(file))
            ++removed;
    }
    if (removed > 0)
        logLine(QStringLiteral("文件夹<%1>中清除了%2个未完成保存留下的临时文件").arg(folder.absolutePath()).arg(removed));
    return removed;
}

QString QUserFileSave::reasonText(const Failure &f)
{
    switch (f.reason) {
    case Reason::None: return QString();
    case Reason::NoSpace: return QCoreApplication::translate("QUserFileSave", "磁盘空间不足");
    case Reason::NoPermission: return QCoreApplication::translate("QUserFileSave", "没有写入此文件的权限");
    case Reason::FolderNotWritable: return QCoreApplication::translate("QUserFileSave", "没有在此文件夹中新建文件的权限");
    case Reason::ReadOnlyFile: return QCoreApplication::translate("QUserFileSave", "文件为只读");
    case Reason::ReadOnlyFs: return QCoreApplication::translate("QUserFileSave", "文件系统为只读");
    case Reason::IoError: return QCoreApplication::translate("QUserFileSave", "读写错误(磁盘或设备故障)");
    case Reason::FolderMissing: return QCoreApplication::translate("QUserFileSave", "文件夹不存在");
    case Reason::OwnerNotKept: return QCoreApplication::translate("QUserFileSave", "无法保留文件原有的所有者或组");
    case Reason::NotAFile: return QCoreApplication::translate("QUserFileSave", "不是普通文件");
    case Reason::LinkLoop: return QCoreApplication::translate("QUserFileSave", "符号链接过多或成环");
    case Reason::Other: break;
    }
    return QCoreApplication::translate("QUserFileSave", "系统错误:%1").arg(f.system);
}

QString QUserFileSave::failedSaveText(const QString &path)
{
    return failedSaveText(path, QString());
}

QString QUserFileSave::failedSaveText(const QString &path, const QString &why)
{
    const QString absolute = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    const Failure &f = lastFail;
    QString reason = why;
    if (f.reason != Reason::None && (why.isEmpty() || why == f.system))
        reason = reasonText(f);
    if (reason.isEmpty())
        reason = QCoreApplication::translate("QUserFileSave", "原因不明");
    return QCoreApplication::translate("QUserFileSave", "保存失败!\n文件:%1\n原因:%2").arg(absolute, reason);
}

QString QUserFileSave::failedSaveText(const Failure &failure)
{
    const QString reason = failure.reason == Reason::None
                               ? QCoreApplication::translate("QUserFileSave", "原因不明")
                               : reasonText(failure);
    return QCoreApplication::translate("QUserFileSave", "保存失败!\n文件:%1\n原因:%2").arg(failure.path, reason);
}

void QUserFileSave::noteUnsaved(const QString &path, const QString &why)
{
    const QString whole = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    logLine(QStringLiteral("错误:文件<%1>未能保存:%2").arg(whole, why));
    const bool known = lastFail.reason != Reason::None && why == lastFail.system;
    const QString said = known ? reasonText(lastFail) : why;
    QMutexLocker g(&notesLock);
    unsavedNotes.append(whole + QStringLiteral(": ") + said);
}

QStringList QUserFileSave::takeUnsaved()
{
    QMutexLocker g(&notesLock);
    QStringList out;
    out.swap(unsavedNotes);
    return out;
}

namespace {
bool noteLoadFailure(const QString &path, const QString &what, bool unreadable)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    {
        QMutexLocker g(&notesLock);
        if (damagedSeen.contains(key))
            return false;
        damagedSeen.insert(key);
        damagedNotes.append(key + QStringLiteral(": ") + what);
    }
    logLine((unreadable ? QStringLiteral("警告:文件<%1>无法读取:%2") : QStringLiteral("警告:文件<%1>已损坏:%2")).arg(key, what));
    if (QUserFileSave::DamagedListener tell = damagedListener.load())
        tell(key, what, unreadable);
    return true;
}
} // namespace

bool QUserFileSave::noteDamaged(const QString &path, const QString &what)
{
    return noteLoadFailure(path, what, false);
}

bool QUserFileSave::noteUnreadable(const QString &path, const QString &why)
{
    return noteLoadFailure(path, QCoreApplication::translate("QUserFileSave", "无法读取(%1)").arg(why), true);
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
