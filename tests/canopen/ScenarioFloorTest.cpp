// The request thread's floor: a table of node behaviours by user actions,
// each cell run on the thread (its loop turns driven here, not started)
// with a scripted node on a clock the test moves, in steps of 5 ms. A cell
// records the client's aborts to the drive (node 6) and to node 7, its
// requests, whether the rows (the value announced last for each object)
// and the saved values (what a transfer read, what a store wrote) are what
// the node holds, the time until nothing is open any more, and, for an
// action that ends in a listen read, the time its waiting box stays.
//
// Each cell is held against what a sound client gets (expected()): rows
// and saved values equal to what the drive holds, aborts only for the
// requests the drive gave no answer within the three tries (or, sent once,
// within their time-out), and an end within a stated bound. The figures of
// the last two versions, measured with this same file, are kept beside it
// as history; no cell may be worse than either.
//
// ORVANE_FLOOR_PRINT=1 prints the table as history lines.
#include "canopen/QUserCANopenFrame.h"
#include "canopen/QUserCia402.h"
#include "canopen/windows/QUserCANopenThread.h"
#include "core/QUserHostClock.h"
#include "devices/QUserDeviceAdapter.h"
#include "tests/devices/FakeDevice.h"

#include <QHash>
#include <QSet>
#include <QMap>
#include <QMutexLocker>
#include <QVector>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

const QString kFloorDev = QStringLiteral("TRNA702-0-0");
constexpr int kDrive = 6;
constexpr int kHorizonMs = 20000; // a cell not over by then never ends

// The host clock of the floor: the time that only moves forward moves when
// the cell moves it; the time of day may be stepped besides.
class FloorClock final : public QUserHostClock
{
public:
    int64_t nowMs() override { return 1700000000000 + steady.load() + step.load(); }
    int64_t steadyMs() { return steady.load(); }
    std::atomic<int64_t> steady{100000};
    std::atomic<int64_t> step{0};
};

QUserCanMsg sdoFrame(uint32_t id, uint8_t cmd, uint16_t index, uint8_t sub, uint32_t value, int direction)
{
    QString data = QString::asprintf("%02X%02X%02X%02X", cmd, index & 0xFF, index >> 8, sub);
    for (int i = 0; i < 4; ++i)
        data += QString::asprintf("%02X", (value >> (8 * i)) & 0xFF);
    QUserCanMsg m(QString::asprintf("%08X ", id), false, false, QStringLiteral("8"), data);
    m.direction = direction;
    return m;
}

QUserCanMsg plainFrame(uint32_t id, const QString &data)
{
    QUserCanMsg m(QString::asprintf("%08X ", id), false, false, QString::number(data.size() / 2), data);
    m.direction = 0;
    return m;
}

// One decoded expedited SDO request the client sent.
struct Req {
    bool upload = false;
    bool abort = false;
    uint16_t index = 0;
    uint8_t sub = 0;
    uint32_t value = 0;
};

bool reqParse(const QUserCanMsg &m, int node, Req &r)
{
    if (uint32_t(m.getId()) != uint32_t(0x600 + node))
        return false;
    const QString d = m.dataText.toUpper().remove(' ');
    if (d.size() < 16)
        return false;
    bool ok = false;
    const uint8_t cmd = uint8_t(d.mid(0, 2).toUInt(&ok, 16));
    r.index = uint16_t(d.mid(2, 2).toUInt(nullptr, 16) | (d.mid(4, 2).toUInt(nullptr, 16) << 8));
    r.sub = uint8_t(d.mid(6, 2).toUInt(nullptr, 16));
    r.value = 0;
    for (int i = 0; i < 4; ++i)
        r.value |= d.mid(8 + 2 * i, 2).toUInt(nullptr, 16) << (8 * i);
    r.upload = cmd == 0x40;
    r.abort = cmd == 0x80;
    if ((cmd & 0xE0) == 0x20) {
        const int size = (cmd & 0x01) ? 4 - ((cmd >> 2) & 3) : 4;
        if (size < 4)
            r.value &= (1u << (8 * size)) - 1u;
    }
    return ok && (r.upload || r.abort || (cmd & 0xE0) == 0x20);
}

