#pragma once
// The reading of a DBC file: the user's to see and to change, as in a text
// editor. Both DBC windows show the reading in use (DbcEncodingStatus) and
// read the file again, at any time, by kemsig's own rule or as UTF-8, GBK
// or code page 1252. Where a load tells a doubt or bytes it could not
// decode, the window offers the other readings, each with what it reads
// otherwise (DbcReadingSurvey), led by one that reads right every text the
// reading in use read right and mends the rest, where there is one, and
// else by kemsig's own rule.
//
// The user's word holds for one file as it was when it was given: a
// reading chosen, or "keep" (the question is not asked again), is kept in
// the program's settings ("sys.ini", the key dbcEncoding_<hash of the
// path>), never in the file, with the file's size and the hash of its
// content. A file whose size or content differs now is read by the rule
// again and the choice is offered again. Back to the rule removes the key;
// every write drops the keys of files that are gone, and the keys beyond
// the kMaxKeys last given.

#include <QString>

#include "dbc/DbcReadingSurvey.h"
#include "kemsig/include/kemsig.h"

class QWidget;

namespace DbcEncodingChoice {

// kemsig's own rule.
constexpr int kAuto = -1;
// Keys kept at most.
constexpr int kMaxKeys = 64;

// The user's word for a file, as the settings hold it and the file on disk
// is now.
struct Stored {
    int encoding = kAuto; // the reading chosen: KDBC_ENCODING_UTF8, _GBK or _CP1252; kAuto none
    bool kept = false;    // "keep" the rule's reading was answered (encoding kAuto)
    // A word was given for the file as it was then, and it has changed
    // since (or the word tells no size and hash): the rule reads it again.
    bool changed = false;
    QString was; // the name of that word ("GBK", "UTF-8", "CP1252" or the keep)
};
Stored stored(const QString &path);
// Keeps the reading chosen for the file as it is now (kAuto: back to the
// rule, the key removed). False when the settings file could not be
// written (the choice then holds for this run).
bool store(const QString &path, int encoding);
// Keeps the rule's reading for the file as it is now: the question is not
// asked again while it is unchanged.
bool storeKeep(const QString &path);
// The settings key of the file's word.
QString key(const QString &path);

// The name the windows give a reading ("自动识别" for kAuto).
QString readingName(int encoding);

// The reading the offer after a load by the rule leads with: one that
// reads every text right the rule read right and mends what it could not
// decode, where the survey finds one; else the rule's own (kAuto).
int lead(const DbcLoadReport &r, const DbcReadingSurvey::Survey &s);

enum Answer {
    Keep = 0,  // nothing to do: the load stands
    Reload = 1 // the choice changed: load the file again
};
// After a load of path that was read in `used` (kAuto: by the rule): the
// window's note of the load in a box, with the offer of the other readings
// where the load tells a doubt or bad bytes or the file changed since a
// word given for it (unless "keep" holds for it), or, for a reading the
// user has just picked (`picked`) that reads texts otherwise than the
// rule, that warning with the way back. Keeps the user's answer.
Answer afterLoad(QWidget *parent, const QString &path, const DbcLoadReport &r, int used, const Stored &was,
                 const DbcReadingSurvey::Survey &s, bool picked);

// What the load job is to survey: nothing, the other readings where the
// load tells a doubt or bad bytes, or every other reading whatever it tells.
enum SurveyWanted { SurveyNone = 0, SurveyInDoubt = 1, SurveyAlways = 2 };
SurveyWanted surveyWanted(const Stored &was, int used, bool picked);
// Whether a load with that report runs the survey asked for.
bool surveyDue(SurveyWanted wanted, const DbcLoadReport &r);

} // namespace DbcEncodingChoice
