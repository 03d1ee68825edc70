// The quiet clock: it moves only when every reader of the simulated adapters
// waits and nothing is queued for the host, to the earliest end among the
// waits, and a thread that ended no longer holds it.

#include "platform/PlatSim.h"
#include "platform/PlatTicks.h"
#include "platform/sim/QuietTicks.h"
#include "tests/support/GiveUp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace plat;
using plat::sim::Bytes;
using plat::sim::QuietTicks;
using testsupport::waitUntilReal;

namespace {

class QuietTicksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world.reset();
        ASSERT_TRUE(world.loadConfig("adapter ECHO name=A\nadapter ECHO name=B\n"));
        dev = backend->open(world.adapterByAlias("A")->path());
        ASSERT_TRUE(dev);
        for (const auto &p : dev->queryPipes())
            dev->setPipeTimeout(p.pipeId, 100);
    }
    void TearDown() override
    {
        stop = true;
        for (std::thread &t : threads)
            t.join();
        dev.reset();
        world.reset();
    }

    // A reader of the stream pipe where nothing comes: its reads time out.
    void startIdleReader()
    {
        threads.emplace_back([this] {
            uint8_t buf[512];
            while (!stop) {
                uint32_t got = 0;
                dev->readPipe(0x83, buf, sizeof buf, &got);
            }
        });
    }

    // Waits (real time, bounded) until counted waits have looked n more
    // times whether the clock may move.
    bool looksPass(uint64_t n)
    {
        const uint64_t from = clock->looks();
        return waitUntilReal([&] { return clock->looks() >= from + n; });
    }

    sim::World &world = sim::World::instance();
    std::shared_ptr<UsbBackend> backend = sim::makeSimBackend();
    std::shared_ptr<QuietTicks> clock = std::make_shared<QuietTicks>();
    ScopedTickSource useClock{clock};
    std::unique_ptr<UsbDevice> dev;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

} // namespace

// A reader that took an answer is at work until it waits again: however
// often the other reader's waits run out meanwhile, the clock stands.
TEST_F(QuietTicksTest, AReaderAtWorkHoldsTheClock)
{
    std::atomic<bool> took{false}, release{false}, handedOn{false};
    startIdleReader();
    threads.emplace_back([&] {
        uint8_t buf[64];
        while (!stop) {
            uint32_t got = 0;
            dev->readPipe(0x81, buf, sizeof buf, &got);
            if (got == 0)
                continue;
            took = true;
            waitUntilReal([&] { return release.load(); });
            handedOn = true;
        }
    });
    ASSERT_TRUE(waitUntilReal([&] { return clock->members() == 2 && clock->moves() >= 3; }))
        << "idle readers move the clock";

    uint32_t n = 0;
    const Bytes cmd = {0x11, 0x22};
    ASSERT_EQ(dev->writePipe(0x01, cmd.data(), uint32_t(cmd.size()), &n), UsbStatus::Ok);
    ASSERT_TRUE(waitUntilReal([&] { return took.load(); }));
    const uint64_t at = clock->nowUs();
    ASSERT_TRUE(looksPass(50));
    EXPECT_EQ(clock->nowUs(), at) << "the clock moved while the answer was not handed on";

    release = true;
    ASSERT_TRUE(waitUntilReal([&] { return clock->nowUs() > at; }));
    EXPECT_TRUE(handedOn);
}

