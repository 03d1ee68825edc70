// How long the GUI thread is held (the longest time between two turns of
// its event loop) by the DBC analysis window with a 50 MB file of about
// 774,000 tree items (18,000 messages of 42 signals), and what the process
// keeps once the window is closed:
//  - BM_StallLoad50MB: the load until the tree is whole and drawn;
//  - BM_StallFilter50MB: typing "M", "Me", ... "Message1234" in the filter
//    and deleting it again key by key, each key with the event loop running
//    150 ms after it;
//  - BM_StallToolWindowOpen: opening one more tool window (a DBC window with
//    its ribbon) beside the main window, the loaded window and 8 windows of
//    300 widgets each;
//  - BM_StallClose50MB, BM_StallSendClose50MB: closing the analysis window
//    and the send window holding the file, the tree whole; the figure runs
//    from the close until 2 s after the window has gone (so that deleting
//    the items after it, where the program does so, counts as well);
//    items_deleted_s is how long until the last of them went;
//  - BM_MemoryAfterClose: the process's memory before a window opens, after
//    three loads of the file in it, and once it is closed.
// A heartbeat timer of 1 ms on the GUI thread stamps each turn; the figure is
// the longest gap, counted from the moment the action starts; BM_StallIdle
// gives what an idle loop shows on the machine as loaded at the time. The
// idle and close benchmarks give the longest CPU time the GUI thread spent
// between two turns beside it (longest_stall_cpu_ms), which the other
// processes of a loaded machine leave alone.
//   bench_dbc --benchmark_filter='Stall|Memory'
//   bench_dbc --benchmark_filter='Close50MB'
// The program builds against older trees as well (it uses the window's
// public slots only), so that figures can be taken side by side.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench/support/BenchHeartbeat.h"
#include "core/QUserSysCfg.h"
#include "dbc/QUserMainWindowDBC.h"
#include "dbc/QUserMainWindowDBCSend.h"
#include "tests/support/QUserPromptScript.h"
#include "widgets/QRibbon.h"
#include "widgets/QUserTreeWidget.h"

#if __has_include("dbc/DbcMsgTreeBuilder.h")
#include "dbc/DbcMsgTreeBuilder.h"
#define BENCH_TREE_BUILDER 1
#endif
#if __has_include("dbc/DbcItemDisposal.h")
#include "dbc/DbcItemDisposal.h"
#define BENCH_ITEM_DISPOSAL 1
#endif