// A scripted node: it answers the requests the client's device was handed
// for it, one after the other, each gap(k) ms after it turned to it (k:
// answers so far); a request lose(n) names (n: arrivals so far) never
// reaches it. Uploads get what it holds, downloads are carried out.
struct Node {
    int id = kDrive;
    std::function<int(int, const Req &)> gap = [](int, const Req &) { return 20; };
    std::function<bool(int)> lose = [](int) { return false; };
    QHash<uint32_t, uint32_t> held;
    QVector<Req> queue;
    int64_t due = -1;
    int answered = 0;
    int arrived = 0;
    bool off = false; // sees nothing (powered off, booting, another bit rate)
    bool drops = false; // drops what comes while it works on a request (no queue)
    QSet<uint32_t> carriedOut; // objects it wrote and confirmed, this run

    uint32_t value(uint16_t index, uint8_t sub) const { return held.value((uint32_t(index) << 8) | sub, 0); }
};

struct Announce {
    quint32 node, index, sub;
    bool write;
    quint32 value;
};

// The thread, its device and the scripted nodes of one cell.
class FloorRig
{
public:
    FloorRig()
    {
        dev = new FakeDevice;
        reg.deviceReplace(QStringLiteral("TRNA702"), dev);
        QObject::connect(&th, &QUserCANopenThread::progressNotice, &ctx,
                         [this](void *p, int phase, int) {
                             if (phase == 1)
                                 finished.append(p);
                         },
                         Qt::DirectConnection);
        QObject::connect(&th, &QUserCANopenThread::dictObjValueChangeNotice, &ctx,
                         [this](quint32 i, quint32 s, bool w, quint32 v, quint32, quint32 node) {
                             announced.append({node, i, s, w, v});
                         },
                         Qt::DirectConnection);
    }
    ~FloorRig()
    {
        for (QUserCANopenReqPara *p : params)
            delete p;
    }

    QUserCANopenReqPara *para(int kind)
    {
        auto *p = new QUserCANopenReqPara;
        p->kind = kind;
        p->devId = kFloorDev;
        p->adapter = &reg;
        p->thread = &th;
        params.append(p);
        return p;
    }
    void post(int type, QUserCANopenReqPara *p)
    {
        auto *r = new QUserCANopenReq;
        r->type = type;
        r->param = p;
        th.reqPost(r);
    }
    void receive(const QUserCanMsg &m)
    {
        QUserCANopenReqPara *p = para(6);
        p->rxFrame = m;
        post(QUserCANopenThread::ReqCanMsgRec, p);
    }
    // A request the window sends itself (the CiA 301 panel).
    void handSend(const QUserCanMsg &m)
    {
        QUserCanMsg copy = m;
        reg.devSendMsg(kFloorDev, copy);
        QUserCANopenReqPara *p = para(6);
        p->rxFrame = m;
        p->rxFrame.direction = 1;
        post(QUserCANopenThread::ReqCanMsgRec, p);
    }
    QUserCANopenReqPara *frameList(const QVector<QUserCanMsg> &frames)
    {
        QUserCANopenReqPara *p = para(0);
        p->frames = frames;
        post(QUserCANopenThread::ReqMsgListSend, p);
        return p;
    }
    QUserCANopenReqPara *transfer(const QVector<QUserDictObj> &objs, int node = kDrive)
    {
        QUserCANopenReqPara *p = para(5);
        p->sdoList = new QVector<QUserDictObj>(objs);
        p->nodeId = uint8_t(node);
        post(QUserCANopenThread::ReqSdoTransfer, p);
        return p;
    }
    bool isFinished(void *p) const { return finished.contains(p); }

