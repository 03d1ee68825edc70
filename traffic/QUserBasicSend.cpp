#include "traffic/QUserBasicSend.h"

#include "core/QUserFileSave.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

#include <limits>

#include "core/FileKeyValue.h"
#include "core/QUserBaudFunc.h"
#include "core/QUserSettingRange.h"
#include "devices/QUserDevice.h"
#include "platform/PlatTicks.h"

namespace {
// A number of the file, checked against the range the sender can live with;
// a missing key gives `missing` silently, a value outside gives it with a
// log line.
int64_t readNumber(const FileKeyValue &kv, const QString &path, const char *key, int64_t lo, int64_t hi,
                   int64_t missing)
{
    QString v;
    if (!kv.getValue(QString::fromLatin1(key), v))
        return missing;
    return settingrange::bounded(path, QString::fromLatin1(key), v, lo, hi, missing);
}

QString readText(const FileKeyValue &kv, const char *key, const char *missing)
{
    QString v;
    if (!kv.getValue(QString::fromLatin1(key), v))
        return QString::fromUtf8(missing);
    return v;
}
} // namespace

QUserBasicSend::QUserBasicSend(const QString &id, QUserDevice *dev) : QThread(nullptr), device(dev), devId(id)
{
    registerCanMsgMetaTypes();
    task = QUserSendTask();
    task.msg.direction = 1;
    if (!configureLoad(devId)) {
        QUserCanMsg &m = task.msg;
        m.sendType = 0;
        m.protocol = 0;
        m.remote = 0;
        m.extended = 0;
        m.lenText = QStringLiteral("8");
        m.idText = QStringLiteral("00000000");
        m.dataText = QStringLiteral("00 01 02 03 04 05 06 07");
        task.reqSendCnt = 1;
        task.perSendCnt = 1;
        task.period = 1;
        task.idIncEnable = 0;
    }
    if (device) {
        QUserDevChState state;
        if (device->devInfoGet(devId, &state)) {
            if (state.fdEnableGet()) {
                task.fdCapable = 1;
                task.fdEnable = 1;
            } else {
                task.fdCapable = 0;
                task.fdEnable = 0;
                task.msg.protocol = 0;
            }
        }
    }
    held.taken(taskMeantNow());
    fileTaken = fileValues(sendTaskGet());
}

QUserBasicSend::~QUserBasicSend()
{
    sendStop();
    // Settings handed over to the sender of a channel opened again are
    // that sender's to write (this one wrote what it left at the hand-over).
    if (!handedOver)
        fileLeave(true);
}

void QUserBasicSend::fileLeave(bool tellFailure)
{
    // Settings kept from a file that is not written over, of which the user
    // already said what becomes of them: no notice of them.
    if (QUserFileSave::isHeld(settingsPath()) && held.settled(taskMeantNow()))
        return;
    // Nothing the user changed since the settings were taken from their
    // file (or last written to it): nothing to save, and the file stays
    // byte for byte (a value the sender could not take included); held or
    // not, nothing is lost and nothing is told. Only settings of no file
    // yet, or of a file that holds nothing (told once at its load), are
    // written.
    if (!held.changed(taskMeantNow()) && QFileInfo::exists(settingsPath())
        && !FileKeyValue::holdsNothing(settingsPath()))
        return;
    // Written at exit with nobody asking: a failure is kept for the notice
    // the program gives before it ends.
    if (!configureSave() && tellFailure)
        QUserFileSave::noteUnsaved(settingsPath(), saveWhy);
}

QString QUserBasicSend::settingsPath() const
{
    return QStringLiteral("setting/") + devId + QStringLiteral("_BasicSend.ini");
}

bool QUserBasicSend::configureLoad(const QString &id)
{
    FileKeyValue kv;
    const QString path = QStringLiteral("setting/") + id + QStringLiteral("_BasicSend.ini");
    if (!kv.load(path))
        return false;
    QMutexLocker lock(&taskMutex);
    QUserCanMsg &m = task.msg;
    m.sendType = uint8_t(readNumber(kv, path, "sendType", 0, 2, 0));
    m.protocol = uint8_t(readNumber(kv, path, "procotolType", 0, 2, 0));
    m.remote = uint8_t(readNumber(kv, path, "format", 0, 1, 0));
    m.extended = uint8_t(readNumber(kv, path, "type", 0, 1, 0));
    m.lenText = readText(kv, "strLen", "8");
    m.idText = readText(kv, "strCANID", "00000000");
    m.dataText = readText(kv, "strData", "00 01 02 03 04 05 06 07");
    // In the ranges the panel takes (a start and the way out check them).
    task.reqSendCnt = uint32_t(
        readNumber(kv, path, "reqSendCnt", sendrange::kBasicSendCount.lo, sendrange::kBasicSendCount.hi, 1));
    task.perSendCnt =
        uint32_t(readNumber(kv, path, "perSendCnt", sendrange::kBasicPerSend.lo, sendrange::kBasicPerSend.hi, 1));
    task.period = readNumber(kv, path, "sendTimerInterVal", sendrange::kBasicPeriod.lo, sendrange::kBasicPeriod.hi, 1);
    task.idIncEnable = readText(kv, "idIncEnable", "FALSE") == QLatin1String("TRUE") ? 1 : 0;
    m.direction = 1;
    return true;
}

