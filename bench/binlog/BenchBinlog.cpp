// binlog's reading and writing speed. Hostile files (objects that claim more
// than the file holds, compressed containers cut short, zero bytes after
// each zlib stream) at 1, 2, 4, 16 and 64 MB beside intact files of those sizes,
// read through the C interface: the time must grow with the size, not with
// its square. Then 200,000 frames written and read through the C interface
// and through the trace front end (QUserTraceFile), and python-can reading
// and writing the same file in the same run.
//
// binlog is loaded from BINLOG_LIB when it is set (the landed build's
// libbinlog.so, say, for the figures before a change), else from this
// build; the front end loads the same file.

#include "bench/binlog/BlfMaterial.h"
#include "traffic/QUserBlfFile.h"
#include "traffic/QUserTraceFile.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace blfbench;

namespace {

// Each C-interface and front-end benchmark writes this many frames, and the reads check their
// count against it. BM_ApiWrite sends two objects per frame (a trigger and the frame itself), so
// it makes 400,000 write calls.
constexpr uint64_t kFrames = 200000;

// A function-local static, so a single temporary directory is made on first use and shared by
// every benchmark. The write benchmarks leave api.blf and front.blf here for the read benchmarks
// that run after them.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

std::string pathOf(const std::string &name) { return QDir(workDir().path()).filePath(QString::fromStdString(name)).toStdString(); }

// An empty BINLOG_LIB counts as unset and falls back to the build's default path.
std::string libraryPath()
{
    const char *env = std::getenv("BINLOG_LIB");
    return env && *env ? env : ORVANE_BINLOG_DEFAULT;
}

// The library is loaded once and the result of load is ignored. Callers test a function pointer
// (peek, write) to find out whether the load worked.
const Api &api()
{
    static Api a;
    static const bool loaded = a.load(libraryPath());
    (void)loaded;
    return a;
}

enum Kind { Intact, Oversized, CutContainers, ZeroRuns };

// Each (kind, size) pair is built and written to disk once. An empty path in the map means the
// file is not made yet. The returned reference stays valid because std::map never moves its
// elements.
const std::string &hostileFile(Kind kind, int mb)
{
    static std::map<std::pair<int, int>, std::string> made;
    auto &p = made[{int(kind), mb}];
    if (p.empty()) {
        // The size is in MiB, so 16 gives 16,777,216 bytes. The generators come close to that
        // figure; intactFile may go a little over.
        const size_t bytes = size_t(mb) << 20;
        Bytes f;
        switch (kind) {
        case Intact:
            f = intactFile(bytes);
            break;
        case Oversized:
            f = oversizedObjectsFile(bytes);
            break;
        case CutContainers:
            f = cutContainersFile(bytes);
            break;
        case ZeroRuns:
            f = zeroRunsFileOfSize(bytes);
            break;
        }
        // The kind's number and the size name the file, e.g. hostile_2_16.blf for cut containers
        // at 16 MiB.
        p = pathOf("hostile_" + std::to_string(int(kind)) + "_" + std::to_string(mb) + ".blf");
        craft::writeFile(p, f);
    }
    return p;
}

void BM_ReadFile(benchmark::State &state)
{
    const Kind kind = Kind(state.range(0));
    const int mb = int(state.range(1));
    if (!api().peek) {
        state.SkipWithError("binlog not loaded");
        return;
    }
    // The file is built outside the timed loop, so only the read is measured.
    const std::string &path = hostileFile(kind, mb);
    Read r;
    for (auto _ : state)
        r = readAll(api(), path);
    state.counters["frames"] = double(r.keys.size());
    state.counters["places"] = double(r.places);
    // Throughput uses the requested size, not the file's exact size.
    state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(mb) << 20));
}

// Makes 4 kinds times 5 sizes, 20 runs, grouped by kind so the sizes of each kind appear in
// ascending order.
void kindArgs(benchmark::internal::Benchmark *b)
{
    for (int kind : {Intact, Oversized, CutContainers, ZeroRuns}) {
        for (int mb : {1, 2, 4, 16, 64})
            b->Args({kind, mb});
    }
    b->ArgNames({"kind", "MB"});
}

// ---- 200,000 frames -------------------------------------------------------------