// IN data the host could read holds the clock until it is taken, even with
// every counted thread waiting; data on an adapter nobody opened does not.
TEST_F(QuietTicksTest, DataNotYetTakenHoldsTheClock)
{
    startIdleReader();
    // A counted thread that waits on the adapters without reading the reply
    // pipe (a reader slow to come for its data, frozen here).
    threads.emplace_back([&] {
        std::unique_lock<std::recursive_mutex> lk(world.lock());
        while (!stop)
            WaitTicks(world.changed(), lk, 100, [&] { return stop.load(); });
    });
    ASSERT_TRUE(waitUntilReal([&] { return clock->members() == 2 && clock->moves() >= 3; }));

    uint32_t n = 0;
    const Bytes cmd = {0x33};
    ASSERT_EQ(dev->writePipe(0x01, cmd.data(), uint32_t(cmd.size()), &n), UsbStatus::Ok);
    const uint64_t at = clock->nowUs();
    ASSERT_TRUE(looksPass(50));
    EXPECT_EQ(clock->nowUs(), at) << "the clock moved past an answer nobody took";

    uint8_t buf[64];
    uint32_t got = 0;
    ASSERT_EQ(dev->readPipe(0x81, buf, sizeof buf, &got), UsbStatus::Ok);
    EXPECT_EQ(got, 1u);
    ASSERT_TRUE(waitUntilReal([&] { return clock->nowUs() > at; })) << "taken: the clock runs on";

    {
        std::lock_guard<std::recursive_mutex> g(world.lock());
        world.adapterByAlias("B")->push(0x81, Bytes{0x44});
    }
    const uint64_t at2 = clock->nowUs();
    ASSERT_TRUE(waitUntilReal([&] { return clock->nowUs() > at2; })) << "no host reads an adapter not open";
}

// The clock goes to the earliest end among the waits: every read that runs
// out and every sleep ends exactly at its own end, never later.
TEST_F(QuietTicksTest, EveryWaitEndsExactlyAtItsEnd)
{
    std::mutex m;
    std::vector<uint64_t> readsOver, sleepsOver; // ms past each wait's end
    // Each thread's first wait makes it count; from then on nothing moves the
    // clock between its look at the time and the wait that follows.
    threads.emplace_back([&] {
        uint8_t buf[512];
        uint32_t first = 0;
        dev->readPipe(0x83, buf, sizeof buf, &first);
        for (int i = 0; i < 30; ++i) {
            const uint64_t start = GetTickCount64();
            uint32_t got = 0;
            const UsbStatus st = dev->readPipe(0x83, buf, sizeof buf, &got);
            const uint64_t end = GetTickCount64();
            if (st == UsbStatus::Timeout) {
                std::lock_guard<std::mutex> g(m);
                readsOver.push_back(end - (start + 100));
            }
        }
    });
    threads.emplace_back([&] {
        const uint32_t lengths[] = {30, 70, 130, 250, 45};
        Sleep(1);
        for (int i = 0; i < 20; ++i) {
            const uint32_t ms = lengths[i % 5];
            const uint64_t start = GetTickCount64();
            Sleep(ms);
            const uint64_t end = GetTickCount64();
            std::lock_guard<std::mutex> g(m);
            sleepsOver.push_back(end - (start + ms));
        }
    });
    for (std::thread &t : threads)
        t.join();
    threads.clear();
    ASSERT_EQ(readsOver.size(), 30u);
    ASSERT_EQ(sleepsOver.size(), 20u);
    EXPECT_EQ(readsOver, std::vector<uint64_t>(30, 0));
    EXPECT_EQ(sleepsOver, std::vector<uint64_t>(20, 0));
}

// A reader that ended stops counting: the one left moves the clock alone.
TEST_F(QuietTicksTest, AThreadThatEndedNoLongerCounts)
{
    startIdleReader();
    std::thread once([&] {
        uint8_t buf[64];
        uint32_t got = 0;
        dev->readPipe(0x81, buf, sizeof buf, &got);
    });
    once.join();
    ASSERT_TRUE(waitUntilReal([&] { return clock->members() == 1; }));
    const uint64_t moved = clock->moves();
    ASSERT_TRUE(waitUntilReal([&] { return clock->moves() >= moved + 3; }));
}

// A counted thread that never waits again (stuck) would stop the clock for
// good: after the give-up time of real time the test's thread sees time
// pass at its next look, so what it waits for gives up.
TEST(QuietTicksGiveUp, TheTestsLookMovesAClockNothingElseMoves)
{
    auto clock = std::make_shared<QuietTicks>(1000, 200);
    ScopedTickSource use(clock);
    std::atomic<bool> release{false};
    std::thread stuck([&] {
        Sleep(1); // counts from here on
        waitUntilReal([&] { return release.load(); });
    });
    ASSERT_TRUE(waitUntilReal([&] { return clock->members() == 1; }));
    const uint64_t start = GetTickCount64();
    EXPECT_TRUE(waitUntilReal([&] { return GetTickCount64() >= start + 5000; }));
    release = true;
    stuck.join();
}