bool QUserBasicSend::configureSave()
{
    return configureSave(settingsPath());
}

QMap<QString, QString> QUserBasicSend::fileValues(const QUserSendTask &t)
{
    const QUserCanMsg &m = t.msg;
    return {{QStringLiteral("sendType"), QString::number(m.sendType)},
            {QStringLiteral("procotolType"), QString::number(m.protocol)},
            {QStringLiteral("format"), QString::number(m.remote)},
            {QStringLiteral("type"), QString::number(m.extended)},
            {QStringLiteral("strLen"), m.lenText},
            {QStringLiteral("strCANID"), m.idText},
            {QStringLiteral("strData"), m.dataText},
            {QStringLiteral("reqSendCnt"), QString::number(t.reqSendCnt)},
            {QStringLiteral("perSendCnt"), QString::number(int32_t(t.perSendCnt))},
            {QStringLiteral("sendTimerInterVal"), QString::number(qlonglong(t.period))},
            {QStringLiteral("idIncEnable"), t.idIncEnable ? QStringLiteral("TRUE") : QStringLiteral("FALSE")}};
}

bool QUserBasicSend::configureSave(const QString &path)
{
    const QUserSendTask t = sendTaskGet();
    const QMap<QString, QString> now = fileValues(t);
    FileKeyValue kv;
    bool saved;
    if (path == settingsPath()) {
        // Its own file: only the keys whose value differs from what was
        // taken from it, merged into the file as it is now. A value the
        // sender could not take (it ran on its default) stays in the file
        // until the user changes that setting; a key another program
        // changed and this one left alone keeps that change.
        for (auto it = fileTaken.cbegin(); it != fileTaken.cend(); ++it)
            kv.setValue(it.key(), it.value());
        kv.markShown();
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            kv.setValue(it.key(), it.value());
        saved = kv.saveChanged(path);
    } else {
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            kv.setValue(it.key(), it.value());
        saved = kv.save(path);
    }
    saveWhy = kv.saveError();
    // What was written is the file's picture from now on (see
    // traffic/QUserHeldChanges.h).
    if (saved && QUserHeldChanges::isOwnFile(path, settingsPath())) {
        fileTaken = now;
        held.written(taskMeant(t));
    }
    return saved;
}

QStringList QUserBasicSend::taskMeant(const QUserSendTask &t)
{
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    const QUserCanMsg &m = t.msg;
    const bool fd = t.fdEnable != 0;
    const int protocol = fd && m.protocol <= 2 ? m.protocol : 0;
    bool ok = false;
    const qulonglong id = QString(m.idText).remove(blanks).toULongLong(&ok, 16);
    const QString len = lenListPick(fd && protocol != 0, m.lenText);
    QString data = QString(m.dataText).remove(blanks).toUpper();
    fitDataText(false, len.toInt(), data);
    return {QStringLiteral("sendType=%1").arg(int(m.sendType)),
            QStringLiteral("procotolType=%1").arg(protocol),
            QStringLiteral("format=%1").arg(protocol == 0 && m.remote ? 1 : 0),
            QStringLiteral("type=%1").arg(m.extended ? 1 : 0),
            QStringLiteral("strLen=") + len,
            QStringLiteral("strCANID=%1").arg(ok ? id : 0, 0, 16),
            QStringLiteral("strData=") + data,
            QStringLiteral("reqSendCnt=%1").arg(t.reqSendCnt),
            QStringLiteral("perSendCnt=%1").arg(t.perSendCnt),
            QStringLiteral("sendTimerInterVal=%1").arg(qlonglong(t.period)),
            QStringLiteral("idIncEnable=%1").arg(t.idIncEnable ? 1 : 0)};
}

QStringList QUserBasicSend::taskMeantNow() const
{
    QUserSendTask t;
    {
        QMutexLocker lock(&taskMutex);
        t = task;
        if (running.load())
            t.msg.idText = savedId;
    }
    return taskMeant(t);
}

bool QUserBasicSend::taskChanged() const
{
    return held.changed(taskMeantNow());
}

bool QUserBasicSend::taskLossPending() const
{
    return held.pending(QUserFileSave::isHeld(settingsPath()), taskMeantNow());
}

