#pragma once
// The one way the program reads and replaces a file the user keeps (settings
// lists, channel settings, the baud table, projects, exports).
//
// Reading. Every load goes through readFile() (or readLines() on top of it)
// and comes to one of four states:
//  - absent: no file of that name (a link that points at nothing too);
//  - whole: every byte was read;
//  - damaged: read, but a cut last line (no line end) or lines the caller
//    could not parse were left out; a fragment is never taken as a value;
//  - not read: it exists but its bytes could not be had (no permission, an
//    I/O error at any read, not a regular file such as a folder or a FIFO).
//    Nothing of it is taken, not even what came before the failing read.
//    It is opened without blocking and its kind checked on the descriptor,
//    so a FIFO or a device is refused at once and never waited on.
// A file not read whole (damaged or not read) is told once per process,
// naming it by its whole name, and is held: writeWhole() replaces it only
// on the user's word, given for that file with allowSave() by the place
// that had it (a box that told the user the file was not read and asked,
// a save chooser in which the user picked that very name, a yes in the
// box at exit). The word is good for the one save that follows. No other
// save replaces it, whoever calls: not a default written at start-up, not
// a setter, not a dialog's OK without such a box, not a save at exit
// nobody asked about. So what this run holds never takes the place of
// what it could not read without the user saying so.
//
// Writing. writeWhole() puts the new content in a temporary file beside the
// target, checks every write, syncs the file, renames it over the old one
// and syncs the folder. A full disk, a failed write or a kill at any point
// leaves the old file byte for byte (or, once the rename is done, the whole
// new one); never a cut or empty file. A failed sync of the folder is a
// failure: the new file is in place but may not survive a power loss, and
// the save says so.
//
// The file is replaced as the user keeps it: a name that is a symbolic link
// (or a chain of them) is followed and the file it ends at is replaced, in
// that file's own folder, the link staying as it was; a link that points at
// nothing gets its target created, as a write through the link always did.
// The old file's owner, group, mode and extended attributes (its ACL is one
// of them) are carried over: where one cannot be the save fails and the old
// file stays. A file with more than one name (hard links) is not replaced:
// a rename would leave the other names on the old content, and writing in
// place could leave it cut; the save fails and says why. A file this process
// may not write (read-only, another user's) is not written; root may, as a
// write in place always let it. A folder that does not let new files be made
// fails the save: the file is never written in place.
//
// Temporary files are named "." + name + ".orvane-save-XXXXXX" and held
// locked (flock) from their making to their rename: made without a name,
// locked, and only then named, so that no sweep ever takes a live save's
// file (where the file system cannot make a file without a name, it is
// made named and locked right after, and made again if a sweep took it); a name too long for
// that has its middle shortened ("~" and a hash of the whole name stand for
// what was cut) so that any name the file system takes can be saved. Only
// files of that marked naming that no live save holds, regular files with
// one name, are ever removed as leftovers; a later save of the same file
// removes those a kill left (sweepLeftovers() does it for a whole folder).
//
// Failures of saves nobody asked for at that moment (settings written at
// exit, a channel's settings) are kept so that the program can name them
// before it ends.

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
        // As ::fsync of the folder after the rename.
        virtual int syncFolder(int fd);
        // As ::llistxattr / ::lgetxattr of the old file and ::fsetxattr of
        // the new one.
        virtual long listAttributes(const char *path, char *list, unsigned long size);
        virtual long getAttribute(const char *path, const char *name, void *value, unsigned long size);
        virtual int setAttribute(int fd, const char *name, const void *value, unsigned long size);
        // As ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600): the
        // temporary file made without a name, locked before it gets one.
        virtual int openUnnamed(const char *dir);
        // As ::open(path, O_RDONLY | O_CLOEXEC) of a temporary file made
        // named (where the file system makes none without a name), for the
        // lock that keeps sweeps off it (a sweep may take the file between
        // its making and this open).
        virtual int openLock(const char *path);
        // The reading side: as ::open(path, O_RDONLY | O_NONBLOCK |
        // O_CLOEXEC | O_NOCTTY) and ::read.
        virtual int openRead(const char *path);
        virtual long read(int fd, char *buf, unsigned long size);
    };
    // nullptr puts the system's calls back.
    static void setSeam(Seam *seam);

    // Replaces path with data whole, creating it when absent. False when it
    // could not: the old file (or its absence) is left as it was, no
    // temporary file stays, and why (when given) holds the reason in words.
    // A file held (not read whole at a load) is replaced only after
    // allowSave() gave the user's word for it (see above); without it the
    // save fails with Reason::NotReadWhole and the file stays as it is.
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
        NotReadWhole,    // the file was not read whole at its load: kept
        HardLinked,      // the file has more than one name
        AttributesNotKept, // its extended attributes (or ACL) could not be kept
        FolderNotSynced, // the new file is in place, its folder not synced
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
    // left: those of the marked naming (any file's, or only name's when name
    // is given) that are regular files with one name and that no live save
    // holds. Nothing else, whatever it is called. The number removed.
    static int sweepLeftovers(const QString &dir, const QString &name = QString());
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

    // A file found damaged at a load (cut, a line that does not parse):
    // logged as a warning naming the file by its whole name, once per file
    // and process, and held (see above) unless hold is false (a file that
    // held nothing, such as an empty one). True the first time.
    static bool noteDamaged(const QString &path, const QString &what, bool hold = true);
    // A file that exists but could not be read at all (why: the system's
    // reason), so that nothing of it was taken and the program leaves it as
    // it is: noted as noteDamaged does, "path: 无法读取(why)", told as such,
    // and held.
    static bool noteUnreadable(const QString &path, const QString &why);
    // What a load found wrong with a file it read, in the user's language
    // (count: the lines refused).
    enum class Damage { Empty, LastLineCut, EndMissing, LinesRefused, NoSettingsLine };
    static QString damageText(Damage damage, int count = 0);
    // A reason told for a load (noteDamaged, noteUnreadable, readFile's why)
    // in the language now installed: a file read before the language was
    // known (the settings that name it) is told in the user's language.
    static QString inLanguage(const QString &what);
    // True while a save without the user's word may not replace the file.
    static bool isHeld(const QString &path);
    // What its load found, as it was told ("" when not held).
    static QString heldWhy(const QString &path);
    // True when a held file's last load took nothing of it (it could not be
    // read); false when its whole parts were taken (a damaged file) or it
    // is not held.
    static bool heldUnread(const QString &path);
    // The user's word for a held file: a box told them it was not read
    // whole and they said yes, they picked that name in a save chooser, or
    // they said yes at exit. Good for the next writeWhole() of that file
    // (by the name its links end at), whether it succeeds or not; a save
    // that succeeds ends the hold. Nothing for a file not held.
    static void allowSave(const QString &path);
    // Called with each first note of a damaged or unreadable file (from the
    // thread that loaded it), so that the program can tell the user; none by
    // default.
    using DamagedListener = void (*)(const QString &path, const QString &what, bool unreadable);
    static void setDamagedListener(DamagedListener listener);
    // The damaged-file notes since the last call, one "path: what" each.
    static QStringList takeDamaged();

    // What a load found.
    enum class ReadState { Absent, Whole, Damaged, NotRead };
    struct Read {
        ReadState state = ReadState::Absent;
        QByteArray bytes; // every byte when whole; nothing otherwise
        int error = 0;    // errno of the failed call when not read (0: not a regular file)
        QString why;      // when not read: the reason in the user's language
    };
    // Why a file could not be read (the errno of the failed call, 0 for a
    // name that is no regular file), in the user's language.
    static QString readReasonText(int error);
    // Reads the file by the rule above (absent, whole or not read; a file
    // not read is told and held here).
    static Read readFile(const QString &path);
    // The same read, neither told nor held: the look at a file as it is
    // now that a save merging into it takes (its load was told already).
    static Read readAgain(const QString &path);
    // The whole lines of a text file as UTF-8, line ends (LF or CR LF)
    // removed. A last line without a line end is not among them: cutTail is
    // then set and the file told as damaged and held. False when the file is
    // absent or not read. info, when given, gets the state (damaged for a
    // cut last line), and the reason of a file not read; not the bytes.
    static bool readLines(const QString &path, QStringList *lines, bool *cutTail = nullptr, Read *info = nullptr);
};
