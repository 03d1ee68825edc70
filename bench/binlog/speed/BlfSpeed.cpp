// binlog's writing and reading speed by processor time, beside python-can
// in the same run, with the wall times beside them:
//
//   blf_speed [--frames N] [--work DIR] [--runs R] LABEL=LIB [LABEL=LIB ...]
//
// For each library file (say zlib=the landed build's libbinlog.so,
// libdeflate=this build's), in a process of its own: N frames (default
// 1,000,000; a CAN message or, every third frame, a CAN FD message of 64
// bytes; standard and extended identifiers, two channels; a flush every 100
// frames) written through the C interface alone, as python-can writes them,
// and that file read back through the C interface: these two are set
// against python-can's writing and reading of the same frames. Then the
// same frames written through the C interface as the program records them
// (an application trigger before each frame: twice the objects) and read
// back, as extra lines labelled so; and written through the trace front end
// (QUserTraceFile, the recorder's writer: texts in, a flush every 100
// frames) and read back through it. python-can (Debian's /usr/bin/python3)
// writes the same frames with its own writer and reads its file; it also
// reads each library's files of the C interface frame for frame
// (speed_pycan.py check).
//
// Processor time is user and system time of every thread of the process
// (getrusage), wall time a steady clock. Each run is a pair: every library,
// then python-can, one after the other, so that both meet the same load;
// R runs (default 5). The table gives each step's median figures, the
// median of the pairs' ratios to python-can's and their spread (lowest and
// highest), and the libraries' ratio to the first one's; file sizes beside
// python-can's. The load (/proc/loadavg) is printed for every pair: a ratio
// measured beside other work is not one at rest.

#include "bench/binlog/BlfMaterial.h"
#include "core/QUserCanMsg.h"
#include "traffic/QUserBlfFile.h"
#include "traffic/QUserTraceFile.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using namespace blfbench;

