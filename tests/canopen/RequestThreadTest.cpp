// The CANopen request thread on its own: its loop turns driven by the test
// (the thread is not started) against a device that records what it is
// handed, and answers fed in as received frames. The host clock is the
// test's (ManualHostClock): it stands still unless a test moves it, so the
// time-outs of 200 ms happen exactly where a test says, and nowhere else
// however slowly the machine turns the loop.
#include "canopen/QUserCANopenPrj.h"
#include "canopen/QUserCia402.h"
#include "canopen/windows/QUserCANopenThread.h"
#include "canopen/QUserEdsParser.h"
#include "devices/QUserDeviceAdapter.h"
#include "tests/devices/FakeDevice.h"

#include "tests/canopen/CanopenTestUtil.h"
#include "tests/canopen/OrderlyDrive.h"
#include "tests/support/GiveUp.h"
#include "tests/support/ManualHostClock.h"
#include "tests/support/TempWorkDir.h"

#include <QElapsedTimer>
#include <QSemaphore>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

const QString kDev = QStringLiteral("TRNA702-0-0");

QUserDictObj object(uint32_t index, uint32_t sub, bool read, uint32_t value = 0, uint16_t type = 7)
{
    QUserDictObj o;
    o.index = index;
    o.subIndex = sub;
    o.isRead = read;
    o.curValue = value;
    o.DataType = type;
    return o;
}

// An expedited SDO answer of a node as it arrives: upload (4 value bytes)
// or download confirmation, or an abort.
QUserCanMsg answer(int node, uint8_t cmd, uint16_t index, uint8_t sub, uint32_t value)
{
    QString data = QString::asprintf("%02X%02X%02X%02X", cmd, index & 0xFF, index >> 8, sub);
    for (int i = 0; i < 4; ++i)
        data += QString::asprintf("%02X", (value >> (8 * i)) & 0xFF);
    QUserCanMsg m(QString::asprintf("%08X ", 0x580 + node), false, false, QStringLiteral("8"), data);
    m.direction = 0;
    return m;
}
QUserCanMsg upload(int node, uint16_t index, uint8_t sub, uint32_t value)
{
    return answer(node, 0x43, index, sub, value);
}
QUserCanMsg confirm(int node, uint16_t index, uint8_t sub)
{
    return answer(node, 0x60, index, sub, 0);
}
QUserCanMsg abortFrame(int node, uint16_t index, uint8_t sub, uint32_t code)
{
    return answer(node, 0x80, index, sub, code);
}

// Calls end (a stop() or a delete that must end the loop) on a thread of
// its own and waits for it to return; false when it has not within the
// give-up bound. The call is then left behind as it is, and so must be
// whatever it uses: the test fails and the program ends instead of waiting
// for ever.
bool returnsInTime(const std::function<void()> &end)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread t([end, done] {
        end();
        done->store(true);
    });
    if (!testsupport::waitUntilReal([&] { return done->load(); })) {
        t.detach();
        return false;
    }
    t.join();
    return true;
}

class ThreadRig
{
public:
    struct Value {
        quint32 index, sub;
        bool write;
        quint32 value;
        quint32 size; // bytes the answer indicated, 0 none
    };

private:
    // Everything the loop reads and writes. A loop that does not end when
    // it is stopped is left running with all of it, never freed: the test
    // fails, and neither the rig's end nor the program's waits for the loop.
    struct Parts
    {
        QObject owner;
        QUserDeviceAdapter reg{&owner};
        FakeDevice *dev = nullptr;
        QUserCANopenThread th;
        QObject ctx;
        QVector<QPair<void *, int>> notices;
        QVector<Value> values;
        QList<QUserCANopenReqPara *> params;
    };

public:
    ThreadRig()
    {
        Parts *pp = parts_;
        dev = new FakeDevice;
        reg.deviceReplace(QStringLiteral("TRNA702"), dev);
        QObject::connect(
            &th, &QUserCANopenThread::progressNotice, &ctx,
            [pp](void *p, int phase, int) { pp->notices.append({p, phase}); }, Qt::DirectConnection);
        QObject::connect(
            &th, &QUserCANopenThread::dictObjValueChangeNotice, &ctx,
            [pp](quint32 i, quint32 s, bool w, quint32 v, quint32 size) { pp->values.append({i, s, w, v, size}); },
            Qt::DirectConnection);
    }
    ~ThreadRig()
    {
        if (!stopInTime()) {
            ADD_FAILURE() << "the request loop did not end when stopped: left running with the rig's device, "
                             "records and notices";
            return;
        }
        qDeleteAll(params);
        delete parts_;
    }

    // Stops the loop as its owners do (stop(), a no-op when it does not
    // run), giving up after the bound; whether it returned. Once given up,
    // the loop is left running (leaveRunning).
    bool stopInTime()
    {
        Parts *pp = parts_;
        if (leftRunning_ || !returnsInTime([pp] { pp->th.stop(); }))
            leftRunning_ = true;
        return !leftRunning_;
    }
    // The test has given up on the loop's end (or on another loop that uses
    // the rig's device): the rig leaves it running with all it uses and
    // does not wait for it again.
    void leaveRunning() { leftRunning_ = true; }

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
    QUserCANopenReqPara *sdo(const QVector<QUserDictObj> &list, int node = 5)
    {
        QUserCANopenReqPara *p = para(5);
        p->sdoList = new QVector<QUserDictObj>(list);
        p->nodeId = uint8_t(node);
        return post(QUserCANopenThread::ReqSdoTransfer, p);
    }
    // A received frame, handed over while the window asks `asked`.
    void receive(const QUserCanMsg &frame, int asked = 5, const QString &devId = kDev)
    {
        QUserCANopenReqPara *p = para(6);
        p->devId = devId;
        p->rxFrame = frame;
        p->nodeId = uint8_t(asked);
        post(QUserCANopenThread::ReqCanMsgRec, p);
    }
    // One turn of the loop, as run() does it.
    void turn()
    {
        th.reqFinishNotice();
        th.sdoTransferStep();
        th.reqProcessOne();
    }
    void turns(int n)
    {
        for (int i = 0; i < n; ++i)
            turn();
    }
    // Turns until the parameter record's finish notice, or ms pass.
    bool runUntilFinished(QUserCANopenReqPara *p, int ms = testsupport::kGiveUpMs)
    {
        QElapsedTimer t;
        t.start();
        while (!finished(p)) {
            if (t.elapsed() > ms)
                return false;
            turn();
            QThread::usleep(200);
        }
        return true;
    }
    bool finished(QUserCANopenReqPara *p) const
    {
        for (const auto &n : notices)
            if (n.first == p && n.second == 1)
                return true;
        return false;
    }
    // SDO requests the device was handed for a node.
    int sdoSends(int node = 5) const
    {
        QMutexLocker lock(&dev->mutex);
        int n = 0;
        for (const auto &s : dev->sent)
            n += s.msg.getId() == 0x600 + node;
        return n;
    }

    // The test's clock goes back to the one before when the rig ends, also
    // when its loop is left running (which then reads that one).
    testsupport::ManualHostClockScope clock; // first in, last out

private:
    Parts *const parts_ = new Parts;
    bool leftRunning_ = false;

public:
    QUserDeviceAdapter &reg = parts_->reg;
    FakeDevice *&dev = parts_->dev;
    QUserCANopenThread &th = parts_->th;
    QObject &ctx = parts_->ctx;
    QVector<QPair<void *, int>> &notices = parts_->notices;
    QVector<Value> &values = parts_->values;
    QList<QUserCANopenReqPara *> &params = parts_->params;
};

} // namespace

// ---- SDO client ------------------------------------------------------------------------

// Read, then write: the upload answer's value lands in the list, the
// download confirmation leaves the written value; one send each.
TEST(RequestThread, SdoListReadsAndWritesObjectByObject)
{
    ThreadRig r;
    QUserCANopenReqPara *p = r.sdo({object(0x2001, 0, true), object(0x2002, 0, false, 0xCAFE)});
    r.turns(3); // take the list, idle -> send, send
    ASSERT_EQ(r.sdoSends(), 1);
    EXPECT_EQ(r.dev->sent.last().msg.dataText.toUpper().remove(' ').left(8), QStringLiteral("40012000"));
    r.turn(); // the step sees the wait state
    r.receive(upload(5, 0x2001, 0, 0x1234));
    r.turns(6);
    ASSERT_EQ(r.sdoSends(), 2);
    r.receive(confirm(5, 0x2002, 0));
    ASSERT_TRUE(r.runUntilFinished(p));
    EXPECT_EQ(p->result, 0);
    EXPECT_EQ(r.sdoSends(), 2);
    EXPECT_EQ(p->sdoList->at(0).curValue, 0x1234u);
    EXPECT_EQ(p->sdoList->at(1).curValue, 0xCAFEu);
    EXPECT_EQ(r.dev->sent.last().msg.dataText.toUpper().remove(' '), QStringLiteral("23022000FECA0000"));
}

TEST(RequestThread, EmptyListFinishesAtOnce)
{
    ThreadRig r;
    QUserCANopenReqPara *p = r.sdo({});
    r.turns(3);
    EXPECT_TRUE(r.finished(p));
    EXPECT_EQ(p->result, 0);
    EXPECT_EQ(r.sdoSends(), 0);
}

// The first object answers on its second try; the next object then starts
// with three fresh tries (it is answered on its third). A try is repeated
// once more than 200 ms have passed since it was sent, not before, and
// while the node owes no earlier answer: the first object's second try is
// still the node's, until it answers it (that answer is no value of the
// second object).
TEST(RequestThread, RetriesAfter200MsAndGivesEachObjectThreeTries)
{
    ThreadRig r;
    QUserCANopenReqPara *p = r.sdo({object(0x2001, 0, true), object(0x2002, 0, true)});
    // Moves the clock by ms and turns the loop a few times: the sends then.
    auto after = [&](int ms) {
        r.clock->advance(ms);
        r.turns(3);
        return r.sdoSends();
    };
    r.turns(3);
    ASSERT_EQ(r.sdoSends(), 1);
    EXPECT_EQ(after(200), 1) << "tried again at 200 ms";
    EXPECT_EQ(after(1), 2);
    r.receive(upload(5, 0x2001, 0, 7));
    r.turns(6);
    ASSERT_EQ(r.sdoSends(), 3) << "the second object, at once";
    EXPECT_EQ(after(300), 3) << "timed while the first object's second try is owed";
    r.receive(upload(5, 0x2001, 0, 9));
    r.turns(3);
    EXPECT_EQ(after(200), 3);
    EXPECT_EQ(after(1), 4);
    EXPECT_EQ(after(200), 4);
    EXPECT_EQ(after(1), 5); // its third try
    r.receive(upload(5, 0x2002, 0, 8));
    ASSERT_TRUE(r.runUntilFinished(p));
    EXPECT_EQ(p->result, 0);
    EXPECT_EQ(r.sdoSends(), 5);
    EXPECT_EQ(p->sdoList->at(0).curValue, 7u);
    EXPECT_EQ(p->sdoList->at(1).curValue, 8u);
}

// Three sends 201 ms apart (a try ends once more than 200 ms have passed),
// then the transfer ends with result 6 when the third has waited as long,
// and the client aborts it at the node, as CiA 301 has it: 80, the object,
// code 0x05040000 (SDO protocol timed out). The objects after the one that
// failed are not sent. An answer the node sends after the abort is the
// late answer of the read given up: announced as what the node holds, not
// taken into the list that failed; a confirmation answers nothing.
TEST(RequestThread, TimesOutAfterThreeTriesOf200Ms)
{
    ThreadRig r;
    const int64_t t0 = r.clock->peekMs();
    QUserCANopenReqPara *p = r.sdo({object(0x2001, 0, true), object(0x2002, 0, true)});
    r.turns(3);
    ASSERT_EQ(r.sdoSends(), 1);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        r.clock->advance(200);
        r.turns(3);
        EXPECT_FALSE(r.finished(p));
        EXPECT_EQ(r.sdoSends(), k);
        r.clock->advance(1);
        r.turns(3);
        EXPECT_EQ(r.finished(p), k == 3);
    }
    EXPECT_EQ(p->result, QUserCANopenThread::ResultSdoTimeout);
    EXPECT_EQ(p->sdoPos, 0);
    ASSERT_EQ(r.dev->sent.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.dev->sent[i].atMs - t0, 201 * i) << i;
    EXPECT_EQ(r.dev->sent[3].msg.getId(), 0x605);
    EXPECT_EQ(r.dev->sent[3].msg.dataText.toUpper().remove(' '), QStringLiteral("8001200000000405"));
    r.receive(upload(5, 0x2001, 0, 0x11));
    r.receive(confirm(5, 0x2001, 0));
    r.turns(4);
    ASSERT_EQ(r.values.size(), 1);
    EXPECT_EQ(r.values.first().value, 0x11u);
    EXPECT_FALSE(r.values.first().write);
    EXPECT_EQ(p->sdoList->at(0).curValue, 0u);
    EXPECT_EQ(r.dev->sent.size(), 4);
}

