#include "traffic/QUserAdvanceSend.h"

#include "core/QUserFileSave.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>

#include <limits>

#include "core/FileKeyValue.h"
#include "core/QUserBaudFunc.h"
#include "core/QUserSettingRange.h"
#include "devices/QUserDevice.h"
#include "platform/PlatTicks.h"

namespace {
uint32_t toU32(const QString &text)
{
    bool ok = false;
    const qulonglong v = text.trimmed().toULongLong(&ok, 10);
    return ok ? uint32_t(v) : 0;
}

const QChar kWideComma(0xFF0C);

// Lines of the file (from 1) whose key is "msg", in file order, read by the
// same rule as the list itself (a read that fails gives none).
QList<int> msgLineNumbers(const QString &path)
{
    QList<int> lines;
    QStringList all;
    if (!QUserFileSave::readLines(path, &all))
        return lines;
    for (int n = 0; n < all.size(); ++n) {
        const QString &line = all.at(n);
        const int comma = line.indexOf(QLatin1Char(','));
        if (comma >= 0 && line.left(comma) == QLatin1String("msg"))
            lines.append(n + 1);
    }
    return lines;
}
} // namespace

QUserAdvanceSend::QUserAdvanceSend(const QString &id, QUserDevice *dev) : QThread(nullptr), device(dev), devId(id)
{
    registerCanMsgMetaTypes();
    task = QUserSendTask();
    task.errorMode = 1;
    task.running = 0;
    runStart = 0;
    cycleStart = 0;
    entryIndex = 0;
    // What a list of no file (or of one not read) starts from: the panel's
    // defaults, no entries.
    held.taken(listMeantNow());
    configureLoad(settingsPath());
}

QUserAdvanceSend::~QUserAdvanceSend()
{
    sendStop();
    // A list handed over to the sender of a channel opened again is that
    // sender's to write (this one wrote what it left at the hand-over).
    if (!handedOver)
        fileLeave(true);
}

void QUserAdvanceSend::fileLeave(bool tellFailure)
{
    // A list kept from a file that is not written over, of which the user
    // already said what becomes of it: no notice of it.
    if (listFileHeld() && held.settled(listMeantNow()))
        return;
    // Nothing the user changed since the list was taken from its file (or
    // last written to it): nothing to save, and the file stays byte for
    // byte (a value the panel could not take included); held or not,
    // nothing is lost and nothing is told. Only a list of no file yet is
    // written, with what it shows.
    if (!held.changed(listMeantNow()) && (listFileHeld() || QFileInfo::exists(settingsPath())))
        return;
    // Written at exit with nobody asking: a failure is kept for the notice
    // the program gives before it ends. A file that exists but could not be
    // read is not replaced by what this run held instead.
    if (!listUnread.isEmpty()) {
        if (tellFailure)
            QUserFileSave::noteUnsaved(settingsPath(),
                                       tr("读取失败(%1),未覆盖该文件,本次的修改未保存").arg(listUnread));
        return;
    }
    if (!configureSave(settingsPath()) && tellFailure)
        QUserFileSave::noteUnsaved(settingsPath(), QUserFileSave::lastFailure());
}

QString QUserAdvanceSend::settingsPath() const
{
    return QStringLiteral("setting/") + devId + QStringLiteral("_AdvSend.ini");
}

QString QUserAdvanceSend::entryToLine(const QUserCanMsg &m)
{
    QString comment = m.auxText2;
    comment.replace(QLatin1Char(','), kWideComma);
    QStringList f;
    f << (m.rowEnable ? QStringLiteral("1") : QStringLiteral("0")) << comment << m.idText
      << QString::number(m.protocol) << QString::number(m.remote) << QString::number(m.extended) << m.lenText
      << m.dataText;
    return f.join(QLatin1Char(','));
}

bool QUserAdvanceSend::lineToEntry(const QString &line, QUserCanMsg &m)
{
    const QStringList f = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (f.size() != 8)
        return false;
    m = QUserCanMsg();
    m.rowEnable = toU32(f.at(0)) != 0 ? 1 : 0;
    m.auxText2 = f.at(1);
    m.idText = f.at(2);
    m.protocol = uint8_t(toU32(f.at(3)));
    m.remote = uint8_t(toU32(f.at(4)));
    m.extended = uint8_t(toU32(f.at(5)));
    m.lenText = f.at(6);
    m.dataText = f.at(7);
    return true;
}

