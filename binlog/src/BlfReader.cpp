#include "binlog/src/BlfReader.h"

#include "binlog/src/BlfBytes.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace binlog {

namespace {

std::atomic<uint64_t> g_prefetchThreshold{4u * 1024 * 1024};

// Passes of an inflater over a container's compressed data, every reader of
// the process together.
std::atomic<uint64_t> g_inflatePasses{0};

// Bytes held ahead of the caller at most (compressed and inflated), beyond
// the one chunk that is always allowed.
constexpr size_t kAheadBytes = 48u * 1024 * 1024;

// The calling thread's libdeflate decompressor, made at its first call and
// freed as the thread ends; null when it cannot be made.
libdeflate_decompressor *threadDecompressor()
{
    struct Owned {
        libdeflate_decompressor *d = libdeflate_alloc_decompressor();
        ~Owned()
        {
            if (d)
                libdeflate_free_decompressor(d);
        }
    };
    thread_local Owned owned;
    return owned.d;
}

} // namespace

// Reads ahead for one reader: a scanning thread takes the file's top-level
// objects in order (the reader's own scanNext, which alone touches the
// file), inflater threads inflate the compressed containers among them, and
// the reader takes the chunks back in file order. Scanning stops at the end
// of the file; damaged data passed over comes as a chunk of its own, where
// the reader would have met it reading by itself.
class BlfPrefetch
{
public:
    BlfPrefetch(BlfReader *reader, int inflaters) : reader_(reader), count_(inflaters)
    {
        scanner_ = std::thread([this] { scan(); });
        for (int i = 0; i < inflaters; ++i)
            inflaters_.emplace_back([this] { inflateLoop(); });
    }

    ~BlfPrefetch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        takerCv_.notify_all();
        scannerCv_.notify_all();
        workCv_.notify_all();
        if (scanner_.joinable())
            scanner_.join();
        for (std::thread &t : inflaters_)
            t.join();
    }

    int inflaters() const { return count_; }

    // The most chunks held ahead of the taker at once so far.
    size_t mostAhead()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return mostAhead_;
    }

    // The next chunk in file order (waits for it). The ready chunks at the
    // front are taken over together, up to kTakeBytes: a file of small
    // chunks (damage at every few bytes) must not cost a hand-over between
    // threads each, and what is taken over no longer counts as held ahead
    // (the bound holds only where a batch is small beside it).
    void next(BlfChunk &out)
    {
        if (taken_.empty()) {
            std::unique_lock<std::mutex> lock(mutex_);
            keepSpares(givenBackIn_, spareIn_);
            keepSpares(givenBackOut_, spareOut_);
            takerWaiting_ = true;
            takerCv_.wait(lock, [this] { return !slots_.empty() && slots_.front()->ready; });
            takerWaiting_ = false;
            size_t batch = 0;
            while (!slots_.empty() && slots_.front()->ready && (batch == 0 || batch < kTakeBytes)) {
                batch += slots_.front()->weight;
                held_ -= slots_.front()->weight;
                taken_.push_back(std::move(slots_.front()));
                slots_.pop_front();
            }
            const bool wake = scannerWaiting_;
            lock.unlock();
            if (wake)
                scannerCv_.notify_one();
        }
        out = std::move(taken_.front()->chunk);
        taken_.pop_front();
    }

    // A chunk's storage the taker is done with, for chunks to come (the
    // taker's thread; handed over the next time it takes chunks): what was
    // read from the file (compressed data mostly) for the scanner, what was
    // inflated for the inflaters, so that a buffer grows to what its kind
    // of data takes and no larger.
    void giveBack(ByteBuffer &read, ByteBuffer &inflated)
    {
        if (read.capacity() >= kSpareAtLeast && givenBackIn_.size() < kSpareBuffers)
            givenBackIn_.push_back(std::move(read));
        if (inflated.capacity() >= kSpareAtLeast && givenBackOut_.size() < kSpareBuffers)
            givenBackOut_.push_back(std::move(inflated));
    }

private:
    struct Slot {
        BlfChunk chunk;
        size_t weight = 0;
        bool ready = false;
    };

    // Chunks (and bytes) ready ahead of a waiting taker before it is woken.
    static constexpr size_t kWakeChunks = 64;
    static constexpr size_t kWakeBytes = 256 * 1024;
    // Containers that inflate to no more than this inflate on the scanning
    // thread.
    static constexpr uint32_t kInflateHere = 16 * 1024;
    // Storage kept for reuse: buffers of at least this capacity, this many
    // at most of each kind (a container's data read and inflated, for each
    // thread).
    static constexpr size_t kSpareAtLeast = 64 * 1024;
    static constexpr size_t kSpareBuffers = 8;
    // Chunks held ahead at most: a chunk costs its slot beside its bytes,
    // and a file of objects outside containers (or of damage at every few
    // bytes) is chunks of a few bytes each, which the bytes held ahead
    // alone would let pile up by the hundred thousand.
    static constexpr size_t kAheadChunks = 4096;
    // Bytes of ready chunks the taker takes over at once (at least one
    // chunk).
    static constexpr size_t kTakeBytes = 2 * 1024 * 1024;

    static void keepSpares(std::vector<ByteBuffer> &given, std::vector<ByteBuffer> &spare)
    {
        while (!given.empty()) {
            if (spare.size() < kSpareBuffers)
                spare.push_back(std::move(given.back()));
            given.pop_back();
        }
    }

    static ByteBuffer spareLocked(std::vector<ByteBuffer> &spare)
    {
        ByteBuffer b;
        if (!spare.empty()) {
            b = std::move(spare.back());
            spare.pop_back();
            b.clear();
        }
        return b;
    }

    // What a chunk holds in memory: the storage of its buffers, which may
    // be more than their bytes (storage reused), or, not yet inflated, what
    // it will inflate to.
    static size_t weightOf(const BlfChunk &c, bool inflated)
    {
        return c.bytes.capacity()
               + (c.kind != BlfChunk::Zlib ? 0
                  : inflated               ? c.out.capacity()
                                           : std::max<size_t>(c.declared, c.out.capacity()));
    }

    void scan()
    {
        size_t unannounced = 0;
        size_t unannouncedBytes = 0;
        z_stream zs{};
        const bool zsOk = inflateInit(&zs) == Z_OK;
        ByteBuffer bytes;
        for (;;) {
            auto s = std::make_shared<Slot>();
            s->chunk.bytes.swap(bytes);
            reader_->scanNext(s->chunk);
            const BlfChunk::Kind kind = s->chunk.kind;
            s->ready = kind != BlfChunk::Zlib;
            // A small container inflates here: handing it to another thread
            // would cost more than inflating it.
            if (!s->ready && zsOk && s->chunk.declared <= kInflateHere) {
                BlfReader::inflateChunk(s->chunk, zs);
                s->ready = true;
            }
            s->weight = weightOf(s->chunk, s->ready);
            bool wakeTaker = false;
            // Once published, the slot is an inflater's to finish: what it
            // needs is decided here, never read back from the slot.
            bool queued = false;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                auto room = [this] {
                    return quit_ || slots_.empty() || (held_ < kAheadBytes && slots_.size() < kAheadChunks);
                };
                if (!room()) {
                    // The taker must make room: let it see what waits.
                    if (takerWaiting_)
                        takerCv_.notify_one();
                    scannerWaiting_ = true;
                    scannerCv_.wait(lock, room);
                    scannerWaiting_ = false;
                    unannounced = unannouncedBytes = 0;
                }
                if (quit_)
                    break;
                bytes = spareLocked(spareIn_);
                held_ += s->weight;
                slots_.push_back(s);
                mostAhead_ = std::max(mostAhead_, slots_.size());
                queued = !s->ready;
                if (queued)
                    work_.push_back(s);
                ++unannounced;
                unannouncedBytes += s->weight;
                if (takerWaiting_
                    && (kind == BlfChunk::End || unannounced >= kWakeChunks || unannouncedBytes >= kWakeBytes)) {
                    wakeTaker = true;
                    unannounced = unannouncedBytes = 0;
                }
            }
            if (queued)
                workCv_.notify_one();
            if (wakeTaker)
                takerCv_.notify_one();
            if (kind == BlfChunk::End)
                break;
        }
        if (zsOk)
            inflateEnd(&zs);
    }

    void inflateLoop()
    {
        z_stream zs{};
        const bool ok = inflateInit(&zs) == Z_OK;
        for (;;) {
            std::shared_ptr<Slot> s;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                workCv_.wait(lock, [this] { return quit_ || !work_.empty(); });
                if (quit_)
                    break;
                s = work_.front();
                work_.pop_front();
                s->chunk.out = spareLocked(spareOut_);
            }
            if (ok)
                BlfReader::inflateChunk(s->chunk, zs);
            bool wake = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Held as it is now (the storage inflated into may be more
                // than the container's size).
                const size_t weight = weightOf(s->chunk, true);
                held_ = held_ - s->weight + weight;
                s->weight = weight;
                s->ready = true;
                wake = takerWaiting_;
            }
            if (wake)
                takerCv_.notify_one();
        }
        if (ok)
            inflateEnd(&zs);
    }

    BlfReader *reader_;
    int count_;
    std::thread scanner_;
    std::vector<std::thread> inflaters_;
    std::mutex mutex_;
    std::condition_variable takerCv_;   // the taker waits for the front chunk
    std::condition_variable scannerCv_; // the scanner waits for room
    std::condition_variable workCv_;    // inflaters wait for work
    std::deque<std::shared_ptr<Slot>> slots_; // in file order
    std::deque<std::shared_ptr<Slot>> work_;  // compressed, not yet inflated
    std::deque<std::shared_ptr<Slot>> taken_; // ready, taken over by the taker (its thread only)
    std::vector<ByteBuffer> givenBackIn_, givenBackOut_; // storage the taker is done with (its thread only)
    std::vector<ByteBuffer> spareIn_;          // storage for the scanner
    std::vector<ByteBuffer> spareOut_;         // storage for the inflaters
    size_t held_ = 0;
    size_t mostAhead_ = 0;
    bool takerWaiting_ = false;
    bool scannerWaiting_ = false;
    bool quit_ = false;
};

void BlfReader::setPrefetchThreshold(uint64_t bytes) { g_prefetchThreshold = bytes; }

uint64_t BlfReader::prefetchThreshold() { return g_prefetchThreshold; }

size_t BlfReader::mostChunksAhead() const { return prefetch_ ? prefetch_->mostAhead() : 0; }

BlfReader::BlfReader() = default;

BlfReader::~BlfReader()
{
    prefetchStop();
    if (file_)
        std::fclose(file_);
    if (zInit_)
        inflateEnd(&zs_);
}

void BlfReader::prefetchStop() { prefetch_.reset(); }

bool BlfReader::open(const char *path)
{
    FILE *f = std::fopen(path, "rb");
    return f && open(f);
}

