/*
 * Tests of the simulated USB transport seen from the host side: each test adds simulated adapters
 * to the fixture's world, opens them through the fixture's open helper and drives them with its
 * read and write helpers. The checks cover how IN data is cut into reads, time-outs, injected
 * faults, unplug and replug, exclusive opening, the OUT log and models registered by VID and PID.
 * Durations are measured with GetTickCount and TicksSince, which the read checks tie to the clock
 * the read's own waits move rather than the machine's. Table-driven tests reset the world per
 * case, so each case starts with one fresh adapter.
 */
#include "tests/platform/SimFixture.h"

#include <chrono>
#include <thread>

using namespace plat;
using plat::sim::Adapter;

// What a sequence of reads returns for given pushes on a 64-byte endpoint.
TEST_F(SimTest, ReadsFollowWinUsbSemantics)
{
    // One transfer pushed on the IN pipe: len bytes of a running sequence, and whether the push
    // ends the transfer (a short packet, or a zero-length packet after whole ones).
    struct Push
    {
        size_t len;
        bool terminate;
    };
    struct Case
    {
        const char *what;
        std::vector<Push> pushes;
        std::vector<uint32_t> reads;    // buffer sizes
        std::vector<size_t> expect;     // bytes each read returns
        // Status each read reports, paired by position with reads and expect.
        std::vector<UsbStatus> status;
    } cases[] = {
        {"short packet ends the read", {{10, true}}, {64}, {10}, {UsbStatus::Ok}},
        {"surplus stays for the next read", {{100, true}}, {64, 64}, {64, 36}, {UsbStatus::Ok, UsbStatus::Ok}},
        {"small reads drain one transfer", {{30, true}}, {8, 8, 8, 8}, {8, 8, 8, 6},
         {UsbStatus::Ok, UsbStatus::Ok, UsbStatus::Ok, UsbStatus::Ok}},
        {"zero-length packet ends a whole-packet transfer", {{128, true}}, {512}, {128}, {UsbStatus::Ok}},
        {"unterminated whole packets run on into the next transfer", {{128, false}, {10, true}}, {512}, {138},
         {UsbStatus::Ok}},
        {"transfers are not merged", {{10, true}, {20, true}}, {512, 512}, {10, 20}, {UsbStatus::Ok, UsbStatus::Ok}},
        {"a time-out returns what arrived", {{64, false}}, {512}, {64}, {UsbStatus::Timeout}},
        {"nothing there: time-out with no bytes", {}, {64}, {0}, {UsbStatus::Timeout}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Reset per case so the pipes hold nothing from the previous case and its handle is the
        // only one on the adapter.
        world.reset();
        Adapter *a = world.addAdapter("ECHO");
        auto d = open(a);
        ASSERT_TRUE(d);
        Bytes all;
        // next carries the byte value across pushes, so pushes of 10 and 20 give 0..9 then 10..29;
        // the uint8_t wraps past 255.
        uint8_t next = 0;
        for (const Push &p : c.pushes) {
            Bytes b = seq(p.len, next);
            next = uint8_t(next + p.len);
            all.insert(all.end(), b.begin(), b.end());
            a->push(0x82, b, p.terminate);
        }
        Bytes got;
        for (size_t i = 0; i < c.reads.size(); ++i) {
            UsbStatus st;
            Bytes r = read(*d, 0x82, c.reads[i], &st);
            EXPECT_EQ(r.size(), c.expect[i]) << "read " << i;
            EXPECT_EQ(st, c.status[i]) << "read " << i;
            got.insert(got.end(), r.begin(), r.end());
        }
        // The bytes read, in order, must be a prefix of everything pushed: nothing reordered,
        // duplicated or skipped; min keeps the iterator in range.
        EXPECT_EQ(got, Bytes(all.begin(), all.begin() + std::min(all.size(), got.size())));
    }
}

TEST_F(SimTest, ReadTimeOutsRunOnTheInjectedClock)
{
    Adapter *a = world.addAdapter("ECHO");
    // Each pass opens a fresh handle; the previous one is destroyed at the end of the loop body,
    // so the exclusive open succeeds again.
    for (uint32_t timeout : {100u, 1500u, 5000u}) {
        SCOPED_TRACE(timeout);
        auto d = open(a, timeout);
        ASSERT_TRUE(d);
        const uint32_t start = GetTickCount();
        UsbStatus st;
        EXPECT_TRUE(read(*d, 0x81, 64, &st).empty());
        EXPECT_EQ(st, UsbStatus::Timeout);
        // Only the read's own waits move the test's clock: a read that
        // waited on the machine's clock would leave it where it stood.
        EXPECT_EQ(TicksSince(start), timeout);
    }
}

TEST_F(SimTest, LateReplyArrivesWhenItsTimeComes)
{
    Adapter *a = world.addAdapter("ECHO");
    // Read time-out 100 against a reply delayed 250: reads end at 100 and 200 empty, and the third
    // ends at 250 when the echo arrives, not at its own end of 300.
    auto d = open(a, 100);
    a->inFaults(0x81).delayMs = 250;
    ASSERT_EQ(write(*d, 0x01, {1, 2, 3}), UsbStatus::Ok); // echoed late
    const uint32_t start = GetTickCount();
    UsbStatus st;
    EXPECT_TRUE(read(*d, 0x81, 64, &st).empty());
    EXPECT_TRUE(read(*d, 0x81, 64, &st).empty());
    EXPECT_EQ(read(*d, 0x81, 64, &st), (Bytes{1, 2, 3}));
    EXPECT_EQ(st, UsbStatus::Ok);
    EXPECT_EQ(TicksSince(start), 250u);
}

TEST_F(SimTest, InFaultsShapeWhatTheModelPushes)
{
    struct Case
    {
        const char *what;
        std::function<void(sim::InFaults &)> set;
        // A trailing empty entry checks that nothing is left on the pipe after the faulted reply.
        std::vector<Bytes> expect; // successive reads of 512 bytes
    } cases[] = {
        {"no reply", [](sim::InFaults &f) { f.dropNext = 1; }, {{}, {}}},
        {"short reply", [](sim::InFaults &f) { f.truncateNextTo = 2; }, {{0xA0, 0xA1}, {}}},
        {"garbage before the packet", [](sim::InFaults &f) { f.garbage = {0xEE, 0xFF}; },
         {{0xEE, 0xFF, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4}, {}}},
        {"split anywhere", [](sim::InFaults &f) { f.split = {1, 3}; },
         {{0xA0}, {0xA1, 0xA2, 0xA3}, {0xA4}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        world.reset();
        Adapter *a = world.addAdapter("ECHO");
        auto d = open(a);
        c.set(a->inFaults(0x83));
        a->push(0x83, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4});
        for (size_t i = 0; i < c.expect.size(); ++i)
            EXPECT_EQ(read(*d, 0x83, 512), c.expect[i]) << "read " << i;
    }
}

TEST_F(SimTest, ReadAndWriteErrorsAndUnplug)
{
    Adapter *a = world.addAdapter("ECHO");
    auto d = open(a, 5000);
    // Only the next read fails; the count of 1 is used up by it.
    a->inFaults(0x81).failReads = 1;
    UsbStatus st;
    const uint32_t start = GetTickCount();
    read(*d, 0x81, 64, &st);
    EXPECT_EQ(st, UsbStatus::Error);
    EXPECT_EQ(TicksSince(start), 0u); // at once, not after the time-out
    // As with reads, one failed write and then the pipe works again.
    a->failWrites(1);
    EXPECT_EQ(write(*d, 0x01, {1}), UsbStatus::Error);
    EXPECT_EQ(write(*d, 0x01, {1}), UsbStatus::Ok);
    EXPECT_EQ(write(*d, 0x81, {1}), UsbStatus::Error); // not an OUT pipe
    read(*d, 0x84, 64, &st);
    EXPECT_EQ(st, UsbStatus::Error); // no such pipe
    EXPECT_FALSE(d->gone()) << "failed transfers of a present adapter";

    EXPECT_EQ(backend->devicePaths().size(), 1u);
    a->unplug();
    EXPECT_TRUE(d->gone());
    read(*d, 0x81, 64, &st);
    EXPECT_EQ(st, UsbStatus::Error);
    EXPECT_EQ(write(*d, 0x01, {1}), UsbStatus::Error);
    EXPECT_TRUE(backend->devicePaths().empty());
    // Every failure above, including the unplug, returned at once, so the clock has not moved
    // since start.
    EXPECT_EQ(TicksSince(start), 0u);
    // Plugged in again, the old handle stays dead but a new open works.
    a->replug();
    EXPECT_TRUE(d->gone());
    auto d2 = open(a);
    ASSERT_TRUE(d2);
    EXPECT_FALSE(d2->gone());
    // The old handle stays dead even once a new one is open on the same adapter.
    EXPECT_EQ(write(*d, 0x01, {1}), UsbStatus::Error);
    EXPECT_EQ(write(*d2, 0x01, {7}), UsbStatus::Ok);
    EXPECT_EQ(read(*d2, 0x81, 64), Bytes{7});
}

// A read waiting for data when the adapter is pulled out ends with a failure
// at once, and the adapter comes back as one freshly powered: its channels
// stopped until the host starts them.
TEST_F(SimTest, UnplugEndsAWaitingReadAndStopsTheChannels)
{
    Adapter *a = world.addAdapter("ECHO");
    a->channel(0).setBitRate(500000);
    a->channel(0).start();
    auto d = open(a, 0); // no time-out: only the unplug ends the read
    // Most likely while the read waits (it has nothing to take); before it
    // began, the read fails at once all the same.
    std::thread puller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        a->unplug();
    });
    UsbStatus st = UsbStatus::Ok;
    read(*d, 0x83, 512, &st);
    puller.join();
    EXPECT_EQ(st, UsbStatus::Error);
    EXPECT_TRUE(d->gone());
    // Unplugging stopped the channel started at 500000 bit/s, and replugging does not start it
    // again.
    EXPECT_FALSE(a->channel(0).started());
    a->replug();
    EXPECT_FALSE(a->channel(0).started());
}

