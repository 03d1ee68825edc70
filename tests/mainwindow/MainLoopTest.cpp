// The restart loop: where it puts the window, and which event-loop codes
// build the window again.

#include "tests/mainwindow/MainWindowTestEnv.h"

#include "canopen/windows/QUserMainWindowCANopen.h"
#include "core/QUserFileSave.h"
#include "dbc/QUserMainWindowDBC.h"
#include "dbc/QUserMainWindowDBCSend.h"
#include "devtools/QUserDlgFd2Set.h"
#include "devtools/uiDlgUsbcan2Cfg.h"
#include "mainwindow/MainLoop.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowForm.h"
#include "mainwindow/QUserMainWindowLayout.h"
#include "tests/core/MatrixGolden.h"
#include "tests/mainwindow/StubChannelDevice.h"
#include "core/QUserSettingRange.h"
#include "devices/QUserDeviceAdapter.h"
#include "traffic/windows/QUserMainWindowCANWatch.h"
#include "tests/support/ReadFaults.h"
#include "tests/support/SaveFaults.h"
#include "tests/support/TempWorkDir.h"
#include "widgets/QUserDlgSetting.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

#include <functional>

// Half the area at a quarter; on a screen whose half would cut the send
// panel (1366x768 gave 683x352), the least whole size, centred, within the
// area.
TEST(MainLoopPlace, HalfTheAreaAtAQuarterWithoutTheOrigin)
{
    struct Case {
        QRect available;
        QSize size;
        QPoint at;
    } const cases[] = {
        {QRect(0, 0, 1920, 1040), QSize(960, 520), QPoint(480, 260)},
        {QRect(100, 50, 1920, 1040), QSize(960, 520), QPoint(480, 260)}, // origin not added
        {QRect(0, 0, 1921, 1041), QSize(960, 520), QPoint(480, 260)},    // divisions truncate
        {QRect(0, 0, 2560, 1400), QSize(1280, 700), QPoint(640, 350)},
        {QRect(0, 0, 1366, 705), QSize(960, 520), QPoint(203, 92)},      // not below the least size
        {QRect(0, 0, 800, 480), QSize(800, 480), QPoint(0, 0)},          // nor above the area
    };
    for (const Case &c : cases) {
        QWidget w;
        mainWindowPlace(&w, c.available);
        EXPECT_EQ(w.size(), c.size);
        EXPECT_EQ(w.pos(), c.at);
    }
}

// What saves killed mid-way left goes at the start: our marked temporary
// files in the working folder and in "setting"; a user's file named as
// mkstemp names its files stays, in "setting" as anywhere.
TEST(MainLoopStart, LeftoversOfKilledSavesGoAtTheStart)
{
    TempWorkDir work;
    ASSERT_TRUE(QDir().mkpath("setting"));
    auto make = [](const QString &name) {
        QFile f(name);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    for (const char *name : {"setting/sys.ini", "setting/.sys.ini.orvane-save-Ab3dE9", "setting/sys.ini.aB3xZ9",
                             "setting/sys.ini.Test01", "list.ini", ".list.ini.orvane-save-QwE123", "notes.txt",
                             "notes.txt.aB3xZ9"})
        ASSERT_TRUE(make(QString::fromLatin1(name))) << name;
    EXPECT_EQ(leftoversSweep(), 2);
    for (const char *gone : {"setting/.sys.ini.orvane-save-Ab3dE9", ".list.ini.orvane-save-QwE123"})
        EXPECT_FALSE(QFile::exists(QString::fromLatin1(gone))) << gone;
    for (const char *kept : {"setting/sys.ini", "setting/sys.ini.aB3xZ9", "setting/sys.ini.Test01", "list.ini",
                             "notes.txt", "notes.txt.aB3xZ9"})
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(kept))) << kept;
}