bool BlfReader::open(FILE *stream)
{
    file_ = stream;
    if (std::fseek(file_, 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(file_);
    if (end < 0 || std::fseek(file_, 0, SEEK_SET) != 0)
        return false;
    fileSize_ = uint64_t(end);
    streamPos_ = 0;
    uint8_t h[40];
    if (fileSize_ < sizeof h || !readAt(0, h, sizeof h))
        return false;
    const uint32_t headerSize = rd32(h + 4);
    const bool headerSizeOk = headerSize >= sizeof h && headerSize <= fileSize_ && headerSize <= 0x100000;
    const int signatureBytesOff = int(h[0] != 'L') + int(h[1] != 'O') + int(h[2] != 'G') + int(h[3] != 'G');
    // Where the objects begin: at the header's size where an object stands
    // there; else where writers end the header (144 bytes), or a few bytes
    // either side of it where a byte of the header was lost or added. The
    // header's size has no check: one that leads nowhere is damage, and so
    // is a damaged signature, not a reason to refuse the file.
    uint8_t sig[kContainerHeaderSize];
    auto objectAt = [&](uint64_t at) {
        return at <= fileSize_ && fileSize_ - at >= 4 && readAt(at, sig, 4) && isObjSignature(sig);
    };
    // The size alone does not decide: where an object stands where writers
    // end the header too, the earlier of the two is where the objects begin
    // (one changed bit of the size would otherwise pass over every object
    // before where it leads, and nothing would tell).
    uint64_t first = 0;
    bool found = false;
    for (uint32_t d = 0; !found && d <= kMaxPadding; ++d) {
        for (const uint64_t at : {uint64_t(kFileHeaderSize) - d, uint64_t(kFileHeaderSize) + d}) {
            if (!found && objectAt(at)) {
                found = true;
                first = at;
            }
        }
    }
    const bool bySize = headerSizeOk && objectAt(headerSize);
    if (bySize && (!found || headerSize < first || headerSize - first <= kMaxPadding)) {
        found = true;
        first = headerSize;
    }
    // Another kind of file: a signature of more than one damaged byte needs
    // a container whose header holds where the objects begin.
    TopObject firstContainer;
    const bool containerFirst = found && fileSize_ - first >= kContainerHeaderSize
                                && readAt(first, sig, kContainerHeaderSize) && rd32(sig + 12) == kTypeLogContainer
                                && (firstContainer.size = rd32(sig + 8), true)
                                && firstContainer.size <= fileSize_ - first
                                && containerHeaderOk(first, false, firstContainer);
    if (signatureBytesOff > 1 && !containerFirst)
        return false;
    // Nothing where the header ends or where its size leads (the first
    // container's signature damaged too): a signature of at most one byte
    // off and a container further on whose header holds still make a BLF
    // file, read from that container on.
    uint64_t further = 0;
    if (!found && signatureBytesOff <= 1
        && findContainer(kFileHeaderSize - kMaxPadding, fileSize_, further, nullptr)) {
        found = true;
        first = further;
    }
    if (!found && !(signatureBytesOff == 0 && headerSizeOk))
        return false;
    if (!found)
        first = headerSize; // a header and nothing readable behind it
    headerObjectCount_ = rd32(h + 32);
    // Writers put the file's size in the header when they close it (ours at
    // every flush too): a file that holds that much was not cut short, so an
    // object it ends inside is damage.
    const uint64_t declaredSize = rd64(h + 16);
    // A size of 0, or one that takes in no more than the header (python-can
    // writes that when it begins and the real one when it stops), was
    // never written: such a file may have been cut anywhere.
    wholeFile_ = declaredSize > first && declaredSize <= fileSize_;
    // A file its header gives whole was closed: it holds no dead space, so
    // no old copies either (see take and slackMayHoldCopies).
    copiesPossible_ = !wholeFile_;
    filePos_ = first;
    if (signatureBytesOff != 0 || first != headerSize)
        markDamage(first > uint64_t(kFileHeaderSize) + kMaxPadding ? first - kFileHeaderSize : 0);
    if (fileSize_ >= g_prefetchThreshold) {
        const unsigned cores = std::thread::hardware_concurrency();
        const int inflaters = int(std::min(4u, std::max(1u, cores / 2)));
        prefetch_.reset(new BlfPrefetch(this, inflaters));
    }
    return true;
}

bool BlfReader::readAt(uint64_t offset, void *dst, size_t len)
{
    if (offset > fileSize_ || len > fileSize_ - offset)
        return false;
    bytesRead_ += len;
    // The looks at headers, windows and blocks come in small reads close
    // together: they are served from one window of the file read at once,
    // so damage every few bytes costs no seek and read of the file each.
    if (offset >= winStart_ && offset + len <= winStart_ + win_.size()) {
        if (len)
            std::memcpy(dst, win_.data() + (offset - winStart_), len);
        return true;
    }
    if (len >= kWindow)
        return readFile(offset, dst, len);
    win_.resize(size_t(std::min<uint64_t>(kWindow, fileSize_ - offset)));
    if (!readFile(offset, win_.data(), win_.size())) {
        win_.clear();
        return false;
    }
    winStart_ = offset;
    if (len)
        std::memcpy(dst, win_.data(), len);
    return true;
}

bool BlfReader::readFile(uint64_t offset, void *dst, size_t len)
{
    ++fileReads_;
    if (offset != streamPos_) {
        if (std::fseek(file_, long(offset), SEEK_SET) != 0)
            return false;
        streamPos_ = offset;
    }
    if (len && std::fread(dst, 1, len, file_) != len) {
        streamPos_ = ~uint64_t(0);
        return false;
    }
    streamPos_ += len;
    return true;
}

// ---- the top level: containers and objects outside them ----

// Whether the object ending at `end` meets the next one: a signature after
// at most kMaxPadding bytes, or the last few bytes of the file. Writers
// follow a compressed container only with another container, their end mark
// or the end of the file (objects outside containers follow only a stored
// one, growing in place): `afterZlib` asks for those.
bool BlfReader::followedWell(uint64_t end, bool afterZlib)
{
    if (end >= fileSize_ || fileSize_ - end < kBaseHeaderSize)
        return true;
    uint8_t w[kMaxPadding + kBaseHeaderSize];
    const size_t n = size_t(std::min<uint64_t>(sizeof w, fileSize_ - end));
    if (!readAt(end, w, n))
        return false;
    for (size_t j = 0; j <= kMaxPadding && j + 4 <= n; ++j) {
        if (!isObjSignature(w + j))
            continue;
        if (!afterZlib || j + kBaseHeaderSize > n)
            return true;
        return rd32(w + j + 12) == kTypeLogContainer || isEndMark(w + j);
    }
    return false;
}

// Whether the bytes of [from, to), where damage stands between two
// containers, begin no container's remains: no signature or signature
// with one byte off, no container type, no size that leads to `to` (after
// the padding a writer puts before an object). Such bytes were put there,
// not left of a container whose data is lost; the stream goes on across
// them.
bool BlfReader::foreignBytes(uint64_t from, uint64_t to)
{
    uint8_t w[kMaxPadding + kBaseHeaderSize];
    const size_t n = size_t(std::min<uint64_t>(sizeof w, to - from));
    if (!readAt(from, w, n))
        return false;
    for (size_t j = 0; j <= kMaxPadding && j + 4 <= n; ++j) {
        int same = 0;
        for (int k = 0; k < 4; ++k)
            same += w[j + k] == uint8_t("LOBJ"[k]);
        if (same >= 3)
            return false;
        if (j + kBaseHeaderSize <= n) {
            const uint64_t size = rd32(w + j + 8);
            if (rd32(w + j + 12) == kTypeLogContainer
                || (size <= to - from - j && to - (from + j + size) <= kMaxPadding))
                return false;
        }
    }
    return true;
}

// Whether the container header at `at` carries a stream stamp that checks
// out.
bool BlfReader::stampedAt(uint64_t at)
{
    uint8_t h[kContainerHeaderSize];
    uint32_t stamp = 0;
    return at <= fileSize_ && fileSize_ - at >= sizeof h && readAt(at, h, sizeof h) && readStreamStamp(h, stamp);
}

// Whether a container found behind damage, whose end damage follows too,
// can be no copy of data left in a writer's dead space: the damage it
// follows does not begin with a reservation's head (whose slack holds the
// copies), or it lies beyond the slack the head's checked size gives; and
// its stamp goes on exactly where the stream scanned so far ends, or it is
// of a file of no stamps. Or no reserved space was met at all (writers that
// reserve none leave no copies).
bool BlfReader::provenAlone(uint64_t at)
{
    uint8_t h[kContainerHeaderSize];
    uint32_t stamp = 0;
    if (at > fileSize_ || fileSize_ - at < sizeof h || !readAt(at, h, sizeof h))
        return false;
    const bool ownStamp = readStreamStamp(h, stamp);
    if (!noSlackAtDamage_)
        return ownStamp ? slackEnd_ != 0 && at >= slackEnd_ && stamp == uint32_t(scanEnd_)
                        : !stamped_ && !reservationMet_;
    return ownStamp ? stamp == uint32_t(scanEnd_) : !stamped_;
}

// Whether the bytes around `at` hold three bytes of an object signature
// in a row (one a byte lost or added before it would have moved there).
bool BlfReader::signatureNear(uint64_t at)
{
    const uint64_t from = at >= 4 ? at - 4 : 0;
    if (from >= fileSize_)
        return false;
    uint8_t w[kMaxPadding + 16];
    const size_t n = size_t(std::min<uint64_t>(sizeof w, fileSize_ - from));
    if (!readAt(from, w, n))
        return true;
    for (size_t j = 0; j + 3 <= n; ++j)
        if (std::memcmp(w + j, "LOB", 3) == 0 || std::memcmp(w + j, "OBJ", 3) == 0)
            return true;
    return false;
}

// Whether the file ends at `at` or a container or our end mark begins
// there, with no padding before it.
bool BlfReader::objectBeginsAt(uint64_t at)
{
    if (at == fileSize_)
        return true;
    uint8_t w[kBaseHeaderSize];
    if (at > fileSize_ || fileSize_ - at < kBaseHeaderSize || !readAt(at, w, sizeof w) || !isObjSignature(w))
        return false;
    return rd32(w + 12) == kTypeLogContainer || isEndMark(w);
}

// Whether a writer's end mark stands at `at`: the base header alone, of no
// container, claiming more than the file holds behind it.
bool BlfReader::endMarkAt(uint64_t at)
{
    uint8_t b[kBaseHeaderSize];
    if (at > fileSize_ || fileSize_ - at < kBaseHeaderSize || !readAt(at, b, sizeof b))
        return false;
    return isObjSignature(b) && rd16(b + 4) == kBaseHeaderSize && rd32(b + 12) != kTypeLogContainer
           && rd32(b + 8) > fileSize_ - at;
}

// The container header at `at` (signature, sizes and type already read into
// t): a known method and an uncompressed size that fits it. `strict` for a
// signature found by searching: a header size and version writers give a
// container, too.
bool BlfReader::containerHeaderOk(uint64_t at, bool strict, TopObject &t)
{
    uint8_t h[kContainerHeaderSize];
    if (t.size < kContainerHeaderSize || t.size - kContainerHeaderSize > kMaxContainerData
        || !readAt(at, h, sizeof h))
        return false;
    const uint16_t headerSize = rd16(h + 4);
    // Writers give a container the base header (16 bytes) or, some of them,
    // a 32-byte one: the container header is the same either way.
    if (headerSize < kBaseHeaderSize
        || (strict && ((headerSize != kBaseHeaderSize && headerSize != kContainerHeaderSize) || rd16(h + 6) != 1)))
        return false;
    t.method = rd16(h + 16);
    t.declared = rd32(h + 24);
    const uint32_t dataLen = t.size - kContainerHeaderSize;
    if (t.method == kCompressionNone) {
        // Our writer grows its stored tail in place: the new objects and a
        // new end mark behind it first, then the uncompressed size, then the
        // object size. Between those two writes the uncompressed size
        // already leads to the new end mark while the object size still
        // ends at the old data; the new objects follow as objects outside
        // containers. Any other difference is damage.
        return t.declared == dataLen
               || (t.declared > dataLen && endMarkAt(at + kContainerHeaderSize + uint64_t(t.declared)));
    }
    // zlib cannot expand by more than about 1032:1; a larger claim is a lie
    // that would only cost memory.
    return t.method == kCompressionZlib && t.declared <= kMaxContainerData
           && uint64_t(t.declared) <= uint64_t(dataLen) * 1100 + 64;
}

// The offset of the first object signature starting in [from, n) of a block
// read at `len` bytes (its last three bytes only complete a signature that
// starts before n); n when there is none.
static size_t nextSignature(const uint8_t *blk, size_t from, size_t n, size_t len)
{
    for (size_t i = from; i < n; ++i) {
        const void *l = std::memchr(blk + i, 'L', n - i);
        if (!l)
            return n;
        i = size_t(static_cast<const uint8_t *>(l) - blk);
        if (i + 4 <= len && isObjSignature(blk + i))
            return i;
    }
    return n;
}

// Walks the object signatures starting in [from, to) of the file, block by
// block (the first of `block` bytes, each next one twice as large up to
// `maxBlock`), and hands each whose base header the file holds to `look`,
// which says whether to go on, to stop, or to go on from a later offset.
// `nonZero` tells whether any byte walked over was not zero. True when
// `look` stopped the walk.
template <class Visit>
bool BlfReader::walkSignatures(uint64_t from, uint64_t to, size_t block, size_t maxBlock, bool *nonZero, Visit &&look)
{
    // The blocks are read into storage never cleared (the file's bytes
    // overwrite it): the reader's own, kept from walk to walk, or, for a
    // walk inside another (through a container found on the way, a stretch
    // no longer than that container), storage of its own.
    to = std::min(to, fileSize_);
    ByteBuffer inner;
    ByteBuffer &blk = walking_ ? inner : walkBlock_;
    struct Walking {
        bool &w;
        bool was;
        explicit Walking(bool &walking) : w(walking), was(walking) { w = true; }
        ~Walking() { w = was; }
    } walking(walking_);
    for (uint64_t p = from; p < to;) {
        const size_t n = size_t(std::min<uint64_t>(block, to - p));
        block = std::min(block * 2, maxBlock);
        const size_t len = size_t(std::min<uint64_t>(n + 3, fileSize_ - p));
        blk.resize(len);
        if (!readAt(p, blk.data(), len))
            return false;
        if (nonZero && !*nonZero)
            *nonZero = std::any_of(blk.begin(), blk.begin() + long(n), [](uint8_t b) { return b != 0; });
        uint64_t next = p + n;
        for (size_t i = nextSignature(blk.data(), 0, n, len); i < n; i = nextSignature(blk.data(), i + 1, n, len)) {
            const uint64_t q = p + i;
            uint8_t b[kBaseHeaderSize];
            if (fileSize_ - q < kBaseHeaderSize || !readAt(q, b, sizeof b))
                continue;
            const WalkStep step = look(q, b);
            if (step.kind == WalkStep::Stop)
                return true;
            if (step.kind == WalkStep::From) {
                next = step.at;
                break;
            }
        }
        p = next;
    }
    return false;
}

// Looks through [from, to) for the signature of a container whose header
// holds and whose size meets the next object (or the end of the file).
// Stops at an end mark (an object of no container that claims more than the
// file holds: behind it lies a writer's dead space). `nonZero` tells whether
// any byte looked at was not zero.
bool BlfReader::findContainer(uint64_t from, uint64_t to, uint64_t &found, bool *nonZero, bool *markMet, bool inside)
{
    // The blocks grow from a small one: the next container usually stands
    // close by, and a look that ends there reads little more than it passed
    // over (damage at every few bytes must not cost a whole block each).
    bool got = false;
    walkSignatures(from, to, 64, 64 * 1024, nonZero, [&](uint64_t q, const uint8_t *b) {
        TopObject t;
        t.size = rd32(b + 8);
        if (rd32(b + 12) != kTypeLogContainer) {
            // Behind an end mark lies a writer's dead space: where the
            // containers carry no stamps, copies there could not be told
            // from data.
            if (isEndMark(b)) {
                if (markMet)
                    *markMet = true;
                if (!stamped_)
                    return WalkStep{WalkStep::Stop, 0};
            }
            return WalkStep{};
        }
        // Inside another container's claimed extent, a header that holds is
        // enough to doubt that extent (and stops the look there, so no
        // extent is looked through twice).
        if (t.size > fileSize_ - q || !containerHeaderOk(q, true, t))
            return WalkStep{};
        // Met where it ends by the next container (or our end mark, or the
        // end of the file), its size holds. A container of data that damage
        // follows is taken too where it is proven as it is read (it
        // inflates to its size, its two sizes agree) and no copy can be
        // taken for it (see provenAlone).
        if (!inside && !followedWell(q + t.size)
            && !(t.declared != 0 && provenAlone(q)))
            return WalkStep{};
        // A container of data takes in no other container: one whose extent
        // does (an old copy's, cut short by what was written over it) is
        // passed over for the one inside, and its extent is looked through
        // only that far.
        uint64_t in = 0;
        if (!inside && !(t.method == kCompressionZlib && t.declared == 0)
            && findContainer(q + kContainerHeaderSize, q + t.size, in, nullptr, nullptr, true))
            return WalkStep{WalkStep::From, in};
        found = q;
        got = true;
        return WalkStep{WalkStep::Stop, 0};
    });
    return got;
}

// The smallest extent the frame types of fixed size have (version-1 header):
// CAN message 48, application trigger 56, CAN FD message 116 as python-can
// writes it or 120 with the reserved word at its end as ours does; 0 for
// types of no fixed size.
uint32_t BlfReader::fixedExtent(uint32_t type)
{
    switch (type) {
    case 1:
        return 48;
    case 5:
        return 56;
    case 100:
        return 116;
    default:
        return 0;
    }
}

bool BlfReader::wrongFixedSize(const Obj &o)
{
    const uint32_t least = fixedExtent(o.type);
    return o.headerSize == kObjHeaderV1Size && o.version == 1 && least != 0 && o.size != least
           && !(o.type == 100 && o.size == 120);
}

// The reservation an earlier version of our writer kept: a container of no
// data whose stream is the empty one (whatever its method field says), no
// stream stamp and no checked copy of its size. What its slack holds are old copies of
// containers, each also read where it lives.
bool BlfReader::earlierReservationAt(uint64_t at)
{
    uint8_t h[kReservationHeadSize];
    if (at > fileSize_ || fileSize_ - at < sizeof h || !readAt(at, h, sizeof h))
        return false;
    static const uint8_t zeros[14] = {};
    return isObjSignature(h) && rd32(h + 12) == kTypeLogContainer && std::memcmp(h + 18, zeros, sizeof zeros) == 0
           && std::memcmp(h + kContainerHeaderSize, kEmptyZlib, sizeof kEmptyZlib) == 0;
}

// Notes every container start whose header holds from where the last look
// ended up to `to`: each byte of the file is looked at once however often
// the reader asks.
void BlfReader::scanContainersTo(uint64_t to)
{
    // Half a window: the looks at the headers found come from the window
    // the block was read into.
    constexpr size_t kBlock = kWindow / 2 - kContainerHeaderSize;
    to = std::min(to, fileSize_);
    if (scannedTo_ >= to)
        return;
    walkSignatures(scannedTo_, to, kBlock, kBlock, nullptr, [&](uint64_t q, const uint8_t *b) {
        TopObject t;
        t.size = rd32(b + 8);
        if (rd32(b + 12) == kTypeLogContainer && t.size <= fileSize_ - q && containerHeaderOk(q, true, t))
            starts_.push_back(q);
        return WalkStep{};
    });
    scannedTo_ = to;
}

// Whether the run of objects from `at` on, each met where the one before
// ends, leads to where the file's objects end: our end mark, or exactly the
// end of the file (damage breaks it).
bool BlfReader::runReachesEnd(uint64_t at)
{
    std::vector<uint64_t> path;
    bool result = false;
    uint64_t q = at;
    for (;;) {
        const auto known = reachesEnd_.find(q);
        if (known != reachesEnd_.end()) {
            result = known->second;
            break;
        }
        if (q > fileSize_)
            break;
        if (q == fileSize_) {
            result = true;
            break;
        }
        uint8_t b[kBaseHeaderSize];
        if (!readAt(q, b, sizeof b) || !isObjSignature(b))
            break;
        if (isEndMark(b)) {
            result = true;
            break;
        }
        TopObject t;
        t.size = rd32(b + 8);
        if (t.size < kBaseHeaderSize || t.size > fileSize_ - q)
            break;
        uint8_t method[2];
        // A stored container whose two sizes disagree goes on where its
        // size field meets a container, our end mark or the end of the file
        // (as topAt reads it: a writer killed between its size writes).
        if (rd32(b + 12) == kTypeLogContainer
                ? !containerHeaderOk(q, true, t)
                      && !(t.size >= kContainerHeaderSize && readAt(q + 16, method, sizeof method)
                           && rd16(method) == kCompressionNone && objectBeginsAt(q + t.size + t.size % 4))
                : rd16(b + 4) < kObjHeaderV1Size)
            break;
        path.push_back(q);
        q += t.size + t.size % 4;
    }
    for (const uint64_t p : path)
        reachesEnd_[p] = result;
    reachesEnd_[at] = result;
    return result;
}

// Where the live data behind an earlier version's reservation begins when
// the reservation's extent does not meet it (its size damaged, or bytes of
// its slack lost or added): of the containers from `from` on, one whose run
// leads to where the file's objects end, the one nearest the extent's end
// (an old copy's run is broken by what was written over it since, or runs
// into the live data from before it); where no run gets there (the live data is
// damaged too), the container nearest the extent's end that lies no
// further inside it than a lost byte's padding.
bool BlfReader::liveRunBehind(uint64_t from, uint64_t claimedEnd, uint64_t &found)
{
    scanContainersTo(fileSize_);
    // No more than this many containers are weighed on either side: a
    // hostile file of many damaged reservations costs no more per byte.
    constexpr size_t kWeighed = 4096;
    const auto first = std::lower_bound(starts_.begin(), starts_.end(), from);
    const auto mid = std::lower_bound(first, starts_.end(), claimedEnd);
    bool have = false, reaches = false;
    uint64_t dist = 0;
    auto weigh = [&](uint64_t c) {
        const uint64_t d = c > claimedEnd ? c - claimedEnd : claimedEnd - c;
        const bool r = runReachesEnd(c);
        // The copies lie inside the extent: short of its end (by more than
        // the padding a lost byte leaves) only a run that gets to the end
        // tells the live data.
        if (!r && c + kMaxPadding < claimedEnd)
            return false;
        if (!have || (r && !reaches) || (r == reaches && d < dist)) {
            have = true;
            reaches = r;
            dist = d;
            found = c;
        }
        return r;
    };
    size_t n = 0;
    for (auto it = mid; it != starts_.end() && n < kWeighed; ++it, ++n)
        if (weigh(*it))
            break;
    n = 0;
    for (auto it = mid; it != first && n < kWeighed; ++n)
        if (weigh(*--it))
            break;
    return have;
}

// The first container starting in [from, to) whose run leads to where the
// file's objects end.
bool BlfReader::liveStartInSlack(uint64_t from, uint64_t to, uint64_t &found)
{
    scanContainersTo(std::min(fileSize_, to + kBaseHeaderSize));
    for (auto it = std::lower_bound(starts_.begin(), starts_.end(), from); it != starts_.end() && *it < to; ++it) {
        if (runReachesEnd(*it)) {
            found = *it;
            return true;
        }
    }
    return false;
}

// The container behind the reservation at `at` whose run leads to where the
// file's objects end and whose distance from `at`, as a size field, differs
// from `size` in one byte (the one nearest the size where more do): the live data where
// one byte of the reservation's size is damaged.
bool BlfReader::sizeOneByteOff(uint64_t at, uint32_t size, uint64_t &found)
{
    scanContainersTo(fileSize_);
    constexpr size_t kWeighed = 4096;
    bool have = false;
    uint32_t gap = 0;
    size_t n = 0;
    for (auto it = std::lower_bound(starts_.begin(), starts_.end(), at + kReservationHeadSize);
         it != starts_.end() && n < kWeighed && *it - at <= 0xFFFFFFFFu; ++it, ++n) {
        const uint32_t d = uint32_t(*it - at);
        int off = 0;
        for (int k = 0; k < 4; ++k)
            off += ((d >> (8 * k)) & 0xFF) != ((size >> (8 * k)) & 0xFF);
        if (off == 1 && (!have || (d > size ? d - size : size - d) < gap) && !takesInAnother(it)
            && runReachesEnd(*it)) {
            found = *it;
            gap = d > size ? d - size : size - d;
            have = true;
        }
    }
    return have;
}

// Whether the container that starts at *it (of starts_) takes in the start
// of the next one: a container of data takes in no other container, so its
// extent is an old copy's, cut short by what was written over it.
bool BlfReader::takesInAnother(std::vector<uint64_t>::const_iterator it)
{
    const auto next = it + 1;
    uint8_t h[kContainerHeaderSize];
    if (next == starts_.cend() || !readAt(*it, h, sizeof h))
        return false;
    const bool reservation = rd16(h + 16) == kCompressionZlib && rd32(h + 24) == 0;
    return !reservation && *next < *it + rd32(h + 8);
}

// Where the slack of the earlier version's reservation at `at`, whose size
// field (`size`) meets nothing, ends at the latest, the live data found at
// `live`: the furthest container on the run from `live` on (each object met
// where the one before ends) whose distance from `at`, as a size field,
// differs from `size` in one byte. A copy of the writer's tail in the slack
// may end right where the live data begins, and its run is then the live
// one's: what lies before that point is read as the slack (see take). 0
// where no such container follows `live`.
uint64_t BlfReader::slackEndOnRun(uint64_t at, uint32_t size, uint64_t live)
{
    constexpr size_t kSteps = 4096;
    uint64_t end = 0;
    uint64_t q = live;
    for (size_t n = 0; n < kSteps && q - at <= 0xFFFFFFFFu; ++n) {
        uint8_t b[kBaseHeaderSize];
        if (q > fileSize_ || fileSize_ - q < kBaseHeaderSize || !readAt(q, b, sizeof b) || !isObjSignature(b)
            || isEndMark(b))
            break;
        const uint32_t d = uint32_t(q - at);
        int off = 0;
        for (int k = 0; k < 4; ++k)
            off += ((d >> (8 * k)) & 0xFF) != ((size >> (8 * k)) & 0xFF);
        if (q != live && off == 1 && rd32(b + 12) == kTypeLogContainer)
            end = q;
        const uint32_t objSize = rd32(b + 8);
        if (objSize < kBaseHeaderSize || objSize > fileSize_ - q)
            break;
        q += objSize + objSize % 4;
    }
    return end;
}

// The container that goes on with the stream where our reservation t ends
// it: the last one starting in its slack or a padding's worth past its
// extent whose header holds, no reservation, and whose stamp is where the
// stream scanned so far ends; in a file of no stamps (an earlier version
// that checked its reservation's size but stamped nothing), whose run leads
// to where the file's objects end (an old copy's is broken by what was
// written over it since).
bool BlfReader::liveInReservation(const TopObject &t, uint64_t &found)
{
    bool got = false;
    walkSignatures(t.at + kReservationHeadSize, t.at + uint64_t(t.size) + kMaxPadding + 1, 4096, 64 * 1024, nullptr,
                   [&](uint64_t q, const uint8_t *b) {
                       TopObject c;
                       c.size = rd32(b + 8);
                       uint8_t h[kContainerHeaderSize];
                       uint32_t stamp = 0;
                       if (rd32(b + 12) == kTypeLogContainer && c.size <= fileSize_ - q
                           && containerHeaderOk(q, true, c) && (c.method != kCompressionZlib || c.declared != 0)
                           && readAt(q, h, sizeof h)
                           && (readStreamStamp(h, stamp) ? stamp == uint32_t(scanEnd_)
                                                         : !stamped_ && runReachesEnd(q))) {
                           found = q;
                           got = true;
                       }
                       return WalkStep{};
                   });
    return got;
}

// What stands where the next top-level object should begin.
BlfReader::Top BlfReader::topAt(uint64_t pos, TopObject &t)
{
    // Find the signature, allowing for padding after the previous object.
    uint8_t win[kReservationHeadSize + kMaxPadding];
    const size_t winLen = size_t(std::min<uint64_t>(sizeof win, fileSize_ - pos));
    if (!readAt(pos, win, winLen))
        return Top::End; // the file cannot be read on
    size_t skip = 0;
    while (skip <= kMaxPadding && skip + kBaseHeaderSize <= winLen && !isObjSignature(win + skip))
        ++skip;
    const bool found = skip <= kMaxPadding && skip + kBaseHeaderSize <= winLen;
    // Our writer's end mark, every field as written: behind it lies dead
    // space, nothing to read.
    if (found && isEndMark(win + skip))
        return Top::Mark;
    if (!found) {
        // A signature (or the start of one) whose header the end of the
        // file cuts: the file ends inside that object.
        for (size_t j = 0; j <= kMaxPadding && j < winLen; ++j)
            if (std::memcmp(win + j, "LOBJ", std::min<size_t>(4, winLen - j)) == 0 && j + kBaseHeaderSize > winLen)
                return Top::Cut;
        return Top::Damaged;
    }
    t.at = pos + skip;
    const uint8_t *b = win + skip;
    const uint16_t headerSize = rd16(b + 4);
    t.size = rd32(b + 8);
    const uint32_t type = rd32(b + 12);
    const uint64_t left = fileSize_ - t.at;
    // A container whose type field is damaged still gives its method and
    // begins its data with a zlib header that checks out: it is taken for a
    // container (and inflating proves it), not handed out as an object.
    const bool typeDamaged = type != kTypeLogContainer && winLen - skip >= kContainerHeaderSize + 2
                             && rd16(b + 16) == kCompressionZlib && rd32(b + 24) != 0 && (b[32] & 0x0F) == 8
                             && ((unsigned(b[32]) << 8) | b[33]) % 31 == 0;
    // So is a writer's reservation whose type field is damaged: the empty
    // stream behind its head, no data declared, and an extent its head
    // tells (its checked size, or a size that meets the next container or
    // our end mark). Handed out as an object, its bytes would hide the
    // objects behind it.
    const bool reservationTypeDamaged = type != kTypeLogContainer && winLen - skip >= kReservationHeadSize
                                        && rd32(b + 24) == 0
                                        && std::memcmp(b + kContainerHeaderSize, kEmptyZlib, sizeof kEmptyZlib) == 0
                                        && ((t.size >= kReservationHeadSize && t.size <= left
                                             && followedWell(t.at + t.size, true))
                                            || slackEndAtHead(t.at, b) != 0);
    if (type != kTypeLogContainer && !typeDamaged && !reservationTypeDamaged) {
        // The end mark of a file being written claims far more than the
        // file holds, and so does an object a copy was cut inside.
        if (t.size > left || t.size > kMaxObjectSize)
            return Top::Cut;
        // Every object but a container has at least the version-1 header.
        Obj o;
        o.headerSize = headerSize;
        o.version = rd16(b + 6);
        o.size = t.size;
        o.type = type;
        // Our writer's new stored container whose header is half written
        // over the end mark covers exactly what it stages up to the new end
        // mark: nothing behind it is shown yet, as behind the mark itself.
        // Only the bytes the writer writes there make one: its base header
        // cut where a page ends, 12 bytes in (signature, header size,
        // version and size as the mark's, the mark's type still behind
        // them), and the rest of its header in place (stored, its stamp
        // checking out, the size of what it stages; the earlier versions
        // that stamped nothing split their headers so too: in a file of no
        // stamps, bytes 18-23 zero as they leave them). Anything else is a
        // container's type damaged, told as damage.
        uint32_t halfStamp = 0;
        static const uint8_t noStamp[6] = {};
        if (type == 0 && headerSize == kBaseHeaderSize && o.version == 1 && (t.at + 12) % kPageSize == 0
            && winLen - skip >= kContainerHeaderSize && rd16(b + 16) == kCompressionNone
            && (readStreamStamp(b, halfStamp) || (!stamped_ && std::memcmp(b + 18, noStamp, sizeof noStamp) == 0))
            && rd32(b + 28) == 0
            && uint64_t(rd32(b + 24)) + kContainerHeaderSize == t.size && endMarkAt(t.at + t.size))
            return Top::Mark;
        if (headerSize < kObjHeaderV1Size || t.size < headerSize || wrongFixedSize(o) || !followedWell(t.at + t.size))
            return Top::Damaged;
        t.container = false;
        return Top::Object;
    }
    t.container = true;
    t.damaged = typeDamaged || reservationTypeDamaged;
    t.stamped = winLen - skip >= kContainerHeaderSize && readStreamStamp(b, t.stamp);
    if (winLen - skip >= kReservationHeadSize && rd32(b + 24) == 0
        && std::memcmp(b + kContainerHeaderSize, kEmptyZlib, sizeof kEmptyZlib) == 0) {
        // Our writer's reservation: its checked size says where it ends.
        // The size field may lag behind the checked copy (a kill between
        // the two writes), and then it ends exactly where a container or an
        // end mark begins, in 4-byte steps as the writer sizes it; the
        // earlier state and the later both read the same objects then, and
        // the shorter extent is taken, so that the reservation takes in no
        // container either state shows. A size field that does not meet
        // what follows so exactly covers no check: it is damage, and the
        // checked size holds. A damaged method costs nothing either.
        const uint64_t checked = decodeReservationEnd(rd32(b + 28));
        if (checked != 0 && checked <= left) {
            const bool fieldHolds = t.size == checked
                                    || (t.size >= kReservationHeadSize && t.size <= left && t.size % 4 == 0
                                        && rd16(b + 16) == kCompressionZlib && objectBeginsAt(t.at + t.size));
            t.damaged = t.damaged || !fieldHolds || rd16(b + 16) != kCompressionZlib;
            if (!fieldHolds || checked < t.size)
                t.size = uint32_t(checked);
            t.checked = true;
            t.method = kCompressionZlib;
            t.declared = 0;
            return Top::Object;
        }
    }
    if (winLen - skip >= kReservationHeadSize && rd32(b + 24) == 0 && rd16(b + 16) != kCompressionZlib
        && std::memcmp(b + kContainerHeaderSize, kEmptyZlib, sizeof kEmptyZlib) == 0 && t.size >= kReservationHeadSize
        && t.size <= left) {
        // A writer's reservation (an empty stream, no data declared) whose
        // method field is damaged: its slack is read as nothing still.
        t.method = kCompressionZlib;
        t.declared = 0;
        t.damaged = true;
        return Top::Object;
    }
    if (winLen - skip >= kContainerHeaderSize && rd16(b + 16) == kCompressionNone && rd16(b + 4) >= kBaseHeaderSize) {
        // A stored container gives its extent twice: its object size and
        // its uncompressed size. One of them damaged, the other still leads
        // to where the objects go on, and nothing of it is lost.
        const uint32_t declared = rd32(b + 24);
        const uint64_t byDeclared = uint64_t(kContainerHeaderSize) + declared;
        if (byDeclared != t.size) {
            // Where a size leads exactly (after the padding writers put
            // behind a container): 2 to the next container, our end mark
            // or the end of the file, 1 to another object, 0 elsewhere.
            auto lead = [&](uint64_t size) {
                if (size < kContainerHeaderSize || size > left)
                    return 0;
                const uint64_t e = t.at + size + size % 4;
                uint8_t w[kBaseHeaderSize];
                if (e >= fileSize_) // the end, unless it takes in our end mark
                    return size < kContainerHeaderSize + kBaseHeaderSize
                                   || !(readAt(t.at + size - kBaseHeaderSize, w, sizeof w) && isEndMark(w))
                               ? 2
                               : 0;
                if (fileSize_ - e < kBaseHeaderSize || !readAt(e, w, sizeof w) || !isObjSignature(w))
                    return 0;
                return rd32(w + 12) == kTypeLogContainer || isEndMark(w) ? 2 : 1;
            };
            const int bySize = lead(t.size);
            const int byUncompressed = lead(byDeclared);
            // Our writer's tail between its two size writes (see
            // containerHeaderOk) is no damage.
            const bool tail = t.size < byDeclared && followedWell(t.at + t.size) && endMarkAt(t.at + byDeclared);
            if (!tail && (bySize != 0 || byUncompressed != 0)) {
                // Either leading to an object, the shorter: what lies
                // between is read as objects outside containers.
                if (byUncompressed > bySize || (byUncompressed == bySize && byDeclared < t.size))
                    t.size = uint32_t(byDeclared);
                t.method = kCompressionNone;
                t.declared = t.size - kContainerHeaderSize;
                t.damaged = true;
                return Top::Object;
            }
        }
    }
    if (t.size > left)
        return Top::Cut;
    return containerHeaderOk(t.at, false, t) ? Top::Object : Top::Damaged;
}

// The next top-level object of the file, from filePos_ on. What begins in
// the slack of a reservation that reading went into through damage at its
// head, up to where that slack ends, is marked (see take).
void BlfReader::scanNext(BlfChunk &c)
{
    const uint64_t from = filePos_;
    slackDecided_ = false;
    scanTop(c);
    if (slackTo_ != 0 && from + kMaxPadding >= slackTo_)
        slackTo_ = 0; // the live data behind the slack (a writer pads before it)
    if (slackTo_ != 0) {
        c.inSlack = c.kind == BlfChunk::Data || c.kind == BlfChunk::Zlib;
        c.slackOnRun = slackOnRun_;
        c.slack = slacks_;
        return;
    }
    // Damage passed over, or a stored container of damaged extent or an
    // object outside containers taken whole, that takes in the head of a
    // reservation of no stamp with slack beyond it: what follows, up to
    // where that head says the slack ends, is read in its slack (the data
    // taken holds some of it already). Not where the reservation was taken
    // and the live data behind its slack found (slackDecided_).
    if (!slackMayHoldCopies() || from >= filePos_
        || !((c.kind == BlfChunk::Gap && !slackDecided_) || (c.kind == BlfChunk::Data && (c.damaged || !c.container))))
        return;
    uint64_t end = 0;
    walkSignatures(from + 1, filePos_, 4096, 64 * 1024, nullptr, [&](uint64_t q, const uint8_t *) {
        uint8_t h[kReservationHeadSize];
        if (fileSize_ - q >= sizeof h && readAt(q, h, sizeof h) && rd32(h + 12) == kTypeLogContainer
            && rd32(h + 24) == 0 && std::memcmp(h + kContainerHeaderSize, kEmptyZlib, sizeof kEmptyZlib) == 0)
            end = std::max(end, slackEndAtHead(q, h));
        return WalkStep{};
    });
    if (end > filePos_ + kMaxPadding) {
        slackTo_ = end;
        slackOnRun_ = false;
        c.inSlack = c.kind == BlfChunk::Data;
        c.slack = ++slacks_;
    }
}

uint64_t BlfReader::slackEndAtHead(uint64_t at, const uint8_t *head)
{
    // Where the head of an earlier version's reservation tells its slack
    // ends: its checked size, else a size field that meets the next
    // container or our end mark. 0 where nothing tells it.
    const uint64_t left = fileSize_ - at;
    const uint64_t checked = decodeReservationEnd(rd32(head + 28));
    if (checked != 0 && checked <= left)
        return at + checked;
    const uint32_t size = rd32(head + 8);
    if (size > kReservationHeadSize && size <= left && followedWell(at + size, true))
        return at + size;
    return 0;
}

void BlfReader::scanTop(BlfChunk &c)
{
    c.reset();
    c.kind = BlfChunk::End;
    const uint64_t pos = filePos_;
    if (pos >= fileSize_ || fileSize_ - pos < kBaseHeaderSize)
        return; // only padding or a few trailing bytes
    TopObject t;
    Top r = topAt(pos, t);
    if (r == Top::End)
        return;
    if (inDeadSpace_ && !(r == Top::Object && t.container)) {
        // Behind an old copy: what follows is dead space up to the next
        // container (which may be another copy), whatever stands here.
        inDeadSpace_ = false;
        uint64_t next = 0;
        if (findContainer(pos + 1, fileSize_, next, nullptr)) {
            c.kind = BlfChunk::Data;
            filePos_ = next;
        } else {
            filePos_ = fileSize_;
        }
        return;
    }
    inDeadSpace_ = false;
    if (r == Top::Mark) {
        c.endMark = true;
        return;
    }
    if ((r == Top::Object || r == Top::Cut) && !stamped_ && earlierReservationAt(t.at)) {
        // An earlier version's reservation. Its slack holds only old copies,
        // which overlap one another and are read where they live; its size
        // has no check. A container right behind its head (after padding)
        // whose run leads to where the file's objects end is live data: the
        // reservation had no slack, and a size that takes in that container
        // is damaged.
        const uint64_t claimedEnd = t.at + uint64_t(t.size);
        uint64_t next = 0;
        bool live = claimedEnd > t.at + kReservationHeadSize + kMaxPadding
                    && liveStartInSlack(t.at + kReservationHeadSize, t.at + kReservationHeadSize + kMaxPadding + 1,
                                        next);
        // Otherwise, where its extent does not meet what follows, the slack
        // is never searched: where it claims slack, the live data is the run
        // to the end whose start a damaged byte of the size field gives, and
        // what lies before the furthest such start on that run is read as
        // its slack (a copy of the tail may end where the live data begins);
        // else the run liveRunBehind finds.
        const bool slackSearched =
            !live && t.size > kReservationHeadSize && (r == Top::Cut || !followedWell(claimedEnd, true));
        if (slackSearched)
            live = (t.size > kReservationHeadSize + kMaxPadding && sizeOneByteOff(t.at, t.size, next))
                   || liveRunBehind(t.at + kReservationHeadSize, claimedEnd, next)
                   || (next = fileSize_, true);
        if (live) {
            if (const uint64_t e = slackSearched && slackMayHoldCopies() ? slackEndOnRun(t.at, t.size, next) : 0) {
                slackTo_ = e;
                slackOnRun_ = true;
                ++slacks_;
            }
            c.kind = BlfChunk::Gap;
            c.skipped = next - pos;
            filePos_ = next;
            slackDecided_ = true;
            return;
        }
    }
    // Our reservation whose checked extent meets nothing: bytes of its slack
    // were lost (or its size check holds a stale value). The live data is
    // the container its stamp (in a file of no stamps, its run) proves, the
    // last one inside or at that extent (copies staged in the slack lie
    // before it).
    uint64_t live = 0;
    if (r == Top::Object && t.checked && !followedWell(t.at + t.size, true) && liveInReservation(t, live)) {
        t.size = uint32_t(live - t.at);
        t.damaged = true;
    }
    if (t.container && t.stamped)
        stamped_ = true;
    if ((r == Top::Object || r == Top::Cut) && t.container && t.method == kCompressionZlib && t.declared == 0)
        reservationMet_ = true;
    const bool zlib = t.container && t.method == kCompressionZlib;
    // A compressed container of data holds its stream and at most a few
    // bytes of padding: one whose extent takes in another container's header
    // has a damaged size (only a container of no data, a writer's reserved
    // space, has dead space behind its stream).
    uint64_t inner = 0;
    const bool swallows = r == Top::Object && zlib && t.declared != 0
                          && findContainer(t.at + kContainerHeaderSize, t.at + t.size, inner, nullptr, nullptr, true);
    if (r == Top::Object) {
        const uint64_t dataAt = t.container ? t.at + kContainerHeaderSize : t.at;
        const size_t dataLen = t.container ? t.size - kContainerHeaderSize : t.size;
        // A size that does not meet the next object may be the damage: when
        // a container or our end mark begins inside, this one is passed over.
        // After a compressed container only a container or our end mark
        // meets its size: a plain object there is another's, and the size
        // the damage. A reservation's extent that its checked size gives
        // holds where foreign bytes follow it (no signature near its end
        // that a byte lost or added in its slack would have moved there).
        bool mark = false;
        if (swallows
            || (t.container && !(t.checked && !signatureNear(t.at + t.size)) && !followedWell(t.at + t.size, zlib)
                && ((zlib && t.declared == 0 && followedWell(t.at + t.size, false))
                    || findContainer(t.at + 1, t.at + t.size, inner, nullptr, &mark, true) || mark))) {
            r = Top::Damaged;
        } else {
            c.bytes.resize(dataLen);
            if (!readAt(dataAt, c.bytes.data(), dataLen)) {
                c = BlfChunk();
                return;
            }
            c.kind = t.container && t.method == kCompressionZlib ? BlfChunk::Zlib : BlfChunk::Data;
            c.damaged = t.damaged;
            c.declared = t.declared;
            c.at = t.at;
            c.stamped = t.container && t.stamped;
            c.container = t.container;
            c.stamp = t.stamp;
            filePos_ = t.at + t.size;
            noteStamp(c);
            return;
        }
    }
    // Damaged, or an object the file ends inside: the next container
    // further on, if there is one. Where the damage does not begin with a
    // reservation's head (its empty stream), no slack of old copies
    // follows it.
    bool nonZero = false;
    uint64_t next = 0;
    uint64_t slackTo = 0;
    {
        uint8_t head[kReservationHeadSize + kMaxPadding];
        const size_t n = size_t(std::min<uint64_t>(sizeof head, fileSize_ - pos));
        const uint8_t *empty = head + n;
        noSlackAtDamage_ =
            readAt(pos, head, n)
            && (empty = std::search(head, head + n, kEmptyZlib, kEmptyZlib + sizeof kEmptyZlib)) == head + n;
        // The damage begins with the head of an earlier version's
        // reservation (a file of no stamps): reading may go on in its
        // slack, where old copies lie, up to where its head tells the slack
        // ends. Where the damage hides that, every object is handed out
        // (copies possible, the damage told).
        // (Bytes lost or added in the head move where it begins.)
        uint8_t h[kReservationHeadSize];
        const uint64_t headAt = pos + uint64_t(empty - head);
        if (slackMayHoldCopies() && !noSlackAtDamage_ && headAt >= kContainerHeaderSize
            && readAt(headAt - kContainerHeaderSize, h, sizeof h))
            slackTo = slackEndAtHead(headAt - kContainerHeaderSize, h);
        // A damaged head of ours whose checked size still holds tells where
        // its slack ends.
        slackEnd_ = 0;
        if (!noSlackAtDamage_ && n >= kReservationHeadSize
            && std::memcmp(head + kContainerHeaderSize, kEmptyZlib, sizeof kEmptyZlib) == 0) {
            const uint64_t checked = decodeReservationEnd(rd32(head + 28));
            if (checked != 0 && checked <= fileSize_ - pos)
                slackEnd_ = pos + checked;
        }
    }
    const bool foundNext = findContainer(pos + 1, fileSize_, next, &nonZero);
    noSlackAtDamage_ = false;
    if (foundNext) {
        if (slackTo > next) {
            slackTo_ = slackTo;
            slackOnRun_ = false;
            ++slacks_;
        }
        c.kind = BlfChunk::Gap;
        c.skipped = next - pos;
        c.foreign = !stamped_ && !stampedAt(next) && r == Top::Damaged && foreignBytes(pos, next);
        filePos_ = next;
        return;
    }
    // Nothing readable follows: a file cut short inside its last object,
    // or one that ends in zeros (what a system that went down leaves behind
    // data it had not written), ends here; anything else is damage.
    filePos_ = fileSize_;
    if ((r == Top::Cut && !wholeFile_) || !nonZero)
        return;
    c.kind = BlfChunk::Gap;
    c.skipped = fileSize_ - pos;
}

// A container inflates in one pass over its data: one call of libdeflate
// (a decompressor per thread, made at its first container). What it refuses
// (a cut or damaged stream) is passed over whole: zlib's streaming inflate
// gives the same verdict on the same bytes (the stream's end, its check sum
// and the size the container gives), so inflating it again from the start
// would only cost as much again. zlib's stream inflates only where no
// decompressor can be made.
void BlfReader::inflateChunk(BlfChunk &c, z_stream &zs)
{
    c.inflated = false;
    // A container may hold a stream of no data (a writer's reserved space):
    // zlib still needs somewhere to write to.
    c.out.resize(std::max<uint32_t>(c.declared, 1));
    if (libdeflate_decompressor *d = threadDecompressor()) {
        g_inflatePasses.fetch_add(1, std::memory_order_relaxed);
        if (libdeflate_zlib_decompress(d, c.bytes.data(), c.bytes.size(), c.out.data(), c.declared, nullptr)
            == LIBDEFLATE_SUCCESS) {
            c.out.resize(c.declared);
            c.inflated = true;
        } else {
            c.out.clear();
            c.out.shrink_to_fit();
        }
        return;
    }
    g_inflatePasses.fetch_add(1, std::memory_order_relaxed);
    inflateReset(&zs);
    zs.next_in = c.bytes.data();
    zs.avail_in = uInt(c.bytes.size());
    zs.next_out = c.out.data();
    zs.avail_out = uInt(c.declared);
    const int rc = inflate(&zs, Z_FINISH);
    // Only data that inflates to the end of its stream, to the size the
    // container gives, is taken: the stream's check sum holds it.
    if (rc != Z_STREAM_END || zs.total_out != c.declared) {
        c.out.clear();
        c.out.shrink_to_fit();
        return;
    }
    c.out.resize(zs.total_out);
    c.inflated = true;
}

uint64_t BlfReader::inflatePasses() { return g_inflatePasses.load(std::memory_order_relaxed); }

// ---- the object stream ----

void BlfReader::markDamage(uint64_t bytes)
{
    skippedBytes_ += bytes;
    if (!inDamage_) {
        inDamage_ = true;
        ++places_;
    }
}

// Drops the bytes no longer needed: before the next object, or while
// searching, before the place looked at (and the object kept in case the
// damaged one links to what follows).
void BlfReader::compact()
{
    uint64_t keep = pos_;
    if (searching_) {
        keep = searchAt_;
        if (suspect_) {
            // The damaged object's size cannot reach further than this:
            // past it the suspect cannot be confirmed.
            const uint64_t reach = suspectObj_.start + suspectObj_.size + kMaxObjectSize + kMaxPadding;
            if (searchAt_ > reach)
                suspect_ = false;
            else
                keep = suspectObj_.start;
        }
    }
    keep = std::min(keep, bufEnd());
    if (keep > bufStart_) {
        buf_.erase(buf_.begin(), buf_.begin() + long(keep - bufStart_));
        bufStart_ = keep;
    }
    while (!fences_.empty() && fences_.front() <= bufStart_)
        fences_.pop_front();
    while (!ends_.empty() && ends_.front() <= bufStart_)
        ends_.pop_front();
    while (!joins_.empty() && joins_.front() <= bufStart_)
        joins_.pop_front();
}

// Appends the data of the next top-level object to the segment, or ends it.
void BlfReader::loadMore()
{
    if (segEnded_)
        return;
    compact();
    BlfChunk c;
    if (prefetch_) {
        prefetch_->next(c);
    } else {
        c.bytes.swap(spareIn_);
        c.out.swap(spareOut_);
        c.bytes.clear();
        c.out.clear();
        scanNext(c);
        if (c.kind == BlfChunk::Zlib) {
            if (!zInit_) {
                zInit_ = inflateInit(&zs_) == Z_OK;
                if (!zInit_) {
                    // No inflater: nothing more can be read.
                    segEnded_ = fileEnded_ = true;
                    return;
                }
            }
            inflateChunk(c, zs_);
        }
    }
    switch (c.kind) {
    case BlfChunk::End:
        segEnded_ = fileEnded_ = true;
        endMark_ = c.endMark;
        return;
    case BlfChunk::Gap:
        if (c.foreign && lastWhole_) {
            // Bytes put between two containers: what follows them goes on
            // where the last container's data ended.
            markDamage(c.skipped);
            joins_.push_back(bufEnd());
            lastWhole_ = false;
            return;
        }
        segEnded_ = gapNext_ = true;
        gapBytes_ = c.skipped;
        lastWhole_ = false;
        return;
    case BlfChunk::Data:
        if (c.damaged)
            markDamage(0);
        if (!c.bytes.empty())
            lastWhole_ = c.container && !c.damaged;
        appendStream(c, c.bytes);
        break;
    case BlfChunk::Zlib:
        if (!c.inflated) {
            segEnded_ = gapNext_ = true;
            gapBytes_ = c.bytes.size() + kContainerHeaderSize;
            lastWhole_ = false;
            return;
        }
        if (c.damaged)
            markDamage(0);
        if (!c.out.empty())
            lastWhole_ = !c.damaged;
        appendStream(c, c.out);
        break;
    }
    // What the chunk holds now (its own bytes, or the segment's storage it
    // took over) is kept for the chunks to come.
    if (prefetch_) {
        prefetch_->giveBack(c.bytes, c.out);
    } else {
        spareIn_.swap(c.bytes);
        spareOut_.swap(c.out);
    }
}

// The reading thread's view of the stamps: a stamped container that begins
// before the last one scanned is an old copy in dead space, once a stamp has
// met the stream where the container before it ended (our writer's first
// container does): 16 bits of check pass by chance in one container of
// 65,536 of another writer's, whose data is read whole. (Only where containers begin: what a compressed one holds is known
// once it is inflated, on another thread.)
void BlfReader::noteStamp(const BlfChunk &c)
{
    if (!c.stamped || (c.kind == BlfChunk::Zlib ? c.declared : c.bytes.size()) == 0)
        return;
    const int32_t ahead = int32_t(c.stamp - uint32_t(scanStamp_));
    if (ahead >= 0) {
        scanHolds_ = scanHolds_ || c.stamp == uint32_t(scanEnd_);
        scanStamp_ += uint64_t(ahead);
        scanEnd_ = scanStamp_ + (c.kind == BlfChunk::Zlib ? c.declared : c.bytes.size());
    } else if (scanHolds_) {
        // Its extent holds nothing to trust either (what stands there now
        // may have been written since): the search goes on behind its header.
        inDeadSpace_ = true;
        filePos_ = c.at + kContainerHeaderSize;
    }
}

// Joins a container's data to the stream. A stamped container gives only
// what lies beyond the stream read so far: a copy of data read already (one
// left in a writer's dead space) adds nothing, and is no damage. That holds
// once a stamp has met the stream exactly (see noteStamp).
void BlfReader::appendStream(const BlfChunk &c, ByteBuffer &data)
{
    size_t drop = 0;
    if (c.stamped) {
        const int32_t ahead = int32_t(c.stamp - uint32_t(streamRead_));
        stampsHold_ = stampsHold_ || ahead == 0;
        if (ahead < 0 && stampsHold_)
            drop = std::min<size_t>(data.size(), size_t(-int64_t(ahead)));
        else if (ahead > 0)
            streamRead_ += uint64_t(ahead);
    }
    // Our writer stamps its containers: a stamp tells its copies. Where
    // none does, old copies lie in the slack of a writer's reservation (a
    // compressed container of no data): from the first one on, what is
    // handed out is remembered.
    if (c.stamped && c.container) {
        copiesPossible_ = copyWatch_ = copyPlace_ = false;
        handedOut_ = std::vector<uint64_t>();
        latestAlike_ = std::unordered_map<uint64_t, uint64_t>();
    } else if (copiesPossible_ && c.kind == BlfChunk::Zlib && c.declared == 0 && !copyWatch_) {
        copyWatch_ = true;
        handedOut_.reserve(kRunRemembered); // memory is taken as it is written
    }
    // Data read in a reservation's slack: the objects that begin in it are
    // looked up among those handed out (the ring's look-up table is made
    // when reading goes into such a slack).
    if (c.inSlack && copyWatch_ && data.size() > drop && !(c.slackOnRun && c.slack == slackEnded_)) {
        copyOnRun_ = c.slackOnRun;
        copySlack_ = c.slack;
        if (!copyPlace_) {
            copyPlace_ = true;
            copyFrom_ = bufEnd();
            copyRun_ = 0;
            latestAlike_.clear();
            latestAlike_.reserve(size_t(std::min<uint64_t>(handedOutCount_, kRunRemembered)));
            const uint64_t first = handedOutCount_ - std::min<uint64_t>(handedOutCount_, kRunRemembered);
            for (uint64_t i = first; i < handedOutCount_; ++i)
                latestAlike_[handedOut_[i % kRunRemembered]] = i;
        }
        copyTo_ = bufEnd() + (data.size() - drop);
    }
    streamRead_ += data.size() - drop;
    if (!c.container)
        streamRead_ += data.size() % 4; // as a stored container pads it
    // The segment holds nothing more (the last object ended with the last
    // container): it takes the data over instead of copying it.
    if (buf_.empty() && drop == 0)
        buf_.swap(data);
    else
        buf_.insert(buf_.end(), data.begin() + long(drop), data.end());
    if (c.container && c.stamped && !c.damaged && stampsHold_)
        fences_.push_back(bufEnd());
    if (c.container && !c.damaged)
        ends_.push_back(bufEnd());
}

// The first of the ascending offsets d above x (d.end() when none). The
// segment's ends are dropped as reading passes them, so the first one left
// is mostly the answer: asked once or more for every object.
static inline std::deque<uint64_t>::const_iterator firstAbove(const std::deque<uint64_t> &d, uint64_t x)
{
    if (d.empty() || d.front() > x)
        return d.begin();
    if (d.back() <= x)
        return d.end();
    return std::upper_bound(d.begin(), d.end(), x);
}

// The object at stream offset p (after padding when `padded`): Ok when its
// header holds and its end meets the next signature or the end of the
// segment; More when the segment must grow to tell; Exhausted when the
// segment holds no further object; Bad (o.why says why) otherwise. `strict`
// for a signature found by searching: only the headers objects have (32
// bytes version 1, 40 bytes version 2, a type of no container), and an end
// that meets a signature or the segment's end after zero padding.
BlfReader::Look BlfReader::examine(uint64_t p, bool padded, bool strict, Obj &o) const
{
    const uint64_t end = bufEnd();
    o = Obj();
    o.start = p;
    const uint64_t avail = end - p;
    if (padded) {
        const uint64_t window = std::min<uint64_t>(kMaxPadding + 4, avail);
        uint64_t j = 0;
        while (j + 4 <= window && !isObjSignature(at(p + j)))
            ++j;
        if (j + 4 > window) {
            if (!segEnded_ && avail < kMaxPadding + 4)
                return Look::More;
            if (segEnded_ && avail < kBaseHeaderSize + kMaxPadding)
                return Look::Exhausted; // padding or a few bytes at the end
            o.why = Obj::NoSignature;
            return Look::Bad;
        }
        o.start = p + j;
    } else if (avail < 4 || !isObjSignature(at(p))) {
        if (avail >= 4) {
            o.why = Obj::NoSignature;
            return Look::Bad;
        }
        return segEnded_ ? Look::Exhausted : Look::More;
    }
    if (end - o.start < kBaseHeaderSize)
        return segEnded_ ? Look::Exhausted : Look::More;
    const uint8_t *h = at(o.start);
    o.headerSize = rd16(h + 4);
    o.version = rd16(h + 6);
    o.size = rd32(h + 8);
    o.type = rd32(h + 12);
    // The headers objects have: the base header alone, 32 bytes of
    // version 1 or 40 of version 2. Any other header size is damage (read
    // with it, the object's data would be shifted).
    bool sane = (o.headerSize == kBaseHeaderSize || (o.headerSize == kObjHeaderV1Size && o.version == 1)
                 || (o.headerSize == kObjHeaderV2Size && o.version == 2))
                && o.size >= o.headerSize && o.size <= kMaxObjectSize;
    if (strict)
        sane = sane
               && ((o.headerSize == kObjHeaderV1Size && o.version == 1)
                   || (o.headerSize == kObjHeaderV2Size && o.version == 2))
               && o.type != 0 && o.type != kTypeLogContainer && o.type < 0x10000;
    if (!sane) {
        o.why = Obj::BadHeader;
        return Look::Bad;
    }
    const uint64_t e = o.start + o.size;
    // An object our writer put in a container ends in it: one whose size
    // leads across the end of a stamped container's data is damaged.
    const auto fence = firstAbove(fences_, o.start);
    if (fence != fences_.end() && *fence < e) {
        o.why = Obj::Crosses;
        return Look::Bad;
    }
    // One that leads across the end of a container's data where an object
    // that holds begins is damaged: the next container is untouched.
    const auto dataEnd = firstAbove(ends_, o.start);
    if (dataEnd != ends_.end() && *dataEnd < e && objectHoldsAt(*dataEnd)) {
        o.why = Obj::Crosses;
        return Look::Bad;
    }
    if (e > end) {
        if (!segEnded_)
            return Look::More;
        o.why = Obj::Cut;
        return Look::Bad;
    }
    if (wrongFixedSize(o)) {
        // A size its type does not have, where the size it has meets the
        // next object: the size field is damaged, and what it leads to
        // (maybe an object written inside the frame's data) is no object.
        const uint64_t fixedEnd = o.start + (o.type == 100 && end - o.start >= 124 && isObjSignature(at(o.start + 120)) ? 120 : fixedExtent(o.type));
        if (fixedEnd + 4 <= end && isObjSignature(at(fixedEnd))) {
            o.why = Obj::FixedSize;
            return Look::Bad;
        }
    }
    if (hidesObjects(o))
        return Look::Bad;
    // Across foreign bytes put between two containers, an object is joined
    // only where its end meets the next object exactly, or the end of a
    // container's data.
    // Whether a container's data ends exactly at e: the first end past the
    // object's start tells, unless the object crosses it.
    const bool endsAtE = dataEnd != ends_.end()
                         && (*dataEnd >= e ? *dataEnd == e : std::binary_search(dataEnd, ends_.end(), e));
    const auto join = firstAbove(joins_, o.start);
    if (join != joins_.end() && *join < e) {
        if (endsAtE || (e + 4 <= end && isObjSignature(at(e))))
            return Look::Ok;
        if (e + 4 > end && !segEnded_)
            return Look::More;
        o.why = Obj::Crosses;
        return Look::Bad;
    }
    // An object that ends where a container's data ends is whole, whatever
    // the next container's data begins with (damage there costs no object
    // before it); and so is one inside a container whose padding (size % 4
    // bytes, as writers put it) ends where that container's data does, once
    // no object follows it to say so.
    if (endsAtE)
        return Look::Ok;
    const uint64_t rem = end - e;
    const uint64_t window = std::min<uint64_t>(kMaxPadding + 4, rem);
    for (uint64_t j = 0; j + 4 <= window; ++j)
        if (isObjSignature(at(e + j)))
            return Look::Ok;
    if (paddingEndsContainer(o))
        return Look::Ok;
    if (!segEnded_ && rem < kMaxPadding + 4)
        return Look::More;
    if (segEnded_) {
        if (!strict && rem < kBaseHeaderSize + kMaxPadding)
            return Look::Ok;
        if (strict && rem <= kMaxPadding && std::all_of(at(e), at(end), [](uint8_t b) { return b == 0; }))
            return Look::Ok;
    }
    o.why = Obj::BadEnd;
    return Look::Bad;
}

// Whether o lies in one container and its padding (size % 4 bytes) ends
// where that container's data ends. (Off the path of intact reads, where
// the next object follows: kept out of examine's code.)
[[gnu::noinline, gnu::cold]] bool BlfReader::paddingEndsContainer(const Obj &o) const
{
    if (o.size % 4 == 0)
        return false;
    const auto own = std::upper_bound(ends_.begin(), ends_.end(), o.start);
    return own != ends_.end() && *own == o.start + o.size + o.size % 4;
}

// Whether an object whose header holds (as a search takes it) begins at q
// and ends where the next one begins, a container's data ends or the segment
// ends.
bool BlfReader::objectHoldsAt(uint64_t q) const
{
    const uint64_t end = bufEnd();
    if (q < bufStart_ || end - q < kBaseHeaderSize || !isObjSignature(at(q)))
        return false;
    const uint8_t *h = at(q);
    const uint16_t hs = rd16(h + 4);
    const uint16_t v = rd16(h + 6);
    const uint32_t size = rd32(h + 8);
    const uint32_t type = rd32(h + 12);
    if (!((hs == kObjHeaderV1Size && v == 1) || (hs == kObjHeaderV2Size && v == 2)) || size < hs
        || size > end - q || type == 0 || type == kTypeLogContainer)
        return false;
    const uint64_t next = q + size;
    if (next == end || std::binary_search(ends_.begin(), ends_.end(), next))
        return true;
    for (uint64_t k = next; k <= next + kMaxPadding && k + 4 <= end; ++k)
        if (isObjSignature(at(k)))
            return true;
    return false;
}

// Whether o, of no fixed size, holds a whole object in its data: a header
// as objects have it, whose end meets the next signature (or o's end).
// Objects hold no objects, so o's size is damaged: grown into one that
// meets a later object (an inserted byte in a stored container makes such
// sizes), it would hide every object it spans.
bool BlfReader::hidesObjects(Obj &o) const
{
    if (fixedExtent(o.type) != 0 || o.size < o.headerSize + kObjHeaderV1Size)
        return false;
    const uint64_t e = o.start + o.size;
    const uint64_t end = bufEnd();
    for (uint64_t q = o.start + o.headerSize; e - q >= kObjHeaderV1Size; ++q) {
        const void *l = std::memchr(at(q), 'L', size_t(e - q - kObjHeaderV1Size + 1));
        if (!l)
            return false;
        q += uint64_t(static_cast<const uint8_t *>(l) - at(q));
        if (!isObjSignature(at(q)))
            continue;
        const uint8_t *h = at(q);
        const uint16_t hs = rd16(h + 4);
        const uint16_t v = rd16(h + 6);
        const uint32_t size = rd32(h + 8);
        if (!((hs == kObjHeaderV1Size && v == 1) || (hs == kObjHeaderV2Size && v == 2)) || size < hs
            || size > e - q)
            continue;
        const uint64_t next = q + size;
        bool met = next == e;
        for (uint64_t k = next; !met && k <= next + kMaxPadding && k + 4 <= end; ++k)
            met = isObjSignature(at(k));
        if (met) {
            o.why = Obj::Hides;
            return true;
        }
    }
    return false;
}

// Whether the bytes at e, read as a base header whatever their signature,
// give a size that leads to r (after padding, at most `slack` bytes).
bool BlfReader::linksTo(uint64_t e, uint64_t r, uint64_t slack) const
{
    if (e >= r || e < bufStart_ || bufEnd() - e < kBaseHeaderSize)
        return false;
    const uint8_t *h = at(e);
    const uint16_t headerSize = rd16(h + 4);
    const uint32_t size = rd32(h + 8);
    // A header size no object has (above one byte's worth) is garbage, and
    // a link through garbage leads anywhere.
    if (headerSize < kBaseHeaderSize || headerSize > 0xFF || size < headerSize || size > kMaxObjectSize)
        return false;
    return e + size <= r && r - (e + size) <= slack;
}

// Hands out the object o (the stream goes on at `next`). Every object of
// the stream is handed out once, in file order, whatever its time: our own
// recordings are not in time order (a transmit frame that reaches the file
// late keeps its stamp), and bursts of identical frames share a time. Old
// copies of data read already lie only in a writer's dead space: ours carry
// stamps, and an earlier version's are told by their place (in the slack of
// a reservation, reached through damage at its head, up to where its head
// tells the slack ends: see scanNext) and their run (see continuesACopy):
// such an object is passed over. Past that slack the look-up ends.
void BlfReader::take(const Obj &o, uint64_t next)
{
    if (copyPlace_ && inSlackAndACopy(o)) {
        pos_ = next;
        return;
    }
    copyRun_ = 0;
    cur_ = o;
    curNext_ = next;
    haveCur_ = true;
    inDamage_ = false;
}

// Whether o begins in the slack read and is a copy there; past the slack
// the look-up ends.
bool BlfReader::inSlackAndACopy(const Obj &o)
{
    if (o.start >= copyTo_) {
        copyPlace_ = false;
        latestAlike_ = std::unordered_map<uint64_t, uint64_t>();
        return false;
    }
    if (o.start < copyFrom_)
        return false;
    if (continuesACopy(o))
        return true;
    // A slack whose end only the run of containers tells may end short of
    // it (a container further on the run may meet the damaged size by
    // chance): the copies lie in front of the live data, so its first
    // object that continues no copy is live data, and so is what follows.
    if (copyOnRun_) {
        copyPlace_ = false;
        latestAlike_ = std::unordered_map<uint64_t, uint64_t>();
        slackEnded_ = copySlack_;
    }
    return false;
}

// Hashes an object's bytes (header and body).
inline uint64_t BlfReader::objectHash(const uint8_t *p, uint32_t size)
{
    // The base header (its signature aside) seeds the hash; the rest two
    // words at a time, in two lanes.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ rd64(p + 8), g = 0x2545F4914F6CDD1Dull ^ rd32(p + 4);
    uint32_t i = kBaseHeaderSize;
    for (; i + 16 <= size; i += 16) {
        uint64_t w[2];
        std::memcpy(w, p + i, 16);
        h = (h ^ w[0]) * 0xFF51AFD7ED558CCDull;
        g = (g ^ w[1]) * 0xC4CEB9FE1A85EC53ull;
    }
    if (i + 8 <= size) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        i += 8;
    }
    for (; i < size; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    // Every bit of the words met spreads over the whole hash.
    h ^= (g >> 31 | g << 33) ^ (h >> 33);
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

// Whether o, in a container read behind damage where copies may lie, is
// an old copy: the same, time stamps and all, as an object handed out
// lately, and the run of copies it belongs to the same, in the same order,
// as a run handed out. A copy in a writer's dead space is a stored
// container of its tail as it stood before (or what is left of it): what
// it holds was handed out already. A run of frames that merely repeats one
// (a constant frame after the clock was set back) is a copy only in that
// place.
bool BlfReader::continuesACopy(const Obj &o)
{
    if (!copyWatch_ || o.headerSize < kObjHeaderV1Size || handedOutCount_ == 0)
        return false;
    const uint64_t h = objectHash(at(o.start), o.size);
    hashOf_ = o.start; // for noteDelivered, when o is handed out
    hash_ = h;
    // The run goes on: the object after the last one copied.
    if (copyRun_ != 0 && copyRun_ < handedOutCount_ && handedOutCount_ - copyRun_ <= kRunRemembered
        && handedOut_[copyRun_ % kRunRemembered] == h) {
        ++copyRun_;
        return true;
    }
    copyRun_ = 0;
    // A run of copies begins behind a step back in time: the tail as it
    // stood before ends earlier than what was handed out last.
    if (rd64(at(o.start) + 24) >= lastTime_)
        return false;
    // A run begins: the latest object handed out that is the same.
    const auto latest = latestAlike_.find(h);
    if (latest == latestAlike_.end())
        return false;
    copyRun_ = latest->second + 1;
    return true;
}

// Notes the current object as handed out, for copies of it met later.
inline void BlfReader::noteDelivered(const uint8_t *p)
{
    if (!copyWatch_ || cur_.headerSize < kObjHeaderV1Size)
        return;
    if (copyPlace_) {
        noteDeliveredInSlack(p);
        return;
    }
    // The ring grows to its size as objects are handed out (a short file
    // keeps a short one).
    const size_t slot = size_t(handedOutCount_ % kRunRemembered);
    if (slot == handedOut_.size())
        handedOut_.push_back(0);
    handedOut_[slot] = objectHash(p, cur_.size);
    lastTime_ = rd64(p + 24);
    ++handedOutCount_;
}

// In a slack, where copies are looked for: the look-up table too.
void BlfReader::noteDeliveredInSlack(const uint8_t *p)
{
    const size_t slot = size_t(handedOutCount_ % kRunRemembered);
    if (slot == handedOut_.size())
        handedOut_.push_back(0);
    if (handedOutCount_ >= kRunRemembered) {
        const auto old = latestAlike_.find(handedOut_[slot]);
        if (old != latestAlike_.end() && old->second == handedOutCount_ - kRunRemembered)
            latestAlike_.erase(old);
    }
    handedOut_[slot] = hashOf_ == cur_.start ? hash_ : objectHash(p, cur_.size);
    latestAlike_[handedOut_[slot]] = handedOutCount_;
    lastTime_ = rd64(p + 24);
    ++handedOutCount_;
}

void BlfReader::beginSearch(const Obj &o)
{
    searching_ = true;
    searchOrigin_ = o.start;
    searchAt_ = o.start + 1;
    suspect_ = o.why == Obj::BadEnd || o.why == Obj::Cut;
    suspectCut_ = o.why == Obj::Cut;
    linkTried_ = false;
    suspectObj_ = o;
    if (wrongFixedSize(o)) {
        // Its type fixes its extent, so its size is what is damaged: it is
        // not handed out, and whatever its data holds was written as that
        // object and is not searched. (One the data ends inside stays the
        // object the file may have been cut in.)
        if (o.why != Obj::Cut)
            suspect_ = false;
        searchAt_ = o.start + fixedExtent(o.type);
        // Not past the end of the container it begins in: the next
        // container's data is no part of it (its body may be what is lost).
        const auto end = std::upper_bound(ends_.begin(), ends_.end(), o.start);
        if (end != ends_.end() && *end < searchAt_)
            searchAt_ = *end;
    }
}

// Where the damaged object after the suspect one leads by its own size:
// when an object that checks out begins there (or the segment ends there),
// only the damaged object's signature was hit; the suspect one is handed out
// and the damaged one's data (which may hold anything) is not searched. Ok
// when so, More when the segment must grow to tell, Bad otherwise.
BlfReader::Look BlfReader::followLink()
{
    const uint64_t e = suspectObj_.start + suspectObj_.size;
    const uint64_t end = bufEnd();
    if (e > end || end - e < kBaseHeaderSize)
        return segEnded_ ? Look::Bad : Look::More;
    const uint8_t *h = at(e);
    const uint16_t headerSize = rd16(h + 4);
    const uint32_t size = rd32(h + 8);
    // A header size no object has (above one byte's worth) is garbage, and
    // a link through garbage leads anywhere.
    if (headerSize < kBaseHeaderSize || headerSize > 0xFF || size < headerSize || size > kMaxObjectSize)
        return Look::Bad;
    const uint64_t next = e + size;
    if (next > end)
        return segEnded_ ? Look::Bad : Look::More;
    for (uint64_t j = 0; j <= kMaxPadding; ++j) {
        const uint64_t q = next + j;
        Obj c;
        Look l = Look::Exhausted;
        if (q < end)
            l = examine(q, false, true, c);
        else if (!segEnded_)
            l = Look::More;
        if (l == Look::More)
            return l;
        if (l == Look::Ok || (l == Look::Exhausted && segEnded_ && end - next < kBaseHeaderSize + kMaxPadding)) {
            const uint64_t resume = l == Look::Ok ? q : end;
            searching_ = false;
            suspect_ = false;
            markDamage(resume - e);
            take(suspectObj_, resume);
            return Look::Ok;
        }
        if (l == Look::Exhausted)
            break;
    }
    return Look::Bad;
}

// One step of the search for the next object: Ok when found (pos_ is
// there, or the suspect object is the current one), More or Exhausted.
BlfReader::Look BlfReader::searchStep()
{
    if (suspect_ && !suspectCut_ && !linkTried_) {
        const Look l = followLink();
        if (l != Look::Bad)
            return l;
        linkTried_ = true;
    }
    for (;;) {
        const uint64_t end = bufEnd();
        if (searchAt_ > end || end - searchAt_ < 4)
            return segEnded_ ? Look::Exhausted : Look::More;
        const uint8_t *b = at(searchAt_);
        const size_t n = size_t(end - searchAt_);
        size_t i = 0;
        for (; i + 4 <= n; ++i) {
            const void *l = std::memchr(b + i, 'L', n - 3 - i);
            if (!l) {
                i = n;
                break;
            }
            i = size_t(static_cast<const uint8_t *>(l) - b);
            if (isObjSignature(b + i))
                break;
        }
        if (i + 4 > n) {
            searchAt_ = end - 3;
            return segEnded_ ? Look::Exhausted : Look::More;
        }
        const uint64_t q = searchAt_ + i;
        Obj c;
        const Look l = examine(q, false, true, c);
        if (l == Look::More || l == Look::Exhausted) {
            searchAt_ = q;
            return l;
        }
        if (l == Look::Bad) {
            searchAt_ = q + 1;
            continue;
        }
        // Found: the objects go on at q.
        searching_ = false;
        if (suspect_) {
            suspect_ = false;
            const uint64_t e = suspectObj_.start + suspectObj_.size;
            if (!suspectCut_ && linksTo(e, q, kMaxPadding)) {
                // Only the object at e was damaged (its signature): the one
                // before it stays.
                markDamage(q - e);
                take(suspectObj_, q);
                return Look::Ok;
            }
        }
        markDamage(q - searchOrigin_);
        pos_ = q;
        return Look::Ok;
    }
}

// The segment holds no further object: the end of the file, or a new
// segment behind a damaged container.
bool BlfReader::endSegment()
{
    if (!gapNext_)
        return false;
    markDamage(gapBytes_ + (bufEnd() - std::min(pos_, bufEnd())));
    bufStart_ = bufEnd();
    buf_.clear();
    fences_.clear();
    ends_.clear();
    joins_.clear();
    pos_ = bufStart_;
    segEnded_ = gapNext_ = false;
    gapBytes_ = 0;
    // The data behind the damage begins inside an object: look for the
    // first whole one.
    searching_ = true;
    searchOrigin_ = searchAt_ = pos_;
    suspect_ = false;
    return true;
}

bool BlfReader::locate()
{
    while (!haveCur_) {
        if (searching_) {
            const Look l = searchStep();
            if (l == Look::More) {
                loadMore();
            } else if (l == Look::Exhausted) {
                searching_ = false;
                const uint64_t end = bufEnd();
                const uint64_t e = suspectObj_.start + suspectObj_.size;
                if (suspect_ && !suspectCut_ && linksTo(e, end, kBaseHeaderSize + kMaxPadding)) {
                    // The last object was the damaged one.
                    suspect_ = false;
                    markDamage(end - e);
                    take(suspectObj_, end);
                    continue;
                }
                // An object the file ends inside, with nothing after it: the
                // file was cut short there, which is no damage.
                // Our writer never puts an object across the end of a
                // container, so one that reaches past its end mark is
                // damage.
                const bool cut = suspect_ && suspectCut_ && fileEnded_ && !wholeFile_ && !endMark_;
                suspect_ = false;
                if (!cut)
                    markDamage(end - searchOrigin_);
                pos_ = end;
                if (!endSegment())
                    return false;
            }
            continue;
        }
        Obj o;
        switch (examine(pos_, true, false, o)) {
        case Look::More:
            loadMore();
            break;
        case Look::Exhausted:
            if (!endSegment())
                return false;
            break;
        case Look::Bad:
            beginSearch(o);
            break;
        case Look::Ok:
            take(o, o.start + o.size);
            break;
        }
    }
    return true;
}

bool BlfReader::peek(uint8_t base[16])
{
    if (!locate())
        return false;
    std::memcpy(base, at(cur_.start), kBaseHeaderSize);
    return true;
}

bool BlfReader::read(uint8_t *out, size_t outSize)
{
    if (!out || outSize < kObjHeaderV1Size || !locate())
        return false;
    if (rd32(out + 12) != cur_.type)
        return false;
    const uint8_t *src = at(cur_.start);
    const size_t headLen = std::min<size_t>(cur_.headerSize, kObjHeaderV1Size);
    std::memcpy(out, src, headLen);
    std::memset(out + headLen, 0, kObjHeaderV1Size - headLen);
    if (cur_.headerSize != kObjHeaderV1Size && headLen == kObjHeaderV1Size) {
        // Version 2 keeps flags, object version and time stamp where version 1
        // has them; bytes 20 and 21 are its time stamp status, not a client.
        out[20] = out[21] = 0;
    }
    const size_t bodyLen = cur_.size - cur_.headerSize;
    // No more than the caller's buffer holds, whatever the object claims;
    // the rest of it zero.
    const size_t copy = std::min(bodyLen, outSize - kObjHeaderV1Size);
    std::memcpy(out + kObjHeaderV1Size, src + cur_.headerSize, copy);
    std::memset(out + kObjHeaderV1Size + copy, 0, outSize - kObjHeaderV1Size - copy);
    wr16(out + 4, kObjHeaderV1Size);
    wr16(out + 6, 1);
    wr32(out + 8, uint32_t(kObjHeaderV1Size + bodyLen));
    noteDelivered(at(cur_.start));
    pos_ = curNext_;
    haveCur_ = false;
    return true;
}

bool BlfReader::skip()
{
    if (!locate())
        return false;
    noteDelivered(at(cur_.start));
    pos_ = curNext_;
    haveCur_ = false;
    return true;
}

} // namespace binlog
