// The CANopen window against a node that refuses or misanswers: the node's
// frames are written here byte for byte as CiA 301 has a server send them
// (expedited upload answers, download confirmations, aborts) and fed to the
// window as received frames; the device only records what the window sends.
#include "tests/canopen/WindowRig.h"

#include "canopen/QUserCANopenFrame.h"
#include "canopen/QUserCANopenPrj.h"
#include "tests/support/GiveUp.h"
#include "tests/support/ManualHostClock.h"

#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>

#include <atomic>
#include <thread>

using namespace cowin;

namespace {

constexpr int kNode = 5;

// A server's SDO frame on 0x580+node: command byte, index low and high byte,
// sub-index, four data bytes least significant first.
QUserCanMsg server(uint8_t cmd, uint16_t index, uint8_t sub, uint32_t data, int node = kNode)
{
    QByteArray b;
    b.append(char(cmd));
    b.append(char(index & 0xFF));
    b.append(char(index >> 8));
    b.append(char(sub));
    for (int i = 0; i < 4; ++i)
        b.append(char((data >> (8 * i)) & 0xFF));
    QUserCanMsg m(QString::asprintf("%08X ", 0x580 + node), false, false, QStringLiteral("8"),
                  QString::fromLatin1(b.toHex().toUpper()));
    m.direction = 0;
    return m;
}

class Refusing : public FakeWindowTest
{
protected:
    // The node here answers whenever the test feeds it: the requests' clock
    // stands still, so that no request is tried again (a second frame out)
    // because a busy machine held the test back between a click and its
    // answer.
    std::shared_ptr<testsupport::HeldHostClock> hostClock = std::make_shared<testsupport::HeldHostClock>();
    QUserHostClockScope useHostClock{hostClock};
    void SetUp() override
    {
        hostClock->hold();
        FakeWindowTest::SetUp();
    }

    bool loadEds()
    {
        prompts.answerFile(cotest::edsPath("drive.eds"));
        w->slotEdsFileLoad();
        if (!idle())
            return false;
        child<QLineEdit>("lineEditCia301NodeId")->setText(QString::number(kNode));
        return true;
    }
    // Lists a dictionary object of the EDS (no sub-objects).
    void listen(uint32_t index)
    {
        w->slotEdsListenObjListTabDropEvent(QString(), QString::asprintf("%04X ", index));
        w->listenModel()->rowsFill();
    }
    QUserDictObj *row(int r) { return w->listenModel()->dictObjAt(r); }
    QModelIndex cell(int r, int column) { return w->listenModel()->index(r, column); }
    // Types a value into a row's hexadecimal cell, as the user does.
    void edit(int r, const QString &hex)
    {
        w->slotEdsListenObjTabItemDoubleClick(cell(r, QUserTableModelEDS::ColValueHex));
        w->listenModel()->item(r, QUserTableModelEDS::ColValueHex)->setText(hex);
    }
    // Clicks a row's write or read cell and waits until the request is out.
    bool click(int r, int column)
    {
        const int before = dev->sentCount();
        w->slotEdsListenObjTabItemClick(cell(r, column));
        return waitUntil([&] { return dev->sentCount() >= before + 1; });
    }
    // Answers the request in flight and waits until the window has its result.
    bool answer(const QUserCanMsg &frame)
    {
        feed(frame);
        return idle();
    }
    QString lastLogLine() const { return opLog().split('\n').last(); }
    // Waits until no more than one request is left open (a frame fed while a
    // transfer runs has been handled); whether exactly one is, the transfer
    // still running. A frame that ended the transfer too fails at once.
    bool oneLeftOpen()
    {
        return waitUntil([&] { return w->requestsOpen() <= 1; }) && w->requestsOpen() == 1;
    }
    // The CiA 301 panel's SDO read of an object of the node in its Node-ID.
    bool panelRead(uint16_t index, uint8_t sub)
    {
        child<QLineEdit>("lineEditSdoFastReadIndex")->setText(QString::asprintf("%04X", index));
        child<QLineEdit>("lineEditSdoFastReadSubIndex")->setText(QString::asprintf("%02X", sub));
        const int before = dev->sentCount();
        w->slotCia301SdoFastRead();
        return dev->sentCount() == before + 1;
    }
    // The client's aborts among the frames sent.
    QVector<QByteArray> abortsSent()
    {
        QVector<QByteArray> out;
        for (const QUserCanMsg &m : sentFrames())
            if (dataOf(m).size() == 8 && uint8_t(dataOf(m)[0]) == 0x80)
                out.append(QByteArray::number(m.getId(), 16) + ' ' + dataOf(m).toHex().toUpper());
        return out;
    }
    QString hexCell(int r) { return w->listenModel()->item(r, QUserTableModelEDS::ColValueHex)->text(); }
};

} // namespace

