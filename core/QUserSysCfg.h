#pragma once
// The process-wide store of the program's global settings, kept in
// "setting/sys.ini" (QSettings INI format, keys in the general section).
// Every key is held in memory.
//
// Reading: by the one rule of QUserFileSave (readFile: the same reader, the
// same reasons, the same fault seam as every file the user keeps); the
// bytes are parsed in memory (QUserIniText), nothing copied elsewhere. A
// file absent is made with "Company" = "KEM". A file that cannot be read
// (an error, not a regular file) is told, nothing of it taken, and held. A
// damaged one (empty, a last line without its line end, lines the reader
// refuses, cut after this store's mark) is told, and only its whole lines
// are taken: the fragment of a cut line is never a value. A cut one is held
// too; an empty one, or one with lines the reader refuses (kept byte for
// byte by every write), loses nothing by a write and is not.
//
// Writing: every change is written through at once. Under an exclusive lock
// (flock) on the folder that holds the file, the file is read as it is now, the
// keys this store changed are merged into it (every other key, line and
// comment kept as they are, the fragment of a cut line dropped) and the
// whole file is replaced through the one save path. So two programs keep
// each other's changes. A file held (not read whole at the start) is
// replaced only on the user's word (QUserFileSave::allowSave, given by the
// box at exit): no setter, no default written at start-up replaces it. A
// file that cannot be read at that moment is not written (the setter says
// false); one taken away is written again with what this store last read
// or wrote. A setter that says true has its value in the file as it is
// now, whatever another program did: the file is the judge, never what
// this store holds. One that says false left the file as it was, and the
// running program goes on with the new value.
//
// A key the file already holds at the value set is not written again. A
// setter is a value the user changed or picked: windows and dialogs store
// through QUserSettingPicks, which calls it for those fields only, never
// for the others they show (another instance may have changed those). A
// default (setDefault) is written only where the file has no value for its
// key, and a yes at exit for a file held writes the user's changes only.
//
// The file written begins and ends with the same mark line, so that a
// start can tell a cut one. Use it from the GUI thread only.

#include "core/QUserFileSave.h"
#include "core/QUserIniText.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class QUserSysCfg
{
public:
    // Builds and loads the store on the first call; later calls return the
    // same object. The store lives until the process exits.
    static QUserSysCfg *instance();
    // The store instance() built, or nullptr when none was built yet (the
    // exit's notice asks without building one).
    static QUserSysCfg *existing();

    // Loads "setting/sys.ini" under the current working directory, creating
    // it with "Company" = "KEM" when it does not exist. Public so that a
    // private store can be built (tests); the program uses instance().
    QUserSysCfg();
    ~QUserSysCfg();
    QUserSysCfg(const QUserSysCfg &) = delete;
    QUserSysCfg &operator=(const QUserSysCfg &) = delete;

    // Cached text; a null string when the key is absent.
    QString getString(const QString &key) const;
    // False (nothing changes) when key or value is empty. False too when the
    // file could not be written: the value is then held for this run only.
    bool setString(const QString &key, const QString &value);
    // Removes the key from the store and from the file (written through as
    // a setter is). False when the file could not be written: the key is
    // then gone for this run only.
    bool remove(const QString &key);
    // The keys held now that begin with prefix, sorted.
    QStringList keysWithPrefix(const QString &prefix) const;
    // -1 when absent; otherwise the cached text as decimal (0 when no number).
    int getInt(const QString &key) const;
    bool setInt(const QString &key, int value);
    // The program's own value for a key it found without one: taken for
    // this run when the key has no value here, and written only where the
    // file has none (never over a value the file holds). True when the key
    // had a value here or the file has one now.
    bool setDefault(const QString &key, const QString &value);
    bool setIntDefault(const QString &key, int value);
    // Writes the user's changes not yet in the file (after the user's word
    // for a file held at the start); the defaults the run took are not
    // written. False when it could not.
    bool writeUnsaved();
    // A number that sizes memory, sets a count, a period or a time-out: the
    // cached text when it is a whole number in [lo, hi]; def when the key is
    // absent, and def with a log line when the text is anything else.
    int getIntBounded(const QString &key, int lo, int hi, int def) const;
    // Byte arrays bypass the cache in both directions.
    QByteArray getByteArray(const QString &key) const;
    bool setByteArray(const QString &key, const QByteArray &value);
    // A splitter state: the byte array when its size list fits in it, else
    // empty (and a log line), so that the caller lays out its defaults.
    QByteArray getSplitterState(const QString &key) const;

    // Reads "setting/sys.ini" of the current working directory afresh,
    // forgetting every cached key (tests start from an empty store this way).
    void reload();

    void createDefault();
    bool writeValue(const QString &key, const QString &value);

    // Between holdWrites() and releaseWrites() (nested calls count) the
    // changes are kept and the file is written once, at the last release: a
    // window that stores its settings as it closes waits for the disk once,
    // not once a key. The setters answer true meanwhile; a key the final
    // write could not keep is written again when set again.
    void holdWrites();
    // False when the file could not be written.
    bool releaseWrites();

    // Path of the file the store keeps (absolute).
    QString filePath() const { return path; }

    // The keys whose last change is not in the file (the write failed, or
    // the file could not be read at the start and is left alone), sorted:
    // the changes of this run's user, never the defaults the run took.
    QStringList unsavedKeys() const;
    // Notes the keys of unsavedKeys() for the program's notice before it
    // ends (QUserFileSave::noteUnsaved, with the file and unsavedText()).
    void unsavedNote();
    // Why the keys of unsavedKeys() were not kept, in the current language:
    // the reason (a failed save's, or the file that could not be read) and
    // the settings by the labels the user knows them by.
    QString unsavedText() const;
    // The labels the user knows the keys of unsavedKeys() by, joined.
    QString unsavedLabels() const;

    // The line the file begins and ends with when this store wrote it. A
    // file that begins with it and does not end with it was cut; files of
    // earlier versions have none and are judged by their last line and
    // their syntax alone.
    static const char kWholeMark[];

private:
    void load();
    // Merges the pending keys into the file as it is now and replaces it
    // whole, under the lock. False (why set) when it could not.
    bool store(QString *why);
    bool changed(const QString &key, const QVariant &value);
    // Writes the store through for a key just set, or holds it for the last release.
    bool writeThrough(const QString &key);
    static QByteArray markLine();

    QMap<QString, QVariant> values;
    QHash<QString, QString> cache;
    // Keys changed by this store and not yet written.
    QSet<QString> pending;
    // Of those, the keys removed (gone from the file at the next write).
    QSet<QString> removals;
    // Of those, the program's defaults: written only where the file has none.
    QSet<QString> defaults;
    // Keys set while writes are held, and how deep the holds go.
    QSet<QString> held;
    int holds = 0;
    QString path;
    // The file as this store last read or wrote it.
    QUserIniText known;
    QStringList unsaved;
    // Why the last write failed: the file could not be read (its errno,
    // -1 when it is no regular file), or the save's failure.
    struct Failure {
        int readError = 0;
        QUserFileSave::Failure save;
    };
    Failure failure;
};
