// CPU and peak memory of a reader on earlier versions' killed recordings:
// the writer of b4f2e05 or 384e305 (tests/binlog/EarlierWriter.h) records
// frames the way the program records them (an application trigger before
// each frame, a flush after every 100 frames, default containers, level 6)
// and is killed after its last flush. Such a file holds a reservation of no
// stamp at byte 144 and a header claiming past its end.
//
//   blf_old_killed make DIR FRAMES...     writes DIR/old_<writer>_<frames>.blf
//   blf_old_killed read LIB FILE FRAMES   reads FILE through LIB's C interface
//   blf_old_killed cases DIR              writes the copy cases (below) to DIR
//   blf_old_killed kills N LABEL=LIB...   N kills of an earlier writer, each read
//
// `make` also writes, for each writer and size, the file with one bit
// flipped in the deflated container a third of the way in (_flip), and a
// recording of two interleaved sources (frames only, the second source's
// stamps 0.4 ms behind the first's: every other frame is earlier than the
// one before it), intact (_two) and with that bit flipped (_two_flip).
//
// `cases` writes the killed recordings whose repeats a copy rule may
// misjudge (b4f2e05's writer, 2,400-byte containers, a flush after every
// 100 frames, 6,000 frames): five constant frames every 10 ms with the
// clock set back 2 s at 6 s (clockback_), and a frame sent twice in one ms
// with its echo written 3 frames late (echoes_); each intact (_intact) and
// with one bit flipped in deflated container k (_c<k>, every container).
//
// `kills` records echoes as the recorder writes them (a trigger before each
// frame, default containers) with b4f2e05's writer, killed after N write
// points spread over the recording (not only right after a flush), and
// reads each through every LIB: the reads that are not exactly the objects
// written, in order, up to at least the last completed flush, and the
// frames read. The first kill some reader reads short is kept as
// kill_short.blf in the working directory (for python-can).
//
// `read` prints one line: frames read of FRAMES, objects, damaged places,
// and the processor time of the read (user and system, every thread). The
// process does nothing else, so /usr/bin/time -v's maximum resident set
// size is the reader's peak memory (plus the program's few MB, the same for
// every reader). old_killed_figures.sh runs it for several readers.

#include "bench/binlog/BlfMaterial.h"
#include "tests/binlog/EarlierWriter.h"
#include "tests/binlog/RepeatTraffic.h"

#include <cstdlib>
#include <sys/resource.h>

