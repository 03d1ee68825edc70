#pragma once
// Faults at each step of a user file's save (core/QUserFileSave.h), for the
// table tests of every file kind: a full disk at the first write, a write
// that fails half-way, a failed sync, a failed rename, and a kill (in a
// forked child) before the first write, after half of it, before the rename
// and after it. Also a real full disk: a small tmpfs mounted for the test
// where the test runs as root and may mount one.

#include "core/QUserFileSave.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace savefault {

enum class Fault {
    FullAtFirstWrite,
    FullHalfWay,
    SyncFails,
    CloseFails,
    RenameFails,
    KillBeforeWrite,
    KillHalfWay,
    KillBeforeRename,
    KillAfterRename,
    // The calls that keep the file as the user keeps it.
    LinkReadFails,   // reading a symbolic link of the name fails
    WriteRefused,    // the file may not be written by this user
    OwnerRefused,    // the old owner and group cannot be given
};

inline const char *name(Fault f)
{
    switch (f) {
    case Fault::FullAtFirstWrite: return "full disk at the first write";
    case Fault::FullHalfWay: return "write fails half-way";
    case Fault::SyncFails: return "sync fails";
    case Fault::CloseFails: return "close fails";
    case Fault::RenameFails: return "rename fails";
    case Fault::KillBeforeWrite: return "kill before the first write";
    case Fault::KillHalfWay: return "kill after half the buffer";
    case Fault::KillBeforeRename: return "kill before the rename";
    case Fault::KillAfterRename: return "kill after the rename";
    case Fault::LinkReadFails: return "reading the link fails";
    case Fault::WriteRefused: return "the file may not be written";
    case Fault::OwnerRefused: return "the owner cannot be kept";
    }
    return "?";
}

inline bool isKill(Fault f)
{
    return f == Fault::KillBeforeWrite || f == Fault::KillHalfWay || f == Fault::KillBeforeRename ||
           f == Fault::KillAfterRename;
}

inline std::vector<Fault> failures()
{
    return {Fault::FullAtFirstWrite, Fault::FullHalfWay, Fault::SyncFails, Fault::CloseFails, Fault::RenameFails};
}

inline std::vector<Fault> kills()
{
    return {Fault::KillBeforeWrite, Fault::KillHalfWay, Fault::KillBeforeRename, Fault::KillAfterRename};
}

// Failures of the calls made before the first write; the file must exist
// (and, for LinkReadFails, be reached through a link) for them to be met.
inline std::vector<Fault> keepingFailures()
{
    return {Fault::LinkReadFails, Fault::WriteRefused, Fault::OwnerRefused};
}

// The seam that plays one fault. Counts the calls it saw, so that a test
// can tell a save that never went through the one save path.
class Seam : public QUserFileSave::Seam
{
public:
    explicit Seam(Fault f) : fault(f) {}

    long write(int fd, const char *data, unsigned long size) override
    {
        ++writes;
        switch (fault) {
        case Fault::FullAtFirstWrite:
            errno = ENOSPC;
            return -1;
        case Fault::FullHalfWay:
        case Fault::KillHalfWay:
            if (!halfDone && size > 1) {
                halfDone = true;
                const long n = QUserFileSave::Seam::write(fd, data, size / 2);
                if (fault == Fault::KillHalfWay)
                    ::raise(SIGKILL);
                return n;
            }
            if (fault == Fault::FullHalfWay) {
                errno = ENOSPC;
                return -1;
            }
            break;
        case Fault::KillBeforeWrite:
            ::raise(SIGKILL);
            break;
        default:
            break;
        }
        return QUserFileSave::Seam::write(fd, data, size);
    }
    int sync(int fd) override
    {
        if (fault == Fault::SyncFails) {
            errno = EIO;
            return -1;
        }
        return QUserFileSave::Seam::sync(fd);
    }
    int close(int fd) override
    {
        const int r = QUserFileSave::Seam::close(fd);
        if (fault == Fault::CloseFails) {
            errno = EIO;
            return -1;
        }
        return r;
    }
    int rename(const char *from, const char *to) override
    {
        ++renames;
        if (fault == Fault::RenameFails) {
            errno = EIO;
            return -1;
        }
        if (fault == Fault::KillBeforeRename)
            ::raise(SIGKILL);
        const int r = QUserFileSave::Seam::rename(from, to);
        if (fault == Fault::KillAfterRename)
            ::raise(SIGKILL);
        return r;
    }

