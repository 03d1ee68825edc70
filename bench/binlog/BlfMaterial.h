#pragma once
// What the binlog benchmark and the fault measurement share: binlog's C
// interface loaded at run time from a library file of one's choice (this
// build's, the landed build's, an earlier version's), recordings written the
// way the program records (closed, or killed after their last flush), hostile
// files made by hand, and a read that counts every frame by its key.

#include "tests/binlog/BlfCraft.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <csignal>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace blfbench {

using craft::Bytes;

// binlog's C interface from one library file.
struct Api {
    void *lib = nullptr;
    void *(*create)(const char *, uint32_t) = nullptr;
    int32_t (*setApplication)(void *, uint8_t, uint8_t, uint8_t, uint8_t) = nullptr;
    int32_t (*setOptions)(void *, uint32_t, uint32_t) = nullptr;
    int32_t (*write)(void *, const void *) = nullptr;
    int32_t (*flush)(void *, uint32_t) = nullptr;
    int32_t (*close)(void *) = nullptr;
    int32_t (*peek)(void *, void *) = nullptr;
    int32_t (*read)(void *, void *, size_t) = nullptr;
    int32_t (*skip)(void *, void *) = nullptr;
    int32_t (*damage)(void *, uint32_t *, uint64_t *) = nullptr; // absent in early versions

    bool load(const std::string &path)
    {
        lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "%s\n", dlerror());
            return false;
        }
        create = reinterpret_cast<decltype(create)>(dlsym(lib, "BLCreateFile"));
        setApplication = reinterpret_cast<decltype(setApplication)>(dlsym(lib, "BLSetApplication"));
        setOptions = reinterpret_cast<decltype(setOptions)>(dlsym(lib, "BLSetWriteOptions"));
        write = reinterpret_cast<decltype(write)>(dlsym(lib, "BLWriteObject"));
        flush = reinterpret_cast<decltype(flush)>(dlsym(lib, "BLFlushFileBuffers"));
        close = reinterpret_cast<decltype(close)>(dlsym(lib, "BLCloseHandle"));
        peek = reinterpret_cast<decltype(peek)>(dlsym(lib, "BLPeekObject"));
        read = reinterpret_cast<decltype(read)>(dlsym(lib, "BLReadObjectSecure"));
        skip = reinterpret_cast<decltype(skip)>(dlsym(lib, "BLSkipObject"));
        damage = reinterpret_cast<decltype(damage)>(dlsym(lib, "BLGetReadDamage"));
        return create && setOptions && write && flush && close && peek && read && skip;
    }
    static void *invalid() { return reinterpret_cast<void *>(~uintptr_t(0)); }
};

inline double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ---- frames ----------------------------------------------------------------

// Time of frame n in ns; a frame is known by its time.
inline uint64_t frameTime(uint64_t n) { return 1000000ull + n * 370000ull; }

// The objects of frame n as the program records them: an application
// trigger, then a CAN message (type 1) or, every third frame, a CAN FD
// message (type 100); standard and extended identifiers, two channels.
inline void frameObjects(uint64_t n, Bytes &trigger, Bytes &frame)
{
    const uint64_t ns = frameTime(n);
    trigger = craft::object(5, ns, Bytes(24, 0));
    const bool ext = n % 5 == 1;
    uint32_t id = ext ? 0x18DA0000u + uint32_t(n * 2654435761u % 0x10000u) : 0x100u + uint32_t(n % 0x700);
    if (ext)
        id |= 0x80000000u;
    if (n % 3 == 2) {
        Bytes b(88, 0);
        craft::put16(b, 0, uint16_t(1 + n % 2));
        b[3] = 15;
        craft::put32(b, 4, id);
        b[13] = uint8_t(0x01 | (n % 2 ? 0x02 : 0));
        b[14] = 64;
        for (int i = 0; i < 64; ++i)
            b[20 + i] = uint8_t(n * 13 + i * 7);
        frame = craft::object(100, ns, b);
    } else {
        Bytes b(16, 0);
        craft::put16(b, 0, uint16_t(1 + n % 2));
        b[3] = 8;
        craft::put32(b, 4, id);
        for (int i = 0; i < 8; ++i)
            b[8 + i] = uint8_t(n * 7 + i);
        frame = craft::object(1, ns, b);
    }
}

