#pragma once
// The recordings of the earlier writers (b4f2e05, 384e305) that hold real
// repeats, for the sweeps that damage their reservation heads and kill
// them between the two writes of a header a page cuts: a frame sent twice
// in one millisecond whose echo is written three frames late, periodic
// frames of constant data with the host clock set back (repeated content,
// stamps and all), and bursts of identical frames in one millisecond with
// the clock stepped forward and back. Each is written with 4 KiB
// containers, deflated, a flush after every 200 objects, closed and as a
// kill after the last flush leaves it. The test and the hand-built
// generator of the earlier readers' counts (fixtures/repeat_sweep_gen.cpp)
// walk the same reads in the same order.

#include "tests/binlog/BlfCraft.h"
#include "tests/binlog/EarlierWriter.h"
#include "tests/binlog/RepeatTraffic.h"

#include <cstring>
#include <string>
#include <vector>

namespace repeatsweep {

using craft::Bytes;

inline Bytes frame(uint16_t channel, bool tx, uint32_t id, uint64_t data, uint64_t ms)
{
    Bytes body(16, 0);
    craft::put16(body, 0, channel);
    body[2] = tx ? 1 : 0;
    body[3] = 8;
    craft::put32(body, 4, id);
    craft::put64(body, 8, data);
    return craft::object(1, ms * 1000000, body);
}

struct Traffic {
    const char *name;
    std::vector<Bytes> objects;
};

// 1,530 frames: every 50th sent twice in its millisecond, the echo three
// frames late.
inline Traffic lateEchoes() { return {"late echoes", repeats::lateEchoes(1500)}; }

// Five periodic frames of constant data every 10 ms, 2,000 in all; at 2 s
// the clock is set back 1 s: 500 frames the same as 500 before them.
inline Traffic repeatedContent()
{
    Traffic t{"repeated content (clock set back)", {}};
    for (uint64_t cycle = 0; cycle < 400; ++cycle) {
        const uint64_t ms = cycle * 10 - (cycle >= 200 ? 1000 : 0);
        for (uint32_t k = 0; k < 5; ++k)
            t.objects.push_back(frame(1, false, 0x100 + k, 0x1111111111111111ull * (k + 1), ms));
    }
    return t;
}

// Bursts of 8 identical frames in one millisecond every 50 ms beside a
// 5 ms periodic frame of constant data and a counting one; the clock
// jumps 5 s ahead at 1 s and back 2 s at 3.5 s.
inline Traffic identicalInOneMs()
{
    Traffic t{"identical frames in one ms", {}};
    for (uint64_t tick = 0; tick < 1000; ++tick) {
        uint64_t ms = tick * 5;
        if (ms >= 1000)
            ms += 5000;
        if (tick >= 700)
            ms -= 2000;
        t.objects.push_back(frame(1, false, 0x10, 0xA5A5A5A5A5A5A5A5ull, ms));
        if (tick % 10 == 0)
            for (int b = 0; b < 8; ++b)
                t.objects.push_back(frame(2, true, 0x7E0, 0x0211000000000000ull, ms));
        if (tick % 3 == 0)
            t.objects.push_back(frame(2, false, 0x7E8, tick, ms));
    }
    return t;
}

inline std::vector<Traffic> traffic() { return {lateEchoes(), repeatedContent(), identicalInOneMs()}; }

constexpr uint32_t kContainer = 4096;
constexpr size_t kFlushEvery = 200;

inline const char *versionName(earlier::Version v) { return v == earlier::Version::B4f2e05 ? "b4f2e05" : "384e305"; }

struct Recording {
    std::string name;
    Bytes file;
    std::vector<Bytes> written; // the objects the file holds, as written
};

// Each writer, each traffic, closed and killed after the last flush.
inline std::vector<Recording> recordings()
{
    std::vector<Recording> out;
    for (const earlier::Version v : {earlier::Version::B4f2e05, earlier::Version::W384e305}) {
        for (const Traffic &t : traffic()) {
            for (const bool closed : {false, true}) {
                earlier::EarlierWriter w(v, 6, kContainer);
                for (size_t i = 0; i < t.objects.size(); ++i) {
                    w.write(t.objects[i]);
                    if ((i + 1) % kFlushEvery == 0)
                        w.flush();
                }
                w.flush();
                Recording r;
                r.name = std::string(versionName(v)) + ", " + t.name + (closed ? ", closed" : ", killed");
                r.file = closed ? w.close() : w.file();
                r.written = t.objects;
                out.push_back(std::move(r));
            }
        }
    }
    return out;
}

// The reservation heads of a file (compressed containers of no data on the
// chain of containers from the file header on).
inline std::vector<size_t> reservationHeads(const Bytes &f)
{
    std::vector<size_t> out;
    for (size_t p = craft::get32(f.data() + 4);
         p + 40 <= f.size() && std::memcmp(&f[p], "LOBJ", 4) == 0 && craft::get32(&f[p + 12]) == 10;) {
        const uint32_t size = craft::get32(&f[p + 8]);
        if (f[p + 16] == 2 && f[p + 17] == 0 && craft::get32(&f[p + 24]) == 0)
            out.push_back(p);
        if (size < 32)
            break;
        p += size + size % 4;
    }
    return out;
}

// Every bit of the size and type fields (header bytes 8-15) of every
// reservation head, from bit `first` on in steps of `step`: visit(head
// index, bit, the file so damaged).
template <class Visit>
void eachHeadBit(const Recording &r, int first, int step, Visit &&visit)
{
    const std::vector<size_t> heads = reservationHeads(r.file);
    for (size_t h = 0; h < heads.size(); ++h) {
        for (int bit = 64 + first; bit < 128; bit += step) {
            Bytes b = r.file;
            b[heads[h] + size_t(bit / 8)] ^= uint8_t(1u << (bit % 8));
            visit(h, bit, b);
        }
    }
}

// The kills take a flush after every 1 to kKillFlushes objects: each flush
// writes a header over the end mark (a new stored container's, or the
// first object's growing the tail), and each spacing puts them at other
// places, so that pages cut many of them.
constexpr size_t kKillFlushes = 64;

// Each writer killed between the two writes of every header a page cuts,
// for each traffic, deflated and stored: visit(index, name, the file, the
// objects written, the objects the flushes before the kill had put in it),
// the index counting every such kill in this order. `spacingStep` above 1
// takes only the flush spacings 1, 1 + step, ... (the others' kills are
// counted, not made).
template <class Visit>
void eachSplitHeaderKill(Visit &&visit, size_t spacingStep = 1)
{
    size_t index = 0;
    for (const earlier::Version v : {earlier::Version::B4f2e05, earlier::Version::W384e305}) {
        for (const Traffic &t : traffic()) {
            for (const uint32_t level : {6u, 0u}) {
                for (size_t every = 1; every <= kKillFlushes; ++every) {
                    for (const uint64_t n : earlier::splitHeadersOf(v, level, kContainer, t.objects, every)) {
                        if ((every - 1) % spacingStep != 0) {
                            ++index;
                            continue;
                        }
                        const earlier::Killed k =
                            earlier::killedAfterWrites(v, level, kContainer, t.objects, every, n, true);
                        visit(index++,
                              std::string(versionName(v)) + ", " + t.name + (level ? ", deflated" : ", stored")
                                  + ", a flush every " + std::to_string(every) + ", killed after write "
                                  + std::to_string(n),
                              k.file, t.objects, k.flushed);
                    }
                }
            }
        }
    }
}

} // namespace repeatsweep
