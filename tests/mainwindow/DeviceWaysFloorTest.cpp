// The floor of the ways a device comes and goes: on the real window with a
// simulated two-channel adapter, the user changes the send settings of both
// channels, the adapter goes and comes back (unplugged, opened again), its
// tabs close, the language is switched, the program ends, in many orders,
// and the user edits again somewhere in between. At the end each channel's
// files hold what the user left, byte for byte:
//  - channel 0, basic settings: a value changed before (the identifier) and
//    one changed after (the period);
//  - channel 1, basic settings: the identifier and the period changed
//    before and set back after: the file as it was;
//  - channel 0, send list: a row added before, a row of the file deleted
//    after;
//  - channel 1, send list: a row added before and deleted after: the file
//    as it was.
// Beside the ways a device goes, the same edits with no way in between (the
// healthy input), and a table of every cell's outcome on failure.

#include "tests/mainwindow/MainWindowTestEnv.h"

#include "tests/devices/SimHarness.h"
#include "tests/mainwindow/DeviceOpenAnswer.h"
#include "tests/support/SendFileBytes.h"
#include "tests/support/WaitUntil.h"
#include "core/QUserDevId.h"
#include "core/QUserFileSave.h"
#include "devices/QUserDeviceAdapter.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowForm.h"
#include "mainwindow/QUserMainWindowLayout.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>

#include <functional>
#include <iostream>
#include <memory>

namespace {

const char *kTopology = "adapter USBCAN2 name=C\nbus cb nominal=500000\nattach C 0 cb\nattach C 1 cb\n";
const QString kCh0 = QStringLiteral("USBCAN2-0-0");
const QString kCh1 = QStringLiteral("USBCAN2-0-1");

using namespace sendfiles;

QString basicOf(const QString &id) { return QStringLiteral("setting/%1_BasicSend.ini").arg(id); }
QString listOf(const QString &id) { return QStringLiteral("setting/%1_AdvSend.ini").arg(id); }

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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// One step of a cell.
enum Step {
    Unplug,   // the adapter is pulled out (its tabs go on)
    Reopen,   // the adapter is there (plugged back) and opened from the menu
    TabClose, // the tabs of both channels are closed
    Language, // the language is switched (the window is built again)
    Exit,     // the program ends (and starts again for what follows)
    Edit,     // the user's second edit
};

const char *stepName(Step s)
{
    switch (s) {
    case Unplug: return "unplug";
    case Reopen: return "reopen";
    case TabClose: return "tab close";
    case Language: return "language";
    case Exit: return "exit";
    case Edit: return "EDIT";
    }
    return "?";
}

struct Cell {
    std::vector<Step> steps; // after the first edit; an exit ends every cell
};

} // namespace

class DeviceWaysFloorTest : public MainWindowEnv
{
protected:
    void SetUp() override
    {
        MainWindowEnv::SetUp();
        if (!QFileInfo::exists(QString::fromStdString(peer::binDir()) + "/libkemusb.so"))
            GTEST_SKIP() << "libkemusb.so not built";
        withTranslations();
        cfg()->setString("idMergEnable", "OFF");
    }
    void TearDown() override
    {
        w.reset();
        mwtest::flush();
        qunsetenv("KEMUSB_BACKEND");
        qunsetenv("KEMUSB_SIM_CONFIG");
    }

    // The adapter from the device menu, every channel.
    bool openAdapter()
    {
        QStringList models{QStringLiteral("USBCAN2-A")};
        prompts.answerExec([models](QDialog *d) mutable {
            int r = 0;
            return mwtest::answerDeviceOpen(d, models, &r) ? r : 0;
        });
        prompts.answerExec([](QDialog *d) {
            QStringList none;
            int r = 0;
            return mwtest::answerDeviceOpen(d, none, &r) ? r : 0;
        });
        w->formGet()->actDevCAN->trigger();
        return prompts.unanswered() == 0 && prompts.pending() == 0 && w->devAdapterGet()->sendable(kCh0)
               && w->devAdapterGet()->sendable(kCh1);
    }
    int tabOf(const QString &id) const
    {
        const QTabWidget *tabs = w->layoutGet()->tabDataShow;
        for (int i = 0; i < tabs->count(); ++i)
            if (parseDevIdText(tabs->tabText(i)) == id)
                return i;
        return -1;
    }
    // A window is built (Chinese unless the language was switched).
    void start() { w.reset(new MainWindow); }
    // The window goes as the program's loop lets it go.
    void end(bool viaClose)
    {
        if (viaClose) {
            EXPECT_TRUE(w->close());
        }
        w.reset();
        mwtest::flush();
    }

