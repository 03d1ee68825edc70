// kemsig figures: KDBC_Decode per frame (hits with 8 and 64 signals, a miss)
// and loading a DBC file of 2,000 messages with 20 signals each: the loads
// of one long-running process (warm), and beside them a process's first
// load: a fresh process of this program binds libkemsig.so from next to it
// (dlopen and the functions resolved), loads the file, then loads it a
// second time; with cold=1 the page cache is dropped before each fresh
// process (sync and /proc/sys/vm/drop_caches as root, else the DBC file and
// the library advised out with posix_fadvise, with a note).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <map>
#include <string>
#include <vector>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/support/BenchColdRuns.h"
#include "kemusb/include/kcan_records.h"
#include "kemsig/include/kemsig.h"

namespace {

struct DbDeleter {
    void operator()(DbcDatabase *db) const { KDBC_Release(db); }
};
using Db = std::unique_ptr<DbcDatabase, DbDeleter>;

std::unique_ptr<DbcMessage> zeroed()
{
    auto m = std::make_unique<DbcMessage>();
    std::memset(m.get(), 0, sizeof(DbcMessage));
    return m;
}

// A table of 500 messages, among them 0x123 (8 signals, 8 bytes) and 0x456
// (64 signals, 64 bytes), both with a mix of byte orders and signedness.
Db makeTable()
{
    Db db(KDBC_Init());
    auto m = zeroed();
    for (uint32_t id = 0x100; id < 0x100 + 500; ++id) {
        std::memset(m.get(), 0, sizeof(DbcMessage));
        m->nID = id;
        m->nSize = 8;
        std::snprintf(m->strName, sizeof m->strName, "Msg%u", id);
        uint32_t n = 4;
        if (id == 0x123)
            n = 8;
        if (id == 0x200) {
            n = 64;
            m->nSize = 64;
        }
        const uint32_t bits = m->nSize * 8 / n;
        for (uint32_t i = 0; i < n; ++i) {
            DbcSignal &s = m->sSignals[i];
            s.nLen = int32_t(bits);
            s.isMotorola = i % 2;
            s.isSigned = i % 3 == 0;
            s.nStartBit = int32_t(s.isMotorola ? i * bits + 7 : i * bits);
            s.nFactor = 0.125;
            s.nOffset = -40;
            std::snprintf(s.strName, sizeof s.strName, "Sig%u", i);
        }
        m->nSignalCount = n;
        KDBC_InsertMessage(db.get(), m.get());
    }
    return db;
}

void BM_DecodeHit8Signals(benchmark::State &state)
{
    Db db = makeTable();
    auto out = zeroed();
    KCAN_CAN_OBJ f;
    std::memset(&f, 0, sizeof f);
    f.ID = 0x123;
    f.DataLen = 8;
    for (int i = 0; i < 8; ++i)
        f.Data[i] = uint8_t(0x11 * (i + 1));
    double sum = 0;
    for (auto _ : state) {
        f.Data[0]++;
        if (KDBC_Decode(db.get(), &f, 0, out.get()) != 0)
            state.SkipWithError("miss");
        for (uint32_t i = 0; i < out->nSignalCount; ++i)
            sum += KDBC_CalcPhysicalValue(&out->sSignals[i], out->sSignals[i].nRawValue);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("decode + 8 physical values");
}
BENCHMARK(BM_DecodeHit8Signals);

void BM_DecodeHit64SignalsFd(benchmark::State &state)
{
    Db db = makeTable();
    auto out = zeroed();
    KCAN_CANFD_OBJ f;
    std::memset(&f, 0, sizeof f);
    f.ID = 0x200;
    f.DataLen = 64;
    for (int i = 0; i < 64; ++i)
        f.Data[i] = uint8_t(i * 37);
    double sum = 0;
    for (auto _ : state) {
        f.Data[0]++;
        if (KDBC_Decode(db.get(), &f, 1, out.get()) != 0)
            state.SkipWithError("miss");
        for (uint32_t i = 0; i < out->nSignalCount; ++i)
            sum += KDBC_CalcPhysicalValue(&out->sSignals[i], out->sSignals[i].nRawValue);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("decode + 64 physical values");
}
BENCHMARK(BM_DecodeHit64SignalsFd);

void BM_DecodeMiss(benchmark::State &state)
{
    Db db = makeTable();
    auto out = zeroed();
    KCAN_CAN_OBJ f;
    std::memset(&f, 0, sizeof f);
    f.ID = 0x7FF;
    f.DataLen = 8;
    for (auto _ : state)
        benchmark::DoNotOptimize(KDBC_Decode(db.get(), &f, 0, out.get()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeMiss);

// 2,000 messages of 20 signals each, with comments and value tables as a
// real database has them (message comments in code page 936).
const std::string &bigDbcPath()
{
    static std::string path;
    if (!path.empty())
        return path;
    char templ[] = "/tmp/kemsig-bench-XXXXXX";
    int fd = mkstemp(templ);
    close(fd);
    path = templ;
    // Removed when the program ends (children leave through _exit or exec).
    static struct Remover {
        ~Remover() { unlink(path.c_str()); }
    } remover;
    (void)remover;
    std::mt19937 rng(2000);
    std::string text = "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU GW\n\n";
    std::string cms, vals;
    char line[256];
    for (uint32_t m = 0; m < 2000; ++m) {
        const uint32_t id = m < 1000 ? m : (0x80000000u | (0x18F00000u + m));
        std::snprintf(line, sizeof line, "BO_ %u Message_%u: 8 ECU\n", id, m);
        text += line;
        for (uint32_t s = 0; s < 20; ++s) {
            const uint32_t start = uint32_t(rng() % 56);
            const bool moto = rng() & 1;
            std::snprintf(line, sizeof line,
                          " SG_ Signal_%u_%u : %u|%u@%d%c (0.125,-40) [-40|215.875] \"degC\" GW\n", m, s,
                          unsigned(moto ? start + 7 : start), unsigned(1 + rng() % 8), moto ? 0 : 1, (rng() & 1) ? '+' : '-');
            text += line;
            if (s == 0) {
                std::snprintf(line, sizeof line, "CM_ SG_ %u Signal_%u_%u \"first signal of %u\";\n", id, m, s, m);
                cms += line;
                std::snprintf(line, sizeof line, "VAL_ %u Signal_%u_%u 0 \"Off\" 1 \"On\" 2 \"Error\" 3 \"N/A\" ;\n",
                              id, m, s);
                vals += line;
            }
        }
        text += "\n";
        std::snprintf(line, sizeof line, "CM_ BO_ %u \"message %u \xB1\xA8\xCE\xC4\";\n", id, m);
        cms += line;
    }
    text += cms + "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\n" + vals;
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

long fileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

long statusKb(const char *key)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long v = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0)
            v = std::atol(line + n);
    std::fclose(f);
    return v;
}

// Peak resident memory added by one load, measured in a child process whose
// high-water mark is reset first: returns megabytes, or -1.
double peakLoadMb(const std::string &path)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Hand freed heap pages back first, so that a load reusing them
        // still shows as growth.
        malloc_trim(0);
        FILE *c = std::fopen("/proc/self/clear_refs", "w");
        if (c) {
            std::fputs("5", c);
            std::fclose(c);
        }
        const long before = statusKb("VmHWM:");
        long grown = -1;
        {
            Db db(KDBC_Init());
            if (KDBC_LoadFile(db.get(), path.c_str()) == 1)
                grown = statusKb("VmHWM:") - before;
        }
        ssize_t w = write(fds[1], &grown, sizeof grown);
        (void)w;
        _exit(0);
    }
    close(fds[1]);
    long grown = -1;
    if (read(fds[0], &grown, sizeof grown) != ssize_t(sizeof grown))
        grown = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return grown < 0 ? -1 : double(grown) / 1024.0;
}

void BM_LoadFile2000x20(benchmark::State &state)
{
    const std::string &path = bigDbcPath();
    const double peak = peakLoadMb(path);
    for (auto _ : state) {
        Db db(KDBC_Init());
        if (KDBC_LoadFile(db.get(), path.c_str()) != 1 || KDBC_GetMessageCount(db.get()) != 2000)
            state.SkipWithError("load failed");
    }
    state.counters["peak_MB"] = peak;
    state.counters["file_MB"] = double(fileSize(path)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LoadFile2000x20)->Unit(benchmark::kMillisecond);

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string programDir()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string p(buf, size_t(n));
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

std::string libraryPath() { return programDir() + "/libkemsig.so"; }

double cpuSeconds(const rusage &r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The child's part of the first-load figure (this program started with
// "--first-load-child <dbc file>"): one line on stdout, "first-load <bind s>
// <first load s> <second load s> <first cpu s> <second cpu s> <first page
// faults> <second page faults> <messages>" (CPU time and minor page faults
// of the process, which runs one thread).
int firstLoadChild(const char *path)
{
    using FnInit = DbcDatabase *(*)();
    using FnLoad = uint8_t (*)(DbcDatabase *, const char *);
    using FnCount = uint32_t (*)(DbcDatabase *);
    using FnRelease = void (*)(DbcDatabase *);
    auto t0 = std::chrono::steady_clock::now();
    void *lib = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return 2;
    auto init = reinterpret_cast<FnInit>(dlsym(lib, "KDBC_Init"));
    auto load = reinterpret_cast<FnLoad>(dlsym(lib, "KDBC_LoadFile"));
    auto count = reinterpret_cast<FnCount>(dlsym(lib, "KDBC_GetMessageCount"));
    auto release = reinterpret_cast<FnRelease>(dlsym(lib, "KDBC_Release"));
    if (!init || !load || !count || !release)
        return 2;
    const double bind = secondsSince(t0);
    double seconds[2] = {0, 0};
    double cpu[2] = {0, 0};
    long faults[2] = {0, 0};
    uint32_t messages = 0;
    for (int k = 0; k < 2; ++k) {
        rusage r0{};
        getrusage(RUSAGE_SELF, &r0);
        t0 = std::chrono::steady_clock::now();
        DbcDatabase *db = init();
        const bool ok = db && load(db, path) == 1;
        messages = ok ? count(db) : 0;
        release(db);
        seconds[k] = secondsSince(t0);
        rusage r1{};
        getrusage(RUSAGE_SELF, &r1);
        cpu[k] = cpuSeconds(r1) - cpuSeconds(r0);
        faults[k] = r1.ru_minflt - r0.ru_minflt;
    }
    std::printf("first-load %.6f %.6f %.6f %.6f %.6f %ld %ld %u\n", bind, seconds[0], seconds[1], cpu[0], cpu[1],
                faults[0], faults[1], messages);
    std::fflush(stdout);
    return messages > 0 ? 0 : 1;
}

// Runs this program as a first-load child; false when it failed.
bool runChild(const std::string &path, double out[7], unsigned expectMessages = 2000)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::string self = programDir() + "/bench_kemsig";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl(self.c_str(), self.c_str(), "--first-load-child", path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    unsigned messages = 0;
    const size_t at = text.find("first-load ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos)
        return false;
    const char *format = "first-load %lf %lf %lf %lf %lf %lf %lf %u";
    const int got = std::sscanf(text.c_str() + at, format, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5],
                                &out[6], &messages);
    return got == 8 && (expectMessages == 0 || messages == expectMessages);
}

// A process's first load of the 2,000 x 20 file, five fresh processes per run.
void BM_LoadFile2000x20FirstInProcess(benchmark::State &state)
{
    const bool cold = state.range(0) != 0;
    const std::string &path = bigDbcPath();
    std::vector<double> bind, first, second, firstCpu, secondCpu, firstFaults, secondFaults;
    bool dropped = true;
    for (auto _ : state) {
        if (cold)
            dropped = benchcold::pageCacheDrop({path, libraryPath()}, "the DBC file and libkemsig.so are") && dropped;
        double v[7];
        if (!runChild(path, v)) {
            state.SkipWithError("child load failed (libkemsig.so next to the program?)");
            return;
        }
        state.SetIterationTime(v[0] + v[1]);
        bind.push_back(v[0]);
        first.push_back(v[1]);
        second.push_back(v[2]);
        firstCpu.push_back(v[3]);
        secondCpu.push_back(v[4]);
        firstFaults.push_back(v[5]);
        secondFaults.push_back(v[6]);
    }
    using benchcold::median;
    using benchcold::spread;
    state.counters["processes"] = double(first.size());
    state.counters["page_cache_dropped"] = cold ? (dropped ? 1 : 0) : 0;
    state.counters["bind_ms_median"] = median(bind) * 1e3;
    state.counters["first_load_ms_median"] = median(first) * 1e3;
    state.counters["first_load_ms_spread"] = spread(first) * 1e3;
    state.counters["second_load_ms_median"] = median(second) * 1e3;
    state.counters["first_load_cpu_ms_median"] = median(firstCpu) * 1e3;
    state.counters["second_load_cpu_ms_median"] = median(secondCpu) * 1e3;
    state.counters["first_load_page_faults"] = median(firstFaults);
    state.counters["second_load_page_faults"] = median(secondFaults);
}
// Argument: cold=1 drops the page cache before each fresh process. The
// figure's time is the bind and the first load.
BENCHMARK(BM_LoadFile2000x20FirstInProcess)
    ->ArgName("cold")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A file of about `megabytes` MB whose comments and value texts are ASCII,
// UTF-8 or GBK (encoding 0, 1, 2): a database of many messages with texts
// in every place kemsig reads them. Kept for the program's run.
const std::string &textFile(int encoding, int megabytes)
{
    // Removed when the program ends (children leave through _exit or exec).
    static struct Made {
        std::map<std::pair<int, int>, std::string> paths;
        ~Made()
        {
            for (const auto &p : paths)
                unlink(p.second.c_str());
        }
    } made;
    std::string &path = made.paths[{encoding, megabytes}];
    if (!path.empty())
        return path;
    char templ[] = "/tmp/kemsig-bench-text-XXXXXX";
    close(mkstemp(templ));
    path = templ;
    // 发动机冷却液温度 / 关闭 / 打开 in UTF-8 and in GBK.
    const char *const texts[3][3] = {
        {"engine coolant temperature", "off", "on"},
        {"\xE5\x8F\x91\xE5\x8A\xA8\xE6\x9C\xBA\xE5\x86\xB7\xE5\x8D\xB4\xE6\xB6\xB2\xE6\xB8\xA9\xE5\xBA\xA6",
         "\xE5\x85\xB3\xE9\x97\xAD", "\xE6\x89\x93\xE5\xBC\x80"},
        {"\xB7\xA2\xB6\xAF\xBB\xFA\xC0\xE4\xC8\xB4\xD2\xBA\xCE\xC2\xB6\xC8", "\xB9\xD8\xB1\xD5", "\xB4\xF2\xBF\xAA"},
    };
    const char *const *t = texts[encoding];
    std::string text = "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU GW\n\n";
    std::string tail;
    char line[512];
    const size_t target = size_t(megabytes) * 1024 * 1024;
    for (uint32_t m = 0; text.size() + tail.size() < target; ++m) {
        const uint32_t id = 0x80000000u | (m & 0x1FFFFFFFu);
        std::snprintf(line, sizeof line, "BO_ %u Message_%u: 8 ECU\n", id, m);
        text += line;
        for (uint32_t s = 0; s < 8; ++s) {
            std::snprintf(line, sizeof line, " SG_ Signal_%u_%u : %u|8@1+ (0.5,-40) [-40|87.5] \"degC\" GW\n", m, s, s * 8);
            text += line;
            std::snprintf(line, sizeof line, "CM_ SG_ %u Signal_%u_%u \"%s %u\";\n", id, m, s, t[0], s);
            tail += line;
        }
        std::snprintf(line, sizeof line, "CM_ BO_ %u \"%s\";\nVAL_ %u Signal_%u_0 0 \"%s\" 1 \"%s\" ;\n", id, t[0], id, m,
                      t[1], t[2]);
        tail += line;
        text += "\n";
    }
    text += tail;
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// A process's first load of a file of ASCII, UTF-8 or GBK texts, of 5 or
// 50 MB: the CPU time of the load, five fresh processes per run.
void BM_FirstLoadByEncoding(benchmark::State &state)
{
    const int encoding = int(state.range(0)), megabytes = int(state.range(1));
    const std::string &path = textFile(encoding, megabytes);
    std::vector<double> first, firstCpu;
    for (auto _ : state) {
        double v[7];
        if (!runChild(path, v, 0)) {
            state.SkipWithError("child load failed (libkemsig.so next to the program?)");
            return;
        }
        state.SetIterationTime(v[1]);
        first.push_back(v[1]);
        firstCpu.push_back(v[3]);
    }
    state.counters["first_load_ms_median"] = benchcold::median(first) * 1e3;
    state.counters["first_load_cpu_ms_median"] = benchcold::median(firstCpu) * 1e3;
    state.counters["file_MB"] = double(fileSize(path)) / (1024.0 * 1024.0);
}
// Arguments: encoding (0 ASCII, 1 UTF-8, 2 GBK) and size in MB.
BENCHMARK(BM_FirstLoadByEncoding)
    ->ArgNames({"encoding", "MB"})
    ->ArgsProduct({{0, 1, 2}, {5, 50}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--first-load-child") == 0)
        return firstLoadChild(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