class MainLoopTest : public MainWindowEnv
{
protected:
    // Runs the loop over real main windows; `step` acts on the window of
    // pass n (counted from 0) once its event loop runs. A watchdog closes a
    // window that nothing ended.
    int runLoop(const std::function<void(MainWindow *, int)> &step)
    {
        int pass = 0;
        return mainWindowLoop([]() -> QWidget * { return new MainWindow(nullptr); },
                              [&](QWidget *w) {
                                  MainWindow *mw = qobject_cast<MainWindow *>(w);
                                  placed.append(w->geometry());
                                  const int n = pass++;
                                  QTimer::singleShot(0, w, [mw, n, &step]() { step(mw, n); });
                                  QTimer::singleShot(testsupport::kGiveUpMs, w, [w]() { w->close(); });
                                  return QApplication::exec();
                              });
    }
    QList<QRect> placed;
};

TEST_F(MainLoopTest, SwitchRebuildsTheWindowAndCloseEndsTheProgram)
{
    withTranslations();
    prompts.answerExec(1); // yes to the language question
    QList<quint8> codes;
    const int built = runLoop([&](MainWindow *w, int n) {
        codes.append(w->languageCodeGet());
        if (n == 0)
            w->slotLanguageEn();
        else
            w->close();
    });
    EXPECT_EQ(built, 2);
    EXPECT_EQ(codes, (QList<quint8>{0, 1}));
    EXPECT_EQ(cfg()->getString("language"), "EN");
    ASSERT_EQ(prompts.records().size(), 1);
    EXPECT_EQ(prompts.records().at(0).title, "警告");
    EXPECT_TRUE(prompts.records().at(0).text.contains("重启生效,确定切换语言?"));

    // Every window was placed from the primary screen's available area:
    // half of it but not below the least whole size (nor above the area),
    // centred (the width may not go below what the window needs).
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const int width = qMin(avail.width(), qMax(avail.width() / 2, kMainWindowLeast.width()));
    const int height = qMin(avail.height(), qMax(avail.height() / 2, kMainWindowLeast.height()));
    ASSERT_EQ(placed.size(), 2);
    for (const QRect &g : qAsConst(placed)) {
        EXPECT_EQ(g.topLeft(), QPoint((avail.width() - width) / 2, (avail.height() - height) / 2));
        EXPECT_EQ(g.height(), height);
        EXPECT_GE(g.width(), width);
    }
}

