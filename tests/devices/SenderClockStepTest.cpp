// The senders on a simulated bus while the host's time of day is stepped
// (a user setting the clock, a time sync): their schedules run on the tick
// clock, so a step back or forward changes nothing on the bus. Counted on
// the receiving channel by the adapter's time stamps.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <memory>

#include "core/QUserHostClock.h"
#include "devices/QUserDeviceAdapter.h"
#include "tests/devices/DialogAnswers.h"
#include "tests/devices/SignalLog.h"
#include "tests/devices/SimHarness.h"
#include "tests/support/QUserPromptScript.h"
#include "tests/support/TempWorkDir.h"

namespace {

// The machine's time of day, stepped by the test.
class SteppedHostClock final : public QUserHostClock
{
public:
    int64_t nowMs() override { return QDateTime::currentMSecsSinceEpoch() + offset.load(); }
    std::atomic<int64_t> offset{0};
};

bool kemusbBuilt()
{
    return QFileInfo::exists(QString::fromStdString(peer::binDir()) + "/libkemusb.so");
}

QUserCanMsg frame(uint32_t id)
{
    QUserCanMsg m;
    m.idText = QString::asprintf("%08X", id);
    m.lenText = QStringLiteral("2");
    m.dataText = QStringLiteral("01 02");
    return m;
}

class SenderClockStep : public WorkDirTest
{
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

TEST_F(SenderClockStep, AStepOfTheTimeOfDayChangesNothingOnTheBus)
{
    if (!kemusbBuilt())
        GTEST_SKIP() << "libkemusb.so not built";
    sim::environment(nullptr); // one adapter of each model, each on a bus of its own
    QKemLib::setPathOverride(QString());
    QObject owner;
    QUserDeviceAdapter reg(&owner);
    sim::Collector col;
    col.attach(&reg);
    QUserPromptScript prompts;
    QStringList ids;
    prompts.answerExec(pickChannel({0, 0, true}));
    ASSERT_EQ(reg.devOpen("TRNA702", ids), 0);
    auto clock = std::make_shared<SteppedHostClock>();
    QUserHostClockScope useClock{clock};

    struct Case {
        const char *what;
        bool advanced;
        int64_t stepMs;
    };
    const Case cases[] = {
        {"basic, back 3 s", false, -3000}, {"basic, back 1 s", false, -1000}, {"basic, forward 1 s", false, 1000},
        {"advanced, back 3 s", true, -3000}, {"advanced, back 1 s", true, -1000}, {"advanced, forward 1 s", true, 1000},
    };
    constexpr int kPeriod = 20;
    constexpr int kFrames = 25;
    const QString tx = QStringLiteral("TRNA702-0-0");
    const QString rx = QStringLiteral("TRNA702-0-1");
    uint32_t id = 0x100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clock->offset = 0;
        col.batches.clear();
        col.received.clear();
        col.results.clear();
        ++id;
        QUserSendTask task;
        if (c.advanced) {
            task.msgList = {frame(id)};
            task.msgList[0].rowEnable = 1;
            task.reqSendCnt = kFrames;
            task.period = kPeriod;
            task.frameInterval = 0;
            task.errorMode = 0;
            ASSERT_TRUE(reg.advanceSendStart(tx, task));
        } else {
            task.msg = frame(id);
            task.perSendCnt = 1;
            task.reqSendCnt = kFrames;
            task.period = kPeriod;
            ASSERT_TRUE(reg.basicSendStart(tx, task));
        }
        ASSERT_TRUE(waitFor([&] { return col.received.value(rx) >= 3; })) << "waited for the run to begin";
        clock->offset = c.stepMs;
        const int endStatus = c.advanced ? MsgStatusAdvEnd : MsgStatusBasicEnd;
        ASSERT_TRUE(waitFor([&] { return col.resultsWith(tx, endStatus) == 1; })) << "waited for the run to end";
        ASSERT_TRUE(waitFor([&] { return col.received.value(rx) >= kFrames; }))
            << "waited for " << kFrames << " frames, " << col.received.value(rx) << " came";
        QCoreApplication::processEvents();
        QVector<uint64_t> stamps;
        for (const auto &b : col.batches) {
            if (b.devId != rx)
                continue;
            for (const QUserCanMsg &m : b.msgs) {
                if (uint32_t(m.getId()) == id)
                    stamps.append(m.devTime);
            }
        }
        ASSERT_EQ(stamps.size(), kFrames) << "frames of the run on the receiving channel";
        // The adapter stamps microseconds on a 32-bit counter.
        const uint32_t spanUs = uint32_t(stamps.last()) - uint32_t(stamps.first());
        // A step of the time of day once made the rest of the run leave at
        // once (the whole run within a few periods). A busy machine can only
        // make a frame late, and the catch-up after a late first frame
        // shortens the run by that lateness: half the run is far from both.
        EXPECT_GE(spanUs, uint32_t((kFrames - 1) * kPeriod / 2) * 1000u) << "frames went out ahead of their time";
        int most = 0;
        for (int i = 0; i < stamps.size(); ++i) {
            int n = 0;
            for (int j = i; j < stamps.size() && uint32_t(stamps[j]) - uint32_t(stamps[i]) < uint32_t(kPeriod) * 1000u; ++j)
                ++n;
            most = std::max(most, n);
        }
        // The same flood seen per period: 23 of 25 frames within one period.
        // Catching up after a stall of a few periods sends only those few.
        EXPECT_LT(most, kFrames / 2) << "frames within one period";
        RecordProperty(std::string("most_frames_within_a_period_") + (c.advanced ? "adv_" : "basic_")
                           + std::to_string(c.stepMs),
                       most);
    }
    clock->offset = 0;
    for (const QString &i : ids)
        EXPECT_EQ(reg.devClose("TRNA702", i), 0);
}
