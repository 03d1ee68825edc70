// Closing what the user captured only after asking: the device tools that
// take the adapter ("设备升级", "中继配置", "波特率侦测") and the language
// switch close every channel (and the switch every tool window). When a tab
// holds frames, a recording runs or a DBC window holds edits no project
// file has, one question says what goes; cancelling leaves everything as it
// was. With nothing to lose they go on as before (the language switch with
// its own question only).

#include "tests/mainwindow/MainWindowTestEnv.h"
#include "tests/mainwindow/StubChannelDevice.h"

#include "core/FileKeyValue.h"
#include "core/QUserDevId.h"
#include "core/QUserFileSave.h"
#include "dbc/QUserMainWindowDBC.h"
#include "dbc/QUserMainWindowDBCSend.h"
#include "devices/QUserDeviceAdapter.h"
#include "devices/QUserDeviceSendMachine.h"
#include "devtools/QUserDlgBaudChk.h"
#include "devtools/QUserDlgFirmUpdate.h"
#include "devtools/QUserDlgRepeatCfg.h"
#include "mainwindow/MainLoop.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowForm.h"
#include "mainwindow/QUserMainWindowLayout.h"
#include "mainwindow/QUserTableModelCan.h"
#include "tests/support/WaitUntil.h"
#include "traffic/QUserAdvanceSend.h"
#include "traffic/QUserBasicSend.h"
#include "traffic/QUserRecordWriter.h"
#include "traffic/QUserTraceFile.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTextEdit>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>

#include <functional>

namespace {

const char *kFd0 = "USBCANFD2-0-0";
const char *kFd1 = "USBCANFD2-0-1";

QVector<QUserCanMsg> framesOf(int n)
{
    QVector<QUserCanMsg> b;
    for (int i = 0; i < n; ++i) {
        QUserCanMsg m;
        m.idText = idToText(0x100 + uint32_t(i % 3));
        m.lenText = "2";
        m.dataText = QString::asprintf("%04X", i);
        m.hostTime = getCurrentMs();
        b.append(m);
    }
    return b;
}

QString channelText(const char *devId)
{
    return getDevIdTextEx(0, QString::fromLatin1(devId)).trimmed();
}

QString basicDbc()
{
    return QStringLiteral(ORVANE_SOURCE_DIR_DEFAULT) + "/fuzz/seeds/fuzz_kemsig_load/basic.dbc";
}

template <class T>
QList<T *> topLevels()
{
    QList<T *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w))
            out << t;
    return out;
}

// What the user may lose, set up on a window with the stub's two channels.
struct Loss {
    bool frames = false;    // 5 frames in the tab of channel 0
    bool recording = false; // channel 1 records
    bool dbcSend = false;   // a DBC send window with a message in its list
    bool dbcListen = false; // a DBC analysis window with a signal listened
};

class Situation
{
public:
    Situation(MainWindow *window, QUserPromptScript &script) : w(window), prompts(script) {}

    // Opens the stub's channels and sets up what `loss` names.
    void setUp(const Loss &loss, StubChannelDevice *stub)
    {
        stub->openIds = QStringList{kFd0, kFd1};
        ASSERT_TRUE(w->devOpen("USBCANFD2"));
        if (loss.frames)
            w->soltDevRec(kFd0, framesOf(5));
        if (loss.recording) {
            ASSERT_TRUE(w->devAdapterGet()->recordStart(kFd1, QDir::current().absoluteFilePath("rec.asc")));
        }
        if (loss.dbcSend) {
            w->soltDbcSend();
            QList<QUserMainWindowDBCSend *> all = topLevels<QUserMainWindowDBCSend>();
            ASSERT_EQ(all.size(), 1);
            send = all.first();
            prompts.answerExec([](QDialog *d) {
                auto *pd = qobject_cast<QProgressDialog *>(d);
                if (pd)
                    testsupport::waitUntil([pd] { return pd->wasCanceled(); });
                return 0;
            });
            ASSERT_EQ(send->dbcFileLoad(basicDbc()), 0);
            ASSERT_FALSE(send->editsUnsaved()) << "a loaded file alone is no edit";
            ASSERT_EQ(send->sendListMsgAdd("Engine"), 0);
            ASSERT_TRUE(send->editsUnsaved());
        }
        if (loss.dbcListen) {
            w->soltDbcAnalysis();
            QList<QUserMainWindowDBC *> all = topLevels<QUserMainWindowDBC>();
            ASSERT_EQ(all.size(), 1);
            listen = all.first();
            QUserMainWindowDBC *l = listen;
            prompts.answerExec([l](QDialog *) {
                testsupport::waitUntil([l] { return !l->isLoadJobRunning(); });
                return 0;
            });
            ASSERT_EQ(listen->dbcFileLoad(basicDbc()), 1);
            ASSERT_FALSE(listen->editsUnsaved());
            ASSERT_EQ(listen->listenSignalAdd("Engine", "Speed"), 0);
            ASSERT_TRUE(listen->editsUnsaved());
        }
        ASSERT_EQ(prompts.unanswered(), 0);
        framesHeld = model(kFd0)->listCount();
        rxHeld = w->tabSrvGet().find(kFd0)->rxCntGet();
        tabCount = w->layoutGet()->tabDataShow->count();
        tools = w->toolWindowCount();
    }

    // The lines the question must hold for `loss`, and those it must not.
    static QStringList linesOf(const Loss &loss)
    {
        QStringList l;
        if (loss.frames)
            l << channelText(kFd0) + QString::fromUtf8(": 5帧数据将丢失");
        if (loss.recording)
            l << channelText(kFd1) + QString::fromUtf8(": 实时保存将停止");
        if (loss.dbcSend)
            l << QString::fromUtf8("DBC发送窗口 (basic.dbc): 发送列表有未保存的修改");
        if (loss.dbcListen)
            l << QString::fromUtf8("DBC解析窗口 (basic.dbc): 监听列表有未保存的修改");
        return l;
    }

    // Everything as setUp left it.
    void expectKept(const Loss &loss)
    {
        EXPECT_EQ(w->layoutGet()->tabDataShow->count(), tabCount);
        ASSERT_NE(w->tabSrvGet().find(kFd0), nullptr);
        ASSERT_NE(w->tabSrvGet().find(kFd1), nullptr);
        EXPECT_EQ(model(kFd0)->listCount(), framesHeld);
        EXPECT_EQ(w->tabSrvGet().find(kFd0)->rxCntGet(), rxHeld);
        EXPECT_EQ(w->devAdapterGet()->recordIsStart(kFd1), loss.recording);
        EXPECT_TRUE(w->devAdapterGet()->hasChannel(kFd0));
        EXPECT_TRUE(w->devAdapterGet()->hasChannel(kFd1));
        EXPECT_EQ(w->toolWindowCount(), tools);
        if (loss.dbcSend) {
            ASSERT_FALSE(send.isNull());
            EXPECT_TRUE(send->editsUnsaved());
            EXPECT_EQ(send->sendMessages().size(), 1);
        }
        if (loss.dbcListen) {
            ASSERT_FALSE(listen.isNull());
            EXPECT_TRUE(listen->editsUnsaved());
        }
        // Frames still reach the tab, and the recording.
        w->soltDevRec(kFd1, framesOf(2));
        EXPECT_EQ(model(kFd1)->listCount(), 2);
    }