namespace {

// A client's SDO request on 0x600+node: upload (0x40), expedited download
// (0x23/27/2B/2F) or abort (0x80), four data bytes least significant first.
QUserCanMsg request(int node, uint8_t cmd, uint16_t index, uint8_t sub, uint32_t value = 0)
{
    QUserCanMsg m = answer(node, cmd, index, sub, value);
    m.idText = QString::asprintf("%08X ", 0x600 + node);
    m.direction = 1;
    return m;
}

// A frame the window sent itself (the CiA 301 panel, a quick operation),
// handed to the thread as the window does.
void sentByHand(ThreadRig &r, const QUserCanMsg &frame)
{
    QUserCANopenReqPara *p = r.para(6);
    p->rxFrame = frame;
    p->rxFrame.direction = 1;
    r.post(QUserCANopenThread::ReqCanMsgRec, p);
}

// Every value the thread announces, with the node that answered.
struct Announced
{
    struct Value {
        quint32 node, index;
        bool write;
        quint32 value;
        bool operator==(const Value &o) const
        {
            return node == o.node && index == o.index && write == o.write && value == o.value;
        }
    };
    explicit Announced(QUserCANopenThread &th)
    {
        QObject::connect(
            &th, &QUserCANopenThread::dictObjValueChangeNotice, &ctx,
            [this](quint32 i, quint32, bool w, quint32 v, quint32, quint32 node) { values.append({node, i, w, v}); },
            Qt::DirectConnection);
    }
    QObject ctx;
    QVector<Value> values;
};
std::ostream &operator<<(std::ostream &os, const Announced::Value &v)
{
    return os << "node " << v.node << std::hex << " 0x" << v.index << (v.write ? " wrote 0x" : " read 0x") << v.value
              << std::dec;
}

} // namespace

// Only the answer to the object in flight counts while a transfer runs:
// another node's answer, even about that object, and the node's answers
// about another index or sub-index are not announced and do not advance the
// transfer. With nothing asked, no answer of any node is a value: the node
// asked once answered, and its answer again, or another node's, answers
// nothing.
TEST(RequestThread, ForeignAnswersDoNotCount)
{
    ThreadRig r;
    Announced seen(r.th);
    QUserCANopenReqPara *p = r.sdo({object(0x2001, 0, true)});
    r.turns(4);
    ASSERT_EQ(r.sdoSends(), 1);
    r.receive(upload(6, 0x2001, 0, 1)); // another node
    r.receive(upload(5, 0x2002, 0, 2)); // another index
    r.receive(upload(5, 0x2001, 1, 3)); // another sub-index
    r.turns(8);
    EXPECT_FALSE(r.finished(p));
    EXPECT_EQ(p->sdoList->at(0).curValue, 0u);
    EXPECT_TRUE(seen.values.isEmpty());
    r.receive(upload(5, 0x2001, 0, 4));
    ASSERT_TRUE(r.runUntilFinished(p));
    EXPECT_EQ(p->sdoList->at(0).curValue, 4u);
    EXPECT_EQ(r.sdoSends(), 1);
    ASSERT_EQ(seen.values, (QVector<Announced::Value>{{5, 0x2001, false, 4}}));

    for (const QUserCanMsg &frame : {upload(5, 0x2001, 0, 4), upload(6, 0x2001, 0, 5), confirm(5, 0x2001, 0),
                                     confirm(6, 0x2001, 0), answer(5, 0x42, 0x2001, 0, 6)}) {
        SCOPED_TRACE(qPrintable(frame.idText + frame.dataText));
        r.receive(frame);
        r.turns(2);
        EXPECT_EQ(seen.values.size(), 1);
    }
}