    QUserSendTask basic(const QString &id)
    {
        QUserSendTask t;
        EXPECT_TRUE(w->devAdapterGet()->basicSendParaGet(id, t));
        return t;
    }
    void basicSet(const QString &id, const char *canId, int64_t period)
    {
        QUserSendTask t = basic(id);
        if (canId)
            t.msg.idText = QString::fromLatin1(canId);
        if (period >= 0)
            t.period = period;
        w->devAdapterGet()->basicSendParaSet(id, t);
    }
    QUserSendTask list(const QString &id)
    {
        QUserSendTask t;
        EXPECT_TRUE(w->devAdapterGet()->advanceSendParaGet(id, t));
        return t;
    }
    void rowAdd(const QString &id)
    {
        QUserSendTask t = list(id);
        QUserCanMsg added(QStringLiteral("00000103"), false, false, QStringLiteral("2"), QStringLiteral("C3D4"));
        added.auxText2 = QStringLiteral("added");
        added.rowEnable = 1;
        t.msgList.append(added);
        w->devAdapterGet()->advanceSendParaSet(id, t);
    }
    void rowDelete(const QString &id, const QString &comment)
    {
        QUserSendTask t = list(id);
        for (int i = 0; i < t.msgList.size(); ++i)
            if (t.msgList.at(i).auxText2 == comment) {
                t.msgList.removeAt(i);
                break;
            }
        w->devAdapterGet()->advanceSendParaSet(id, t);
    }

    void firstEdit()
    {
        basicSet(kCh0, "00000456", -1);
        basicSet(kCh1, "00000456", 50);
        rowAdd(kCh0);
        rowAdd(kCh1);
    }
    void secondEdit()
    {
        basicSet(kCh0, nullptr, 50);
        basicSet(kCh1, "00000123", 1000);
        rowDelete(kCh0, QStringLiteral("first"));
        rowDelete(kCh1, QStringLiteral("added"));
    }

    // Runs one cell from seeded files; the outcome per file ("kept" or what
    // the file holds instead), in the order of files().
    QStringList runCell(const Cell &c, sim::Controls &ctl, QString *trouble);

    static QStringList files() { return {basicOf(kCh0), basicOf(kCh1), listOf(kCh0), listOf(kCh1)}; }
    static QList<QByteArray> expected()
    {
        return {basicFile("00000456", "50"), basicFile("00000123", "1000"), kListHead + kAdded + kSecond,
                kListHead + kFirst + kSecond};
    }

    std::unique_ptr<MainWindow> w;
};