    QUserTableModelCan *model(const char *id) const { return w->tabSrvGet().find(QString::fromLatin1(id))->model; }

    MainWindow *w;
    QUserPromptScript &prompts;
    QPointer<QUserMainWindowDBCSend> send;
    QPointer<QUserMainWindowDBC> listen;
    int framesHeld = 0;
    quint32 rxHeld = 0;
    int tabCount = 0;
    int tools = 0;
};

} // namespace

class LossAskTest : public MainWindowEnv
{
protected:
    void SetUp() override
    {
        MainWindowEnv::SetUp();
        freshWindow();
    }
    void TearDown() override
    {
        w.reset();
        mwtest::flush();
    }
    // A new main window (the old one goes) with the stub as its CAN FD
    // adapter family.
    void freshWindow()
    {
        w.reset(new MainWindow);
        stub = new StubChannelDevice;
        w->devAdapterGet()->deviceReplace("USBCANFD2", stub);
    }

    // A new window with channel 0 open and its tab current, the file own
    // of one of its senders held as bytes leave it (the other's file gone).
    void openHeld(const QString &own, const QByteArray &bytes);

    std::unique_ptr<MainWindow> w;
    StubChannelDevice *stub = nullptr;
};

// Each tool with frames in a tab, with a recording, with both on one
// channel: asked, with the tool, the channel and what it loses named;
// cancelled, nothing closes and the tool does not run; answered yes, every
// channel closes and the tool runs.
TEST_F(LossAskTest, DeviceToolsAskBeforeClosingFramesOrARecording)
{
    struct Tool {
        QAction *action;
        const char *name;
        const char *dialogTitle;
        std::function<QWidget *(QDialog *)> dialog;
    } const tools[] = {
        {w->formGet()->actionFreqChk, "波特率侦测", "波特率侦测",
         [](QDialog *d) -> QWidget * { return d->findChild<QUserDlgBaudChk *>(); }},
        {w->formGet()->actionRepeatCfg, "中继配置", "中继配置",
         [](QDialog *d) -> QWidget * { return d->findChild<QUserDlgRepeatCfg *>(); }},
        {w->formGet()->actionFirmUpdate, "设备升级", "设备升级",
         [](QDialog *d) -> QWidget * { return d->findChild<QUserDlgFirmUpdate *>(); }},
    };
    struct Case {
        const char *name;
        bool frames;
        bool recordCh0; // channel 0 records (beside its frames)
        bool recordCh1;
        QStringList lines;
        QString quiet; // the channel with nothing to lose, not named
    };
    const QString ch0 = channelText(kFd0);
    const QString ch1 = channelText(kFd1);
    const Case cases[] = {
        {"frames", true, false, false, {ch0 + QString::fromUtf8(": 5帧数据将丢失")}, ch1},
        {"recording", false, false, true, {ch1 + QString::fromUtf8(": 实时保存将停止")}, ch0},
        {"frames and recording", true, true, false, {ch0 + QString::fromUtf8(": 5帧数据将丢失,实时保存将停止")},
         ch1},
    };
    QUserDeviceAdapter *reg = w->devAdapterGet();
    int n = 0;
    for (const Tool &t : tools) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(t.name) + ", " + c.name);
            stub->closed.clear();
            stub->openIds = QStringList{kFd0, kFd1};
            ASSERT_TRUE(w->devOpen("USBCANFD2"));
            if (c.frames)
                w->soltDevRec(kFd0, framesOf(5));
            const QString file = QDir::current().absoluteFilePath(QStringLiteral("rec%1.asc").arg(n++));
            if (c.recordCh0) {
                ASSERT_TRUE(reg->recordStart(kFd0, file));
            }
            if (c.recordCh1) {
                ASSERT_TRUE(reg->recordStart(kFd1, file));
            }
            const int tabs = w->layoutGet()->tabDataShow->count();

            // Cancelled: everything stays, the tool does not run.
            const int before = prompts.records().size();
            prompts.answerExec(0);
            t.action->trigger();
            ASSERT_EQ(prompts.records().size(), before + 1);
            const QUserPromptScript::Record ask = prompts.last();
            EXPECT_EQ(ask.title, "警告");
            const QString head = QString::fromUtf8(t.name) + QString::fromUtf8("需要独占设备,开始前将关闭所有通道:");
            EXPECT_TRUE(ask.text.contains(head)) << ask.text.toStdString();
            for (const QString &line : c.lines)
                EXPECT_TRUE(ask.text.contains(line)) << line.toStdString() << " in " << ask.text.toStdString();
            EXPECT_FALSE(ask.text.contains(c.quiet)) << "a channel with nothing to lose is not named";
            EXPECT_TRUE(ask.text.contains(QString::fromUtf8("确定继续?")));
            EXPECT_EQ(w->layoutGet()->tabDataShow->count(), tabs);
            EXPECT_TRUE(stub->closed.isEmpty());
            ASSERT_NE(w->tabSrvGet().find(kFd0), nullptr) << "the tab is still there";
            EXPECT_EQ(w->tabSrvGet().find(kFd0)->model->listCount(), c.frames ? 5 : 0);
            EXPECT_EQ(w->tabSrvGet().find(kFd0)->rxCntGet(), c.frames ? 5u : 0u);
            EXPECT_EQ(reg->recordIsStart(kFd0), c.recordCh0);
            EXPECT_EQ(reg->recordIsStart(kFd1), c.recordCh1);
            EXPECT_TRUE(log.contains(QString::fromUtf8(t.name) + " Cancelled, Channels Kept Open..."));

            // Yes: every channel closes, then the tool runs.
            QPointer<QWidget> dialog;
            int tabsDuring = -1;
            prompts.answerExec(1);
            prompts.answerExec([&](QDialog *frame) {
                dialog = t.dialog(frame);
                tabsDuring = w->layoutGet()->tabDataShow->count();
                return 0;
            });
            t.action->trigger();
            ASSERT_EQ(prompts.records().size(), before + 3);
            EXPECT_EQ(prompts.records().at(before + 1).title, "警告");
            EXPECT_EQ(prompts.last().title, QString::fromUtf8(t.dialogTitle));
            EXPECT_TRUE(dialog.isNull()) << "ran and was destroyed";
            EXPECT_EQ(tabsDuring, 0);
            EXPECT_EQ(stub->closed, (QStringList{kFd0, kFd1}));
            EXPECT_FALSE(reg->recordIsStart(kFd0));
            EXPECT_FALSE(reg->recordIsStart(kFd1));
            EXPECT_EQ(prompts.unanswered(), 0);
            // The recording that stopped left a file that reads.
            if (c.recordCh0 || c.recordCh1) {
                // Its writer closes it on its own thread.
                ASSERT_TRUE(QUserRecordWriter::waitAllEnded(std::chrono::seconds(60)));
                QList<QUserCanMsg> back;
                QUserTraceFile f;
                EXPECT_EQ(f.fileRead(file, back), 0);
            }
            log.lines.clear();
        }
    }
}