// Closing the window in the very GUI turn in which the node's abort arrives
// always returns: the abort finishes the transfer and its own frame's
// request together, and the stop behind them is acknowledged all the same.
// A loop that ends without acknowledging fails the round at once (its
// waiter freed from the ended loop), and a close that neither returns nor
// sees the loop end is given up on after a bound, so that a close that
// would hang fails the test instead. The host clock stands still: each
// round's request goes out exactly once, however long a busy machine keeps
// the test from looking (a time-out would send it again and end the
// transfer with no abort to close on).
TEST_F(Refusing, CloseInTheTurnOfAnAbortAlwaysReturns)
{
    testsupport::ManualHostClockScope clock;
    QUserDictObj obj;
    obj.index = 0x2000;
    obj.subIndex = 0;
    obj.DataType = 0x05;
    obj.AccessType = QStringLiteral("rw");
    obj.curValue = 0xFF;
    int hung = 0;
    for (int i = 0; i < 100 && hung == 0; ++i) {
        QUserMainWindowCANopen *win = newWindow();
        win->findChild<QLineEdit *>(QStringLiteral("lineEditCia301NodeId"))->setText(QString::number(kNode));
        const int before = dev->sentCount();
        obj.isRead = i % 2 == 0;
        ASSERT_TRUE(win->reqSdoTransferPost({obj}));
        ASSERT_TRUE(waitUntil([&] { return dev->sentCount() >= before + 1; })) << "round " << i;
        QUserCANopenThread *th = win->requestThread();
        std::atomic<bool> stopGiven{false};
        QObject ctx;
        QObject::connect(
            th, &QUserCANopenThread::progressNotice, &ctx,
            [&](void *p, int phase, int) {
                if (!p && phase == 1)
                    stopGiven = true;
            },
            Qt::DirectConnection);
        // The loop's end: once it has ended without the stop's notice, no
        // acknowledgement can come any more.
        std::atomic<bool> loopEnded{false};
        QObject::connect(
            th, &QThread::finished, &ctx, [&] { loopEnded = true; }, Qt::DirectConnection);
        std::atomic<bool> closed{false};
        std::thread watchdog([&] {
            // The close returns, or the loop is seen to have ended without
            // acknowledging (a failure known at once, not waited out).
            const bool settled = testsupport::waitUntilReal(
                [&] { return closed.load() || (loopEnded.load() && !stopGiven.load()); });
            if (closed.load())
                return;
            ++hung;
            // Give the notices the loop left, up to the stop's, after which
            // the window goes on and deletes the thread. (The window waits
            // for the stop: the thread is still there.)
            if (settled || th->wait(testsupport::kGiveUpMs))
                while (!stopGiven.load() && th->reqFinishNotice()) {
                }
        });
        win->slotCanMsgRec(kDev, QVector<QUserCanMsg>{server(0x80, 0x2000, 0, 0x06090031)});
        delete win;
        closed = true;
        watchdog.join();
        EXPECT_EQ(hung, 0) << "the close in round " << i << " never returned";
    }
}