QStringList DeviceWaysFloorTest::runCell(const Cell &c, sim::Controls &ctl, QString *trouble)
{
    auto fail = [trouble](const QString &why) {
        if (trouble->isEmpty())
            *trouble = why;
    };
    cfg()->setString("language", "ZH");
    writeBytes(basicOf(kCh0), basicFile("00000123", "1000"));
    writeBytes(basicOf(kCh1), basicFile("00000123", "1000"));
    writeBytes(listOf(kCh0), kListHead + kFirst + kSecond);
    writeBytes(listOf(kCh1), kListHead + kFirst + kSecond);
    QUserFileSave::takeUnsaved();
    ctl.replug("C");
    start();
    if (!openAdapter())
        fail("the adapter did not open at the start");
    firstEdit();
    bool plugged = true;
    bool open = true;   // the channels are in the window (tabs)
    bool window = true; // a window is up
    for (Step s : c.steps) {
        switch (s) {
        case Unplug: {
            const int boxes = prompts.records().size();
            prompts.answerExec(1);
            ctl.unplug("C");
            plugged = false;
            if (!testsupport::waitUntil([&] { return prompts.records().size() > boxes; }))
                fail("no box for the unplug");
            break;
        }
        case Reopen:
            if (!plugged) {
                ctl.replug("C");
                plugged = true;
            }
            if (!window) {
                start();
                window = true;
            }
            if (!openAdapter())
                fail("the adapter did not open again");
            open = true;
            break;
        case TabClose:
            for (const QString &id : {kCh0, kCh1}) {
                const int i = tabOf(id);
                if (i < 0)
                    fail("no tab to close");
                else
                    w->soltTabDataShowClose(i);
            }
            if (tabOf(kCh0) >= 0 || tabOf(kCh1) >= 0)
                fail("a tab did not close");
            open = false;
            break;
        case Language:
            prompts.answerExec(1); // "重启生效,确定切换语言?"
            w->slotLanguageEn();
            end(false);
            window = false;
            open = false;
            break;
        case Exit:
            end(true);
            window = false;
            open = false;
            break;
        case Edit:
            if (!window || !open)
                fail("an edit with no channel in the window");
            else
                secondEdit();
            break;
        }
    }
    if (window)
        end(true);
    if (prompts.unanswered() != 0 || prompts.pending() != 0)
        fail(QStringLiteral("a box unanswered or not asked: %1").arg(prompts.last().text));
    const QStringList notes = QUserFileSave::takeUnsaved();
    if (!notes.isEmpty())
        fail("told as not saved: " + notes.join(" | "));
    QStringList out;
    const QStringList f = files();
    const QList<QByteArray> want = expected();
    for (int i = 0; i < f.size(); ++i) {
        const QByteArray now = bytesOf(f.at(i));
        out << (now == want.at(i) ? QStringLiteral("kept") : QString::fromUtf8(QByteArray(now).replace("\r\n", "|")));
    }
    if (!plugged)
        ctl.replug("C");
    return out;
}

// Every order of the ways below, with the second edit where a user can
// make it (the channel's tab is there, its adapter there or not).
TEST_F(DeviceWaysFloorTest, WhatTheUserLeftIsInTheFilesWhateverWayTheDeviceTook)
{
    sim::environment(kTopology);
    sim::Controls ctl;
    ASSERT_TRUE(ctl.ok()) << "test build of kemusb missing";
    ASSERT_EQ(ctl.configure(kTopology), 1);
    const std::vector<Cell> cells = {
        // The healthy input: no way in between.
        {{Edit}},
        {{Edit, TabClose}},
        {{Edit, Language}},
        // Ways that end or restart the channel before the second edit.
        {{TabClose, Reopen, Edit}},
        {{Language, Reopen, Edit}},
        {{Exit, Reopen, Edit}},
        // The adapter goes and comes back.
        {{Unplug, Reopen, Edit}},
        {{Unplug, Reopen, Edit, TabClose}},
        {{Unplug, Reopen, Edit, Language}},
        {{Unplug, Edit, Reopen}},
        {{Unplug, Edit}},
        {{Unplug, Edit, TabClose}},
        {{Unplug, Edit, Language}},
        {{Unplug, Reopen, Unplug, Reopen, Edit}},
        {{Unplug, Reopen, Edit, Unplug, Reopen}},
        {{Unplug, Reopen, Edit, Unplug}},
        {{Unplug, Reopen, TabClose, Reopen, Edit}},
        {{Unplug, TabClose, Reopen, Edit}},
        {{Unplug, Language, Reopen, Edit}},
        {{Unplug, Reopen, Language, Reopen, Edit}},
        {{Unplug, Reopen, Exit, Reopen, Edit}},
        {{TabClose, Reopen, Unplug, Reopen, Edit}},
        {{Language, Reopen, Unplug, Reopen, Edit, TabClose}},
    };
    const char *what[] = {"ch0 basic: changed", "ch1 basic: set back", "ch0 list: row added, row deleted",
                          "ch1 list: row added, deleted again"};
    QElapsedTimer clock;
    clock.start();
    int lost = 0;
    std::string table;
    for (const Cell &c : cells) {
        QStringList names;
        for (Step s : c.steps)
            names << stepName(s);
        const QString cellName = "edit, " + names.join(", ") + ", exit";
        SCOPED_TRACE(cellName.toStdString());
        QString trouble;
        const QStringList out = runCell(c, ctl, &trouble);
        EXPECT_TRUE(trouble.isEmpty()) << trouble.toStdString();
        for (int i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out.at(i), "kept") << what[i];
            if (out.at(i) != QLatin1String("kept"))
                ++lost;
            table += "| " + cellName.toStdString() + " | " + what[i] + " | "
                     + (out.at(i) == QLatin1String("kept") ? "kept" : "LOST: " + out.at(i).toStdString()) + " |\n";
        }
    }
    std::cout << "device ways floor: " << cells.size() * 4 << " cells, " << lost << " lost, " << clock.elapsed()
              << " ms\n";
    if (lost || qEnvironmentVariableIsSet("ORVANE_FLOOR_TABLE"))
        std::cout << table;
}

