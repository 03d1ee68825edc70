// An adapter pulled out of a running window while one of its channels
// records, on simulated adapters: the frames that came before are in the
// file (python-can and our reader agree with the tab), the recording is
// stopped with its file closed, the status bar shows the channel lost, one
// box names the adapter, and once it is back the adapter opens again into
// the same tabs and frames flow.
//
// The first test pulls the plug through the test build of kemusb (counted
// frames from a far-end adapter); the second as a user of the running
// program would, through the simulator's control file.

#include "tests/mainwindow/MainWindowTestEnv.h"

#include "tests/devices/DialogAnswers.h"
#include "tests/devices/SimHarness.h"
#include "tests/mainwindow/FilterRuleAnswer.h"
#include "tests/support/GiveUp.h"
#include "tests/support/HostClockTicks.h"
#include "tests/support/ManualHostClock.h"
#include "tests/support/PeerCheck.h"
#include "tests/support/WaitUntil.h"
#include "core/QUserDevId.h"
#include "core/QUserHostClock.h"
#include "devices/QKemLib.h"
#include "devices/QUserDeviceAdapter.h"
#include "devices/QUserDeviceSendMachine.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowForm.h"
#include "mainwindow/QUserMainWindowLayout.h"
#include "mainwindow/QUserTableModelCan.h"
#include "traffic/QUserBasicSend.h"
#include "traffic/QUserRecordWriter.h"
#include "traffic/QUserTraceFile.h"
#include "widgets/uiStatusBar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

namespace {

std::function<int(QDialog *)> pickModel(const QString &model)
{
    return [model](QDialog *d) {
        auto *combo = d->findChild<QComboBox *>("comboBox_model");
        auto *ok = d->findChild<QPushButton *>("pushButton_ok");
        if (!combo || !ok || combo->findText(model) < 0)
            return 0;
        combo->setCurrentIndex(combo->findText(model));
        ok->click();
        return d->result();
    };
}

int allChannelsOk(QDialog *d)
{
    if (auto *all = d->findChild<QCheckBox *>("checkBox_allChannel"))
        all->setChecked(true);
    auto *ok = d->findChild<QPushButton *>("pushButton_ok");
    if (!ok)
        return 0;
    ok->click();
    return d->result();
}

bool waitUntil(const std::function<bool()> &cond) { return testsupport::waitUntil(cond); }

// The frames of a trace file as python-can reads them.
QJsonArray pythonRead(const QString &path, std::string *output)
{
    const peer::Result r = peer::run(peer::script("traffic_peer.py"), {"read", path.toStdString()});
    *output = r.output;
    if (r.exitCode != 0)
        return QJsonArray();
    const QList<QByteArray> lines = QByteArray::fromStdString(r.output).trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).array();
}

uint32_t idOf(const QUserCanMsg &m) { return m.idText.trimmed().toUInt(nullptr, 16); }
QString dataOf(const QUserCanMsg &m) { return QString(m.dataText).remove(' ').toUpper(); }

// The file against what the tab showed: python-can's reading and ours.
void expectFileHolds(const QString &file, const QVector<QUserCanMsg> &shown)
{
    // The stop hands the file to its writer, which closes it on its thread.
    ASSERT_TRUE(QUserRecordWriter::waitAllEnded(std::chrono::seconds(60)));
    std::string output;
    const QJsonArray py = pythonRead(file, &output);
    ASSERT_EQ(py.size(), shown.size()) << output.substr(0, 2000);
    QUserTraceFile reader;
    QList<QUserCanMsg> ours;
    reader.fileRead(file, ours);
    ASSERT_EQ(ours.size(), shown.size());
    for (int i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        const QUserCanMsg &m = shown.at(i);
        const QJsonObject o = py.at(i).toObject();
        EXPECT_EQ(o.value("id").toVariant().toUInt(), idOf(m));
        EXPECT_EQ(o.value("fd").toBool(), m.protocol != 0);
        EXPECT_EQ(o.value("rx").toBool(), m.direction == 0);
        EXPECT_EQ(o.value("data").toString(), dataOf(m));
        EXPECT_EQ(idOf(ours.at(i)), idOf(m));
        EXPECT_EQ(ours.at(i).protocol != 0, m.protocol != 0);
        EXPECT_EQ(ours.at(i).direction, m.direction);
        EXPECT_EQ(dataOf(ours.at(i)), dataOf(m));
    }
}

} // namespace

