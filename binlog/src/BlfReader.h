#pragma once
// Reads the objects of a BLF file one by one. The data of LOG_CONTAINER
// objects (stored or zlib-compressed) is joined into one stream, so objects
// may span containers; objects found outside containers join the stream as
// they are. Every size is checked against the data and against fixed limits:
// the reader never over-reads or allocates without bound.
//
// Damaged data does not end the read; it is passed over and counted. The
// rule of what is read after damage, what is passed over and what is told
// is stated once, in binlog/include/binlog.h (at BLPeekObject), each part
// with the function here that applies it: open (where the objects begin),
// topAt and scanTop (a container's extent and the search for the next
// one), liveInReservation, liveRunBehind, sizeOneByteOff and slackEndOnRun
// (where the live data behind a reservation begins and its slack ends),
// noteStamp and appendStream (stamps), examine, searchStep and followLink
// (objects in the stream), scanNext, take and continuesACopy (old copies
// where no stamp tells them).

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include <zlib.h>

#include "binlog/src/BlfBytes.h"

namespace binlog {

// One top-level object of the file as the reader takes it in: the bytes it
// adds to the object stream (an object outside containers, the data of a
// stored container, or a compressed container's data once inflated), damaged
// bytes passed over, or the end of the file.
struct BlfChunk {
    enum Kind { Data, Zlib, Gap, End };
    Kind kind = End;
    ByteBuffer bytes;           // Data: the bytes; Zlib: the compressed data
    uint32_t declared = 0;      // Zlib: the uncompressed size the container gives
    ByteBuffer out;             // Zlib: the data inflated
    bool inflated = false;      // Zlib: inflated to the end of its stream, to the size declared
    uint64_t at = 0;            // Zlib: where the container begins in the file
    uint64_t skipped = 0;       // Gap: file bytes passed over
    bool foreign = false;       // Gap: bytes that begin no container's remains (unstamped files)
    bool damaged = false;       // Data: read past a damaged field of its header
    bool endMark = false;       // End: at our writer's end mark
    bool container = false;     // Data, Zlib: a container's data (not an object outside)
    bool stamped = false;       // Data, Zlib: a container with a stream stamp
    uint32_t stamp = 0;         // its low 32 bits
    bool inSlack = false;       // Data, Zlib: in the slack of a reservation of no stamp, reached through damage
                                // at its head (what it holds may be old copies)
    bool slackOnRun = false;    // inSlack: a slack whose end only a run of containers tells (see slackEndOnRun)
    uint32_t slack = 0;         // inSlack: which slack (counted in file order)

    // Back to a chunk of nothing (End), its two buffers emptied but their
    // storage kept for the next container read or inflated into them.
    void reset()
    {
        ByteBuffer keepBytes, keepOut;
        keepBytes.swap(bytes);
        keepOut.swap(out);
        *this = BlfChunk();
        keepBytes.clear();
        keepOut.clear();
        bytes.swap(keepBytes);
        out.swap(keepOut);
    }
};

class BlfPrefetch;

class BlfReader
{
public:
    BlfReader();
    ~BlfReader();
    BlfReader(const BlfReader &) = delete;
    BlfReader &operator=(const BlfReader &) = delete;

    // Opens a file by path, or takes a stream already open for reading (the
    // reader closes it). False when it is no BLF file (no "LOGG" header).
    bool open(const char *path);
    bool open(FILE *stream);

    // Base header (16 bytes) of the next object; false at the end.
    bool peek(uint8_t base[16]);
    // Next object into `out` as a version-1 object of `outSize` bytes; the
    // type in out's base header must be the peeked one.
    bool read(uint8_t *out, size_t outSize);
    bool skip();

