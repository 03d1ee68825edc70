// Orvane's program entry: no command-line argument is read.

#include "core/QUserLogHandler.h"
#include "mainwindow/MainLoop.h"
#include "mainwindow/MainWindow.h"
#include "traffic/QUserRecordWriter.h"

#include <QApplication>
#include <QTimer>

#include <chrono>

namespace {

// The window's close asks the user about recordings still being written
// (wait or give up, QUserRecordDrain); this is the last bound for writers
// that only a window destroyed some other way left running. What is then
// still unwritten is named in the log.
constexpr std::chrono::seconds kRecordWritersExitWait{5};

// Test-only: ORVANE_SMOKE_CLOSE_MS=<ms> closes each main window that long
// after it was built, as the user's close would (the smoke script of the
// run command uses it). Never set in normal use.
int smokeCloseMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ORVANE_SMOKE_CLOSE_MS", &ok);
    return ok && ms > 0 ? ms : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication *app = new QApplication(argc, argv);
    QUserLogHandler::instance().installMessageHandler();

    damagedFilesTellInstall();
    outOfRangeTellInstall();
    leftoversSweep();
    const int closeMs = smokeCloseMs();
    mainWindowLoop(
        [closeMs]() -> QWidget * {
            MainWindow *w = new MainWindow(nullptr);
            if (closeMs)
                QTimer::singleShot(closeMs, w, &QWidget::close);
            return w;
        },
        [](QWidget *) { return QApplication::exec(); });

    QUserRecordWriter::finishAll(kRecordWritersExitWait);
    // Settings written as the windows went with nobody asking: what could not
    // be kept is named before the program ends, or the next start would
    // silently show old ones.
    unsavedFilesTell();
    delete app;
    return 0;
}
