#pragma once
// The file an earlier version of our writer (commits b4f2e05 and 384e305)
// leaves, made in memory: the same steps on the same bytes, with the
// deflating done by the caller as that writer does it without threads.
// Users keep recordings of those versions, killed while written or closed,
// and open them with later ones: this makes such recordings of any objects
// (repeats, clock steps, millions of frames), where the kept fixtures under
// tests/binlog/fixtures hold only the objects they were made with.
//
// The layout: the file header; a reservation (a compressed container of an
// empty stream, no data declared, no stream stamp) at byte 144; each
// deflated container behind the reservation's 40-byte head it was staged
// in, a new reservation behind it; the stored containers behind the last
// reservation's slack (old copies of them there), and the end mark. A
// close cuts the end mark (and a reservation nothing follows) off and
// gives the header the file's size; a kill after a flush leaves a header
// claiming past the end of the file. The 384e305 writer also keeps its
// reservation's size checked in header bytes 28-31. A container is
// deflated in one piece (384e305 cut those of 64 KiB and more into pieces
// of one stream: other bytes, the same layout).

#include "tests/binlog/BlfCraft.h"
#include "binlog/src/BlfBytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace earlier {

using craft::Bytes;

enum class Version { B4f2e05, W384e305 };

class EarlierWriter
{
public:
    // `containerSize` 0: the writer's default (1 MiB).
    EarlierWriter(Version v, uint32_t level, uint32_t containerSize)
        : version_(v), level_(int(std::min<uint32_t>(level, 9))),
          containerSize_(containerSize == 0 ? binlog::kDefaultContainerSize
                                            : std::min(std::max<uint32_t>(containerSize, 64), 16u << 20))
    {
        uncompressed_ = binlog::kFileHeaderSize;
        resPos_ = binlog::kFileHeaderSize;
        writeHeader(false);
    }

    void setApplication(uint8_t id, uint8_t major, uint8_t minor, uint8_t build)
    {
        app_[0] = id;
        app_[1] = major;
        app_[2] = minor;
        app_[3] = build;
    }
    void setStartTime(const uint16_t st[8]) { std::memcpy(start_, st, sizeof start_); }

    void write(const Bytes &o)
    {
        if (binlog::rd16(o.data() + 4) >= binlog::kObjHeaderV1Size) {
            const uint64_t ts = binlog::rd64(o.data() + 24);
            lastTimeNs_ = (binlog::rd32(o.data() + 16) & 1) ? ts * 10000 : ts;
        }
        pending_.insert(pending_.end(), o.begin(), o.end());
        pending_.insert(pending_.end(), o.size() % 4, 0);
        ++objects_;
        if (pending_.size() >= containerSize_) {
            waitRoom(kMaxQueued);
            append(pending_.data(), pending_.size());
            pending_.clear();
        }
    }

    void flush()
    {
        if (!pending_.empty()) {
            waitRoom(kMaxQueued);
            append(pending_.data(), pending_.size());
            pending_.clear();
        }
        writeHeader(false);
    }

    // The file as a kill right now leaves it (after a flush: everything
    // flushed).
    const Bytes &file() const { return file_; }

    // A kill at any point of the writer's cycle: the writes to the file
    // (each a write or a truncation, done whole) from the `n`-th on are
    // never done, and file() is what the kill leaves.
    void killAfterWrites(uint64_t n) { killAt_ = n; }
    // The writes to the file so far (those a kill left undone included).
    uint64_t writes() const { return writes_; }
    // Takes the writer's steps write by write where it wrote a base header
    // over the end mark: the rest first, then the header, in two writes
    // where a page cuts it (else each such step is one write, as the kept
    // kill sweeps count them).
    void writeHeadersAsWritten() { pageWrites_ = true; }
    // Where those two writes split a header: the number of writes done
    // when only the first of them is, for each split header so far.
    const std::vector<uint64_t> &splitHeaders() const { return splits_; }

    const Bytes &close()
    {
        flush();
        if (level_ > 0 && !stored_.empty() && !stored_.back().sealed)
            seal();
        waitRoom(1);
        if (resSize_ != 0) {
            if (endPos_ == resPos_ + resSize_)
                endPos_ = resPos_;
            truncate(endPos_);
        }
        writeHeader(true);
        return file_;
    }

private:
    static constexpr size_t kMaxQueued = 2; // sealed containers waiting before the writer deflates one
    static constexpr uint32_t kHead = binlog::kReservationHeadSize;
    static constexpr uint64_t kPage = 4096;

