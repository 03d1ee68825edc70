#pragma once
// Recordings whose writers still hold frames when the program leaves: a
// recording's stop returns at once and its writer goes on putting what a
// slow disk held back into the file. Before the program ends, the user is
// told which files still wait for how many frames and chooses: wait (a
// progress dialog follows the frames still to write, and its cancel gives
// them up) or give them up now. Failures of writers no window was left to
// tell are told here too. Every question and box goes through QUserPrompt.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <chrono>

class QWidget;

class QUserRecordDrain
{
    Q_DECLARE_TR_FUNCTIONS(QUserRecordDrain)

public:
    // One line per writer still running: its channel, its file and the
    // frames not yet in it (languageCode as the main window's).
    static QStringList pendingLines(quint8 languageCode);

    // Program exit, after the last window went: waits up to quickWait for
    // the writers to end on their own (a working disk), then asks; true
    // when every frame reached its file, false when the user gave some up
    // (or none of them could be written: failures are told in boxes).
    static bool atExit(quint8 languageCode, std::chrono::milliseconds quickWait = std::chrono::milliseconds(500));

    // Tells, in one box each, the failures of writers that ended with no
    // window left to tell them (QUserRecordWriter's late failures not yet
    // handed to a sink). Returns how many there were.
    static int tellUnsentFailures(quint8 languageCode);
};
