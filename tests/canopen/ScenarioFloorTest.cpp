// The request thread's floor: a table of node behaviours by user actions,
// each cell run on the thread (its loop turns driven here, not started)
// with a scripted node on a clock the test moves, in steps of 5 ms. A cell
// records the client's aborts and requests, whether the rows (the value
// announced last for each object) and the saved values (what a transfer
// read, what a store wrote) are what the node holds, and the time until
// nothing is open any more. The outcome of each cell is held against the
// figures of this version and of two earlier ones, measured with this same
// file; no cell may be worse than either earlier one.
//
// ORVANE_FLOOR_PRINT=1 prints the table as golden lines.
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
                    if (!n.off && !n.lose(n.arrived++))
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
};

struct Behaviour {
    const char *name;
    int runs = 1;                              // the action is run this often, the last one counted
    std::function<void(FloorRig &, int run)> setup; // before each run
    std::function<void(FloorRig &, int tMs)> chatter = nullptr; // every 5 ms of the cell
};

struct Outcome {
    int aborts = 0;       // to the drive, in the counted run
    int requests = 0;     // the client sent the drive in that run
    bool rows = true;     // the last value announced for each object written or read is the drive's
    bool saved = true;    // the transfers read what the drive holds; a store is held
    int timeMs = 0;       // until nothing is open; kHorizonMs + 1: never
};

Outcome runCell(const Behaviour &b, const Action &a)
{
    FloorRig r;
    Outcome o;
    for (int run = 0; run < b.runs; ++run) {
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
        for (; t <= kHorizonMs; t += 5) {
            r.clock->steady += 5;
            if (b.chatter)
                b.chatter(r, t);
            if (a.follow)
                a.follow(r, transfers);
            r.step();
            if (a.follow)
                a.follow(r, transfers);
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
        o.aborts = 0;
        for (int i = abortsBefore; i < r.aborts.size(); ++i)
            o.aborts += r.aborts.at(i) == kDrive;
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
        if (std::string(a.name) == "store then start" && drive && drive->value(0x1010, 1) != 0x65766173)
            o.saved = false;
    }
    return o;
}

// The behaviours of the drive (node 6).
QVector<Behaviour> behaviours()
{
    auto plain = [](std::function<int(int, const Req &)> gap, std::function<bool(int)> lose = nullptr) {
        return [gap, lose](FloorRig &r, int run) {
            if (run > 0)
                return;
            Node n;
            n.gap = gap;
            if (lose)
                n.lose = lose;
            n.held.insert((0x6041u << 8), 0x0637);
            n.held.insert((0x6061u << 8), 3);
            r.nodes.append(n);
        };
    };
    auto twenty = [](int, const Req &) { return 20; };
    QVector<Behaviour> out;
    out.append({"at once", 1, plain([](int, const Req &) { return 1; })});
    out.append({"50-600 ms per answer", 1, plain([](int k, const Req &) { return 50 + (k * 137) % 551; })});
    out.append({"one slow answer", 1, plain([](int k, const Req &) { return k == 2 ? 900 : 20; })});
    out.append({"store of 5 s", 1, plain([](int, const Req &q) { return q.index == 0x1010 ? 5000 : 20; })});
    out.append({"absent", 1, [](FloorRig &, int) {}});
    // Off (it never sees a request) for the first run, on for the second.
    out.append({"absent for one action, then present", 2, [plain, twenty](FloorRig &r, int run) {
                    plain(twenty)(r, run);
                    r.nodes.first().off = run == 0;
                }});
    out.append({"one lost frame", 1, plain(twenty, [](int n) { return n == 1; })});
    // It loses the client's first request, and answers another client's
    // reads of its device type all along.
    out.append({"another client every 100-600 ms", 1, plain(twenty, [](int n) { return n == 0; }),
                [](FloorRig &r, int t) {
                    static const int gaps[] = {100, 350, 600, 250, 450, 150};
                    int at = 0;
                    for (int k = 0; at <= t; ++k) {
                        if (at == t)
                            r.receive(sdoFrame(0x580 + kDrive, 0x43, 0x1000, 0, 0x00020192, 0));
                        at += gaps[k % 6];
                    }
                }});
    out.append({"heartbeats", 1, plain(twenty), [](FloorRig &r, int t) {
                    if (t % 100 == 0)
                        r.receive(plainFrame(0x700 + kDrive, QStringLiteral("05")));
                }});
    out.append({"bursts", 1, plain(twenty), [](FloorRig &r, int t) {
                    if (t % 200 == 0)
                        for (int i = 0; i < 30; ++i)
                            r.receive(plainFrame(0x180 + kDrive, QStringLiteral("0102030405060708")));
                }});
    // Node 7 on the same channel is absent and asked first.
    out.append({"two nodes on one channel, one absent", 1, [plain, twenty](FloorRig &r, int run) {
                    plain(twenty)(r, run);
                    r.handSend(sdoFrame(0x600 + 7, 0x40, 0x6041, 0, 0, 1));
                }});
    out.append({"time-of-day steps", 1, plain([](int, const Req &) { return 100; }), [](FloorRig &r, int t) {
                    if (t == 250)
                        r.clock->step = 3600000;
                    if (t == 700)
                        r.clock->step = 3600000 - 10000;
                }});
    return out;
}

QVector<Action> actions()
{
    QVector<Action> out;
    out.append({"velocity start", [](FloorRig &r, int run, QVector<QUserCANopenReqPara *> &) {
                    r.frameList(velocityStart(run == 0 ? 0x1234 : 1000));
                }});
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
                }});
    out.append({"stop", [](FloorRig &r, int, QVector<QUserCANopenReqPara *> &) {
                    QUserCia402 c;
                    QVector<QUserCanMsg> list;
                    c.velStop(kDrive, list);
                    r.frameList(list);
                }});
    out.append({"listen read", [](FloorRig &r, int, QVector<QUserCANopenReqPara *> &ts) {
                    ts.append(r.transfer({readObj(0x6040, 0, 6), readObj(0x6041, 0, 6), readObj(0x60FF, 0, 4)}));
                }});
    out.append({"panel read and write", [](FloorRig &r, int, QVector<QUserCANopenReqPara *> &) {
                    r.handSend(sdoFrame(0x600 + kDrive, 0x40, 0x6041, 0, 0, 1));
                    r.handSend(sdoFrame(0x600 + kDrive, 0x2B, 0x6040, 0, 0x000F, 1));
                }});
    out.append({"store then start", [](FloorRig &r, int run, QVector<QUserCANopenReqPara *> &) {
                    r.handSend(sdoFrame(0x600 + kDrive, 0x23, 0x1010, 1, 0x65766173, 1));
                    for (int i = 0; i < 20; ++i) {
                        r.clock->steady += 5;
                        r.step();
                    }
                    r.frameList(velocityStart(run == 0 ? 700 : 1000));
                }});
    return out;
}

