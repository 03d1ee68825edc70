// Measures how binlog's reader meets damaged and odd BLF files: per case,
// the frames read of the frames expected, frames read twice, frames missing
// beyond the damage, frames made up, and the damaged places the reader told.
// The reader is loaded from a library file given on the command line, so
// one program measures this build, the landed build and an earlier version
// on the same files.
//
//   binlog_faults --reader LIB --dir DIR [--writer LIB] [--old-writer LIB]
//                 [--landed-writer LIB] [--max-hostile-mb N] [--timeout SECONDS] [--tsv FILE]
//                 [--hostile-only]
//
// Files are made in DIR the first time (recordings need the writers: --writer
// the current writer's library, --old-writer an earlier version's, e.g. of
// commit b4f2e05, --landed-writer the landed one's to set beside a change)
// and taken from there afterwards, so every reader meets the same bytes. python-can (/usr/bin/python3) counts the frames of the
// intact files, the oracle beside each row. Expected frames of a damaged
// file: every frame of every container the damage did not touch.
//
// Each read runs in a child process stopped at --timeout seconds (default
// 300), so a reader that takes minutes per file does not hold up the rest;
// a stopped read is counted apart and its figures left out. --tsv appends
// every row, tab-separated, to FILE for closing_figures.sh to set readers
// side by side.

#include "bench/binlog/BlfMaterial.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <sys/stat.h>

using namespace blfbench;

