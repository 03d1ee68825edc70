// The longest time the GUI thread's event loop was away: a heartbeat timer
// of 1 ms stamps each turn; the figure is the longest gap from start() on.
// Beside it the longest CPU time the GUI thread spent between two turns: on
// a machine others load, a gap also holds the time the thread waited for a
// core, which the CPU time leaves out (and time the thread slept or waited
// for the disk, which it leaves out as well: read both).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace benchstall {

struct Heartbeat {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 lastCpu = 0;
    qint64 longestCpu = 0;
    Heartbeat()
    {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { beat(); });
    }
    // The CPU time of the calling thread (the GUI thread, where the timer
    // fires), in nanoseconds.
    static qint64 threadCpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    void beat()
    {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        const qint64 cpu = threadCpuNs();
        longestCpu = std::max(longestCpu, cpu - lastCpu);
        lastCpu = cpu;
    }
    void start()
    {
        clock.start();
        last = 0;
        longest = 0;
        lastCpu = threadCpuNs();
        longestCpu = 0;
        timer.start();
    }
    double stopMs()
    {
        beat();
        timer.stop();
        return double(longest) / 1e6;
    }
    // After stopMs(): the longest CPU time between two turns.
    double cpuMs() const { return double(longestCpu) / 1e6; }
};

} // namespace benchstall