void QUserBasicSend::taskLossSettled()
{
    held.settle(taskMeantNow());
}

void QUserBasicSend::taskTakeOver(QUserBasicSend &before)
{
    before.sendStop();
    // The sender before writes what it leaves now, as its end would, and
    // so renews the picture handed over here: this sender then compares
    // against the file as it is after that write. A failure is not told:
    // the settings go on here, and this sender's end writes them.
    before.fileLeave(false);
    QUserSendTask kept = before.sendTaskGet();
    {
        QMutexLocker lock(&taskMutex);
        // What the channel can do as it reports it now.
        kept.running = task.running;
        kept.fdCapable = task.fdCapable;
        kept.fdEnable = task.fdEnable;
        if (!kept.fdEnable)
            kept.msg.protocol = 0;
        task = kept;
    }
    held = before.held;
    fileTaken = before.fileTaken;
    // Its own end writes and tells nothing of settings that go on here.
    before.taskLossSettled();
    before.handedOver = true;
}

bool QUserBasicSend::sendTaskSet(const QUserSendTask &t)
{
    QMutexLocker lock(&taskMutex);
    task = t;
    task.running = running.load() ? 1 : 0;
    return true;
}

bool QUserBasicSend::protocolSet(uint8_t protocol)
{
    if (protocol > 2)
        return false;
    QMutexLocker lock(&taskMutex);
    task.msg.protocol = protocol;
    return true;
}

QUserSendTask QUserBasicSend::sendTaskGet() const
{
    QMutexLocker lock(&taskMutex);
    return task;
}

bool QUserBasicSend::sendStart()
{
    if (running.load())
        return true;
    wait(); // a run that has just reported its end may still be leaving run()
    {
        QMutexLocker lock(&taskMutex);
        task.msg.sendTick = 0;
        task.running = 1;
        task.msg.direction = 1;
        savedId = task.msg.idText;
    }
    framesSent = 0;
    framesDue = 0;
    startTime = plat::GetTickCount64();
    // Cleared here, before the thread exists, so that a stop issued at once
    // after this start is never lost.
    stopRequest = false;
    running = true;
    start(QThread::NormalPriority);
    return true;
}

bool QUserBasicSend::sendStop()
{
    // Always request and always wait: a run that has been started but not
    // yet scheduled still sees the request and ends.
    stopRequest = true;
    wait();
    return true;
}

void QUserBasicSend::run()
{
    running = true;
    QUserCanMsg report;
    int64_t period;
    uint32_t perCnt;
    {
        QMutexLocker lock(&taskMutex);
        task.running = 1;
        task.msg.status = MsgStatusBasicStart;
        report = task.msg;
        period = task.period;
        perCnt = task.perSendCnt;
    }
    emit sendResultNotify(devId, report);

    for (;;) {
        if (period == 0) {
            framesDue = 0xFFFFFFFFu;
        } else {
            const int64_t ticks = int64_t(plat::GetTickCount64() - startTime) / period;
            framesDue = uint32_t(uint64_t(ticks)) * perCnt;
        }
        // Batches that fell behind (a slow device) go out back to back until
        // the schedule is met again.
        if (framesSent == framesDue) {
            QThread::usleep(100);
            if (stopRequest.load())
                break;
            continue;
        }
        const bool more = msgSendNext();
        if (!more || stopRequest.load())
            break;
    }

    {
        QMutexLocker lock(&taskMutex);
        task.msg.idText = savedId;
        task.msg.status = MsgStatusBasicEnd;
        task.running = 0;
        report = task.msg;
    }
    stopRequest = false;
    running = false;
    emit sendResultNotify(devId, report);
}

bool QUserBasicSend::msgSendNext()
{
    QVector<QUserCanMsg> batch;
    uint32_t tick;
    uint32_t req;
    int32_t per;
    {
        QMutexLocker lock(&taskMutex);
        QUserCanMsg &m = task.msg;
        req = task.reqSendCnt;
        if (m.sendTick != req)
            m.sendTick += 1;
        tick = m.sendTick;
        m.status = MsgTagBasicSend;
        per = int32_t(task.perSendCnt);
        if (per > 0)
            batch.reserve(per);
        for (int32_t i = 0; i < per; ++i) {
            m.hostTime = getCurrentMs();
            batch.append(m);
            if (task.idIncEnable) {
                bool ok = false;
                const uint32_t v = m.idText.trimmed().toUInt(&ok, 16);
                m.idText = QString::asprintf("%08x", (ok ? v : 0u) + 1u);
                formatCanIdText(m.extended != 0, m.idText);
            }
            framesSent += 1;
        }
    }
    const int took = device ? device->sendMsgList(devId, batch) : 0;
    return tick != req && took == per;
}
