// Shared by the reported-case programs here: the earlier writer's
// recordings of repeated traffic, and binlog read through a libbinlog.so
// loaded by path (its C interface), scored against the objects written.
#pragma once
#include "tests/binlog/BlfCraft.h"
#include "tests/binlog/EarlierWriter.h"
#include "tests/binlog/RepeatTraffic.h"
#include <dlfcn.h>
#include <map>
#include <string>
using craft::Bytes;
// Builds an object with a 16-byte body: the channel at 0, the tx flag at byte 2, 8 at byte 3, the
// identifier at 4 and the data at 8. It passes type 1 and ms times 1,000,000 to craft::object.
inline Bytes hvFrame(uint16_t channel, bool tx, uint32_t id, uint64_t data, uint64_t ms)
{
    Bytes body(16, 0);
    craft::put16(body, 0, channel);
    body[2] = tx ? 1 : 0;
    body[3] = 8;
    craft::put32(body, 4, id);
    craft::put64(body, 8, data);
    return craft::object(1, ms * 1000000, body);
}
inline std::vector<Bytes> periodicClockBack()
{
    std::vector<Bytes> o;
    for (uint64_t cycle = 0; cycle < 1200; ++cycle) {
        // 1200 cycles of five frames, 10 ms apart. From cycle 600 the time drops by 2000, so cycle
        // 599 is at 5990 and cycle 600 at 4000. The content depends only on k, so every cycle
        // repeats the same five frames.
        const uint64_t ms = cycle * 10 - (cycle >= 600 ? 2000 : 0);
        for (uint32_t k = 0; k < 5; ++k)
            o.push_back(hvFrame(1, false, 0x100 + k, 0x1111111111111111ull * (k + 1), ms));
    }
    return o;
}
inline std::vector<Bytes> bursts()
{
    std::vector<Bytes> o;
    for (uint64_t tick = 0; tick < 2400; ++tick) {
        // 5 ms ticks, pushed 5000 later from 2000 on (tick 400 lands at 7000) and set back 2000
        // from tick 1400 on (tick 1399 is at 11995, tick 1400 at 10000).
        uint64_t ms = tick * 5;
        if (ms >= 2000) ms += 5000;
        if (tick >= 1400) ms -= 2000;
        o.push_back(hvFrame(1, false, 0x10, 0xA5A5A5A5A5A5A5A5ull, ms));
        if (tick % 10 == 0)
            for (int b = 0; b < 8; ++b) o.push_back(hvFrame(2, true, 0x7E0, 0x0211000000000000ull, ms));
        if (tick % 3 == 0) o.push_back(hvFrame(2, false, 0x7E8, tick, ms));
    }
    return o;
}
inline Bytes earlierRec(earlier::Version v, const std::vector<Bytes> &objects, uint32_t level, uint32_t container,
                        bool close, size_t every = 200)
{
    earlier::EarlierWriter w(v, level, container);
    w.setApplication(1, 1, 0, 0);
    const uint16_t start[8] = {2024, 5, 3, 17, 9, 30, 0, 0};
    w.setStartTime(start);
    for (size_t i = 0; i < objects.size(); ++i) {
        w.write(objects[i]);
        if ((i + 1) % every == 0) w.flush();
    }
    w.flush();
    return close ? w.close() : w.file();
}
inline std::vector<size_t> resHeads(const Bytes &f)
{
    std::vector<size_t> out;
    // Walks from the offset held in header bytes 4-7 while 40 bytes remain and each object is LOBJ
    // with type 10 at +12. It keeps the offsets whose byte 16 is 2, byte 17 is 0 and bytes 24-27
    // are zero.
    for (size_t p = craft::get32(f.data() + 4);
         p + 40 <= f.size() && std::memcmp(&f[p], "LOBJ", 4) == 0 && craft::get32(&f[p + 12]) == 10;) {
        const uint32_t size = craft::get32(&f[p + 8]);
        if (f[p + 16] == 2 && f[p + 17] == 0 && craft::get32(&f[p + 24]) == 0) out.push_back(p);
        if (size < 32) break;
        // A size under 32 has already stopped the walk; other sizes step by size + size % 4, e.g.
        // 4110 steps 4112.
        p += size + size % 4;
    }
    return out;
}
struct Lib {
    std::string name;
    void *(*create)(const char *, uint32_t);
    int32_t (*peek)(void *, void *);
    int32_t (*readObj)(void *, void *, size_t);
    int32_t (*freeObj)(void *, void *);
    int32_t (*close)(void *);
    int32_t (*damage)(void *, uint32_t *, uint64_t *);
};
inline Lib loadLib(const std::string &name, const std::string &path)
{
    // RTLD_LOCAL and RTLD_DEEPBIND keep each loaded library's symbols to itself, so libraries that
    // export the same names don't resolve into each other.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!h) { fprintf(stderr, "%s\n", dlerror()); exit(2); }
    Lib l{};
    l.name = name;
    l.create = (void *(*)(const char *, uint32_t))dlsym(h, "BLCreateFile");
    l.peek = (int32_t(*)(void *, void *))dlsym(h, "BLPeekObject");
    l.readObj = (int32_t(*)(void *, void *, size_t))dlsym(h, "BLReadObjectSecure");
    l.freeObj = (int32_t(*)(void *, void *))dlsym(h, "BLFreeObject");
    l.close = (int32_t(*)(void *))dlsym(h, "BLCloseHandle");
    l.damage = (int32_t(*)(void *, uint32_t *, uint64_t *))dlsym(h, "BLGetReadDamage");
    return l;
}
struct RRead { std::vector<Bytes> objects; uint32_t places = 0; uint64_t bytes = 0; };
inline RRead readLib(const Lib &l, const Bytes &file)
{
    static int n = 0;
    const std::string p = "/dev/shm/readcost_" + std::to_string(getpid()) + "_" + std::to_string(n++ % 4) + ".blf";
    FILE *f = fopen(p.c_str(), "wb"); fwrite(file.data(), 1, file.size(), f); fclose(f);
    RRead r;
    void *h = l.create(p.c_str(), 0x80000000u);
    if (h == (void *)-1 || !h) return r;
    alignas(8) uint8_t base[16];
    std::vector<uint8_t> buf(1 << 20);
    while (l.peek(h, base)) {
        const uint32_t size = craft::get32(base + 8);
        // An object larger than the 1 MiB buffer ends the read, as does any readObj result but 1;
        // readObj is always offered at least 32 bytes.
        if (size > buf.size()) break;
        std::memset(buf.data(), 0, size);
        std::memcpy(buf.data(), base, 16);
        if (l.readObj(h, buf.data(), std::max<uint32_t>(size, 32)) != 1) break;
        r.objects.emplace_back(buf.begin(), buf.begin() + size);
        l.freeObj(h, buf.data());
    }
    if (l.damage) l.damage(h, &r.places, &r.bytes);
    l.close(h);
    std::remove(p.c_str());
    return r;
}
struct Sc { size_t good = 0, lost = 0, twice = 0; };
inline Sc scoreOf(const std::vector<Bytes> &truth, const std::vector<Bytes> &read)
{
    std::map<Bytes, long> c;
    for (const Bytes &o : truth) ++c[o];
    Sc s;
    // Each read object spends one count of its kind; once the count goes below zero it scores as
    // twice, which also takes in objects never written. Truth {A,A,B} and read {A,A,A,C} give good
    // 2, twice 2, lost 1.
    for (const Bytes &o : read) { if (--c[o] >= 0) ++s.good; else ++s.twice; }
    s.lost = truth.size() - s.good;
    return s;
}