class AdapterLostLiveTest : public MainWindowEnv
{
protected:
    void SetUp() override
    {
        MainWindowEnv::SetUp();
        if (!QFileInfo::exists(QString::fromStdString(peer::binDir()) + "/libkemusb.so"))
            GTEST_SKIP() << "libkemusb.so not built";
        cfg()->setString("idMergEnable", "OFF"); // the tab lists every frame
    }
    void TearDown() override
    {
        w.reset();
        mwtest::flush();
        qunsetenv("KEMUSB_BACKEND");
        qunsetenv("KEMUSB_SIM_CONFIG");
        qunsetenv("KEMUSB_SIM_CONTROL");
    }

    // Opens every channel of the model from the device menu; the tab of
    // channel 0 is made current.
    void openAll(const QString &model, const QString &id0)
    {
        prompts.answerExec(pickModel(model));
        prompts.answerExec(allChannelsOk);
        w->formGet()->actDevCAN->trigger();
        ASSERT_EQ(prompts.unanswered(), 0);
        QTabWidget *tabs = w->layoutGet()->tabDataShow;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == getDevIdTextEx(w->languageCodeGet(), id0))
                tabs->setCurrentIndex(i);
        ASSERT_EQ(w->curTabDevGet(), id0);
    }
    QUserTableModelCan *model(const QString &id)
    {
        QUserWindowTabData *d = w->tabSrvGet().find(id);
        return d ? d->model : nullptr;
    }
    QString statusText() { return w->statusBarWidgetGet()->form()->label_devInfo->text(); }
    int boxesWith(const QString &text)
    {
        int n = 0;
        for (const auto &r : prompts.records())
            n += r.text.contains(text);
        return n;
    }

    std::unique_ptr<MainWindow> w;
};