namespace {

const int kMessages = 18000;
const int kSignals = 42;

double rssMiB()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// A working directory of its own for the settings files and the DBC file.
QString &stallDir()
{
    static QTemporaryDir dir;
    static QString path = dir.path();
    static bool entered = QDir::setCurrent(path);
    (void)entered;
    return path;
}

// 18,000 messages of 42 one-bit signals, about 50 MB.
QString bigDbcPath()
{
    const QString path = stallDir() + QStringLiteral("/stall_50mb.dbc");
    if (QFile::exists(path))
        return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    QByteArray text = "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU\n\n";
    for (int m = 0; m < kMessages; ++m) {
        const QByteArray name = "Message" + QByteArray::number(m);
        text += "BO_ " + QByteArray::number(0x80000000u | quint32(0x100000 + m)) + " " + name + ": 8 ECU\n";
        for (int s = 0; s < kSignals; ++s)
            text += " SG_ " + name + "_Signal" + QByteArray::number(s) + " : " + QByteArray::number(s)
                + "|1@1+ (0.5,-10) [-1000|1000] \"km/h\" ECU\n";
        text += "\n";
        if (text.size() > (8 << 20)) {
            f.write(text);
            text.clear();
        }
    }
    f.write(text);
    return path;
}

using benchstall::Heartbeat;

// Turns the event loop for ms (or until pred holds, then ms more).
bool spin(int ms, const std::function<bool()> &pred = nullptr, int giveUpMs = 300000)
{
    QElapsedTimer t;
    t.start();
    if (pred) {
        while (!pred()) {
            if (t.elapsed() > giveUpMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        t.restart();
    }
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

bool treeWhole(QUserMainWindowDBC *w, int shown)
{
#ifdef BENCH_TREE_BUILDER
    if (w->msgTreeBuilder() && w->msgTreeBuilder()->busy())
        return false;
#endif
    return w->msgTree()->topLevelItemCount() == shown;
}

// Loads through the window as a user does; the progress dialog's loop is
// the event loop turning until the job has ended.
int load(QUserMainWindowDBC *w, const QString &path)
{
    QUserPromptScript prompts;
    prompts.answerExec([w](QDialog *) {
        QElapsedTimer t;
        t.start();
        while (w->isLoadJobRunning() && t.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return 0;
    });
    prompts.answerExec(1);
    return w->dbcFileLoad(path);
}

std::unique_ptr<QUserMainWindowDBC> openWindow()
{
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->resize(1400, 900);
    w->show();
    spin(50);
    return w;
}

// The floor: the longest gap of an idle event loop over two seconds, what
// the machine's load alone (other processes taking the CPU) gives.
void BM_StallIdle(benchmark::State &state)
{
    double worst = 0, worstCpu = 0;
    for (auto _ : state) {
        Heartbeat hb;
        hb.start();
        spin(2000);
        const double ms = hb.stopMs();
        worst = std::max(worst, ms);
        worstCpu = std::max(worstCpu, hb.cpuMs());
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["longest_stall_ms"] = worst;
    state.counters["longest_stall_cpu_ms"] = worstCpu;
}

void BM_StallLoad50MB(benchmark::State &state)
{
    const QString path = bigDbcPath();
    double worst = 0, wholeS = 0;
    for (auto _ : state) {
        auto w = openWindow();
        Heartbeat hb;
        QElapsedTimer t;
        hb.start();
        t.start();
        if (load(w.get(), path) != 1 || !spin(300, [&] { return treeWhole(w.get(), kMessages); })) {
            state.SkipWithError("the tree was not filled");
            return;
        }
        wholeS = double(t.nsecsElapsed() - 300e6) / 1e9;
        const double ms = hb.stopMs();
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["longest_stall_ms"] = worst;
    state.counters["load_to_whole_tree_s"] = wholeS;
}

void BM_StallFilter50MB(benchmark::State &state)
{
    const QString path = bigDbcPath();
    auto w = openWindow();
    if (load(w.get(), path) != 1 || !spin(100, [&] { return treeWhole(w.get(), kMessages); })) {
        state.SkipWithError("the tree was not filled");
        return;
    }
    const QString typed = QStringLiteral("Message1234");
    double worst = 0;
    int keys = 0;
    for (auto _ : state) {
        Heartbeat hb;
        hb.start();
        // Each key as the event loop delivers it, then 150 ms of loop.
        auto key = [&](const QString &text) {
            QTimer::singleShot(0, w.get(), [&w, text] { w->filterEdit()->setText(text); });
            spin(150);
            ++keys;
        };
        for (int i = 1; i <= typed.size(); ++i)
            key(typed.left(i));
        for (int i = typed.size() - 1; i >= 0; --i)
            key(typed.left(i));
        spin(0, [&] { return treeWhole(w.get(), kMessages); });
        const double ms = hb.stopMs();
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["longest_stall_ms"] = worst;
    state.counters["keys"] = keys;
}

QRibbonOptions toolRibbon(const QString &title)
{
    QRibbonOptions o;
    o.title = title;
    o.iconPath = QStringLiteral(":/res/chart.png");
    o.showStyleButton = false;
    return o;
}

// A window of 300 widgets under the theme.
std::unique_ptr<QMainWindow> fillerWindow(int n)
{
    std::unique_ptr<QMainWindow> w(new QMainWindow);
    w->menuBar()->addMenu(QStringLiteral("Menu"))->addAction(QStringLiteral("Action"));
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    for (int i = 0; i < 100; ++i) {
        layout->addWidget(new QLabel(QStringLiteral("label %1").arg(i)));
        layout->addWidget(new QPushButton(QStringLiteral("button %1").arg(i)));
        layout->addWidget(new QLineEdit(QStringLiteral("edit %1").arg(i)));
    }
    w->setCentralWidget(central);
    QRibbon::install(w.get(), toolRibbon(QStringLiteral("filler %1").arg(n)));
    w->show();
    return w;
}

void BM_StallToolWindowOpen(benchmark::State &state)
{
    const QString path = bigDbcPath();
    std::unique_ptr<QMainWindow> main(new QMainWindow);
    main->menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Open"));
    QRibbonOptions mainOptions;
    mainOptions.title = QStringLiteral("main");
    QRibbon::install(main.get(), mainOptions);
    main->resize(1400, 900);
    main->show();
    auto loaded = openWindow();
    QRibbon::install(loaded.get(), toolRibbon(loaded->windowTitle()));
    if (load(loaded.get(), path) != 1 || !spin(100, [&] { return treeWhole(loaded.get(), kMessages); })) {
        state.SkipWithError("the tree was not filled");
        return;
    }
    std::vector<std::unique_ptr<QMainWindow>> fillers;
    for (int i = 0; i < 8; ++i)
        fillers.push_back(fillerWindow(i));
    spin(200);
    double worst = 0;
    for (auto _ : state) {
        Heartbeat hb;
        hb.start();
        std::unique_ptr<QUserMainWindowDBC> opened;
        QTimer::singleShot(0, [&opened] {
            opened.reset(new QUserMainWindowDBC);
            opened->setAttribute(Qt::WA_DeleteOnClose, false);
            QRibbon::install(opened.get(), toolRibbon(opened->windowTitle()));
            opened->show();
        });
        spin(300);
        const double ms = hb.stopMs();
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1e3);
        opened.reset();
        spin(50);
    }
    state.counters["longest_stall_ms"] = worst;
    state.counters["app_widgets"] = QApplication::allWidgets().size();
}

// The items of closed windows still to be deleted (0 where the program
// deletes them as the window closes).
size_t itemsWaiting()
{
#ifdef BENCH_ITEM_DISPOSAL
    return DbcItemDisposal::pending();
#else
    return 0;
#endif
}

// Closes the window on a turn of the event loop and runs the loop for 2 s
// after; the longest stall of that (its CPU time in cpuMs), and when the
// last item went.
template <class Window>
double closeStall(std::unique_ptr<Window> &w, double &deletedS, double &cpuMs)
{
    Heartbeat hb;
    QElapsedTimer t;
    hb.start();
    t.start();
    QTimer::singleShot(0, [&w] {
        w->close();
        w.reset();
    });
    spin(0, [&] { return !w; });
    spin(0, [] { return itemsWaiting() == 0; });
    deletedS = double(t.nsecsElapsed()) / 1e9;
    spin(2000);
    const double ms = hb.stopMs();
    cpuMs = hb.cpuMs();
    return ms;
}

// Closes windows that openLoaded gives with the file loaded and the tree
// whole (null where it could not be), one an iteration.
template <class Window>
void closeBench(benchmark::State &state, const std::function<std::unique_ptr<Window>()> &openLoaded)
{
    double worst = 0, worstCpu = 0, deletedS = 0;
    for (auto _ : state) {
        std::unique_ptr<Window> w = openLoaded();
        if (!w) {
            state.SkipWithError("the tree was not filled");
            return;
        }
        double cpuMs = 0;
        const double ms = closeStall(w, deletedS, cpuMs);
        worst = std::max(worst, ms);
        worstCpu = std::max(worstCpu, cpuMs);
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["longest_stall_ms"] = worst;
    state.counters["longest_stall_cpu_ms"] = worstCpu;
    state.counters["items_deleted_s"] = deletedS;
}

void BM_StallClose50MB(benchmark::State &state)
{
    const QString path = bigDbcPath();
    closeBench<QUserMainWindowDBC>(state, [&]() -> std::unique_ptr<QUserMainWindowDBC> {
        auto w = openWindow();
        if (load(w.get(), path) != 1 || !spin(300, [&] { return treeWhole(w.get(), kMessages); }))
            return nullptr;
        return w;
    });
}

void BM_StallSendClose50MB(benchmark::State &state)
{
    const QString path = bigDbcPath();
    closeBench<QUserMainWindowDBCSend>(state, [&]() -> std::unique_ptr<QUserMainWindowDBCSend> {
        std::unique_ptr<QUserMainWindowDBCSend> w(new QUserMainWindowDBCSend);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->resize(1400, 900);
        w->show();
        spin(50);
        QUserPromptScript prompts;
        // The progress dialog's loop runs until the job closes it.
        prompts.answerExec([](QDialog *d) {
            auto *pd = qobject_cast<QProgressDialog *>(d);
            QElapsedTimer t;
            t.start();
            while (pd && !pd->wasCanceled() && t.elapsed() < 600000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return 0;
        });
        const bool loaded = w->dbcFileLoad(path) == 0;
        auto whole = [&] {
#ifdef BENCH_TREE_BUILDER
            if (w->fileMsgTreeBuilder() && w->fileMsgTreeBuilder()->busy())
                return false;
#endif
            return w->fileMsgTree()->topLevelItemCount() == kMessages;
        };
        if (!loaded || !spin(300, whole))
            return nullptr;
        return w;
    });
}

void BM_MemoryAfterClose(benchmark::State &state)
{
    const QString path = bigDbcPath();
    // First-use costs (the library bound, Qt's caches) are paid once first.
    openWindow().reset();
    spin(100);
    double before = 0, loaded = 0, closed = 0, trimmed = 0;
    for (auto _ : state) {
        before = rssMiB();
        auto w = openWindow();
        for (int k = 0; k < 3; ++k)
            if (load(w.get(), path) != 1 || !spin(100, [&] { return treeWhole(w.get(), kMessages); })) {
                state.SkipWithError("the tree was not filled");
                return;
            }
        loaded = rssMiB();
        w->close();
        w.reset();
        spin(500);
        closed = rssMiB();
#if defined(__GLIBC__)
        // What the allocator holds free but did not give back.
        malloc_trim(0);
        trimmed = rssMiB();
#endif
        state.SetIterationTime(1);
    }
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_after_3_loads_MiB"] = loaded;
    state.counters["rss_after_close_MiB"] = closed;
    state.counters["rss_after_close_and_trim_MiB"] = trimmed;
}

} // namespace

BENCHMARK(BM_StallIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallLoad50MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallFilter50MB)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallToolWindowOpen)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallClose50MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallSendClose50MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryAfterClose)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