namespace {

// Distinct frames cycled over the run (each with its own time): the data
// stays as compressible as a recording's without holding N frames' texts.
constexpr uint64_t kDistinct = 10007;

struct Step {
    double cpu = 0;
    double wall = 0;
    uint64_t frames = 0;
    uint64_t bytes = 0;
};

double cpuNow()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Clock {
    double cpu0 = cpuNow();
    std::chrono::steady_clock::time_point wall0 = std::chrono::steady_clock::now();
    void stop(Step &s) const
    {
        s.cpu = cpuNow() - cpu0;
        s.wall = secondsSince(wall0);
    }
};

uint64_t fileSize(const std::string &path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// Frame n's record as the program hands it to the recorder (the texts of a
// received frame), the same frame frameObjects makes.
QUserCanMsg recordOf(uint64_t n)
{
    QUserCanMsg m;
    const bool fd = n % 3 == 2;
    const bool ext = n % 5 == 1;
    const uint32_t id = ext ? 0x18DA0000u + uint32_t(n * 2654435761u % 0x10000u) : 0x100u + uint32_t(n % 0x700);
    m.idText = QString::asprintf(ext ? "%08X" : "%03X", id);
    m.extended = ext ? 1 : 0;
    m.protocol = fd ? uint8_t(1 + n % 2) : 0;
    m.lenText = fd ? QStringLiteral("64") : QStringLiteral("8");
    uint8_t data[64];
    for (int i = 0; i < (fd ? 64 : 8); ++i)
        data[i] = uint8_t(fd ? n * 13 + uint64_t(i) * 7 : n * 7 + uint64_t(i));
    m.dataText = bytesToHex(data, fd ? 64 : 8);
    m.channel = uint8_t(n % 2);
    return m;
}

void apiWrite(const Api &api, const std::string &path, uint64_t frames, Step &s, bool triggers = true)
{
    std::vector<Bytes> trig(kDistinct), frame(kDistinct);
    for (uint64_t n = 0; n < kDistinct; ++n)
        frameObjects(n, trig[n], frame[n]);
    const Clock c;
    void *h = api.create(path.c_str(), 0x40000000u);
    api.setOptions(h, 6, 0);
    for (uint64_t n = 0; n < frames; ++n) {
        Bytes &t = trig[n % kDistinct];
        Bytes &f = frame[n % kDistinct];
        const uint64_t ns = frameTime(n);
        std::memcpy(t.data() + 24, &ns, 8);
        std::memcpy(f.data() + 24, &ns, 8);
        if ((!triggers || api.write(h, t.data()) == 1) && api.write(h, f.data()) == 1)
            ++s.frames;
        if (n % 100 == 99)
            api.flush(h, 2);
    }
    api.close(h);
    c.stop(s);
    s.bytes = fileSize(path);
}

void apiRead(const Api &api, const std::string &path, Step &s)
{
    const Clock c;
    const Read r = readAll(api, path);
    c.stop(s);
    s.frames = r.keys.size();
    s.bytes = fileSize(path);
}

void frontWrite(const std::string &path, uint64_t frames, Step &s)
{
    std::vector<QUserCanMsg> records;
    for (uint64_t n = 0; n < kDistinct; ++n)
        records.push_back(recordOf(n));
    const Clock c;
    QUserTraceFile file;
    if (!file.fileCreate(QString::fromStdString(path)))
        return;
    for (uint64_t n = 0; n < frames; ++n) {
        QUserCanMsg &m = records[n % kDistinct];
        m.hostTime = 1700000000000 + int64_t(frameTime(n) / 1000000);
        s.frames += file.write(m) ? 1 : 0;
    }
    file.close();
    c.stop(s);
    s.bytes = fileSize(path);
}

void frontRead(const std::string &path, Step &s)
{
    const Clock c;
    QUserTraceFile file;
    QList<QUserCanMsg> batch;
    const QString name = QString::fromStdString(path);
    int n;
    do {
        batch.clear();
        n = file.fileReadPart(name, batch, 256);
        s.frames += uint64_t(n > 0 ? n : 0);
    } while (n >= 256);
    file.close();
    c.stop(s);
    s.bytes = fileSize(path);
}

// The steps of one library, in the order they run and are printed.
constexpr int kSteps = 6;
const char *const kStepNames[kSteps] = {"C API write (frames alone)", "C API read (frames alone)",
                                        "C API write (with triggers)", "C API read (with triggers)",
                                        "front end write", "front end read"};

// The steps of one library in a child process; its figures come back on a
// pipe, one line a step: cpu wall frames bytes.
bool measureLibrary(const std::string &lib, const std::string &work, const std::string &label, uint64_t frames,
                    Step out[kSteps])
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        ::close(fds[0]);
        Api api;
        if (!api.load(lib))
            _exit(2);
        QUserBlfFile::setLibraryName(QString::fromStdString(lib));
        Step st[kSteps];
        const std::string framesPath = work + "/frames_" + label + ".blf";
        const std::string apiPath = work + "/api_" + label + ".blf";
        const std::string frontPath = work + "/front_" + label + ".blf";
        apiWrite(api, framesPath, frames, st[0], false);
        apiRead(api, framesPath, st[1]);
        apiWrite(api, apiPath, frames, st[2]);
        apiRead(api, apiPath, st[3]);
        frontWrite(frontPath, frames, st[4]);
        frontRead(frontPath, st[5]);
        std::string text;
        for (const Step &x : st) {
            char line[160];
            std::snprintf(line, sizeof line, "%.6f %.6f %llu %llu\n", x.cpu, x.wall,
                          static_cast<unsigned long long>(x.frames), static_cast<unsigned long long>(x.bytes));
            text += line;
        }
        const bool ok = ::write(fds[1], text.data(), text.size()) == ssize_t(text.size());
        _exit(ok ? 0 : 3);
    }
    ::close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    const char *p = text.c_str();
    for (int i = 0; i < kSteps; ++i) {
        unsigned long long fr = 0, by = 0;
        int used = 0;
        if (std::sscanf(p, "%lf %lf %llu %llu\n%n", &out[i].cpu, &out[i].wall, &fr, &by, &used) != 4)
            return false;
        out[i].frames = fr;
        out[i].bytes = by;
        p += used;
    }
    return true;
}