    // Damage passed over so far: places (each run of damaged data between
    // objects read counts once) and the bytes skipped there.
    uint32_t damagedPlaces() const { return places_; }
    uint64_t damagedBytes() const { return skippedBytes_; }
    uint32_t headerObjectCount() const { return headerObjectCount_; }
    // The bytes asked of the file so far (every look, on whichever thread
    // reads it): damage must not make any stretch of the file read again
    // and again.
    uint64_t bytesRead() const { return bytesRead_; }
    // The reads of the file itself those looks took (small ones come from
    // one window read at once).
    uint64_t fileReads() const { return fileReads_; }
    // Whether this reader inflates ahead on threads of its own.
    bool prefetching() const { return prefetch_ != nullptr; }
    // Reading ahead: the most top-level chunks held ahead of the caller at
    // once so far (each costs its slot besides its bytes).
    size_t mostChunksAhead() const;

    // Files from this size on are read ahead: one thread reads the file and
    // others inflate the next containers while the caller takes the
    // objects of the current one. The objects, and the damage passed over,
    // are the same either way. Default 4 MiB.
    static void setPrefetchThreshold(uint64_t bytes);
    static uint64_t prefetchThreshold();

    // The next top-level object of the file (reading thread only).
    void scanNext(BlfChunk &c);
    // Inflates a Zlib chunk in one pass over its data (the stream given,
    // reset first, only where libdeflate is not at hand); what does not
    // inflate whole to the size declared is not inflated.
    static void inflateChunk(BlfChunk &c, z_stream &zs);
    // The passes over compressed data made so far, every reader of the
    // process together: each container inflates once.
    static uint64_t inflatePasses();

private:
    // An object of the stream: where it starts (stream offset) and its base
    // header; why it was refused, when it was.
    struct Obj {
        enum Why { None, NoSignature, BadHeader, FixedSize, BadEnd, Cut, Crosses, Hides };
        uint64_t start = 0;
        uint16_t headerSize = 0;
        uint16_t version = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        Why why = None;
    };
    enum class Look { Ok, Bad, More, Exhausted };
    enum class Top { Object, End, Mark, Damaged, Cut };
    struct TopObject {
        uint64_t at = 0;
        uint32_t size = 0;
        bool container = false;
        uint16_t method = 0;
        uint32_t declared = 0;
        bool damaged = false;     // a stored container whose sizes disagree
        bool checked = false;     // a reservation whose extent its checked size gives
        bool stamped = false;     // a container with a stream stamp
        uint32_t stamp = 0;
    };

    // Top level (the reading thread).
    Top topAt(uint64_t at, TopObject &t);
    void scanTop(BlfChunk &c);
    uint64_t slackEndAtHead(uint64_t at, const uint8_t *head);
    // Whether the slack of a reservation that reading goes into through
    // damage may hold old copies, so that where it ends is worth finding:
    // not where our writer's stamps tell copies, nor in a closed file (it
    // holds no dead space). Every way into a slack asks this, and only this.
    bool slackMayHoldCopies() const { return !stamped_ && !wholeFile_; }
    bool containerHeaderOk(uint64_t at, bool strict, TopObject &t);
    bool followedWell(uint64_t end, bool afterZlib = false);
    bool endMarkAt(uint64_t at);
    bool objectBeginsAt(uint64_t at);
    bool stampedAt(uint64_t at);
    bool provenAlone(uint64_t at);
    bool signatureNear(uint64_t at);
    bool foreignBytes(uint64_t from, uint64_t to);
    // What a walk over signatures does after one.
    struct WalkStep {
        enum Kind { Next, Stop, From };
        Kind kind = Next;
        uint64_t at = 0; // From: where the walk goes on
    };
    template <class Visit>
    bool walkSignatures(uint64_t from, uint64_t to, size_t block, size_t maxBlock, bool *nonZero, Visit &&look);
    bool findContainer(uint64_t from, uint64_t to, uint64_t &found, bool *nonZero, bool *markMet = nullptr,
                       bool inside = false);
    bool earlierReservationAt(uint64_t at);
    bool liveRunBehind(uint64_t from, uint64_t claimedEnd, uint64_t &found);
    bool liveStartInSlack(uint64_t from, uint64_t to, uint64_t &found);
    bool sizeOneByteOff(uint64_t at, uint32_t size, uint64_t &found);
    bool takesInAnother(std::vector<uint64_t>::const_iterator it);
    uint64_t slackEndOnRun(uint64_t at, uint32_t size, uint64_t live);
    bool runReachesEnd(uint64_t at);
    bool liveInReservation(const TopObject &t, uint64_t &found);
    void scanContainersTo(uint64_t to);
    bool readAt(uint64_t offset, void *dst, size_t len);
    bool readFile(uint64_t offset, void *dst, size_t len);