namespace {

using craft::Bytes;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The deflated containers of data of an earlier writer's file (where
// each begins), in file order.
std::vector<size_t> deflatedContainers(const Bytes &f)
{
    std::vector<size_t> out;
    for (size_t p = craft::get32(f.data() + 4); p + 32 <= f.size() && std::memcmp(&f[p], "LOBJ", 4) == 0;) {
        const uint32_t size = craft::get32(&f[p + 8]);
        if (craft::get32(&f[p + 12]) != 10 || size < 32 || size > f.size() - p)
            break;
        if (f[p + 16] == 2 && craft::get32(&f[p + 24]) != 0)
            out.push_back(p);
        p += size + size % 4;
    }
    return out;
}

// The file with one bit flipped in the middle of deflated container k's
// data (k of the stored ones where none is deflated yet).
Bytes flipped(Bytes f, size_t k)
{
    std::vector<size_t> c = deflatedContainers(f);
    if (c.empty())
        for (size_t p = craft::get32(f.data() + 4); p + 32 <= f.size() && std::memcmp(&f[p], "LOBJ", 4) == 0;) {
            const uint32_t size = craft::get32(&f[p + 8]);
            if (craft::get32(&f[p + 12]) != 10 || size < 32 || size > f.size() - p)
                break;
            if (f[p + 16] == 0 && size > 32)
                c.push_back(p);
            p += size + size % 4;
        }
    if (k < c.size())
        f[c[k] + 32 + (craft::get32(&f[c[k] + 8]) - 32) / 2] ^= 0x10;
    return f;
}

bool save(const std::string &path, const Bytes &f, uint64_t frames)
{
    if (!craft::writeFile(path, f)) {
        std::fprintf(stderr, "%s: cannot write\n", path.c_str());
        return false;
    }
    std::printf("%s: %llu frames, %zu bytes\n", path.c_str(), static_cast<unsigned long long>(frames), f.size());
    return true;
}

// Frame n of two interleaved sources: source n % 2, the second's stamps
// 0.4 ms behind the first's.
Bytes twoSources(uint64_t n)
{
    Bytes b(16, 0);
    craft::put16(b, 0, uint16_t(1 + n % 2));
    b[3] = 8;
    craft::put32(b, 4, 0x120 + uint32_t(n % 2));
    craft::put64(b, 8, n / 2);
    return craft::object(1, 1000000000ull + (n / 2) * 1000000ull - (n % 2) * 400000ull, b);
}

int make(const std::string &dir, uint64_t frames)
{
    for (const auto &v : {std::make_pair(earlier::Version::B4f2e05, "b4f2e05"),
                          std::make_pair(earlier::Version::W384e305, "384e305")}) {
        const std::string stem = dir + "/old_" + v.second + "_" + std::to_string(frames);
        earlier::EarlierWriter w(v.first, 6, 0);
        w.setApplication(1, 1, 0, 0);
        const uint16_t start[8] = {2024, 5, 3, 17, 9, 30, 0, 0};
        w.setStartTime(start);
        craft::Bytes t, f;
        for (uint64_t n = 0; n < frames; ++n) {
            blfbench::frameObjects(n, t, f);
            w.write(t);
            w.write(f);
            if (n % 100 == 99)
                w.flush();
        }
        w.flush();
        earlier::EarlierWriter two(v.first, 6, 0);
        two.setApplication(1, 1, 0, 0);
        two.setStartTime(start);
        for (uint64_t n = 0; n < frames; ++n) {
            two.write(twoSources(n));
            if (n % 100 == 99)
                two.flush();
        }
        two.flush();
        const size_t third = deflatedContainers(w.file()).size() / 3;
        const size_t thirdTwo = deflatedContainers(two.file()).size() / 3;
        if (!save(stem + ".blf", w.file(), frames) || !save(stem + "_flip.blf", flipped(w.file(), third), frames)
            || !save(stem + "_two.blf", two.file(), frames)
            || !save(stem + "_two_flip.blf", flipped(two.file(), thirdTwo), frames))
            return 1;
    }
    return 0;
}

int cases(const std::string &dir)
{
    for (const auto &c :
         {std::make_pair("clockback", repeats::clockSetBack()), std::make_pair("echoes", repeats::lateEchoes())}) {
        earlier::EarlierWriter w(earlier::Version::B4f2e05, 6, 2400);
        for (size_t i = 0; i < c.second.size(); ++i) {
            w.write(c.second[i]);
            if ((i + 1) % 100 == 0)
                w.flush();
        }
        w.flush();
        const std::string stem = dir + "/" + c.first;
        if (!save(stem + "_intact.blf", w.file(), c.second.size()))
            return 1;
        const size_t n = deflatedContainers(w.file()).size();
        for (size_t k = 0; k < n; ++k)
            if (!craft::writeFile(stem + "_c" + std::to_string(k + 1) + ".blf", flipped(w.file(), k)))
                return 1;
        std::printf("%s_c1..c%zu.blf: one bit flipped in each deflated container\n", stem.c_str(), n);
    }
    return 0;
}

// Objects read through a library: the objects themselves, and the places told.
struct LibRead {
    std::vector<Bytes> objects;
    uint32_t places = 0;
};

LibRead readAll(blfbench::Api &api, const std::string &path)
{
    LibRead r;
    void *h = api.create(path.c_str(), 0x80000000u);
    if (h == blfbench::Api::invalid())
        return r;
    uint8_t base[16];
    while (api.peek(h, base)) {
        Bytes o(std::max<uint32_t>(craft::get32(base + 8), 32), 0);
        std::memcpy(o.data(), base, 16);
        if (!api.read(h, o.data(), o.size()))
            break;
        o.resize(craft::get32(o.data() + 8));
        r.objects.push_back(o);
    }
    if (api.damage)
        api.damage(h, &r.places, nullptr);
    api.close(h);
    return r;
}

int kills(uint64_t count, const std::vector<std::pair<std::string, std::string>> &libs)
{
    std::vector<blfbench::Api> apis(libs.size());
    for (size_t i = 0; i < libs.size(); ++i)
        if (!apis[i].load(libs[i].second))
            return 2;
    // Echoes as the recorder writes them: a trigger at each frame's time before it.
    std::vector<Bytes> objects;
    for (const Bytes &f : repeats::lateEchoes(40000)) {
        const uint64_t ns = craft::get32(f.data() + 24) | uint64_t(craft::get32(f.data() + 28)) << 32;
        objects.push_back(craft::object(5, ns, Bytes(24, 0)));
        objects.push_back(f);
    }
    const uint64_t total = earlier::writesOf(earlier::Version::B4f2e05, 6, 0, objects, 200);
    std::vector<size_t> bad(libs.size(), 0), objectsRead(libs.size(), 0);
    std::vector<uint64_t> placesTold(libs.size(), 0);
    bool kept = false;
    const std::string path = "kill_now.blf";
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t n = 1 + (total - 1) * (2 * k + 1) / (2 * count);
        const earlier::Killed killed = earlier::killedAfterWrites(earlier::Version::B4f2e05, 6, 0, objects, 200, n);
        const size_t least = killed.flushed;
        if (!craft::writeFile(path, killed.file))
            return 1;
        bool someShort = false;
        for (size_t i = 0; i < libs.size(); ++i) {
            const LibRead r = readAll(apis[i], path);
            const bool ok = r.objects.size() >= least && r.objects.size() <= objects.size()
                            && std::equal(r.objects.begin(), r.objects.end(), objects.begin());
            bad[i] += !ok;
            someShort = someShort || !ok;
            objectsRead[i] += r.objects.size();
            placesTold[i] += r.places;
        }
        if (someShort && !kept) {
            kept = std::rename(path.c_str(), "kill_short.blf") == 0;
            std::printf("kill after write %llu of %llu kept as kill_short.blf (%zu objects flushed)\n",
                        static_cast<unsigned long long>(n), static_cast<unsigned long long>(total), least);
        }
    }
    std::remove(path.c_str());
    for (size_t i = 0; i < libs.size(); ++i)
        std::printf("%s: %llu kills, %zu not the objects written up to the last flush or more; %zu objects read, "
                    "%llu places told\n",
                    libs[i].first.c_str(), static_cast<unsigned long long>(count), bad[i], objectsRead[i],
                    static_cast<unsigned long long>(placesTold[i]));
    return 0;
}