TEST_F(MainLoopTest, AnswersToTheLanguageQuestion)
{
    struct Case {
        const char *name;
        bool english;   // which language action
        int answer;     // 1 OK, 0 Cancel
        int built;      // windows built until the close
        const char *stored;
    } const cases[] = {
        {"cancel leaves everything", true, 0, 1, "ZH"},
        {"the active language again still restarts", false, 1, 2, "ZH"},
        {"the other language restarts", true, 1, 2, "EN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkDir dir;
        cfg()->reload();
        QUserPromptScript script;
        script.answerExec(c.answer);
        const int built = runLoop([&](MainWindow *w, int n) {
            if (n == 0) {
                if (c.english)
                    w->slotLanguageEn();
                else
                    w->slotLanguageZh();
                if (c.answer == 1)
                    return; // the loop ends with 1
            }
            QTimer::singleShot(0, w, &QWidget::close);
        });
        EXPECT_EQ(built, c.built);
        EXPECT_EQ(cfg()->getString("language"), c.stored);
        EXPECT_EQ(script.unanswered(), 0);
    }
}

// Files written on their own at exit that could not be kept are named in one
// box before the program ends; nothing is said when every one was kept.
TEST_F(MainLoopTest, FilesThatCouldNotBeKeptAreNamedOnceAtTheEnd)
{
    QUserFileSave::takeUnsaved();
    const int before = prompts.records().size();
    EXPECT_EQ(unsavedFilesTell(), 0);
    EXPECT_EQ(prompts.records().size(), before);
    // One save failed on a full disk and is named with the whole path and
    // the reason in the user's words; a reason of the caller's own is shown
    // as given.
    QDir().mkpath("setting");
    {
        savefault::Scope full(savefault::Fault::FullAtFirstWrite);
        ASSERT_FALSE(QUserFileSave::writeWhole("setting/USBCAN2-0-0_AdvSend.ini", "x"));
    }
    QUserFileSave::noteUnsaved("setting/USBCAN2-0-0_AdvSend.ini", QUserFileSave::lastFailure());
    QUserFileSave::noteUnsaved("setting/CANWatchUi.ini", "a reason of its own");
    prompts.answerExec(1);
    EXPECT_EQ(unsavedFilesTell(), 2);
    ASSERT_EQ(prompts.records().size(), before + 1);
    const QString text = prompts.records().last().text;
    EXPECT_TRUE(text.contains(QDir::current().absoluteFilePath("setting/USBCAN2-0-0_AdvSend.ini") + ": 磁盘空间不足"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::current().absoluteFilePath("setting/CANWatchUi.ini") + ": a reason of its own"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("No space left on device")) << text.toStdString();
    EXPECT_EQ(unsavedFilesTell(), 0) << "named once";
}

// A file that could not be read at all is told as not read and left as it
// is, never as a damaged file of which the whole parts were read.
TEST_F(MainLoopTest, AnUnreadableFileIsToldAsNotRead)
{
    damagedFilesTellInstall();
    const int before = prompts.records().size();
    prompts.answerExec(1);
    QUserFileSave::noteUnreadable("setting/TRNB702-0-1_AdvSend.ini", "Permission denied");
    QCoreApplication::processEvents();
    QUserFileSave::setDamagedListener(nullptr);
    ASSERT_EQ(prompts.records().size(), before + 1);
    const QString text = prompts.records().last().text;
    EXPECT_TRUE(text.contains(QDir::current().absoluteFilePath("setting/TRNB702-0-1_AdvSend.ini") +
                              QString::fromUtf8(">无法读取(Permission denied),未读入;未经您同意不会覆盖该文件。")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromUtf8("只读取了其中完整的部分"))) << text.toStdString();
}

// A damaged file found at a load is told once, in a box naming it.
TEST_F(MainLoopTest, ADamagedFileIsToldOnceNamingIt)
{
    damagedFilesTellInstall();
    const int before = prompts.records().size();
    prompts.answerExec(1);
    QUserFileSave::noteDamaged("setting/TRNB701Set.ini", "last line cut");
    QUserFileSave::noteDamaged("setting/TRNB701Set.ini", "last line cut");
    QCoreApplication::processEvents();
    QUserFileSave::setDamagedListener(nullptr);
    ASSERT_EQ(prompts.records().size(), before + 1);
    // Named by its whole path, not the one relative to the working folder.
    EXPECT_TRUE(prompts.records().last().text.contains(QDir::current().absoluteFilePath("setting/TRNB701Set.ini")))
        << prompts.records().last().text.toStdString();
    // It promises no more than holds: a dialog's box, a save chooser or the
    // question at exit may replace it on the user's word.
    EXPECT_TRUE(prompts.records().last().text.endsWith(
        QString::fromUtf8("只读取了其中完整的部分;未经您同意不会覆盖该文件。")))
        << prompts.records().last().text.toStdString();
}

// The window layout is written into "sys.ini" as the window goes, with
// nobody asking: when it could not be kept, the box at the end names the
// file and the layout by its label, and the old file stays as it was.
TEST_F(MainLoopTest, TheLayoutThatCouldNotBeKeptIsNamedAtTheEnd)
{
    auto *w = new MainWindow(nullptr);
    w->show();
    QApplication::processEvents();
    testsupport::dragSplitter(w->layoutGet()->splitter, -30); // the user's split
    const QByteArray old = savefault::bytesOf(cfg()->filePath());
    QUserFileSave::takeUnsaved();
    {
        savefault::Scope full(savefault::Fault::FullAtFirstWrite);
        delete w;
    }
    mwtest::flush();
    EXPECT_EQ(savefault::bytesOf(cfg()->filePath()), old);
    const int before = prompts.records().size();
    prompts.answerExec(1);
    EXPECT_GE(unsavedFilesTell(), 1);
    ASSERT_EQ(prompts.records().size(), before + 1);
    const QString text = prompts.records().last().text;
    EXPECT_TRUE(text.contains(cfg()->filePath() + ": ")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("主窗口的布局"))) << text.toStdString();
}

// The layout that could not be kept, as the window goes, in either language:
// the box (shown after the window and its translator went) is in the
// user's language, names the whole path, the setting by its label and the
// reason in the user's words, with no internal key and no system text.
TEST_F(MainLoopTest, TheExitBoxIsInTheUsersLanguage)
{
    withTranslations();
    const struct {
        const char *language;
        QString head;
        QString reason;
        QString setting;
    } cases[] = {
        {"ZH", QString::fromUtf8("以下文件未能保存:"), QString::fromUtf8(": 磁盘空间不足;未保存的设置:"),
         QString::fromUtf8("主窗口的布局")},
        {"EN", "These files could not be saved:", ": the disk is full; settings not saved: ", "Main window layout"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(cfg()->setString("language", c.language));
        auto *w = new MainWindow(nullptr);
        w->show();
        QApplication::processEvents();
        // A layout of its own, and the user's split, so that the window's
        // end has one to write.
        ASSERT_TRUE(cfg()->setByteArray("mainWindowSpliteRate", QByteArray("not this one")));
        testsupport::dragSplitter(w->layoutGet()->splitter, -30);
        QUserFileSave::takeUnsaved();
        {
            savefault::Scope full(savefault::Fault::FullAtFirstWrite);
            delete w;
        }
        mwtest::flush();
        const int before = prompts.records().size();
        prompts.answerExec(1);
        EXPECT_EQ(unsavedFilesTell(), 1);
        ASSERT_EQ(prompts.records().size(), before + 1);
        const QString all = prompts.records().last().text;
        ASSERT_TRUE(all.contains(c.head)) << all.toStdString();
        // The message from its first line on (the box's frame has texts of
        // its own before it).
        const QString text = all.mid(all.indexOf(c.head));
        EXPECT_TRUE(text.startsWith(c.head + "\n" + cfg()->filePath() + c.reason)) << text.toStdString();
        EXPECT_TRUE(text.contains(c.setting)) << text.toStdString();
        for (const char *inner : {"mainWindowSpliteRate", "No space left on device"})
            EXPECT_FALSE(text.contains(inner)) << text.toStdString();
        if (QLatin1String(c.language) == QLatin1String("EN")) {
            EXPECT_FALSE(text.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"))) << text.toStdString();
        }
    }
}

// One failed read of sys.ini at the start (an I/O error, the file whole on
// disk): the window's start-up defaults, its settings stored as it runs and
// as it goes never reach the file. At the end a box names the file, says it
// was not read whole and asks; a no keeps the file byte for byte (and names
// what was not kept), a yes writes what the user changed and keeps every
// key of the file: the language, the time format, the send and merge
// switches and the theme stay the user's.
TEST_F(MainLoopTest, ASysIniWhoseStartReadFailedIsWrittenOnlyOnTheYesAtTheEnd)
{
    const QByteArray whole("[General]\nCompany=KEM\nlanguage=EN\ntimeFormat=1\nsendAllowDis=OFF\nidMergEnable=OFF\n"
                           "styleColor=\"rgb(33,115,70)\"\n");
    // The start read failed once, or the file's last line is cut.
    for (const bool cut : {false, true})
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes at the end" : "no at the end");
        SCOPED_TRACE(cut ? "cut last line" : "start read failed");
        const QByteArray user = cut ? whole + "msgIdFor" : whole;
        TempWorkDir here;
        QDir().mkpath("setting");
        {
            QFile f("setting/sys.ini");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(user);
        }
        if (cut) {
            cfg()->reload();
            ASSERT_TRUE(QUserFileSave::isHeld(cfg()->filePath()));
        } else {
            ReadFaults faults("setting/sys.ini");
            cfg()->reload();
            ASSERT_EQ(faults.hits, 1);
        }
        QUserFileSave::takeUnsaved();
        auto *w = new MainWindow(nullptr);
        w->show();
        QApplication::processEvents();
        // The user changes the cache size, as the display settings do.
        cfg()->setInt("msgCacheSize", 5000);
        delete w;
        mwtest::flush();
        EXPECT_EQ(savefault::bytesOf(cfg()->filePath()), user) << "written over without the user's word";
        const int before = prompts.records().size();
        prompts.answerExec(yes ? 1 : 0);
        // A no is the user's word: no box then tells the settings as not
        // saved (one did).
        EXPECT_EQ(unsavedFilesTell(), 0);
        ASSERT_EQ(prompts.records().size(), before + 1) << prompts.last().text.toStdString();
        const QString asked = prompts.records().at(before).text;
        EXPECT_TRUE(asked.contains(cfg()->filePath())) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QString::fromUtf8("未能完整读取"))) << asked.toStdString();
        EXPECT_EQ(prompts.pending(), 0);
        if (!yes) {
            EXPECT_EQ(savefault::bytesOf(cfg()->filePath()), user);
            continue;
        }
        QSettings after("setting/sys.ini", QSettings::IniFormat);
        EXPECT_EQ(after.value("language").toString(), "EN");
        EXPECT_EQ(after.value("timeFormat").toString(), "1");
        EXPECT_EQ(after.value("sendAllowDis").toString(), "OFF");
        EXPECT_EQ(after.value("idMergEnable").toString(), "OFF");
        EXPECT_EQ(after.value("styleColor").toString(), "rgb(33,115,70)");
        EXPECT_EQ(after.value("msgCacheSize").toString(), "5000");
    }
    cfg()->reload();
}

