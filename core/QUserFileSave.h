#pragma once
// The one way the program replaces a file the user keeps (settings lists,
// channel settings, the baud table, projects, exports): the new content goes
// to a temporary file beside the target, every write is checked, the file is
// synced, and only then renamed over the old one. A full disk, a failed
// write or a kill at any point leaves the old file byte for byte (or, once
// the rename is done, the whole new one); never a cut or empty file.
//
// The file is replaced as the user keeps it: a name that is a symbolic link
// (or a chain of them) is followed and the file it ends at is replaced, in
// that file's own folder, the link staying as it was; a link that points at
// nothing gets its target created, as a write through the link always did.
// The old file's owner, group and mode are kept: where this process may not
// give the new file the old owner or group the save fails and the old file
// stays. A file this process may not write (read-only, another user's) is
// not written; root may, as a write in place always let it. A folder that
// does not let new files be made fails the save: the file is never written
// in place, where a full disk or a kill would cut it.
//
// Temporary files are named "." + name + ".orvane-save-XXXXXX" and held
// locked while in use; a later save of the same file removes those a kill
// left (sweepLeftovers() does it for a whole folder).
//
// The reading side: a text file's lines, with a last line that has no line
// end (the file was cut while being written in place by an older program, or
// by hand) held apart instead of being taken as an entry.
//
// Failures of saves nobody asked for at that moment (settings written at
// exit, a channel's settings) are kept so that the program can name them
// before it ends; a damaged file found at a load is told once per file.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QUserFileSave
{
public:
    // The system calls a save makes, replaceable by tests (a full disk at the
    // n-th write, a write failing half-way, a failed rename, a kill).
    class Seam
    {
    public:
        virtual ~Seam();
        // As ::write: bytes written, or -1 with errno set.
        virtual long write(int fd, const char *data, unsigned long size);
        // As ::fsync / ::close / ::rename: 0, or -1 with errno set (a
        // failed close has still released the descriptor, as ::close has).
        virtual int sync(int fd);
        virtual int close(int fd);
        virtual int rename(const char *from, const char *to);
        // As ::fchown, ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) and
        // ::readlink: 0 (a length for readlink), or -1 with errno set.
        virtual int chown(int fd, uid_t uid, gid_t gid);
        virtual int mayWrite(const char *path);
        virtual long readlink(const char *path, char *buf, unsigned long size);
    };
    // nullptr puts the system's calls back.
    static void setSeam(Seam *seam);

    // Replaces path with data whole, creating it when absent. False when it
    // could not: the old file (or its absence) is left as it was, no
    // temporary file stays, and why (when given) holds the reason in words.
    static bool writeWhole(const QString &path, const QByteArray &data, QString *why = nullptr);
    // The reason of this thread's last failed writeWhole, for the box that
    // tells a save the user asked for (callers between the box and the save
    // need not carry it).
    static QString lastFailure();

    // Why a save failed, as the box tells it.
    enum class Reason {
        None,
        NoSpace,         // the disk (or the user's quota) is full
        NoPermission,    // the file may not be written by this user
        FolderNotWritable, // the folder does not let this user make a file
        ReadOnlyFile,    // the file is the user's own but marked read-only
        ReadOnlyFs,      // the file system is mounted read-only
        IoError,         // the device failed a read or a write
        FolderMissing,   // the folder (or the name's folder) is not there
        OwnerNotKept,    // the file's owner or group could not be kept
        NotAFile,        // the name is a folder or another non-file
        LinkLoop,        // the links of the name do not end
        Other,           // anything else: the system's text tells it
    };
    struct Failure {
        Reason reason = Reason::None;
        int error = 0;      // errno of the failed call, 0 when none
        QString path;       // the absolute name of the file that was to be written
        QString system;     // the system's text (what lastFailure() gives)
    };
    // This thread's last failed writeWhole (reason None after none).
    static Failure lastFailureInfo();
    // The reason in the user's language, with the system's text beside it
    // where the reason alone does not tell it.
    static QString reasonText(const Failure &failure);
    // The text of the box that tells a failed save: "保存失败!", the whole
    // absolute name and the reason in the user's language. With why given
    // and not this thread's last failure, why is shown as the reason.
    static QString failedSaveText(const QString &path);
    static QString failedSaveText(const QString &path, const QString &why);
    // The same for a failure carried from the thread that saved.
    static QString failedSaveText(const Failure &failure);

    // Removes, in dir, the temporary files a killed save of this program
    // left: those of the present naming (any file, or only name's when name
    // is given) that no save holds; with oldNaming, also the files a save
    // made before the present naming ("<file>.XXXXXX" beside an existing
    // file of that name, owned by this user, the six characters mixing
    // upper and lower case and digits as mkstemp's do), which only the
    // program's own working folder may be trusted to hold. The number
    // removed.
    static int sweepLeftovers(const QString &dir, const QString &name = QString(), bool oldNaming = false);
    // The file a name ends at after following its symbolic links ("" when
    // they loop or one cannot be read; a dangling link gives its target).
    static QString resolveLinks(const QString &path, int *error = nullptr);

    // A save that happened on its own (at exit, a channel's settings)
    // failed: logged now and kept for takeUnsaved(), with the whole name and,
    // when why is this thread's last failure, the reason in the user's
    // language.
    static void noteUnsaved(const QString &path, const QString &why);
    // The failures noted since the last call, one "path: why" each.
    static QStringList takeUnsaved();

    // A file found damaged at a load (cut, empty where it must hold
    // something, a line that does not parse): logged as a warning naming the
    // file by its whole name, once per file and process. True the first
    // time.
    static bool noteDamaged(const QString &path, const QString &what);
    // A file that exists but could not be read at all (why: the system's
    // reason), so that nothing of it was taken and the program leaves it as
    // it is: noted as noteDamaged does, "path: 无法读取(why)", told as such.
    static bool noteUnreadable(const QString &path, const QString &why);
    // Called with each first note of a damaged or unreadable file (from the
    // thread that loaded it), so that the program can tell the user; none by
    // default.
    using DamagedListener = void (*)(const QString &path, const QString &what, bool unreadable);
    static void setDamagedListener(DamagedListener listener);
    // The damaged-file notes since the last call, one "path: what" each.
    static QStringList takeDamaged();

    // The lines of a text file as UTF-8, line ends (LF or CR LF) removed.
    // A last line without a line end is not among them: cutTail is then
    // set. False when the file cannot be opened.
    static bool readLines(const QString &path, QStringList *lines, bool *cutTail = nullptr);
};