    // The stream (the caller's thread).
    const uint8_t *at(uint64_t off) const { return buf_.data() + (off - bufStart_); }
    uint64_t bufEnd() const { return bufStart_ + buf_.size(); }
    Look examine(uint64_t p, bool padded, bool strict, Obj &o) const;
    bool locate();
    void take(const Obj &o, uint64_t next);
    void beginSearch(const Obj &o);
    Look searchStep();
    Look followLink();
    bool linksTo(uint64_t e, uint64_t r, uint64_t slack) const;
    bool hidesObjects(Obj &o) const;
    bool objectHoldsAt(uint64_t q) const;
    bool paddingEndsContainer(const Obj &o) const;
    static uint64_t objectHash(const uint8_t *p, uint32_t size);
    bool inSlackAndACopy(const Obj &o);
    bool continuesACopy(const Obj &o);
    void noteDelivered(const uint8_t *p);
    void noteDeliveredInSlack(const uint8_t *p);
    static uint32_t fixedExtent(uint32_t type);
    static bool wrongFixedSize(const Obj &o);
    bool endSegment();
    void loadMore();
    void noteStamp(const BlfChunk &c);
    void appendStream(const BlfChunk &c, ByteBuffer &data);
    void compact();
    void markDamage(uint64_t bytes);
    void prefetchStop();

    FILE *file_ = nullptr;
    uint64_t fileSize_ = 0;
    uint64_t filePos_ = 0;   // next top-level object
    uint64_t streamPos_ = 0; // where the FILE stands
    std::atomic<uint64_t> bytesRead_{0};
    std::atomic<uint64_t> fileReads_{0};
    // A window of the file that small reads are served from.
    static constexpr size_t kWindow = 64 * 1024;
    ByteBuffer win_;
    uint64_t winStart_ = 0;
    z_stream zs_{};
    bool zInit_ = false;
    uint32_t headerObjectCount_ = 0;
    bool wholeFile_ = false; // the file holds the size its header gives
    bool stamped_ = false;   // a container with a stream stamp was met (reading thread)
    bool reservationMet_ = false; // a container of no data (a writer's reserved space) was met (reading thread)
    bool noSlackAtDamage_ = false; // the damage looked through begins with no reservation's head (reading thread)
    uint64_t slackEnd_ = 0;        // where the slack of the reservation head it begins with ends, when known
    uint64_t scanStamp_ = 0; // the last stamp scanned (reading thread)
    uint64_t scanEnd_ = 0;   // where the data of that container ends in the stream
    bool scanHolds_ = false; // a stamp met the stream where the container before it ended
    bool inDeadSpace_ = false; // behind an old copy (reading thread)
    uint64_t slackTo_ = 0;     // reading in a reservation's slack behind damage at its head: where it ends
                               // (reading thread; 0: not in one)
    bool slackOnRun_ = false;  // that end only the run of containers tells (reading thread)
    uint32_t slacks_ = 0;      // the slacks gone into so far (reading thread)
    bool slackDecided_ = false; // the chunk scanned passes over a reservation's slack to the live data
    // Every container start whose header holds in the file up to
    // scannedTo_, and where runs from them lead (reading thread; looked for
    // once, when an earlier version's reservation does not meet what
    // follows it).
    std::vector<uint64_t> starts_;
    uint64_t scannedTo_ = 0;
    std::unordered_map<uint64_t, bool> reachesEnd_;
    // The storage walkSignatures reads its blocks into (at most its largest
    // block), and whether a walk goes on (reading thread).
    ByteBuffer walkBlock_;
    bool walking_ = false;
    uint64_t streamRead_ = 0; // the stream read so far, by the stamps (caller's thread)
    bool stampsHold_ = false; // a stamp met the stream read so far exactly (caller's thread)