namespace {

std::string g_dir;
std::string g_reader;
Api g_api;
double g_timeout = 300;
FILE *g_tsv = nullptr;

bool exists(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

uint64_t get64(const uint8_t *p) { return uint64_t(craft::get32(p)) | uint64_t(craft::get32(p + 4)) << 32; }

std::string at(const char *name) { return g_dir + "/" + name; }

// python-can's frame count of a file; -1 when it could not read it.
long pythonCanCount(const std::string &path)
{
    const std::string cmd = "/usr/bin/python3 -c \"import can,sys; print(sum(1 for m in can.BLFReader(sys.argv[1]) "
                            "if not m.is_error_frame))\" '"
                            + path + "' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    long n = -1;
    if (std::fscanf(p, "%ld", &n) != 1)
        n = -1;
    pclose(p);
    return n;
}

struct Row {
    std::string name;
    uint64_t reads = 0;
    uint64_t expected = 0; // frames of the containers the damage did not touch
    uint64_t intact = 0;   // frames of the intact file
    Tally t;               // against the intact file's frames
    uint64_t missingBeyond = 0; // frames of untouched containers not read
    uint64_t places = 0;
    uint64_t lossyReads = 0;      // reads missing frames beyond the damage
    uint64_t lossyUntold = 0;     // of those, reads that told no damage
    uint64_t notOpened = 0;
    uint64_t timedOut = 0;
    long pycan = -1;              // python-can's frames of the intact file, per read
    double seconds = 0;
};

// One read: `intact` the frames of the undamaged file, `untouched` those of
// the containers the damage did not touch (every one must be read).
void add(Row &row, const std::vector<uint64_t> &intact, const std::vector<uint64_t> &untouched, const Read &r)
{
    ++row.reads;
    if (r.timedOut) {
        ++row.timedOut;
        row.seconds += r.seconds;
        return;
    }
    row.expected += untouched.size();
    row.intact += intact.size();
    const Tally t = tally(intact, r.keys);
    row.t.read += t.read;
    row.t.twice += t.twice;
    row.t.madeUp += t.madeUp;
    const uint64_t beyond = tally(untouched, r.keys).missing;
    row.missingBeyond += beyond;
    row.places += r.places;
    if (!r.opened)
        ++row.notOpened;
    if (beyond) {
        ++row.lossyReads;
        if (r.places == 0)
            ++row.lossyUntold;
    }
    row.seconds += r.seconds;
}

void add(Row &row, const std::vector<uint64_t> &intact, const Read &r) { add(row, intact, intact, r); }

void print(const Row &r)
{
    char stopped[64] = "";
    if (r.timedOut)
        std::snprintf(stopped, sizeof stopped, " (%llu stopped at %.0f s)", (unsigned long long)r.timedOut, g_timeout);
    std::printf("| %s | %llu%s | %ld | %llu of %llu (%llu intact) | %llu | %llu | %llu | %llu | %llu (%llu untold) | %llu | %.3f |\n",
                r.name.c_str(), (unsigned long long)r.reads, stopped, r.pycan, (unsigned long long)r.t.read,
                (unsigned long long)r.expected, (unsigned long long)r.intact, (unsigned long long)r.t.twice,
                (unsigned long long)r.missingBeyond,
                (unsigned long long)r.t.madeUp, (unsigned long long)r.places, (unsigned long long)r.lossyReads,
                (unsigned long long)r.lossyUntold, (unsigned long long)r.notOpened, r.seconds);
    std::fflush(stdout);
    if (g_tsv) {
        std::fprintf(g_tsv, "case\t%s\t%s\t%llu\t%llu\t%ld\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%.3f\n",
                     g_reader.c_str(), r.name.c_str(), (unsigned long long)r.reads, (unsigned long long)r.timedOut,
                     r.pycan, (unsigned long long)r.t.read, (unsigned long long)r.expected,
                     (unsigned long long)r.intact, (unsigned long long)r.t.twice,
                     (unsigned long long)r.missingBeyond, (unsigned long long)r.t.madeUp,
                     (unsigned long long)r.places, (unsigned long long)r.lossyReads,
                     (unsigned long long)r.lossyUntold, (unsigned long long)r.notOpened, r.seconds);
        std::fflush(g_tsv);
    }
}

// Reads the file in a child process (the parent never reads, so no reader
// thread is running when it forks), which sends the read back through a
// pipe; stopped once it has taken g_timeout seconds.
Read readTimed(const std::string &path)
{
    Read r;
    int fds[2];
    if (pipe(fds) != 0)
        return r;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        ::close(fds[0]);
        const Read got = readAll(g_api, path);
        Bytes out(40 + got.keys.size() * 8);
        out[0] = got.opened ? 1 : 0;
        craft::put64(out, 8, got.objects);
        craft::put64(out, 16, got.places);
        craft::put64(out, 24, got.damagedBytes);
        craft::put64(out, 32, got.keys.size());
        for (size_t i = 0; i < got.keys.size(); ++i)
            craft::put64(out, 40 + i * 8, got.keys[i]);
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                _exit(1);
            done += size_t(n);
        }
        _exit(0);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return r;
    }
    Bytes in;
    uint8_t buf[65536];
    for (;;) {
        const double left = g_timeout - secondsSince(t0);
        if (left <= 0) {
            r.timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(left * 1000) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue; // the time left is checked above
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        in.insert(in.end(), buf, buf + n);
    }
    ::close(fds[0]);
    if (r.timedOut)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    r.seconds = secondsSince(t0);
    if (r.timedOut || in.size() < 40)
        return r;
    r.opened = in[0] != 0;
    r.objects = get64(in.data() + 8);
    r.places = uint32_t(get64(in.data() + 16));
    r.damagedBytes = get64(in.data() + 24);
    const uint64_t n = get64(in.data() + 32);
    for (uint64_t i = 0; i < n && 40 + i * 8 + 8 <= in.size(); ++i)
        r.keys.push_back(get64(in.data() + 40 + i * 8));
    return r;
}

Read readBytes(const Bytes &b, const char *name)
{
    const std::string p = at(name);
    craft::writeFile(p, b);
    return readTimed(p);
}

std::vector<uint64_t> firstFrames(uint64_t n)
{
    std::vector<uint64_t> v;
    for (uint64_t k = 0; k < n; ++k)
        v.push_back(frameTime(k));
    return v;
}

// The live reservation of a killed recording of the current writer: the
// container whose data starts with an empty zlib stream and whose size
// reaches past it (spent reservations keep 40 bytes).
size_t liveReservation(const Bytes &f)
{
    static const uint8_t empty[8] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    size_t pos = craft::get32(f.data() + 4);
    size_t found = 0;
    while (pos + 40 <= f.size() && std::memcmp(f.data() + pos, "LOBJ", 4) == 0) {
        const uint32_t size = craft::get32(f.data() + pos + 8);
        if (size < 16)
            break;
        if (craft::get32(f.data() + pos + 12) == 10 && size > 48 && std::memcmp(f.data() + pos + 32, empty, 8) == 0)
            found = pos;
        if (pos + size > f.size())
            break;
        pos += size + size % 4;
    }
    return found;
}

} // namespace

