#pragma once
// A clock for runs on simulated adapters whose subject is not time (commands
// answered, frames sent and received): it moves only when the simulation is
// quiet.
//
// Quiet means: every thread that waits on the simulated adapters (their
// readers) or sleeps on this clock is blocked in such a wait, and no adapter
// holds IN data the host could read now. The clock then moves to the
// earliest end among those waits, so no wait is skipped past. An answer an
// adapter queued is therefore taken by its reader and handed on (the reader
// is busy until it waits again) before any wait can run out, however many
// reader threads an adapter has and however long a busy machine keeps them
// from a core. An answer that never comes still ends its wait: once the
// readers idle, the clock runs on to the waits' ends.
//
// The thread that made the clock (the test's) neither moves it nor counts:
// its waits run in short real slices. Other waits (sync objects of threads
// that do not read the adapters) do not count either. Should nothing move
// the clock for the give-up time of real time, the test's thread moves it
// on at its next look, so a run fails rather than hangs.
//
// A thread counts from its first wait on the adapters or sleep, and no
// longer once it has ended.

#include "platform/PlatTicks.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace plat::sim {

class QuietTicks final : public TickSource
{
public:
    explicit QuietTicks(uint64_t startMs = 1000000, int giveUpMs = 60000);
    ~QuietTicks() override;

    uint64_t nowMs() override;
    uint64_t nowUs() override;
    void sleepMs(uint32_t ms) override;
    void waitSlice(std::condition_variable_any &cv, BasicLock &lock, uint64_t untilMs) override;

    // How often the clock moved; how often a counted wait ran out and
    // looked whether it may move; how many threads count now.
    uint64_t moves() const;
    uint64_t looks() const;
    int members() const;

    struct State;

private:
    bool isTest() const { return std::this_thread::get_id() == test_; }
    void giveUpLook(uint64_t untilMs);

    std::shared_ptr<State> s_;
    const std::thread::id test_;
    const std::chrono::milliseconds giveUp_;
};

} // namespace plat::sim