    // The nodes see what went out, answer what is due; the loop turns.
    void step()
    {
        scan();
        const int64_t now = clock->steady.load();
        for (Node &n : nodes) {
            while (!n.queue.isEmpty()) {
                if (n.due < 0)
                    n.due = now + n.gap(n.answered, n.queue.first());
                if (now < n.due)
                    break;
                const Req r = n.queue.takeFirst();
                const uint32_t key = (uint32_t(r.index) << 8) | r.sub;
                if (r.upload) {
                    // Four bytes, the size left to the object.
                    receive(sdoFrame(0x580 + n.id, 0x42, r.index, r.sub, n.held.value(key, 0), 0));
                } else {
                    n.held.insert(key, r.value);
                    receive(sdoFrame(0x580 + n.id, 0x60, r.index, r.sub, 0, 0));
                }
                if (!r.upload)
                    n.carriedOut.insert(key);
                ++n.answered;
                n.due = -1;
            }
        }
        for (int i = 0; i < 3; ++i) {
            th.reqFinishNotice();
            th.sdoTransferStep();
            th.reqProcessOne();
        }
        scan();
    }
    // What went out since the last look: the client's requests and aborts
    // counted, the requests handed to their nodes.
    void scan()
    {
        {
            QMutexLocker lock(&dev->mutex);
            for (; seen < dev->sent.size(); ++seen) {
                const QUserCanMsg &m = dev->sent.at(seen).msg;
                const QString d = m.dataText.toUpper().remove(' ');
                if (d.startsWith(QStringLiteral("80")) && (m.getId() & 0x780) == 0x600)
                    aborts.append(int(m.getId() - 0x600));
                else if ((m.getId() & 0x780) == 0x600)
                    ++requests;
                for (Node &n : nodes) {
                    Req r;
                    if (!reqParse(m, n.id, r) || r.abort)
                        continue;
                    if (!n.off && !n.lose(n.arrived++) && !(n.drops && !n.queue.isEmpty()))
                        n.queue.append(r);
                }
            }
        }
    }

    std::shared_ptr<FloorClock> clock = std::make_shared<FloorClock>();
    QUserHostClockScope clockScope{clock};
    QObject owner;
    QUserDeviceAdapter reg{&owner};
    FakeDevice *dev = nullptr;
    QUserCANopenThread th;
    QObject ctx;
    QVector<void *> finished;
    QVector<Announce> announced;
    QList<QUserCANopenReqPara *> params;
    QVector<Node> nodes;
    QVector<int> aborts; // the node of each abort the client sent
    int requests = 0;
    int seen = 0;
};

QVector<QUserCanMsg> velocityStart(int32_t velocity)
{
    QUserCia402 c;
    QVector<QUserCanMsg> list;
    c.servoEnable(kDrive, 0, list);
    c.profileAccSet(kDrive, 8000, list);
    c.profileDecSet(kDrive, 8000, list);
    c.targetVelocitySet(kDrive, velocity, list);
    c.velStart(kDrive, list);
    return list;
}

QUserDictObj readObj(uint16_t index, uint8_t sub, uint16_t type)
{
    QUserDictObj o;
    o.index = index;
    o.subIndex = sub;
    o.isRead = true;
    o.DataType = type;
    return o;
}

// A user action: posts its requests; returns the transfers it waits for.
// `run` is 0 for the action once, or 1 for its second run (a behaviour
// that changes between runs).
struct Action {
    const char *name;
    std::function<void(FloorRig &, int run, QVector<QUserCANopenReqPara *> &)> start;
    // A step of the cell while the action runs (a position start posts its
    // list once its state read is done).
    std::function<void(FloorRig &, QVector<QUserCANopenReqPara *> &)> follow = nullptr;
    // What it asks the drive: requests sent once (frame lists, the panel)
    // and objects of its transfers.
    int sentOnce = 0;
    int objects = 0;
    bool store = false; // it stores the parameters first
};

// What a sound client gets in a cell: its aborts to node 6 and to node 7,
// whether the rows and the saved values are what the drive holds, and the
// bounds of the time to end and of the waiting box (ms).
struct Expect {
    int aborts = 0;
    int aborts7 = 0;
    bool rows = true;
    bool saved = true;
    int boundMs = 0;
    int boxBoundMs = 0;
};

struct Behaviour {
    const char *name;
    int runs = 1;                              // the action is run this often, the last one counted
    std::function<void(FloorRig &, int run)> setup; // before each run
    std::function<void(FloorRig &, int tMs)> chatter = nullptr; // every 5 ms of the cell
    // What a sound client gets (see Expect).
    std::function<Expect(const Action &)> expect = nullptr;
};

struct Outcome {
    int aborts = 0;       // to the drive, in the counted run
    int aborts7 = 0;      // to node 7
    int requests = 0;     // the client sent the drive in that run
    bool rows = true;     // the last value announced for each object written or read is the drive's
    bool saved = true;    // the transfers read what the drive holds; a store is held
    int timeMs = 0;       // until nothing is open; kHorizonMs + 1: never
    int boxMs = -1;       // until the action's first transfer ended (its waiting box); -1 none
};