// Hostile files and intact files of the same sizes: time.
void hostileTable(int maxHostileMb)
{
    std::printf("\n| file | MiB asked | MB in the file | frames read | damage told | seconds |\n"
                "|---|---|---|---|---|---|\n");
    for (int mb : {1, 2, 4, 16, 64}) {
        if (mb > maxHostileMb)
            break;
        const size_t bytes = size_t(mb) << 20;
        struct H {
            const char *what;
            Bytes f;
        } hs[] = {{"intact", intactFile(bytes)},
                  {"objects claiming more than the file holds", oversizedObjectsFile(bytes)},
                  {"cut compressed containers", cutContainersFile(bytes)},
                  {"8 zero bytes after each stream", zeroRunsFileOfSize(bytes)}};
        for (const H &h : hs) {
            const Read r = readBytes(h.f, "hostile.blf");
            const double fileMb = double(h.f.size()) / 1e6;
            if (r.timedOut)
                std::printf("| %s | %d | %.2f | - | - | stopped at %.0f |\n", h.what, mb, fileMb, g_timeout);
            else
                std::printf("| %s | %d | %.2f | %zu | %u | %.3f |\n", h.what, mb, fileMb, r.keys.size(), r.places,
                            r.seconds);
            std::fflush(stdout);
            if (g_tsv) {
                std::fprintf(g_tsv, "hostile\t%s\t%s\t%d\t%zu\t%u\t%d\t%.3f\t%zu\n", g_reader.c_str(), h.what, mb,
                             r.keys.size(), r.places, r.timedOut ? 1 : 0, r.seconds, h.f.size());
                std::fflush(g_tsv);
            }
        }
    }
}