std::string runCommand(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

double jsonNumber(const std::string &json, const std::string &key)
{
    const size_t at = json.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atof(json.c_str() + at + key.size() + 3);
}

Step median(std::vector<Step> runs)
{
    if (runs.empty())
        return Step();
    auto mid = [&](auto field) {
        std::vector<double> v;
        for (const Step &s : runs)
            v.push_back(field(s));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    Step m = runs.front();
    m.cpu = mid([](const Step &s) { return s.cpu; });
    m.wall = mid([](const Step &s) { return s.wall; });
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    uint64_t frames = 1000000;
    int runs = 5;
    std::string work;
    std::vector<std::string> labels, libs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) {
            frames = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (a.find('=') != std::string::npos && a[0] != '-') {
            labels.push_back(a.substr(0, a.find('=')));
            libs.push_back(a.substr(a.find('=') + 1));
        } else {
            std::fprintf(stderr, "usage: %s [--frames N] [--work DIR] [--runs R] LABEL=LIB [LABEL=LIB ...]\n",
                         argv[0]);
            return 2;
        }
    }
    if (libs.empty()) {
        std::fprintf(stderr, "usage: %s [--frames N] [--work DIR] [--runs R] LABEL=LIB [LABEL=LIB ...]\n", argv[0]);
        return 2;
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
    const std::string script = ORVANE_BENCH_BINLOG_DIR "/speed_pycan.py";
    const std::string py = "/usr/bin/python3";

    std::vector<std::vector<Step>> ours(libs.size() * kSteps);
    std::vector<Step> pyWrite, pyRead;
    std::string pyVersion, pyPath = work + "/pycan.blf";
    std::vector<std::string> loads;
    for (int r = 0; r < runs; ++r) {
        std::string load = runCommand("cut -d' ' -f1 /proc/loadavg");
        for (size_t l = 0; l < libs.size(); ++l) {
            Step st[kSteps];
            if (!measureLibrary(libs[l], work, labels[l], frames, st)) {
                std::fprintf(stderr, "%s: the run failed\n", libs[l].c_str());
                return 1;
            }
            for (int k = 0; k < kSteps; ++k)
                ours[l * kSteps + size_t(k)].push_back(st[k]);
        }
        const std::string json = runCommand(py + " " + script + " speed " + pyPath + " " + std::to_string(frames)
                                            + " " + std::to_string(kDistinct));
        if (jsonNumber(json, "frames") < 0) {
            std::fprintf(stderr, "python-can run failed: %s\n", json.c_str());
            return 1;
        }
        pyWrite.push_back({jsonNumber(json, "write_cpu"), jsonNumber(json, "write_wall"),
                           uint64_t(jsonNumber(json, "frames")), uint64_t(jsonNumber(json, "bytes"))});
        pyRead.push_back({jsonNumber(json, "read_cpu"), jsonNumber(json, "read_wall"),
                          uint64_t(jsonNumber(json, "read_frames")), uint64_t(jsonNumber(json, "bytes"))});
        load += " to " + runCommand("cut -d' ' -f1 /proc/loadavg");
        loads.push_back(load);
        const size_t v = json.find("\"version\": \"");
        if (v != std::string::npos)
            pyVersion = json.substr(v + 12, json.find('"', v + 12) - v - 12);
    }

    std::printf("# binlog speed beside python-can %s: %llu frames (a third CAN FD of 64 bytes, a fifth extended), "
                "median of %d run(s)\n",
                pyVersion.c_str(), static_cast<unsigned long long>(frames), runs);
    std::printf("# load (1 min) during each pair:");
    for (std::string &l : loads) {
        l.erase(std::remove(l.begin(), l.end(), '\n'), l.end());
        std::printf(" [%s]", l.c_str());
    }
    std::printf("\n# load now: %s# files: %s\n", runCommand("cut -d' ' -f1-3 /proc/loadavg").c_str(), work.c_str());
    for (size_t l = 0; l < libs.size(); ++l)
        std::printf("# %s: %s\n", labels[l].c_str(), libs[l].c_str());
    std::printf("\n| step | library | frames | CPU s | wall s | CPU vs python-can | spread | wall vs python-can | CPU vs %s | "
                "file bytes | file vs python-can |\n|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n",
                labels[0].c_str());
    const Step pw = median(pyWrite), pr = median(pyRead);
    for (int k = 0; k < kSteps; ++k) {
        const Step &pyStep = k % 2 == 0 ? pw : pr;
        for (size_t l = 0; l < libs.size(); ++l) {
            const std::vector<Step> &mine = ours[l * kSteps + size_t(k)];
            const Step s = median(mine);
            const Step first = median(ours[size_t(k)]);
            // Each pair's ratio: ours and python-can's of the same run.
            std::vector<double> ratios;
            for (size_t r = 0; r < mine.size(); ++r)
                ratios.push_back(mine[r].cpu / (k % 2 == 0 ? pyWrite[r] : pyRead[r]).cpu);
            std::sort(ratios.begin(), ratios.end());
            std::printf("| %s | %s | %llu | %.3f | %.3f | %.3fx | %.3f-%.3f | %.3fx | %.2fx | %llu | %.3fx |\n",
                        kStepNames[k], labels[l].c_str(), static_cast<unsigned long long>(s.frames), s.cpu, s.wall,
                        ratios[ratios.size() / 2], ratios.front(), ratios.back(), s.wall / pyStep.wall,
                        s.cpu / first.cpu, static_cast<unsigned long long>(s.bytes),
                        double(s.bytes) / double(pyStep.bytes));
        }
    }
    std::printf("| python-can write | - | %llu | %.3f | %.3f | 1x | | 1x | | %llu | 1x |\n",
                static_cast<unsigned long long>(pw.frames), pw.cpu, pw.wall, static_cast<unsigned long long>(pw.bytes));
    std::printf("| python-can read | - | %llu | %.3f | %.3f | 1x | | 1x | | %llu | 1x |\n",
                static_cast<unsigned long long>(pr.frames), pr.cpu, pr.wall, static_cast<unsigned long long>(pr.bytes));

    // python-can reads each library's files of the C interface frame for
    // frame.
    std::printf("\n");
    for (size_t l = 0; l < libs.size(); ++l) {
        for (const char *kind : {"frames", "api"}) {
            const std::string out = runCommand(py + " " + script + " check " + work + "/" + kind + "_" + labels[l]
                                               + ".blf " + std::to_string(frames) + " " + std::to_string(kDistinct));
            std::printf("python-can reading %s's C interface file (%s): %s", labels[l].c_str(),
                        std::string(kind) == "api" ? "with triggers" : "frames alone", out.c_str());
        }
    }
    return 0;
}
