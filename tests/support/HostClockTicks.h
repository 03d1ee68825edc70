#pragma once
// The platform's tick clock (platform/PlatTicks.h) following a host clock
// that a test controls (ManualHostClock.h): the senders pace on the tick
// clock, so a test that moves or holds its host clock moves or holds their
// schedules with it. Reads of the ticks are reads of that host clock (a
// ManualHostClock counts them).
//
// The host clock must stay alive as long as the ticks are installed; every
// clock installed through QUserHostClock::install does.
//
// It counts the reads made on one thread the test names (a sender's): a
// sender polls the tick clock once a turn of its loop, so a count that has
// grown tells that its loop has turned.

#include "core/QUserHostClock.h"
#include "platform/PlatTicks.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <thread>

namespace testsupport {

class HostClockTicks final : public plat::TickSource
{
public:
    explicit HostClockTicks(QUserHostClock &clock) : clock_(clock), base_(clock.nowMs()) {}

    // From a day's worth of milliseconds on, so that no tick reads as 0.
    uint64_t nowMs() override
    {
        QThread *counted = counted_.load();
        if (counted && QThread::currentThread() == counted)
            countedReads_.fetch_add(1);
        return uint64_t(kFirstMs + (clock_.nowMs() - base_));
    }
    uint64_t nowUs() override { return nowMs() * 1000; }
    void sleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void waitSlice(std::condition_variable_any &cv, plat::BasicLock &lock, uint64_t) override
    {
        // The test moves the clock: look again after a real millisecond.
        cv.wait_for(lock, std::chrono::milliseconds(1));
    }

    // From now on the reads made on thread t are counted (null: none).
    void countReadsOn(QThread *t) { counted_.store(t); }
    uint64_t countedReads() const { return countedReads_.load(); }

private:
    static constexpr int64_t kFirstMs = 86400000;
    QUserHostClock &clock_;
    const int64_t base_;
    std::atomic<QThread *> counted_{nullptr};
    std::atomic<uint64_t> countedReads_{0};
};

} // namespace testsupport