TEST_F(AdapterLostLiveTest, UnpluggedWhileRecordingThenOpenedAgain)
{
    REQUIRE_PEER_MODULES("can");
    struct Case {
        const char *what;
        const char *topology;
        const char *model;   // in the device selection
        const char *type;    // device type name
        bool fd;
        const char *suffix;
    } cases[] = {
        {"classic, ASC", "adapter USBCAN2 name=C\nadapter USBCAN2 name=F\nbus cb nominal=500000\n"
                         "attach C 0 cb\nattach F 0 cb\n", "USBCAN2-A", "USBCAN2", false, "asc"},
        {"classic, BLF", "adapter USBCAN2 name=C\nadapter USBCAN2 name=F\nbus cb nominal=500000\n"
                         "attach C 0 cb\nattach F 0 cb\n", "USBCAN2-A", "USBCAN2", false, "blf"},
        {"CAN FD, ASC", "adapter USBCANFD name=C\nadapter USBCANFD name=F\nbus fb nominal=1000000 data=5000000\n"
                        "attach C 0 fb\nattach F 0 fb\n", "USBCANFD2", "USBCANFD2", true, "asc"},
        {"CAN FD, BLF", "adapter USBCANFD name=C\nadapter USBCANFD name=F\nbus fb nominal=1000000 data=5000000\n"
                        "attach C 0 fb\nattach F 0 fb\n", "USBCANFD2", "USBCANFD2", true, "blf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim::environment(c.topology);
        sim::Controls ctl;
        ASSERT_TRUE(ctl.ok()) << "test build of kemusb missing";
        ASSERT_EQ(ctl.configure(c.topology), 1);
        const QString id0 = QString("%1-0-0").arg(c.type);
        const QString adapterName = getAdapterTextEx(0, c.type, 0);
        const int lostBoxes = boxesWith("已断开连接");
        const int lostLines = log.lines.filter(" Closed, Record ").size();
        w.reset(new MainWindow);
        openAll(c.model, id0);
        QUserTableModelCan *tab = model(id0);
        ASSERT_TRUE(tab);
        const int tabCount = w->layoutGet()->tabDataShow->count();

        // Recording channel 0 while the far end sends 30 frames.
        const QString file = QDir::current().absoluteFilePath(QStringLiteral("lost.") + c.suffix);
        QFile::remove(file);
        prompts.answerFile(file);
        QAction *record = w->formGet()->actRecord;
        record->trigger();
        ASSERT_TRUE(w->devAdapterGet()->recordIsStart(id0));
        ASSERT_EQ(ctl.peer("F", 0, "C", 0), 1);
        const int kBefore = 30;
        ASSERT_EQ(ctl.send("F", 0, kBefore, c.fd ? 1 : 0, 8, 0x120, 0), kBefore);
        ASSERT_TRUE(waitUntil([&] { return tab->listCount() == kBefore; }));
        ASSERT_TRUE(waitUntil([&] { return statusText().contains(c.fd ? "[FD]" : "[CAN]"); }));
        EXPECT_FALSE(statusText().contains("已断开"));

        // Channel 1 sends every millisecond: its frames are refused once the
        // plug goes, which is not a send failure of its own to box.
        const QString id1 = QString("%1-0-1").arg(c.type);
        QUserSendTask task;
        task.msg = QUserCanMsg("00000555 ", false, false, "2", "0102");
        task.perSendCnt = 1;
        task.reqSendCnt = 1000000;
        task.period = 1;
        ASSERT_TRUE(w->devAdapterGet()->basicSendStart(id1, task));
        ASSERT_TRUE(waitUntil([&] { return model(id1)->listCount() >= 5; }));

        // The plug goes: one box names the adapter.
        const int boxesBefore = prompts.records().size();
        prompts.answerExec(1);
        ASSERT_EQ(ctl.unplug("C"), 1);
        ASSERT_TRUE(waitUntil([&] { return prompts.records().size() > boxesBefore; }));
        const QUserPromptScript::Record box = prompts.last();
        EXPECT_EQ(box.title, "错误");
        EXPECT_TRUE(box.text.contains(adapterName + " 已断开连接")) << box.text.toStdString();
        // The box tells the recording's file as it is: closed when its
        // writer had ended by then, or still taking the frames it holds (a
        // busy machine may not have let it finish yet). Either way the file
        // is closed and holds every frame once the writer has ended (below).
        const bool saidClosed = box.text.contains("实时保存已停止,文件已关闭。");
        const bool saidWriting = box.text.contains("实时保存已停止,文件仍在写入已接收的数据,完成后关闭。");
        EXPECT_NE(saidClosed, saidWriting) << box.text.toStdString();
        if (saidClosed) {
            EXPECT_FALSE(QUserRecordWriter::busyFor(id0)) << "the box said closed while the writer still ran";
        }
        EXPECT_EQ(boxesWith("已断开连接"), lostBoxes + 1);
        EXPECT_EQ(prompts.records().size(), boxesBefore + 1) << "no other box (no send failure, no second channel)";
        EXPECT_EQ(boxesWith("发送失败"), 0);

        // The recording is off with its file closed, the state says lost, the
        // tabs keep what they showed.
        EXPECT_FALSE(w->devAdapterGet()->recordIsStart(id0));
        EXPECT_FALSE(record->isChecked());
        ASSERT_TRUE(waitUntil([&] { return statusText().startsWith("[已断开]"); })) << statusText().toStdString();
        EXPECT_EQ(w->statusBarWidgetGet()->form()->label_devInfo->styleSheet().contains("color"), true);
        EXPECT_EQ(tab->listCount(), kBefore);
        EXPECT_EQ(w->layoutGet()->tabDataShow->count(), tabCount);
        QVector<QUserCanMsg> shown;
        for (int i = 0; i < tab->listCount(); ++i)
            shown.append(tab->listAt(i));
        expectFileHolds(file, shown);
        EXPECT_FALSE(QUserRecordWriter::busyFor(id0)) << "the file is closed once its writer has ended";
        EXPECT_EQ(log.lines.filter(" Closed, Record ").size(), lostLines + 1);

        // Back again: the adapter opens into the same tabs, frames flow and
        // the state is normal.
        ASSERT_EQ(ctl.replug("C"), 1);
        openAll(c.model, id0);
        EXPECT_EQ(w->layoutGet()->tabDataShow->count(), tabCount);
        EXPECT_EQ(model(id0), tab);
        ASSERT_EQ(ctl.peer("F", 0, "C", 0), 1);
        ASSERT_EQ(ctl.send("F", 0, 5, c.fd ? 1 : 0, 8, 0x220, 100), 5);
        ASSERT_TRUE(waitUntil([&] { return tab->listCount() == kBefore + 5; }));
        ASSERT_TRUE(waitUntil([&] { return !statusText().contains("已断开"); })) << statusText().toStdString();
        EXPECT_FALSE(w->statusBarWidgetGet()->form()->label_devInfo->styleSheet().contains("color"));
        EXPECT_EQ(boxesWith("已断开连接"), lostBoxes + 1);

        // The tabs close without a failure.
        const int closeFails = log.lines.filter("Close Fail").size();
        w->tabAllClose();
        EXPECT_EQ(log.lines.filter("Close Fail").size(), closeFails);
        w.reset();
        mwtest::flush();
        EXPECT_EQ(prompts.unanswered(), 0);
    }
}

// A channel that filtered before its adapter went filters after it is
// opened again: the tab it goes on in, its filter action and what the tab
// takes all stay as they were.
TEST_F(AdapterLostLiveTest, FilterStaysOnThroughAnUnplugAndAReopen)
{
    const char *topology = "adapter USBCAN2 name=C\nadapter USBCAN2 name=F\nbus cb nominal=500000\n"
                           "attach C 0 cb\nattach F 0 cb\n";
    sim::environment(topology);
    sim::Controls ctl;
    ASSERT_TRUE(ctl.ok()) << "test build of kemusb missing";
    ASSERT_EQ(ctl.configure(topology), 1);
    const QString id0 = "USBCAN2-0-0";
    w.reset(new MainWindow);
    openAll("USBCAN2-A", id0);
    QUserTableModelCan *tab = model(id0);
    ASSERT_TRUE(tab);
    QAction *filter = w->formGet()->actFliter;
    prompts.answerExec(ruleStdRange("120", "12F"));
    filter->trigger();
    ASSERT_EQ(prompts.unanswered(), 0);
    ASSERT_TRUE(w->devAdapterGet()->fliterEnableGet(id0));
    ASSERT_TRUE(filter->isChecked());

    // 0x118..0x127 from the far end, then 0x12F as the last: the bus keeps
    // the order, so once 0x12F is in the tab every frame before it has been
    // taken or refused.
    ASSERT_EQ(ctl.peer("F", 0, "C", 0), 1);
    const auto sendAndWait = [&](uint32_t seq0) {
        const int shown = tab->listCount();
        if (ctl.send("F", 0, 16, 0, 8, 0x118, seq0) != 16 || ctl.send("F", 0, 1, 0, 8, 0x12F, seq0 + 16) != 1)
            return -1;
        const bool in = waitUntil([&] {
            const int n = tab->listCount();
            return n > shown && tab->listAt(n - 1).idText.trimmed().toUInt(nullptr, 16) == 0x12F;
        });
        return in ? tab->listCount() - shown : -1;
    };
    EXPECT_EQ(sendAndWait(0), 9) << "0x120..0x127 and 0x12F";

    const int boxesBefore = prompts.records().size();
    prompts.answerExec(1);
    ASSERT_EQ(ctl.unplug("C"), 1);
    ASSERT_TRUE(waitUntil([&] { return prompts.records().size() > boxesBefore; }));
    ASSERT_TRUE(prompts.last().text.contains("已断开连接")) << prompts.last().text.toStdString();
    ASSERT_EQ(ctl.replug("C"), 1);
    openAll("USBCAN2-A", id0);
    ASSERT_EQ(model(id0), tab) << "not the same tab";

    EXPECT_TRUE(w->devAdapterGet()->fliterEnableGet(id0));
    EXPECT_TRUE(filter->isChecked());
    QVector<QUserFliterRule> rules;
    ASSERT_TRUE(w->devAdapterGet()->fliterRulesGet(id0, rules));
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules.at(0).startId, 0x120u);
    EXPECT_EQ(rules.at(0).endId, 0x12Fu);
    ASSERT_EQ(ctl.peer("F", 0, "C", 0), 1);
    EXPECT_EQ(sendAndWait(100), 9) << "the filter no longer held after the reopen";

    // Switched off by the user, it says so and lets everything in.
    filter->trigger();
    EXPECT_FALSE(w->devAdapterGet()->fliterEnableGet(id0));
    EXPECT_EQ(sendAndWait(200), 17);
    w->tabAllClose();
    w.reset();
    mwtest::flush();
    EXPECT_EQ(prompts.unanswered(), 0);
}

