#pragma once
// Traffic that repeats itself the way recordings do, for the copy cases
// (tests and bench/binlog/oldkilled): our front end stamps whole
// milliseconds, so constant frames after the host clock was set back, and
// a frame sent twice in one millisecond whose echo is written late, are
// the same bytes, time stamps and all, as frames written before them.

#include "tests/binlog/BlfCraft.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace repeats {

using craft::Bytes;

// A CAN frame of identifier `id` and data `data` at `ms` milliseconds on
// channel 1, as our front end stamps them.
inline Bytes canFrame(uint32_t id, uint64_t data, uint64_t ms)
{
    Bytes body(16, 0);
    craft::put16(body, 0, 1);
    body[3] = 8;
    craft::put32(body, 4, id);
    craft::put64(body, 8, data);
    return craft::object(1, ms * 1000000, body);
}

// 6,000 frames: five constant frames every 10 ms, the host clock set back
// 2 s halfway (1,000 frames the same, time stamps and all, as 1,000 before).
inline std::vector<Bytes> clockSetBack()
{
    std::vector<Bytes> out;
    for (uint32_t i = 0; i < 6000; ++i) {
        const uint64_t period = i / 5;
        out.push_back(canFrame(0x100 + i % 5, 0xC0DE, period * 10 - (period >= 600 ? 2000 : 0)));
    }
    return out;
}

// `frames` frames a millisecond apart, every 50th sent twice in its
// millisecond, its echo written three frames late (6,000 frames: 6,120
// objects).
inline std::vector<Bytes> lateEchoes(uint32_t frames = 6000)
{
    std::vector<Bytes> out;
    std::vector<std::pair<uint32_t, Bytes>> echoes;
    for (uint32_t k = 0; k < frames; ++k) {
        out.push_back(canFrame(0x200 + k % 7, k, k));
        if (k % 50 == 0)
            echoes.emplace_back(k + 3, out.back());
        while (!echoes.empty() && echoes.front().first == k) {
            out.push_back(echoes.front().second);
            echoes.erase(echoes.begin());
        }
    }
    return out;
}

} // namespace repeats