// Between the runs of a behaviour the user reads what the first run told
// (its failure): the second is clicked a second later.
constexpr int kRunPauseMs = 1000;

Outcome runCell(const Behaviour &b, const Action &a)
{
    FloorRig r;
    Outcome o;
    for (int run = 0; run < b.runs; ++run) {
        if (run > 0) {
            for (int t = 0; t < kRunPauseMs; t += 5) {
                r.clock->steady += 5;
                r.step();
            }
        }
        b.setup(r, run);
        const int abortsBefore = r.aborts.size();
        const int requestsBefore = r.requests;
        for (Node &n : r.nodes)
            n.carriedOut.clear();
        QVector<QUserCANopenReqPara *> transfers;
        const int64_t t0 = r.clock->steady.load();
        a.start(r, run, transfers);
        int t = 0;
        bool over = false;
        int boxMs = -1;
        for (; t <= kHorizonMs; t += 5) {
            r.clock->steady += 5;
            if (b.chatter)
                b.chatter(r, t);
            if (a.follow)
                a.follow(r, transfers);
            r.step();
            if (a.follow)
                a.follow(r, transfers);
            if (boxMs < 0 && !transfers.isEmpty() && r.isFinished(transfers.first()))
                boxMs = int(r.clock->steady.load() - t0);
            bool open = r.th.sdoAskedCount() > 0 || r.th.sdoBusy() || r.th.queuedCount() > 0;
            for (QUserCANopenReqPara *p : transfers)
                open = open || !r.isFinished(p);
            // Settled: nothing of ours open, and the nodes have nothing left.
            bool nodesIdle = true;
            for (const Node &n : r.nodes)
                nodesIdle = nodesIdle && n.queue.isEmpty();
            if (!open && nodesIdle && t >= 50) {
                over = true;
                break;
            }
        }
        if (run + 1 < b.runs)
            continue;
        o.timeMs = over ? int(r.clock->steady.load() - t0) : kHorizonMs + 1;
        o.boxMs = boxMs;
        o.aborts = 0;
        o.aborts7 = 0;
        for (int i = abortsBefore; i < r.aborts.size(); ++i) {
            o.aborts += r.aborts.at(i) == kDrive;
            o.aborts7 += r.aborts.at(i) == 7;
        }
        o.requests = r.requests - requestsBefore;
        // Rows: every object the drive wrote in this run shows, as last
        // announced, what the drive holds; and no row shows a value the
        // drive does not hold.
        QMap<uint32_t, uint32_t> last;
        for (const Announce &an : r.announced)
            if (int(an.node) == kDrive)
                last.insert((an.index << 8) | an.sub, an.value);
        const Node *drive = nullptr;
        for (const Node &n : r.nodes)
            if (n.id == kDrive)
                drive = &n;
        if (drive)
            for (uint32_t key : drive->carriedOut)
                if (!last.contains(key) || last.value(key) != drive->held.value(key, 0))
                    o.rows = false;
        if (drive)
            for (auto it = last.cbegin(); it != last.cend(); ++it)
                if (drive->held.contains(it.key()) && drive->held.value(it.key()) != it.value())
                    o.rows = false;
        for (QUserCANopenReqPara *p : transfers) {
            if (!r.isFinished(p) || !p->sdoList)
                continue;
            for (const QUserDictObj &obj : *p->sdoList)
                if (obj.isRead && p->result == 0 && drive
                    && drive->value(uint16_t(obj.index), uint8_t(obj.subIndex)) != obj.curValue)
                    o.saved = false;
        }
        if (a.store && drive && drive->value(0x1010, 1) != 0x65766173)
            o.saved = false;
    }
    return o;
}

// The time a sound client needs at most against a drive whose answers take
// up to gapMs each (once it turns to a request): each request may wait for
// its own answer and for the answers to two repeated tries before it, and
// the last one for one time-out more; a store adds its own time.
int boundFor(const Action &a, int gapMs, int storeMs = 0)
{
    return (a.sentOnce + a.objects + 1) * 3 * gapMs + 2 * QUserCANopenThread::kSdoAskedTimeoutMs
        + (a.store ? storeMs : 0) + 100;
}

