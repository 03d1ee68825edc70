/*
 * Runs a disk format or write/read test wait on its own thread. It polls the owner's status at
 * most once per PollGapMs until a final reply arrives or LimitMs has passed. It sleeps between
 * polls through a clock that can be swapped out. Each run that gets past the first check ends with
 * exactly one diskTaskExit call. diskSpeedSet is called before it only for a finished write/read
 * test.
 */
#include "devtools/QUserWaitResultTask.h"

#include "devtools/QUserRecordCmd.h"
#include "core/QUserCanMsg.h" // getSteadyMs

namespace {

class SystemClock final : public QUserWaitClock
{
public:
    int64_t nowMs() override { return getSteadyMs(); }
    void sleepMs(int ms) override { QThread::msleep(ulong(ms)); }
};

} // namespace

QUserWaitClock *QUserWaitClock::system()
{
    // One shared instance, built on first use, serves every task that was given no clock.
    static SystemClock clock;
    return &clock;
}

QUserWaitResultTask::QUserWaitResultTask(int kind, QUserRecordWaitOwner *owner, QUserWaitClock *clock,
                                         QObject *parent)
    : QThread(parent), m_kind(kind), m_owner(owner), m_clock(clock ? clock : QUserWaitClock::system())
{
}

void QUserWaitResultTask::run()
{
    // With any other kind or no owner the thread ends without calling diskTaskExit.
    if ((m_kind != KindFormat && m_kind != KindWRTest) || !m_owner)
        return;
    const int64_t start = m_clock->nowMs();
    bool polled = false;
    int64_t lastPoll = 0;
    for (;;) {
        const int64_t now = m_clock->nowMs();
        const int64_t elapsed = now - start;
        // The check is the same as elapsed >= LimitMs. It runs before every poll, including the
        // first pass after each nap.
        if (elapsed > LimitMs - 1) {
            m_owner->diskTaskExit(QUserRecordCmd::StatusTimeOut);
            return;
        }
        if (polled && now - lastPoll <= PollGapMs) {
            // Sleep until the next poll is due or the time is up.
            const int64_t toPoll = lastPoll + PollGapMs + 1 - now;
            const int64_t toLimit = start + LimitMs - now;
            const int64_t nap = toPoll < toLimit ? toPoll : toLimit;
            // At least 1 ms, so the loop never spins without sleeping.
            m_clock->sleepMs(int(nap > 0 ? nap : 1));
            continue;
        }
        polled = true;
        lastPoll = now;
        // Every poll may take a whole reply, whatever the last one held.
        uint8_t reply[PollCapacity] = {};
        // The count is reset on every poll, because the query may lower it to the length it
        // filled.
        int count = PollCapacity;
        const int st = m_owner->devStatusQuery(uint8_t(m_kind), reply, &count);
        // A running status goes back to the loop, which naps until the next poll is due.
        if (st == QUserRecordCmd::StatusRunning)
            continue;
        int status = 0;
        uint32_t rd = 0, wr = 0;
        // devStatusQuery left count at the reply count (3 or more) here.
        const QUserRecordCmd::Poll p = QUserRecordCmd::parsePoll(m_kind, reply, count, &status, &rd, &wr);
        // A reply that parsePoll does not call final is ignored, and polling goes on.
        if (p != QUserRecordCmd::Poll::Final)
            continue;
        if (m_kind == KindWRTest && status == QUserRecordCmd::StatusDone)
            m_owner->diskSpeedSet(rd, wr);
        // Any final status, successful or not, ends the task.
        m_owner->diskTaskExit(status);
        return;
    }
}