    struct Stored {
        uint64_t pos = 0;
        Bytes bytes;
        bool sealed = false;
    };

    static uint64_t padded(uint64_t n) { return n + n % 4; }

    bool killed() { return writes_++ >= killAt_; }

    void truncate(uint64_t n)
    {
        if (!killed())
            file_.resize(n);
    }

    void put(uint64_t pos, const uint8_t *p, size_t n)
    {
        if (killed())
            return;
        if (file_.size() < pos + n)
            file_.resize(pos + n, 0);
        std::memcpy(file_.data() + pos, p, n);
    }
    void put(uint64_t pos, const Bytes &b) { put(pos, b.data(), b.size()); }

    // A base header written over the end mark, in two writes where a page
    // (4 KiB) cuts it: the part in the first page first, or (`sizeLast`,
    // the first object growing the tail) the part holding the size last.
    void putSplitAtPage(uint64_t pos, const uint8_t *h, bool sizeLast)
    {
        const size_t inFirst = size_t(std::min<uint64_t>(16, kPage - pos % kPage));
        if (inFirst == 16) {
            put(pos, h, 16);
            return;
        }
        splits_.push_back(writes_ + 1);
        if (sizeLast && inFirst > 8) {
            put(pos + inFirst, h + inFirst, 16 - inFirst);
            put(pos, h, inFirst);
        } else {
            put(pos, h, inFirst);
            put(pos + inFirst, h + inFirst, 16 - inFirst);
        }
    }

    static Bytes objectHead(uint32_t size, uint32_t type)
    {
        Bytes h(16, 0);
        std::memcpy(h.data(), "LOBJ", 4);
        binlog::wr16(h.data() + 4, binlog::kBaseHeaderSize);
        binlog::wr16(h.data() + 6, 1);
        binlog::wr32(h.data() + 8, size);
        binlog::wr32(h.data() + 12, type);
        return h;
    }
    static Bytes endMark() { return objectHead(binlog::kEndMarkClaim, 0); }

    Bytes reservationHead(uint32_t size) const
    {
        Bytes h = objectHead(size, binlog::kTypeLogContainer);
        h.resize(kHead, 0);
        binlog::wr16(h.data() + 16, binlog::kCompressionZlib);
        if (version_ == Version::W384e305)
            binlog::wr32(h.data() + 28, binlog::encodeReservationEnd(size));
        std::memcpy(h.data() + binlog::kContainerHeaderSize, binlog::kEmptyZlib, sizeof binlog::kEmptyZlib);
        return h;
    }

    void resizeReservation(uint64_t size)
    {
        uint8_t f[4];
        if (version_ == Version::W384e305) {
            binlog::wr32(f, binlog::encodeReservationEnd(size));
            put(resPos_ + 28, f, 4);
        }
        binlog::wr32(f, uint32_t(size));
        put(resPos_ + 8, f, 4);
    }

    uint64_t storedBytes() const
    {
        uint64_t n = 0;
        for (const Stored &s : stored_)
            n += padded(s.bytes.size());
        return n;
    }