// A drive whose every answer takes at most gapMs: no abort, everything
// right, within boundFor.
std::function<Expect(const Action &)> healthy(int gapMs, int storeMs = 0)
{
    return [gapMs, storeMs](const Action &a) {
        Expect e;
        e.boundMs = e.boxBoundMs = boundFor(a, gapMs, storeMs);
        return e;
    };
}

// The behaviours of the drive (node 6).
QVector<Behaviour> behaviours()
{
    auto plain = [](std::function<int(int, const Req &)> gap, std::function<bool(int)> lose = nullptr,
                    bool drops = false) {
        return [gap, lose, drops](FloorRig &r, int run) {
            if (run > 0)
                return;
            Node n;
            n.gap = gap;
            if (lose)
                n.lose = lose;
            n.drops = drops;
            n.held.insert((0x6041u << 8), 0x0637);
            n.held.insert((0x6061u << 8), 3);
            r.nodes.append(n);
        };
    };
    auto twenty = [](int, const Req &) { return 20; };
    const int kWait = QUserCANopenThread::kSdoAskedTimeoutMs;
    const int kStore = QUserCANopenThread::kSdoStoreTimeoutMs;
    QVector<Behaviour> out;
    out.append({"at once", 1, plain([](int, const Req &) { return 1; }), nullptr, healthy(1)});
    out.append({"50-600 ms per answer", 1, plain([](int k, const Req &) { return 50 + (k * 137) % 551; }), nullptr,
                healthy(600)});
    // The drive's third answer takes 900 ms: more than a request sent
    // once waits, and more than the three tries of an object.
    out.append({"one slow answer", 1, plain([](int k, const Req &) { return k == 2 ? 900 : 20; }), nullptr,
                [](const Action &a) {
                    Expect e = healthy(900)(a);
                    e.aborts = a.sentOnce + a.objects >= 3 ? 1 : 0;
                    return e;
                }});
    out.append({"store of 5 s", 1, plain([](int, const Req &q) { return q.index == 0x1010 ? 5000 : 20; }), nullptr,
                healthy(20, 5000)});
    // Nothing answers: every request sent once is aborted, a transfer ends
    // at its first object. A request that runs out in silence sets the
    // rest of its action free: one wait more for all of it together, and
    // a listen read behind it runs its three tries from the first run-out.
    out.append({"absent", 1, [](FloorRig &, int) {}, nullptr, [kWait, kStore](const Action &a) {
                    Expect e;
                    // (A position start's list waits for its state read.)
                    e.aborts = a.objects == 2 ? 1 : a.sentOnce + (a.objects > 0 ? 1 : 0);
                    const int before = (a.store ? kStore : 0) + (a.sentOnce - (a.store ? 1 : 0) > 0 ? kWait : 0);
                    e.boundMs = before + kWait + 100;
                    if (a.sentOnce == 2 && !a.store)
                        e.boundMs = 2 * kWait + 100; // the panel's read, then its write
                    e.boxBoundMs = before + kWait + 100;
                    return e;
                }});
    // Off (it never sees a request) for the first run, on for the second.
    out.append({"absent for one action, then present", 2,
                [plain, twenty](FloorRig &r, int run) {
                    plain(twenty)(r, run);
                    r.nodes.first().off = run == 0;
                },
                nullptr, healthy(20)});
    // The second request that reaches it is lost: one sent once is
    // aborted; a transfer's try is tried again.
    out.append({"one lost frame", 1, plain(twenty, [](int n) { return n == 1; }), nullptr, [](const Action &a) {
                    Expect e = healthy(200)(a);
                    const bool firstTwoTries = a.objects > 0 && a.sentOnce == 0;
                    const bool positionStart = a.objects == 2;
                    e.aborts = a.sentOnce >= 2 && !firstTwoTries && !positionStart ? 1 : 0;
                    return e;
                }});
    // It loses the client's first request, and answers another client's
    // reads of its device type all along. A store lost is not held.
    out.append({"another client every 100-600 ms", 1, plain(twenty, [](int n) { return n == 0; }),
                [](FloorRig &r, int t) {
                    static const int gaps[] = {100, 350, 600, 250, 450, 150};
                    int at = 0;
                    for (int k = 0; at <= t; ++k) {
                        if (at == t)
                            r.receive(sdoFrame(0x580 + kDrive, 0x43, 0x1000, 0, 0x00020192, 0));
                        at += gaps[k % 6];
                    }
                },
                [kStore](const Action &a) {
                    Expect e = healthy(200, kStore)(a);
                    e.aborts = a.sentOnce > 0 && a.objects != 2 ? 1 : 0;
                    e.saved = !a.store;
                    return e;
                }});
    out.append({"heartbeats", 1, plain(twenty),
                [](FloorRig &r, int t) {
                    if (t % 100 == 0)
                        r.receive(plainFrame(0x700 + kDrive, QStringLiteral("05")));
                },
                healthy(20)});
    out.append({"bursts", 1, plain(twenty),
                [](FloorRig &r, int t) {
                    if (t % 200 == 0)
                        for (int i = 0; i < 30; ++i)
                            r.receive(plainFrame(0x180 + kDrive, QStringLiteral("0102030405060708")));
                },
                healthy(20)});
    // Node 7 on the same channel is absent and asked first: its read alone
    // is aborted, node 6 is answered as if it were alone.
    out.append({"two nodes on one channel, one absent", 1,
                [plain, twenty](FloorRig &r, int run) {
                    plain(twenty)(r, run);
                    r.handSend(sdoFrame(0x600 + 7, 0x40, 0x6041, 0, 0, 1));
                },
                nullptr, [kWait](const Action &a) {
                    Expect e = healthy(20)(a);
                    e.aborts7 = 1;
                    e.boundMs = std::max(e.boundMs, kWait + 100);
                    return e;
                }});
    out.append({"time-of-day steps", 1, plain([](int, const Req &) { return 100; }),
                [](FloorRig &r, int t) {
                    if (t == 250)
                        r.clock->step = 3600000;
                    if (t == 700)
                        r.clock->step = 3600000 - 10000;
                },
                healthy(100)});
    // A drive that answers every request a constant time after it takes
    // it up, within the three tries of an object: one queues what comes
    // while it is busy (our repeated tries too) and answers all of it, the
    // other drops it. A list sent at once to the one that drops loses all
    // but its first request (all of it while a store runs): those are
    // aborted; a transfer's tries are not.
    static const char *const kQueues[] = {"queues, 150 ms", "queues, 190 ms", "queues, 230 ms", "queues, 270 ms",
                                          "queues, 310 ms", "queues, 350 ms", "queues, 390 ms", "queues, 430 ms",
                                          "queues, 470 ms", "queues, 510 ms", "queues, 550 ms", "queues, 590 ms"};
    static const char *const kDrops[] = {"drops, 150 ms", "drops, 190 ms", "drops, 230 ms", "drops, 270 ms",
                                         "drops, 310 ms", "drops, 350 ms", "drops, 390 ms", "drops, 430 ms",
                                         "drops, 470 ms", "drops, 510 ms", "drops, 550 ms", "drops, 590 ms"};
    for (int k = 0; k < 12; ++k) {
        const int gap = 150 + 40 * k;
        auto constant = [gap](int, const Req &) { return gap; };
        out.append({kQueues[k], 1, plain(constant), nullptr, healthy(gap)});
        out.append({kDrops[k], 1, plain(constant, nullptr, true), nullptr, [gap](const Action &a) {
                        Expect e = healthy(gap)(a);
                        const int lists = a.sentOnce - (a.store ? 1 : 0);
                        if (a.store)
                            e.aborts = lists; // the whole start comes while the store runs
                        else if (a.objects == 2)
                            e.aborts = 7 - 1; // the move's list, after the state read
                        else
                            e.aborts = lists > 1 ? lists - 1 : 0;
                        return e;
                    }});
    }
    return out;
}

