#pragma once
// The periodic sender of one channel: sends perSendCnt copies of one frame
// (a batch) every period milliseconds, reqSendCnt batches in all, on a thread
// of its own, through the device's send-list operation. It reports only the
// run's start (status 0) and end (status 1); the device reports the frames.
// The task is kept in "setting/<device id>_BasicSend.ini".
//
// The task is shared by the GUI thread (hand-over, copy out) and the sender
// thread (tick counter, identifier increment), so every access goes through
// taskMutex.

#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

#include "core/QUserCanMsg.h"
#include "core/QUserSendTask.h"
#include "traffic/QUserHeldChanges.h"

class QUserDevice;

class QUserBasicSend : public QThread
{
    Q_OBJECT
public:
    QUserBasicSend(const QString &devId, QUserDevice *device);
    ~QUserBasicSend() override;

    bool sendTaskSet(const QUserSendTask &task);
    // A copy of the task, taken under the task lock.
    QUserSendTask sendTaskGet() const;
    // The task in place (the caller edits it while no run is under way).
    QUserSendTask *sendTaskRef() { return &task; }
    // The frame's protocol code (0 CAN, 1 CAN FD, 2 with bit-rate switch),
    // written under the task lock: the send panel changes it while a run
    // may be under way.
    bool protocolSet(uint8_t protocol);
    bool sendStart();
    bool sendStop();
    bool isSending() const { return running.load() || isRunning(); }

    bool configureLoad(const QString &devId);
    bool configureSave();
    // The settings in the form of their own file, written to path: a copy
    // the user can put in the place of that file. To the own file
    // (settingsPath()) only the keys that differ from what was taken from
    // it are written, merged into the file as it is then.
    bool configureSave(const QString &path);
    // Why the last configureSave failed; empty after a success.
    const QString &configureSaveError() const { return saveWhy; }
    QString settingsPath() const;

    // The settings as the user means them: what the send panel hands back
    // at Send when nothing in it was edited (the identifier as a number,
    // the data without blanks fitted to a length of the panel's list, the
    // protocol and the remote flag as the panel can show them). A Send
    // with no edit therefore changes nothing.
    static QStringList taskMeant(const QUserSendTask &task);
    // Whether the settings differ, so judged, from what was taken from
    // their own file (or the defaults that stood for it).
    bool taskChanged() const;
    // Whether dropping the settings now loses work of the user's: their
    // own file is held (not read whole at the start, so not written over),
    // they changed, and the user has not yet said what becomes of them as
    // they now are (taskLossSettled()).
    bool taskLossPending() const;
    // The user's word on the settings as they now are: saved as another
    // file, or given up. No notice of them at the end then, unless they
    // change again.
    void taskLossSettled();
    // A channel opened again after its adapter was lost goes on with the
    // settings of its sender before (what they were taken from and what the
    // user said of them included); that sender first writes what it leaves
    // into their file (as its end would), then leaves them to this one.
    void taskTakeOver(QUserBasicSend &before);

signals:
    void sendResultNotify(QString devId, QUserCanMsg msg);

protected:
    void run() override;

private:
    bool msgSendNext();

    // Without it a copy taken while the sender thread steps the identifier
    // mixes two tasks' fields (and races on the texts' storage).
    mutable QMutex taskMutex;
    QUserSendTask task;
    QUserDevice *device = nullptr;
    QString devId;
    QString savedId;
    // Tick of the start (platform/PlatTicks.h): the schedule runs on the
    // tick clock, which only moves forward, so a step of the host's time of
    // day (a user setting it, a time sync) neither floods the bus nor
    // stalls the run.
    uint64_t startTime = 0;
    uint32_t framesSent = 0;
    uint32_t framesDue = 0;
    // Atomic: set by the GUI thread, read by the sender thread between
    // batches; a plain flag may be read once and never again.
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> running{false};
    // The settings as taken from their own file (or last written to it)
    // and as the user last said what becomes of them, in the form
    // taskMeant() gives.
    QUserHeldChanges held;
    // The keys and values of the own file as the settings were taken from
    // it (the defaults for a value not taken), or as they were last written
    // to it, in the file's form.
    QMap<QString, QString> fileTaken;
    QString saveWhy;
    static QMap<QString, QString> fileValues(const QUserSendTask &task);
    // taskMeant() of the task, with the identifier the run started from
    // while a run steps it.
    QStringList taskMeantNow() const;
    // What the end of the settings writes into their own file (changed
    // settings, or those of no file yet); a failure is noted for the notice
    // at the end when tellFailure is set.
    void fileLeave(bool tellFailure);
    // The settings went on in the sender of a channel opened again.
    bool handedOver = false;
};
