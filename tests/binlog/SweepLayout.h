#pragma once
// What the damage sweeps share: a file read from memory through the reader
// the C interface wraps, the layout of an intact file (its containers, the
// stream of their data and where each object of the stream lies), and the
// score of a damaged read against the intact one (the intact objects it
// hands out in order, those it hands out again, and those that are none of
// them).

#include "tests/binlog/BlfCraft.h"
#include "binlog/src/BlfReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sweep {

using craft::Bytes;

struct Read {
    std::vector<Bytes> objects;
    uint32_t places = 0;
    bool opened = false;
};

// The file read from memory, through the reader the C interface wraps.
inline Read readBack(const Bytes &file)
{
    Read r;
    FILE *f = fmemopen(const_cast<uint8_t *>(file.data()), file.size(), "rb");
    if (!f)
        return r;
    binlog::BlfReader reader;
    r.opened = reader.open(f);
    if (!r.opened)
        return r;
    uint8_t base[16];
    while (reader.peek(base)) {
        Bytes buf(std::max<uint32_t>(craft::get32(base + 8), 32), 0);
        std::memcpy(buf.data(), base, 16);
        if (!reader.read(buf.data(), buf.size()))
            break;
        buf.resize(craft::get32(buf.data() + 8));
        r.objects.push_back(buf);
    }
    r.places = reader.damagedPlaces();
    return r;
}

// The live containers of an intact file (the chain of sizes from the file
// header on, up to an object of no container or the end) and, for each
// object of the stream, the containers it lies in.
struct Layout {
    struct Container {
        size_t at = 0, end = 0; // file bytes, padding included
        size_t s0 = 0, s1 = 0;  // its data in the stream
        bool zlib = false;
        bool reservation = false; // compressed, of no data: a writer's reserved space
        size_t streamEnd = 0;     // compressed: where its zlib stream ends in the file
    };
    std::vector<Container> containers;
    std::vector<std::pair<size_t, size_t>> objectIn; // first and last container of each object
    std::vector<size_t> objectAt;                    // stream offset of each object
    bool ok = false;
};

inline Layout layoutOf(const Bytes &f)
{
    Layout l;
    size_t p = craft::get32(f.data() + 4);
    Bytes stream;
    while (p + 16 <= f.size() && std::memcmp(f.data() + p, "LOBJ", 4) == 0) {
        const uint32_t size = craft::get32(f.data() + p + 8);
        if (craft::get32(f.data() + p + 12) != 10 || size > f.size() - p)
            break;
        Layout::Container c;
        c.at = p;
        c.end = std::min(f.size(), p + size + size % 4);
        c.s0 = stream.size();
        c.zlib = f[p + 16] == 2;
        const uint32_t declared = craft::get32(f.data() + p + 24);
        c.reservation = c.zlib && declared == 0;
        if (c.zlib) {
            Bytes out(std::max<uint32_t>(declared, 1));
            z_stream zs{};
            inflateInit(&zs);
            zs.next_in = const_cast<uint8_t *>(f.data() + p + 32);
            zs.avail_in = uInt(size - 32);
            zs.next_out = out.data();
            zs.avail_out = uInt(declared);
            const int rc = inflate(&zs, Z_FINISH);
            c.streamEnd = p + 32 + zs.total_in;
            inflateEnd(&zs);
            if (rc != Z_STREAM_END)
                return l;
            stream.insert(stream.end(), out.begin(), out.begin() + long(declared));
        } else {
            stream.insert(stream.end(), f.begin() + long(p + 32), f.begin() + long(p + size));
        }
        c.s1 = stream.size();
        l.containers.push_back(c);
        p += size + size % 4;
    }
    auto containerOf = [&](size_t off) {
        for (size_t i = 0; i < l.containers.size(); ++i)
            if (off >= l.containers[i].s0 && off < l.containers[i].s1)
                return i;
        return l.containers.size();
    };
    size_t s = 0;
    while (s + 16 <= stream.size()) {
        while (s + 4 <= stream.size() && std::memcmp(stream.data() + s, "LOBJ", 4) != 0)
            ++s;
        if (s + 16 > stream.size())
            break;
        const uint32_t size = craft::get32(stream.data() + s + 8);
        if (size < 16 || s + size > stream.size())
            break;
        l.objectIn.emplace_back(containerOf(s), containerOf(s + size - 1));
        l.objectAt.push_back(s);
        s += size;
    }
    l.ok = true;
    return l;
}

// A damaged read held against the intact objects (each told apart from the
// others): the intact objects it hands out, in order; objects handed out
// again or behind one read later (twice); objects that are none of them
// (made up). An object that matches none but has the size of the next
// intact one is that one with damage in its data (a stored container's data
// carries no check): read where it stands.
struct Score {
    std::vector<size_t> got; // indices of the intact objects read, rising
    size_t twice = 0;
    size_t madeUp = 0;
};

class Oracle
{
public:
    explicit Oracle(const std::vector<Bytes> &intact) : intact_(intact)
    {
        for (size_t i = 0; i < intact.size(); ++i)
            unique_ = indexOf_.emplace(intact[i], i).second && unique_;
    }

    // Every intact object differs from every other: a read can be scored.
    bool unique() const { return unique_; }

    Score score(const std::vector<Bytes> &objects) const
    {
        Score s;
        for (const Bytes &o : objects) {
            const size_t next = s.got.empty() ? 0 : s.got.back() + 1;
            if (next < intact_.size() && o == intact_[next]) { // the common case, found without a look-up
                s.got.push_back(next);
                continue;
            }
            const auto it = indexOf_.find(o);
            if (it == indexOf_.end() && next < intact_.size() && o.size() == intact_[next].size())
                s.got.push_back(next);
            else if (it == indexOf_.end())
                ++s.madeUp;
            else if (!s.got.empty() && it->second <= s.got.back())
                ++s.twice;
            else
                s.got.push_back(it->second);
        }
        return s;
    }

private:
    struct Hash {
        size_t operator()(const Bytes &b) const
        {
            return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char *>(b.data()), b.size()));
        }
    };
    std::vector<Bytes> intact_;
    std::unordered_map<Bytes, size_t, Hash> indexOf_;
    bool unique_ = true;
};

} // namespace sweep