    int chown(int fd, uid_t uid, gid_t gid) override
    {
        ++chowns;
        if (fault == Fault::OwnerRefused) {
            errno = EPERM;
            return -1;
        }
        return QUserFileSave::Seam::chown(fd, uid, gid);
    }
    int mayWrite(const char *path) override
    {
        ++accessChecks;
        if (fault == Fault::WriteRefused) {
            errno = EACCES;
            return -1;
        }
        return QUserFileSave::Seam::mayWrite(path);
    }
    long readlink(const char *path, char *buf, unsigned long size) override
    {
        ++linkReads;
        if (fault == Fault::LinkReadFails) {
            errno = EIO;
            return -1;
        }
        return QUserFileSave::Seam::readlink(path, buf, size);
    }

    Fault fault;
    int writes = 0;
    int renames = 0;
    int chowns = 0;
    int accessChecks = 0;
    int linkReads = 0;
    bool halfDone = false;
};

// Installs a seam for one scope.
class Scope
{
public:
    explicit Scope(Fault f) : seam(f) { QUserFileSave::setSeam(&seam); }
    ~Scope() { QUserFileSave::setSeam(nullptr); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
    Seam seam;
};

// Runs save in a forked child under a kill fault; true when the child was
// killed as planned (false: it ended some other way, e.g. the save never
// reached the seam).
inline bool killedDuring(Fault f, const std::function<void()> &save)
{
    const child::Outcome o = child::run([&] {
        Scope scope(f);
        save();
        return 0;
    });
    return !o.exited && o.signal == SIGKILL;
}

inline QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<absent>");
    return f.readAll();
}

// The entries of a folder other than the given names: a temporary file the
// save left behind.
inline QStringList leftovers(const QString &dir, const QStringList &expected)
{
    QStringList out;
    const QStringList all = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &e : all)
        if (!expected.contains(e))
            out << e;
    return out;
}

// A tmpfs of the given size mounted at a fresh folder under the working
// directory, unmounted at the end. ok() is false (and why() says why) when
// this process may not mount one: the caller then skips.
class SmallDisk
{
public:
    explicit SmallDisk(unsigned kib)
    {
        char templ[] = "smalldisk-XXXXXX";
        if (!mkdtemp(templ)) {
            reason = "mkdtemp failed";
            return;
        }
        where = QDir::current().absoluteFilePath(QString::fromLatin1(templ));
        const std::string opts = "size=" + std::to_string(kib) + "k,mode=0777";
        if (geteuid() != 0) {
            reason = "not root";
            return;
        }
        if (::mount("tmpfs", where.toLocal8Bit().constData(), "tmpfs", 0, opts.c_str()) != 0) {
            reason = std::string("mount refused: ") + std::strerror(errno);
            return;
        }
        mounted = true;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(where.toLocal8Bit().constData(), MNT_DETACH);
        QDir().rmdir(where);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool ok() const { return mounted; }
    const std::string &why() const { return reason; }
    QString path(const QString &name) const { return where + QLatin1Char('/') + name; }
    const QString &dir() const { return where; }

    // Fills the disk up to its last freeBytes with a file of its own.
    bool fillLeaving(qint64 freeBytes)
    {
        QFile filler(path(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'f');
        for (;;) {
            if (filler.write(block) != block.size() || !filler.flush())
                break;
        }
        filler.close();
        // Give back what the test asks to be free.
        const qint64 size = QFileInfo(filler).size();
        return filler.resize(size > freeBytes ? size - freeBytes : 0);
    }

private:
    QString where;
    bool mounted = false;
    std::string reason;
};

// Reads that fail after the first buffer (a device error part-way).
class ReadsFailAfterTheFirst : public QUserFileSave::Seam
{
public:
    long read(int fd, char *buf, unsigned long size) override
    {
        if (++reads > 1) {
            errno = EIO;
            return -1;
        }
        return QUserFileSave::Seam::read(fd, buf, size);
    }
    int reads = 0;
};

} // namespace savefault