// One failed read of sys.ini at the start, and a run in which the user only
// picks another theme in the display settings: the dialog's other rows
// showed the run's defaults (sent frames shown, no hardware time, a million
// frames), the DBC windows and the CANopen log took theirs for the keys
// they found empty, and
// the main window's layout was left alone. The question at the end lists
// the theme and nothing else, and a yes writes the theme and keeps every
// other value of the file.
TEST_F(MainLoopTest, AYesAtTheEndWritesOnlyWhatTheUserChangedAndListsOnlyThat)
{
    const QByteArray user("[General]\nCompany=KEM\nlanguage=ZH\nsendAllowDis=OFF\nmsgHardWareTimeEn=TRUE\n"
                          "msgCacheSize=2000\nidMergEnable=OFF\ndbcProcotolType=1\npointsVisible=TRUE\n"
                          "axisXMaxValue=30000\ndbcFdSendProcotol=1\nmainWindowSpliteRate=@ByteArray(mine)\n");
    TempWorkDir here;
    QDir().mkpath("setting");
    {
        QFile f("setting/sys.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(user);
    }
    {
        ReadFaults faults("setting/sys.ini");
        cfg()->reload();
        ASSERT_EQ(faults.hits, 1);
    }
    QUserFileSave::takeUnsaved();
    auto *w = new MainWindow(nullptr);
    w->show();
    QApplication::processEvents();
    // The DBC windows and the CANopen log take their defaults for the keys
    // they found empty.
    delete new QUserMainWindowDBC;
    delete new QUserMainWindowDBCSend;
    delete new QUserMainWindowCANopen;
    // The user picks the green theme, and nothing else.
    prompts.answerExec([](QDialog *d) {
        auto *dlg = d->findChild<QUserDlgSetting *>();
        if (!dlg || dlg->itemsGet()->size() != 7)
            return -1;
        QComboBox *theme = dlg->itemsGet()->at(6).comboBox;
        theme->setCurrentIndex(1);
        emit theme->activated(1);
        dlg->okButton()->click();
        return d->result();
    });
    w->formGet()->actionShowSet->trigger();
    delete w;
    mwtest::flush();
    ASSERT_EQ(savefault::bytesOf(cfg()->filePath()), user) << "written over without the user's word";

    const int before = prompts.records().size();
    prompts.answerExec(1);
    unsavedFilesTell();
    ASSERT_EQ(prompts.records().size(), before + 1);
    const QString asked = prompts.records().at(before).text;
    const QString listed = asked.mid(asked.indexOf(QString::fromUtf8("本次运行更改的设置")));
    EXPECT_TRUE(listed.contains(QString::fromUtf8("主题"))) << asked.toStdString();
    for (const char *left : {"布局", "语言", "显示发送帧", "硬件时间", "最大帧数", "合并相同ID", "时间格式", "DBC"})
        EXPECT_FALSE(listed.contains(QString::fromUtf8(left))) << left << ": " << asked.toStdString();

    QSettings after("setting/sys.ini", QSettings::IniFormat);
    EXPECT_EQ(after.value("styleColor").toString(), "rgb(33,115,70)");
    const struct {
        const char *key;
        const char *value;
    } kept[] = {{"language", "ZH"},       {"sendAllowDis", "OFF"},       {"msgHardWareTimeEn", "TRUE"},
                {"msgCacheSize", "2000"}, {"idMergEnable", "OFF"},       {"dbcProcotolType", "1"},
                {"pointsVisible", "TRUE"}, {"axisXMaxValue", "30000"},   {"dbcFdSendProcotol", "1"}};
    for (const auto &k : kept)
        EXPECT_EQ(after.value(k.key).toString(), QLatin1String(k.value)) << k.key;
    EXPECT_EQ(after.value("mainWindowSpliteRate").toByteArray(), QByteArray("mine"));
    // Nor does the yes write the defaults the file lacked.
    for (const char *absent : {"timeFormat", "seriesType", "pointsLabelVisible", "dbcMsgSrcAddr"})
        EXPECT_FALSE(after.contains(absent)) << absent;
    cfg()->reload();
}

// The reasons a start box gives are in the user's language, also for a file
// read before the language was known (sys.ini names it): made then in
// Chinese, told in English in an English session.
TEST_F(MainLoopTest, TheStartBoxGivesItsReasonInTheUsersLanguage)
{
    withTranslations();
    ASSERT_TRUE(cfg()->setString("language", "EN"));
    damagedFilesTellInstall();
    // Made before any translator, as at the start.
    const QString cut = QUserFileSave::damageText(QUserFileSave::Damage::LastLineCut);
    auto *w = new MainWindow(nullptr);
    const int before = prompts.records().size();
    prompts.answerExec(1);
    prompts.answerExec(1);
    QUserFileSave::noteDamaged("setting/ZhReason.ini", cut);
    QUserFileSave::noteUnreadable("setting/ZhUnread.ini", QUserFileSave::readReasonText(EACCES));
    QCoreApplication::processEvents();
    QUserFileSave::setDamagedListener(nullptr);
    delete w;
    ASSERT_EQ(prompts.records().size(), before + 2);
    const QString damaged = prompts.records().at(before).text;
    const QString notRead = prompts.records().at(before + 1).text;
    EXPECT_TRUE(damaged.contains("its last line is cut")) << damaged.toStdString();
    EXPECT_TRUE(notRead.contains("no permission to read this file")) << notRead.toStdString();
    for (const QString &text : {damaged, notRead}) {
        // The message's own line (the box's frame has texts of its own).
        const QString message = text.split('\n').filter("/setting/Zh").join('\n');
        EXPECT_FALSE(message.isEmpty()) << text.toStdString();
        EXPECT_FALSE(message.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"))) << message.toStdString();
    }
}

// The file matrix's floor for the program itself (tests/core/MatrixGolden.h):
// the start and the end with sys.ini not read whole, every box answered no,
// and the channel dialogs' OK on their file not read whole, the box after
// it answered no. What the file holds after, and whether the user was told.
TEST_F(MainLoopTest, StartEndAndDialogCellsAreNoWorseThanRecorded)
{
    golden::Table table;
    const QByteArray user("[General]\nCompany=KEM\nlanguage=EN\ntimeFormat=1\nsendAllowDis=OFF\nidMergEnable=OFF\n"
                          "msgCacheSize=2000\n");
    enum How { CutMidLine, PassingIoError, IoErrorEveryRead, AFolder };
    const struct {
        How how;
        const char *name;
    } states[] = {{CutMidLine, "cut mid-line"},
                  {PassingIoError, "an I/O error at the first read only"},
                  {IoErrorEveryRead, "an I/O error at every read"},
                  {AFolder, "a folder"}};
    auto outcome = [](const QByteArray &old, const QByteArray &now, bool told) {
        if (now == old)
            return told ? QStringLiteral("old kept, told") : QStringLiteral("old kept, not told");
        return now.endsWith('\n') ? QStringLiteral("new whole") : QStringLiteral("cut");
    };
    auto fileNow = [](const QString &path) {
        if (QFileInfo(path).isDir())
            return QByteArray("<folder>");
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    for (const auto &s : states) {
        SCOPED_TRACE(s.name);
        // sys.ini: the start, the user's one change, the end.
        {
            TempWorkDir here;
            QDir().mkpath("setting");
            const QByteArray old = s.how == CutMidLine ? user.left(user.size() - 3) : user;
            if (s.how == AFolder) {
                QDir().mkpath("setting/sys.ini");
            } else {
                QFile f("setting/sys.ini");
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(old);
            }
            const QByteArray before = fileNow("setting/sys.ini");
            QUserFileSave::takeDamaged();
            {
                ReadFaults faults("setting/sys.ini");
                faults.times = s.how == PassingIoError ? 1 : s.how == IoErrorEveryRead ? -1 : 0;
                cfg()->reload();
                auto *w = new MainWindow(nullptr);
                w->show();
                QApplication::processEvents();
                cfg()->setInt("msgCacheSize", 456);
                delete w;
                mwtest::flush();
                // Every box unanswered: a modal run of the script gives 0, no.
                const int boxes = prompts.records().size();
                unsavedFilesTell();
                const bool told = !QUserFileSave::takeDamaged().isEmpty() || prompts.records().size() > boxes;
                table.add(QStringLiteral("program | sys.ini | %1 | start and end, no to every box").arg(s.name),
                          outcome(before, fileNow("setting/sys.ini"), told));
            }
        }
        // The channel dialogs' OK.
        for (const bool classic : {false, true}) {
            if (s.how == AFolder)
                continue; // a folder: its save fails and says so, with nothing to ask
            TempWorkDir here;
            const QString file = classic ? "USBCAN2Set.ini" : "setting/TRNB701Set.ini";
            QDir().mkpath("setting");
            QByteArray whole = classic ? QByteArray("0,0,2,00,1C,0,0,0,0,00000123,FFFFF000\n")
                                       : QByteArray("BAUD_0_0_0_0_1.0Mbps(80%),5.0Mbps(75%),(60,02C00002,00800001)_0_0_0_1_0_0\n"
                                                    "FLITER_false_0x00000100_0x000001FF\nFDSUPPORT_1\n");
            const QByteArray old = s.how == CutMidLine ? whole.left(whole.size() - 3) : whole;
            {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(old);
            }
            QUserFileSave::takeDamaged();
            ReadFaults faults(QFile::encodeName(QFileInfo(file).fileName()));
            faults.times = s.how == PassingIoError ? 1 : s.how == IoErrorEveryRead ? -1 : 0;
            const int boxes = prompts.records().size();
            int r = 0;
            // The box after OK is left unanswered: no.
            auto okThenNo = [&](QDialog *d) {
                if (QPushButton *ok = d->findChild<QPushButton *>("pushButton_ok"))
                    ok->click();
                return d->result();
            };
            if (classic) {
                Usbcan2CfgDialog dlg("USBCAN2 golden");
                dlg.cfgSet("USBCAN2", QVector<QByteArray>(32, QByteArray(2, '\0')));
                prompts.answerExec(okThenNo);
                r = dlg.dialogExec();
            } else {
                QUserDlgFd2Set dlg;
                dlg.fdSupportSet(true);
                dlg.dlgInit("TRNB701", "TRNB701 golden", QVector<QVector<bool>>(32, QVector<bool>(4, false)));
                prompts.answerExec(okThenNo);
                r = dlg.dialogExec();
            }
            EXPECT_EQ(r, 1);
            const bool told = !QUserFileSave::takeDamaged().isEmpty() || prompts.records().size() > boxes + 1;
            table.add(QStringLiteral("program | %1 | %2 | OK, no to every box")
                          .arg(classic ? "USBCAN2 dialog" : "CAN FD channel dialog", s.name),
                      outcome(old, fileNow(file), told));
        }
    }
    table.finish(QStringLiteral("program | "));
    cfg()->reload();
}

// Stored values their readers refuse (sys.ini's frame count beyond what the
// tables take, a channel's basic send count and period beyond 32 bits): the
// user is told once, in one box naming each file by its whole name, the
// key and the value, when the values are read (the start, a channel
// opened); a second channel window reading them again tells nothing more;
// and the files keep the values through the run and its end. The trace
// viewer's page numbers that are none likewise when it opens. (They were
// taken as defaults with a log line only, or none, and the basic send file
// was written over with the defaults at exit.)
TEST_F(MainLoopTest, StoredValuesOutOfRangeAreToldOnceAndKept)
{
    QDir().mkpath("setting");
    cfg()->setString("msgCacheSize", "20000000");
    const QString basic = QStringLiteral("setting/USBCANFD2-0-0_BasicSend.ini");
    const QByteArray basicBytes = "reqSendCnt,4294967296,reqSendCnt4294967296\r\n"
                                  "sendTimerInterVal,1e12,sendTimerInterVal1e12\r\nstrCANID,123,strCANID123\r\n";
    {
        QFile f(basic);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(basicBytes);
    }
    cfg()->reload();
    outOfRangeTellInstall();
    struct ListenerEnd {
        ~ListenerEnd() { settingrange::setRefusedListener(nullptr); }
    } listenerEnd;

    for (int window = 0; window < 2; ++window) {
        SCOPED_TRACE(window == 0 ? "first window" : "second window");
        const int before = prompts.records().size();
        if (window == 0)
            prompts.answerExec(1);
        auto w = std::make_unique<MainWindow>(nullptr);
        auto *stub = new StubChannelDevice;
        w->devAdapterGet()->deviceReplace("USBCANFD2", stub);
        stub->openIds = QStringList{"USBCANFD2-0-0"};
        w->show();
        ASSERT_TRUE(w->devOpen("USBCANFD2"));
        QApplication::processEvents();
        QApplication::processEvents();
        if (window == 0) {
            ASSERT_EQ(prompts.records().size(), before + 1) << "one box for all";
            const QUserPromptScript::Record box = prompts.records().at(before);
            EXPECT_EQ(box.title, "警告");
            for (const QString &part :
                 {QFileInfo("setting/sys.ini").absoluteFilePath() + ": msgCacheSize = \"20000000\"",
                  QFileInfo(basic).absoluteFilePath() + ": reqSendCnt = \"4294967296\"",
                  QFileInfo(basic).absoluteFilePath() + ": sendTimerInterVal = \"1e12\"",
                  QString::fromUtf8("文件中的值保持不变")})
                EXPECT_TRUE(box.text.contains(part)) << part.toStdString() << "\n" << box.text.toStdString();
        } else {
            EXPECT_EQ(prompts.records().size(), before) << "told again: " << prompts.last().text.toStdString();
        }
        w.reset();
        mwtest::flush();
        QUserFileSave::takeUnsaved();
        EXPECT_EQ(savefault::bytesOf(basic), basicBytes);
        EXPECT_EQ(mwtest::fileValue("msgCacheSize").toString(), "20000000");
    }

    // A tool window's own file: told when the window opens, kept.
    const QByteArray watchBytes = "windowLeftTabPageIndex,x,windowLeftTabPageIndexx\r\n"
                                  "windowRightTabPageIndex,99999999999,windowRightTabPageIndex99999999999\r\n";
    {
        QFile f("setting/CANWatchUi.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(watchBytes);
    }
    const int before = prompts.records().size();
    prompts.answerExec(1);
    {
        auto viewer = std::make_unique<QUserMainWindowCANWatch>();
        QApplication::processEvents();
        QApplication::processEvents();
    }
    ASSERT_EQ(prompts.records().size(), before + 1);
    const QString told = prompts.records().at(before).text;
    const QString file = QFileInfo("setting/CANWatchUi.ini").absoluteFilePath();
    EXPECT_TRUE(told.contains(file + ": windowLeftTabPageIndex = \"x\"")) << told.toStdString();
    EXPECT_TRUE(told.contains(file + ": windowRightTabPageIndex = \"99999999999\"")) << told.toStdString();
    EXPECT_EQ(savefault::bytesOf("setting/CANWatchUi.ini"), watchBytes);
}