bool QUserAdvanceSend::entryCheck(const QUserCanMsg &m, QString *why)
{
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    static const QRegularExpression hexId(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
    static const QRegularExpression hexData(QStringLiteral("^[0-9A-Fa-f]*$"));
    QString id = m.idText;
    id.remove(blanks);
    if (!hexId.match(id).hasMatch())
        return refuse(tr("帧ID不是1-8位16进制数"));
    if (m.extended > 1 || m.remote > 1)
        return refuse(tr("帧类型或帧格式无效"));
    if (!isCanIdValid(m.extended != 0, id))
        return refuse(m.extended ? tr("扩展帧ID超出范围0-1FFFFFFF") : tr("标准帧ID超出范围0-7FF"));
    if (m.protocol > 2)
        return refuse(tr("帧协议无效"));
    if (m.remote && m.protocol != 0)
        return refuse(tr("CANFD没有远程帧"));
    QStringList lens;
    getLenList(m.protocol != 0, lens);
    const QString len = m.lenText.trimmed();
    if (!lens.contains(len))
        return refuse(tr("数据长度无效"));
    QString data = m.dataText;
    data.remove(blanks);
    if (!hexData.match(data).hasMatch())
        return refuse(tr("数据不是16进制数"));
    if (m.remote) {
        if (len != QLatin1String("0") || !data.isEmpty())
            return refuse(tr("远程帧长度须为0且无数据"));
        return true;
    }
    if (data.size() != 2 * len.toInt())
        return refuse(tr("数据字节数与长度不符"));
    return true;
}

QList<QUserAdvanceSend::Refused> QUserAdvanceSend::loadRefusedGet() const
{
    QMutexLocker lock(&taskMutex);
    return loadRefused;
}

bool QUserAdvanceSend::configureLoad(const QString &path)
{
    const bool own = path == settingsPath();
    FileKeyValue kv;
    const bool read = kv.loadMulti(path);
    if (own)
        listUnread = kv.loadState() == QUserFileSave::ReadState::NotRead ? kv.loadWhy() : QString();
    if (!read)
        return false;
    QUserSendTask t = sendTaskGet();
    QStringList adv;
    kv.getMultiValue(QStringLiteral("adv"), adv);
    bool advSet = false;
    if (!adv.isEmpty()) {
        const QStringList p = adv.first().split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (p.size() == 4) {
            // A value the panel does not take (a loop count of 0, a count
            // beyond 32 bits, no number) is no setting of this panel: it
            // takes the panel's default.
            const auto number = [&](const char *key, int at, const sendrange::Range &r, int64_t def) {
                return settingrange::bounded(path, QString::fromLatin1(key), p.at(at), r.lo, r.hi, def);
            };
            t.errorMode = uint32_t(number("adv/errorMode", 0, sendrange::kAdvFailMode, 1));
            t.reqSendCnt = uint32_t(number("adv/reqSendCnt", 1, sendrange::kAdvLoops, 1));
            t.period = number("adv/period", 2, sendrange::kAdvPeriod, 1000);
            t.frameInterval = number("adv/frameInterval", 3, sendrange::kAdvFrameInterval, 10);
            advSet = true;
        }
    }
    if (!advSet) {
        t.errorMode = 1;
        t.reqSendCnt = 1;
        t.period = 1000;
        t.frameInterval = 10;
    }
    t.msgList.clear();
    QStringList msgs;
    kv.getMultiValue(QStringLiteral("msg"), msgs);
    // The store gives the values last line first.
    const QList<int> lineNos = msgLineNumbers(path);
    QList<Refused> refused;
    for (int i = 0; i < msgs.size(); ++i) {
        QUserCanMsg m;
        QString why;
        const int fields = msgs.at(i).count(QLatin1Char(',')) + 1;
        const bool read = lineToEntry(msgs.at(i), m);
        if (!read)
            why = tr("字段数为%1,应为8").arg(fields);
        if (!read || !entryCheck(m, &why)) {
            // A hand-edited or foreign file must not put a frame on the bus
            // that the editor would never have let through.
            Refused r;
            r.line = lineNos.size() == msgs.size() ? lineNos.at(msgs.size() - 1 - i) : 0;
            r.reason = why;
            refused.prepend(r);
            qDebug().noquote() << "QUserAdvanceSend >"
                               << QStringLiteral("%1 line %2 refused: %3").arg(path).arg(r.line).arg(why);
            continue;
        }
        t.msgList.append(m);
    }
    {
        QMutexLocker lock(&taskMutex);
        t.running = task.running;
        task = t;
        loadRefused = refused;
    }
    if (own) {
        held.taken(listMeantNow());
        advLineRead = advSet ? adv.first() : QString();
        advLineTaken = listLines().first();
    }
    return true;
}

QStringList QUserAdvanceSend::listLines() const
{
    const QUserSendTask t = sendTaskGet();
    QStringList lines;
    lines << QStringLiteral("%1,%2,%3,%4")
                 .arg(int32_t(t.errorMode))
                 .arg(t.reqSendCnt)
                 .arg(qlonglong(t.period))
                 .arg(qlonglong(t.frameInterval));
    for (const QUserCanMsg &m : t.msgList)
        lines << entryToLine(m);
    return lines;
}

namespace {
// The list's lines as the user means them: the data's blanks dropped.
QStringList listMeant(QStringList lines)
{
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    for (int i = 1; i < lines.size(); ++i) {
        QUserCanMsg m;
        if (!QUserAdvanceSend::lineToEntry(lines.at(i), m))
            continue;
        m.dataText.remove(blanks);
        lines[i] = QUserAdvanceSend::entryToLine(m);
    }
    return lines;
}
} // namespace

QStringList QUserAdvanceSend::listMeantNow() const
{
    return listMeant(listLines());
}

bool QUserAdvanceSend::listChanged() const
{
    return held.changed(listMeantNow());
}

bool QUserAdvanceSend::listFileHeld() const
{
    return !listUnread.isEmpty() || QUserFileSave::isHeld(settingsPath());
}

bool QUserAdvanceSend::listLossPending() const
{
    return held.pending(listFileHeld(), listMeantNow());
}

void QUserAdvanceSend::listLossSettled()
{
    held.settle(listMeantNow());
}

void QUserAdvanceSend::listTakeOver(QUserAdvanceSend &before)
{
    before.sendStop();
    // The sender before writes what it leaves now, as its end would, and
    // so renews the picture handed over here: this sender then compares
    // against the file as it is after that write. A failure is not told:
    // the list goes on here, and this sender's end writes it.
    before.fileLeave(false);
    QUserSendTask kept = before.sendTaskGet();
    {
        QMutexLocker lock(&taskMutex);
        kept.running = task.running;
        task = kept;
        loadRefused = before.loadRefusedGet();
    }
    held = before.held;
    listUnread = before.listUnread;
    advLineRead = before.advLineRead;
    advLineTaken = before.advLineTaken;
    // Its own end writes and tells nothing of a list that goes on here.
    before.listLossSettled();
    before.handedOver = true;
}

bool QUserAdvanceSend::configureSave(const QString &path)
{
    const QStringList lines = listLines();
    FileKeyValue kv;
    kv.clearMultiValue();
    const bool runAsTaken = path == settingsPath() && !advLineRead.isEmpty() && lines.first() == advLineTaken;
    const QString runLine = runAsTaken ? advLineRead : lines.first();
    kv.addMultiValue(QStringLiteral("adv"), runLine);
    for (int i = 1; i < lines.size(); ++i)
        kv.addMultiValue(QStringLiteral("msg"), lines.at(i));
    if (!kv.saveMulti(path))
        return false;
    // What was written is the file's picture from now on (see
    // traffic/QUserHeldChanges.h): the list as written, read whole.
    if (QUserHeldChanges::isOwnFile(path, settingsPath())) {
        held.written(listMeant(lines));
        advLineRead = runLine;
        advLineTaken = lines.first();
        listUnread.clear();
    }
    return true;
}

bool QUserAdvanceSend::sendTaskSet(const QUserSendTask &t)
{
    sendStop();
    QMutexLocker lock(&taskMutex);
    task = t;
    task.running = 0;
    return true;
}

uint32_t QUserAdvanceSend::errorModeGet() const
{
    QMutexLocker lock(&taskMutex);
    return task.errorMode;
}

QUserSendTask QUserAdvanceSend::sendTaskGet() const
{
    QMutexLocker lock(&taskMutex);
    return task;
}

bool QUserAdvanceSend::sendStart()
{
    if (running.load())
        return true;
    wait(); // a run that has just reported its end may still be leaving run()
    // Cleared before the thread exists, so that a stop issued at once after
    // this start is never lost.
    stopRequest = false;
    running = true;
    {
        QMutexLocker lock(&taskMutex);
        task.running = 1;
    }
    start(QThread::HighPriority);
    return true;
}

bool QUserAdvanceSend::sendStop()
{
    stopRequest = true;
    wait();
    return true;
}

void QUserAdvanceSend::run()
{
    QUserCanMsg report;
    report.status = MsgStatusAdvStart;
    emit sendResultNotify(devId, report);

    cyclesDone = 0;
    cycleDue = 0;
    sentInCycle = 0;
    dueInCycle = 0;
    entryIndex = 0;
    runStart = plat::GetTickCount64();
    cycleStart = runStart;
    int64_t period;
    int64_t interval;
    {
        QMutexLocker lock(&taskMutex);
        task.running = 1;
        period = task.period;
        interval = task.frameInterval;
    }

    for (;;) {
        if (entryIndex == 0) {
            uint32_t due;
            if (period == 0)
                due = 0xFFFFFFFFu;
            else
                due = uint32_t(uint64_t(int64_t(plat::GetTickCount64() - runStart) / period)) + 1u;
            if (due != cycleDue) {
                cycleDue = due;
                sentInCycle = 0;
                cycleStart = plat::GetTickCount64();
            }
        }
        if (cyclesDone == cycleDue) {
            QThread::usleep(100);
            if (stopRequest.load())
                break;
            continue;
        }
        if (interval == 0)
            dueInCycle = 0xFFFFFFFFu;
        else
            dueInCycle = uint32_t(uint64_t(int64_t(plat::GetTickCount64() - cycleStart) / interval)) + 1u;
        if (sentInCycle == dueInCycle) {
            QThread::usleep(10);
            if (stopRequest.load())
                break;
            continue;
        }
        if (!listSendNext() || stopRequest.load())
            break;
    }

    {
        QMutexLocker lock(&taskMutex);
        task.running = 0;
    }
    running = false;
    QUserCanMsg endReport;
    endReport.status = MsgStatusAdvEnd;
    emit sendResultNotify(devId, endReport);
}

bool QUserAdvanceSend::listSendNext()
{
    QUserCanMsg frame;
    int p = -1;
    uint32_t failMode;
    {
        QMutexLocker lock(&taskMutex);
        if (task.reqSendCnt <= cyclesDone)
            return false;
        failMode = task.errorMode;
        const int n = task.msgList.size();
        for (int i = entryIndex; i < n; ++i) {
            if (task.msgList.at(i).rowEnable) {
                p = i;
                break;
            }
        }
        if (p < 0) {
            entryIndex += 1;
            if (entryIndex >= n) {
                cyclesDone += 1;
                entryIndex = 0;
            }
            return true;
        }
        QUserCanMsg &e = task.msgList[p];
        e.status = MsgTagAdvanceSend;
        e.sendType = 0;
        e.hostTime = getCurrentMs();
        frame = e;
    }
    // The device blocks until the driver thread has transmitted the frame;
    // the task lock is not held meanwhile.
    const int ok = device ? device->sendMsg(devId, frame) : 0;
    QMutexLocker lock(&taskMutex);
    if (p < task.msgList.size()) {
        // What the transmit wrote into the frame goes back into the entry.
        task.msgList[p] = frame;
    }
    if (!ok && failMode == 0)
        return false;
    sentInCycle += 1;
    entryIndex = p + 1;
    if (entryIndex >= task.msgList.size()) {
        cyclesDone += 1;
        entryIndex = 0;
    }
    return true;
}