int main(int argc, char **argv)
{
    std::string reader, writer, oldWriter, landedWriter, tsvPath;
    int maxHostileMb = 4;
    bool hostileOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--hostile-only")
            hostileOnly = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--hostile-only") {
            --i;
            continue;
        }
        if (a == "--reader")
            reader = argv[i + 1];
        else if (a == "--writer")
            writer = argv[i + 1];
        else if (a == "--old-writer")
            oldWriter = argv[i + 1];
        else if (a == "--landed-writer")
            landedWriter = argv[i + 1];
        else if (a == "--dir")
            g_dir = argv[i + 1];
        else if (a == "--max-hostile-mb")
            maxHostileMb = std::atoi(argv[i + 1]);
        else if (a == "--timeout")
            g_timeout = std::atof(argv[i + 1]);
        else if (a == "--tsv")
            tsvPath = argv[i + 1];
    }
    if (reader.empty() || g_dir.empty()) {
        std::fprintf(stderr,
                     "usage: %s --reader LIB --dir DIR [--writer LIB] [--old-writer LIB] [--landed-writer LIB]\n"
                     "       [--max-hostile-mb N] [--timeout S] [--tsv FILE] [--hostile-only]\n",
                     argv[0]);
        return 1;
    }
    mkdir(g_dir.c_str(), 0755);
    if (!g_api.load(reader))
        return 1;
    g_reader = reader;
    if (!tsvPath.empty() && !(g_tsv = std::fopen(tsvPath.c_str(), "a"))) {
        std::fprintf(stderr, "%s: cannot append\n", tsvPath.c_str());
        return 1;
    }
    if (hostileOnly) {
        hostileTable(maxHostileMb);
        return 0;
    }
    const uint64_t kBig = 200000;

    // ---- recordings -------------------------------------------------------------
    struct Recording {
        const char *name;
        const std::string *lib;
        uint64_t frames;
        uint32_t level, container;
        bool killed;
        bool optional;
    } const recordings[] = {
        {"old_killed_200k.blf", &oldWriter, kBig, 6, 0, true, true},
        {"landed_killed_200k.blf", &landedWriter, kBig, 6, 0, true, true},
        {"cur_killed_200k.blf", &writer, kBig, 6, 0, true, false},
        // Made through the trace front end by closing_figures.sh when it can
        // (blf_frontend record); else written here the same way.
        {"frontend_30k.blf", &writer, 30000, 6, 0, false, false},
        {"rec_30k_64k.blf", &writer, 30000, 6, 65536, false, false},
        {"closed_3k.blf", &writer, 3000, 6, 16384, false, false},
    };
    for (const Recording &r : recordings) {
        if (exists(at(r.name)))
            continue;
        if (r.lib->empty()) {
            if (r.optional) {
                std::fprintf(stderr, "%s: no writer given for it, its rows left out\n", r.name);
                continue;
            }
            std::fprintf(stderr, "%s missing and no writer given for it\n", r.name);
            return 1;
        }
        if (!writeRecording(*r.lib, at(r.name), r.frames, r.level, r.container, r.killed)) {
            std::fprintf(stderr, "%s: writing failed\n", r.name);
            return 1;
        }
        std::fprintf(stderr, "%s written; python-can reads %ld frames\n", r.name, pythonCanCount(at(r.name)));
    }
    if (!exists(at("pycan_3k.blf"))) {
        const std::string cmd = "/usr/bin/python3 - '" + at("pycan_3k.blf") + "' <<'EOF'\n"
                                "import can, sys\n"
                                "w = can.BLFWriter(sys.argv[1], max_container_size=4096)\n"
                                "for i in range(3000):\n"
                                "    w.on_message_received(can.Message(timestamp=1000.0 + i * 0.00037, "
                                "arbitration_id=0x100 + i % 0x700, data=bytes((i * 7 + k) & 0xFF for k in range(8)), "
                                "channel=i % 2))\n"
                                "w.stop()\n"
                                "EOF";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "python-can could not write pycan_3k.blf\n");
            return 1;
        }
    }

    std::printf("reader: %s\n\n", reader.c_str());
    std::printf("| case | reads | python-can, intact file | frames read of expected (untouched containers) | twice "
                "| missing beyond the damage | made up | damage told | reads losing frames beyond the damage | not opened "
                "| seconds |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|\n");

    // Killed recordings, undamaged.
    for (const char *name : {"old_killed_200k.blf", "landed_killed_200k.blf", "cur_killed_200k.blf"}) {
        if (!exists(at(name)))
            continue;
        Row row;
        row.name = std::string(name) + ", undamaged";
        row.pycan = pythonCanCount(at(name));
        add(row, firstFrames(kBig), readTimed(at(name)));
        print(row);
    }

    // One flipped bit in the live reservation's size copy (bytes 28-31) and
    // in byte 35 (bits 2-7), in the killed recordings of the landed writer
    // and of the current one.
    for (const char *name : {"landed_killed_200k.blf", "cur_killed_200k.blf"}) {
        if (!exists(at(name)))
            continue;
        const std::string stem = std::string(name).substr(0, std::strlen(name) - 4);
        const Bytes f = craft::readFile(at(name));
        const size_t res = liveReservation(f);
        if (!res) {
            std::printf("| %s: live reservation not found | | | | | | | | | | |\n", stem.c_str());
            continue;
        }
        Row copy, b35;
        copy.name = stem + ": one bit of the reservation's size copy (bytes 28-31)";
        b35.name = stem + ": bits 2-7 of the reservation's byte 35";
        copy.pycan = b35.pycan = pythonCanCount(at(name));
        for (int bit = 0; bit < 32; ++bit) {
            Bytes bad = f;
            bad[res + 28 + bit / 8] ^= uint8_t(1u << (bit % 8));
            add(copy, firstFrames(kBig), readBytes(bad, "damaged.blf"));
        }
        for (int bit = 2; bit < 8; ++bit) {
            Bytes bad = f;
            bad[res + 35] ^= uint8_t(1u << bit);
            add(b35, firstFrames(kBig), readBytes(bad, "damaged.blf"));
        }
        print(copy);
        print(b35);
    }

    // Zero bytes after each zlib stream inside its container: python-can and
    // the earlier reader read every frame and tell nothing.
    for (size_t zeros : {4, 8}) {
        Row row;
        row.name = "2,000 containers, " + std::to_string(zeros) + " zero bytes after each stream";
        const Bytes f = zeroRunsFile(2000, zeros, false);
        add(row, layoutOf(f).frames, readBytes(f, "zeros.blf"));
        row.pycan = pythonCanCount(at("zeros.blf"));
        print(row);
    }
    {
        Row row;
        row.name = "2,000 containers, 8 zero bytes after each stream, base-header-only objects";
        const Bytes f = zeroRunsFile(2000, 8, true);
        add(row, std::vector<uint64_t>(2000, 0), readBytes(f, "zeros_base.blf"));
        row.pycan = pythonCanCount(at("zeros_base.blf"));
        print(row);
    }
    // The same with more data per container: 4.5 MB and 8.4 MB, below and
    // above the reader's 4 MiB prefetch threshold.
    for (uint32_t perContainer : {30u, 57u}) {
        Row row;
        const Bytes f = zeroRunsFile(2000, 8, false, perContainer);
        row.name = "2,000 containers of " + std::to_string(perContainer) + " random CAN FD frames ("
                   + std::to_string(f.size() / 1000) + " kB), 8 zero bytes after each stream";
        add(row, layoutOf(f).frames, readBytes(f, "zeros_big.blf"));
        row.pycan = pythonCanCount(at("zeros_big.blf"));
        print(row);
    }

    // A container whose type byte reads 0.
    for (const char *name : {"frontend_30k.blf", "pycan_3k.blf"}) {
        const Bytes f = craft::readFile(at(name));
        const Layout l = layoutOf(f);
        // The second container that holds frames.
        size_t k = 0;
        for (size_t held = 0; k < l.containers.size(); ++k) {
            if (!l.containers[k].frames.empty() && ++held == 2)
                break;
        }
        if (k >= l.containers.size())
            continue;
        Row row;
        row.name = std::string(name) + ": type byte 0 in container " + std::to_string(k) + " of "
                   + std::to_string(l.containers.size());
        row.pycan = pythonCanCount(at(name));
        Bytes bad = f;
        bad[l.containers[k].pos + 12] = 0;
        add(row, l.frames, l.without(k), readBytes(bad, "damaged.blf"));
        print(row);
    }

    // A byte deleted or inserted in a container's size field (bytes 4-11).
    for (const char *name : {"rec_30k_64k.blf", "pycan_3k.blf"}) {
        const Bytes f = craft::readFile(at(name));
        const Layout l = layoutOf(f);
        // A deleted byte leaves the file one byte shorter than its header
        // says; an inserted one leaves the header saying the file is whole.
        Row del, ins;
        del.name = std::string(name) + ": a byte deleted in bytes 4-11 of each of "
                   + std::to_string(l.containers.size()) + " containers";
        ins.name = std::string(name) + ": a byte inserted in bytes 4-11 of each of "
                   + std::to_string(l.containers.size()) + " containers";
        del.pycan = ins.pycan = pythonCanCount(at(name));
        for (size_t k = 0; k < l.containers.size(); ++k) {
            const std::vector<uint64_t> want = l.without(k);
            for (size_t b = 4; b < 12; ++b) {
                Bytes d = f;
                d.erase(d.begin() + long(l.containers[k].pos + b));
                add(del, l.frames, want, readBytes(d, "damaged.blf"));
                Bytes i = f;
                i.insert(i.begin() + long(l.containers[k].pos + b), uint8_t(0x5A));
                add(ins, l.frames, want, readBytes(i, "damaged.blf"));
            }
        }
        print(del);
        print(ins);
    }

    // A stored container's object whose size reads 23,160 instead of 120.
    {
        std::vector<Bytes> objects;
        for (uint64_t n = 0; n < 3000; ++n) {
            Bytes b(88, 0);
            b[0] = uint8_t(1 + n % 2);
            b[1] = 9;
            b[2] = 12;
            craft::put32(b, 4, 0x300 + uint32_t(n % 0x400));
            craft::put32(b, 12, 0x1000);
            for (int i = 0; i < 12; ++i)
                b[40 + i] = uint8_t(n + i);
            objects.push_back(craft::object(101, frameTime(n), b));
        }
        const Bytes f = craft::file(objects, false, 4096);
        const Layout l = layoutOf(f);
        // An object in the middle of container 10.
        const Layout::Container &c = l.containers[10];
        size_t q = c.pos + 32 + 120 * 17;
        while (std::memcmp(f.data() + q, "LOBJ", 4) != 0)
            ++q;
        Bytes bad = f;
        craft::put32(bad, q + 8, 23160);
        Row row;
        row.name = "stored containers: one type-101 object's size 120 -> 23,160";
        craft::writeFile(at("stored_101.blf"), f);
        row.pycan = pythonCanCount(at("stored_101.blf"));
        add(row, l.frames, l.without(10), readBytes(bad, "damaged.blf"));
        print(row);
    }

    // One damaged byte of "LOGG".
    for (const char *name : {"closed_3k.blf", "pycan_3k.blf"}) {
        const Bytes f = craft::readFile(at(name));
        Row row;
        row.name = std::string(name) + ": one damaged byte of \"LOGG\" (4 reads)";
        row.pycan = pythonCanCount(at(name));
        const std::vector<uint64_t> want = layoutOf(f).frames;
        for (int b = 0; b < 4; ++b) {
            Bytes bad = f;
            bad[size_t(b)] ^= 0x20;
            add(row, want, readBytes(bad, "damaged.blf"));
        }
        print(row);
    }

    hostileTable(maxHostileMb);
    return 0;
}