TEST_F(SimTest, OpenIsExclusiveAndCanBeMadeToFail)
{
    Adapter *a = world.addAdapter("ECHO");
    Adapter *b = world.addAdapter("ECHO");
    EXPECT_EQ(a->index(), 0);
    EXPECT_EQ(b->index(), 1);
    auto d = open(a);
    ASSERT_TRUE(d);
    EXPECT_FALSE(open(a)); // one handle at a time, as WinUSB
    // Dropping the handle closes the adapter, which frees it for the next open.
    d.reset();
    EXPECT_FALSE(a->isOpen());
    a->setBusy(true);
    EXPECT_FALSE(open(a));
    a->setBusy(false);
    b->setOpenFails(true);
    EXPECT_FALSE(open(b));
    // The open failure set on b does not spill onto a, which opens again once no longer busy.
    EXPECT_TRUE(open(a));
}

TEST_F(SimTest, OutWritesAreLoggedByteExact)
{
    Adapter *a = world.addAdapter("ECHO");
    auto d = open(a);
    // The expected stamp of 10005 is the fixture's clock after this advance of 5; the log records
    // each write's pipe, bytes and time.
    clock->advance(5);
    write(*d, 0x01, {0x55, 0x01, 0x01, 0x01});
    write(*d, 0x02, Bytes(16, 0x00));
    auto log = a->outLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].ep, 0x01);
    EXPECT_EQ(log[0].data, (Bytes{0x55, 0x01, 0x01, 0x01}));
    EXPECT_EQ(log[0].ms, 10005u);
    EXPECT_EQ(log[1].ep, 0x02);
    EXPECT_EQ(log[1].data.size(), 16u);
    // The echo device answers its command pipe with the same bytes.
    EXPECT_EQ(read(*d, 0x81, 64), (Bytes{0x55, 0x01, 0x01, 0x01}));
    a->clearOutLog();
    EXPECT_TRUE(a->outLog().empty());
}