// Writes `frames` frames with the library's writer (a flush after every 100
// frames, as the program does) in a child process. Killed: the child is
// killed (SIGKILL) once its last flush has returned, before any close, as a
// recording is left when the machine loses power; else it closes the file.
inline bool writeRecording(const std::string &libPath, const std::string &path, uint64_t frames, uint32_t level,
                           uint32_t container, bool killed)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        ::close(fds[0]);
        Api api;
        if (!api.load(libPath))
            _exit(2);
        void *h = api.create(path.c_str(), 0x40000000u);
        if (h == Api::invalid())
            _exit(3);
        api.setOptions(h, level, container);
        Bytes t, f;
        for (uint64_t n = 0; n < frames; ++n) {
            frameObjects(n, t, f);
            if (api.write(h, t.data()) != 1 || api.write(h, f.data()) != 1)
                _exit(4);
            if (n % 100 == 99 && api.flush(h, 2) != 1)
                _exit(5);
        }
        if (api.flush(h, 2) != 1)
            _exit(5);
        if (killed) {
            const char c = 'k';
            if (::write(fds[1], &c, 1) != 1)
                _exit(6);
            for (;;)
                pause();
        }
        _exit(api.close(h) == 1 ? 0 : 7);
    }
    ::close(fds[1]);
    char c;
    const bool told = ::read(fds[0], &c, 1) == 1;
    ::close(fds[0]);
    if (killed && told)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return killed ? (told && WIFSIGNALED(status)) : (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// ---- reading ----------------------------------------------------------------

struct Read {
    bool opened = false;
    std::vector<uint64_t> keys; // frame objects' times (ns), in read order
    uint64_t objects = 0;
    uint32_t places = 0;
    uint64_t damagedBytes = 0;
    double seconds = 0;
    bool timedOut = false; // stopped at a time limit: the figures above are not a whole read
};

// Every object of the file through the C interface; frames (types 1, 86,
// 100, 101) are read whole and known by their time.
inline Read readAll(const Api &api, const std::string &path)
{
    Read r;
    const auto t0 = std::chrono::steady_clock::now();
    void *h = api.create(path.c_str(), 0x80000000u);
    if (h == Api::invalid()) {
        r.seconds = secondsSince(t0);
        return r;
    }
    r.opened = true;
    uint8_t base[16];
    alignas(8) uint8_t o[256];
    while (api.peek(h, base)) {
        ++r.objects;
        const uint32_t type = craft::get32(base + 12);
        if (type == 1 || type == 86 || type == 100 || type == 101) {
            std::memset(o, 0, sizeof o);
            std::memcpy(o, base, 16);
            if (!api.read(h, o, sizeof o))
                break;
            const uint64_t ts = uint64_t(craft::get32(o + 24)) | uint64_t(craft::get32(o + 28)) << 32;
            r.keys.push_back((craft::get32(o + 16) & 1) ? ts * 10000 : ts);
        } else if (!api.skip(h, base)) {
            break;
        }
    }
    if (api.damage)
        api.damage(h, &r.places, &r.damagedBytes);
    api.close(h);
    r.seconds = secondsSince(t0);
    return r;
}

// A read held against the frames expected (keys in file order).
struct Tally {
    uint64_t read = 0;
    uint64_t twice = 0;  // reads of a frame already read
    uint64_t missing = 0; // expected frames not read
    uint64_t madeUp = 0;  // frames read that were not expected
};

inline Tally tally(const std::vector<uint64_t> &expected, const std::vector<uint64_t> &got)
{
    Tally t;
    std::map<uint64_t, int> want;
    for (uint64_t k : expected)
        ++want[k];
    std::map<uint64_t, int> seen;
    t.read = got.size();
    for (uint64_t k : got) {
        const int n = ++seen[k];
        const auto w = want.find(k);
        if (w == want.end())
            ++t.madeUp;
        else if (n > w->second)
            ++t.twice;
    }
    for (const auto &w : want) {
        const auto s = seen.find(w.first);
        const int have = s == seen.end() ? 0 : s->second;
        if (have < w.second)
            t.missing += uint64_t(w.second - have);
    }
    return t;
}

// ---- layout of an intact file ------------------------------------------------

// The top-level objects of an intact file, each container with the frames
// whose bytes lie in it (a frame cut across containers belongs to each).
struct Layout {
    struct Container {
        size_t pos = 0;
        size_t size = 0;
        uint16_t method = 0;
        std::vector<uint64_t> frames;
    };
    std::vector<Container> containers;
    std::vector<uint64_t> frames; // in file order

    // The frames of the file less those touching container k.
    std::vector<uint64_t> without(size_t k) const
    {
        std::vector<uint64_t> out;
        std::map<uint64_t, int> gone;
        for (uint64_t f : containers[k].frames)
            ++gone[f];
        for (uint64_t f : frames) {
            auto g = gone.find(f);
            if (g != gone.end() && g->second > 0) {
                --g->second;
                continue;
            }
            out.push_back(f);
        }
        return out;
    }
};

inline Layout layoutOf(const Bytes &file)
{
    Layout l;
    if (file.size() < 8)
        return l;
    size_t pos = craft::get32(file.data() + 4);
    Bytes stream;
    std::vector<size_t> owner; // container of each stream byte
    while (pos + 16 <= file.size() && std::memcmp(file.data() + pos, "LOBJ", 4) == 0) {
        const uint32_t size = craft::get32(file.data() + pos + 8);
        const uint32_t type = craft::get32(file.data() + pos + 12);
        if (size < 16 || pos + size > file.size())
            break;
        if (type == 10 && size >= 32) {
            Layout::Container c;
            c.pos = pos;
            c.size = size;
            c.method = uint16_t(file[pos + 16] | file[pos + 17] << 8);
            const uint32_t unc = craft::get32(file.data() + pos + 24);
            Bytes data;
            if (c.method == 2) {
                data.resize(unc);
                uLongf n = unc;
                if (uncompress(data.data(), &n, file.data() + pos + 32, uLong(size - 32)) != Z_OK)
                    n = 0; // an empty stream and its slack
                data.resize(n);
            } else {
                data.assign(file.begin() + long(pos + 32), file.begin() + long(pos + size));
            }
            stream.insert(stream.end(), data.begin(), data.end());
            owner.insert(owner.end(), data.size(), l.containers.size());
            l.containers.push_back(c);
        }
        pos += size + size % 4;
    }
    size_t q = 0;
    while (q + 16 <= stream.size()) {
        if (std::memcmp(stream.data() + q, "LOBJ", 4) != 0) {
            ++q;
            continue;
        }
        const uint32_t size = craft::get32(stream.data() + q + 8);
        const uint32_t type = craft::get32(stream.data() + q + 12);
        const uint16_t hs = uint16_t(stream[q + 4] | stream[q + 5] << 8);
        if (size < 16 || q + size > stream.size())
            break;
        if (type == 1 || type == 86 || type == 100 || type == 101) {
            uint64_t key = 0;
            if (hs >= 32) {
                const uint8_t *o = stream.data() + q;
                const uint64_t ts = uint64_t(craft::get32(o + 24)) | uint64_t(craft::get32(o + 28)) << 32;
                key = (craft::get32(o + 16) & 1) ? ts * 10000 : ts;
            }
            l.frames.push_back(key);
            const size_t first = owner[q], last = owner[q + size - 1];
            for (size_t c = first; c <= last; ++c)
                l.containers[c].frames.push_back(key);
        }
        q += size + size % 4;
    }
    return l;
}

// ---- hostile and odd files -----------------------------------------------------

inline Bytes fileHeader(uint32_t objects)
{
    Bytes f(144, 0);
    std::memcpy(f.data(), "LOGG", 4);
    craft::put32(f, 4, 144);
    craft::put32(f, 32, objects);
    return f;
}

inline void closeHeader(Bytes &f) { craft::put64(f, 16, f.size()); }

// A compressed container of `data` with `zeros` zero bytes after its stream,
// inside the container.
inline Bytes containerWithZeros(const Bytes &data, size_t zeros)
{
    Bytes c = craft::container(data.data(), data.size(), true);
    // craft::container pads to 4; take the exact stream back out.
    uLongf bound = compressBound(uLong(data.size()));
    Bytes z(bound);
    compress2(z.data(), &bound, data.data(), uLong(data.size()), 6);
    z.resize(bound);
    Bytes out(32, 0);
    std::memcpy(out.data(), c.data(), 32);
    out.insert(out.end(), z.begin(), z.end());
    out.insert(out.end(), zeros, 0);
    craft::put32(out, 8, uint32_t(out.size()));
    out.resize(out.size() + out.size() % 4, 0);
    return out;
}

// `count` containers of one CAN frame each (or `perContainer` frames of
// random data), with `zeros` zero bytes after each stream. baseOnly: the
// frame objects carry only the 16-byte base header (no time).
inline Bytes zeroRunsFile(uint32_t count, size_t zeros, bool baseOnly, uint32_t perContainer = 1)
{
    Bytes f = fileHeader(count * perContainer);
    std::mt19937 rnd(7);
    for (uint32_t c = 0; c < count; ++c) {
        Bytes data;
        for (uint32_t k = 0; k < perContainer; ++k) {
            const uint64_t n = uint64_t(c) * perContainer + k;
            Bytes o;
            if (baseOnly) {
                o.assign(32, 0);
                std::memcpy(o.data(), "LOBJ", 4);
                craft::put16(o, 4, 16);
                craft::put16(o, 6, 1);
                craft::put32(o, 8, 32);
                craft::put32(o, 12, 1);
                craft::put16(o, 16, 1);
                o[19] = 8;
                craft::put32(o, 20, 0x100 + uint32_t(n % 0x700));
                for (int i = 0; i < 8; ++i)
                    o[24 + i] = uint8_t(n * 3 + i);
            } else if (perContainer > 1) {
                Bytes b(88, 0);
                craft::put16(b, 0, 1);
                b[3] = 15;
                craft::put32(b, 4, 0x200);
                b[13] = 1;
                b[14] = 64;
                for (int i = 0; i < 64; ++i)
                    b[20 + i] = uint8_t(rnd());
                o = craft::object(100, frameTime(n), b);
            } else {
                Bytes b(16, 0);
                craft::put16(b, 0, 1);
                b[3] = 8;
                craft::put32(b, 4, 0x100 + uint32_t(n % 0x700));
                for (int i = 0; i < 8; ++i)
                    b[8 + i] = uint8_t(n * 3 + i);
                o = craft::object(1, frameTime(n), b);
            }
            data.insert(data.end(), o.begin(), o.end());
        }
        const Bytes cont = containerWithZeros(data, zeros);
        f.insert(f.end(), cont.begin(), cont.end());
    }
    closeHeader(f);
    return f;
}

// Zero runs after each stream in a file of about `bytes` bytes: containers
// of 30 random CAN FD frames, each about 2,270 bytes in the file.
inline Bytes zeroRunsFileOfSize(size_t bytes) { return zeroRunsFile(uint32_t(bytes / 2270), 8, false, 30); }

// A closed file of `bytes` bytes or a little more, deflated containers of
// frames (half of them 64-byte CAN FD frames of random data).
inline Bytes intactFile(size_t bytes)
{
    std::vector<Bytes> objects;
    std::mt19937 rnd(11);
    Bytes f = fileHeader(0);
    uint64_t n = 0;
    while (f.size() < bytes) {
        Bytes data;
        while (data.size() < 64 * 1024) {
            Bytes t, o;
            frameObjects(n, t, o);
            if (o.size() == 120) {
                for (int i = 0; i < 64; ++i)
                    o[52 + i] = uint8_t(rnd());
            }
            data.insert(data.end(), o.begin(), o.end());
            ++n;
        }
        const Bytes c = craft::container(data.data(), data.size(), true);
        f.insert(f.end(), c.begin(), c.end());
    }
    craft::put32(f, 32, uint32_t(n));
    closeHeader(f);
    return f;
}

// Our writer's end mark: an object of no type claiming 256 MiB.
inline Bytes endMark()
{
    Bytes m(16, 0);
    std::memcpy(m.data(), "LOBJ", 4);
    craft::put16(m, 4, 16);
    craft::put16(m, 6, 1);
    craft::put32(m, 8, 256u * 1024 * 1024);
    return m;
}

// A deflated container of one CAN frame (frame n).
inline Bytes oneFrameContainer(uint64_t n)
{
    Bytes t, o;
    frameObjects(n * 3, t, o); // a CAN message
    return craft::container(o.data(), o.size(), true);
}

// Hostile: frame objects that claim more than the file holds, each behind a
// whole container of one frame, `bytes` in all, and our writer's end mark at
// the end (so a reader cannot take the first of them for the end of a
// recording).
inline Bytes oversizedObjectsFile(size_t bytes)
{
    Bytes f = fileHeader(0);
    uint64_t n = 0;
    while (f.size() + 16 < bytes) {
        const Bytes c = oneFrameContainer(n++);
        f.insert(f.end(), c.begin(), c.end());
        Bytes o(16, 0);
        std::memcpy(o.data(), "LOBJ", 4);
        craft::put16(o, 4, 32);
        craft::put16(o, 6, 1);
        craft::put32(o, 8, 0x7FFFFFF0u);
        craft::put32(o, 12, 1);
        f.insert(f.end(), o.begin(), o.end());
    }
    const Bytes m = endMark();
    f.insert(f.end(), m.begin(), m.end());
    closeHeader(f);
    return f;
}

// Hostile: deflated containers of 4 KiB of frames each cut after the first
// half of its stream, its size field claiming more than the file holds (as
// the last container of a file cut short does), each followed by a whole
// container of one frame; `bytes` in all.
inline Bytes cutContainersFile(size_t bytes)
{
    Bytes f = fileHeader(0);
    uint64_t n = 0;
    std::mt19937 rnd(5);
    while (f.size() < bytes) {
        Bytes data;
        while (data.size() < 4096) {
            Bytes t, o;
            frameObjects(1000000 + n++, t, o);
            if (o.size() == 120) {
                for (int i = 0; i < 64; ++i)
                    o[52 + i] = uint8_t(rnd());
            }
            data.insert(data.end(), o.begin(), o.end());
        }
        Bytes c = craft::container(data.data(), data.size(), true);
        c.resize(32 + (c.size() - 32) / 2);
        craft::put32(c, 8, 0x7FFFFFF0u);
        f.insert(f.end(), c.begin(), c.end());
        const Bytes whole = oneFrameContainer(n);
        f.insert(f.end(), whole.begin(), whole.end());
    }
    closeHeader(f);
    return f;
}

} // namespace blfbench
