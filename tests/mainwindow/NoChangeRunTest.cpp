// One run of the program in which the user changes nothing: the main window
// is built in the working folder named by ORVANE_NOCHANGE_HOME, both
// simulated adapters are opened through the real selection and channel
// dialogs (every channel, the dialogs' OK), the trace viewer and the
// CANopen window are opened, the traffic runs for a moment,
// the window is closed and the end's notice is given, as the program's main
// does. scripts/nochange_runs.sh runs it again and again in one folder, each
// run a process of its own (so with a hash order of its own), and compares
// every settings file before and after each run. Without the variable the
// child skips; it runs only when started on purpose.

#include "tests/mainwindow/MainWindowTestEnv.h"
#include "tests/mainwindow/DeviceOpenAnswer.h"

#include "devices/QKemLib.h"
#include "mainwindow/MainLoop.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowForm.h"
#include "mainwindow/QUserMainWindowLayout.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>

#include <cstdio>

namespace {

// The model in the selection dialog, then every channel with OK in the
// channel dialog; any other box is counted and answered with its default.
class OpenPrompt : public QUserPromptScript
{
public:
    QStringList models = {"USBCANFD2", "USBCAN2-A"};
    int exec(QDialog *dlg) override
    {
        if (!dlg)
            return 0;
        int result = 0;
        if (mwtest::answerDeviceOpen(dlg, models, &result))
            return result;
        others << labelTexts(dlg).replace('\n', ' ');
        return 0;
    }
    QStringList others;
};

} // namespace

TEST(NoChangeRun, DISABLED_OpenBothAdaptersAndExit)
{
    const QString home = QString::fromLocal8Bit(qgetenv("ORVANE_NOCHANGE_HOME"));
    if (home.isEmpty())
        GTEST_SKIP() << "ORVANE_NOCHANGE_HOME names the working folder";
    ASSERT_TRUE(QDir::setCurrent(home));
    QUserSysCfg::instance()->reload();
    QKemLib::setPathOverride(QString());
    OpenPrompt prompts;
    int tabs = 0;
    int tools = 0;
    {
        MainWindow w;
        w.show();
        w.formGet()->actDevCAN->trigger();
        w.formGet()->actDevCAN->trigger();
        tabs = w.layoutGet()->tabDataShow->count() - 1;
        // The trace viewer and the CANopen window, with their own files.
        w.soltCANwatch();
        w.soltCANopenAnalysis();
        tools = w.toolWindowCount();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 500)
            QTest::qWait(10);
        w.close();
    }
    mwtest::flush();
    const int unsaved = unsavedFilesTell();
    std::printf("data tabs: %d, tool windows: %d, files named as not saved: %d, other boxes: %d\n", tabs, tools,
                unsaved, int(prompts.others.size()));
    for (const QString &o : prompts.others)
        std::printf("box: %s\n", o.toUtf8().constData());
    EXPECT_EQ(tabs, 4);
    EXPECT_EQ(tools, 2);
}