QVector<QUserCanMsg> storeFrame()
{
    return {sdoFrame(0x600 + kDrive, 0x23, 0x1010, 1, 0x65766173, 1)};
}

// The store the panel sends, then the start 100 ms later.
void storeThenStart(FloorRig &r, int run)
{
    r.handSend(storeFrame().first());
    for (int i = 0; i < 20; ++i) {
        r.clock->steady += 5;
        r.step();
    }
    r.frameList(velocityStart(run == 0 ? 700 : 1000));
}

QVector<QUserDictObj> listenObjects()
{
    return {readObj(0x6040, 0, 6), readObj(0x6041, 0, 6), readObj(0x60FF, 0, 4)};
}

QVector<Action> actions()
{
    QVector<Action> out;
    out.append({"velocity start",
                [](FloorRig &r, int run, QVector<QUserCANopenReqPara *> &) {
                    r.frameList(velocityStart(run == 0 ? 0x1234 : 1000));
                },
                nullptr, 8, 0});
    out.append({"position start",
                [](FloorRig &r, int, QVector<QUserCANopenReqPara *> &ts) {
                    ts.append(r.transfer({readObj(0x6041, 0, 6), readObj(0x6061, 0, 2)}));
                },
                [](FloorRig &r, QVector<QUserCANopenReqPara *> &ts) {
                    // The move starts once the drive's state is read.
                    if (ts.size() == 1 && r.isFinished(ts.first()) && ts.first()->result == 0) {
                        QUserCia402 c;
                        QUserCia402Move move;
                        move.target = 100000;
                        move.profileVelocity = 2000;
                        move.acceleration = move.deceleration = 8000;
                        QVector<QUserCanMsg> list;
                        const QUserCANopenReqPara *p = ts.first();
                        c.posMoveStart(kDrive, move, int(p->sdoList->at(0).curValue),
                                       int(p->sdoList->at(1).curValue), list);
                        ts.append(r.frameList(list));
                    }
                },
                7, 2});
    out.append({"stop",
                [](FloorRig &r, int, QVector<QUserCANopenReqPara *> &) {
                    QUserCia402 c;
                    QVector<QUserCanMsg> list;
                    c.velStop(kDrive, list);
                    r.frameList(list);
                },
                nullptr, 1, 0});
    out.append({"listen read",
                [](FloorRig &r, int, QVector<QUserCANopenReqPara *> &ts) { ts.append(r.transfer(listenObjects())); },
                nullptr, 0, 3});
    out.append({"panel read and write",
                [](FloorRig &r, int, QVector<QUserCANopenReqPara *> &) {
                    r.handSend(sdoFrame(0x600 + kDrive, 0x40, 0x6041, 0, 0, 1));
                    r.handSend(sdoFrame(0x600 + kDrive, 0x2B, 0x6040, 0, 0x000F, 1));
                },
                nullptr, 2, 0});
    out.append({"store then start",
                [](FloorRig &r, int run, QVector<QUserCANopenReqPara *> &) { storeThenStart(r, run); }, nullptr, 9, 0,
                true});
    // A listen read clicked right after a start (its box is timed).
    out.append({"velocity start, then listen read",
                [](FloorRig &r, int run, QVector<QUserCANopenReqPara *> &ts) {
                    r.frameList(velocityStart(run == 0 ? 0x1234 : 1000));
                    r.step();
                    ts.append(r.transfer(listenObjects()));
                },
                nullptr, 8, 3});
    out.append({"store then start, then listen read",
                [](FloorRig &r, int run, QVector<QUserCANopenReqPara *> &ts) {
                    storeThenStart(r, run);
                    r.step();
                    ts.append(r.transfer(listenObjects()));
                },
                nullptr, 9, 3, true});
    return out;
}

