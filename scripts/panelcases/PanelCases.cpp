// Cases of typed send fields and stored values, measured on the real main
// window of one checkout with stand-in channels (built by
// scripts/panel_cases.sh against that checkout's build). Each case prints
// one line "case | outcome"; nothing here judges: the table is compared
// between versions.

#include "tests/mainwindow/MainWindowTestEnv.h"
#include "tests/mainwindow/StubChannelDevice.h"

#include "core/FileKeyValue.h"
#include "core/QUserDevId.h"
#include "core/QUserFileSave.h"
#include "core/QUserSettingRange.h"
#include "devices/QUserDeviceAdapter.h"
#include "devtools/QUserIdText.h"
#include "mainwindow/MainLoop.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/QUserMainWindowLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>

#include <cstdio>
#include <memory>

namespace {

// kFd0 is the channel whose tab open() brings to the front; kFd1 is the second open channel, which
// the cases use as "another channel".
const QString kFd0 = QStringLiteral("USBCANFD2-0-0");
const QString kFd1 = QStringLiteral("USBCANFD2-0-1");

// Each row is flushed as soon as it is printed, so the rows printed so far reach the output before
// any later step of the run.
void row(const char *name, const QString &outcome)
{
    std::printf("%s | %s\n", name, outcome.toUtf8().constData());
    std::fflush(stdout);
}

// The file's folder is made first. Success means the open worked and every byte was written, so an
// empty array gives an empty file and returns true.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString fileValue(const QString &path, const char *key)
{
    FileKeyValue kv;
    QString v;
    if (!kv.load(path) || !kv.getValue(QString::fromLatin1(key), v))
        return QStringLiteral("<none>");
    return v;
}

class PanelCases : public MainWindowEnv
{
protected:
    std::unique_ptr<MainWindow> w;
    StubChannelDevice *stub = nullptr;
    // The stub replaces the device before devOpen, so opening finds both channels with FD enabled.
    // kFd0's tab is then found by the text shown in the window's language. Events are run twice so
    // that events posted while the first batch runs are handled as well.
    void open()
    {
        w.reset(new MainWindow);
        stub = new StubChannelDevice;
        w->devAdapterGet()->deviceReplace("USBCANFD2", stub);
        for (const QString &id : {kFd0, kFd1}) {
            QUserDevChState st(id, 1);
            st.fdEnableSet(1);
            stub->states.insert(id, st);
        }
        stub->openIds = QStringList{kFd0, kFd1};
        w->devOpen("USBCANFD2");
        QTabWidget *tabs = w->layoutGet()->tabDataShow;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == getDevIdTextEx(w->languageCodeGet(), kFd0))
                tabs->setCurrentIndex(i);
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // The send result carries only a status and goes straight to the window's slot, as the
    // channel's report would.
    void report(const QString &id, int status)
    {
        QUserCanMsg m;
        m.status = uint32_t(status);
        w->soltDevSendResult(id, m);
    }
    // The out-of-range listener is installed only in builds that define PANELCASES_TELL; the
    // damaged-file listener is always installed. tellEnd removes the same ones.
    void tellInstall()
    {
#ifdef PANELCASES_TELL
        outOfRangeTellInstall();
#endif
        damagedFilesTellInstall();
    }
    void tellEnd()
    {
#ifdef PANELCASES_TELL
        settingrange::setRefusedListener(nullptr);
#endif
        QUserFileSave::setDamagedListener(nullptr);
    }
    // Counts every prompt recorded so far, so a case compares the count before and after a step.
    int boxes() const { return prompts.records().size(); }
};

// Reports what each field holds after another channel's reports, or after its own channel's,
// arrive while the user is typing or has text selected.
TEST_F(PanelCases, DataTypedWhileAnotherChannelReports)
{
    open();
    QTextEdit *data = w->layoutGet()->basic.data;
    data->setFocus();
    QTest::keyClick(data, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(data, "11 22");
    report(kFd1, MsgStatusBasicStart);
    report(kFd1, MsgStatusBasicEnd);
    QTest::keyClicks(data, " 33 44");
    row("data typed \"11 22\", another channel starts and stops, \" 33 44\" typed", "\"" + data->toPlainText() + "\"");
    QLineEdit *id = w->layoutGet()->basic.id;
    id->setText("12345");
    id->setSelection(1, 3);
    report(kFd0, MsgStatusBasicEnd);
    row("ID \"12345\" with \"234\" selected, its own channel reports",
        "selected \"" + id->selectedText() + "\", cursor " + QString::number(id->cursorPosition()));
    QLineEdit *loops = w->layoutGet()->adv.loopCnt;
    loops->setFocus();
    loops->selectAll();
    QTest::keyClicks(loops, "12");
    report(kFd0, MsgStatusAdvEnd);
    QTest::keyClicks(loops, "3");
    row("loop count typed \"12\", its own channel's list ends, \"3\" typed", "\"" + loops->text() + "\"");
    // The answer 1 is set before the window goes, for any box its closing raises.
    prompts.answerExec(1);
    w.reset();
}

// The stored file holds a count of 0 and ID 123. The row shows the boxes at open, the first 70
// characters of any box raised at exit with line breaks turned to spaces, and what the file holds
// afterwards.
TEST_F(PanelCases, StoredCountOfZeroAndANewIdTyped)
{
    const QString path = "setting/" + kFd0 + "_BasicSend.ini";
    writeBytes(path, "reqSendCnt,0,reqSendCnt0\r\nstrCANID,123,strCANID123\r\n");
    tellInstall();
    prompts.answerExec(1);
    open();
    const int atOpen = boxes();
    w->layoutGet()->basic.id->setText("456");
    prompts.answerExec(1); // "放弃输入" where a box asks
    w->close();
    // A box counts as asked at exit only if the prompt count grew after open.
    const QString askedAtExit =
        boxes() > atOpen ? QString(prompts.last().text).replace(QLatin1Char('\n'), QLatin1Char(' ')).left(70)
                         : QStringLiteral("none");
    w.reset();
    row("stored send count 0, ID typed, exit",
        QStringLiteral("boxes at open %1; box at exit: %2; file strCANID %3, reqSendCnt %4")
            .arg(atOpen)
            .arg(askedAtExit, fileValue(path, "strCANID").trimmed(), fileValue(path, "reqSendCnt")));
    tellEnd();
}

TEST_F(PanelCases, EmptyBasicSendFile)
{
    const QString path = "setting/" + kFd0 + "_BasicSend.ini";
    writeBytes(path, QByteArray());
    // Drains earlier damaged-file reports so that only this start's reports are counted, filtered
    // to this file's name.
    QUserFileSave::takeDamaged();
    open();
    const int told = QUserFileSave::takeDamaged().filter(QFileInfo(path).fileName()).size();
    prompts.answerExec(1);
    w.reset();
    // Takes whatever unsaved files the exit noted, so none remain for the next case.
    QUserFileSave::takeUnsaved();
    row("empty _BasicSend.ini, start and exit with no change",
        QStringLiteral("told %1; bytes after exit %2 (%3)")
            .arg(told)
            .arg(QFileInfo(path).size())
            .arg(QFileInfo(path).size() > 0 ? "whole: not told at the next start" : "still empty: told at every start"));
}

// Both sys.ini values are changed through cfg() and then reloaded before open. The first box's
// text is searched for "key = " for each key in turn.
TEST_F(PanelCases, StoredValuesOutOfRange)
{
    writeBytes("setting/" + kFd0 + "_AdvSend.ini", "adv,7,0,1000,3000000000\r\n");
    cfg()->setString("msgIdFormat", "7");
    cfg()->setString("msgDataFormat", "-2");
    cfg()->reload();
    tellInstall();
    prompts.answerExec(1);
    open();
    QString text = boxes() > 0 ? prompts.records().first().text : QString();
    QStringList told;
    for (const char *key : {"msgIdFormat", "msgDataFormat", "adv/errorMode", "adv/reqSendCnt", "adv/frameInterval"})
        if (text.contains(QString::fromLatin1(key) + " = "))
            told << QString::fromLatin1(key);
    row("sys.ini msgIdFormat 7, msgDataFormat -2; _AdvSend.ini errorMode 7, loops 0, frame interval 3000000000",
        QStringLiteral("boxes %1, keys told: %2; panel loops \"%3\"")
            .arg(boxes())
            .arg(told.isEmpty() ? QStringLiteral("none") : told.join(','), w->layoutGet()->adv.loopCnt->text()));
    prompts.answerExec(1);
    w->close();
    const int atExit = boxes();
    w.reset();
    row("the same, exit with nothing typed",
        QStringLiteral("boxes in all %1; _AdvSend.ini now \"%2\"")
            .arg(atExit)
            .arg(QString::fromUtf8([] {
                // This is the same path as "setting/" + kFd0 + "_AdvSend.ini"; only its first line
                // is shown.
                QFile f("setting/USBCANFD2-0-0_AdvSend.ini");
                return f.open(QIODevice::ReadOnly) ? f.readLine().trimmed() : QByteArray("<none>");
            }())));
    tellEnd();
}

// A value that is taken is shown in hex.
TEST(PanelCasesText, FilterIdWithABlankInside)
{
    uint32_t v = 0;
    const bool ok = devtext::canIdParse(false, "1 23", &v);
    row("filter editor ID \"1 23\"", ok ? QStringLiteral("taken as 0x%1").arg(v, 0, 16) : QStringLiteral("refused"));
}

} // namespace
