#pragma once
// The other reading of a DBC file whose encoding is in doubt. Where a load
// tells a doubt (DbcLoadReport::nEncodingDoubtLine) or bytes it could not
// decode (nBadBytes), the DBC windows offer
// to read the file in the other encoding; the user's choice holds for that
// file (by its absolute path) from then on, kept in the program's settings
// ("sys.ini", one key per file), never in the file itself. A file read in a
// chosen encoding that tells trouble (bytes it cannot decode, lines not
// read, a doubt) offers the way back to kemsig's own rule.

#include <QString>

#include "kemsig/include/kemsig.h"

class QWidget;

namespace DbcEncodingChoice {

// The encoding chosen for the file at path: KDBC_ENCODING_UTF8, _GBK or
// _CP1252; -1 for none (kemsig's own rule).
int stored(const QString &path);
// Keeps the choice for that file (-1: back to kemsig's own rule). False
// when the settings file could not be written (the choice then holds for
// this run).
bool store(const QString &path, int encoding);
// The settings key of the file's choice.
QString key(const QString &path);

// The other reading of a load read by kemsig's own rule: -1 when the load
// tells neither a doubt nor bytes it could not decode; else GBK for a file
// read as UTF-8, UTF-8 for one read as GBK, GBK for one read as code page
// 1252.
int otherReading(const DbcLoadReport &r);

enum Answer {
    Keep = 0,  // nothing to do: the load stands
    Reload = 1 // the choice changed: load the file again
};
// After a load of path that was read in `used` (-1: by kemsig's rule): the
// window's note of the load (DbcLoadNote::windowText) in a box, with the
// offer of the other reading where the load tells a doubt, or of kemsig's
// own rule where a chosen reading tells trouble. Keeps the user's choice.
Answer afterLoad(QWidget *parent, const QString &path, const DbcLoadReport &r, int used);

} // namespace DbcEncodingChoice
