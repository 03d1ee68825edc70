#pragma once
// The one way the program replaces a file the user keeps (settings lists,
// channel settings, the baud table, projects, exports): the new content goes
// to a temporary file beside the target, every write is checked, the file is
// synced, and only then renamed over the old one. A full disk, a failed
// write or a kill at any point leaves the old file byte for byte (or, once
// the rename is done, the whole new one); never a cut or empty file.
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
        // As ::fsync / ::rename: 0, or -1 with errno set.
        virtual int sync(int fd);
        virtual int rename(const char *from, const char *to);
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

    // A save that happened on its own (at exit, a channel's settings)
    // failed: logged now and kept for takeUnsaved().
    static void noteUnsaved(const QString &path, const QString &why);
    // The failures noted since the last call, one "path: why" each.
    static QStringList takeUnsaved();

    // A file found damaged at a load (cut, empty where it must hold
    // something, a line that does not parse): logged as a warning naming the
    // file, once per file and process. True the first time.
    static bool noteDamaged(const QString &path, const QString &what);
    // Called with each first note of a damaged file (from the thread that
    // loaded it), so that the program can tell the user; none by default.
    using DamagedListener = void (*)(const QString &path, const QString &what);
    static void setDamagedListener(DamagedListener listener);
    // The damaged-file notes since the last call, one "path: what" each.
    static QStringList takeDamaged();

    // The lines of a text file as UTF-8, line ends (LF or CR LF) removed.
    // A last line without a line end is not among them: cutTail is then
    // set. False when the file cannot be opened.
    static bool readLines(const QString &path, QStringList *lines, bool *cutTail = nullptr);
};
