#include "platform/sim/QuietTicks.h"

#include "platform/sim/Adapter.h"
#include "platform/sim/World.h"

#include <map>
#include <mutex>

namespace plat::sim {

namespace {

constexpr std::chrono::microseconds kSlice{500};

int64_t realNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct QuietTicks::State
{
    struct Member
    {
        bool quiet = false;
        uint64_t untilMs = UINT64_MAX;
    };

    explicit State(uint64_t startUs) : us(startUs), lastMove(realNow()) {}

    void moveTo(uint64_t targetUs)
    {
        uint64_t cur = us.load();
        while (cur < targetUs && !us.compare_exchange_weak(cur, targetUs)) {
        }
        ++moves;
        lastMove.store(realNow());
    }

    void setQuiet(Member &me, bool quiet, uint64_t untilMs = UINT64_MAX)
    {
        std::lock_guard<std::mutex> g(m);
        me.quiet = quiet;
        me.untilMs = untilMs;
    }

    void leave(std::thread::id id)
    {
        std::lock_guard<std::mutex> g(m);
        members.erase(id);
    }

    // The caller holds the world lock, under which every member's state
    // changes and every adapter queue is filled and read: what is looked at
    // here cannot change while it is looked at.
    void tryMove()
    {
        ++looks;
        uint64_t target = UINT64_MAX;
        {
            std::lock_guard<std::mutex> g(m);
            if (members.empty())
                return;
            for (const auto &kv : members) {
                if (!kv.second.quiet)
                    return; // a reader at work: it may be handing an answer on
                if (kv.second.untilMs < target)
                    target = kv.second.untilMs;
            }
        }
        for (Adapter *a : World::instance().adapters())
            if (a->isOpen() && a->readyForHost())
                return; // an answer not yet taken
        if (target != UINT64_MAX && target * 1000 > us.load())
            moveTo(target * 1000);
    }

    std::atomic<uint64_t> us;
    std::atomic<int64_t> lastMove;
    std::atomic<uint64_t> moves{0};
    std::atomic<uint64_t> looks{0};
    std::mutex m;
    std::map<std::thread::id, Member> members;
};

namespace {

// Which clock this thread counts with; it stops counting when it ends.
struct Membership
{
    std::weak_ptr<QuietTicks::State> owner;
    ~Membership()
    {
        if (auto s = owner.lock())
            s->leave(std::this_thread::get_id());
    }
};

thread_local Membership tlMembership;

QuietTicks::State::Member &join(const std::shared_ptr<QuietTicks::State> &s)
{
    auto cur = tlMembership.owner.lock();
    if (cur != s) {
        if (cur)
            cur->leave(std::this_thread::get_id());
        tlMembership.owner = s;
    }
    std::lock_guard<std::mutex> g(s->m);
    return s->members[std::this_thread::get_id()];
}

} // namespace

QuietTicks::QuietTicks(uint64_t startMs, int giveUpMs)
    : s_(std::make_shared<State>(startMs * 1000)), test_(std::this_thread::get_id()),
      giveUp_(std::chrono::milliseconds(giveUpMs))
{
}

QuietTicks::~QuietTicks() = default;

uint64_t QuietTicks::nowMs()
{
    if (isTest())
        giveUpLook(UINT64_MAX);
    return s_->us.load() / 1000;
}

uint64_t QuietTicks::nowUs() { return s_->us.load(); }

uint64_t QuietTicks::moves() const { return s_->moves.load(); }

uint64_t QuietTicks::looks() const { return s_->looks.load(); }

int QuietTicks::members() const
{
    std::lock_guard<std::mutex> g(s_->m);
    return int(s_->members.size());
}

// Nothing moved the clock for the give-up time: the run is stuck (no reader
// left, or one that never waits again). The wait ends, or a look that has
// no end of its own sees ten seconds pass, so that what waits gives up.
void QuietTicks::giveUpLook(uint64_t untilMs)
{
    if (realNow() - s_->lastMove.load() < std::chrono::nanoseconds(giveUp_).count())
        return;
    s_->moveTo(untilMs != UINT64_MAX ? untilMs * 1000 : s_->us.load() + 10000000);
}

void QuietTicks::sleepMs(uint32_t ms)
{
    if (isTest()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    World &w = World::instance();
    std::unique_lock<std::recursive_mutex> g(w.lock());
    State::Member &me = join(s_);
    const uint64_t until = nowMs() + ms;
    s_->setQuiet(me, true, until);
    while (nowMs() < until) {
        g.unlock();
        std::this_thread::sleep_for(kSlice);
        g.lock();
        s_->tryMove();
        giveUpLook(until);
    }
    s_->setQuiet(me, false);
}

void QuietTicks::waitSlice(std::condition_variable_any &cv, BasicLock &lock, uint64_t untilMs)
{
    World &w = World::instance();
    if (isTest() || &cv != &w.changed()) {
        if (cv.wait_for(lock, kSlice) == std::cv_status::timeout && untilMs != UINT64_MAX)
            giveUpLook(untilMs);
        return;
    }
    // A wait on the adapters: the caller holds the world lock and has just
    // found nothing to take.
    State::Member &me = join(s_);
    s_->setQuiet(me, true, untilMs);
    if (cv.wait_for(lock, kSlice) == std::cv_status::timeout) {
        s_->tryMove();
        if (untilMs != UINT64_MAX)
            giveUpLook(untilMs);
    }
    s_->setQuiet(me, false);
}

} // namespace plat::sim