// A refused write leaves the row at what the node holds: the value it was
// listed with while nothing was read, then the last value read, then the
// last value the node confirmed writing. The log names the refusal, and a
// project saved afterwards holds the node's value, never the refused one.
TEST_F(Refusing, RefusedWriteGoesBackToTheNodesValueAndIsNeverSaved)
{
    ASSERT_TRUE(loadEds());
    listen(0x2002); // UNSIGNED32 rw, default 0
    ASSERT_EQ(w->listenModel()->cacheCount(), 1);
    ASSERT_EQ(row(0)->curValue, 0u);

    struct Step {
        const char *name;
        int column;          // the cell clicked
        QString edit;        // typed into the hexadecimal cell first (empty: none)
        QUserCanMsg answer;  // what the node sends
        uint32_t shown;      // the row's value afterwards
        QString logEnd;      // how the operation log ends
    };
    const QString refused = QStringLiteral("SDO操作[2002,00]失败...中止代码:0x06090031(写入的参数值太大)");
    const QString ok = QStringLiteral("SDO操作完成...");
    const Step steps[] = {
        {"refused before anything was read: the listed value", QUserTableModelEDS::ColWrite, "DEADBEEF",
         server(0x80, 0x2002, 0, 0x06090031), 0u, refused},
        {"read", QUserTableModelEDS::ColRead, "", server(0x43, 0x2002, 0, 0x11223344), 0x11223344u, ok},
        {"refused after a read: the value read", QUserTableModelEDS::ColWrite, "DEADBEEF",
         server(0x80, 0x2002, 0, 0x06090031), 0x11223344u, refused},
        {"confirmed", QUserTableModelEDS::ColWrite, "CAFE", server(0x60, 0x2002, 0, 0), 0xCAFEu, ok},
        {"refused after a confirmed write: the value confirmed", QUserTableModelEDS::ColWrite, "DEADBEEF",
         server(0x80, 0x2002, 0, 0x06090031), 0xCAFEu, refused},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (!s.edit.isEmpty()) {
            edit(0, s.edit);
            ASSERT_EQ(row(0)->curValue, s.edit.toUInt(nullptr, 16));
        }
        ASSERT_TRUE(click(0, s.column));
        ASSERT_TRUE(answer(s.answer));
        EXPECT_EQ(row(0)->curValue, s.shown);
        w->listenModel()->rowsFill();
        EXPECT_EQ(hexCell(0), QString::asprintf("%08X", s.shown));
        EXPECT_TRUE(opLog().endsWith(s.logEnd)) << qPrintable(lastLogLine());
    }

    const QString path = QDir::current().absoluteFilePath("refused.prj");
    prompts.answerFile(path);
    w->slotPrjSave();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(opLog().endsWith(QStringLiteral("保存成功!"))) << qPrintable(lastLogLine());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    EXPECT_FALSE(saved.contains(QByteArray::number(0xDEADBEEFu))) << saved.constData();
    QUserCANopenPrj prj;
    ASSERT_EQ(prj.prjLoad(path), 0);
    QList<QUserDictObj> back;
    prj.listenDictObjListGet(back);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].index, 0x2002u);
    EXPECT_EQ(back[0].curValue, 0xCAFEu);
}

