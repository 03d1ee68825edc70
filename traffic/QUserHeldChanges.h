#pragma once
// What the user would lose of settings whose own file this run does not
// write over (held: not read whole at the start, see core/QUserFileSave.h).
// The owner hands its settings in one form, as the user means them (what
// the panel showing them hands back untouched, so that a text the panel
// only rewrites is no change), and this judges them:
//  - changed: they differ from what was taken from the file;
//  - settled: they are as they were when the user last said what becomes
//    of them (saved as another file, or given up);
//  - pending: held, changed and not settled. Only then is the user asked
//    before a way out drops them; a held file whose settings were not
//    changed is no loss, and nothing to tell at the end either.
// One rule for every sender of a channel (the advanced send list, the basic
// send settings).
//
// The picture a sender keeps of its own file (what changed() compares
// against, and the file-form values its saves merge by) is the file as this
// program last read or wrote it, never an older one: every write of the own
// file that succeeds renews it with what was written (written()), whoever
// asked for the write (the end of a channel, a take-over, a save the user
// picked that very file for). A channel opened again goes on with its
// sender before's picture only after that sender has written what it
// leaves, so a value set back afterwards, or a row deleted, differs from
// the file and is written.

#include <QFileInfo>
#include <QStringList>

class QUserHeldChanges
{
public:
    // The settings as taken from their own file (or the defaults that
    // stand for a file not read).
    void taken(const QStringList &meant) { loaded = meant; }
    // The settings as a write of their own file just put them there: from
    // now on the picture later writes compare against.
    void written(const QStringList &meant) { loaded = meant; }
    // Whether a save to path writes the own file (however the name is
    // given: relative, absolute, through a link).
    static bool isOwnFile(const QString &path, const QString &own)
    {
        const QFileInfo a(path);
        const QFileInfo b(own);
        if (a.absoluteFilePath() == b.absoluteFilePath())
            return true;
        const QString ca = a.canonicalFilePath();
        return !ca.isEmpty() && ca == b.canonicalFilePath();
    }
    bool changed(const QStringList &meant) const { return meant != loaded; }
    bool settled(const QStringList &meant) const { return settledSet && meant == settledAs; }
    bool pending(bool held, const QStringList &meant) const { return held && changed(meant) && !settled(meant); }
    // The user's word on the settings as they now are.
    void settle(const QStringList &meant)
    {
        settledAs = meant;
        settledSet = true;
    }

private:
    QStringList loaded;
    QStringList settledAs;
    bool settledSet = false;
};
