#pragma once
// A tick source that the device threads move, never the test's thread (the
// thread that made it): for tests whose subject is not time (frames sent
// and received, commands answered).
//
// A device thread's wait that nothing wakes jumps the clock to its end, and
// its sleeps move the clock by their length, so the device threads' idle
// reads pass as they should. The test's calls wait in short real slices and
// never move the clock themselves: a call that waits for an answer (an
// acknowledgement, a reply) cannot run out of time before the device thread
// has had its turn, however long a busy machine keeps that thread from a
// core. Once the device thread has taken what the adapter queued, its next
// idle read moves the clock on, so an answer that never comes still ends the
// call's wait at its time-out.
//
// Meant for an adapter that one device thread reads: with two, one idle
// thread could move the clock while the other has an answer still to take.
//
// Should nothing move the clock for the give-up time of real time (no device
// thread runs), the test's waits jump to their ends, so a test fails rather
// than hangs.

#include "platform/PlatTicks.h"
#include "tests/support/GiveUp.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace kemtest {

class DeviceTicks final : public plat::TickSource
{
public:
    explicit DeviceTicks(uint64_t startMs = 1000000, int giveUpMs = testsupport::kGiveUpMs)
        : us_(startMs * 1000), giveUp_(std::chrono::milliseconds(giveUpMs)), test_(std::this_thread::get_id()),
          lastMove_(realNow())
    {
    }

    uint64_t nowMs() override { return us_.load() / 1000; }
    uint64_t nowUs() override { return us_.load(); }

    // How often a device thread moved the clock.
    uint64_t moves() const { return moves_.load(); }

    void sleepMs(uint32_t ms) override
    {
        if (isTest()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return;
        }
        moveTo(us_.load() + uint64_t(ms) * 1000);
        std::this_thread::sleep_for(kSlice);
    }

    void waitSlice(std::condition_variable_any &cv, plat::BasicLock &lock, uint64_t untilMs) override
    {
        if (cv.wait_for(lock, kSlice) == std::cv_status::no_timeout)
            return; // woken: the caller looks again
        if (untilMs == UINT64_MAX)
            return;
        if (isTest() && realNow() - lastMove_.load() < giveUp_.count())
            return;
        moveTo(untilMs * 1000);
    }

private:
    static constexpr std::chrono::microseconds kSlice{500};
    static int64_t realNow()
    {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    bool isTest() const { return std::this_thread::get_id() == test_; }
    void moveTo(uint64_t target)
    {
        uint64_t cur = us_.load();
        while (cur < target && !us_.compare_exchange_weak(cur, target)) {
        }
        ++moves_;
        lastMove_.store(realNow());
    }

    std::atomic<uint64_t> us_;
    const std::chrono::steady_clock::duration giveUp_;
    const std::thread::id test_;
    std::atomic<int64_t> lastMove_;
    std::atomic<uint64_t> moves_{0};
};

} // namespace kemtest
