#pragma once
// The scheduled list sender of one channel: passes over the task's list once
// per cycle, sending every enabled entry through the device's send-one
// operation, entries frameInterval ms apart, a cycle every period ms,
// reqSendCnt cycles. Reports the run's start (status 2) and end (status 3);
// the device reports the frames, tagged 101. The list is kept in
// "setting/<device id>_AdvSend.ini"; the same format serves the user's list
// files.
//
// The task is shared by the GUI thread and the sender thread (which writes
// into the entries it sends), so every access goes through taskMutex.

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

#include "core/QUserCanMsg.h"
#include "core/QUserSendTask.h"
#include "traffic/QUserHeldChanges.h"

class QUserDevice;

class QUserAdvanceSend : public QThread
{
    Q_OBJECT
public:
    QUserAdvanceSend(const QString &devId, QUserDevice *device);
    ~QUserAdvanceSend() override;

    bool sendTaskSet(const QUserSendTask &task);
    // The failure mode of the task (0: a failed transmit ends the run).
    uint32_t errorModeGet() const;
    QUserSendTask sendTaskGet() const;
    QUserSendTask *sendTaskRef() { return &task; }
    bool sendStart();
    bool sendStop();
    bool isSending() const { return running.load(); }

    // False when the file is absent or could not be read. A file that
    // exists but could not be read (no permission, an I/O error) is told
    // once, naming it and why; when it is the list's own file, the exit
    // does not save over it (listUnreadGet()).
    bool configureLoad(const QString &path);
    bool configureSave(const QString &path);
    QString settingsPath() const;
    // Why the list's own file could not be read when it was loaded; empty
    // when it was read (or absent). While set, the exit leaves the file
    // alone: the list in memory is not the one the file holds.
    QString listUnreadGet() const { return listUnread; }
    // Whether the list (entries and run settings, as the exit would save
    // them) differs from what was taken from its own file at the start:
    // what the user would lose where that file is not saved over. Blanks
    // in the data are no change (the panel shows the bytes spaced and hands
    // them back without).
    bool listChanged() const;
    // Whether dropping the list now loses work of the user's: its own file
    // is not written over (held: not read whole at the start), the list
    // differs from what was taken from it, and the user has not yet said
    // what becomes of the list as it now is (listLossSettled()).
    bool listLossPending() const;
    // The user's word on the list as it now is: saved as another file, or
    // given up. It is asked about, and told at the end, no more unless it
    // changes again. (A held list the user did not change is not asked
    // about, and not told at the end: nothing of it was to be saved.)
    void listLossSettled();
    // A channel opened again after its adapter was lost goes on with the
    // list of its sender before (what it was taken from and what the user
    // said of it included); that sender first writes what it leaves into
    // the list's file (as its end would), then leaves it to this one.
    void listTakeOver(QUserAdvanceSend &before);

    // One "msg" line of the list file and back; false for a line that does
    // not hold exactly eight fields. Commas in a comment are stored as "，"
    // (full-width), since the format has no quoting.
    static QString entryToLine(const QUserCanMsg &m);
    static bool lineToEntry(const QString &line, QUserCanMsg &m);

    // Whether an entry is one the message editor could have made: an
    // identifier of 1 to 8 hexadecimal digits within 11 bits (standard) or
    // 29 bits (extended), protocol 0 to 2, flags 0 or 1, a remote frame only
    // on CAN and with length 0 and no data, a length of the protocol's list,
    // and data of exactly that many bytes in hexadecimal digits (blanks
    // allowed). Otherwise false with the reason in why.
    static bool entryCheck(const QUserCanMsg &m, QString *why = nullptr);

    // An entry of a list file that configureLoad refused: its line in the
    // file (from 1) and why.
    struct Refused {
        int line = 0;
        QString reason;
    };
    // The entries the last configureLoad refused (the others were loaded).
    QList<Refused> loadRefusedGet() const;

signals:
    void sendResultNotify(QString devId, QUserCanMsg msg);

protected:
    void run() override;

private:
    bool listSendNext();

    // Without it a copy taken while the sender thread writes into an entry
    // mixes two lists (and races on the texts' storage).
    mutable QMutex taskMutex;
    QUserSendTask task;
    QUserDevice *device = nullptr;
    QString devId;
    // Ticks of the run start and of the cycle start (platform/PlatTicks.h):
    // the schedule runs on the tick clock, which only moves forward, so a
    // step of the host's time of day changes nothing on the bus.
    uint64_t runStart = 0;
    uint64_t cycleStart = 0;
    int32_t entryIndex = 0;
    std::atomic<bool> stopRequest{false};
    uint32_t cyclesDone = 0;
    uint32_t cycleDue = 0;
    uint32_t sentInCycle = 0;
    uint32_t dueInCycle = 0;
    std::atomic<bool> running{false};
    QList<Refused> loadRefused;
    QString listUnread;
    // The run line of the own file as read (or last written), and as the
    // values taken from it are written: while the list's run values stay
    // as taken, a save of the own file writes the line as read, so that a
    // value the sender could not take stays in the file until the user
    // changes it.
    QString advLineRead;
    QString advLineTaken;
    // The list as taken from its own file (or last written to it) and as
    // the user last said what becomes of it, in the form listMeantNow()
    // gives.
    QUserHeldChanges held;
    QStringList listLines() const;
    // What the end of the list writes into its own file (a changed list,
    // or one of no file yet); a failure is noted for the notice at the end
    // when tellFailure is set.
    void fileLeave(bool tellFailure);
    // The list went on in the sender of a channel opened again.
    bool handedOver = false;
    // The file's lines as the exit would write them back, as the user
    // means them (blanks in the data are no change).
    QStringList listMeantNow() const;
    // Whether the list's own file is one the exit does not write over.
    bool listFileHeld() const;
};
