#pragma once
// The host clocks the program reads (QUserCanMsg.h): the time of day,
// milliseconds since the epoch (getCurrentMs), for the stamps a user reads
// (the frames' host times, chart and value times); and a clock that only
// moves forward (getSteadyMs, getElapsedMs) for every time-out, period and
// throttle, so that the user or a time sync setting the time of day changes
// no wait. A test may install a clock of its own (a clock it moves itself)
// to drive both; otherwise the machine's clocks are read.

#include <cstdint>
#include <memory>

class QUserHostClock
{
public:
    virtual ~QUserHostClock() = default;
    // The time of day.
    virtual int64_t nowMs() = 0;
    // The time that only moves forward. A clock that leaves it out moves
    // both together (as a test's clock that is never stepped does).
    virtual int64_t steadyMs() { return nowMs(); }

    // The clock installed, or null: the machine's clock.
    static QUserHostClock *installed();
    // Installs c (null: the machine's clock again); returns the one it
    // replaces. Every clock installed once stays alive until the process
    // ends, since a thread may still be reading it when it is replaced.
    static std::shared_ptr<QUserHostClock> install(std::shared_ptr<QUserHostClock> c);
};

// Installs a clock for one scope, the previous one again after it.
class QUserHostClockScope
{
public:
    explicit QUserHostClockScope(std::shared_ptr<QUserHostClock> c) : prev_(QUserHostClock::install(std::move(c))) {}
    ~QUserHostClockScope() { QUserHostClock::install(prev_); }
    QUserHostClockScope(const QUserHostClockScope &) = delete;
    QUserHostClockScope &operator=(const QUserHostClockScope &) = delete;

private:
    std::shared_ptr<QUserHostClock> prev_;
};