// The language switch with something to lose: one question, the language
// question itself with what the restart closes; cancelled, everything stays
// as it was, the language too.
TEST_F(LossAskTest, LanguageSwitchCancelledKeepsEverything)
{
    struct Case {
        const char *name;
        Loss loss;
    } const cases[] = {
        {"frames", {true, false, false, false}},
        {"recording", {false, true, false, false}},
        {"DBC send edits", {false, false, true, false}},
        {"DBC analysis edits", {false, false, false, true}},
        {"all of them", {true, true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        Situation s(w.get(), prompts);
        s.setUp(c.loss, stub);
        if (HasFatalFailure())
            return;
        const int before = prompts.records().size();
        prompts.answerExec(0);
        w->slotLanguageEn();
        ASSERT_EQ(prompts.records().size(), before + 1) << "asked once";
        const QUserPromptScript::Record ask = prompts.last();
        EXPECT_EQ(ask.title, "警告");
        // The box's labels: its caption, then the text, which says what
        // closes and ends with the language question.
        const QString text = ask.text.section(QLatin1Char('\n'), 2);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8("切换语言将关闭所有设备和工具窗口:\n"))) << ask.text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8("\n重启生效,确定切换语言?"))) << ask.text.toStdString();
        for (const QString &line : Situation::linesOf(c.loss))
            EXPECT_TRUE(ask.text.contains(line)) << line.toStdString() << " in " << ask.text.toStdString();
        const Loss all{true, true, true, true};
        for (const QString &line : Situation::linesOf(all))
            if (!Situation::linesOf(c.loss).contains(line)) {
                EXPECT_FALSE(ask.text.contains(line)) << line.toStdString();
            }
        EXPECT_EQ(cfg()->getString("language"), "ZH");
        s.expectKept(c.loss);
        EXPECT_EQ(prompts.unanswered(), 0);
    }
}

// The tools close the channels only, and with nothing to lose there (empty
// tabs, no recording) they ask nothing: a DBC window with unsaved edits
// stays open beside them.
TEST_F(LossAskTest, DeviceToolsWithNothingToLoseAskNothing)
{
    Situation s(w.get(), prompts);
    s.setUp(Loss{false, false, true, false}, stub);
    ASSERT_FALSE(HasFatalFailure());
    for (QAction *a : {w->formGet()->actionFreqChk, w->formGet()->actionRepeatCfg, w->formGet()->actionFirmUpdate}) {
        SCOPED_TRACE(a->objectName().toStdString());
        if (w->tabSrvGet().count() == 1) {
            stub->openIds = QStringList{kFd0, kFd1};
            ASSERT_TRUE(w->devOpen("USBCANFD2"));
        }
        const int before = prompts.records().size();
        prompts.answerExec(0);
        a->trigger();
        ASSERT_EQ(prompts.records().size(), before + 1) << "only the tool's own dialog";
        EXPECT_NE(prompts.last().title, "警告");
        EXPECT_EQ(w->tabSrvGet().count(), 1) << "the channels closed";
        ASSERT_FALSE(s.send.isNull());
        EXPECT_TRUE(s.send->editsUnsaved());
    }
    EXPECT_EQ(prompts.unanswered(), 0);
}

// Nothing to lose (channels open with empty tabs, DBC windows with a file
// loaded but no list, a DBC list saved in a project): only the language
// question, word for word.
TEST_F(LossAskTest, LanguageSwitchWithNothingToLoseAsksOnlyItsQuestion)
{
    Situation s(w.get(), prompts);
    s.setUp(Loss{false, false, true, true}, stub);
    ASSERT_FALSE(HasFatalFailure());
    // The edits go into a project file each: nothing unsaved is left.
    prompts.answerFile(QDir::current().absoluteFilePath("send.prj"));
    s.send->slotDbcPrjSave();
    prompts.answerFile(QDir::current().absoluteFilePath("listen.prj"));
    s.listen->slotDbcPrjSave();
    EXPECT_FALSE(s.send->editsUnsaved());
    EXPECT_FALSE(s.listen->editsUnsaved());
    const int before = prompts.records().size();
    prompts.answerExec(0);
    w->slotLanguageEn();
    ASSERT_EQ(prompts.records().size(), before + 1);
    EXPECT_EQ(prompts.last().title, "警告");
    // The box's labels: its caption, then the text.
    EXPECT_EQ(prompts.last().text.section(QLatin1Char('\n'), 2).toStdString(), "重启生效,确定切换语言?");
    EXPECT_EQ(prompts.unanswered(), 0);
}

// Answered yes, the switch goes on: the window is built again in the new
// language, without the devices and the tool windows of the old one; the
// recording that stopped left a file that reads.
TEST_F(LossAskTest, LanguageSwitchAnsweredYesRestarts)
{
    w.reset();
    withTranslations();
    const QString recFile = QDir::current().absoluteFilePath("rec.asc");
    QStringList asked;
    QList<int> tabsSeen;
    int pass = 0;
    const int built = mainWindowLoop([]() -> QWidget * { return new MainWindow(nullptr); },
                                     [&](QWidget *window) {
                                         auto *mw = static_cast<MainWindow *>(window);
                                         const int n = pass++;
                                         QTimer::singleShot(0, window, [&, mw, n]() {
                                             tabsSeen << mw->tabSrvGet().count();
                                             if (n > 0) {
                                                 mw->close();
                                                 return;
                                             }
                                             auto *dev = new StubChannelDevice;
                                             mw->devAdapterGet()->deviceReplace("USBCANFD2", dev);
                                             Situation s(mw, prompts);
                                             s.setUp(Loss{true, true, true, false}, dev);
                                             mw->soltDevRec(kFd1, framesOf(3)); // recorded
                                             const int before = prompts.records().size();
                                             prompts.answerExec(1);
                                             mw->slotLanguageEn();
                                             for (int i = before; i < prompts.records().size(); ++i)
                                                 asked << prompts.records().at(i).text;
                                         });
                                         QTimer::singleShot(testsupport::kGiveUpMs, window,
                                                            [window]() { window->close(); });
                                         return QApplication::exec();
                                     });
    EXPECT_EQ(built, 2);
    ASSERT_EQ(asked.size(), 1);
    for (const QString &line : Situation::linesOf(Loss{true, false, true, false}))
        EXPECT_TRUE(asked.first().contains(line)) << line.toStdString();
    EXPECT_TRUE(asked.first().contains(channelText(kFd1) + QString::fromUtf8(": 3帧数据将丢失,实时保存将停止")))
        << asked.first().toStdString();
    EXPECT_EQ(cfg()->getString("language"), "EN");
    EXPECT_EQ(tabsSeen, (QList<int>{1, 1})) << "the new window has only the \"GLOBAL\" entry";
    EXPECT_TRUE(topLevels<QUserMainWindowDBCSend>().isEmpty());
    ASSERT_TRUE(QUserRecordWriter::waitAllEnded(std::chrono::seconds(60)));
    QList<QUserCanMsg> back;
    QUserTraceFile f;
    EXPECT_EQ(f.fileRead(recFile, back), 0);
    EXPECT_EQ(back.size(), 3);
    EXPECT_EQ(prompts.unanswered(), 0);
}

