#include "core/QUserFileSave.h"

#include "core/QUserLogLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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
// Files not read whole at a load, by the name their links end at. Made at
// first use: saves run from other files' static set-up too.
// What the load found, as told (the value).
QHash<QString, QString> &heldFiles()
{
    static QHash<QString, QString> held;
    return held;
}
// Held files of which nothing was taken (not read at all).
QSet<QString> &unreadHeld()
{
    static QSet<QString> unread;
    return unread;
}
// Held files the user gave their word for, until their next save.
QSet<QString> &allowedFiles()
{
    static QSet<QString> allowed;
    return allowed;
}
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

// The longest name a folder takes (255 on the usual file systems).
long nameMax(const QByteArray &dir)
{
    const long n = ::pathconf(dir.constData(), _PC_NAME_MAX);
    return n > 0 ? n : NAME_MAX;
}

// The part of the temporary name that stands for the file's name: the name
// itself where "." + it + the mark fits the folder's bound, else its head
// (cut at a whole UTF-8 character) + "~" + a hash of the whole name.
QByteArray tempStem(const QByteArray &base, long limit)
{
    const long fixed = 1 + long(sizeof kTempMark - 1) + kTempRandom;
    if (long(base.size()) + fixed <= limit)
        return base;
    uint32_t h = 2166136261u; // FNV-1a
    for (const char c : base) {
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    const QByteArray tail = '~' + QByteArray::number(h, 16).rightJustified(8, '0');
    long keep = limit - fixed - long(tail.size());
    if (keep < 0)
        keep = 0;
    if (keep > long(base.size()))
        keep = base.size();
    // Not inside a character: back off over continuation bytes.
    while (keep > 0 && keep < long(base.size()) && (uint8_t(base.at(int(keep))) & 0xC0) == 0x80)
        --keep;
    return base.left(int(keep)) + tail;
}

// True when name is a temporary file of ours; for one file's name when
// of is given.
bool isOurTemp(const QByteArray &name, const QByteArray &of, long limit)
{
    if (!name.startsWith('.'))
        return false;
    const int at = name.lastIndexOf(kTempMark);
    if (at <= 1 || !isTempRandom(QString::fromLatin1(name.mid(at + int(sizeof kTempMark - 1)))))
        return false;
    return of.isEmpty() || name.mid(1, at - 1) == tempStem(of, limit);
}

// Removes one leftover when no save holds it (a save holds its temporary
// file locked from its making to its rename). True when removed.
bool removeUnheld(const QByteArray &file)
{
    struct stat st;
    if (::lstat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        return false;
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held;
    // Still the file looked at, and no save holds it.
    if (::fstat(fd, &held) == 0 && held.st_ino == st.st_ino && held.st_dev == st.st_dev &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        removed = ::unlink(file.constData()) == 0;
    ::close(fd);
    return removed;
}

// Six characters for a temporary name, of those mkstemp uses.
QByteArray tempRandom()
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray r(kTempRandom, 'X');
    for (char &c : r)
        c = kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
    return r;
}

// Makes a temporary file head + six characters in dir, already held: the
// descriptor to write (returned) and a second one of the same open file
// (*lockFd) that holds the lock until the rename is done; -1 with *error
// set when none could be made.
//
// The file is made without a name (O_TMPFILE), locked, and only then named
// (linked by its /proc/self/fd entry): a sweep never meets a marked name
// that no save holds unless that save was killed. A file system that
// cannot make a file without a name (or no /proc to name it by) has it
// made named and locked right after; a sweep that takes it in between
// leaves it unlinked, and another is made.
int makeHeldTemp(const QByteArray &head, const QByteArray &dir, QByteArray *temp, int *lockFd, int *error)
{
    int fd = calls().openUnnamed(dir.constData());
    if (fd >= 0) {
        // Nobody else can reach a file of no name: the lock is had at once.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        int err = EEXIST;
        for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
            *temp = head + tempRandom();
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temp->constData(), AT_SYMLINK_FOLLOW) == 0) {
                *lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
                if (*lockFd >= 0)
                    return fd;
                err = errno;
                ::unlink(temp->constData());
                break;
            }
            err = errno;
        }
        ::close(fd);
        // No /proc, or one that does not lead back to the file: named below.
        if (err != ENOENT && err != EACCES && err != EPERM && err != EXDEV) {
            *error = err;
            return -1;
        }
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        *error = errno;
        return -1;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        *temp = head + QByteArray(kTempRandom, 'X');
        fd = ::mkostemp(temp->data(), O_CLOEXEC);
        if (fd < 0) {
            *error = errno;
            return -1;
        }
        *lockFd = calls().openLock(temp->constData());
        if (*lockFd < 0) {
            const int err = errno;
            ::close(fd);
            if (err == ENOENT)
                continue; // swept before the lock: another
            ::unlink(temp->constData());
            *error = err;
            return -1;
        }
        struct stat st;
        while (::flock(*lockFd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        ::close(*lockFd);
        ::close(fd);
    }
    *lockFd = -1;
    *error = EAGAIN;
    return -1;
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

// seam false: the system's own readlink (the hold's book-keeping, which is
// no call of a save).
QByteArray resolve(const QByteArray &absolute, int *error, bool seam = true)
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
        const long n = seam ? calls().readlink(cur.constData(), buf, sizeof buf) : long(::readlink(cur.constData(), buf, sizeof buf));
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

// Carries the old file's extended attributes (its ACL among them) over to
// the new one, and takes away those the new file got that the old had not
// (a folder's default ACL). 0, or the errno of the call that failed.
int copyAttributes(const QByteArray &from, int to)
{
    QByteArray names;
    for (int attempt = 0;; ++attempt) {
        const long size = calls().listAttributes(from.constData(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? 0 : errno; // a file system without them has none to keep
        names.resize(int(size));
        const long got = size == 0 ? 0 : calls().listAttributes(from.constData(), names.data(), names.size());
        if (got >= 0) {
            names.resize(int(got));
            break;
        }
        if (errno != ERANGE || attempt == 3)
            return errno;
    }
    QList<QByteArray> kept;
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        kept << name;
        QByteArray value;
        long n = -1;
        for (int attempt = 0;; ++attempt) {
            const long size = calls().getAttribute(from.constData(), name.constData(), nullptr, 0);
            if (size < 0)
                return errno;
            value.resize(int(size));
            n = size == 0 ? 0 : calls().getAttribute(from.constData(), name.constData(), value.data(), value.size());
            if (n >= 0)
                break;
            if (errno != ERANGE || attempt == 3)
                return errno;
        }
        value.resize(int(n));
        // Already so (a label the system gives every new file): nothing to set.
        QByteArray now(int(n) + 1, '\0');
        if (::fgetxattr(to, name.constData(), now.data(), size_t(now.size())) == n && now.left(int(n)) == value)
            continue;
        if (calls().setAttribute(to, name.constData(), value.constData(), static_cast<unsigned long>(value.size())) != 0)
            return errno;
    }
    const long size = ::flistxattr(to, nullptr, 0);
    if (size <= 0)
        return 0;
    QByteArray mine(int(size), '\0');
    const long got = ::flistxattr(to, mine.data(), size_t(mine.size()));
    if (got < 0)
        return errno;
    mine.resize(int(got));
    for (const QByteArray &name : mine.split('\0')) {
        // The security labels are the system's to give.
        if (name.isEmpty() || kept.contains(name) || name.startsWith("security."))
            continue;
        if (::fremovexattr(to, name.constData()) != 0)
            return errno;
    }
    return 0;
}

} // namespace

QString QUserFileSave::readReasonText(int err)
{
    switch (err) {
    case 0: return QCoreApplication::translate("QUserFileSave", "不是普通文件");
    case EACCES:
    case EPERM: return QCoreApplication::translate("QUserFileSave", "没有读取此文件的权限");
    case EIO: return QCoreApplication::translate("QUserFileSave", "读写错误(磁盘或设备故障)");
    case EISDIR: return QCoreApplication::translate("QUserFileSave", "不是普通文件");
    case ELOOP: return QCoreApplication::translate("QUserFileSave", "符号链接过多或成环");
    default: break;
    }
    return QCoreApplication::translate("QUserFileSave", "系统错误:%1").arg(errnoText(err));
}

namespace {

// The name a file is held by: where its links end.
QString heldKey(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    int err = 0;
    const QByteArray resolved = resolve(QFile::encodeName(absolute), &err, false);
    return resolved.isEmpty() ? absolute : QFile::decodeName(resolved);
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

int QUserFileSave::Seam::syncFolder(int fd) { return ::fsync(fd); }

long QUserFileSave::Seam::listAttributes(const char *path, char *list, unsigned long size)
{
    return long(::llistxattr(path, list, size));
}

long QUserFileSave::Seam::getAttribute(const char *path, const char *name, void *value, unsigned long size)
{
    return long(::lgetxattr(path, name, value, size));
}

int QUserFileSave::Seam::setAttribute(int fd, const char *name, const void *value, unsigned long size)
{
    return ::fsetxattr(fd, name, value, size, 0);
}

int QUserFileSave::Seam::openLock(const char *path) { return ::open(path, O_RDONLY | O_CLOEXEC); }

int QUserFileSave::Seam::openUnnamed(const char *dir)
{
    return ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

int QUserFileSave::Seam::openRead(const char *path)
{
    return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

long QUserFileSave::Seam::read(int fd, char *buf, unsigned long size) { return long(::read(fd, buf, size)); }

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
    const QString targetName = QFile::decodeName(target);
    bool held = false;
    {
        QMutexLocker g(&notesLock);
        // The word is spent by this save, whatever becomes of it.
        const bool word = allowedFiles().remove(targetName);
        held = heldFiles().contains(targetName);
        if (held && !word)
            return failAs(Reason::NotReadWhole, 0, QStringLiteral("not read whole at its load: left as it was"));
    }

    struct stat old;
    const bool exists = ::lstat(target.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return failAs(Reason::NotAFile, 0, QStringLiteral("not a regular file"));
    if (exists && old.st_nlink > 1)
        return failAs(Reason::HardLinked, 0, QStringLiteral("the file has %1 names (hard links)").arg(old.st_nlink));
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
    const QByteArray stem = tempStem(base, nameMax(dir));

    // The temporary file, held locked from its making to the rename, so
    // that no sweep ever takes it.
    QByteArray temp;
    int lockFd = -1;
    int makeError = 0;
    const int fd = makeHeldTemp(dir + "/." + stem + kTempMark, dir, &temp, &lockFd, &makeError);
    if (fd < 0) {
        if (makeError == EACCES || makeError == EPERM)
            return failAs(Reason::FolderNotWritable, makeError, errnoText(makeError));
        return fail(makeError);
    }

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
    // After the mode: an ACL set now keeps the mask the old file had.
    if (exists) {
        const int err = copyAttributes(target, fd);
        if (err != 0)
            return failTempAs(Reason::AttributesNotKept, err);
    }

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
    // The rename itself is on disk once the folder is; until then a power
    // loss may bring the old file back, and the save says so.
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return failAs(Reason::FolderNotSynced, errno, errnoText(errno));
    if (calls().syncFolder(dirFd) != 0) {
        const int err = errno;
        ::close(dirFd);
        return failAs(Reason::FolderNotSynced, err, errnoText(err));
    }
    ::close(dirFd);
    if (held) {
        QMutexLocker g(&notesLock);
        heldFiles().remove(targetName);
        unreadHeld().remove(targetName);
    }
    lastFail = Failure();
    return true;
}

int QUserFileSave::sweepLeftovers(const QString &dir, const QString &name)
{
    const QDir folder(dir);
    const QByteArray where = QFile::encodeName(folder.absolutePath());
    const long limit = nameMax(where);
    const QByteArray of = QFile::encodeName(name);
    const QStringList all = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString &e : all) {
        if (isOurTemp(QFile::encodeName(e), of, limit) &&
            removeUnheld(QFile::encodeName(folder.absoluteFilePath(e))))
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
    case Reason::NotReadWhole:
        return QCoreApplication::translate("QUserFileSave", "文件在读入时未能完整读取,为免丢失其内容未覆盖");
    case Reason::HardLinked:
        return QCoreApplication::translate("QUserFileSave", "文件有多个名称(硬链接),替换后其他名称仍是旧内容,故未保存");
    case Reason::AttributesNotKept:
        return QCoreApplication::translate("QUserFileSave", "无法保留文件的扩展属性或访问控制列表(%1)").arg(f.system);
    case Reason::FolderNotSynced:
        return QCoreApplication::translate("QUserFileSave", "新文件已写入,但所在文件夹未能同步到磁盘,断电后可能仍是旧文件(%1)")
            .arg(f.system);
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
bool noteLoadFailure(const QString &path, const QString &what, bool unreadable, bool hold)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    const QString heldAs = hold ? heldKey(path) : QString();
    {
        QMutexLocker g(&notesLock);
        if (hold) {
            heldFiles().insert(heldAs, what);
            if (unreadable)
                unreadHeld().insert(heldAs);
            else
                unreadHeld().remove(heldAs);
        }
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

bool QUserFileSave::noteDamaged(const QString &path, const QString &what, bool hold)
{
    return noteLoadFailure(path, what, false, hold);
}

bool QUserFileSave::noteUnreadable(const QString &path, const QString &why)
{
    return noteLoadFailure(path, QCoreApplication::translate("QUserFileSave", "无法读取(%1)").arg(why), true, true);
}

QString QUserFileSave::damageText(Damage damage, int count)
{
    switch (damage) {
    case Damage::Empty: return QCoreApplication::translate("QUserFileSave", "文件为空");
    case Damage::LastLineCut: return QCoreApplication::translate("QUserFileSave", "最后一行不完整");
    case Damage::EndMissing: return QCoreApplication::translate("QUserFileSave", "文件末尾缺失");
    case Damage::LinesRefused: return QCoreApplication::translate("QUserFileSave", "%1行无法解析").arg(count);
    case Damage::NoSettingsLine: return QCoreApplication::translate("QUserFileSave", "没有设置行");
    }
    return QString();
}

QString QUserFileSave::inLanguage(const QString &what)
{
    // Each reason as it was made with no translator (its source text) and
    // as it is made now.
    const char *const plain[] = {
        QT_TRANSLATE_NOOP("QUserFileSave", "文件为空"),
        QT_TRANSLATE_NOOP("QUserFileSave", "最后一行不完整"),
        QT_TRANSLATE_NOOP("QUserFileSave", "文件末尾缺失"),
        QT_TRANSLATE_NOOP("QUserFileSave", "没有设置行"),
        QT_TRANSLATE_NOOP("QUserFileSave", "不是普通文件"),
        QT_TRANSLATE_NOOP("QUserFileSave", "没有读取此文件的权限"),
        QT_TRANSLATE_NOOP("QUserFileSave", "读写错误(磁盘或设备故障)"),
        QT_TRANSLATE_NOOP("QUserFileSave", "符号链接过多或成环"),
    };
    for (const char *p : plain)
        if (what == QString::fromUtf8(p))
            return QCoreApplication::translate("QUserFileSave", p);
    const QString unread = QStringLiteral("无法读取(");
    if (what.startsWith(unread) && what.endsWith(QLatin1Char(')')))
        return QCoreApplication::translate("QUserFileSave", "无法读取(%1)")
            .arg(inLanguage(what.mid(unread.size(), what.size() - unread.size() - 1)));
    const QString refused = QStringLiteral("行无法解析");
    if (what.endsWith(refused)) {
        bool ok = false;
        const int n = what.left(what.size() - refused.size()).toInt(&ok);
        if (ok)
            return damageText(Damage::LinesRefused, n);
    }
    const QString system = QStringLiteral("系统错误:");
    if (what.startsWith(system))
        return QCoreApplication::translate("QUserFileSave", "系统错误:%1").arg(what.mid(system.size()));
    return what;
}

void QUserFileSave::allowSave(const QString &path)
{
    {
        QMutexLocker g(&notesLock);
        if (heldFiles().isEmpty())
            return; // nothing held: no word to keep, no name to look up
    }
    const QString key = heldKey(path);
    QMutexLocker g(&notesLock);
    if (heldFiles().contains(key))
        allowedFiles().insert(key);
}

bool QUserFileSave::isHeld(const QString &path)
{
    {
        QMutexLocker g(&notesLock);
        if (heldFiles().isEmpty())
            return false;
    }
    const QString key = heldKey(path);
    QMutexLocker g(&notesLock);
    return heldFiles().contains(key);
}

QString QUserFileSave::heldWhy(const QString &path)
{
    const QString key = heldKey(path);
    QMutexLocker g(&notesLock);
    return heldFiles().value(key);
}

bool QUserFileSave::heldUnread(const QString &path)
{
    const QString key = heldKey(path);
    QMutexLocker g(&notesLock);
    return unreadHeld().contains(key);
}

void QUserFileSave::setDamagedListener(DamagedListener listener) { damagedListener.store(listener); }

QStringList QUserFileSave::takeDamaged()
{
    QMutexLocker g(&notesLock);
    QStringList out;
    out.swap(damagedNotes);
    return out;
}

QUserFileSave::Read QUserFileSave::readFile(const QString &path)
{
    const Read r = readAgain(path);
    if (r.state == ReadState::NotRead)
        noteUnreadable(path, r.why);
    return r;
}

QUserFileSave::Read QUserFileSave::readAgain(const QString &path)
{
    Read r;
    const QByteArray name = QFile::encodeName(path);
    const int fd = path.isEmpty() ? -1 : calls().openRead(name.constData());
    if (fd < 0) {
        const int err = path.isEmpty() ? ENOENT : errno;
        if (err == ENOENT)
            return r; // absent, or a link to nothing
        r.state = ReadState::NotRead;
        r.error = err;
        r.why = readReasonText(err);
        return r;
    }
    auto notRead = [&](int err) {
        ::close(fd);
        r.state = ReadState::NotRead;
        r.bytes.clear();
        r.error = err;
        r.why = readReasonText(err);
        return r;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return notRead(errno);
    if (!S_ISREG(st.st_mode))
        return notRead(S_ISDIR(st.st_mode) ? EISDIR : 0);
    if (st.st_size > 0 && st.st_size < (1 << 30))
        r.bytes.reserve(int(st.st_size));
    char buf[16384];
    for (;;) {
        const long n = calls().read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return notRead(errno);
        }
        if (n == 0)
            break;
        if (r.bytes.size() > (1 << 30) - int(n))
            return notRead(EFBIG);
        r.bytes.append(buf, int(n));
    }
    ::close(fd);
    r.state = ReadState::Whole;
    return r;
}

bool QUserFileSave::readLines(const QString &path, QStringList *lines, bool *cutTail, Read *info)
{
    if (cutTail)
        *cutTail = false;
    const Read r = readFile(path);
    if (info) {
        *info = r;
        info->bytes.clear();
    }
    if (r.state != ReadState::Whole)
        return false;
    const QByteArray &all = r.bytes;
    int start = 0;
    while (start < all.size()) {
        const int nl = all.indexOf('\n', start);
        if (nl < 0) {
            if (cutTail)
                *cutTail = true;
            if (info)
                info->state = ReadState::Damaged;
            noteDamaged(path, damageText(Damage::LastLineCut));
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
