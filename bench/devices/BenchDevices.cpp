// Device-layer figures:
//  - simulated bus to the registry's receiveMsg on the GUI thread, 8 CAN FD
//    channels at once: throughput with the loss count, and the 99th
//    percentile of the bus-to-signal time at a paced load;
//  - CPU of an idle driver thread with 8 channels open;
//  - the basic sender's highest rate (32 frames a batch, period 0) and its
//    timing jitter at a 1 ms period;
//  - the advanced sender's gaps at a 10 ms period over 20 s.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "bench/support/BenchFdDevice.h"
#include "devices/QKemFdDev.h"
#include "devices/QUserDevice.h"
#include "devices/QUserDeviceAdapter.h"
#include "devices/QUserDeviceUSBCANFD2.h"
#include "devtools/QUserFd2Cfg.h"
#include "traffic/QUserBasicSend.h"

#include "tests/devices/SimHarness.h"
#include "tests/devices/FakeKcan.h"

namespace {

uint64_t steadyNs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// CPU seconds of the calling thread.
double threadCpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// CPU seconds of the threads named namePrefix, by thread id. The adapter
// library's own device thread is made from inside the driver thread and
// inherits its name; the driver thread is the older one (lowest id).
QMap<int, double> threadCpuSeconds(const char *namePrefix)
{
    QMap<int, double> out;
    QDir task("/proc/self/task");
    for (const QString &tid : task.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath(tid + "/comm"));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(namePrefix))
            continue;
        QFile stat(task.filePath(tid + "/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
        // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
        out.insert(tid.toInt(), (f.value(11).toDouble() + f.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK)));
    }
    return out;
}

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// The little-endian 64-bit value in the first sixteen hex digits of a
// received data text.
bool sendTimeOf(const QString &data, uint64_t *out)
{
    if (data.size() < 16)
        return false;
    const QChar *p = data.constData();
    uint64_t v = 0;
    for (int byte = 7; byte >= 0; --byte) {
        const int hi = hexDigit(p[2 * byte]);
        const int lo = hexDigit(p[2 * byte + 1]);
        if (hi < 0 || lo < 0)
            return false;
        v = (v << 8) | uint64_t(hi << 4 | lo);
    }
    *out = v;
    return true;
}

using bench::BenchFdDevice;

struct SimRig
{
    QTemporaryDir dir;
    sim::Controls *ctl = nullptr;
    QObject owner;
    QUserDeviceAdapter *reg = nullptr;
    QStringList ids;
    std::vector<uint64_t> latencies;
    std::atomic<uint64_t> received{0};
    uint64_t batches = 0;
    bool ok = false;

    SimRig()
    {
        QDir::setCurrent(dir.path());
        sim::environment(sim::kTopology);
        ctl = new sim::Controls;
        if (!ctl->ok())
            return;
        reg = new QUserDeviceAdapter(&owner);
        reg->deviceReplace("TRNB702", new BenchFdDevice("TRNB702"));
        if (reg->devOpen("TRNB702", ids) != 0 || ids.size() != 8)
            return;
        for (int c = 0; c < 8; ++c)
            if (ctl->peer("FAR", c, "DUT", c) != 1)
                return;
        QObject::connect(reg, &QUserDeviceAdapter::receiveMsg, reg, [this](QString, QVector<QUserCanMsg> l) {
            const uint64_t now = steadyNs();
            // The first eight data bytes carry the far end's send time; they
            // are read only when the figure is wanted, and without making a
            // text per frame, so the consumer costs next to nothing.
            for (const QUserCanMsg &m : l) {
                if (latencies.size() >= latencies.capacity())
                    break;
                uint64_t t;
                if (sendTimeOf(m.dataText, &t))
                    latencies.push_back(now - t);
            }
            received += uint64_t(l.size());
            ++batches;
        });
        ok = true;
    }
    ~SimRig()
    {
        delete reg;
        delete ctl;
    }
};

SimRig *rig()
{
    static SimRig *r = new SimRig;
    return r;
}

