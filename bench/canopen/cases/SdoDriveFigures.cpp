// The CANopen request thread against drives that answer in order
// (tests/canopen/OrderlyDrive.h), on a clock the program moves itself in
// steps of 5 ms, so every figure is the same on every run and machine:
//
//   sdo_drive_figures
//
// prints one line per case: what went out and what came of it (the
// client's aborts, the transfer's outcome, the values announced, how long
// a wait took on the clock that only moves forward). It builds against
// older trees as well (the request thread, its frame codec and the test
// device as they were), so that a tree before a change and one after it
// can be held side by side.

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include "canopen/QUserCia402.h"
#include "canopen/windows/QUserCANopenThread.h"
#include "core/QUserHostClock.h"
#include "devices/QUserDeviceAdapter.h"
#include "tests/canopen/OrderlyDrive.h"
#include "tests/devices/FakeDevice.h"

namespace {

// Channel id that every request parameter, every hand-sent frame and every drive the rig builds
// goes through.
const QString kDev = QStringLiteral("TRNA702-0-0");

// The time of day, stepped apart from the clock that only moves forward.
// (No override keyword: older trees read the time of day for both.)
class Clock final : public QUserHostClock
{
public:
    // The time of day is a fixed base plus the forward-only count plus a step. A step moves the
    // time of day without touching steadyMs. With steady at 100000 and step at 3600000, nowMs
    // moves 3600000 ahead while steadyMs still reads 100000.
    int64_t nowMs() override { return 1700000000000 + steady + step; }
    int64_t steadyMs() { return steady; }
    // Starts at 100000 and is moved only by Rig::pass, 5 ms at a time.
    std::atomic<int64_t> steady{100000};
    std::atomic<int64_t> step{0};
};

// One announced dictionary value, kept in arrival order. A null transfer pointer is what twoWrites
// prints as "panel"; any other pointer it prints as "row".
struct Value {
    quint32 index;
    bool write;
    quint32 value;
    void *transfer;
};

// Drives the request thread by hand against a FakeDevice, with the stepped clock installed. Every
// parameter block it hands out stays in params until the rig is destroyed, so finished pointers
// can still be read after the request ends.
class Rig
{
public:
    Rig()
    {
        dev = new FakeDevice;
        reg.deviceReplace(QStringLiteral("TRNA702"), dev);
        // Direct connection, so a finish is recorded inside the step that produced it. Phase 1 is
        // the phase this rig treats as finished, and the pointer is kept so isFinished can match
        // the block that post returned.
        QObject::connect(
            &th, &QUserCANopenThread::progressNotice, &ctx,
            [this](void *p, int phase, int) {
                if (phase == 1)
                    finished.append(p);
            },
            Qt::DirectConnection);
        // Every value announcement is appended in the order it arrives; twoWrites reads that order
        // back.
        QObject::connect(
            &th, &QUserCANopenThread::dictObjValueChangeNotice, &ctx,
            [this](quint32 i, quint32, bool w, quint32 v, quint32, quint32, void *t) { values.append({i, w, v, t}); },
            Qt::DirectConnection);
        // Abort times and elapsed() count from here, so they start at 0 for each rig.
        t0 = clock->steady;
    }
    ~Rig() { qDeleteAll(params); }

