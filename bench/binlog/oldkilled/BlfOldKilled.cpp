// CPU and peak memory of a reader on earlier versions' killed recordings:
// the writer of b4f2e05 or 384e305 (tests/binlog/EarlierWriter.h) records
// frames the way the program records them (an application trigger before
// each frame, a flush after every 100 frames, default containers, level 6)
// and is killed after its last flush. Such a file holds a reservation of no
// stamp at byte 144 and a header claiming past its end.
//
//   blf_old_killed make DIR FRAMES...     writes DIR/old_<writer>_<frames>.blf
//   blf_old_killed read LIB FILE FRAMES   reads FILE through LIB's C interface
//
// `read` prints one line: frames read of FRAMES, objects, damaged places,
// and the processor time of the read (user and system, every thread). The
// process does nothing else, so /usr/bin/time -v's maximum resident set
// size is the reader's peak memory (plus the program's few MB, the same for
// every reader). old_killed_figures.sh runs it for several readers.

#include "bench/binlog/BlfMaterial.h"
#include "tests/binlog/EarlierWriter.h"

#include <cstdlib>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int make(const std::string &dir, uint64_t frames)
{
    for (const auto &v : {std::make_pair(earlier::Version::B4f2e05, "b4f2e05"),
                          std::make_pair(earlier::Version::W384e305, "384e305")}) {
        const std::string path = dir + "/old_" + v.second + "_" + std::to_string(frames) + ".blf";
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
        if (!craft::writeFile(path, w.file())) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
        std::printf("%s: %llu frames, %zu bytes\n", path.c_str(), static_cast<unsigned long long>(frames),
                    w.file().size());
    }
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
    std::fprintf(stderr, "usage: %s make DIR FRAMES... | read LIB FILE FRAMES\n", argv[0]);
    return 2;
}