// An answer counts from the node asked only. Node 5's read in flight, node 6
// answers the same object and node 5 stays silent: the read times out after
// its three tries, is aborted at node 5 (0x05040000) and says so, and node
// 6's value reaches neither the row, nor a project saved afterwards, nor the
// value a refused write later puts back. Node 5's late answer to the aborted
// read is node 5's value. The CiA 301 panel's read then: node 6's answers
// still change nothing, while node 5's own answer is its value; a
// confirmation of node 6 is no confirmation of node 5's write. The
// requests' clock moves only where the test moves it.
TEST_F(Refusing, AnotherNodesAnswerIsNoValueOfTheNodeAsked)
{
    testsupport::ManualHostClockScope clock;
    constexpr int kOther = kNode + 1;
    constexpr uint32_t kForeign = 99999999u;
    ASSERT_TRUE(loadEds());
    listen(0x2002); // UNSIGNED32 rw, default 0
    ASSERT_EQ(w->listenModel()->cacheCount(), 1);
    ASSERT_EQ(row(0)->curValue, 0u);
    const auto requestsTo = [&](int node) {
        int n = 0;
        for (const QUserCanMsg &m : sentFrames())
            n += m.getId() == 0x600 + node && uint8_t(dataOf(m)[0]) != 0x80;
        return n;
    };
    const auto shows = [&](uint32_t value) {
        w->listenModel()->rowsFill();
        EXPECT_EQ(row(0)->curValue, value);
        EXPECT_EQ(hexCell(0), QString::asprintf("%08X", value));
    };

    ASSERT_TRUE(click(0, QUserTableModelEDS::ColRead));
    // Node 6's answers, sized and unsized, while node 5's read waits; each
    // has been handled once only the transfer is left open.
    for (const QUserCanMsg &foreign : {server(0x43, 0x2002, 0, kForeign, kOther), server(0x42, 0x2002, 0, kForeign, kOther)}) {
        feed(foreign);
        ASSERT_TRUE(oneLeftOpen());
        shows(0u);
    }
    for (int tries = 1; tries < QUserCANopenThread::kSdoTries; ++tries) {
        clock->advance(QUserCANopenThread::kSdoTimeoutMs + 1);
        ASSERT_TRUE(waitUntil([&] { return requestsTo(kNode) == tries + 1; })) << "try " << tries + 1;
    }
    clock->advance(QUserCANopenThread::kSdoTimeoutMs + 1);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(opLog().endsWith(QStringLiteral("SDO操作[2002,00]失败...超时"))) << qPrintable(lastLogLine());
    EXPECT_EQ(requestsTo(kNode), QUserCANopenThread::kSdoTries);
    EXPECT_EQ(requestsTo(kOther), 0);
    EXPECT_EQ(abortsSent(), QVector<QByteArray>{"605 8002200000000405"});
    shows(0u);

    // Node 5's answer to the read it was sent late: the read was given up,
    // and the value is what node 5 holds.
    feed(server(0x43, 0x2002, 0, 0x55555555u));
    ASSERT_TRUE(idle());
    shows(0x55555555u);

    // The panel's read: node 6 still changes nothing, node 5 answers for
    // itself, once.
    ASSERT_TRUE(panelRead(0x2002, 0));
    struct Late {
        QUserCanMsg frame;
        uint32_t shown;
    };
    const Late late[] = {
        {server(0x43, 0x2002, 0, kForeign, kOther), 0x55555555u},
        {server(0x43, 0x2002, 0, 0x11223344u), 0x11223344u},
        {server(0x43, 0x2002, 0, kForeign, kOther), 0x11223344u},
        {server(0x43, 0x2002, 0, 0x55555555u), 0x11223344u},
    };
    for (const Late &l : late) {
        SCOPED_TRACE(qPrintable(l.frame.idText + l.frame.dataText));
        feed(l.frame);
        ASSERT_TRUE(idle());
        shows(l.shown);
    }

    // A write of node 5 that node 6 confirms and node 5 refuses: the row
    // goes back to node 5's value.
    edit(0, QStringLiteral("DEADBEEF"));
    ASSERT_TRUE(click(0, QUserTableModelEDS::ColWrite));
    feed(server(0x60, 0x2002, 0, 0, kOther));
    ASSERT_TRUE(oneLeftOpen());
    ASSERT_TRUE(answer(server(0x80, 0x2002, 0, 0x06090031)));
    EXPECT_TRUE(opLog().endsWith(QStringLiteral("SDO操作[2002,00]失败...中止代码:0x06090031(写入的参数值太大)")))
        << qPrintable(lastLogLine());
    shows(0x11223344u);

    const QString path = QDir::current().absoluteFilePath("two-nodes.prj");
    prompts.answerFile(path);
    w->slotPrjSave();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(opLog().endsWith(QStringLiteral("保存成功!"))) << qPrintable(lastLogLine());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains(QByteArray::number(kForeign)));
    QUserCANopenPrj prj;
    ASSERT_EQ(prj.prjLoad(path), 0);
    QList<QUserDictObj> back;
    prj.listenDictObjListGet(back);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].curValue, 0x11223344u);
}

// An answer longer than its object is refused: the node's four bytes (0x43)
// for the UNSIGNED8 being read end the read with the client's abort
// 0x06070012 (length too high) sent to the node and told in the log; the
// row keeps its value. A late answer never reaches the row, not even one
// that fits; answers to the CiA 301 panel's own reads reach it only when
// their length fits it.
TEST_F(Refusing, AnswerThatDoesNotFitItsObjectNeverReachesTheRow)
{
    ASSERT_TRUE(loadEds());
    listen(0x2000); // UNSIGNED8 rw, default 0
    ASSERT_EQ(w->listenModel()->cacheCount(), 1);
    ASSERT_TRUE(click(0, QUserTableModelEDS::ColRead));
    const int before = dev->sentCount();
    ASSERT_TRUE(answer(server(0x43, 0x2000, 0, 0x12345678)));
    EXPECT_TRUE(opLog().endsWith(
        QStringLiteral("SDO操作[2000,00]失败...应答数据长度与对象不符,已中止:0x06070012(") +
        QUserCANopenFrame::sdoAbortText(0x06070012) + ")"))
        << qPrintable(lastLogLine());
    ASSERT_EQ(dev->sentCount(), before + 1) << "the abort goes to the node";
    const QUserCanMsg abort = sentFrames().last();
    EXPECT_EQ(abort.getId(), 0x600 + kNode);
    EXPECT_EQ(dataOf(abort).toHex().toUpper(), QByteArray("8000200012000706"));
    EXPECT_EQ(row(0)->curValue, 0u);
    feed(server(0x4F, 0x2000, 0, 0x0000007E));
    ASSERT_TRUE(idle());
    EXPECT_EQ(row(0)->curValue, 0u) << "a late answer reached the row";

    struct Late {
        QUserCanMsg frame;
        uint32_t shown; // the row's value afterwards
    };
    const Late late[] = {
        {server(0x43, 0x2000, 0, 0x12345678), 0u},   // four bytes: not this object's
        {server(0x4B, 0x2000, 0, 0x00005678), 0u},   // two bytes: neither
        {server(0x4F, 0x2000, 0, 0x0000007E), 0x7Eu}, // one byte: its value
        {server(0x42, 0x2000, 0, 0xA5A5A533), 0x33u}, // size left open: cut to one byte
    };
    for (const Late &l : late) {
        SCOPED_TRACE(qPrintable(l.frame.dataText));
        ASSERT_TRUE(panelRead(0x2000, 0));
        feed(l.frame);
        ASSERT_TRUE(idle());
        EXPECT_EQ(row(0)->curValue, l.shown);
    }
    EXPECT_EQ(abortsSent().size(), 1) << "only the client's own transfer is aborted";
}