QString outcomeText(const Outcome &o)
{
    return QStringLiteral("aborts %1/%2 node 7 %3 rows %4 saved %5 end %6 box %7")
        .arg(o.aborts)
        .arg(o.requests)
        .arg(o.aborts7)
        .arg(o.rows ? "ok" : "WRONG")
        .arg(o.saved ? "ok" : "WRONG")
        .arg(o.timeMs > kHorizonMs ? QStringLiteral("never") : QString::number(o.timeMs))
        .arg(o.boxMs);
}

// The figures of a cell, one per cell in table order (behaviour by
// action): aborts to node 6 and to node 7, rows ok, saved ok, time to end
// in ms (-1 never), the waiting box in ms (-1 none).
struct Golden {
    int aborts;
    int aborts7;
    bool rows, saved;
    int timeMs;
    int boxMs;
};

#include "tests/canopen/ScenarioFloorGolden.h"

// A time is worse than another when it is more than half as long again and
// 200 ms more; never ending is worse than ending.
bool slower(int a, int b)
{
    if (a < 0)
        return b >= 0;
    return b >= 0 && a > b + b / 2 + 200;
}

// Whether a is worse than b: rows or saved values wrong where b's are
// right; never ending where b ends; more aborts (to either node) where
// both end (one that never ends has not told its aborts yet); or slower
// (to end, or its box) where it aborts no less. A cell that waits for an
// answer that b aborted may take longer: it got more right.
bool worse(const Golden &a, const Golden &b)
{
    if (a.rows < b.rows || a.saved < b.saved)
        return true;
    if (a.timeMs < 0 || b.timeMs < 0)
        return a.timeMs < 0 && b.timeMs >= 0;
    if (a.aborts > b.aborts || a.aborts7 > b.aborts7)
        return true;
    if (a.aborts < b.aborts || a.aborts7 < b.aborts7)
        return false;
    return slower(a.timeMs, b.timeMs) || slower(a.boxMs, b.boxMs);
}

