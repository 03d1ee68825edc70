// binlog's speed beside python-can, by the processor time of whole
// processes:
//
//   blf_speed [--frames N] [--runs R] [--work DIR] [--busy K] [--texts]
//             LABEL=LIB [LABEL=LIB ...]
//
// The frames: N (default 1,000,000), half classic frames of 8 bytes with
// standard identifiers, half CAN FD frames of 64 bytes with bit-rate switch
// and extended identifiers, two channels, every third pattern sent; 1,000
// patterns cycled, ten frames a millisecond. python-can writes the same
// frames (speed_pycan.py beside this folder, Debian's /usr/bin/python3).
// Compression level 6 on both sides (python-can's default).
//
// Four steps, each against python-can's write or read of the same frames:
//  - C API write: the frames as CAN and CAN FD message objects through
//    binlog's C interface, no flush until the close (python-can flushes
//    none either);
//  - C API read: that file read back through the C interface;
//  - front end write: the frames as the program's frame records through the
//    trace front end (QUserTraceFile, the recorder's writer: a trigger
//    before each frame, the texts turned into bytes, a flush every 100
//    frames and at most about once a second);
//  - front end read: that file read back through the front end in batches
//    of 16 binary frames, as the trace viewer loads a BLF file.
// --texts adds the front end's read with texts (as playback reads), as an
// extra line with no goal.
//
// Every step of ours and every step of python-can's is a process of its own
// (this program started again with --step, or python3), and its processor
// time is the user and system time of that whole process (wait4): start-up,
// making the frames, the work, the exit. Each run is, for every step and
// every library, a pair: ours and python-can's, one right after the other
// (python-can first every other run). The table gives the median of the
// runs and the lowest and highest; the ratio is taken pair by pair. The
// load (/proc/loadavg) before each pair is listed with the pairs. --busy K
// runs K processes that only spin beside the measurement (a machine under
// load); they are ended at the close. After the runs python-can reads the
// last files of each library and compares every frame with the one written.

#include "bench/binlog/BlfMaterial.h"
#include "core/QUserCanMsg.h"
#include "core/QUserCanMsgRaw.h"
#include "traffic/QUserBlfFile.h"
#include "traffic/QUserTraceFile.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace blfbench;

namespace {

// ---- the frames ------------------------------------------------------------

constexpr uint64_t kPatterns = 1000;
constexpr int64_t kHostT0 = 1700000000000; // ms, the first frame's host time

struct Pattern {
    bool fd = false; // CAN FD with bit-rate switch, extended identifier
    uint32_t id = 0;
    uint8_t channel = 0; // from 0
    bool sent = false;
    int len = 0;
    uint8_t data[64] = {};
};

Pattern patternOf(uint64_t m)
{
    Pattern p;
    p.fd = m % 2 == 1;
    p.id = p.fd ? 0x18DA0000u + uint32_t(m) : 0x100u + uint32_t(m);
    p.channel = uint8_t(m % 2);
    p.sent = m % 3 == 0;
    p.len = p.fd ? 64 : 8;
    for (int k = 0; k < p.len; ++k)
        p.data[k] = uint8_t(m * 7 + uint64_t(k));
    return p;
}

// Frame i: pattern i % kPatterns, i / 10 ms after the first frame.
uint64_t frameMs(uint64_t i) { return i / 10; }

// A pattern as the message object the front end writes for it (CAN message,
// or CAN FD message with EDL and BRS); the time is set per frame.
struct ApiObject {
    alignas(8) uint8_t bytes[sizeof(BlfCanFdMessage)] = {};
};

void fillHeader(BlfObjectHeader &h, uint32_t size, uint32_t type)
{
    std::memcpy(h.signature, "LOBJ", 4);
    h.headerSize = 32;
    h.headerVersion = 1;
    h.objectSize = size;
    h.objectType = type;
    h.objectFlags = 2; // time in ns
}

ApiObject objectOf(const Pattern &p)
{
    ApiObject o;
    const uint32_t id = p.id | (p.fd ? 0x80000000u : 0u);
    if (p.fd) {
        BlfCanFdMessage m{};
        fillHeader(m.header, sizeof m, 100);
        m.channel = uint16_t(p.channel + 1);
        m.flags = p.sent ? 1 : 0;
        m.dlc = 15;
        m.id = id;
        m.canFdFlags = 0x03;
        m.validDataBytes = 64;
        std::memcpy(m.data, p.data, 64);
        std::memcpy(o.bytes, &m, sizeof m);
    } else {
        BlfCanMessage m{};
        fillHeader(m.header, sizeof m, 1);
        m.channel = uint16_t(p.channel + 1);
        m.flags = p.sent ? 1 : 0;
        m.dlc = 8;
        m.id = id;
        std::memcpy(m.data, p.data, 8);
        std::memcpy(o.bytes, &m, sizeof m);
    }
    return o;
}

// A pattern as the program's frame record (the texts of a received frame).
QUserCanMsg recordOf(const Pattern &p)
{
    QUserCanMsg m;
    m.idText = QString::asprintf("%08X ", p.id);
    m.extended = p.fd ? 1 : 0;
    m.protocol = p.fd ? 2 : 0;
    m.lenText = QString::number(p.len);
    m.dataText = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(p.data), p.len).toHex().toUpper());
    m.direction = p.sent ? 1 : 0;
    m.channel = p.channel;
    return m;
}

