// The senders on a simulated bus while the host's time of day is stepped
// (a user setting the clock, a time sync): their schedules run on the tick
// clock, so a step back or forward changes nothing on the bus.
//
// The test moves the senders' tick clock itself, one period at a time, and
// counts the frames on the receiving channel: each period lets exactly one
// frame go, whatever the time of day does and however slow the machine is.
// A sender that paced on the time of day would send the rest of its run at
// once after a step forward (and then stop looking at the tick clock), or
// hold back its frames after a step back: either way the frames no longer
// follow the periods the test lets pass.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>
#include <memory>

#include "core/QUserHostClock.h"
#include "devices/QUserDeviceAdapter.h"
#include "tests/devices/DialogAnswers.h"
#include "tests/devices/SignalLog.h"
#include "tests/devices/SimHarness.h"
#include "tests/support/HostClockTicks.h"
#include "tests/support/ManualHostClock.h"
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

struct StepCase {
    const char *what;
    bool advanced;
    int64_t stepMs;
};

const StepCase kCases[] = {
    {"basic_back_3s", false, -3000}, {"basic_back_1s", false, -1000}, {"basic_forward_1s", false, 1000},
    {"advanced_back_3s", true, -3000}, {"advanced_back_1s", true, -1000}, {"advanced_forward_1s", true, 1000},
};

class SenderClockStep : public WorkDirTest, public ::testing::WithParamInterface<StepCase>
{
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

TEST_P(SenderClockStep, AStepOfTheTimeOfDayChangesNothingOnTheBus)
{
    if (!kemusbBuilt())
        GTEST_SKIP() << "libkemusb.so not built";
    const StepCase c = GetParam();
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
    // The senders' tick clock, moved only by the test (not the host clock:
    // the time of day is stepped apart from it).
    testsupport::ManualHostClock tickBase;
    plat::ScopedTickSource useTicks{std::make_shared<testsupport::HostClockTicks>(tickBase)};

    constexpr int kPeriod = 20;
    constexpr int kFrames = 25;
    constexpr int kStepAfter = 3; // frames sent before the time of day is stepped
    const QString tx = QStringLiteral("TRNA702-0-0");
    const QString rx = QStringLiteral("TRNA702-0-1");
    const uint32_t id = 0x100;
    const int endStatus = c.advanced ? MsgStatusAdvEnd : MsgStatusBasicEnd;
    QUserSendTask task;
    if (c.advanced) {
        task.msgList = {frame(id)};
        task.msgList[0].rowEnable = 1;
        task.reqSendCnt = kFrames;
        task.period = kPeriod;
        task.frameInterval = 0;
        task.errorMode = 0;
    } else {
        task.msg = frame(id);
        task.perSendCnt = 1;
        task.reqSendCnt = kFrames;
        task.period = kPeriod;
    }
    const int64_t t0 = tickBase.peekMs();
    ASSERT_TRUE(c.advanced ? reg.advanceSendStart(tx, task) : reg.basicSendStart(tx, task));
    // The run takes its start from the tick clock as it begins.
    ASSERT_TRUE(tickBase.readMore()) << "the sender never looked at the tick clock";

    auto arrived = [&] {
        int n = 0;
        for (const auto &b : col.batches) {
            if (b.devId != rx)
                continue;
            for (const QUserCanMsg &m : b.msgs)
                n += uint32_t(m.getId()) == id;
        }
        return n;
    };
    // The advanced sender sends a cycle as its period begins, the basic
    // sender a period after it: frame k (from 1) is due at (k - 1) or k
    // periods on the tick clock.
    const int firstDue = c.advanced ? 0 : 1;
    for (int k = 1; k <= kFrames; ++k) {
        SCOPED_TRACE(k);
        if (k == kStepAfter + 1)
            clock->offset = c.stepMs;
        const int64_t due = t0 + int64_t(k - 1 + firstDue) * kPeriod;
        if (due > tickBase.peekMs()) {
            // Just short of the due time, the sender looks at the clock
            // (again after a step of the time of day) and sends nothing: a
            // sender that had ended its run here stops looking.
            tickBase.setMs(due - 1);
            ASSERT_TRUE(tickBase.readMore()) << "the sender stopped looking at the tick clock before frame " << k;
            QCoreApplication::processEvents();
            ASSERT_LE(arrived(), k - 1) << "frames went out ahead of their time";
            ASSERT_EQ(col.resultsWith(tx, endStatus), 0) << "the run ended ahead of its time";
            tickBase.setMs(due);
        }
        ASSERT_TRUE(waitFor([&] { return arrived() >= k; })) << "frame " << k << " never came, " << arrived() << " did";
    }
    // The advanced sender ends its run when the next cycle would be due.
    if (c.advanced)
        tickBase.setMs(t0 + int64_t(kFrames) * kPeriod);
    ASSERT_TRUE(waitFor([&] { return col.resultsWith(tx, endStatus) == 1; })) << "waited for the run to end";
    QCoreApplication::processEvents();
    EXPECT_EQ(arrived(), kFrames) << "frames of the run on the receiving channel";
    clock->offset = 0;
    for (const QString &i : ids)
        EXPECT_EQ(reg.devClose("TRNA702", i), 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, SenderClockStep, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StepCase> &i) { return std::string(i.param.what); });