// The PDO upload reads its answers through the same client: an answer of
// another length than its object fails the whole upload (the PDO settings
// keep what the last good upload brought) and is aborted at the node. A
// listed object it reads shows the node's answer, whatever the Node-ID
// field says by then.
TEST_F(Refusing, PdoUploadRefusesAnAnswerThatDoesNotFit)
{
    ASSERT_TRUE(loadEds());
    ASSERT_FALSE(w->edsParser()->txPdoList.isEmpty());
    // The node's answers by CiA 301 object sizes: communication parameters
    // COB-ID (sub 1) four bytes, transmission type (2) and SYNC start value
    // (6) one, inhibit time (3) and event timer (5) two; mapping count
    // (sub 0) one byte, entries four.
    const auto reply = [](uint16_t index, uint8_t sub, uint8_t txType2) {
        const bool comm = index < 0x1600 || (index >= 0x1800 && index < 0x1A00);
        if (comm && sub == 2)
            return server(0x4F, index, sub, index == 0x1800 ? txType2 : 0xFF);
        if (comm && (sub == 3 || sub == 5))
            return server(0x4B, index, sub, 0);
        if (comm && sub == 6)
            return server(0x4F, index, sub, 0);
        if (comm)
            return server(0x43, index, sub, (index & 0x3FF) == 0 ? 0x180u + kNode : 0x80000000u);
        return sub == 0 ? server(0x4F, index, sub, 0) : server(0x43, index, sub, 0);
    };
    // Answers every request of an upload with `answerOf` until it ends.
    const auto upload = [&](const std::function<QUserCanMsg(uint16_t, uint8_t)> &answerOf) {
        int seen = dev->sentCount();
        w->slotEdsPdoSettingLoadFromDevice();
        for (int guard = 0; guard < 500; ++guard) {
            if (!waitUntil([&] { return dev->sentCount() > seen || w->requestsOpen() == 0; }))
                return false;
            if (dev->sentCount() <= seen)
                return true; // ended
            const QByteArray b = dataOf(sentFrames()[seen++]);
            if (b.size() == 8 && uint8_t(b[0]) == 0x40)
                feed(answerOf(uint16_t(uint8_t(b[1]) | (uint8_t(b[2]) << 8)), uint8_t(b[3])));
        }
        return false;
    };

    ASSERT_TRUE(upload([&](uint16_t i, uint8_t s) { return reply(i, s, 0xFE); }));
    ASSERT_TRUE(opLog().endsWith(QStringLiteral("SDO操作完成..."))) << qPrintable(lastLogLine());
    ASSERT_EQ(w->edsParser()->txPdoList[0].transmissionType, 0xFE);

    // Transmission type 1 sent as four bytes.
    ASSERT_TRUE(upload([&](uint16_t i, uint8_t s) {
        return i == 0x1800 && s == 2 ? server(0x43, i, s, 0x12345601) : reply(i, s, 0xFE);
    }));
    EXPECT_TRUE(opLog().endsWith(QStringLiteral("SDO操作[1800,02]失败...应答数据长度与对象不符,已中止:0x06070012(") +
                                 QUserCANopenFrame::sdoAbortText(0x06070012) + ")"))
        << qPrintable(lastLogLine());
    EXPECT_EQ(dataOf(sentFrames().last()).toHex().toUpper(), QByteArray("8000180212000706"));
    EXPECT_EQ(w->edsParser()->txPdoList[0].transmissionType, 0xFE);

    // A listed object the upload reads takes node 5's answer, also when the
    // user empties the Node-ID field while the upload runs.
    w->slotEdsListenObjListTabDropEvent(QString(), QStringLiteral("1800 "));
    const int r = w->listenModel()->rowOfKey((0x1800u << 16) | 2u);
    ASSERT_GE(r, 0);
    ASSERT_TRUE(upload([&](uint16_t i, uint8_t s) {
        child<QLineEdit>("lineEditCia301NodeId")->clear();
        return reply(i, s, 0xFD);
    }));
    ASSERT_TRUE(opLog().endsWith(QStringLiteral("SDO操作完成..."))) << qPrintable(lastLogLine());
    EXPECT_EQ(row(r)->curValue, 0xFDu);
}