// ---- the steps, each run in a process of its own ---------------------------

enum StepKind { ApiWrite, ApiRead, FrontWrite, FrontRead, FrontReadTexts, kStepKinds };
const char *const kStepArg[kStepKinds] = {"api-write", "api-read", "front-write", "front-read", "front-read-texts"};
const char *const kStepName[kStepKinds] = {"C API write", "C API read", "front end write", "front end read",
                                           "front end read with texts"};
const char *const kGoal[kStepKinds] = {"0.15", "0.06", "0.30", "0.06", ""};
bool isWrite(int step) { return step == ApiWrite || step == FrontWrite; }

uint64_t fileSize(const std::string &path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// The frames the step wrote or read; -1 when it could not run.
int64_t apiWrite(const std::string &lib, const std::string &path, uint64_t frames)
{
    Api api;
    if (!api.load(lib))
        return -1;
    std::vector<ApiObject> objects;
    for (uint64_t m = 0; m < kPatterns; ++m)
        objects.push_back(objectOf(patternOf(m)));
    void *h = api.create(path.c_str(), 0x40000000u);
    if (h == Api::invalid() || api.setOptions(h, 6, 0) != 1)
        return -1;
    int64_t written = 0;
    for (uint64_t i = 0; i < frames; ++i) {
        ApiObject &o = objects[i % kPatterns];
        const uint64_t ns = frameMs(i) * 1000000u;
        std::memcpy(o.bytes + 24, &ns, 8);
        written += api.write(h, o.bytes) == 1 ? 1 : 0;
    }
    return api.close(h) == 1 ? written : -1;
}

int64_t apiRead(const std::string &lib, const std::string &path)
{
    Api api;
    if (!api.load(lib))
        return -1;
    void *h = api.create(path.c_str(), 0x80000000u);
    if (h == Api::invalid())
        return -1;
    int64_t frames = 0;
    alignas(8) uint8_t o[256];
    while (api.peek(h, o)) {
        const uint32_t type = craft::get32(o + 12);
        if (type == 1 || type == 86 || type == 100 || type == 101) {
            if (!api.read(h, o, sizeof o))
                break;
            ++frames;
        } else if (!api.skip(h, o)) {
            break;
        }
    }
    api.close(h);
    return frames;
}

int64_t frontWrite(const std::string &path, uint64_t frames)
{
    std::vector<QUserCanMsg> records;
    for (uint64_t m = 0; m < kPatterns; ++m)
        records.push_back(recordOf(patternOf(m)));
    QUserTraceFile file;
    if (!file.fileCreate(QString::fromStdString(path)))
        return -1;
    int64_t written = 0;
    for (uint64_t i = 0; i < frames; ++i) {
        QUserCanMsg &m = records[i % kPatterns];
        m.hostTime = kHostT0 + int64_t(frameMs(i));
        written += file.write(m) ? 1 : 0;
    }
    return file.close() ? written : -1;
}

int64_t frontRead(const std::string &path, bool texts)
{
    constexpr int kBatch = 16;
    QUserTraceFile file;
    const QString name = QString::fromStdString(path);
    int64_t frames = 0;
    int n;
    if (texts) {
        QList<QUserCanMsg> batch;
        do {
            batch.clear();
            n = file.fileReadPart(name, batch, kBatch);
            frames += n > 0 ? n : 0;
        } while (n >= kBatch);
    } else {
        QUserCanMsgRaw batch[kBatch];
        do {
            n = file.fileReadPartRaw(name, batch, kBatch);
            frames += n > 0 ? n : 0;
        } while (n >= kBatch);
    }
    file.close();
    return file.notTraceFile() ? -1 : frames;
}

// blf_speed --step KIND LIB PATH N: prints the frames written or read.
int runStep(const std::string &kind, const std::string &lib, const std::string &path, uint64_t frames)
{
    // The front end's log lines would only fill the terminal.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QUserBlfFile::setLibraryName(QString::fromStdString(lib));
    int64_t got = -1;
    if (kind == kStepArg[ApiWrite])
        got = apiWrite(lib, path, frames);
    else if (kind == kStepArg[ApiRead])
        got = apiRead(lib, path);
    else if (kind == kStepArg[FrontWrite])
        got = frontWrite(path, frames);
    else if (kind == kStepArg[FrontRead])
        got = frontRead(path, false);
    else if (kind == kStepArg[FrontReadTexts])
        got = frontRead(path, true);
    std::printf("%lld\n", static_cast<long long>(got));
    return got < 0 ? 1 : 0;
}

// ---- the measurement -------------------------------------------------------

struct Proc {
    bool ok = false;
    double cpu = 0; // user and system time of the whole process, s
    double wall = 0;
    std::string out;
};

double seconds(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// Runs argv[0] with its arguments, its standard output taken; the figures of
// the whole process once it has ended.
Proc runProcess(const std::vector<std::string> &argv)
{
    Proc p;
    int fds[2];
    if (pipe(fds) != 0)
        return p;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return p;
    }
    if (child == 0) {
        ::close(fds[0]);
        dup2(fds[1], 1);
        ::close(fds[1]);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    ::close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        p.out.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    rusage ru{};
    if (wait4(child, &status, 0, &ru) != child)
        return p;
    p.wall = secondsSince(t0);
    p.cpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    p.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return p;
}

std::string firstLine(const std::string &path)
{
    std::string s;
    if (FILE *f = std::fopen(path.c_str(), "r")) {
        char buf[256];
        if (std::fgets(buf, sizeof buf, f))
            s = buf;
        std::fclose(f);
    }
    s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
    return s;
}

double loadNow()
{
    return std::atof(firstLine("/proc/loadavg").c_str());
}

// Processes that only spin, for a machine under load; ended when this goes.
struct Busy {
    std::vector<pid_t> pids;
    explicit Busy(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile uint64_t x = 0;
                for (;;)
                    x = x + 1;
            }
            if (pid > 0)
                pids.push_back(pid);
        }
    }
    ~Busy()
    {
        for (pid_t pid : pids)
            kill(pid, SIGKILL);
        for (pid_t pid : pids)
            waitpid(pid, nullptr, 0);
    }
};