// Whether a is what a sound client gets.
bool sound(const Golden &a, const Expect &e)
{
    return a.aborts == e.aborts && a.aborts7 == e.aborts7 && a.rows == e.rows && a.saved == e.saved
        && a.timeMs >= 0 && a.timeMs <= e.boundMs && a.boxMs <= e.boxBoundMs;
}

std::ostream &operator<<(std::ostream &os, const Golden &g)
{
    return os << "aborts " << g.aborts << " node 7 " << g.aborts7 << " rows " << (g.rows ? "ok" : "WRONG")
              << " saved " << (g.saved ? "ok" : "WRONG") << " end " << g.timeMs << " box " << g.boxMs;
}

std::ostream &operator<<(std::ostream &os, const Expect &e)
{
    return os << "aborts " << e.aborts << " node 7 " << e.aborts7 << " rows " << (e.rows ? "ok" : "WRONG")
              << " saved " << (e.saved ? "ok" : "WRONG") << " end <= " << e.boundMs << " box <= " << e.boxBoundMs;
}

} // namespace

TEST(ScenarioFloor, EveryCellIsSoundAndNoWorseThanEarlierVersions)
{
    const bool print = qEnvironmentVariableIsSet("ORVANE_FLOOR_PRINT");
    const QVector<Behaviour> bs = behaviours();
    const QVector<Action> as = actions();
    const int cells = bs.size() * as.size();
    const bool history = int(sizeof(kF946623) / sizeof(kF946623[0])) == cells
        && int(sizeof(kE97bf8f) / sizeof(kE97bf8f[0])) == cells;
    EXPECT_TRUE(print || history) << "the history tables do not hold one line per cell";
    int cell = 0;
    for (const Behaviour &b : bs) {
        for (const Action &a : as) {
            SCOPED_TRACE(::testing::Message() << b.name << " / " << a.name);
            const Outcome o = runCell(b, a);
            const Golden g{o.aborts, o.aborts7, o.rows, o.saved, o.timeMs > kHorizonMs ? -1 : o.timeMs, o.boxMs};
            const Expect e = b.expect(a);
            if (print)
                std::printf("    {%d, %d, %s, %s, %d, %d}, // %s / %s: %s\n", g.aborts, g.aborts7,
                            g.rows ? "true" : "false", g.saved ? "true" : "false", g.timeMs, g.boxMs, b.name,
                            a.name, qPrintable(outcomeText(o)));
            if (print && qEnvironmentVariableIsSet("ORVANE_FLOOR_SOUND"))
                std::printf("    // sound: aborts %d node 7 %d rows %s saved %s end <= %d box <= %d\n", e.aborts,
                            e.aborts7, e.rows ? "ok" : "WRONG", e.saved ? "ok" : "WRONG", e.boundMs, e.boxBoundMs);
            if (!print) {
                EXPECT_TRUE(sound(g, e)) << g << ", sound " << e;
            }
            if (!print && history) {
                EXPECT_FALSE(worse(g, kF946623[cell])) << g << ", f946623 " << kF946623[cell];
                EXPECT_FALSE(worse(g, kE97bf8f[cell])) << g << ", e97bf8f " << kE97bf8f[cell];
            }
            ++cell;
        }
    }
}