namespace {

// The listen list on node 5 and the CiA 402 panel on another node: the
// panel's position start first reads that drive's statusword (0x6041) and
// mode display (0x6061). The requests' clock moves only where a test moves
// it.
class TwoNodes : public Refusing
{
protected:
    testsupport::ManualHostClockScope clock;

    void SetUp() override
    {
        Refusing::SetUp();
        ASSERT_TRUE(loadEds());
        child<QLineEdit>("lineEditCia402NodeId")->setText(QString::number(kNode + 1));
        child<QLineEdit>("linEditPosAAccSpeed")->setText(QStringLiteral("600"));
        child<QLineEdit>("linEditPosAccSpeed")->setText(QStringLiteral("100"));
        child<QLineEdit>("linEditPosDecSpeed")->setText(QStringLiteral("200"));
        child<QLineEdit>("lineEditPosAbsDst")->setText(QStringLiteral("1000"));
    }
    int framesTo(int node)
    {
        int n = 0;
        for (const QUserCanMsg &m : sentFrames())
            n += m.getId() == 0x600 + node;
        return n;
    }
    // "Position start", and the drive's first read out.
    bool positionStart(int node)
    {
        const int before = framesTo(node);
        w->slotCia402PosAbsMoveStart();
        return waitUntil([&] { return framesTo(node) > before; });
    }
    // Time passes until nothing is open any more (unanswered reads time
    // out, a posted list goes out and its unanswered requests are aborted,
    // one time-out after the other).
    bool drain()
    {
        for (int i = 0; i < 200; ++i) {
            if (waitUntil([&] { return w->requestsOpen() == 0 && w->requestThread()->sdoAskedCount() == 0; }, 20))
                return true;
            clock->advance(QUserCANopenThread::kSdoAskedTimeoutMs + 1);
        }
        return false;
    }
    // The listen list saved to a project, read back.
    QList<QUserDictObj> saved(const QString &name)
    {
        const QString path = QDir::current().absoluteFilePath(name);
        prompts.answerFile(path);
        w->slotPrjSave();
        EXPECT_TRUE(idle());
        EXPECT_TRUE(opLog().endsWith(QStringLiteral("保存成功!"))) << qPrintable(lastLogLine());
        QUserCANopenPrj prj;
        EXPECT_EQ(prj.prjLoad(path), 0);
        QList<QUserDictObj> back;
        prj.listenDictObjListGet(back);
        return back;
    }
};

} // namespace