// Every object through the C interface, frames read whole (into a buffer
// on the stack: nothing of the read is kept).
int read(const std::string &lib, const std::string &path, uint64_t expected)
{
    blfbench::Api api;
    if (!api.load(lib))
        return 2;
    const double c0 = cpuSeconds();
    void *h = api.create(path.c_str(), 0x80000000u);
    if (h == blfbench::Api::invalid()) {
        std::fprintf(stderr, "%s: not opened\n", path.c_str());
        return 3;
    }
    uint64_t frames = 0, objects = 0;
    uint8_t base[16];
    alignas(8) uint8_t o[256];
    while (api.peek(h, base)) {
        ++objects;
        const uint32_t type = craft::get32(base + 12);
        if (type == 1 || type == 100) {
            std::memcpy(o, base, 16);
            if (!api.read(h, o, sizeof o))
                break;
            ++frames;
        } else if (!api.skip(h, base)) {
            break;
        }
    }
    uint32_t places = 0;
    uint64_t bytes = 0;
    if (api.damage)
        api.damage(h, &places, &bytes);
    api.close(h);
    const double cpu = cpuSeconds() - c0;
    std::printf("frames %llu of %llu, objects %llu, places %u, cpu %.4f s\n", static_cast<unsigned long long>(frames),
                static_cast<unsigned long long>(expected), static_cast<unsigned long long>(objects), places, cpu);
    return frames == expected ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc > 3) {
        for (int i = 3; i < argc; ++i)
            if (make(argv[2], std::strtoull(argv[i], nullptr, 10)) != 0)
                return 1;
        return 0;
    }
    if (mode == "read" && argc == 5)
        return read(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
    if (mode == "cases" && argc == 3)
        return cases(argv[2]);
    if (mode == "kills" && argc > 3) {
        std::vector<std::pair<std::string, std::string>> libs;
        for (int i = 3; i < argc; ++i) {
            const std::string a = argv[i];
            const size_t eq = a.find('=');
            if (eq == std::string::npos)
                return 2;
            libs.emplace_back(a.substr(0, eq), a.substr(eq + 1));
        }
        return kills(std::strtoull(argv[2], nullptr, 10), libs);
    }
    std::fprintf(stderr, "usage: %s make DIR FRAMES... | read LIB FILE FRAMES | cases DIR | kills N LABEL=LIB...\n",
                 argv[0]);
    return 2;
}