// Closing a DBC window whose list no project file holds asks, as the
// language switch does about the same list: cancelled, the window stays
// with its list; answered yes, it goes. A window with nothing to lose, and
// windows the main window closes itself (after its own question, or as it
// goes), close unasked.
TEST_F(LossAskTest, ClosingADbcWindowWithUnsavedEditsAsks)
{
    struct Case {
        const char *name;
        Loss loss;
        const char *text;
    } const cases[] = {
        {"DBC send", {false, false, true, false}, "发送列表有未保存的修改,关闭后将丢失。\n确定关闭窗口?"},
        {"DBC analysis", {false, false, false, true}, "监听列表有未保存的修改,关闭后将丢失。\n确定关闭窗口?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        Situation s(w.get(), prompts);
        s.setUp(c.loss, stub);
        ASSERT_FALSE(HasFatalFailure());
        QPointer<QMainWindow> window = c.loss.dbcSend ? static_cast<QMainWindow *>(s.send.data())
                                                      : static_cast<QMainWindow *>(s.listen.data());
        ASSERT_FALSE(window.isNull());

        // Cancelled: the window and its list stay.
        const int before = prompts.records().size();
        prompts.answerExec(0);
        EXPECT_FALSE(window->close());
        ASSERT_EQ(prompts.records().size(), before + 1) << "asked once";
        EXPECT_EQ(prompts.last().title, "警告");
        EXPECT_TRUE(prompts.last().text.endsWith(QString::fromUtf8(c.text))) << prompts.last().text.toStdString();
        mwtest::flush();
        ASSERT_FALSE(window.isNull());
        s.expectKept(c.loss);

        // Yes: it goes.
        prompts.answerExec(1);
        EXPECT_TRUE(window->close());
        ASSERT_EQ(prompts.records().size(), before + 2);
        mwtest::flush();
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(w->toolWindowCount(), 0);
        EXPECT_EQ(prompts.unanswered(), 0);
    }

    // Nothing to lose: a project saved, a new window's empty list.
    {
        freshWindow();
        Situation s(w.get(), prompts);
        s.setUp(Loss{false, false, true, false}, stub);
        ASSERT_FALSE(HasFatalFailure());
        prompts.answerFile(QDir::current().absoluteFilePath("send.prj"));
        s.send->slotDbcPrjSave();
        w->soltDbcAnalysis();
        QList<QUserMainWindowDBC *> fresh = topLevels<QUserMainWindowDBC>();
        ASSERT_EQ(fresh.size(), 1);
        const int before = prompts.records().size();
        EXPECT_TRUE(s.send->close());
        EXPECT_TRUE(fresh.first()->close());
        EXPECT_EQ(prompts.records().size(), before) << "nothing asked";
    }

    // Closed by the main window (a language switch answered yes, or the
    // window going): no second question.
    for (const bool mainGoes : {false, true}) {
        SCOPED_TRACE(mainGoes ? "main window goes" : "tool windows closed");
        freshWindow();
        Situation s(w.get(), prompts);
        s.setUp(Loss{false, false, true, true}, stub);
        ASSERT_FALSE(HasFatalFailure());
        const int before = prompts.records().size();
        if (mainGoes)
            w.reset();
        else
            w->toolWindowsClose();
        mwtest::flush();
        EXPECT_EQ(prompts.records().size(), before) << "nothing asked";
        EXPECT_TRUE(s.send.isNull());
        EXPECT_TRUE(s.listen.isNull());
    }
    EXPECT_EQ(prompts.unanswered(), 0);
}

// ---- leaving the program -----------------------------------------------------

namespace {

// A DBC file of `messages` messages of eight 8-bit signals each.
QString manySignalsDbc(int messages)
{
    QString text = QStringLiteral("VERSION \"\"\n\nBU_: ECU GW\n\n");
    for (int m = 0; m < messages; ++m) {
        text += QStringLiteral("BO_ %1 M%2: 8 ECU\n").arg(256 + m).arg(m);
        for (int s = 0; s < 8; ++s)
            text += QStringLiteral(" SG_ S%1_%2 : %3|8@1+ (1,0) [0|255] \"\" GW\n").arg(m).arg(s).arg(8 * s);
    }
    const QString path = QDir::current().absoluteFilePath("many.dbc");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text.toUtf8());
    return path;
}

} // namespace

// Closing the program with DBC lists no project file holds asks, as the
// language switch does, naming each window: cancelled, the program and
// every window stay with their lists; answered yes, it goes, and the tool
// windows close without asking again. The list may be short or long.
TEST_F(LossAskTest, LeavingTheProgramAsksBeforeLosingAnUnsavedDbcList)
{
    struct Case {
        const char *name;
        Loss loss;
        int manyMessages; // a listen list of 8 x this many signals (0: none)
    } const cases[] = {
        {"DBC send", {false, false, true, false}, 0},
        {"DBC analysis", {false, false, false, true}, 0},
        {"both", {false, false, true, true}, 0},
        {"600 signals listened", {false, false, false, false}, 75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        Situation s(w.get(), prompts);
        s.setUp(c.loss, stub);
        ASSERT_FALSE(HasFatalFailure());
        QStringList lines = Situation::linesOf(c.loss);
        QPointer<QUserMainWindowDBC> many;
        if (c.manyMessages > 0) {
            w->soltDbcAnalysis();
            QList<QUserMainWindowDBC *> all = topLevels<QUserMainWindowDBC>();
            ASSERT_EQ(all.size(), 1);
            many = all.first();
            QUserMainWindowDBC *l = many;
            prompts.answerExec([l](QDialog *) {
                testsupport::waitUntil([l] { return !l->isLoadJobRunning(); });
                return 0;
            });
            ASSERT_EQ(many->dbcFileLoad(manySignalsDbc(c.manyMessages)), 1);
            for (int m = 0; m < c.manyMessages; ++m)
                for (int sig = 0; sig < 8; ++sig)
                    ASSERT_EQ(many->listenSignalAdd(QStringLiteral("M%1").arg(m), QStringLiteral("S%1_%2").arg(m).arg(sig)), 0);
            ASSERT_TRUE(many->editsUnsaved());
            lines << QString::fromUtf8("DBC解析窗口 (many.dbc): 监听列表有未保存的修改");
            s.tools = w->toolWindowCount();
        }
        const int tools = w->toolWindowCount();

        // Cancelled: nothing goes.
        const int before = prompts.records().size();
        prompts.answerExec(0);
        EXPECT_FALSE(w->close());
        ASSERT_EQ(prompts.records().size(), before + 1) << "asked once";
        const QUserPromptScript::Record ask = prompts.last();
        EXPECT_EQ(ask.title, "警告");
        const QString text = ask.text.section(QLatin1Char('\n'), 2);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8("退出程序将关闭所有工具窗口:\n"))) << ask.text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8("\n确定退出?"))) << ask.text.toStdString();
        for (const QString &line : lines)
            EXPECT_TRUE(text.contains(line)) << line.toStdString() << " in " << ask.text.toStdString();
        mwtest::flush();
        EXPECT_EQ(w->toolWindowCount(), tools);
        s.expectKept(c.loss);
        if (c.manyMessages > 0) {
            ASSERT_FALSE(many.isNull());
            EXPECT_TRUE(many->editsUnsaved());
        }

        // Yes: the program goes, and its windows ask nothing more.
        prompts.answerExec(1);
        EXPECT_TRUE(w->close());
        ASSERT_EQ(prompts.records().size(), before + 2);
        w.reset();
        mwtest::flush();
        EXPECT_EQ(prompts.records().size(), before + 2);
        EXPECT_TRUE(s.send.isNull());
        EXPECT_TRUE(s.listen.isNull());
        EXPECT_TRUE(many.isNull());
        EXPECT_EQ(prompts.unanswered(), 0);
    }

    // Nothing to lose (the lists saved in projects): nothing asked.
    freshWindow();
    Situation s(w.get(), prompts);
    s.setUp(Loss{true, false, true, true}, stub);
    ASSERT_FALSE(HasFatalFailure());
    prompts.answerFile(QDir::current().absoluteFilePath("send.prj"));
    s.send->slotDbcPrjSave();
    prompts.answerFile(QDir::current().absoluteFilePath("listen.prj"));
    s.listen->slotDbcPrjSave();
    const int before = prompts.records().size();
    EXPECT_TRUE(w->close());
    EXPECT_EQ(prompts.records().size(), before) << "nothing asked";
    EXPECT_EQ(prompts.unanswered(), 0);
}