    std::unique_ptr<BlfPrefetch> prefetch_;

    // The data of the current segment (the stream since the last damaged
    // container): stream offsets [bufStart_, bufEnd()).
    ByteBuffer buf_;
    uint64_t bufStart_ = 0;
    // Storage of a segment's data given back, for the next container to
    // be read or inflated into (reading by itself: no fresh pages for each).
    ByteBuffer spareIn_, spareOut_;
    // Where the data of stamped containers ends in the segment, in order:
    // our writer puts whole objects in a container, so no object crosses
    // one of these.
    std::deque<uint64_t> fences_;
    // Where the data of every container ends in the segment, in order.
    std::deque<uint64_t> ends_;
    // Where the segment goes on across foreign bytes between two whole
    // containers, in order: an object across one of these must meet the
    // next object exactly.
    std::deque<uint64_t> joins_;
    bool lastWhole_ = false;  // the last data the segment took was a whole container's
    uint64_t pos_ = 0;        // the next object (or the padding before it)
    bool segEnded_ = false;   // nothing more joins this segment
    bool gapNext_ = false;    // a damaged container ends it; another segment follows
    uint64_t gapBytes_ = 0;   // the file bytes of that damage
    bool fileEnded_ = false;
    bool endMark_ = false;   // the file's objects end at our writer's end mark

    bool searching_ = false;  // looking for the next object from searchAt_ on
    uint64_t searchAt_ = 0;
    uint64_t searchOrigin_ = 0; // where the damaged bytes begin
    bool suspect_ = false;      // the object before the break, kept if the damaged one links
    bool suspectCut_ = false;   // it reached past the end of the data
    bool linkTried_ = false;    // where the damaged object's size leads was looked at
    Obj suspectObj_;

    uint32_t places_ = 0;
    uint64_t skippedBytes_ = 0;
    bool inDamage_ = false; // no object read since the last damage

    // Old copies where no stamp tells them (see take): a hash of each of the
    // objects handed out last, in order (kept once a reservation of no stamp
    // was met in a file not closed), looked up only in the stream data of a
    // reservation's slack that reading went into.
    static constexpr size_t kRunRemembered = 1u << 16;
    bool copiesPossible_ = false; // the file was not closed
    bool copyWatch_ = false;      // a reservation of no stamp was met: its slack may hold copies
    bool copyPlace_ = false;      // stream data of such a slack was read: [copyFrom_, copyTo_)
    bool copyOnRun_ = false;      // its end only a run of containers tells: it ends at its first object no copy
    uint32_t copySlack_ = 0;      // which slack it is
    uint32_t slackEnded_ = 0;     // the last such slack ended at an object no copy (caller's thread; 0: none)
    uint64_t copyFrom_ = 0, copyTo_ = 0;
    std::vector<uint64_t> handedOut_; // ring of kRunRemembered hashes
    uint64_t handedOutCount_ = 0;
    // While copyPlace_: each hash in the ring and the number of the latest
    // object handed out with it.
    std::unordered_map<uint64_t, uint64_t> latestAlike_;
    uint64_t lastTime_ = 0; // the time stamp of the last object handed out
    uint64_t hashOf_ = ~uint64_t(0); // the stream offset of the object last hashed, and its hash
    uint64_t hash_ = 0;
    uint64_t copyRun_ = 0; // after a copy: the number of the object handed out that the next copy would be (0: none)

    bool haveCur_ = false;
    Obj cur_;
    uint64_t curNext_ = 0; // where the stream goes on after the current object
};

} // namespace binlog