    void append(const uint8_t *data, size_t len)
    {
        if (resSize_ == 0) {
            uint64_t size = level_ > 0 ? target_ : kHead;
            if (size == 0)
                size = target_ = (2 * uint64_t(containerSize_) + 1024 + 3) & ~uint64_t(3);
            put(resPos_, endMark());
            put(resPos_ + size, endMark());
            put(resPos_, reservationHead(uint32_t(size)));
            resSize_ = size;
            endPos_ = resPos_ + resSize_;
        }
        if (level_ == 0)
            while (!stored_.empty() && stored_.front().sealed)
                stored_.pop_front();
        if (!stored_.empty() && !stored_.back().sealed && (stored_.back().bytes.size() % 4 != 0 || len % 4 != 0)) {
            if (level_ > 0)
                seal();
            else
                stored_.back().sealed = true;
        }
        const Bytes mark = endMark();
        if (!stored_.empty() && !stored_.back().sealed) {
            // The tail grows: the objects over the old end mark, a new one
            // behind them, then the tail's sizes.
            Stored &t = stored_.back();
            const uint64_t at = t.pos + t.bytes.size();
            if (pageWrites_ && len >= 16) {
                // As the writer wrote it: behind the first object's base
                // header first, the mark behind them, then that header
                // (its size last where a page cuts it).
                Bytes rest(data + 16, data + len);
                rest.insert(rest.end(), mark.begin(), mark.end());
                put(at + 16, rest);
                putSplitAtPage(at, data, true);
            } else {
                put(at, data, len);
                put(at + len, mark);
            }
            t.bytes.insert(t.bytes.end(), data, data + len);
            binlog::wr32(t.bytes.data() + 8, uint32_t(t.bytes.size()));
            binlog::wr32(t.bytes.data() + 24, uint32_t(t.bytes.size() - binlog::kContainerHeaderSize));
            put(t.pos + 8, t.bytes.data() + 8, 4);
            put(t.pos + 24, t.bytes.data() + 24, 4);
            endPos_ = t.pos + padded(t.bytes.size());
        } else {
            Stored s;
            s.pos = endPos_;
            s.bytes = objectHead(uint32_t(binlog::kContainerHeaderSize + len), binlog::kTypeLogContainer);
            s.bytes.resize(binlog::kContainerHeaderSize, 0);
            binlog::wr16(s.bytes.data() + 16, binlog::kCompressionNone);
            binlog::wr32(s.bytes.data() + 24, uint32_t(len));
            s.bytes.insert(s.bytes.end(), data, data + len);
            Bytes buf = s.bytes;
            buf.resize(padded(buf.size()), 0);
            buf.insert(buf.end(), mark.begin(), mark.end());
            if (pageWrites_) {
                // As the writer wrote it: the container behind its base
                // header with the mark first, then that header, the part in
                // the first page first where a page cuts it.
                put(s.pos + 16, Bytes(buf.begin() + 16, buf.end()));
                putSplitAtPage(s.pos, buf.data(), false);
            } else {
                put(s.pos, buf);
            }
            endPos_ = s.pos + padded(s.bytes.size());
            uncompressed_ += binlog::kContainerHeaderSize;
            stored_.push_back(std::move(s));
        }
        uncompressed_ += len;
        if (stored_.back().bytes.size() - binlog::kContainerHeaderSize >= containerSize_)
            seal();
    }

    void seal()
    {
        Stored &t = stored_.back();
        t.sealed = true;
        if (level_ == 0)
            return;
        jobs_.emplace_back(t.bytes.begin() + binlog::kContainerHeaderSize, t.bytes.end());
    }

    Bytes deflated(const Bytes &data) const
    {
        uLongf n = compressBound(uLong(data.size()));
        Bytes out(binlog::kContainerHeaderSize + n + 4, 0);
        compress2(out.data() + binlog::kContainerHeaderSize, &n, data.data(), uLong(data.size()), level_);
        out.resize((binlog::kContainerHeaderSize + n + 3) & ~uLongf(3)); // zeros behind the stream, no padding
        const Bytes h = objectHead(uint32_t(out.size()), binlog::kTypeLogContainer);
        std::copy(h.begin(), h.end(), out.begin());
        binlog::wr16(out.data() + 16, binlog::kCompressionZlib);
        binlog::wr32(out.data() + 24, uint32_t(data.size()));
        return out;
    }

    // The stored containers copied to `to` with an end mark behind them,
    // the reservation ending there.
    void relocate(uint64_t to)
    {
        Bytes buf;
        for (const Stored &s : stored_) {
            buf.insert(buf.end(), s.bytes.begin(), s.bytes.end());
            buf.insert(buf.end(), s.bytes.size() % 4, 0);
        }
        const Bytes mark = endMark();
        buf.insert(buf.end(), mark.begin(), mark.end());
        const bool forward = to >= endPos_ + 16;
        put(to, buf);
        resizeReservation(to - resPos_);
        resSize_ = to - resPos_;
        uint64_t at = to;
        for (Stored &s : stored_) {
            s.pos = at;
            at += padded(s.bytes.size());
        }
        endPos_ = at;
        if (!forward)
            truncate(endPos_ + 16);
    }

    // The first stored container deflated: staged in the reservation's
    // slack with a new reservation behind it covering the stored one.
    void applyDeflated(const Bytes &container)
    {
        const uint64_t need = kHead + container.size() + kHead;
        if (resSize_ < need)
            relocate(std::max(endPos_ + 16, resPos_ + need));
        const Stored &front = stored_.front();
        const uint64_t frontEnd = front.pos + padded(front.bytes.size());
        const uint64_t next = resPos_ + kHead + container.size();
        Bytes buf = container;
        const Bytes head = reservationHead(uint32_t(frontEnd - next));
        buf.insert(buf.end(), head.begin(), head.end());
        put(resPos_ + kHead, buf);
        resizeReservation(kHead);
        resPos_ = next;
        resSize_ = frontEnd - next;
        stored_.pop_front();
        const uint64_t to = resPos_ + target_;
        if (resSize_ > target_ + containerSize_ / 2 && to + storedBytes() + 16 <= resPos_ + resSize_)
            relocate(to);
    }