// The running program's way: the simulator's control file pulls the adapter
// and plugs it back; frames sent on channel 0 are heard on channel 1. The
// window speaks English here.
TEST_F(AdapterLostLiveTest, ControlFilePullsTheAdapterOfARunningWindow)
{
    withTranslations();
    cfg()->setString("language", "EN");
    const char *topology = "bus cb nominal=500000\nadapter USBCAN2 name=classic\n"
                           "attach classic 0 cb\nattach classic 1 cb\n";
    sim::environment(topology);
    QKemLib::setPathOverride(QString()); // the shipped library
    const QString control = QDir::current().absoluteFilePath("sim-control.txt");
    qputenv("KEMUSB_SIM_CONTROL", QFile::encodeName(control));
    auto say = [&](const char *line) {
        QFile f(control);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(line);
    };
    w.reset(new MainWindow);
    openAll("USBCAN2-A", "USBCAN2-0-1");
    QUserTableModelCan *heard = model("USBCAN2-0-1");
    ASSERT_TRUE(heard);
    const QString file = QDir::current().absoluteFilePath("heard.asc");
    prompts.answerFile(file);
    w->formGet()->actRecord->trigger();
    ASSERT_TRUE(w->devAdapterGet()->recordIsStart("USBCAN2-0-1"));

    auto sendSome = [&](int n, uint32_t id) {
        for (int i = 0; i < n; ++i) {
            QUserCanMsg m(QString::asprintf("%08X ", id + uint32_t(i)), false, false, "2", "A1B2");
            m.status = MsgTagDbcSend;
            ASSERT_EQ(w->devAdapterGet()->devSendMsg("USBCAN2-0-0", m), 1);
        }
    };
    sendSome(12, 0x300);
    ASSERT_TRUE(waitUntil([&] { return heard->listCount() == 12; }));

    prompts.answerExec(1);
    say("unplug classic\n");
    ASSERT_TRUE(waitUntil([&] { return boxesWith("is disconnected") == 1; }));
    const QString text = prompts.last().text;
    EXPECT_TRUE(text.contains("Adapter USBCAN2 DEV:0 is disconnected (unplugged or no longer answering)!\r\n"
                              "Its channels are closed.\r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Real-time recording has stopped; its file is closed.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Once it is connected again, open the device again.")) << text.toStdString();
    EXPECT_FALSE(w->devAdapterGet()->recordIsStart("USBCAN2-0-1"));
    ASSERT_TRUE(waitUntil([&] { return statusText().startsWith("[DISCONNECTED]"); })) << statusText().toStdString();
    QVector<QUserCanMsg> shown;
    for (int i = 0; i < heard->listCount(); ++i)
        shown.append(heard->listAt(i));
    ASSERT_EQ(shown.size(), 12);
    ASSERT_TRUE(QUserRecordWriter::waitAllEnded(std::chrono::seconds(60)));
    QUserTraceFile reader;
    QList<QUserCanMsg> ours;
    reader.fileRead(file, ours);
    ASSERT_EQ(ours.size(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(idOf(ours.at(i)), 0x300u + uint32_t(i));

    // Back in: the open's enumeration sees the line.
    say("replug classic\n");
    openAll("USBCAN2-A", "USBCAN2-0-1");
    EXPECT_EQ(model("USBCAN2-0-1"), heard);
    sendSome(3, 0x400);
    ASSERT_TRUE(waitUntil([&] { return heard->listCount() == 15; }));
    EXPECT_EQ(boxesWith("is disconnected"), 1);
    w->tabAllClose();
}

// The status bar counts what went out: a basic send pulled out from under
// by the plug counts the frames the far adapter heard, not the ones tried
// after the plug went (those are shown, marked failed, and count nothing).
TEST_F(AdapterLostLiveTest, SendCountAfterAnUnplugIsWhatTheFarEndHeard)
{
    // The senders' schedules on a tick clock that follows the host clock.
    const auto hostClock = std::make_shared<testsupport::HeldHostClock>();
    QUserHostClockScope useHostClock{hostClock};
    const auto ticks = std::make_shared<testsupport::HostClockTicks>(*hostClock);
    plat::ScopedTickSource useTicks{ticks};
    // M, which the window leaves alone, puts a marker on the bus at the end.
    const char *topology = "adapter USBCAN2 name=C\nadapter USBCAN2 name=F\nadapter USBCAN2 name=M\n"
                           "bus cb nominal=500000\nattach C 0 cb\nattach F 0 cb\nattach M 0 cb\n";
    sim::environment(topology);
    sim::Controls ctl;
    ASSERT_TRUE(ctl.ok()) << "test build of kemusb missing";
    ASSERT_EQ(ctl.configure(topology), 1);
    w.reset(new MainWindow);
    // The adapter that sends (DEV:0, both channels), then the far one
    // (DEV:1, its channel 0).
    for (const ChannelPick &pick : {ChannelPick(0, 0, true), ChannelPick(1, 0, false)}) {
        prompts.answerExec(pickModel("USBCAN2-A"));
        prompts.answerExec(pickChannel(pick));
        w->formGet()->actDevCAN->trigger();
        ASSERT_EQ(prompts.unanswered(), 0);
    }
    QTabWidget *tabs = w->layoutGet()->tabDataShow;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == getDevIdTextEx(w->languageCodeGet(), "USBCAN2-0-0"))
            tabs->setCurrentIndex(i);
    ASSERT_EQ(w->curTabDevGet(), "USBCAN2-0-0");
    QUserWindowTabData *far = w->tabSrvGet().find("USBCAN2-1-0");
    QUserWindowTabData *near = w->tabSrvGet().find("USBCAN2-0-0");
    ASSERT_TRUE(far && near);

    QUserMainWindowLayout::BasicSend &b = w->layoutGet()->basic;
    b.sendType->setCurrentIndex(0);
    b.id->setText("00000555");
    b.perSendCnt->setText("1");
    b.sendCnt->setText("1000000");
    b.period->setText("1");
    b.start->click();
    ASSERT_TRUE(waitUntil([&] { return far->rxCntGet() >= 50; }));

    // The plug goes between two frames of the run: with the senders' clock
    // held the run sends the batches already due, then waits for its next
    // one, which cannot come due while the clock stands. It waits once its
    // loop has turned twice (two looks at the clock) without a batch (a
    // batch steps the task's send tick): a look that found a batch due
    // would have sent it before the next look. Its batches are handed over
    // within the send call, whose results it emits before it returns, so no
    // frame is on its way then, and the window shows every result once
    // they have come through. (A plug pulled while the adapter has a frame
    // on the bus but its answer not yet on the wire counts that frame sent,
    // the adapter having taken it whole: the playback worker's tests pull
    // the plug there.)
    QUserBasicSend *sender = w->devAdapterGet()->sendMachine("USBCAN2-0-0")->basicSender();
    ticks->countReadsOn(sender);
    hostClock->hold();
    const auto sendTick = [&] { return sender->sendTaskGet().msg.sendTick; };
    ASSERT_TRUE(waitUntil([&] {
        const uint32_t tick = sendTick();
        const uint64_t looks = ticks->countedReads();
        return waitUntil([&] { return ticks->countedReads() >= looks + 2; }) && sendTick() == tick;
    })) << "the run never came to wait for its next batch";
    ticks->countReadsOn(nullptr);
    ASSERT_TRUE(mwtest::markerThrough(w.get(), 2));
    const int boxesBefore = prompts.records().size();
    prompts.answerExec(1);
    ASSERT_EQ(ctl.unplug("C"), 1);
    hostClock->release();
    // The run's next batch finds the adapter gone, and the run ends there.
    // Until then this thread handles no event: the loss is told to it, so
    // the channel cannot be closed before that batch has been tried.
    ASSERT_TRUE(testsupport::waitUntilReal([&] { return !sender->isSending(); }));
    ASSERT_TRUE(waitUntil([&] { return prompts.records().size() > boxesBefore; }));
    EXPECT_TRUE(prompts.last().text.contains("已断开连接")) << prompts.last().text.toStdString();
    // The far channel hears the bus in order: a marker put on it now comes
    // in after every frame the plugged-out adapter got onto it, and nothing
    // may follow it.
    constexpr uint32_t kMarkerId = 0x7AA;
    auto idAt = [](QUserTableModelCan *m, int i) { return m->listAt(i).idText.trimmed().toUInt(nullptr, 16); };
    auto markerAt = [&]() {
        for (int i = far->model->listCount() - 1; i >= 0; --i)
            if (idAt(far->model, i) == kMarkerId)
                return i;
        return -1;
    };
    ASSERT_EQ(ctl.peer("M", 0, "F", 0), 1);
    ASSERT_EQ(ctl.send("M", 0, 1, 0, 8, kMarkerId, 0), 1);
    ASSERT_TRUE(waitUntil([&] { return markerAt() >= 0; })) << "the marker never reached the far channel's tab";
    // The near side's results were all handed on by the sender's thread
    // before its run ended (above), each on a road of two queued steps to
    // the window.
    ASSERT_TRUE(mwtest::markerThrough(w.get(), 2));
    EXPECT_EQ(markerAt(), far->model->listCount() - 1) << "frames reached the far end after the marker";
    const quint32 heard = far->rxCntGet() - 1;
    std::cerr << "heard on the far channel: " << heard << ", counted sent: " << near->txCntGet() << "\n";
    EXPECT_EQ(near->txCntGet(), heard);
    Ui_uiStatusBar *bar = w->statusBarWidgetGet()->form();
    ASSERT_TRUE(waitUntil([&] { return bar->label_txCnt->text() == QString("发送帧数:%1").arg(heard); }))
        << bar->label_txCnt->text().toStdString() << " against " << heard << " heard";
    EXPECT_GT(near->model->listCount(), int(heard)) << "frames were tried after the plug went";
    EXPECT_EQ(boxesWith("发送失败"), 0);
    ASSERT_EQ(ctl.replug("C"), 1);
    w->tabAllClose();
    w.reset();
    mwtest::flush();
}