struct Pair {
    double ours = 0;
    double python = 0;
    double load = 0;
    int run = 0;
    bool pythonFirst = false;
};

// The median of the values, with the lowest and highest.
struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread spreadOf(std::vector<double> v)
{
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.low = v.front();
    s.high = v.back();
    return s;
}

std::string show(const Spread &s, int decimals)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.*f (%.*f-%.*f)", decimals, s.median, decimals, s.low, decimals, s.high);
    return buf;
}

int usage(const char *self)
{
    std::fprintf(stderr,
                 "usage: %s [--frames N] [--runs R] [--work DIR] [--busy K] [--texts] LABEL=LIB [LABEL=LIB ...]\n",
                 self);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 6 && std::string(argv[1]) == "--step")
        return runStep(argv[2], argv[3], argv[4], std::strtoull(argv[5], nullptr, 10));

    uint64_t frames = 1000000;
    int runs = 5;
    int busy = 0;
    bool texts = false;
    std::string work;
    std::vector<std::string> labels, libs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) {
            frames = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--busy" && i + 1 < argc) {
            busy = std::max(0, std::atoi(argv[++i]));
        } else if (a == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (a == "--texts") {
            texts = true;
        } else if (a.find('=') != std::string::npos && a[0] != '-') {
            labels.push_back(a.substr(0, a.find('=')));
            libs.push_back(a.substr(a.find('=') + 1));
        } else {
            return usage(argv[0]);
        }
    }
    if (libs.empty() || frames == 0)
        return usage(argv[0]);
    for (std::string &lib : libs) {
        char *real = realpath(lib.c_str(), nullptr);
        if (!real) {
            std::perror(lib.c_str());
            return 2;
        }
        lib = real;
        std::free(real);
    }
    if (work.empty()) {
        char tmpl[] = "/tmp/blf_speed.XXXXXX";
        if (!mkdtemp(tmpl))
            return 2;
        work = tmpl;
    } else if (::mkdir(work.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(work.c_str());
        return 2;
    }
    char *selfPath = realpath("/proc/self/exe", nullptr);
    if (!selfPath)
        return 2;
    const std::string self = selfPath;
    std::free(selfPath);
    const std::string script = ORVANE_BENCH_BINLOG_DIR "/speed_pycan.py";
    const std::string py = "/usr/bin/python3";
    const std::string n = std::to_string(frames);
    const std::string pyFile = work + "/pycan.blf";
    auto ourFile = [&](size_t lib, int step) {
        return work + "/" + labels[lib] + (step == ApiWrite || step == ApiRead ? "_api.blf" : "_front.blf");
    };

    const Proc version = runProcess({py, "-c", "import can; print(can.__version__)"});
    if (!version.ok) {
        std::fprintf(stderr, "python-can cannot be imported by %s\n", py.c_str());
        return 1;
    }
    const int steps = texts ? kStepKinds : FrontReadTexts;
    std::vector<std::vector<Pair>> pairs(libs.size() * size_t(steps));
    std::vector<uint64_t> ourBytes(libs.size() * size_t(steps), 0);
    uint64_t pyBytes = 0;
    const double loadBefore = loadNow();
    {
        const Busy load(busy);
        for (int r = 0; r < runs; ++r) {
            for (int step = 0; step < steps; ++step) {
                for (size_t l = 0; l < libs.size(); ++l) {
                    Pair pair;
                    pair.run = r + 1;
                    pair.pythonFirst = r % 2 == 1;
                    pair.load = loadNow();
                    const std::vector<std::string> ours = {self, "--step", kStepArg[step], libs[l], ourFile(l, step), n};
                    const std::vector<std::string> theirs = isWrite(step)
                                                                ? std::vector<std::string>{py, script, "write", pyFile, n}
                                                                : std::vector<std::string>{py, script, "read", pyFile};
                    Proc a, b;
                    if (pair.pythonFirst) {
                        b = runProcess(theirs);
                        a = runProcess(ours);
                    } else {
                        a = runProcess(ours);
                        b = runProcess(theirs);
                    }
                    if (!a.ok || std::strtoull(a.out.c_str(), nullptr, 10) != frames) {
                        std::fprintf(stderr, "%s, %s: the step failed (%s frames)\n", kStepName[step],
                                     labels[l].c_str(), a.out.c_str());
                        return 1;
                    }
                    if (!b.ok || std::strtoull(b.out.c_str(), nullptr, 10) != frames) {
                        std::fprintf(stderr, "python-can, %s: the step failed (%s)\n", kStepName[step], b.out.c_str());
                        return 1;
                    }
                    pair.ours = a.cpu;
                    pair.python = b.cpu;
                    pairs[l * size_t(steps) + size_t(step)].push_back(pair);
                    ourBytes[l * size_t(steps) + size_t(step)] = fileSize(ourFile(l, step));
                    pyBytes = fileSize(pyFile);
                }
            }
        }
    }

    std::string pyVersion = version.out;
    pyVersion.erase(std::remove(pyVersion.begin(), pyVersion.end(), '\n'), pyVersion.end());
    std::printf("# blf_speed: %llu frames (half classic of 8 bytes, half CAN FD of 64 bytes with bit-rate switch; "
                "1,000 patterns, ten frames a millisecond), compression level 6, beside python-can %s (%s)\n",
                static_cast<unsigned long long>(frames), pyVersion.c_str(), py.c_str());
    std::printf("# CPU: user + system time of each whole process; %d run(s), each a pair per step and library "
                "(python-can first in every other run); median (lowest-highest)\n",
                runs);
    std::printf("# every step of ours and of python-can's wrote or read all %llu frames\n",
                static_cast<unsigned long long>(frames));
    std::printf("# load (1 min): %.2f before, %.2f after; %d busy process(es) beside; files in %s\n", loadBefore,
                loadNow(), busy, work.c_str());
    for (size_t l = 0; l < libs.size(); ++l)
        std::printf("# %s: %s\n", labels[l].c_str(), libs[l].c_str());

    std::printf("\n| step | library | CPU s | python-can CPU s | ratio | goal | met | file vs python-can's |\n"
                "|---|---|---:|---:|---:|---:|---|---:|\n");
    for (int step = 0; step < steps; ++step) {
        for (size_t l = 0; l < libs.size(); ++l) {
            const std::vector<Pair> &ps = pairs[l * size_t(steps) + size_t(step)];
            std::vector<double> ours, theirs, ratios;
            for (const Pair &p : ps) {
                ours.push_back(p.ours);
                theirs.push_back(p.python);
                ratios.push_back(p.ours / p.python);
            }
            const Spread ratio = spreadOf(ratios);
            const bool hasGoal = *kGoal[step] != 0;
            char size[32] = "";
            if (isWrite(step))
                std::snprintf(size, sizeof size, "%.3f", double(ourBytes[l * size_t(steps) + size_t(step)])
                                                             / double(pyBytes));
            std::printf("| %s | %s | %s | %s | %s | %s%s | %s | %s |\n", kStepName[step], labels[l].c_str(),
                        show(spreadOf(ours), 3).c_str(), show(spreadOf(theirs), 3).c_str(), show(ratio, 3).c_str(),
                        hasGoal ? "<= " : "-", kGoal[step],
                        !hasGoal ? "" : ratio.median <= std::atof(kGoal[step]) ? "yes" : "no", size);
        }
    }

    std::printf("\nThe pairs (CPU s, ours / python-can's = ratio; load before the pair):\n\n"
                "| step | library | run | ours | python-can | ratio | load |\n|---|---|---:|---:|---:|---:|---:|\n");
    for (int step = 0; step < steps; ++step) {
        for (size_t l = 0; l < libs.size(); ++l) {
            for (const Pair &p : pairs[l * size_t(steps) + size_t(step)])
                std::printf("| %s | %s | %d%s | %.3f | %.3f | %.3f | %.2f |\n", kStepName[step], labels[l].c_str(),
                            p.run, p.pythonFirst ? " (python-can first)" : "", p.ours, p.python, p.ours / p.python,
                            p.load);
        }
    }

    // python-can reads each library's last files frame for frame.
    std::printf("\n");
    for (size_t l = 0; l < libs.size(); ++l) {
        for (int step : {ApiWrite, FrontWrite}) {
            const Proc c = runProcess({py, script, "check", ourFile(l, step), n});
            std::printf("python-can reading %s's %s file: %s", labels[l].c_str(),
                        step == ApiWrite ? "C API" : "front end", c.ok ? c.out.c_str() : "failed\n");
        }
    }
    return 0;
}
