#pragma once
// Small settings files in "setting/". Two independent parts:
//  - single-valued: one value per key, ordered by key; each line is
//    key "," value "," key+value (the third field checks the first two),
//    CR LF; written only when the file's content differs.
//  - multi-valued: any number of values per key; each line is key "," value,
//    CR LF; written every time. A key's values are kept newest first, and
//    the keys stand in the order they came: the order of the file for the
//    keys a load read, then the keys added since, in the order of their
//    first value. So a file loaded and saved again unchanged is the same
//    bytes, in every run (never the order of a hash, which changes from
//    process to process).
// Files are read and written by QUserFileSave's rules: a load tells absent
// from not read (loadState()); a file not read whole is not replaced by a
// save of this class (it is held there).
//
// A window's own settings file (several instances may run, each with the
// file open) is kept by the pick rule of the settings: markShown() takes
// the values set now as what this window shows, and saveChanged() writes
// only the keys whose value differs from that, merged into the file as it
// is at that moment, under the folder's lock. What is written counts as
// shown from then on, so a later save writes a key again only when it was
// changed again; a field this user left alone never carries an old value
// back over another instance's change.

#include "core/QUserFileSave.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

class FileKeyValue
{
public:
    FileKeyValue();

    bool setValue(const QString &key, const QString &value);
    bool getValue(const QString &key, QString &value) const;
    bool clear();
    // False when the file is absent or could not be read (loadState() says
    // which).
    bool load(const QString &path);
    QUserFileSave::ReadState loadState() const { return lastLoad.state; }
    // Why the last load could not read its file (in the user's language).
    const QString &loadWhy() const { return lastLoad.why; }
    // True when the file is up to date afterwards; false when it had to be
    // written and could not be (the old file is then kept whole, and
    // saveError() says why).
    bool save(const QString &path);
    // The pick rule (see above). saveChanged is true when nothing was to be
    // written or the changed keys are in the file now; false when the file
    // could not be read at that moment or not written (saveError() says
    // why), the keys then staying changed for the next save.
    void markShown();
    bool saveChanged(const QString &path);
    // True when the file on disk now was read whole and holds no line (a
    // save cut before it began): nothing in it can be lost, so the next
    // save makes it whole without asking (told once at its load).
    static bool holdsNothing(const QString &path);
    bool isFileChanged(const QString &path) const;
    static bool checkLine(const QString &key, const QString &value, const QString &check);
    // Reads one single-valued line. The key is the first field; the rest of
    // the line must be value "," key value, which fixes the value's length,
    // so a value holding "," survives.
    static bool parseLine(const QString &line, QString &key, QString &value);

    bool addMultiValue(const QString &key, const QString &value);
    bool getMultiValue(const QString &key, QStringList &values) const;
    bool clearMultiValue();
    bool removeMultiValue(const QString &key);
    bool loadMulti(const QString &path);
    // Replaces the file whole or not at all, as save().
    bool saveMulti(const QString &path);
    // Why the last save or saveMulti failed; empty after a success.
    const QString &saveError() const { return lastError; }

    const QMap<QString, QString> &singleValues() const { return single; }

private:
    QString source; // file name of the last load, for the read watch
    QString lastError;
    QUserFileSave::Read lastLoad;
    QMap<QString, QString> single;
    QMap<QString, QString> shown; // markShown's values, and those written since
    QMultiHash<QString, QString> multi;
    QStringList multiOrder; // multi's keys, in the order they came
};
