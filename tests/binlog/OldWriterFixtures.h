#pragma once
// The recordings of an earlier binlog writer kept under
// tests/binlog/fixtures/ (four killed while they were written, one closed),
// each with the frames python-can reads from it: what our reader must read
// from them, through the C interface and through the trace front end.

#include "tests/support/PeerCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace oldwriter {

struct Fixture {
    const char *name; // file name without ".blf"
    bool killed;
};

inline const std::vector<Fixture> &fixtures()
{
    static const std::vector<Fixture> list = {
        {"killed_first_container", true},  {"killed_after_containers", true}, {"killed_reservation", true},
        {"killed_stored", true},           {"closed", false},
    };
    return list;
}

inline std::string path(const Fixture &f, const char *suffix)
{
    return peer::sourceDir() + "/tests/binlog/fixtures/" + f.name + suffix;
}

// One frame as pycan_frames.py prints it.
struct Frame {
    uint64_t timeUs = 0; // after the measurement start
    unsigned channel = 0; // from 0
    uint32_t id = 0;
    bool extended = false;
    bool fd = false;
    bool brs = false;
    bool esi = false;
    bool rx = false;
    std::string data; // hexadecimal, upper case

    bool operator==(const Frame &o) const
    {
        return timeUs == o.timeUs && channel == o.channel && id == o.id && extended == o.extended && fd == o.fd
               && brs == o.brs && esi == o.esi && rx == o.rx && data == o.data;
    }
};

inline std::ostream &operator<<(std::ostream &os, const Frame &f)
{
    return os << f.timeUs << "us ch" << f.channel << " " << std::hex << f.id << std::dec << (f.extended ? "x" : "")
              << (f.fd ? " fd" : "") << (f.brs ? " brs" : "") << (f.esi ? " esi" : "") << (f.rx ? " rx" : " tx")
              << " [" << f.data << "]";
}

// The frames python-can read from the fixture (its .frames file); empty
// when the file is missing.
inline std::vector<Frame> expected(const Fixture &fx)
{
    std::vector<Frame> out;
    std::ifstream in(path(fx, ".frames"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Frame f;
        std::string id, data;
        unsigned ext, fd, brs, esi, rx, len;
        s >> f.timeUs >> f.channel >> id >> ext >> fd >> brs >> esi >> rx >> len >> data;
        if (!s)
            break;
        f.id = uint32_t(std::strtoul(id.c_str(), nullptr, 16));
        f.extended = ext;
        f.fd = fd;
        f.brs = brs;
        f.esi = esi;
        f.rx = rx;
        f.data = data == "-" ? std::string() : data;
        if (f.data.size() != 2 * size_t(len))
            break;
        out.push_back(f);
    }
    return out;
}

inline std::string hex(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// The frame a CAN (1) or CAN FD (100) message object read back (version-1
// header) carries, as pycan_frames.py prints it; false for other objects.
inline bool frameOf(const uint8_t *o, size_t size, Frame &f)
{
    auto get32 = [](const uint8_t *p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    const uint32_t type = get32(o + 12);
    if (!((type == 1 && size >= 48) || (type == 100 && size >= 52)))
        return false;
    f = Frame();
    const uint64_t t = get32(o + 24) | uint64_t(get32(o + 28)) << 32;
    f.timeUs = (get32(o + 16) & 1u) ? t * 10 : (t + 500) / 1000; // python-can rounds
    f.channel = unsigned(o[32] | o[33] << 8) - 1;
    f.rx = (o[34] & 0x0F) == 0;
    const uint32_t id = get32(o + 36);
    f.extended = id & 0x80000000u;
    f.id = id & 0x1FFFFFFFu;
    if (type == 1) {
        f.data = hex(o + 40, std::min<size_t>(o[35] > 8 ? 8 : o[35], size - 40));
    } else {
        f.fd = o[45] & 0x01;
        f.brs = o[45] & 0x02;
        f.esi = o[45] & 0x04;
        f.data = hex(o + 52, std::min<size_t>(o[46] > 64 ? 64 : o[46], size - 52));
    }
    return true;
}

} // namespace oldwriter