QString outcomeText(const Outcome &o)
{
    return QStringLiteral("aborts %1/%2 rows %3 saved %4 end %5")
        .arg(o.aborts)
        .arg(o.requests)
        .arg(o.rows ? "ok" : "WRONG")
        .arg(o.saved ? "ok" : "WRONG")
        .arg(o.timeMs > kHorizonMs ? QStringLiteral("never") : QString::number(o.timeMs));
}

// Golden figures, one per cell in table order (behaviour by action):
// aborts, rows ok, saved ok, time to end in ms (-1 never).
struct Golden {
    int aborts;
    bool rows, saved;
    int timeMs;
};

#include "tests/canopen/ScenarioFloorGolden.h"

// Whether a is worse than b: it never ends where b does, or (both ending)
// it aborts more; or its rows or saved values are wrong where b's are not.
bool worse(const Golden &a, const Golden &b)
{
    if ((a.rows < b.rows) || (a.saved < b.saved))
        return true;
    if (a.timeMs < 0)
        return b.timeMs >= 0;
    return b.timeMs >= 0 && a.aborts > b.aborts;
}

std::ostream &operator<<(std::ostream &os, const Golden &g)
{
    return os << "aborts " << g.aborts << " rows " << (g.rows ? "ok" : "WRONG") << " saved "
              << (g.saved ? "ok" : "WRONG") << " end " << g.timeMs;
}

} // namespace

TEST(ScenarioFloor, NoCellIsWorseThanEarlierVersions)
{
    const bool print = qEnvironmentVariableIsSet("ORVANE_FLOOR_PRINT");
    const QVector<Behaviour> bs = behaviours();
    const QVector<Action> as = actions();
    const int cells = bs.size() * as.size();
    const bool compare = !print && int(sizeof(kNow) / sizeof(kNow[0])) == cells;
    EXPECT_TRUE(print || compare) << "the golden tables do not hold one line per cell";
    int cell = 0;
    for (const Behaviour &b : bs) {
        for (const Action &a : as) {
            SCOPED_TRACE(::testing::Message() << b.name << " / " << a.name);
            const Outcome o = runCell(b, a);
            const Golden g{o.aborts, o.rows, o.saved, o.timeMs > kHorizonMs ? -1 : o.timeMs};
            if (print)
                std::printf("    {%d, %s, %s, %d}, // %s / %s: %s\n", g.aborts, g.rows ? "true" : "false",
                            g.saved ? "true" : "false", g.timeMs, b.name, a.name, qPrintable(outcomeText(o)));
            if (compare) {
                const Golden &now = kNow[cell];
                EXPECT_TRUE(g.aborts == now.aborts && g.rows == now.rows && g.saved == now.saved
                            && g.timeMs == now.timeMs)
                    << g << ", golden " << now;
                EXPECT_FALSE(worse(g, kE97bf8f[cell])) << g << ", e97bf8f " << kE97bf8f[cell];
                EXPECT_FALSE(worse(g, k6dc6683[cell])) << g << ", 6dc6683 " << k6dc6683[cell];
            }
            ++cell;
        }
    }
}