    void waitRoom(size_t room)
    {
        while (jobs_.size() >= room && !jobs_.empty()) {
            applyDeflated(deflated(jobs_.front()));
            jobs_.pop_front();
        }
    }

    void writeHeader(bool closed)
    {
        Bytes h(binlog::kFileHeaderSize, 0);
        std::memcpy(h.data(), "LOGG", 4);
        binlog::wr32(h.data() + 4, binlog::kFileHeaderSize);
        std::memcpy(h.data() + 8, app_, 4);
        h[12] = 4;
        h[13] = 7;
        h[14] = 1;
        if (closed)
            binlog::wr64(h.data() + 16, resSize_ == 0 ? binlog::kFileHeaderSize : endPos_);
        else
            binlog::wr64(h.data() + 16, (resSize_ == 0 ? resPos_ : endPos_) + binlog::kEndMarkClaim);
        binlog::wr64(h.data() + 24, uncompressed_);
        binlog::wr32(h.data() + 32, objects_);
        for (int i = 0; i < 8; ++i)
            binlog::wr16(h.data() + 40 + 2 * i, start_[i]);
        uint16_t last[8] = {};
        const int64_t startMs = binlog::systemTimeToMs(start_);
        if (startMs != 0 || start_[0] != 0)
            binlog::msToSystemTime(startMs + int64_t(lastTimeNs_ / 1000000), last);
        for (int i = 0; i < 8; ++i)
            binlog::wr16(h.data() + 56 + 2 * i, last[i]);
        put(0, h);
    }

    Version version_;
    int level_;
    uint32_t containerSize_;
    uint64_t target_ = 0; // the reservation's size
    uint8_t app_[4] = {};
    uint16_t start_[8] = {};
    Bytes pending_;
    Bytes file_;
    uint64_t resPos_ = 0, resSize_ = 0, endPos_ = 0, uncompressed_ = 0, lastTimeNs_ = 0;
    uint32_t objects_ = 0;
    uint64_t writes_ = 0, killAt_ = ~uint64_t(0);
    bool pageWrites_ = false;
    std::vector<uint64_t> splits_;
    std::deque<Stored> stored_;
    std::deque<Bytes> jobs_; // sealed containers' data waiting to be deflated, in file order
};

// A recording of `objects`, a flush after every `flushEvery`, as a kill
// after the writer's first `writes` writes to the file leaves it, and the
// objects the flushes that completed before the kill had put in it.
struct Killed {
    Bytes file;
    size_t flushed = 0;
};

inline Killed killedAfterWrites(Version v, uint32_t level, uint32_t container, const std::vector<Bytes> &objects,
                                size_t flushEvery, uint64_t writes, bool headersAsWritten = false)
{
    EarlierWriter w(v, level, container);
    if (headersAsWritten)
        w.writeHeadersAsWritten();
    w.killAfterWrites(writes);
    Killed k;
    for (size_t n = 0; n < objects.size() && w.writes() <= writes;) {
        w.write(objects[n]);
        if (++n % flushEvery == 0) {
            w.flush();
            if (w.writes() <= writes)
                k.flushed = n;
        }
    }
    k.file = w.file();
    return k;
}

// The writes to the file that recording takes, flushes and all.
inline uint64_t writesOf(Version v, uint32_t level, uint32_t container, const std::vector<Bytes> &objects,
                         size_t flushEvery)
{
    EarlierWriter w(v, level, container);
    for (size_t n = 0; n < objects.size();) {
        w.write(objects[n]);
        if (++n % flushEvery == 0)
            w.flush();
    }
    return w.writes();
}

// Where that recording, its headers written as the writer wrote them,
// splits a header in two writes at a page: the writes done when only the
// first of the two is (a kill there leaves the header half written).
inline std::vector<uint64_t> splitHeadersOf(Version v, uint32_t level, uint32_t container,
                                            const std::vector<Bytes> &objects, size_t flushEvery)
{
    EarlierWriter w(v, level, container);
    w.writeHeadersAsWritten();
    for (size_t n = 0; n < objects.size();) {
        w.write(objects[n]);
        if (++n % flushEvery == 0)
            w.flush();
    }
    return w.splitHeaders();
}

} // namespace earlier