// An answer of the other direction about the object in flight is not the
// answer: a download confirmation (60) while a read waits brings no value,
// and an upload answer (43, 4F, unsized 42) while a write waits does not
// say the write was done (a late answer to an earlier read of the same
// object looks just like it). The request goes on waiting and is sent
// again at its time-out; the answer of its own direction, or an abort,
// then ends it.
TEST(RequestThread, AnswerOfTheOtherDirectionIsNotTheAnswer)
{
    struct Case {
        const char *name;
        bool read;
        QUserCanMsg wrong;
        QUserCanMsg right;
        int result;
        uint32_t value; // the object's value afterwards
    };
    const Case cases[] = {
        {"confirmation while a read waits", true, confirm(5, 0x2001, 0), upload(5, 0x2001, 0, 0x1234), 0, 0x1234},
        {"upload while a write waits", false, upload(5, 0x2001, 0, 0x1111), confirm(5, 0x2001, 0), 0, 0xCAFE},
        {"1-byte upload while a write waits", false, answer(5, 0x4F, 0x2001, 0, 0x77), confirm(5, 0x2001, 0), 0,
         0xCAFE},
        {"unsized upload while a write waits", false, answer(5, 0x42, 0x2001, 0, 0x2222), confirm(5, 0x2001, 0), 0,
         0xCAFE},
        {"abort after a confirmation while a read waits", true, confirm(5, 0x2001, 0),
         abortFrame(5, 0x2001, 0, 0x06020000), QUserCANopenThread::ResultSdoAborted, 0},
        {"abort after an upload while a write waits", false, upload(5, 0x2001, 0, 0x1111),
         abortFrame(5, 0x2001, 0, 0x06010002), QUserCANopenThread::ResultSdoAborted, 0xCAFE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThreadRig r;
        QUserCANopenReqPara *p = r.sdo({object(0x2001, 0, c.read, c.read ? 0 : 0xCAFE)});
        r.turns(4);
        ASSERT_EQ(r.sdoSends(), 1);
        r.receive(c.wrong);
        r.turns(6);
        EXPECT_FALSE(r.finished(p)) << "taken for the answer";
        EXPECT_EQ(p->sdoList->at(0).curValue, c.read ? 0u : 0xCAFEu);
        // Still waiting: the try is repeated at its time-out.
        r.clock->advance(201);
        r.turns(3);
        EXPECT_FALSE(r.finished(p));
        EXPECT_EQ(r.sdoSends(), 2);
        r.receive(c.right);
        ASSERT_TRUE(r.runUntilFinished(p));
        EXPECT_EQ(p->result, c.result);
        EXPECT_EQ(p->sdoPos, c.result == 0 ? 1 : 0);
        EXPECT_EQ(p->sdoList->at(0).curValue, c.value);
        EXPECT_EQ(r.sdoSends(), 2);
    }
}

// The node may answer before the loop's next step: an answer taken from
// the queue in the same turn as the send counts, for every object of the
// list, and no try is repeated. (Such answers used to be dropped, so a fast
// node timed out after three answered tries.)
TEST(RequestThread, AnswerInTheTurnOfTheSendCounts)
{
    ThreadRig r;
    QUserCANopenReqPara *p = r.sdo({object(0x2001, 0, true), object(0x2002, 0, false, 0x55)});
    r.turns(2); // taken; idle -> send
    r.receive(upload(5, 0x2001, 0, 9));
    r.turn(); // sends, then takes the answer in the same turn
    ASSERT_EQ(r.sdoSends(), 1);
    r.turns(2); // the first object is done; idle -> send for the second
    r.receive(confirm(5, 0x2002, 0));
    r.turn();
    ASSERT_EQ(r.sdoSends(), 2);
    r.turns(2);
    EXPECT_TRUE(r.finished(p));
    EXPECT_EQ(p->result, 0);
    EXPECT_EQ(p->sdoList->at(0).curValue, 9u);
    EXPECT_EQ(p->sdoList->at(1).curValue, 0x55u);
    EXPECT_EQ(r.sdoSends(), 2);
}

// A node that always answers within the turn of the send: the whole list
// completes with one send per object, the loop running as fast as it can.
TEST(RequestThread, NodeThatAnswersAtOnceNeverTimesOut)
{
    ThreadRig r;
    QVector<QUserDictObj> list;
    for (uint32_t i = 0; i < 20; ++i)
        list.append(object(0x2000 + i, 0, true));
    QUserCANopenReqPara *p = r.sdo(list);
    QElapsedTimer t;
    t.start();
    int answered = 0;
    while (!r.finished(p) && t.elapsed() < testsupport::kGiveUpMs) {
        r.th.reqFinishNotice();
        r.th.sdoTransferStep();
        // Answer each request as soon as it is handed to the device, ahead
        // of the queue take of this turn.
        while (answered < r.sdoSends()) {
            const QByteArray d = QByteArray::fromHex(r.dev->sent[answered].msg.dataText.toLatin1());
            ASSERT_GE(d.size(), 4);
            const uint16_t index = uint16_t(uint8_t(d[1]) | (uint8_t(d[2]) << 8));
            r.receive(upload(5, index, uint8_t(d[3]), index));
            ++answered;
        }
        r.th.reqProcessOne();
    }
    ASSERT_TRUE(r.finished(p));
    EXPECT_EQ(p->result, 0);
    EXPECT_EQ(r.sdoSends(), 20);
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(p->sdoList->at(i).curValue, 0x2000u + uint32_t(i)) << i;
}

// An abort of the object in flight ends the transfer at once with its own
// result and code: no further try, no time-out (the clock does not move).
TEST(RequestThread, AbortOfTheObjectInFlightEndsTheTransferAtOnce)
{
    ThreadRig r;
    QUserCANopenReqPara *p = r.sdo({object(0x2003, 0, false, 1, 5), object(0x2001, 0, true)});
    r.turns(4);
    ASSERT_EQ(r.sdoSends(), 1);
    r.receive(abortFrame(5, 0x2003, 0, 0x06010002));
    ASSERT_TRUE(r.runUntilFinished(p));
    EXPECT_EQ(p->result, QUserCANopenThread::ResultSdoAborted);
    EXPECT_EQ(p->abortCode, 0x06010002u);
    EXPECT_EQ(p->sdoPos, 0);
    EXPECT_EQ(r.sdoSends(), 1);
    EXPECT_TRUE(r.values.isEmpty()); // an abort is no value
}

// Aborts that are not about the object in flight change nothing.
TEST(RequestThread, ForeignAbortsAreIgnored)
{
    ThreadRig r;
    QUserCANopenReqPara *p = r.sdo({object(0x2001, 0, true)});
    r.turns(4);
    r.receive(abortFrame(6, 0x2001, 0, 0x06020000));
    r.receive(abortFrame(5, 0x2002, 0, 0x06020000));
    r.turns(4);
    EXPECT_FALSE(r.finished(p));
    r.receive(upload(5, 0x2001, 0, 1));
    ASSERT_TRUE(r.runUntilFinished(p));
    EXPECT_EQ(p->result, 0);
}

// A node that answers a read with a segmented upload (initiate answer with
// e=0: the object is longer than four bytes) has answered: the read ends at
// once, refused as no expedited transfer carries the object, and the
// transfer the node opened is closed with the CiA 301 abort frame on
// 0x600+node: 80, index low and high byte, sub-index, then the code
// 0x06010000 ("unsupported access to an object") low byte first.
TEST(RequestThread, SegmentedAnswerIsAbortedAndRefused)
{
    for (uint8_t cmd : {uint8_t(0x41), uint8_t(0x40)}) { // size indicated, and not
        SCOPED_TRACE(int(cmd));
        ThreadRig r;
        QUserCANopenReqPara *p = r.sdo({object(0x1008, 0, true, 0, 9), object(0x2001, 0, true)});
        r.turns(4);
        ASSERT_EQ(r.sdoSends(), 1);
        // Another object's or node's segmented answer is not ours to end.
        r.receive(answer(5, 0x41, 0x1009, 0, 9));
        r.receive(answer(6, 0x41, 0x1008, 0, 9));
        r.turns(4);
        EXPECT_FALSE(r.finished(p));
        EXPECT_EQ(r.sdoSends(), 1);
        r.receive(answer(5, cmd, 0x1008, 0, cmd == 0x41 ? 9 : 0));
        ASSERT_TRUE(r.runUntilFinished(p));
        EXPECT_EQ(p->result, QUserCANopenThread::ResultSdoRefused);
        EXPECT_EQ(p->sdoPos, 0);
        ASSERT_EQ(r.sdoSends(), 2) << "the request and the abort, no second try";
        EXPECT_EQ(r.dev->sent.last().msg.getId(), 0x605);
        EXPECT_EQ(r.dev->sent.last().msg.dataText.toUpper().remove(' '), QStringLiteral("8008100000000106"));
        EXPECT_TRUE(r.values.isEmpty());
    }
}

// An answer without size indication (0x42) carries four bytes. The one for
// the read in flight comes back cut to the object's size; any other says
// that it left its size to the object (0), so that who knows the object can
// cut it; sized answers tell their size.
TEST(RequestThread, UnsizedAnswersSayWhetherTheyWereCut)
{
    ThreadRig r;
    QUserCANopenReqPara *p = r.sdo({object(0x2001, 0, true, 0, 6 /* UNSIGNED16 */)});
    r.turns(4);
    ASSERT_EQ(r.sdoSends(), 1);
    // Reads of other objects sent once, by hand.
    sentByHand(r, request(5, 0x40, 0x2000, 0));
    sentByHand(r, request(5, 0x40, 0x2002, 0));
    r.receive(answer(5, 0x42, 0x2000, 0, 0xA5A5A512)); // not in flight
    r.receive(answer(5, 0x4B, 0x2002, 0, 0x1234));
    r.receive(answer(5, 0x42, 0x2001, 0, 0xA5A51234));
    ASSERT_TRUE(r.runUntilFinished(p));
    EXPECT_EQ(p->result, 0);
    EXPECT_EQ(p->sdoList->at(0).curValue, 0x1234u);
    ASSERT_EQ(r.values.size(), 3);
    EXPECT_EQ(r.values[0].value, 0xA5A5A512u);
    EXPECT_EQ(r.values[0].size, 0u);
    EXPECT_EQ(r.values[1].size, 2u);
    EXPECT_EQ(r.values[2].value, 0x1234u);
    EXPECT_EQ(r.values[2].size, 2u); // cut to the object's two bytes
}

// The 24-bit integers are 3 bytes: an answer without size indication
// (0x42, four bytes) for one is cut to three (0xA5123456 gives 0x123456),
// and a write sends three bytes (command 0x27).
TEST(RequestThread, TwentyFourBitObjectsTakeThreeBytes)
{
    for (uint16_t type : {uint16_t(0x10) /* INTEGER24 */, uint16_t(0x16) /* UNSIGNED24 */}) {
        SCOPED_TRACE(type);
        ThreadRig r;
        QUserCANopenReqPara *p =
            r.sdo({object(0x2001, 0, true, 0, type), object(0x2002, 0, false, 0xFFABCDEF, type)});
        r.turns(4);
        ASSERT_EQ(r.sdoSends(), 1);
        r.receive(answer(5, 0x42, 0x2001, 0, 0xA5123456));
        r.turns(6);
        ASSERT_EQ(r.sdoSends(), 2);
        EXPECT_EQ(r.dev->sent.last().msg.dataText.toUpper().remove(' '), QStringLiteral("27022000EFCDAB00"));
        r.receive(confirm(5, 0x2002, 0));
        ASSERT_TRUE(r.runUntilFinished(p));
        EXPECT_EQ(p->result, 0);
        EXPECT_EQ(p->sdoList->at(0).curValue, 0x123456u);
        ASSERT_FALSE(r.values.isEmpty());
        EXPECT_EQ(r.values[0].value, 0x123456u);
    }
}

// A write of an object that is not 1-4 bytes is no expedited transfer: the
// list ends with its own result and nothing is sent.
TEST(RequestThread, ObjectThatNoExpeditedTransferCarriesIsRefused)
{
    ThreadRig r;
    QUserCANopenReqPara *p = r.sdo({object(0x2010, 0, false, 1, 9 /* VISIBLE_STRING */)});
    ASSERT_TRUE(r.runUntilFinished(p));
    EXPECT_EQ(p->result, QUserCANopenThread::ResultSdoRefused);
    EXPECT_EQ(r.sdoSends(), 0);
}

// A second list posted while one runs waits for its turn.
TEST(RequestThread, SecondListWaitsForTheFirst)
{
    ThreadRig r;
    QUserCANopenReqPara *a = r.sdo({object(0x2001, 0, true)});
    QUserCANopenReqPara *b = r.sdo({object(0x2002, 0, true)});
    r.turns(5);
    ASSERT_EQ(r.sdoSends(), 1);
    r.receive(upload(5, 0x2001, 0, 1));
    ASSERT_TRUE(r.runUntilFinished(a));
    r.turns(4);
    EXPECT_EQ(r.sdoSends(), 2);
    r.receive(upload(5, 0x2002, 0, 2));
    ASSERT_TRUE(r.runUntilFinished(b));
    EXPECT_EQ(a->sdoList->at(0).curValue, 1u);
    EXPECT_EQ(b->sdoList->at(0).curValue, 2u);
}

// ---- the other requests ------------------------------------------------------------------

// The pause is a sleep of the machine's: only lower bounds, on its clock.
TEST(RequestThread, FrameListIsPacedAfterEveryFrame)
{
    ThreadRig r;
    QUserHostClockScope machine(nullptr);
    QUserCANopenReqPara *p = r.para(0);
    p->paceMs = 10;
    for (int i = 0; i < 3; ++i)
        p->frames.append(QUserCanMsg(QString::number(0x100 + i, 16), false, false, "1", "00"));
    QElapsedTimer t;
    t.start();
    r.post(0, p);
    r.turn();
    EXPECT_GE(t.elapsed(), 30);
    ASSERT_EQ(r.dev->sent.size(), 3);
    EXPECT_GE(r.dev->sent[2].atMs - r.dev->sent[0].atMs, 20);
    r.turn();
    EXPECT_TRUE(r.finished(p));
    EXPECT_EQ(p->result, 0);
}

TEST(RequestThread, LoadAndSaveResults)
{
    TempWorkDir dir;
    ThreadRig r;
    QUserEdsParser parser;

    QUserCANopenReqPara *good = r.para(1);
    good->parser = &parser;
    good->filePath = cotest::edsPath("drive.eds");
    QUserCANopenReqPara *missing = r.para(1);
    missing->parser = &parser;
    missing->filePath = QStringLiteral("no-such.eds");
    QUserCANopenReqPara *noParser = r.para(1);
    QUserCANopenReqPara *saveBare = r.para(3);
    saveBare->project = new QUserCANopenPrj;
    QUserCANopenReqPara *save = r.para(3);
    save->project = new QUserCANopenPrj;
    save->filePath = QString::fromStdString(dir.file("p.prj"));
    save->edsPath = good->filePath;
    save->listenList = new QVector<QUserDictObj>{object(0x2001, 0, true)};
    save->rxPdoList = new QVector<QUserDictObj>;
    save->txPdoList = new QVector<QUserDictObj>;
    QUserCANopenReqPara *load = r.para(2);
    load->project = new QUserCANopenPrj;
    load->filePath = save->filePath;
    QUserCANopenReqPara *loadBad = r.para(2);
    loadBad->project = new QUserCANopenPrj;
    loadBad->filePath = QStringLiteral("missing.prj");

    for (auto *p : {good, missing, noParser})
        r.post(1, p);
    for (auto *p : {saveBare, save})
        r.post(3, p);
    for (auto *p : {load, loadBad})
        r.post(2, p);
    r.turns(20);
    EXPECT_EQ(good->result, 0);
    EXPECT_FALSE(parser.dictObjList.isEmpty());
    EXPECT_EQ(missing->result, QUserCANopenThread::ResultLoadFail);
    EXPECT_EQ(noParser->result, QUserCANopenThread::ResultLoadFail);
    EXPECT_EQ(saveBare->result, QUserCANopenThread::ResultSaveFail);
    EXPECT_EQ(save->result, 0);
    EXPECT_EQ(load->result, 0);
    QList<QUserDictObj> listen;
    load->project->listenDictObjListGet(listen);
    ASSERT_EQ(listen.size(), 1);
    EXPECT_EQ(listen[0].index, 0x2001u);
    EXPECT_EQ(loadBad->result, QUserCANopenThread::ResultLoadFail);
    // Started and finished notices for every request, in the order taken.
    EXPECT_EQ(r.notices.size(), 14);
}

// An upload answer is taken only when its length fits the object read: a
// sized answer of another length, or an unsized one (0x42) for an object
// longer than four bytes, ends the read with its own result, and the
// transfer the node answered is aborted with the CiA 301 code for the case
// (0x06070012 length too high, 0x06070013 too low, 0x06070010 does not
// match when the answer left its length open), sent on 0x600+node as 80,
// index low and high byte, sub-index and the code least significant byte
// first. A refused answer is no value: not in the list, not announced.
// Objects without a fixed length (a VISIBLE_STRING) take any length.
TEST(RequestThread, AnswersOfAnotherLengthThanTheObjectAreAborted)
{
    struct Type {
        uint16_t code;
        const char *name;
        int bytes; // 0: no fixed length
    };
    const Type types[] = {
        {0x05, "UNSIGNED8", 1},  {0x02, "INTEGER8", 1},   {0x06, "UNSIGNED16", 2}, {0x16, "UNSIGNED24", 3},
        {0x07, "UNSIGNED32", 4}, {0x08, "REAL32", 4},     {0x0C, "TIME_OF_DAY", 6}, {0x1B, "UNSIGNED64", 8},
        {0x09, "VISIBLE_STRING", 0},
    };
    struct Answer {
        uint8_t cmd;
        int bytes; // 0: size not indicated (four bytes, the object's length decides)
    };
    const Answer answers[] = {{0x4F, 1}, {0x4B, 2}, {0x47, 3}, {0x43, 4}, {0x42, 0}};
    const uint32_t wire = 0x12345678; // the four value bytes every answer carries: 78 56 34 12
    for (const Type &t : types) {
        for (const Answer &a : answers) {
            SCOPED_TRACE(std::string(t.name) + QString::asprintf(" answered 0x%02X", a.cmd).toStdString());
            uint32_t code = 0;
            if (t.bytes != 0 && a.bytes == 0 && t.bytes > 4)
                code = 0x06070010;
            else if (t.bytes != 0 && a.bytes != 0 && a.bytes > t.bytes)
                code = 0x06070012;
            else if (t.bytes != 0 && a.bytes != 0 && a.bytes < t.bytes)
                code = 0x06070013;
            const int taken = a.bytes != 0 ? a.bytes : (t.bytes >= 1 && t.bytes < 4 ? t.bytes : 4);
            const uint32_t value = taken == 4 ? wire : wire & ((1u << (8 * taken)) - 1u);

            ThreadRig r;
            QUserCANopenReqPara *p = r.sdo({object(0x2000, 0, true, 0xA5, t.code), object(0x2001, 0, true)});
            r.turns(4);
            ASSERT_EQ(r.sdoSends(), 1);
            r.receive(answer(5, a.cmd, 0x2000, 0, wire));
            if (code == 0) {
                r.turns(6);
                ASSERT_EQ(r.sdoSends(), 2) << "the next object is asked for";
                r.receive(upload(5, 0x2001, 0, 7));
                ASSERT_TRUE(r.runUntilFinished(p));
                EXPECT_EQ(p->result, 0);
                EXPECT_EQ(p->sdoList->at(0).curValue, value);
                ASSERT_EQ(r.values.size(), 2);
                EXPECT_EQ(r.values[0].value, value);
                EXPECT_EQ(r.values[0].size, uint32_t(taken));
                continue;
            }
            ASSERT_TRUE(r.runUntilFinished(p));
            EXPECT_EQ(p->result, QUserCANopenThread::ResultSdoLengthRefused);
            EXPECT_EQ(p->abortCode, code);
            EXPECT_EQ(p->sdoPos, 0);
            EXPECT_EQ(p->sdoList->at(0).curValue, 0xA5u) << "the refused answer reached the list";
            EXPECT_TRUE(r.values.isEmpty()) << "the refused answer was announced as a value";
            ASSERT_EQ(r.sdoSends(), 2) << "the request and the abort, no second try";
            EXPECT_EQ(r.dev->sent.last().msg.getId(), 0x605);
            EXPECT_EQ(r.dev->sent.last().msg.dataText.toUpper().remove(' '),
                      QString::asprintf("80002000%02X%02X%02X%02X", code & 0xFF, (code >> 8) & 0xFF,
                                        (code >> 16) & 0xFF, code >> 24));
        }
    }
}

// Answers that are not the one to the read in flight are not refused by
// the client (it aborts only its own transfer): the answer to a read sent
// once by hand is announced with the length it indicated, for whoever knows
// its object to judge.
TEST(RequestThread, ForeignAnswersOfAnyLengthAreOnlyAnnounced)
{
    ThreadRig r;
    QUserCANopenReqPara *p = r.sdo({object(0x2000, 0, true, 0, 0x05)});
    r.turns(4);
    sentByHand(r, request(5, 0x40, 0x2001, 0));
    r.receive(answer(5, 0x43, 0x2001, 0, 0x12345678)); // another object, asked by hand
    r.receive(answer(6, 0x43, 0x2000, 0, 0x12345678)); // another node: not even announced
    r.turns(4);
    EXPECT_FALSE(r.finished(p));
    EXPECT_EQ(r.sdoSends(), 1) << "nothing was aborted";
    ASSERT_EQ(r.values.size(), 1);
    EXPECT_EQ(r.values[0].size, 4u);
    r.receive(answer(5, 0x4F, 0x2000, 0, 0x12));
    ASSERT_TRUE(r.runUntilFinished(p));
    EXPECT_EQ(p->result, 0);
    EXPECT_EQ(p->sdoList->at(0).curValue, 0x12u);
}

// ---- thread life -------------------------------------------------------------------------

// The stop request is acknowledged whatever else finished before the loop
// took it or in the same turn: one, two or three received frames, or an SDO
// abort (which finishes the transfer and its own frame's request in one
// turn), with the stop still queued or already taken. Every finished
// request gets its finish notice before the loop ends, the stop's last.
// The loop turns by hand up to the stop, then runs on its own thread; a
// loop that ends without acknowledging the stop fails the case at once (its
// waiter freed by the test) instead of leaving it hanging. A loop that does
// not end fails it after the give-up, and is left running with what it
// uses (the stop request and its waiter's semaphore too): nothing waits for
// it again.
TEST(RequestThread, StopIsAcknowledgedWhateverFinishedBeforeIt)
{
    struct Case {
        const char *name;
        int frames;     // received-frame requests finished before the stop
        bool abort;     // an SDO write aborted by the node finished before it too
        bool stopTaken; // the loop has taken the stop (else it is still queued)
    };
    const Case cases[] = {
        {"one frame, stop queued", 1, false, false},   {"two frames, stop queued", 2, false, false},
        {"three frames, stop queued", 3, false, false}, {"one frame, stop taken", 1, false, true},
        {"two frames, stop taken", 2, false, true},     {"three frames, stop taken", 3, false, true},
        {"abort, stop queued", 0, true, false},         {"abort, stop taken", 0, true, true},
        {"abort and a frame, stop taken", 1, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThreadRig r;
        QList<QUserCANopenReqPara *> finishing;
        if (c.abort) {
            QUserCANopenReqPara *p = r.sdo({object(0x2000, 0, false, 1, 0x05)});
            r.turns(4);
            ASSERT_EQ(r.sdoSends(), 1);
            r.receive(abortFrame(5, 0x2000, 0, 0x06090031));
            // The turn that takes the abort finishes the transfer and the
            // frame's request; no finish notice is given after it.
            r.th.sdoTransferStep();
            ASSERT_TRUE(r.th.reqProcessOne());
            ASSERT_EQ(p->result, QUserCANopenThread::ResultSdoAborted);
            finishing << p << r.params.last();
        }
        for (int i = 0; i < c.frames; ++i) {
            r.receive(upload(7, 0x1000, 0, uint32_t(i)));
            ASSERT_TRUE(r.th.reqProcessOne());
            finishing << r.params.last();
        }
        const int noticesBefore = r.notices.size();
        struct Stop
        {
            QSemaphore sem{0};
            QUserCANopenReq req;
            std::atomic<bool> afterLoop{false};
            std::atomic<bool> acked{false};
            QObject ctx;
        };
        auto *stop = new Stop;
        stop->req.semaphore = &stop->sem;
        stop->req.type = QUserCANopenThread::ReqStop;
        // The stop's finish notice given by the loop itself is the
        // acknowledgement; the ones the test gives after the loop has ended
        // are not.
        QObject::connect(
            &r.th, &QUserCANopenThread::progressNotice, &stop->ctx,
            [stop](void *p, int phase, int) {
                if (!p && phase == 1 && !stop->afterLoop.load())
                    stop->acked = true;
            },
            Qt::DirectConnection);
        std::thread poster([&r, stop] { r.th.reqPost(&stop->req); });
        // (Nothing may end the case early while the poster waits.)
        EXPECT_TRUE(testsupport::waitUntilReal([&] { return r.th.queuedCount() == 1; }));
        if (c.stopTaken) {
            EXPECT_TRUE(r.th.reqProcessOne());
        }
        r.th.start();
        // The loop ends after its acknowledgement, or without one: either
        // way there is no waiting out a bound, and the poster is freed.
        const bool ended = r.th.wait(testsupport::kGiveUpMs);
        stop->afterLoop = true;
        if (ended) {
            while (r.th.reqFinishNotice()) {
            }
        } else {
            stop->sem.release();
        }
        poster.join();
        if (!ended)
            r.leaveRunning();
        ASSERT_TRUE(ended) << "the loop never ended";
        const bool acked = stop->acked.load();
        delete stop;
        EXPECT_TRUE(acked) << "the stop was never acknowledged: its poster would wait for ever";
        QList<void *> finished;
        for (int i = noticesBefore; i < r.notices.size(); ++i)
            if (r.notices[i].second == 1)
                finished << r.notices[i].first;
        ASSERT_EQ(finished.size(), finishing.size() + 1);
        for (int i = 0; i < finishing.size(); ++i)
            EXPECT_EQ(finished[i], finishing[i]) << "finish notice " << i;
        EXPECT_EQ(finished.last(), nullptr) << "the stop's notice comes last";
    }
}

// stop() acknowledges through the loop and returns only when it has ended;
// the destructor of a running thread does the same and frees what it held.
// The transfer in hand is never answered, and cannot time out either (the
// clock stands still): a stop that waited for it would not return.
//
// Nothing is sent after the loop has ended, since nothing else sends: the
// proof is the ended thread. A loop still turning would send its request
// again once the clock has moved past the try's time-out; in that case the
// test lets it look at the clock and sees the send, and leaves the loop
// running with all it uses (a delete would wait for it for ever).
TEST(RequestThread, StopEndsTheLoopAndDestructionWaits)
{
    ThreadRig r;
    r.th.start();
    r.sdo({object(0x2001, 0, true)}); // never answered
    ASSERT_TRUE(testsupport::waitUntilReal([&] { return r.sdoSends() >= 1; })) << "the loop never sent the request";
    ASSERT_TRUE(r.stopInTime()) << "stop() never returned";
    const bool ended = r.th.isFinished();
    EXPECT_TRUE(ended) << "stop() returned with the loop still running";
    const int sends = r.sdoSends();
    r.clock->advance(10 * QUserCANopenThread::kSdoTimeoutMs);
    if (!ended) {
        r.clock->readMore(5);
        r.leaveRunning();
    }
    EXPECT_EQ(r.sdoSends(), sends) << "sent after stop() returned";
}

TEST(RequestThread, DestroyingARunningThreadStopsItFirst)
{
    // The device and the clock the loop uses; the rig's own thread is not
    // started. The transfer cannot time out while the clock stands. A loop
    // the delete leaves running keeps the rig's device and records.
    ThreadRig r;
    auto *th = new QUserCANopenThread;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(th, &QThread::finished, th, [ended] { ended->store(true); }, Qt::DirectConnection);
    th->start();
    QUserCANopenReqPara *p = r.para(5);
    p->nodeId = 5;
    p->sdoList = new QVector<QUserDictObj>{object(0x2001, 0, true)};
    auto *req = new QUserCANopenReq;
    req->type = QUserCANopenThread::ReqSdoTransfer;
    req->param = p;
    th->reqPost(req);
    ASSERT_TRUE(testsupport::waitUntilReal([&] { return r.sdoSends() >= 1; })) << "the loop never sent the request";
    // The loop must have ended before the members go (a QThread destroyed
    // while it runs ends the program).
    const bool returned = returnsInTime([th] { delete th; });
    if (!returned)
        r.leaveRunning();
    ASSERT_TRUE(returned) << "the delete never returned";
    EXPECT_TRUE(ended->load()) << "the thread object went before its loop had ended";
    const int sends = r.sdoSends();
    EXPECT_GE(sends, 1);
    r.clock->advance(10 * QUserCANopenThread::kSdoTimeoutMs);
    if (!ended->load()) {
        r.clock->readMore(5);
        r.leaveRunning();
    }
    EXPECT_EQ(r.sdoSends(), sends) << "sent after the delete returned";
}

// A posted record belongs to the running thread at once: posting never
// reads it again (the thread may have finished and freed it already).
TEST(RequestThread, PostingToARunningThreadLeavesTheRecordAlone)
{
    ThreadRig r;
    auto finished = std::make_shared<std::atomic<int>>(0);
    QObject::connect(
        &r.th, &QUserCANopenThread::progressNotice, &r.ctx,
        [finished](void *p, int phase, int) {
            if (phase == 1 && p)
                ++*finished;
        },
        Qt::DirectConnection);
    r.th.start();
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        // A bare record (no device): a frame request that only finishes.
        auto *p = new QUserCANopenReqPara;
        p->kind = 6;
        r.params.append(p);
        auto *req = new QUserCANopenReq;
        req->type = QUserCANopenThread::ReqCanMsgRec;
        req->param = p;
        ASSERT_TRUE(r.th.reqPost(req));
    }
    QElapsedTimer t;
    t.start();
    while (finished->load() < n && t.elapsed() < 3 * testsupport::kGiveUpMs)
        QThread::msleep(2);
    EXPECT_TRUE(r.stopInTime()) << "stop() never returned";
    EXPECT_EQ(finished->load(), n);
}

// ---- requests sent once ------------------------------------------------------------------

// Node 5's answer to a read sent once by hand (the CiA 301 panel's) is node
// 5's value whatever node 6's transfer does meanwhile: it is announced, with
// node 5, when it comes before node 6 is asked, in the turn of node 6's
// send, while node 6 waits, after node 6's retries and after node 6's
// transfer has timed out. Node 6's transfer goes on as if nothing came.
TEST(RequestThread, AnswerToARequestSentOnceCountsWhileAnotherNodesTransferRuns)
{
    struct Phase {
        const char *name;
        int turnsBefore;  // turns after the transfer is posted
        int retries;      // node 6's tries that time out before the answer
        int askedAfter;   // node 6's tries that timed out before node 5 was asked
    } const phases[] = {
        {"queued before any turn", 0, 0, 0}, {"in the turn of node 6's send", 2, 0, 0},
        {"while node 6 waits", 4, 0, 0},     {"after a retry", 4, 1, 0},
        {"after two retries", 4, 2, 0},      {"after node 6 timed out", 4, 3, 2},
    };
    for (const Phase &ph : phases) {
        SCOPED_TRACE(ph.name);
        ThreadRig r;
        Announced seen(r.th);
        QUserCANopenReqPara *p = r.sdo({object(0x6041, 0, true, 0, 6), object(0x6061, 0, true, 0, 2)}, 6);
        if (ph.askedAfter == 0)
            sentByHand(r, request(5, 0x40, 0x6041, 0));
        r.turns(ph.turnsBefore);
        for (int k = 0; k < ph.retries; ++k) {
            r.clock->advance(QUserCANopenThread::kSdoTimeoutMs + 1);
            r.turns(3);
            if (k + 1 == ph.askedAfter)
                sentByHand(r, request(5, 0x40, 0x6041, 0));
        }
        const bool timedOut = ph.retries == QUserCANopenThread::kSdoTries;
        r.receive(answer(5, 0x4B, 0x6041, 0, 0x0250));
        r.turns(4);
        EXPECT_EQ(seen.values, (QVector<Announced::Value>{{5, 0x6041, false, 0x0250}}));
        EXPECT_EQ(r.finished(p), timedOut);
        EXPECT_EQ(p->sdoList->at(0).curValue, 0u) << "node 5's answer reached node 6's transfer";
        EXPECT_EQ(r.th.sdoAskedCount(), 0);
        if (timedOut) {
            EXPECT_EQ(p->result, QUserCANopenThread::ResultSdoTimeout);
            continue;
        }
        r.receive(answer(6, 0x4B, 0x6041, 0, 0x0637));
        r.turns(6);
        r.receive(answer(6, 0x4F, 0x6061, 0, 0x01));
        ASSERT_TRUE(r.runUntilFinished(p));
        EXPECT_EQ(p->result, 0);
        EXPECT_EQ(p->sdoList->at(0).curValue, 0x0637u);
        EXPECT_EQ(seen.values, (QVector<Announced::Value>{
                                   {5, 0x6041, false, 0x0250}, {6, 0x6041, false, 0x0637}, {6, 0x6061, false, 1}}));
    }
}

// A request sent once waits for its answer as long as an object of a
// transfer does in all (three times 200 ms); then the client aborts it at
// the node (80, the object, 0x05040000) on the channel it went out on, and
// a late answer is no value. Within its time, its answer is its value (a
// confirmed download: the value it wrote), once; a node's abort, or the
// client's own abort sent by hand, ends it too. Requests in a frame list
// are such requests: their confirmations give the values written, in
// order.
TEST(RequestThread, RequestSentOnceIsAnsweredOnceOrAbortedAtItsTimeOut)
{
    const int kWait = QUserCANopenThread::kSdoAskedTimeoutMs;
    struct Case {
        const char *name;
        QVector<QUserCanMsg> sent;  // by hand, in order
        int waitMs;                 // then the time passes
        QVector<QUserCanMsg> came;  // and the node sends
        QVector<Announced::Value> announced;
        QVector<QString> aborts;    // the client's aborts sent afterwards
    };
    const Case cases[] = {
        {"read answered", {request(5, 0x40, 0x2002, 0)}, kWait, {upload(5, 0x2002, 0, 0x11), upload(5, 0x2002, 0, 0x12)},
         {{5, 0x2002, false, 0x11}}, {}},
        {"write confirmed", {request(5, 0x2B, 0x6040, 0, 0x000F)}, 0, {confirm(5, 0x6040, 0), confirm(5, 0x6040, 0)},
         {{5, 0x6040, true, 0x000F}}, {}},
        {"unsized write confirmed", {request(5, 0x22, 0x2002, 0, 0x44332211)}, 0, {confirm(5, 0x2002, 0)},
         {{5, 0x2002, true, 0x44332211}}, {}},
        {"two writes of one object, confirmed in order",
         {request(5, 0x2B, 0x6040, 0, 6), request(5, 0x2B, 0x6040, 0, 7)}, 0,
         {confirm(5, 0x6040, 0), confirm(5, 0x6040, 0)}, {{5, 0x6040, true, 6}, {5, 0x6040, true, 7}}, {}},
        {"read timed out, answered late", {request(5, 0x40, 0x2002, 0)}, kWait + 1,
         {upload(5, 0x2002, 0, 0x11), upload(5, 0x2002, 0, 0x12)}, {{5, 0x2002, false, 0x11}},
         {"8002200000000405"}},
        {"write timed out, confirmed late", {request(7, 0x2F, 0x6060, 0, 1)}, kWait + 1,
         {confirm(7, 0x6060, 0), confirm(7, 0x6060, 0)}, {{7, 0x6060, true, 1}}, {"8060600000000405"}},
        {"refused by the node", {request(5, 0x40, 0x2002, 0)}, 0,
         {abortFrame(5, 0x2002, 0, 0x06020000), upload(5, 0x2002, 0, 0x11)}, {}, {}},
        {"aborted by hand", {request(5, 0x40, 0x2002, 0), request(5, 0x80, 0x2002, 0, 0x08000000)}, kWait + 1,
         {upload(5, 0x2002, 0, 0x11)}, {}, {}},
        {"another node's answer", {request(5, 0x40, 0x2002, 0)}, 0, {upload(6, 0x2002, 0, 0x11)}, {}, {}},
        {"another object's answer", {request(5, 0x40, 0x2002, 0)}, 0,
         {upload(5, 0x2003, 0, 0x11), upload(5, 0x2002, 1, 0x12), upload(5, 0x2002, 0, 0x13)},
         {{5, 0x2002, false, 0x13}}, {}},
        {"the other direction", {request(5, 0x40, 0x2002, 0)}, 0, {confirm(5, 0x2002, 0)}, {}, {}},
        {"not an SDO request", {request(5, 0x21, 0x2002, 0, 8) /* segmented */}, kWait + 1, {confirm(5, 0x2002, 0)},
         {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThreadRig r;
        Announced seen(r.th);
        for (const QUserCanMsg &m : c.sent)
            sentByHand(r, m);
        r.turns(c.sent.size() + 1);
        r.clock->advance(c.waitMs);
        r.turns(2);
        for (const QUserCanMsg &m : c.came)
            r.receive(m);
        r.turns(c.came.size() + 2);
        EXPECT_EQ(seen.values, c.announced);
        QVector<QString> aborts;
        QMutexLocker lock(&r.dev->mutex);
        for (const auto &s : r.dev->sent) {
            aborts.append(s.msg.dataText.toUpper().remove(' '));
            EXPECT_EQ(s.msg.getId(), 0x600 + int(c.sent.first().getId() & 0x7F));
            EXPECT_EQ(r.dev->lastDevId, kDev);
        }
        EXPECT_EQ(aborts, c.aborts);
    }

    // A frame list's requests.
    ThreadRig r;
    Announced seen(r.th);
    QUserCANopenReqPara *p = r.para(0);
    p->frames = {request(6, 0x2B, 0x6040, 0, 6), request(6, 0x2B, 0x6040, 0, 7), request(6, 0x2F, 0x6060, 0, 1)};
    r.post(QUserCANopenThread::ReqMsgListSend, p);
    r.turns(2);
    r.receive(confirm(6, 0x6040, 0));
    r.receive(confirm(6, 0x6040, 0));
    r.turns(4);
    EXPECT_EQ(seen.values, (QVector<Announced::Value>{{6, 0x6040, true, 6}, {6, 0x6040, true, 7}}));
    r.clock->advance(kWait + 1);
    r.turns(2);
    ASSERT_EQ(r.dev->sent.size(), 4);
    EXPECT_EQ(r.dev->sent.last().msg.dataText.toUpper().remove(' '), QStringLiteral("8060600000000405"));
}

// One answer per request: when the node answers a read twice (a late answer
// to the first try, then the second's) before the loop's next step, the
// first is the value and the second answers nothing.
TEST(RequestThread, SecondAnswerToTheObjectInFlightIsNoValue)
{
    ThreadRig r;
    Announced seen(r.th);
    QUserCANopenReqPara *p = r.sdo({object(0x2001, 0, true)});
    r.turns(4);
    ASSERT_EQ(r.sdoSends(), 1);
    r.receive(upload(5, 0x2001, 0, 1));
    r.receive(upload(5, 0x2001, 0, 2));
    // Both taken with no step between them.
    ASSERT_TRUE(r.th.reqProcessOne());
    ASSERT_TRUE(r.th.reqProcessOne());
    ASSERT_TRUE(r.runUntilFinished(p));
    EXPECT_EQ(p->sdoList->at(0).curValue, 1u);
    EXPECT_EQ(seen.values, (QVector<Announced::Value>{{5, 0x2001, false, 1}}));
}

// ---- frame lists against a slow drive -----------------------------------------------------

namespace {

// The drive panel's two longest lists: velocity start (8 writes) and
// position start from a drive not yet enabled (9 writes), to node 6.
QVector<QUserCanMsg> driveList(bool position, int32_t velocity = 500)
{
    QUserCia402 c;
    QVector<QUserCanMsg> list;
    if (position) {
        QUserCia402Move move;
        move.target = 100000;
        move.profileVelocity = 2000;
        move.acceleration = move.deceleration = 8000;
        EXPECT_TRUE(c.posMoveStart(6, move, -1, -1, list));
    } else {
        EXPECT_TRUE(c.servoEnable(6, 0, list) && c.profileAccSet(6, 8000, list) && c.profileDecSet(6, 8000, list)
                    && c.targetVelocitySet(6, velocity, list) && c.velStart(6, list));
    }
    return list;
}

struct Abort {
    int64_t atMs; // after the list went out
    QString frame;
};

// The client's aborts the device was handed so far (id and data).
QVector<Abort> abortsSent(ThreadRig &r, int64_t t0)
{
    QVector<Abort> out;
    QMutexLocker lock(&r.dev->mutex);
    for (const auto &s : r.dev->sent) {
        const QString data = s.msg.dataText.toUpper().remove(' ');
        if (data.startsWith(QStringLiteral("80")))
            out.append({s.atMs - t0, QString::asprintf("%03X:", s.msg.getId()) + data});
    }
    return out;
}

// Moves the test's clock by ms in steps of 5 ms, a few turns of the loop at
// each, so that a time-out runs out at whatever time it is due.
void passMs(ThreadRig &r, int ms)
{
    for (int t = 0; t < ms; t += 5) {
        r.clock->advance(std::min(5, ms - t));
        r.turns(2);
    }
}

} // namespace

// A frame list goes out without waiting for answers, and a drive answers
// its requests one after the other. Each request waits for its answer only
// from the drive's answer to the one before: a drive that takes up to its
// whole time-out for each answer gets no abort, and every confirmation is
// announced with the value written, in order. A read of an absent node 7
// sent right behind the list is that node's own: aborted once, at its
// time-out from its send, whatever node 6 still owes.
TEST(RequestThread, DriveAnsweringAFrameListInOrderIsNeverAborted)
{
    for (const bool position : {false, true}) {
        for (const int perAnswerMs : {50, 75, 100, 150, 300, QUserCANopenThread::kSdoAskedTimeoutMs}) {
            SCOPED_TRACE(::testing::Message() << (position ? "position start, " : "velocity start, ") << perAnswerMs
                                              << " ms per answer");
            ThreadRig r;
            Announced seen(r.th);
            QUserCANopenReqPara *p = r.para(0);
            p->frames = driveList(position);
            ASSERT_EQ(p->frames.size(), position ? 9 : 8);
            const int64_t t0 = r.clock->peekMs();
            r.post(QUserCANopenThread::ReqMsgListSend, p);
            r.turns(2);
            sentByHand(r, request(7, 0x40, 0x6041, 0));
            r.turns(2);
            QVector<Announced::Value> want;
            for (const QUserCanMsg &f : qAsConst(p->frames)) {
                QUserCANopenFrame::SdoRequest req;
                ASSERT_TRUE(QUserCANopenFrame::sdoRequestParse(f, req));
                passMs(r, perAnswerMs);
                r.receive(confirm(6, req.index, req.subIndex));
                r.turns(3);
                want.append({6, req.index, true, req.value});
            }
            passMs(r, 2 * QUserCANopenThread::kSdoAskedTimeoutMs);
            const QVector<Abort> aborts = abortsSent(r, t0);
            ASSERT_FALSE(aborts.isEmpty());
            EXPECT_EQ(aborts.first().frame, QStringLiteral("607:8041600000000405"));
            EXPECT_GT(aborts.first().atMs, QUserCANopenThread::kSdoAskedTimeoutMs);
            EXPECT_LE(aborts.first().atMs, QUserCANopenThread::kSdoAskedTimeoutMs + 5);
            EXPECT_EQ(aborts.size(), 1) << aborts.size() - 1 << " aborts to node 6, the first at "
                                        << aborts.value(1).atMs << " ms: " << qPrintable(aborts.value(1).frame);
            EXPECT_EQ(seen.values, want);
            EXPECT_EQ(r.th.sdoAskedCount(), 0);
        }
    }
}

// A drive that stops answering: its first request left unanswered is
// aborted at its time-out after the drive's last answer, and every later
// one once, each a time-out after the one before expired (never from its
// own send: a drive that answers again right after a slow answer must not
// find the requests behind it given up). Another node's request meanwhile
// is its own: answered, never aborted, and no abort goes to that node.
TEST(RequestThread, DriveThatFallsSilentGetsOneAbortPerRequestItOwes)
{
    const int kWait = QUserCANopenThread::kSdoAskedTimeoutMs;
    for (const int answered : {0, 3, 7}) {
        SCOPED_TRACE(::testing::Message() << answered << " answered");
        ThreadRig r;
        Announced seen(r.th);
        QUserCANopenReqPara *p = r.para(0);
        p->frames = driveList(false);
        const int64_t t0 = r.clock->peekMs();
        r.post(QUserCANopenThread::ReqMsgListSend, p);
        r.turns(2);
        sentByHand(r, request(5, 0x40, 0x6041, 0));
        r.turns(2);
        passMs(r, 50);
        r.receive(upload(5, 0x6041, 0, 0x0637));
        r.turns(3);
        int64_t lastAnswerMs = 0;
        for (int k = 0; k < answered; ++k) {
            QUserCANopenFrame::SdoRequest req;
            ASSERT_TRUE(QUserCANopenFrame::sdoRequestParse(p->frames.at(k), req));
            passMs(r, 100);
            r.receive(confirm(6, req.index, req.subIndex));
            r.turns(3);
            lastAnswerMs = r.clock->peekMs() - t0;
        }
        passMs(r, (p->frames.size() - answered + 1) * kWait);
        QVector<QString> want;
        for (int k = answered; k < p->frames.size(); ++k) {
            QUserCANopenFrame::SdoRequest req;
            ASSERT_TRUE(QUserCANopenFrame::sdoRequestParse(p->frames.at(k), req));
            want.append(QString::asprintf("606:80%02X%02X%02X00000405", req.index & 0xFF, req.index >> 8,
                                          req.subIndex));
        }
        const QVector<Abort> aborts = abortsSent(r, t0);
        QVector<QString> frames;
        for (const Abort &a : aborts)
            frames.append(a.frame);
        EXPECT_EQ(frames, want);
        ASSERT_FALSE(aborts.isEmpty());
        // The first owed request runs its time-out from the last answer,
        // each later one from the expiry before it. A drive that answered
        // nothing of the start is not there: the rest of it waits once
        // more, all together.
        for (int k = 0; k < aborts.size(); ++k) {
            SCOPED_TRACE(k);
            const int waits = answered == 0 ? std::min(k + 1, 2) : k + 1;
            EXPECT_GT(aborts.at(k).atMs, lastAnswerMs + waits * kWait);
            EXPECT_LE(aborts.at(k).atMs, lastAnswerMs + waits * (kWait + 5));
        }
        EXPECT_EQ(seen.values.count({5, 0x6041, false, 0x0637}), 1);
        EXPECT_EQ(seen.values.size(), answered + 1);
        EXPECT_EQ(r.th.sdoAskedCount(), 0);
    }
}

// ---- drives that answer in order -----------------------------------------------------------

namespace {

const QString kDevB = QStringLiteral("TRNA702-0-1");

// The host clock of a machine whose time of day the test steps: the time
// that only moves forward moves only when the test moves it.
class SteppedHostClock final : public QUserHostClock
{
public:
    int64_t nowMs() override { return testsupport::ManualHostClock::kStartMs + steady.load() + step.load(); }
    int64_t steadyMs() override { return steady.load(); }
    std::atomic<int64_t> steady{100000};
    std::atomic<int64_t> step{0};
};

// The rig's loop, the drives on its channels and the clock, moved together
// in steps of 5 ms; the client's aborts are collected with the time (on the
// clock that only moves forward) of the step they went out in.
class DriveBus
{
public:
    struct Abort {
        int64_t atMs; // from the bus's start
        QString devId;
        QString frame; // id:data
    };

    explicit DriveBus(ThreadRig &r) : r_(r)
    {
        advance = [this](int ms) { r_.clock->advance(ms); };
        now = [this] { return r_.clock->peekMs(); };
        t0_ = now();
    }
    // A drive of node on devId whose k-th answer takes gap(k) ms.
    testsupport::OrderlyDrive &drive(int node, std::function<int(int)> gap, const QString &devId = kDev)
    {
        ThreadRig *r = &r_;
        drives_.emplace_back(new testsupport::OrderlyDrive(
            r_.dev, devId, node, [r, node, devId](const QUserCanMsg &m) { r->receive(m, node, devId); },
            std::move(gap)));
        return *drives_.back();
    }
    void restart() { t0_ = now(); }
    void pass(int ms)
    {
        for (int t = 0; t < ms; t += 5) {
            advance(std::min(5, ms - t));
            step();
        }
    }
    // Turns without moving the clock.
    void step()
    {
        for (auto &d : drives_)
            d->poll(now());
        r_.turns(3);
        QMutexLocker lock(&r_.dev->mutex);
        for (; seen_ < r_.dev->sent.size(); ++seen_) {
            const auto &s = r_.dev->sent.at(seen_);
            const QString data = s.msg.dataText.toUpper().remove(' ');
            if (data.startsWith(QStringLiteral("80")))
                aborts.append({now() - t0_, s.devId, QString::asprintf("%03X:", s.msg.getId()) + data});
        }
    }
    // Sends a frame on devId as the window's panels do, and hands it over.
    void handSend(const QUserCanMsg &frame, const QString &devId = kDev)
    {
        QUserCanMsg m = frame;
        r_.reg.devSendMsg(devId, m);
        QUserCANopenReqPara *p = r_.para(6);
        p->devId = devId;
        p->rxFrame = frame;
        p->rxFrame.direction = 1;
        r_.post(QUserCANopenThread::ReqCanMsgRec, p);
    }
    QUserCANopenReqPara *frameList(const QVector<QUserCanMsg> &frames, const QString &devId = kDev)
    {
        QUserCANopenReqPara *p = r_.para(0);
        p->devId = devId;
        p->frames = frames;
        return r_.post(QUserCANopenThread::ReqMsgListSend, p);
    }

    std::function<void(int)> advance;
    std::function<int64_t()> now;
    QVector<Abort> aborts;

private:
    ThreadRig &r_;
    std::vector<std::unique_ptr<testsupport::OrderlyDrive>> drives_;
    int64_t t0_ = 0;
    int seen_ = 0;
};

std::ostream &operator<<(std::ostream &os, const DriveBus::Abort &a)
{
    return os << a.atMs << " ms " << qPrintable(a.devId) << " " << qPrintable(a.frame);
}

// The confirmations announced for the writes of a frame list, in order.
QVector<Announced::Value> confirmationsOf(int node, const QVector<QUserCanMsg> &frames)
{
    QVector<Announced::Value> out;
    for (const QUserCanMsg &f : frames) {
        QUserCANopenFrame::SdoRequest req;
        if (QUserCANopenFrame::sdoRequestParse(f, req))
            out.append({quint32(node), req.index, true, req.value});
    }
    return out;
}

} // namespace

namespace {

// The last value announced for an object of a node, or -1.
int64_t lastAnnounced(const Announced &seen, quint32 node, quint32 index)
{
    int64_t v = -1;
    for (const Announced::Value &a : seen.values)
        if (a.node == node && a.index == index)
            v = a.value;
    return v;
}

} // namespace

// One answer of a drive comes late, past its request's time-out (the drive
// was busy), and the drive answers the rest of the velocity start 20 ms
// apart: the late request alone is aborted, and every request behind it is
// timed from that expiry or the drive's late answer, never from its own
// send, so each gets its confirmation. The late answer is the one given
// up's, announced as its own (the drive did write it) unless a newer write
// of its object is open, whose confirmation is then announced with its own
// value: the last one announced is what the drive holds.
TEST(RequestThread, OneSlowAnswerCostsNoRequestBehindIt)
{
    for (const int slowAt : {0, 3, 7}) {
        SCOPED_TRACE(::testing::Message() << "slow answer at " << slowAt);
        ThreadRig r;
        Announced seen(r.th);
        DriveBus bus(r);
        testsupport::OrderlyDrive &drive = bus.drive(6, [slowAt](int k) { return k == slowAt ? 900 : 20; });
        const QVector<QUserCanMsg> frames = driveList(false);
        bus.frameList(frames);
        bus.pass(900 + 8 * 20 + QUserCANopenThread::kSdoAskedTimeoutMs + 100);
        QUserCANopenFrame::SdoRequest slow;
        ASSERT_TRUE(QUserCANopenFrame::sdoRequestParse(frames.at(slowAt), slow));
        ASSERT_EQ(bus.aborts.size(), 1) << bus.aborts.value(1);
        EXPECT_EQ(bus.aborts.first().frame,
                  QString::asprintf("606:80%02X%02X%02X00000405", slow.index & 0xFF, slow.index >> 8, slow.subIndex));
        QVector<Announced::Value> want = confirmationsOf(6, frames);
        if (slowAt == 0) {
            // (0x6040 is written at 0, 1, 2 and 7.)
            want.remove(slowAt);
        }
        EXPECT_EQ(seen.values, want);
        EXPECT_EQ(lastAnnounced(seen, 6, 0x6040), int64_t(drive.held(0x6040, 0)));
        EXPECT_EQ(r.th.sdoAskedCount(), 0);
    }
}

// Storing or restoring the parameters takes a drive seconds: the write of
// 0x1010:01 "save" (or 0x1011:01 "load"), sent once or in a transfer, waits
// for its confirmation for them, and a velocity start sent 100 ms after
// it, confirmed 20 ms apart once the drive is done, is never aborted.
TEST(RequestThread, StoreTakesSecondsAndTheStartBehindItWaitsItsTurn)
{
    struct Case {
        const char *name;
        uint16_t index;
        uint32_t word;
        bool transfer;
        int storeMs;
    } const cases[] = {
        {"save sent once, 1.5 s", 0x1010, 0x65766173, false, 1500},
        {"load sent once, 3 s", 0x1011, 0x64616F6C, false, 3000},
        {"save in a transfer, 1.5 s", 0x1010, 0x65766173, true, 1500},
        {"save in a transfer, 4.5 s", 0x1010, 0x65766173, true, 4500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThreadRig r;
        Announced seen(r.th);
        DriveBus bus(r);
        bus.drive(6, [&c](int k) { return k == 0 ? c.storeMs : 20; });
        QUserCANopenReqPara *p = nullptr;
        if (c.transfer)
            p = r.sdo({object(c.index, 1, false, c.word)}, 6);
        else
            bus.handSend(request(6, 0x23, c.index, 1, c.word));
        bus.pass(100);
        const QVector<QUserCanMsg> frames = driveList(false);
        bus.frameList(frames);
        bus.pass(c.storeMs + 8 * 20 + 200);
        EXPECT_TRUE(bus.aborts.isEmpty()) << bus.aborts.first();
        QVector<Announced::Value> want{{6, c.index, true, c.word}};
        want += confirmationsOf(6, frames);
        EXPECT_EQ(seen.values, want);
        if (p) {
            EXPECT_TRUE(r.finished(p));
            EXPECT_EQ(p->result, 0);
            EXPECT_EQ(r.sdoSends(6), 1 + frames.size()) << "the store was sent again";
        }
    }
}

// A transfer's answers are the node's answers, and its try waits its turn:
// a listen read clicked right after a velocity start, and a position start
// whose statusword and mode are read first, to a drive that answers every
// request in order 70-300 ms after the one before: no abort, the read
// gives the drive's values, and every write is confirmed.
TEST(RequestThread, TransferAnswersAreTheNodesAndItsTriesWaitTheirTurn)
{
    for (const bool position : {false, true}) {
        for (const int gapMs : {70, 150, 200, 250, 300}) {
            SCOPED_TRACE(::testing::Message() << (position ? "position start, " : "listen read after a start, ")
                                              << gapMs << " ms per answer");
            ThreadRig r;
            Announced seen(r.th);
            DriveBus bus(r);
            testsupport::OrderlyDrive &drive = bus.drive(6, [gapMs](int) { return gapMs; });
            const QVector<QUserCanMsg> frames = driveList(position);
            QUserCANopenReqPara *p = nullptr;
            if (position) {
                // The state read first; the list goes once it is done.
                p = r.sdo({object(0x6041, 0, true, 0, 6), object(0x6061, 0, true, 0, 2)}, 6);
                for (int t = 0; t < 6000 && !r.finished(p); t += 5)
                    bus.pass(5);
                ASSERT_TRUE(r.finished(p));
                bus.frameList(frames);
            } else {
                bus.frameList(frames);
                bus.step();
                p = r.sdo({object(0x6040, 0, true, 0, 6), object(0x60FF, 0, true, 0, 4)}, 6);
            }
            bus.pass(20 * gapMs + 1000);
            EXPECT_TRUE(bus.aborts.isEmpty()) << bus.aborts.size() << " aborts, the first " << bus.aborts.first();
            EXPECT_TRUE(r.finished(p));
            EXPECT_EQ(p->result, 0);
            if (!position) {
                EXPECT_EQ(p->sdoList->at(0).curValue, drive.held(0x6040, 0));
                EXPECT_EQ(p->sdoList->at(1).curValue, 500u);
            }
            QVector<Announced::Value> writes;
            for (const Announced::Value &v : seen.values)
                if (v.write)
                    writes.append(v);
            EXPECT_EQ(writes, confirmationsOf(6, frames));
        }
    }
}

// A drive that refuses one request of a list (its own abort) has answered
// it: the node turns to the next one, whose time runs from that abort. A
// drive answering 400 ms apart gets no abort of the client's.
TEST(RequestThread, NodesOwnAbortRestartsItsNextRequest)
{
    for (const int refused : {0, 2, 7}) {
        SCOPED_TRACE(::testing::Message() << "request " << refused << " refused");
        ThreadRig r;
        Announced seen(r.th);
        DriveBus bus(r);
        testsupport::OrderlyDrive &drive = bus.drive(6, [](int) { return 400; });
        drive.refuse = [refused](int k) { return k == refused; };
        const QVector<QUserCanMsg> frames = driveList(false);
        bus.frameList(frames);
        bus.pass(9 * 400 + 700);
        EXPECT_TRUE(bus.aborts.isEmpty()) << bus.aborts.size() << " aborts, the first " << bus.aborts.first();
        QVector<Announced::Value> want = confirmationsOf(6, frames);
        want.remove(refused);
        EXPECT_EQ(seen.values, want);
        EXPECT_EQ(r.th.sdoAskedCount(), 0);
    }
    // The fourth request (0x6060) is lost on the bus, and the drive refuses
    // the fifth (0x6083) after the fourth has run out: the lost one alone
    // is aborted, at its time-out, and the refusal ends the request it
    // refuses, not another one.
    ThreadRig r;
    Announced seen(r.th);
    DriveBus bus(r);
    testsupport::OrderlyDrive &drive = bus.drive(6, [](int k) { return k == 3 ? 900 : 400; });
    drive.lose = [](int n) { return n == 3; };
    drive.refuse = [](int k) { return k == 3; };
    const QVector<QUserCanMsg> frames = driveList(false);
    QUserCANopenFrame::SdoRequest lost, refused;
    ASSERT_TRUE(QUserCANopenFrame::sdoRequestParse(frames.at(3), lost));
    ASSERT_TRUE(QUserCANopenFrame::sdoRequestParse(frames.at(4), refused));
    ASSERT_NE(lost.index, refused.index);
    bus.frameList(frames);
    bus.pass(8 * 400 + 1300);
    ASSERT_EQ(bus.aborts.size(), 1) << bus.aborts.value(1);
    EXPECT_EQ(bus.aborts.first().frame,
              QString::asprintf("606:80%02X%02X%02X00000405", lost.index & 0xFF, lost.index >> 8, lost.subIndex));
    QVector<Announced::Value> want = confirmationsOf(6, frames);
    want.remove(3, 2);
    EXPECT_EQ(seen.values, want);
    EXPECT_EQ(r.th.sdoAskedCount(), 0);
}

// Node 5 on one channel is not node 5 on another: an absent node 5 on
// channel A is aborted once, on A, at its own time-out, however long node
// 5 on channel B keeps answering a list sent before it; B's requests do not
// hold A's, B's answers do not restart A's time, and B gets no abort.
TEST(RequestThread, HoldAndRestartAreEachChannelsOwn)
{
    ThreadRig r;
    Announced seen(r.th);
    DriveBus bus(r);
    bus.drive(5, [](int) { return 500; }, kDevB);
    QVector<QUserCanMsg> frames;
    for (int k = 0; k < 4; ++k)
        frames.append(request(5, 0x2B, 0x2002, uint8_t(k + 1), uint32_t(k)));
    bus.frameList(frames, kDevB);
    bus.step();
    bus.restart();
    bus.handSend(request(5, 0x40, 0x6041, 0), kDev);
    bus.pass(4 * 500 + 200);
    ASSERT_EQ(bus.aborts.size(), 1) << bus.aborts.value(1);
    EXPECT_EQ(bus.aborts.first().devId, kDev);
    EXPECT_EQ(bus.aborts.first().frame, QStringLiteral("605:8041600000000405"));
    EXPECT_GT(bus.aborts.first().atMs, QUserCANopenThread::kSdoAskedTimeoutMs);
    EXPECT_LE(bus.aborts.first().atMs, QUserCANopenThread::kSdoAskedTimeoutMs + 10);
    EXPECT_EQ(seen.values, confirmationsOf(5, frames));
}

// Steps of the time of day, back by 10 s and ahead by an hour, while a
// drive answers a velocity start 100 ms apart and a read waits for an
// absent node: no write is aborted, and the absent node's read is aborted
// at its time-out on the clock that only moves forward, no later.
TEST(RequestThread, StepsOfTheTimeOfDayChangeNoWait)
{
    for (const int64_t stepMs : {int64_t(-10000), int64_t(3600000)}) {
        SCOPED_TRACE(::testing::Message() << "step " << stepMs << " ms");
        ThreadRig r;
        auto clock = std::make_shared<SteppedHostClock>();
        QUserHostClockScope useClock{clock};
        Announced seen(r.th);
        DriveBus bus(r);
        bus.advance = [&clock](int ms) { clock->steady += ms; };
        bus.now = [&clock] { return clock->steady.load(); };
        bus.restart();
        bus.drive(6, [](int) { return 100; });
        const QVector<QUserCanMsg> frames = driveList(false);
        bus.frameList(frames);
        bus.handSend(request(7, 0x40, 0x6041, 0));
        bus.pass(250);
        clock->step = stepMs;
        bus.pass(8 * 100 + 400);
        ASSERT_EQ(bus.aborts.size(), 1) << bus.aborts.value(1);
        EXPECT_EQ(bus.aborts.first().frame, QStringLiteral("607:8041600000000405"));
        EXPECT_GT(bus.aborts.first().atMs, QUserCANopenThread::kSdoAskedTimeoutMs);
        EXPECT_LE(bus.aborts.first().atMs, QUserCANopenThread::kSdoAskedTimeoutMs + 10);
        EXPECT_EQ(seen.values, confirmationsOf(6, frames));
    }
}

// Two writes to one object at once, one sent once (the CiA 301 panel's),
// one by a transfer (a listen row's), in either order: the node confirms
// them in the order they went out, and each confirmation goes to the write
// it confirms, so the last value announced is the one the node holds. An
// abort goes to the oldest as well.
TEST(RequestThread, AnswerGoesToTheOldestOpenRequestOfItsObject)
{
    struct Case {
        const char *name;
        bool panelFirst;
        bool refuseFirst;
    } const cases[] = {
        {"panel first", true, false},
        {"transfer first", false, false},
        {"panel first, refused", true, true},
        {"transfer first, refused", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThreadRig r;
        Announced seen(r.th);
        DriveBus bus(r);
        testsupport::OrderlyDrive &drive = bus.drive(5, [](int) { return 30; });
        drive.refuse = [&c](int k) { return c.refuseFirst && k == 0; };
        QUserCANopenReqPara *p = nullptr;
        if (c.panelFirst) {
            bus.handSend(request(5, 0x2F, 0x2002, 0, 0x22));
            bus.step();
            p = r.sdo({object(0x2002, 0, false, 0x33, 5)});
        } else {
            p = r.sdo({object(0x2002, 0, false, 0x33, 5)});
            bus.step();
            bus.step();
            bus.handSend(request(5, 0x2F, 0x2002, 0, 0x22));
        }
        bus.pass(200);
        ASSERT_TRUE(r.finished(p));
        const uint32_t second = c.panelFirst ? 0x33 : 0x22;
        EXPECT_EQ(drive.held(0x2002, 0), second);
        QVector<Announced::Value> want;
        if (!c.refuseFirst)
            want.append({5, 0x2002, true, c.panelFirst ? 0x22u : 0x33u});
        want.append({5, 0x2002, true, second});
        EXPECT_EQ(seen.values, want);
        EXPECT_EQ(p->result, c.panelFirst || !c.refuseFirst ? 0 : int(QUserCANopenThread::ResultSdoAborted));
        EXPECT_TRUE(bus.aborts.isEmpty()) << bus.aborts.first();
        EXPECT_EQ(r.th.sdoAskedCount(), 0);
    }
}

// ---- a request given up is over ----------------------------------------------------------

// A drive that is off (booting, at another bit rate) for one velocity
// start, and on from then, confirming each write 20 ms after the one
// before: the start it missed is aborted request by request, and every
// later start, clicked right after the last of those aborts or seconds
// later, is confirmed throughout without an abort; the target velocity
// announced last is the one the drive holds.
TEST(RequestThread, DriveThatWasOffAnswersEveryLaterStart)
{
    for (const int clickAfterMs : {100, 2000}) {
        SCOPED_TRACE(::testing::Message() << "next start " << clickAfterMs << " ms after the last abort");
        ThreadRig r;
        Announced seen(r.th);
        DriveBus bus(r);
        bool on = false;
        testsupport::OrderlyDrive &drive = bus.drive(6, [](int) { return 20; });
        drive.lose = [&on](int) { return !on; };
        const QVector<QUserCanMsg> missed = driveList(false, 0x1234);
        bus.frameList(missed);
        bus.pass(missed.size() * (QUserCANopenThread::kSdoAskedTimeoutMs + 10));
        ASSERT_EQ(bus.aborts.size(), missed.size());
        bus.pass(clickAfterMs);
        on = true;
        for (int start = 0; start < 3; ++start) {
            SCOPED_TRACE(::testing::Message() << "start " << start);
            const QVector<QUserCanMsg> frames = driveList(false, 1000);
            const int before = bus.aborts.size();
            seen.values.clear();
            bus.frameList(frames);
            bus.pass(frames.size() * 20 + 2 * QUserCANopenThread::kSdoAskedTimeoutMs);
            EXPECT_EQ(bus.aborts.size(), before) << bus.aborts.value(before);
            EXPECT_EQ(seen.values, confirmationsOf(6, frames));
            EXPECT_EQ(drive.held(0x60FF, 0), 1000u);
            EXPECT_EQ(lastAnnounced(seen, 6, 0x60FF), int64_t(drive.held(0x60FF, 0)));
        }
        EXPECT_EQ(r.th.sdoAskedCount(), 0);
    }
}

// One panel read of the statusword the drive never saw, given up and
// aborted; the reads clicked after it, right after the abort or later, are
// answered with what the drive holds, and nothing more is aborted.
TEST(RequestThread, UnansweredPanelReadCostsNoLaterRead)
{
    for (const int clickAfterMs : {650, 1000, 3000}) {
        SCOPED_TRACE(::testing::Message() << "next read " << clickAfterMs << " ms after the first");
        ThreadRig r;
        Announced seen(r.th);
        DriveBus bus(r);
        testsupport::OrderlyDrive &drive = bus.drive(5, [](int) { return 20; });
        drive.lose = [](int n) { return n == 0; };
        drive.hold(0x6041, 0, 0x0637);
        bus.handSend(request(5, 0x40, 0x6041, 0));
        bus.pass(clickAfterMs);
        ASSERT_EQ(bus.aborts.size(), 1);
        for (int k = 0; k < 3; ++k) {
            bus.handSend(request(5, 0x40, 0x6041, 0));
            bus.pass(200);
        }
        EXPECT_EQ(bus.aborts.size(), 1) << bus.aborts.value(1);
        const QVector<Announced::Value> want(3, {5, 0x6041, false, 0x0637});
        EXPECT_EQ(seen.values, want);
        EXPECT_EQ(r.th.sdoAskedCount(), 0);
    }
}

// One write of a velocity start lost on the bus: that write alone is
// aborted, and the starts after it are confirmed throughout.
TEST(RequestThread, LostWriteInAStartCostsNothingLater)
{
    for (const int lostAt : {0, 3, 7}) {
        SCOPED_TRACE(::testing::Message() << "write " << lostAt << " lost");
        ThreadRig r;
        Announced seen(r.th);
        DriveBus bus(r);
        testsupport::OrderlyDrive &drive = bus.drive(6, [](int) { return 20; });
        drive.lose = [lostAt](int n) { return n == lostAt; };
        const QVector<QUserCanMsg> first = driveList(false, 700);
        bus.frameList(first);
        bus.pass(first.size() * 20 + 2 * QUserCANopenThread::kSdoAskedTimeoutMs);
        ASSERT_EQ(bus.aborts.size(), 1) << bus.aborts.value(1);
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(::testing::Message() << "start " << start);
            const QVector<QUserCanMsg> frames = driveList(false, 900 + start);
            seen.values.clear();
            bus.frameList(frames);
            bus.pass(frames.size() * 20 + 2 * QUserCANopenThread::kSdoAskedTimeoutMs);
            EXPECT_EQ(bus.aborts.size(), 1) << bus.aborts.value(1);
            EXPECT_EQ(seen.values, confirmationsOf(6, frames));
            EXPECT_EQ(lastAnnounced(seen, 6, 0x60FF), int64_t(drive.held(0x60FF, 0)));
        }
        EXPECT_EQ(r.th.sdoAskedCount(), 0);
    }
}

// ---- only answers to our own requests hold a wait ------------------------------------------

// Another client (a PLC, a second tool) talks to node 5 all along: it reads
// the device type every 300 ms, or writes an object of its own, and the
// node sends heartbeats and emergencies. None of it is an answer to the
// read of 0x2003 this client sent once, nor to its listen read of the same
// object, which the node never answers: the read is aborted once, at its
// time-out from its send; the listen read ends with its time-out after its
// three tries, and nothing waits longer.
TEST(RequestThread, AnotherClientsTrafficHoldsNoWait)
{
    struct Chatter {
        const char *name;
        int everyMs;
        QUserCanMsg frame;
    };
    QUserCanMsg heartbeat(QStringLiteral("00000705 "), false, false, QStringLiteral("1"), QStringLiteral("05"));
    QUserCanMsg emcy(QStringLiteral("00000085 "), false, false, QStringLiteral("8"),
                     QStringLiteral("1081110000000000"));
    heartbeat.direction = emcy.direction = 0;
    const Chatter chatters[] = {
        {"reads of 0x1000", 300, upload(5, 0x1000, 0, 0x00020192)},
        {"writes of 0x2100", 100, confirm(5, 0x2100, 1)},
        {"aborts of 0x2200", 250, abortFrame(5, 0x2200, 0, 0x06020000)},
        {"heartbeats", 100, heartbeat},
        {"emergencies", 150, emcy},
    };
    const int kWait = QUserCANopenThread::kSdoAskedTimeoutMs;
    for (const Chatter &c : chatters) {
        for (const bool listen : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (listen ? ", listen read" : ", panel read"));
            ThreadRig r;
            Announced seen(r.th);
            DriveBus bus(r);
            QUserCANopenReqPara *p = nullptr;
            // The other client's first answer: before ours goes out (its
            // own object then is no answer to ours either).
            r.receive(c.frame);
            bus.step();
            bus.restart();
            if (listen)
                p = r.sdo({object(0x2003, 0, true)});
            else
                bus.handSend(request(5, 0x40, 0x2003, 0));
            int64_t endedMs = -1;
            for (int t = 5; t <= 3000; t += 5) {
                if (t % c.everyMs == 0)
                    r.receive(c.frame);
                bus.pass(5);
                if (endedMs < 0 && (listen ? r.finished(p) : !bus.aborts.isEmpty()))
                    endedMs = t;
            }
            ASSERT_EQ(bus.aborts.size(), 1) << bus.aborts.value(1);
            EXPECT_EQ(bus.aborts.first().frame, QStringLiteral("605:8003200000000405"));
            EXPECT_GT(endedMs, listen ? QUserCANopenThread::kSdoTries * QUserCANopenThread::kSdoTimeoutMs : kWait);
            EXPECT_LE(endedMs, (listen ? QUserCANopenThread::kSdoTries * QUserCANopenThread::kSdoTimeoutMs : kWait)
                                   + 20);
            if (listen) {
                EXPECT_EQ(p->result, int(QUserCANopenThread::ResultSdoTimeout));
            }
            EXPECT_TRUE(seen.values.isEmpty()) << seen.values.first();
            EXPECT_EQ(r.th.sdoAskedCount(), 0);
        }
    }
}

// A read given up stays the node's for a short while only: another
// client's answers about the same object, coming long after our read was
// aborted, are not taken as its late answer, and so do not restart the
// time of a read sent after them.
TEST(RequestThread, LateAnswerIsTakenOnlyShortlyAfterTheExpiry)
{
    ThreadRig r;
    Announced seen(r.th);
    DriveBus bus(r);
    bus.handSend(request(5, 0x40, 0x6041, 0));
    bus.pass(QUserCANopenThread::kSdoAskedTimeoutMs + 10);
    ASSERT_EQ(bus.aborts.size(), 1);
    bus.pass(5000);
    bus.restart();
    bus.handSend(request(5, 0x40, 0x2003, 0));
    for (int t = 100; t <= 2000; t += 100) {
        bus.pass(100);
        r.receive(upload(5, 0x6041, 0, 0x0637));
    }
    ASSERT_EQ(bus.aborts.size(), 2) << bus.aborts.value(2);
    EXPECT_EQ(bus.aborts.at(1).frame, QStringLiteral("605:8003200000000405"));
    EXPECT_GT(bus.aborts.at(1).atMs, QUserCANopenThread::kSdoAskedTimeoutMs);
    EXPECT_LE(bus.aborts.at(1).atMs, QUserCANopenThread::kSdoAskedTimeoutMs + 10);
    EXPECT_TRUE(seen.values.isEmpty()) << seen.values.first();
}

// ---- the owed time and the node that answers ----------------------------------------------

// A listen read's first try is lost on the bus, and a panel read goes out
// right behind it; the drive is busy 700 ms before it answers the panel
// read. The try that ran out at 200 ms owed its answer first: the panel
// read is timed from then, so it is answered in time and not aborted, and
// the listen read's second try is answered too.
TEST(RequestThread, TryThatRunsOutRestartsTheTimeOfTheRequestsBehindIt)
{
    ThreadRig r;
    Announced seen(r.th);
    DriveBus bus(r);
    testsupport::OrderlyDrive &drive = bus.drive(5, [](int k) { return k == 0 ? 700 : 20; });
    drive.lose = [](int n) { return n == 0; };
    drive.hold(0x2003, 0, 0x11);
    drive.hold(0x6041, 0, 0x0637);
    QUserCANopenReqPara *p = r.sdo({object(0x2003, 0, true)});
    bus.step();
    bus.handSend(request(5, 0x40, 0x6041, 0));
    bus.pass(1500);
    EXPECT_TRUE(bus.aborts.isEmpty()) << bus.aborts.first();
    ASSERT_TRUE(r.finished(p));
    EXPECT_EQ(p->result, 0);
    EXPECT_EQ(p->sdoList->at(0).curValue, 0x11u);
    EXPECT_EQ(seen.values.count({5, 0x6041, false, 0x0637}), 1);
    EXPECT_EQ(r.th.sdoAskedCount(), 0);
}

// An answer is the answer of a request to the node that sent it on the
// channel it came on: node 5 on another channel answering the object a
// read of ours asks node 5 here (sent once, or a listen read's try) is no
// answer to it; the read is aborted at its time-out, here, and nothing is
// announced.
TEST(RequestThread, AnswerOnAnotherChannelAnswersNothingHere)
{
    for (const bool listen : {false, true}) {
        SCOPED_TRACE(listen ? "listen read" : "panel read");
        ThreadRig r;
        Announced seen(r.th);
        DriveBus bus(r);
        QUserCANopenReqPara *p = nullptr;
        if (listen)
            p = r.sdo({object(0x6041, 0, true)});
        else
            bus.handSend(request(5, 0x40, 0x6041, 0));
        bus.step();
        for (int t = 0; t < 1000; t += 50) {
            r.receive(upload(5, 0x6041, 0, 0x0637), 5, kDevB);
            bus.pass(50);
        }
        ASSERT_EQ(bus.aborts.size(), 1) << bus.aborts.value(1);
        EXPECT_EQ(bus.aborts.first().devId, kDev);
        EXPECT_EQ(bus.aborts.first().frame, QStringLiteral("605:8041600000000405"));
        if (listen) {
            ASSERT_TRUE(r.finished(p));
            EXPECT_EQ(p->result, int(QUserCANopenThread::ResultSdoTimeout));
            EXPECT_EQ(p->sdoList->at(0).curValue, 0u);
        }
        EXPECT_TRUE(seen.values.isEmpty()) << seen.values.first();
    }
}

// ---- every try of ours, and the answers that come late -----------------------------------

// A drive answers every request a constant time after it takes it up, no
// later than the three tries of an object take in all (150-590 ms). One
// drive queues what comes while it is busy and answers each, our repeated
// tries too; another drops it. A listen read or write of three objects
// and a position start (the drive's state read, then its list) end without
// an abort: an answer to any try of an object answers it, the answers to
// its other tries are no value of the next object, and the next object's
// tries are timed only once the node owes nothing before them. The reads
// give what the drive holds, the writes are announced as written, and the
// mode of operation's row shows the mode the drive holds.
TEST(RequestThread, DriveThatAnswersWithinThreeTriesGetsNoAbort)
{
    enum Action { ListenRead, ListenWrite, PositionStart };
    for (const bool drops : {false, true}) {
        for (int gapMs = 150; gapMs <= 590; gapMs += 40) {
            for (const Action action : {ListenRead, ListenWrite, PositionStart}) {
                const bool position = action == PositionStart;
                SCOPED_TRACE(::testing::Message() << (drops ? "drops, " : "queues, ") << gapMs << " ms, "
                                                  << (position ? "position start"
                                                               : action == ListenRead ? "listen read" : "listen write"));
                ThreadRig r;
                Announced seen(r.th);
                DriveBus bus(r);
                testsupport::OrderlyDrive &drive = bus.drive(6, [gapMs](int) { return gapMs; });
                drive.dropWhileBusy = drops;
                drive.hold(0x6041, 0, 0x0637);
                drive.hold(0x6061, 0, 3);
                drive.hold(0x60FF, 0, 500);
                QUserCANopenReqPara *p = nullptr;
                QVector<QUserCanMsg> frames;
                if (position) {
                    p = r.sdo({object(0x6041, 0, true, 0, 6), object(0x6061, 0, true, 0, 2)}, 6);
                    for (int t = 0; t < 20000 && !r.finished(p); t += 5)
                        bus.pass(5);
                    ASSERT_TRUE(r.finished(p));
                    // (A drive without a queue drops a list sent at once.)
                    if (!drops) {
                        frames = driveList(true);
                        bus.frameList(frames);
                    }
                } else if (action == ListenRead) {
                    p = r.sdo({object(0x6040, 0, true, 0, 6), object(0x6041, 0, true, 0, 6),
                               object(0x60FF, 0, true, 0, 4)},
                              6);
                } else {
                    p = r.sdo({object(0x6083, 0, false, 8000, 7), object(0x6084, 0, false, 9000, 7),
                               object(0x60FF, 0, false, 700, 4)},
                              6);
                }
                bus.pass(30 * gapMs + 3000);
                EXPECT_TRUE(bus.aborts.isEmpty()) << bus.aborts.size() << " aborts, the first " << bus.aborts.first();
                ASSERT_TRUE(r.finished(p));
                EXPECT_EQ(p->result, 0);
                for (const QUserDictObj &o : *p->sdoList) {
                    EXPECT_EQ(o.curValue, drive.held(uint16_t(o.index), uint8_t(o.subIndex))) << o.index;
                    if (!o.isRead) {
                        EXPECT_EQ(lastAnnounced(seen, 6, o.index), int64_t(o.curValue)) << o.index;
                    }
                }
                if (!frames.isEmpty()) {
                    EXPECT_EQ(lastAnnounced(seen, 6, 0x6060), int64_t(drive.held(0x6060, 0)));
                    EXPECT_EQ(drive.held(0x6060, 0), 1u);
                }
                EXPECT_EQ(r.th.sdoAskedCount(), 0);
            }
        }
    }
}

// A write of 0x2002 runs out (the node is slow), and the user writes it
// again: the node's late confirmation of the first comes first, and is not
// the second's (a confirmation does not say which write it is), nor
// announced while the second waits. The second is shown written only on
// its own confirmation; lost on the bus, it is aborted at its time-out;
// refused by the node, the refusal ends it.
// A second read of an object takes a late upload answer: the value is the
// node's either way.
TEST(RequestThread, LateConfirmationNeverConfirmsANewerWrite)
{
    enum Then { Confirmed, Lost, Refused, ReadAgain };
    for (const Then then : {Confirmed, Lost, Refused, ReadAgain}) {
        SCOPED_TRACE(then);
        ThreadRig r;
        Announced seen(r.th);
        DriveBus bus(r);
        const bool read = then == ReadAgain;
        bus.handSend(read ? request(5, 0x40, 0x2002, 0) : request(5, 0x2B, 0x2002, 0, 0x1111));
        bus.pass(QUserCANopenThread::kSdoAskedTimeoutMs + 10);
        ASSERT_EQ(bus.aborts.size(), 1);
        bus.handSend(read ? request(5, 0x40, 0x2002, 0) : request(5, 0x2B, 0x2002, 0, 0x7777));
        bus.pass(50);
        r.receive(read ? upload(5, 0x2002, 0, 0x1111) : confirm(5, 0x2002, 0));
        bus.pass(50);
        if (read) {
            EXPECT_EQ(seen.values, (QVector<Announced::Value>{{5, 0x2002, false, 0x1111}}));
            EXPECT_EQ(r.th.sdoAskedCount(), 0);
            continue;
        }
        QVector<Announced::Value> want;
        EXPECT_EQ(seen.values, want);
        EXPECT_EQ(r.th.sdoAskedCount(), 1);
        if (then == Confirmed)
            r.receive(confirm(5, 0x2002, 0));
        else if (then == Refused)
            r.receive(abortFrame(5, 0x2002, 0, 0x06010002));
        bus.pass(QUserCANopenThread::kSdoAskedTimeoutMs + 10);
        if (then == Confirmed)
            want.append({5, 0x2002, true, 0x7777});
        EXPECT_EQ(seen.values, want);
        EXPECT_EQ(bus.aborts.size(), then == Lost ? 2 : 1);
        EXPECT_EQ(r.th.sdoAskedCount(), 0);
    }
}

// A late answer is a request's of the channel it came on, in the direction
// it answers: a write given up on A is not answered late by node 5 on B,
// nor by an upload answer, which answers the read of A open behind it.
TEST(RequestThread, LateAnswerIsTheChannelsAndDirectionsOwn)
{
    {
        SCOPED_TRACE("another channel");
        ThreadRig r;
        Announced seen(r.th);
        DriveBus bus(r);
        bus.handSend(request(5, 0x2B, 0x2002, 0, 0x1111));
        bus.pass(QUserCANopenThread::kSdoAskedTimeoutMs + 10);
        bus.handSend(request(5, 0x2B, 0x2002, 0, 0x7777));
        bus.step();
        r.receive(confirm(5, 0x2002, 0), 5, kDevB);
        r.receive(confirm(5, 0x2002, 0));
        bus.pass(20);
        EXPECT_TRUE(seen.values.isEmpty()) << seen.values.first();
        r.receive(confirm(5, 0x2002, 0));
        bus.pass(20);
        EXPECT_EQ(seen.values, (QVector<Announced::Value>{{5, 0x2002, true, 0x7777}}));
    }
    {
        SCOPED_TRACE("the other direction");
        ThreadRig r;
        Announced seen(r.th);
        DriveBus bus(r);
        bus.handSend(request(5, 0x2B, 0x2002, 0, 0x1111));
        bus.pass(QUserCANopenThread::kSdoAskedTimeoutMs + 10);
        bus.handSend(request(5, 0x40, 0x2002, 0));
        bus.step();
        r.receive(upload(5, 0x2002, 0, 0x2222));
        bus.pass(20);
        EXPECT_EQ(seen.values, (QVector<Announced::Value>{{5, 0x2002, false, 0x2222}}));
        EXPECT_EQ(r.th.sdoAskedCount(), 0);
    }
}

// A segmented answer is the node's on the channel it came on: node 5 on B
// opening a segmented upload of the object a listen read asks node 5 here
// is nothing here (no abort, the read goes on and takes its answer).
TEST(RequestThread, SegmentedAnswerOnAnotherChannelIsNothingHere)
{
    ThreadRig r;
    DriveBus bus(r);
    QUserCANopenReqPara *p = r.sdo({object(0x1008, 0, true)});
    bus.step();
    bus.step();
    r.receive(answer(5, 0x41, 0x1008, 0, 12), 5, kDevB);
    bus.pass(20);
    EXPECT_TRUE(bus.aborts.isEmpty()) << bus.aborts.first();
    EXPECT_FALSE(r.finished(p));
    r.receive(upload(5, 0x1008, 0, 0x31));
    bus.pass(20);
    ASSERT_TRUE(r.finished(p));
    EXPECT_EQ(p->result, 0);
    EXPECT_EQ(p->sdoList->at(0).curValue, 0x31u);
}

// A drive that is not there: a velocity start gets no answer, and a listen
// read is clicked right behind it (or behind a store and a start). Once
// the start's first request has run out in silence, the rest of the start
// waits once more, together, and no longer holds the read: the read runs
// its three tries at once and ends, told once, no later than its own
// three tries after that run-out. A drive that then answers at once gets
// no abort in the next read.
TEST(RequestThread, AbsentDriveEndsTheActionAtOnce)
{
    const int kWait = QUserCANopenThread::kSdoAskedTimeoutMs;
    const int kTries = QUserCANopenThread::kSdoTries * QUserCANopenThread::kSdoTimeoutMs;
    for (const bool store : {false, true}) {
        SCOPED_TRACE(store ? "store then start" : "start");
        ThreadRig r;
        Announced seen(r.th);
        DriveBus bus(r);
        bool on = false;
        testsupport::OrderlyDrive &drive = bus.drive(6, [](int) { return 20; });
        drive.lose = [&on](int) { return !on; };
        drive.hold(0x6041, 0, 0x0637);
        const int storeMs = store ? QUserCANopenThread::kSdoStoreTimeoutMs : 0;
        if (store)
            bus.handSend(request(6, 0x23, 0x1010, 1, 0x65766173));
        const QVector<QUserCanMsg> frames = driveList(false);
        bus.frameList(frames);
        bus.step();
        QUserCANopenReqPara *p = r.sdo({object(0x6041, 0, true, 0, 6)}, 6);
        int notices = 0;
        int endedMs = -1;
        for (int t = 5; t <= storeMs + 4000; t += 5) {
            bus.pass(5);
            if (endedMs < 0 && r.finished(p))
                endedMs = t;
        }
        for (const auto &n : r.notices)
            notices += n.first == p && n.second == 1;
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(p->result, int(QUserCANopenThread::ResultSdoTimeout));
        EXPECT_GT(endedMs, storeMs + kWait + kTries);
        EXPECT_LE(endedMs, storeMs + kWait + kTries + 30);
        EXPECT_EQ(bus.aborts.size(), frames.size() + (store ? 2 : 1));
        EXPECT_EQ(r.th.sdoAskedCount(), 0);
        on = true;
        const int before = bus.aborts.size();
        QUserCANopenReqPara *again = r.sdo({object(0x6041, 0, true, 0, 6)}, 6);
        bus.pass(200);
        ASSERT_TRUE(r.finished(again));
        EXPECT_EQ(again->result, 0);
        EXPECT_EQ(again->sdoList->at(0).curValue, 0x0637u);
        EXPECT_EQ(bus.aborts.size(), before);
    }
}

// A drive slower than the three tries (700 ms an answer, queued) gets the
// listen read's abort told; once it answers at once again, the next read,
// clicked right after the failure, gets none, and its value is the
// drive's, whatever late answers the first read's tries still bring.
TEST(RequestThread, SlowDriveIsToldAndThePromptOneAfterItIsNot)
{
    ThreadRig r;
    Announced seen(r.th);
    DriveBus bus(r);
    bool slow = true;
    testsupport::OrderlyDrive &drive = bus.drive(6, [&slow](int) { return slow ? 700 : 20; });
    drive.hold(0x6041, 0, 0x0637);
    QUserCANopenReqPara *p = r.sdo({object(0x6041, 0, true, 0, 6)}, 6);
    for (int t = 0; t < 2000 && !r.finished(p); t += 5)
        bus.pass(5);
    ASSERT_TRUE(r.finished(p));
    EXPECT_EQ(p->result, int(QUserCANopenThread::ResultSdoTimeout));
    EXPECT_EQ(bus.aborts.size(), 1);
    slow = false;
    bus.pass(100);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        QUserCANopenReqPara *again = r.sdo({object(0x6041, 0, true, 0, 6), object(0x6040, 0, true, 0, 6)}, 6);
        for (int t = 0; t < 3000 && !r.finished(again); t += 5)
            bus.pass(5);
        ASSERT_TRUE(r.finished(again));
        EXPECT_EQ(again->result, 0);
        EXPECT_EQ(again->sdoList->at(0).curValue, 0x0637u);
        EXPECT_EQ(bus.aborts.size(), 1) << bus.aborts.value(1);
    }
}