namespace {

// A held advanced send list (a cut last line: two whole entries taken).
const QByteArray kHeldList = "adv,1,1,1000,10\r\nmsg,1,first,00000101,0,0,0,2,A1B2\r\n"
                             "msg,1,second,00000102,0,0,0,2,A1B2\r\nmsg,1,cut,0000";

QString ownListOf(const char *devId)
{
    return QStringLiteral("setting/%1_AdvSend.ini").arg(QString::fromLatin1(devId));
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the end notice names the file.
bool noted(const QStringList &notes, const QString &path)
{
    const QString whole = QFileInfo(path).absoluteFilePath() + QStringLiteral(": ");
    for (const QString &n : notes)
        if (n.startsWith(whole))
            return true;
    return false;
}

// Presses choice `n` of a three-choice box, keeping the buttons' texts.
std::function<int(QDialog *)> pressChoice(int n, QStringList *buttons)
{
    return [n, buttons](QDialog *d) {
        for (int i = 1; i <= 3; ++i)
            if (auto *b = d->findChild<QPushButton *>(QStringLiteral("btnChoice%1").arg(i)))
                *buttons << b->text();
        auto *pressed = d->findChild<QPushButton *>(QStringLiteral("btnChoice%1").arg(n));
        if (!pressed)
            return 0;
        pressed->click();
        return d->result();
    };
}

int tabIndexOf(MainWindow *w, const char *devId)
{
    const QTabWidget *tabs = w->layoutGet()->tabDataShow;
    for (int i = 0; i < tabs->count(); ++i)
        if (parseDevIdText(tabs->tabText(i)) == QLatin1String(devId))
            return i;
    return -1;
}

// Adds a row to the channel's advanced send list, as the panel's editor does.
void addRow(MainWindow *w, const char *devId)
{
    QUserSendTask task;
    w->devAdapterGet()->advanceSendParaGet(QString::fromLatin1(devId), task);
    QUserCanMsg added(QStringLiteral("00000103"), false, false, QStringLiteral("2"), QStringLiteral("C3D4"));
    added.auxText2 = QStringLiteral("added");
    added.rowEnable = 1;
    task.msgList.append(added);
    w->devAdapterGet()->advanceSendParaSet(QString::fromLatin1(devId), task);
}

// Held basic send settings (a cut last line: the whole keys were taken).
const QByteArray kHeldBasic = "format,0,format0\r\nidIncEnable,FALSE,idIncEnableFALSE\r\nperSendCnt,1,perSendCnt1\r\n"
                              "procotolType,0,procotolType0\r\nreqSendCnt,1,reqSendCnt1\r\n"
                              "sendTimerInterVal,1,sendTimerInterVal1\r\nsendType,0,sendType0\r\n"
                              "strCANID,00000123,strCANID00000123\r\nstrData,11 22 33 44,strData11 22 33 44\r\n"
                              "strLen,4,strLen4\r\ntype,0,ty";

QString ownBasicOf(const char *devId)
{
    return QStringLiteral("setting/%1_BasicSend.ini").arg(QString::fromLatin1(devId));
}

// Sets the channel's basic send identifier, as a Send from the panel does.
void editBasicId(MainWindow *w, const char *devId, const char *id)
{
    QUserSendTask task;
    w->devAdapterGet()->basicSendParaGet(QString::fromLatin1(devId), task);
    task.msg.idText = QString::fromLatin1(id);
    w->devAdapterGet()->basicSendParaSet(QString::fromLatin1(devId), task);
}

QString basicId(MainWindow *w, const char *devId)
{
    QUserSendTask task;
    if (!w->devAdapterGet()->basicSendParaGet(QString::fromLatin1(devId), task))
        return QStringLiteral("none");
    return task.msg.idText;
}

int advEntries(MainWindow *w, const char *devId)
{
    QUserSendTask task;
    if (!w->devAdapterGet()->advanceSendParaGet(QString::fromLatin1(devId), task))
        return -1;
    return task.msgList.size();
}

} // namespace

void LossAskTest::openHeld(const QString &own, const QByteArray &bytes)
{
    QFile::remove(ownListOf(kFd0));
    QFile::remove(ownBasicOf(kFd0));
    writeBytes(own, bytes);
    QUserFileSave::takeUnsaved();
    freshWindow();
    stub->openIds = QStringList{kFd0};
    ASSERT_TRUE(w->devOpen("USBCANFD2"));
    ASSERT_TRUE(QUserFileSave::isHeld(own));
    w->layoutGet()->tabDataShow->setCurrentIndex(tabIndexOf(w.get(), kFd0));
}

// An advanced send list whose own file was not read whole at the start (a
// cut last line: its two whole entries were taken) is not written over at
// exit. With a row the user added, leaving asks: "另存为..." saves the list
// under the name picked (the held file itself too, the pick being the
// user's word for it), "不保存,退出" leaves the file byte for byte and goes,
// and "取消", a closed box or a cancelled chooser keep the program with the
// list. Unchanged, nothing of the user's is lost and nothing is asked.
TEST_F(LossAskTest, LeavingTheProgramWithAChangedHeldSendListOffersSaveAs)
{
    const QString own = QStringLiteral("setting/%1_AdvSend.ini").arg(QString::fromLatin1(kFd0));
    const QByteArray held = kHeldList;
    struct Case {
        const char *name;
        bool change;
        int answer;         // the box's answer (-1: no box expected)
        const char *saveAs; // the chooser's answer ("" cancelled, null: no chooser)
        bool leaves;
    } const cases[] = {
        {"unchanged", false, -1, nullptr, true},
        {"closed box", true, 0, nullptr, false},
        {"cancel", true, 3, nullptr, false},
        {"leave without saving", true, 2, nullptr, true},
        {"save as, chooser cancelled", true, 1, "", false},
        {"save as another file", true, 1, "saved.txt", true},
        {"save as onto the held file", true, 1, "own", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath("setting");
        QFile::remove("saved.txt");
        {
            QFile f(own);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(held);
        }
        freshWindow();
        stub->openIds = QStringList{kFd0, kFd1};
        ASSERT_TRUE(w->devOpen("USBCANFD2"));
        ASSERT_TRUE(QUserFileSave::isHeld(own));
        QUserSendTask task;
        w->devAdapterGet()->advanceSendParaGet(kFd0, task);
        ASSERT_EQ(task.msgList.size(), 2) << "the whole entries were taken";
        if (c.change)
            addRow(w.get(), kFd0);
        const int before = prompts.records().size();
        QStringList buttons;
        if (c.answer >= 0)
            prompts.answerExec([&buttons, &c](QDialog *d) {
                for (int i = 1; i <= 3; ++i)
                    if (auto *b = d->findChild<QPushButton *>(QStringLiteral("btnChoice%1").arg(i)))
                        buttons << b->text();
                // The user's press (0: the box closed by its frame).
                auto *pressed = d->findChild<QPushButton *>(QStringLiteral("btnChoice%1").arg(c.answer));
                if (!pressed)
                    return 0;
                pressed->click();
                return d->result();
            });
        if (c.saveAs)
            prompts.answerFile(QString::fromLatin1(c.saveAs) == "own" ? own : QString::fromLatin1(c.saveAs));
        EXPECT_EQ(w->close(), c.leaves);
        EXPECT_EQ(prompts.unanswered(), 0);
        if (c.answer < 0) {
            EXPECT_EQ(prompts.records().size(), before) << "nothing asked";
        } else {
            ASSERT_GT(prompts.records().size(), before);
            const QUserPromptScript::Record ask = prompts.records().at(before);
            EXPECT_EQ(ask.title, "警告");
            EXPECT_TRUE(ask.text.contains(QFileInfo(own).absoluteFilePath())) << ask.text.toStdString();
            EXPECT_TRUE(ask.text.contains(QString::fromUtf8("最后一行不完整"))) << ask.text.toStdString();
            EXPECT_TRUE(ask.text.contains(QString::fromUtf8("本次运行对发送列表的修改将丢失"))) << ask.text.toStdString();
            EXPECT_EQ(buttons, (QStringList{QString::fromUtf8("另存为..."), QString::fromUtf8("不保存,退出"),
                                            QString::fromUtf8("取消")}));
        }
        if (!c.leaves) {
            // Still working: the list is as the user left it.
            w->devAdapterGet()->advanceSendParaGet(kFd0, task);
            EXPECT_EQ(task.msgList.size(), 3);
            EXPECT_TRUE(w->devAdapterGet()->hasChannel(kFd0));
        }
        w.reset();
        mwtest::flush();
        QUserFileSave::takeUnsaved();
        QFile after(own);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        const QByteArray now = after.readAll();
        if (c.saveAs && QString::fromLatin1(c.saveAs) == "own") {
            EXPECT_TRUE(now.contains("msg,1,added,00000103,0,0,0,2,C3D4\r\n")) << now.toStdString();
            EXPECT_TRUE(now.contains("msg,1,first,00000101,0,0,0,2,A1B2\r\n")) << now.toStdString();
        } else {
            EXPECT_EQ(now, held) << "the held file was written over";
        }
        if (c.saveAs && QString::fromLatin1(c.saveAs) == "saved.txt") {
            QFile saved("saved.txt");
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            const QByteArray list = saved.readAll();
            EXPECT_TRUE(list.contains("msg,1,added,00000103,0,0,0,2,C3D4\r\n")) << list.toStdString();
            EXPECT_TRUE(list.contains("msg,1,second,00000102,0,0,0,2,A1B2\r\n")) << list.toStdString();
        } else {
            EXPECT_FALSE(QFile::exists("saved.txt"));
        }
    }
}


// A row added to a held advanced send list, or a changed identifier in held
// basic send settings, is asked about on every way out that drops their
// channel, with the exit's three choices: closing the tab, a tool that
// takes the adapter, the language switch, the exit; after an unplug they
// stay with the tab (opened again, they go on with the channel) and are
// asked about when it goes. "取消" keeps the channel with them; giving them
// up or saving them as another file (in their own file's format) lets the
// way out go on, with the held file byte for byte and no notice of it at
// the end. Settings dropped without asking (the window torn down) are still
// told at the end; those the user did not change are not asked about.
TEST_F(LossAskTest, EveryWayOutOfAChangedHeldSendListAsks)
{
    enum Way { TabClosed, ToolTakesAdapter, Exit, UnpluggedThenExit, UnpluggedReopenedTabClosed, Language };
    enum What { List, Basic };
    struct Held {
        QString own;
        QByteArray bytes;
        const char *head;   // the box's text names the file after it
        const char *saveAs; // the name picked in the chooser
        const char *saved;  // a line the copy holds
    } const held[] = {
        {ownListOf(kFd0), kHeldList, ": 发送列表文件<", "saved.txt", "msg,1,added,00000103,0,0,0,2,C3D4\r\n"},
        {ownBasicOf(kFd0), kHeldBasic, ": 基础发送设置文件<", "saved.ini", "strCANID,00000456,strCANID00000456\r\n"},
    };
    struct Case {
        const char *name;
        What what;
        Way way;
        int answer; // 1 "另存为...", 2 leave without saving, 3 "取消"
    } const cases[] = {
        {"list: tab closed, cancelled", List, TabClosed, 3},
        {"list: tab closed, given up", List, TabClosed, 2},
        {"list: tab closed, saved as", List, TabClosed, 1},
        {"list: device tool, cancelled", List, ToolTakesAdapter, 3},
        {"list: exit, given up", List, Exit, 2},
        {"list: exit, saved as", List, Exit, 1},
        {"list: unplugged, then the exit, given up", List, UnpluggedThenExit, 2},
        {"list: unplugged, opened again, tab closed, saved as", List, UnpluggedReopenedTabClosed, 1},
        {"list: language switch, cancelled", List, Language, 3},
        {"basic: tab closed, cancelled", Basic, TabClosed, 3},
        {"basic: tab closed, saved as", Basic, TabClosed, 1},
        {"basic: device tool, given up", Basic, ToolTakesAdapter, 2},
        {"basic: exit, cancelled", Basic, Exit, 3},
        {"basic: exit, saved as", Basic, Exit, 1},
        {"basic: unplugged, then the exit, given up", Basic, UnpluggedThenExit, 2},
        {"basic: unplugged, opened again, tab closed, saved as", Basic, UnpluggedReopenedTabClosed, 1},
        {"basic: unplugged, opened again, tab closed, given up", Basic, UnpluggedReopenedTabClosed, 2},
        {"basic: language switch, saved as", Basic, Language, 1},
        {"list: language switch, given up", List, Language, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Held &h = held[c.what];
        QUserPromptScript script; // a case's answers stay with it
        QFile::remove(ownListOf(kFd0));
        QFile::remove(ownBasicOf(kFd0));
        writeBytes(h.own, h.bytes);
        QFile::remove(h.saveAs);
        QUserFileSave::takeUnsaved();
        cfg()->setString("language", "ZH"); // a switch before changed it
        freshWindow();
        stub->openIds = QStringList{kFd0, kFd1};
        ASSERT_TRUE(w->devOpen("USBCANFD2"));
        ASSERT_TRUE(QUserFileSave::isHeld(h.own));
        // What the user changed, and whether it is still there.
        std::function<bool()> kept;
        if (c.what == List) {
            ASSERT_EQ(advEntries(w.get(), kFd0), 2);
            addRow(w.get(), kFd0);
            kept = [this] { return advEntries(w.get(), kFd0) == 3; };
        } else {
            ASSERT_EQ(basicId(w.get(), kFd0), "00000123");
            editBasicId(w.get(), kFd0, "00000456");
            kept = [this] { return basicId(w.get(), kFd0) == "00000456"; };
        }

        if (c.way == UnpluggedThenExit || c.way == UnpluggedReopenedTabClosed) {
            stub->gone << kFd0;
            script.answerExec(1);
            w->soltDevLost("USBCANFD2", 0, {kFd0}, {});
            ASSERT_GE(tabIndexOf(w.get(), kFd0), 0) << "the tab goes on";
            if (c.way == UnpluggedReopenedTabClosed) {
                stub->gone.clear();
                stub->openIds = QStringList{kFd0};
                ASSERT_TRUE(w->devOpen("USBCANFD2"));
                EXPECT_TRUE(kept()) << "opened again without the user's change";
            }
        }
        const QString language = cfg()->getString("language");
        const int before = script.records().size();
        if (c.way == Language)
            script.answerExec(1); // the language question itself
        QStringList buttons;
        script.answerExec(pressChoice(c.answer, &buttons));
        if (c.answer == 1)
            script.answerFile(QString::fromLatin1(h.saveAs));
        const bool goes = c.answer != 3;
        const char *when = "关闭通道时";
        const char *leave = "不保存,关闭";
        switch (c.way) {
        case TabClosed:
        case UnpluggedReopenedTabClosed:
            w->soltTabDataShowClose(tabIndexOf(w.get(), kFd0));
            EXPECT_EQ(tabIndexOf(w.get(), kFd0) < 0, goes);
            EXPECT_EQ(w->devAdapterGet()->hasChannel(kFd0), !goes);
            break;
        case ToolTakesAdapter:
            if (goes)
                script.answerExec(0); // the tool's own dialog
            w->formGet()->actionFirmUpdate->trigger();
            EXPECT_EQ(tabIndexOf(w.get(), kFd0) < 0, goes);
            break;
        case Exit:
        case UnpluggedThenExit:
            when = "退出时";
            leave = "不保存,退出";
            EXPECT_EQ(w->close(), goes);
            break;
        case Language:
            when = "切换语言时";
            leave = "不保存,切换";
            w->slotLanguageEn();
            EXPECT_EQ(cfg()->getString("language"), goes ? QStringLiteral("EN") : language);
            break;
        }
        EXPECT_EQ(script.unanswered(), 0);
        EXPECT_EQ(script.pending(), 0) << "answers left: not asked";
        const int asked = before + (c.way == Language ? 1 : 0);
        EXPECT_GT(script.records().size(), asked) << "not asked";
        const QUserPromptScript::Record ask =
            script.records().size() > asked ? script.records().at(asked) : QUserPromptScript::Record();
        EXPECT_EQ(ask.title, "警告");
        EXPECT_TRUE(ask.text.contains(channelText(kFd0) + QString::fromUtf8(h.head) + QFileInfo(h.own).absoluteFilePath()
                                      + ">"))
            << ask.text.toStdString();
        EXPECT_TRUE(ask.text.contains(QString::fromUtf8(when) + QString::fromUtf8("不会写入它")))
            << ask.text.toStdString();
        EXPECT_EQ(buttons, (QStringList{QString::fromUtf8("另存为..."), QString::fromUtf8(leave),
                                        QString::fromUtf8("取消")}));
        if (!goes) {
            EXPECT_TRUE(kept()) << "not as the user left it";
            EXPECT_GE(tabIndexOf(w.get(), kFd0), 0);
        }
        w.reset();
        mwtest::flush();
        const QStringList notes = QUserFileSave::takeUnsaved();
        EXPECT_EQ(noted(notes, h.own), !goes) << notes.join('\n').toStdString();
        EXPECT_EQ(bytesOf(h.own), h.bytes) << "the held file was written over";
        if (c.answer == 1)
            EXPECT_TRUE(bytesOf(h.saveAs).contains(h.saved)) << bytesOf(h.saveAs).toStdString();
        else
            EXPECT_FALSE(QFile::exists(h.saveAs));
    }

    // Settings as their file gave them are no loss: the tab closes unasked,
    // and the end tells nothing of the file (nothing of it was to be
    // saved), which stays as it was.
    for (const Held &h : held) {
        SCOPED_TRACE(h.own.toStdString());
        openHeld(h.own, h.bytes);
        if (HasFatalFailure())
            return;
        const int before = prompts.records().size();
        w->soltTabDataShowClose(tabIndexOf(w.get(), kFd0));
        EXPECT_EQ(prompts.records().size(), before) << prompts.last().text.toStdString();
        EXPECT_LT(tabIndexOf(w.get(), kFd0), 0);
        w.reset();
        mwtest::flush();
        const QStringList notes = QUserFileSave::takeUnsaved();
        EXPECT_FALSE(noted(notes, h.own)) << notes.join('\n').toStdString();
        EXPECT_EQ(bytesOf(h.own), h.bytes);
    }
}

// Send pressed on a held list the user did not edit changes nothing: the
// run takes the list as the panel shows it (the channel's failure mode, the
// data spaced), so the exit asks nothing and the file stays as it was.
TEST_F(LossAskTest, SendOnAnUneditedHeldListIsNoChange)
{
    const QString own = ownListOf(kFd0);
    struct Case {
        const char *name;
        QByteArray file;
    } const cases[] = {
        {"failure mode: go on", "adv,1,1,0,0\r\nmsg,1,first,00000101,0,0,0,2,A1B2\r\nmsg,1,cut,0000"},
        {"data spaced", "adv,0,1,0,0\r\nmsg,1,first,00000101,0,0,0,2,A1 B2\r\nmsg,1,cut,0000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openHeld(own, c.file);
        if (HasFatalFailure())
            return;
        QUserAdvanceSend *list = w->devAdapterGet()->sendMachine(kFd0)->advanceSender();
        QPushButton *start = w->layoutGet()->adv.start;
        ASSERT_TRUE(start->isEnabled());
        start->click();
        ASSERT_TRUE(testsupport::waitUntil([list] { return !list->isSending(); }));
        mwtest::flush();
        EXPECT_FALSE(list->listChanged());
        const int before = prompts.records().size();
        EXPECT_TRUE(w->close());
        EXPECT_EQ(prompts.records().size(), before) << prompts.last().text.toStdString();
        w.reset();
        mwtest::flush();
        QUserFileSave::takeUnsaved();
        EXPECT_EQ(bytesOf(own), c.file);
    }
}

namespace {

// Basic send settings in their file's form, with a cut last line (held).
QByteArray heldBasicFile(const char *id, const char *len, const char *data)
{
    QByteArray bytes;
    const auto line = [&bytes](const QByteArray &k, const QByteArray &v) { bytes += k + ',' + v + ',' + k + v + "\r\n"; };
    line("format", "0");
    line("idIncEnable", "FALSE");
    line("perSendCnt", "1");
    line("procotolType", "0");
    line("reqSendCnt", "1");
    line("sendTimerInterVal", "1");
    line("sendType", "0");
    line("strCANID", id);
    line("strData", data);
    line("strLen", len);
    return bytes + "type,0,ty";
}

} // namespace

// Send on held basic send settings is judged on what the user set: the
// panel's own rewrites (the identifier as eight digits, the data without
// blanks and fitted to the length, a length its list lacks) are no change,
// so the exit asks nothing and the end tells nothing of the file. An
// edit sent with Send is asked about.
TEST_F(LossAskTest, SendOnHeldBasicSettingsAsksOnlyAfterAnEdit)
{
    const QString own = ownBasicOf(kFd0);
    struct Case {
        const char *name;
        QByteArray file;
        const char *id;   // typed into the panel (null: left)
        const char *data; // typed into the panel (null: left)
        bool asks;
    } const cases[] = {
        {"no edit: short identifier, spaced data", heldBasicFile("123", "4", "11 22 33 44"), nullptr, nullptr, false},
        {"no edit: a length the list lacks, lower-case data", heldBasicFile("00000123", "9", "a1b2"), nullptr, nullptr,
         false},
        {"the same identifier typed again", heldBasicFile("00000123", "4", "11223344"), "123", nullptr, false},
        {"identifier edited", heldBasicFile("00000123", "4", "11 22 33 44"), "456", nullptr, true},
        {"data edited", heldBasicFile("00000123", "4", "11 22 33 44"), nullptr, "11 22 33 45", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openHeld(own, c.file);
        if (HasFatalFailure())
            return;
        QUserBasicSend *basic = w->devAdapterGet()->sendMachine(kFd0)->basicSender();
        QUserMainWindowLayout::BasicSend &b = w->layoutGet()->basic;
        if (c.id)
            b.id->setText(QString::fromLatin1(c.id));
        if (c.data)
            b.data->setPlainText(QString::fromLatin1(c.data));
        ASSERT_TRUE(b.start->isEnabled());
        b.start->click();
        ASSERT_TRUE(testsupport::waitUntil([basic] { return !basic->isSending(); }));
        mwtest::flush();
        const int before = prompts.records().size();
        QStringList buttons;
        if (c.asks)
            prompts.answerExec(pressChoice(2, &buttons));
        EXPECT_TRUE(w->close());
        EXPECT_EQ(prompts.records().size(), before + (c.asks ? 1 : 0)) << prompts.last().text.toStdString();
        EXPECT_EQ(prompts.unanswered(), 0);
        w.reset();
        mwtest::flush();
        // Given up at the question, told nothing more; unchanged, nothing
        // was to be saved and nothing is told.
        const QStringList notes = QUserFileSave::takeUnsaved();
        EXPECT_FALSE(noted(notes, own)) << notes.join('\n').toStdString();
        EXPECT_EQ(bytesOf(own), c.file);
    }
}

// A channel whose send list and basic send settings are both held and
// changed: the exit asks about each in turn, the list first. "取消" at the
// second keeps the program with both, and the word given on the first
// stands: leaving again asks only about the second.
TEST_F(LossAskTest, HeldListAndBasicSettingsOfOneChannelAreAskedInTurn)
{
    writeBytes(ownListOf(kFd0), kHeldList);
    writeBytes(ownBasicOf(kFd0), kHeldBasic);
    QFile::remove("saved.ini");
    QUserFileSave::takeUnsaved();
    freshWindow();
    stub->openIds = QStringList{kFd0};
    ASSERT_TRUE(w->devOpen("USBCANFD2"));
    addRow(w.get(), kFd0);
    editBasicId(w.get(), kFd0, "00000456");

    QStringList buttons;
    int before = prompts.records().size();
    prompts.answerExec(pressChoice(2, &buttons));
    prompts.answerExec(pressChoice(3, &buttons));
    EXPECT_FALSE(w->close());
    ASSERT_EQ(prompts.records().size(), before + 2);
    EXPECT_TRUE(prompts.records().at(before).text.contains(QFileInfo(ownListOf(kFd0)).absoluteFilePath()));
    EXPECT_TRUE(prompts.records().at(before + 1).text.contains(QFileInfo(ownBasicOf(kFd0)).absoluteFilePath()));
    EXPECT_EQ(advEntries(w.get(), kFd0), 3);
    EXPECT_EQ(basicId(w.get(), kFd0), "00000456");

    before = prompts.records().size();
    prompts.answerExec(pressChoice(1, &buttons));
    prompts.answerFile(QStringLiteral("saved.ini"));
    EXPECT_TRUE(w->close());
    ASSERT_EQ(prompts.records().size(), before + 2) << "the box and the chooser";
    EXPECT_TRUE(prompts.records().at(before).text.contains(QFileInfo(ownBasicOf(kFd0)).absoluteFilePath()));
    EXPECT_EQ(prompts.unanswered(), 0);
    w.reset();
    mwtest::flush();
    const QStringList notes = QUserFileSave::takeUnsaved();
    EXPECT_FALSE(noted(notes, ownListOf(kFd0))) << notes.join('\n').toStdString();
    EXPECT_FALSE(noted(notes, ownBasicOf(kFd0))) << notes.join('\n').toStdString();
    EXPECT_EQ(bytesOf(ownListOf(kFd0)), kHeldList);
    EXPECT_EQ(bytesOf(ownBasicOf(kFd0)), kHeldBasic);
    // The copy is in the file's own form: read whole, it gives the change.
    FileKeyValue copy;
    ASSERT_TRUE(copy.load(QStringLiteral("saved.ini")));
    QString id;
    EXPECT_TRUE(copy.getValue(QStringLiteral("strCANID"), id));
    EXPECT_EQ(id, "00000456");
    EXPECT_FALSE(QUserFileSave::isHeld(QStringLiteral("saved.ini")));
}

// Basic send settings changed before an unplug go on in the channel opened
// again, and they are what its file holds at the end: the reopened channel
// does not take the file as it was at the start and write it back over the
// change.
TEST_F(LossAskTest, BasicSettingsGoOnThroughAnUnplugAndAReopen)
{
    const QByteArray whole = heldBasicFile("00000123", "4", "11223344").replace("type,0,ty", "type,0,type0\r\n");
    writeBytes(ownBasicOf(kFd0), whole);
    QUserFileSave::takeUnsaved();
    freshWindow();
    stub->openIds = QStringList{kFd0};
    ASSERT_TRUE(w->devOpen("USBCANFD2"));
    ASSERT_FALSE(QUserFileSave::isHeld(ownBasicOf(kFd0)));
    editBasicId(w.get(), kFd0, "00000456");
    stub->gone << kFd0;
    prompts.answerExec(1);
    w->soltDevLost("USBCANFD2", 0, {kFd0}, {});
    stub->gone.clear();
    ASSERT_TRUE(w->devOpen("USBCANFD2"));
    EXPECT_EQ(basicId(w.get(), kFd0), "00000456");
    const int before = prompts.records().size();
    EXPECT_TRUE(w->close());
    EXPECT_EQ(prompts.records().size(), before) << "nothing of the user's is lost";
    w.reset();
    mwtest::flush();
    EXPECT_TRUE(QUserFileSave::takeUnsaved().isEmpty());
    EXPECT_TRUE(bytesOf(ownBasicOf(kFd0)).contains("strCANID,00000456,strCANID00000456\r\n"))
        << bytesOf(ownBasicOf(kFd0)).toStdString();
}