TEST_F(SimTest, ModelsPlugInPerVidPidWithTheirOwnHandlers)
{
    // A model whose OUT handler on 0x01 pushes each byte plus one to 0x81 and counts opens and
    // closes, so the test can see the handle's lifetime reach the model.
    struct Counter : sim::DeviceModel
    {
        int opens = 0, closes = 0;
        Counter()
        {
            handleOut(0x01, [this](const sim::Bytes &b) {
                sim::Bytes r = b;
                for (auto &x : r)
                    x = uint8_t(x + 1);
                adapter().push(0x81, r);
            });
        }
        void onOpen() override { ++opens; }
        void onClose() override { ++closes; }
    };
    // Registers PLUS1 for 1234:5678 with a 64-byte bulk OUT pipe and a 16-byte interrupt IN pipe;
    // the adapter added next is matched to it by that VID:PID.
    sim::registerModel({"PLUS1", 0x1234, 0x5678, 1,
                        {{0x01, UsbdPipeTypeBulk, 64}, {0x81, UsbdPipeTypeInterrupt, 16}},
                        [] { return std::unique_ptr<sim::DeviceModel>(new Counter); }});
    Adapter *a = world.addAdapter("1234:5678");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->modelName(), "PLUS1");
    EXPECT_NE(a->path().find("#vid_1234&pid_5678#"), std::string::npos);
    {
        auto d = open(a);
        ASSERT_TRUE(d);
        auto pipes = d->queryPipes();
        ASSERT_EQ(pipes.size(), 2u);
        EXPECT_EQ(pipes[1].pipeType, UsbdPipeTypeInterrupt);
        EXPECT_EQ(pipes[1].maximumPacketSize, 16);
        write(*d, 0x01, {1, 2, 3});
        EXPECT_EQ(read(*d, 0x81, 64), (Bytes{2, 3, 4}));
    }
    EXPECT_EQ(a->modelAs<Counter>()->opens, 1);
    EXPECT_EQ(a->modelAs<Counter>()->closes, 1);
}