// Node 5's answer to the CiA 301 panel's read of 0x6041 is node 5's value,
// whatever node 6's read does meanwhile: it reaches the row when it comes
// as node 6's read is posted, while node 6's first try waits, after its
// second and after its third, and the row keeps it after node 6's read has
// timed out. Node 6's silence changes nothing of node 5's row.
TEST_F(TwoNodes, PanelAnswerOfTheNodeAskedCountsWhileAnotherNodesReadRuns)
{
    listen(0x6041);
    ASSERT_EQ(w->listenModel()->cacheCount(), 1);
    for (int retries = -1; retries < QUserCANopenThread::kSdoTries; ++retries) {
        SCOPED_TRACE(retries < 0 ? std::string("as the read is posted") : "after " + std::to_string(retries) + " retries");
        const uint32_t value = 0x250u + uint32_t(retries + 1);
        ASSERT_TRUE(panelRead(0x6041, 0));
        const int before = framesTo(kNode + 1);
        if (retries < 0) {
            w->slotCia402PosAbsMoveStart();
        } else {
            ASSERT_TRUE(positionStart(kNode + 1));
            for (int k = 0; k < retries; ++k) {
                clock->advance(QUserCANopenThread::kSdoTimeoutMs + 1);
                ASSERT_TRUE(waitUntil([&] { return framesTo(kNode + 1) == before + k + 2; }));
            }
        }
        // Node 6's read is the one request open: the answer has been
        // handled once it is again.
        ASSERT_TRUE(oneLeftOpen());
        feed(server(0x4B, 0x6041, 0, value));
        ASSERT_TRUE(oneLeftOpen());
        ASSERT_EQ(row(0)->curValue, value);
        ASSERT_TRUE(drain());
        EXPECT_EQ(row(0)->curValue, value);
        w->listenModel()->rowsFill();
        EXPECT_EQ(hexCell(0), QString::asprintf("%08X", value));
    }
    EXPECT_EQ(saved("panel-read.prj").value(0).curValue, 0x253u);
}

// A panel's reads of another node reach no listen row and no save: node
// 6's statusword 0x0637, read by the position start, leaves node 5's row of
// 0x6041 as it was. The same read of the listen list's own node is that
// node's value.
TEST_F(TwoNodes, AnotherNodesStatuswordReachesNoRowAndNoSave)
{
    listen(0x6041);
    struct Case {
        int drive; // the CiA 402 panel's node
        uint32_t shown;
    } const cases[] = {{kNode + 1, 0u}, {kNode, 0x0637u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.drive);
        child<QLineEdit>("lineEditCia402NodeId")->setText(QString::number(c.drive));
        ASSERT_TRUE(positionStart(c.drive));
        feed(server(0x4B, 0x6041, 0, 0x0637, c.drive));
        const int asked = framesTo(c.drive);
        ASSERT_TRUE(waitUntil([&] { return framesTo(c.drive) > asked; })) << "the mode display is read next";
        feed(server(0x4F, 0x6061, 0, 0x01, c.drive));
        ASSERT_TRUE(drain());
        EXPECT_EQ(row(0)->curValue, c.shown);
        const QList<QUserDictObj> back = saved(QStringLiteral("drive-%1.prj").arg(c.drive));
        ASSERT_EQ(back.size(), 1);
        EXPECT_EQ(back[0].curValue, c.shown);
    }
}

// A read that timed out is aborted at the node (0x05040000), and a late
// answer to it is no value: node 5 is slow, its read of 0x2002 times out,
// the user writes 0x22, the node answers the dead read (0x11) and then
// confirms the write. The row shows 0x22, the log tells the write done, and
// a save stores 0x22, as the node holds.
TEST_F(TwoNodes, LateAnswerToAnAbortedReadIsNoValueOfTheWrite)
{
    listen(0x2002); // UNSIGNED32 rw
    ASSERT_TRUE(click(0, QUserTableModelEDS::ColRead));
    ASSERT_TRUE(drain());
    EXPECT_TRUE(opLog().endsWith(QStringLiteral("SDO操作[2002,00]失败...超时"))) << qPrintable(lastLogLine());
    EXPECT_EQ(abortsSent(), QVector<QByteArray>{"605 8002200000000405"});

    edit(0, QStringLiteral("22"));
    ASSERT_TRUE(click(0, QUserTableModelEDS::ColWrite));
    feed(server(0x43, 0x2002, 0, 0x11));
    ASSERT_TRUE(oneLeftOpen());
    EXPECT_EQ(row(0)->curValue, 0x22u) << "the late answer to the aborted read was taken";
    ASSERT_TRUE(answer(server(0x60, 0x2002, 0, 0)));
    EXPECT_TRUE(opLog().endsWith(QStringLiteral("SDO操作完成..."))) << qPrintable(lastLogLine());
    EXPECT_EQ(row(0)->curValue, 0x22u);
    w->listenModel()->rowsFill();
    EXPECT_EQ(hexCell(0), QStringLiteral("00000022"));
    EXPECT_EQ(saved("slow-node.prj").value(0).curValue, 0x22u);
}