    // Each block is recorded in params, which is what lets the destructor delete it; callers pass
    // the kind number.
    QUserCANopenReqPara *para(int kind)
    {
        auto *p = new QUserCANopenReqPara;
        p->kind = kind;
        p->devId = kDev;
        p->adapter = &reg;
        p->thread = &th;
        params.append(p);
        return p;
    }
    QUserCANopenReqPara *post(int type, QUserCANopenReqPara *p)
    {
        auto *r = new QUserCANopenReq;
        r->type = type;
        r->param = p;
        th.reqPost(r);
        return p;
    }
    // The object list is copied onto the heap so the thread can fill in curValue. The returned
    // block lets a case check isFinished and read the rows back afterwards.
    QUserCANopenReqPara *transfer(const QVector<QUserDictObj> &list, int node)
    {
        QUserCANopenReqPara *p = para(5);
        p->sdoList = new QVector<QUserDictObj>(list);
        p->nodeId = uint8_t(node);
        return post(QUserCANopenThread::ReqSdoTransfer, p);
    }
    void frameList(const QVector<QUserCanMsg> &frames)
    {
        QUserCANopenReqPara *p = para(0);
        p->frames = frames;
        post(QUserCANopenThread::ReqMsgListSend, p);
    }
    // Sends the frame straight through the registry, as a panel would. The same frame is then
    // posted to the thread as a received frame marked direction 1.
    void handSend(const QUserCanMsg &frame)
    {
        QUserCanMsg m = frame;
        reg.devSendMsg(kDev, m);
        QUserCANopenReqPara *p = para(6);
        p->rxFrame = frame;
        p->rxFrame.direction = 1;
        post(QUserCANopenThread::ReqCanMsgRec, p);
    }
    // gap(k) gives the delay in ms for the drive's k-th answer; slowAnswer uses k == at to make
    // one answer slow. Each reply the drive produces is posted to the thread as a received frame.
    testsupport::OrderlyDrive &drive(int node, std::function<int(int)> gap)
    {
        drives.emplace_back(new testsupport::OrderlyDrive(
            dev, kDev, node,
            [this](const QUserCanMsg &m) {
                QUserCANopenReqPara *p = para(6);
                p->rxFrame = m;
                post(QUserCANopenThread::ReqCanMsgRec, p);
            },
            std::move(gap)));
        return *drives.back();
    }
    // Drives are polled first, so answers already due on the clock are posted before the thread
    // runs. After the thread rounds, only frames sent since the last step are scanned. A data text
    // starting with command byte 0x80 (the SDO abort) records its time since t0.
    void step()
    {
        for (auto &d : drives)
            d->poll(clock->steady);
        for (int i = 0; i < 3; ++i) {
            th.reqFinishNotice();
            th.sdoTransferStep();
            th.reqProcessOne();
        }
        // The device's sent list is read under its own mutex.
        QMutexLocker lock(&dev->mutex);
        for (; seen < dev->sent.size(); ++seen) {
            const QString data = dev->sent.at(seen).msg.dataText.toUpper().remove(' ');
            if (data.startsWith(QStringLiteral("80")))
                aborts.append(clock->steady - t0);
        }
    }
    // Moves the clock in 5 ms steps and rounds the duration up: pass(3) still makes one 5 ms step,
    // and pass(12) makes three.
    void pass(int ms)
    {
        for (int t = 0; t < ms; t += 5) {
            clock->steady += 5;
            step();
        }
    }
    bool isFinished(void *p) const { return finished.contains(p); }
    int64_t elapsed() const { return clock->steady - t0; }