// Bursts of frames from the far end on all 8 channels, drained through the
// registry on this (the GUI) thread.
void BM_SimToRegistry8ChBurst(benchmark::State &state)
{
    SimRig *r = rig();
    if (!r->ok) {
        state.SkipWithError("simulated adapters not available");
        return;
    }
    const int perChannel = int(state.range(0));
    uint64_t lost = 0;
    uint64_t total = 0;
    uint64_t batches = 0;
    double feedSecs = 0, feedCpu = 0, guiCpu = 0, wall = 0;
    const QMap<int, double> c0 = threadCpuSeconds("kemfd-");
    for (auto _ : state) {
        r->received = 0;
        r->batches = 0;
        r->latencies.clear();
        r->latencies.reserve(0);
        const uint64_t want = uint64_t(perChannel) * 8;
        const double gui0 = threadCpuNow();
        std::thread injector([&] {
            const double cpu0 = threadCpuNow();
            QElapsedTimer f;
            f.start();
            // The far end keeps at most a window of frames ahead of what
            // the registry has handed over. Unbounded, it would hold the
            // simulator's single lock nearly all the time and starve the
            // adapter's reader, which a real bus never does; the window
            // still leaves thousands of frames queued at every stage.
            const uint64_t window = 16384;
            uint64_t sent = 0;
            for (int done = 0; done < perChannel; done += 64) {
                while (sent > r->received + window)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                for (int c = 0; c < 8; ++c)
                    sent += uint64_t(r->ctl->send("FAR", c, std::min(64, perChannel - done), 1, 16,
                                                  0x100 + uint32_t(c), uint32_t(done)));
            }
            feedSecs += double(f.nsecsElapsed()) / 1e9;
            feedCpu += threadCpuNow() - cpu0;
        });
        QElapsedTimer t;
        t.start();
        while (r->received < want && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        wall += double(t.nsecsElapsed()) / 1e9;
        guiCpu += threadCpuNow() - gui0;
        injector.join();
        // Stragglers, then count what never came.
        QElapsedTimer tail;
        tail.start();
        while (r->received < want && tail.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        lost += want - std::min<uint64_t>(want, r->received);
        total += want;
        batches += r->batches;
    }
    state.SetItemsProcessed(int64_t(total));
    state.counters["lost"] = double(lost);
    state.counters["frames_per_batch"] = batches ? double(total - lost) / double(batches) : 0;
    // Where the time goes: the share of the wall time each thread was on a
    // core (the driver thread is the older "kemfd-" thread, kemusb's device
    // thread the younger), and how long feeding the simulator took.
    const QMap<int, double> c1 = threadCpuSeconds("kemfd-");
    double drv = 0, lib = 0;
    for (auto it = c1.cbegin(); it != c1.cend(); ++it)
        (it == c1.cbegin() ? drv : lib) += it.value() - c0.value(it.key(), 0);
    if (wall > 0) {
        state.counters["gui_cpu_pct"] = 100 * guiCpu / wall;
        state.counters["driver_cpu_pct"] = 100 * drv / wall;
        state.counters["kemusb_cpu_pct"] = 100 * lib / wall;
        state.counters["feed_pct"] = 100 * feedSecs / wall;
        state.counters["feed_cpu_pct"] = 100 * feedCpu / wall;
    }
}
BENCHMARK(BM_SimToRegistry8ChBurst)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A paced load (frames every millisecond on every channel): the time from
// the far end's transmit to the registry's signal on the GUI thread.
void BM_SimToRegistry8ChLatency(benchmark::State &state)
{
    SimRig *r = rig();
    if (!r->ok) {
        state.SkipWithError("simulated adapters not available");
        return;
    }
    const int perMsPerChannel = int(state.range(0));
    const int ms = 1000;
    for (auto _ : state) {
        r->received = 0;
        r->latencies.clear();
        r->latencies.reserve(size_t(perMsPerChannel) * 8 * ms);
        std::atomic<bool> done{false};
        std::thread injector([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int k = 0; k < ms; ++k) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(k));
                for (int c = 0; c < 8; ++c)
                    r->ctl->send("FAR", c, perMsPerChannel, 1, 16, 0x200, uint32_t(k));
            }
            done = true;
        });
        const uint64_t want = uint64_t(perMsPerChannel) * 8 * ms;
        QElapsedTimer t;
        t.start();
        while ((r->received < want || !done) && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        injector.join();
        state.counters["lost"] = double(want - std::min<uint64_t>(want, r->received));
    }
    std::vector<uint64_t> v = r->latencies;
    std::sort(v.begin(), v.end());
    if (!v.empty()) {
        state.counters["p50_ms"] = double(v[v.size() / 2]) / 1e6;
        state.counters["p99_ms"] = double(v[v.size() * 99 / 100]) / 1e6;
        state.counters["max_ms"] = double(v.back()) / 1e6;
        state.counters["frames_per_s"] = double(v.size());
    }
}
BENCHMARK(BM_SimToRegistry8ChLatency)->Arg(25)->Arg(125)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_IdleDriverThread8Ch(benchmark::State &state)
{
    SimRig *r = rig();
    if (!r->ok) {
        state.SkipWithError("simulated adapters not available");
        return;
    }
    double driver = 0;
    double library = 0;
    double wall = 0;
    for (auto _ : state) {
        const QMap<int, double> c0 = threadCpuSeconds("kemfd-");
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QMap<int, double> c1 = threadCpuSeconds("kemfd-");
        for (auto it = c1.cbegin(); it != c1.cend(); ++it) {
            const double d = it.value() - c0.value(it.key(), 0);
            if (it == c1.cbegin())
                driver += d;
            else
                library += d;
        }
        wall += double(t.elapsed()) / 1000.0;
    }
    state.counters["driver_cpu_percent"] = wall > 0 ? 100.0 * driver / wall : 0;
    state.counters["kemusb_thread_cpu_percent"] = wall > 0 ? 100.0 * library / wall : 0;
}
BENCHMARK(BM_IdleDriverThread8Ch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The device layer alone: frames already waiting in a stand-in adapter
// library, drained by the driver thread into the registry's signal on this
// thread. Tells the layer's own ceiling apart from the simulator's.
void BM_StandInToRegistry8Ch(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    FakeKcan fake;
    if (!fake.ok()) {
        state.SkipWithError("stand-in library missing");
        return;
    }
    QObject owner;
    QUserDeviceAdapter reg(&owner);
    reg.deviceReplace("TRNB702", new BenchFdDevice("TRNB702"));
    QStringList ids;
    if (reg.devOpen("TRNB702", ids) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    uint64_t received = 0;
    QObject::connect(&reg, &QUserDeviceAdapter::receiveMsg, &reg,
                     [&](QString, QVector<QUserCanMsg> l) { received += uint64_t(l.size()); });
    const int perChannel = int(state.range(0));
    std::vector<KCAN_CANFD_OBJ> frames(size_t(perChannel), canFdObj(0x123, 16, 0x08));
    uint64_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        received = 0;
        fake.setReceiveDelayUs(1000000); // hold the driver back while the queues fill
        for (int c = 0; c < 8; ++c)
            fake.pushRxFd(67, 0, c, frames.data(), perChannel);
        fake.setReceiveDelayUs(0);
        state.ResumeTiming();
        const uint64_t want = uint64_t(perChannel) * 8;
        QElapsedTimer t;
        t.start();
        while (received < want && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        total += want;
    }
    state.SetItemsProcessed(int64_t(total));
    for (const QString &id : ids)
        reg.devClose("TRNB702", id);
}
BENCHMARK(BM_StandInToRegistry8Ch)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A device that takes every frame at once and remembers when.
class NullDevice : public QUserDevice
{
public:
    int open(QStringList &) override { return 0; }
    int close(const QString &) override { return 0; }
    int sendMsg(const QString &, QUserCanMsg &) override { return 1; }
    int sendMsgList(const QString &, QVector<QUserCanMsg> msgs) override
    {
        frames += uint64_t(msgs.size());
        if (stamps) {
            std::lock_guard<std::mutex> l(m);
            times.push_back(steadyNs());
        }
        return msgs.size() < 32 ? msgs.size() : 32;
    }
    int devInfoGet(const QString &, QUserDevChState *) override { return 0; }
    std::atomic<uint64_t> frames{0};
    bool stamps = false;
    std::mutex m;
    std::vector<uint64_t> times;
};

void BM_BasicSenderMaxRate32(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    NullDevice dev;
    QUserBasicSend s("BENCH-0-0", &dev);
    QUserSendTask t;
    t.msg.idText = "123";
    t.msg.lenText = "8";
    t.msg.dataText = "00 01 02 03 04 05 06 07";
    t.perSendCnt = 32;
    t.reqSendCnt = 0xFFFFFFFFu;
    t.period = 0;
    t.idIncEnable = 1;
    s.sendTaskSet(t);
    uint64_t frames = 0;
    double secs = 0;
    for (auto _ : state) {
        const uint64_t f0 = dev.frames;
        QElapsedTimer el;
        el.start();
        s.sendStart();
        QThread::msleep(1000);
        s.sendStop();
        secs += double(el.nsecsElapsed()) / 1e9;
        frames += dev.frames - f0;
    }
    state.counters["frames_per_s"] = secs > 0 ? double(frames) / secs : 0;
}
BENCHMARK(BM_BasicSenderMaxRate32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_BasicSenderJitter1ms(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    NullDevice dev;
    dev.stamps = true;
    QUserBasicSend s("BENCH-0-0", &dev);
    QUserSendTask t;
    t.msg.idText = "123";
    t.msg.lenText = "1";
    t.msg.dataText = "00";
    t.perSendCnt = 1;
    t.reqSendCnt = 2000;
    t.period = 1;
    s.sendTaskSet(t);
    std::vector<double> gaps;
    for (auto _ : state) {
        dev.times.clear();
        s.sendStart();
        while (s.isSending())
            QThread::msleep(10);
        s.wait();
        for (size_t i = 1; i < dev.times.size(); ++i)
            gaps.push_back(double(dev.times[i] - dev.times[i - 1]) / 1e6);
    }
    if (gaps.empty())
        return;
    std::vector<double> dev1;
    for (double g : gaps)
        dev1.push_back(std::abs(g - 1.0));
    std::sort(dev1.begin(), dev1.end());
    state.counters["batches"] = double(gaps.size() + 1);
    state.counters["jitter_p50_ms"] = dev1[dev1.size() / 2];
    state.counters["jitter_p99_ms"] = dev1[dev1.size() * 99 / 100];
    state.counters["jitter_max_ms"] = dev1.back();
}
BENCHMARK(BM_BasicSenderJitter1ms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The advanced sender on a simulated CAN FD channel through the registry
// (each frame handed to the driver thread and waited for), one entry every
// 10 ms for 20 s: the longest and the 99th-percentile gap between two
// frames, by the host times the frames carry (stamped just before each
// hand-over), and the frames sent against the 2,000 due.
void BM_AdvanceSenderGaps10ms(benchmark::State &state)
{
    SimRig *r = rig();
    if (!r->ok) {
        state.SkipWithError("simulated adapters not available");
        return;
    }
    const int seconds = int(state.range(0));
    const QString id = QStringLiteral("TRNB702-0-0");
    std::vector<int64_t> times;
    QMetaObject::Connection c = QObject::connect(
        r->reg, &QUserDeviceAdapter::sendResultNotify, r->reg, [&](QString devId, QUserCanMsg m) {
            if (devId == id && m.status == MsgTagAdvanceSend)
                times.push_back(m.hostTime);
        });
    bool ended = true;
    for (auto _ : state) {
        times.clear();
        QUserSendTask t;
        QUserCanMsg e;
        e.idText = QStringLiteral("123");
        e.lenText = QStringLiteral("8");
        e.dataText = QStringLiteral("00 01 02 03 04 05 06 07");
        e.rowEnable = 1;
        t.msgList = {e};
        t.reqSendCnt = uint32_t(seconds * 100);
        t.period = 10;
        t.frameInterval = 0;
        t.errorMode = 1;
        r->reg->advanceSendStart(id, t);
        QElapsedTimer el;
        el.start();
        // The reports are taken in every 2 ms, without spinning: a busy
        // GUI thread here would take the processor from the sender.
        while (int(times.size()) < seconds * 100 && el.elapsed() < int64_t(seconds) * 1000 + 10000) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        ended = int(times.size()) >= seconds * 100;
        r->reg->advanceSendStop(id);
    }
    QObject::disconnect(c);
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    state.counters["frames"] = double(times.size());
    state.counters["all_sent"] = ended ? 1 : 0;
    state.counters["gap_p99_ms"] = gaps.empty() ? 0 : double(gaps[gaps.size() * 99 / 100]);
    state.counters["gap_max_ms"] = gaps.empty() ? 0 : double(gaps.back());
    state.counters["gaps_over_20ms"] =
        double(gaps.end() - std::upper_bound(gaps.begin(), gaps.end(), int64_t(20)));
}
BENCHMARK(BM_AdvanceSenderGaps10ms)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerCanMsgMetaTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