// The five cases of a setting changed before an unplug and set back after
// the reopen, each alone on channel 0: the file at the end is the file of
// the start, byte for byte.
TEST_F(DeviceWaysFloorTest, ASettingSetBackAfterAnUnplugAndAReopenIsWritten)
{
    sim::environment(kTopology);
    sim::Controls ctl;
    ASSERT_TRUE(ctl.ok()) << "test build of kemusb missing";
    ASSERT_EQ(ctl.configure(kTopology), 1);
    const QByteArray basicStart = basicFile("00000123", "1000");
    const QByteArray listStart = kListHead + kFirst + kSecond;
    struct Case {
        const char *name;
        bool list;
        std::function<void()> change, setBack;
    } const cases[] = {
        {"basic identifier 123 -> 456 -> 123", false, [&] { basicSet(kCh0, "00000456", -1); },
         [&] { basicSet(kCh0, "00000123", -1); }},
        {"basic period 1000 -> 50 -> 1000", false, [&] { basicSet(kCh0, nullptr, 50); },
         [&] { basicSet(kCh0, nullptr, 1000); }},
        {"basic data changed and set back", false,
         [&] {
             QUserSendTask t = basic(kCh0);
             t.msg.dataText = QStringLiteral("55 66 77 88");
             w->devAdapterGet()->basicSendParaSet(kCh0, t);
         },
         [&] {
             QUserSendTask t = basic(kCh0);
             t.msg.dataText = QStringLiteral("11 22 33 44");
             w->devAdapterGet()->basicSendParaSet(kCh0, t);
         }},
        {"list row added, deleted", true, [&] { rowAdd(kCh0); }, [&] { rowDelete(kCh0, QStringLiteral("added")); }},
        {"list period 1000 -> 500 -> 1000", true,
         [&] {
             QUserSendTask t = list(kCh0);
             t.period = 500;
             w->devAdapterGet()->advanceSendParaSet(kCh0, t);
         },
         [&] {
             QUserSendTask t = list(kCh0);
             t.period = 1000;
             w->devAdapterGet()->advanceSendParaSet(kCh0, t);
         }},
    };
    int lost = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cfg()->setString("language", "ZH");
        writeBytes(basicOf(kCh0), basicStart);
        writeBytes(listOf(kCh0), listStart);
        QUserFileSave::takeUnsaved();
        start();
        ASSERT_TRUE(openAdapter());
        c.change();
        const int boxes = prompts.records().size();
        prompts.answerExec(1);
        ASSERT_EQ(ctl.unplug("C"), 1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return prompts.records().size() > boxes; }));
        ASSERT_EQ(ctl.replug("C"), 1);
        ASSERT_TRUE(openAdapter());
        c.setBack();
        end(true);
        EXPECT_EQ(prompts.unanswered(), 0);
        EXPECT_TRUE(QUserFileSave::takeUnsaved().isEmpty());
        const QByteArray now = bytesOf(c.list ? listOf(kCh0) : basicOf(kCh0));
        const bool kept = now == (c.list ? listStart : basicStart);
        EXPECT_TRUE(kept) << now.toStdString();
        lost += kept ? 0 : 1;
        EXPECT_EQ(bytesOf(c.list ? basicOf(kCh0) : listOf(kCh0)), c.list ? basicStart : listStart)
            << "the other file was written";
    }
    std::cout << "set back after an unplug and a reopen: " << lost << " of 5 lost\n";
}