// A row takes the answer of the node its read asked, whatever the Node-ID
// field says by the time the answer comes: node 5's 0x2002 is read, the user
// empties or retypes the field before node 5 answers 0x1357, and the row
// shows 00001357 as the log tells the read done. Another node's answer to
// the same object meanwhile is still nobody's.
TEST_F(TwoNodes, RowTakesTheAnswerOfTheNodeItsReadAskedWhateverTheFieldSaysByThen)
{
    listen(0x2002); // UNSIGNED32 rw
    for (const char *typed : {"", "6", "7"}) {
        SCOPED_TRACE(std::string("field \"") + typed + "\"");
        child<QLineEdit>("lineEditCia301NodeId")->setText(QString::number(kNode));
        edit(0, QStringLiteral("0"));
        ASSERT_TRUE(click(0, QUserTableModelEDS::ColRead));
        child<QLineEdit>("lineEditCia301NodeId")->setText(QString::fromLatin1(typed));
        feed(server(0x43, 0x2002, 0, 0x2468, kNode + 1));
        ASSERT_TRUE(answer(server(0x43, 0x2002, 0, 0x1357)));
        EXPECT_TRUE(opLog().endsWith(QStringLiteral("SDO操作完成..."))) << qPrintable(lastLogLine());
        EXPECT_EQ(row(0)->curValue, 0x1357u);
        w->listenModel()->rowsFill();
        EXPECT_EQ(hexCell(0), QStringLiteral("00001357"));
    }
}

// The rows are the values of the node they were read from: node 5's 0x2002
// is read into the row, the user switches the Node-ID field to 6 mid-read
// and reads the same object from the CiA 301 panel. Node 6's answer,
// before or after node 5's, reaches no row, and the save stores node 5's
// value.
TEST_F(TwoNodes, PanelAnswerOfAnotherNodeMidReadReachesNoRow)
{
    listen(0x2002); // UNSIGNED32 rw
    for (const bool otherFirst : {true, false}) {
        SCOPED_TRACE(otherFirst ? "node 6 answers first" : "node 5 answers first");
        child<QLineEdit>("lineEditCia301NodeId")->setText(QString::number(kNode));
        ASSERT_TRUE(click(0, QUserTableModelEDS::ColRead));
        child<QLineEdit>("lineEditCia301NodeId")->setText(QString::number(kNode + 1));
        ASSERT_TRUE(panelRead(0x2002, 0));
        if (otherFirst)
            feed(server(0x43, 0x2002, 0, 0x2468, kNode + 1));
        ASSERT_TRUE(answer(server(0x43, 0x2002, 0, 0x1357)));
        if (!otherFirst)
            feed(server(0x43, 0x2002, 0, 0x2468, kNode + 1));
        ASSERT_TRUE(drain());
        EXPECT_EQ(row(0)->curValue, 0x1357u);
        EXPECT_EQ(saved(otherFirst ? "mid-read-1.prj" : "mid-read-2.prj").value(0).curValue, 0x1357u);
    }
}

// A write the CiA 301 panel sends shows, once the node confirms it, the
// value written in the row of its object; a second confirmation, or one of
// another node, is no confirmation of anything.
TEST_F(TwoNodes, PanelWriteConfirmedShowsTheValueWritten)
{
    listen(0x2002);
    child<QLineEdit>("lineEditSdoFastWriteIndex")->setText(QStringLiteral("2002"));
    child<QLineEdit>("lineEditSdoFastWriteSubIndex")->setText(QStringLiteral("0"));
    child<QComboBox>("comBoxSdoFastWriteLen")->setCurrentIndex(3);
    child<QLineEdit>("lineEditSdoFastWriteData")->setText(QStringLiteral("44332211"));
    w->slotCia301SdoFastWrite();
    ASSERT_EQ(dataOf(sentFrames().last()).toHex().toUpper(), QByteArray("2302200044332211"));
    feed(server(0x60, 0x2002, 0, 0, kNode + 1));
    ASSERT_TRUE(idle());
    EXPECT_EQ(row(0)->curValue, 0u);
    feed(server(0x60, 0x2002, 0, 0));
    ASSERT_TRUE(idle());
    EXPECT_EQ(row(0)->curValue, 0x11223344u);
    edit(0, QStringLiteral("5"));
    feed(server(0x60, 0x2002, 0, 0));
    ASSERT_TRUE(idle());
    EXPECT_EQ(row(0)->curValue, 5u) << "a second confirmation was taken";
}