void BM_ApiWrite(benchmark::State &state)
{
    if (!api().write) {
        state.SkipWithError("binlog not loaded");
        return;
    }
    // All 400,000 objects are built before timing, so the loop measures only binlog's writer.
    std::vector<Bytes> objects;
    for (uint64_t n = 0; n < kFrames; ++n) {
        Bytes t, f;
        frameObjects(n, t, f);
        objects.push_back(t);
        objects.push_back(f);
    }
    for (auto _ : state) {
        // Opens with the same value writeRecording uses for writing, and recreates api.blf on
        // every iteration.
        void *h = api().create(pathOf("api.blf").c_str(), 0x40000000u);
        // Same argument order as writeRecording: level 6, container argument 0.
        api().setOptions(h, 6, 0);
        for (size_t i = 0; i < objects.size(); ++i) {
            api().write(h, objects[i].data());
            // Flushes every 200 objects, i.e. every 100 frames, the interval writeRecording also
            // uses.
            if (i % 200 == 199)
                api().flush(h, 2);
        }
        api().close(h);
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

void BM_ApiRead(benchmark::State &state)
{
    Read r;
    for (auto _ : state)
        r = readAll(api(), pathOf("api.blf"));
    // readAll keeps keys only for frame objects, so the triggers are excluded and a complete
    // api.blf gives exactly kFrames keys.
    if (r.keys.size() != kFrames)
        state.SkipWithError("frame count differs (run the write first)");
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

void BM_FrontEndWrite(benchmark::State &state)
{
    std::vector<QUserCanMsg> frames;
    // Builds 1,000 template messages and reuses them in a cycle. Every third is CAN FD with 64
    // data bytes, and each i with i % 5 == 1 carries an extended identifier.
    for (int i = 0; i < 1000; ++i) {
        QUserCanMsg m;
        const bool fd = i % 3 == 2;
        m.idText = QString::asprintf("%08X ", i % 5 == 1 ? 0x18DA0000 + i : 0x100 + i);
        m.extended = i % 5 == 1;
        m.protocol = fd ? 2 : 0;
        m.lenText = fd ? QStringLiteral("64") : QStringLiteral("8");
        m.dataText.clear(); // a new message holds default data
        for (int k = 0; k < (fd ? 64 : 8); ++k)
            m.dataText += QString::asprintf("%02X", (i * 7 + k) & 0xFF);
        m.channel = uint8_t(i % 2);
        frames.push_back(m);
    }
    for (auto _ : state) {
        QUserTraceFile file;
        if (!file.fileCreate(QString::fromStdString(pathOf("front.blf")))) {
            state.SkipWithError("create failed");
            return;
        }
        for (uint64_t i = 0; i < kFrames; ++i) {
            QUserCanMsg &m = frames[i % 1000];
            // Only the time changes between reuses, and it advances once every 10 frames: frame 25
            // gets 1700000000002.
            m.hostTime = 1700000000000 + qint64(i / 10);
            file.write(m);
        }
        file.close();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

void BM_FrontEndRead(benchmark::State &state)
{
    int64_t got = 0;
    for (auto _ : state) {
        QUserTraceFile file;
        QList<QUserCanMsg> batch;
        int n;
        got = 0;
        // A batch shorter than 16 ends the loop. Because 200,000 is 12,500 batches of 16, one more
        // call follows the last full batch. A negative return adds nothing.
        do {
            batch.clear();
            n = file.fileReadPart(QString::fromStdString(pathOf("front.blf")), batch, 16);
            got += n > 0 ? n : 0;
        } while (n >= 16);
        file.close();
    }
    if (uint64_t(got) != kFrames)
        state.SkipWithError("frame count differs (run the write first)");
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

// python-can reads the file the front end wrote and writes its frames again.
void BM_PythonCan(benchmark::State &state)
{
    QJsonObject result;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ORVANE_BENCH_BINLOG_DIR "/binlog_pycan_bench.py"),
                                                     QString::fromStdString(pathOf("front.blf"))});
        // Waits up to 30 minutes. A timeout or a non-zero exit skips the run with an error.
        if (!p.waitForFinished(30 * 60 * 1000) || p.exitCode() != 0) {
            state.SkipWithError("python-can run failed (python3-can installed?)");
            return;
        }
        // Only the last output line is parsed as JSON, so the script may print other lines before
        // it.
        const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
        result = QJsonDocument::fromJson(lines.last()).object();
    }
    state.counters["pycan_read_frames_per_s"] = result.value("read").toDouble();
    state.counters["pycan_write_frames_per_s"] = result.value("write").toDouble();
    // The counters are recorded before the frame-count check, so they are reported even when this
    // check fails.
    if (result.value("frames").toInt() != int(kFrames))
        state.SkipWithError("python-can read a different number of frames");
}

} // namespace

// Registration order is also run order. The two write benchmarks must precede the reads and
// python-can that use their files; running a read alone makes it skip with an error.
BENCHMARK(BM_ReadFile)->Apply(kindArgs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApiWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApiRead)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrontEndWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrontEndRead)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PythonCan)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The front end loads the same library file as the C interface figures.
    QUserBlfFile::setLibraryName(QString::fromStdString(libraryPath()));
    std::fprintf(stderr, "binlog: %s\n", libraryPath().c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