    // Members are built in declaration order, so the clock scope is in place before reg and th are
    // constructed. In reverse order on destruction, it is removed only after they are gone.
    std::shared_ptr<Clock> clock = std::make_shared<Clock>();
    QUserHostClockScope useClock{clock};
    QObject owner;
    QUserDeviceAdapter reg{&owner};
    FakeDevice *dev = nullptr;
    QUserCANopenThread th;
    QObject ctx;
    QList<QUserCANopenReqPara *> params;
    std::vector<std::unique_ptr<testsupport::OrderlyDrive>> drives;
    QList<void *> finished;
    QVector<Value> values;
    QVector<int64_t> aborts;
    int64_t t0 = 0;
    int seen = 0;
};

// Builds node 6's frame list, either a single position move or a five-call velocity start. The
// case lines print their expected counts against the result: 8 writes for velocity, 9 for
// position.
QVector<QUserCanMsg> driveList(bool position)
{
    QUserCia402 c;
    QVector<QUserCanMsg> list;
    if (position) {
        QUserCia402Move move;
        move.target = 100000;
        move.profileVelocity = 2000;
        move.acceleration = move.deceleration = 8000;
        c.posMoveStart(6, move, -1, -1, list);
    } else {
        c.servoEnable(6, 0, list);
        c.profileAccSet(6, 8000, list);
        c.profileDecSet(6, 8000, list);
        c.targetVelocitySet(6, 500, list);
        c.velStart(6, list);
    }
    return list;
}

QUserDictObj object(uint32_t index, uint32_t sub, bool read, uint32_t value, uint16_t type)
{
    QUserDictObj o;
    o.index = index;
    o.subIndex = sub;
    o.isRead = read;
    o.curValue = value;
    o.DataType = type;
    return o;
}

// An SDO client request to 0x600 + node, so node 6 goes to 0x606.
QUserCanMsg request(int node, uint8_t cmd, uint16_t index, uint8_t sub, uint32_t value = 0)
{
    QUserCanMsg m = testsupport::sdoFrame(uint32_t(0x600 + node), cmd, index, sub, value);
    m.direction = 1;
    return m;
}

// An unfinished request prints "running" whatever its result field holds.
const char *resultText(const QUserCANopenReqPara *p, bool finished)
{
    if (!finished)
        return "running";
    switch (p->result) {
    case QUserCANopenThread::ResultOk:
        return "ok";
    case QUserCANopenThread::ResultSdoTimeout:
        return "timeout";
    case QUserCANopenThread::ResultSdoAborted:
        return "aborted";
    default:
        return "other";
    }
}

// Counts write announcements, which the case lines report as confirmations.
int writesConfirmed(const Rig &r)
{
    int n = 0;
    for (const Value &v : r.values)
        n += v.write ? 1 : 0;
    return n;
}

// One of the eight answers takes 900 ms and the rest 20 ms: the first (at = 0), the fourth (3) or
// the eighth (7). The run then gets 3000 ms of clock.
void slowAnswer()
{
    for (const int at : {0, 3, 7}) {
        Rig r;
        r.drive(6, [at](int k) { return k == at ? 900 : 20; });
        const QVector<QUserCanMsg> frames = driveList(false);
        r.frameList(frames);
        r.pass(3000);
        std::printf("slow answer (900 ms) at %d of a velocity start (8 writes, others 20 ms): %d aborts, "
                    "%d of 8 confirmations announced\n",
                    at, r.aborts.size(), writesConfirmed(r));
    }
}

// The drive's first answer replies to the hand-sent 0x1010 write after saveMs. The velocity list
// is posted 100 ms into that wait, or after it for 700 ms.
void saveThenStart()
{
    for (const int saveMs : {700, 1000, 1500}) {
        Rig r;
        r.drive(6, [saveMs](int k) { return k == 0 ? saveMs : 20; });
        r.handSend(request(6, 0x23, 0x1010, 1, 0x65766173));
        r.pass(100);
        r.frameList(driveList(false));
        r.pass(5000);
        std::printf("save confirmed after %d ms, velocity start 100 ms later (20 ms apart): %d aborts, "
                    "%d of 9 confirmations announced\n",
                    saveMs, r.aborts.size(), writesConfirmed(r));
    }
}

// Reads 0x6041 and 0x6061, waiting up to 8000 ms for them, then starts a position move. The clock
// then runs 20 × gap + 2000 ms, so gap 150 gives 5000 ms.
void positionStart()
{
    for (const int gap : {100, 150, 200, 250, 300}) {
        Rig r;
        r.drive(6, [gap](int) { return gap; });
        QUserCANopenReqPara *p = r.transfer({object(0x6041, 0, true, 0, 6), object(0x6061, 0, true, 0, 2)}, 6);
        for (int t = 0; t < 8000 && !r.isFinished(p); t += 5)
            r.pass(5);
        const char *read = resultText(p, r.isFinished(p));
        r.frameList(driveList(true));
        r.pass(20 * gap + 2000);
        std::printf("position start (state read, then 9 writes) at %d ms per answer: state read %s, %d aborts, "
                    "%d of 9 confirmations announced\n",
                    gap, read, r.aborts.size(), writesConfirmed(r));
    }
}

// The read is posted after only one step of the velocity list. Each row read is printed beside the
// value the drive holds for the same object.
void listenReadAfterStart()
{
    for (const int gap : {70, 100, 150, 200, 300}) {
        Rig r;
        testsupport::OrderlyDrive &d = r.drive(6, [gap](int) { return gap; });
        r.frameList(driveList(false));
        r.step();
        QUserCANopenReqPara *p = r.transfer({object(0x6040, 0, true, 0, 6), object(0x60FF, 0, true, 0, 4)}, 6);
        r.pass(20 * gap + 2000);
        std::printf("listen read (0x6040, 0x60FF) right after a velocity start at %d ms per answer: read %s, "
                    "rows 0x%X/%u (drive holds 0x%X/%u), %d aborts\n",
                    gap, resultText(p, r.isFinished(p)), p->sdoList->at(0).curValue, p->sdoList->at(1).curValue,
                    d.held(0x6040, 0), d.held(0x60FF, 0), r.aborts.size());
    }
}

// Steps of -10000 and +3600000 ms change only the time of day; the forward clock keeps its pace.
void clockSteps()
{
    for (const int64_t step : {int64_t(-10000), int64_t(3600000)}) {
        {
            Rig r;
            r.drive(6, [](int) { return 100; });
            r.frameList(driveList(false));
            r.pass(250);
            r.clock->step = step;
            r.pass(2000);
            std::printf("time of day stepped %+lld ms during a velocity start (100 ms per answer): %d aborts, "
                        "%d of 8 confirmations announced\n",
                        static_cast<long long>(step), r.aborts.size(), writesConfirmed(r));
        }
        {
            Rig r;
            // Node 7 has no drive, so this read can only end by the thread giving up. ended stays
            // -1 if it has not finished within 20000 ms.
            QUserCANopenReqPara *p = r.transfer({object(0x6041, 0, true, 0, 6)}, 7);
            r.pass(50);
            r.clock->step = step;
            int64_t ended = -1;
            for (int t = 0; t < 20000 && ended < 0; t += 5) {
                r.pass(5);
                if (r.isFinished(p))
                    ended = r.elapsed();
            }
            std::printf("time of day stepped %+lld ms while a listen read waits for an absent node: the wait "
                        "(and its modal box) ended after %lld ms (%s)\n",
                        static_cast<long long>(step), static_cast<long long>(ended),
                        resultText(p, r.isFinished(p)));
        }
    }
}

// Two writes to 0x2002 on node 5, each answered after 30 ms: the panel frame 0x22 and the transfer
// 0x33. In the second order, two steps pass after posting the transfer before the panel frame is
// sent.
void twoWrites()
{
    for (const bool panelFirst : {true, false}) {
        Rig r;
        testsupport::OrderlyDrive &d = r.drive(5, [](int) { return 30; });
        QUserCANopenReqPara *p = nullptr;
        if (panelFirst) {
            r.handSend(request(5, 0x2F, 0x2002, 0, 0x22));
            r.step();
            p = r.transfer({object(0x2002, 0, false, 0x33, 5)}, 5);
        } else {
            p = r.transfer({object(0x2002, 0, false, 0x33, 5)}, 5);
            r.step();
            r.step();
            r.handSend(request(5, 0x2F, 0x2002, 0, 0x22));
        }
        r.pass(300);
        QStringList seq;
        for (const Value &v : r.values)
            seq << QString::asprintf("0x%X(%s)", v.value, v.transfer ? "row" : "panel");
        std::printf("two writes of 0x2002, %s: node holds 0x%X, confirmations announced %s, last 0x%X\n",
                    panelFirst ? "panel 0x22 then row 0x33" : "row 0x33 then panel 0x22", d.held(0x2002, 0),
                    qPrintable(seq.join(QStringLiteral(" "))), r.values.isEmpty() ? 0u : r.values.last().value);
        (void)p;
    }
}

} // namespace

// Each case builds its own rigs, so no clock, device or thread carries over from one case to the
// next.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    slowAnswer();
    saveThenStart();
    positionStart();
    listenReadAfterStart();
    clockSteps();
    twoWrites();
    return 0;
}
