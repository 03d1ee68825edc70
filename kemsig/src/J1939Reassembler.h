// Passive reassembly of J1939 transport-protocol transfers (connection
// management announcements and data-transfer packets).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kemsig/include/kemsig.h"

namespace kemsig {

struct J1939Session {
    uint16_t key;          // destination address * 256 + source address
    uint16_t totalSize;    // announced message size in bytes
    uint8_t nextSequence;  // sequence number expected next
    uint16_t received;     // bytes stored so far
    uint8_t packetCount;   // announced packets
    uint32_t pgn;          // announced parameter group (24 bits)
    uint32_t stamp;        // tick of the last announcement or packet
    uint8_t inUse;
    uint8_t data[KDBC_J1939_MAX_BYTES];
};
static_assert(sizeof(J1939Session) == 1816, "J1939Session size");

// Millisecond tick source; wraps at 2^32 like a tick counter.
using TickSource = uint32_t (*)(void *context);

class J1939Reassembler
{
public:
    enum { SessionCount = 256, ExpiryMs = 10000 };
    enum StoreResult { Complete = 0, NoSession = -1, WrongSequence = -2, Incomplete = -3, Malformed = -4 };
    // Every data packet carries its sequence number and seven bytes; the
    // last one is padded with 0xFF.
    enum { PacketBytes = 7 };

    J1939Reassembler();
    ~J1939Reassembler();
    J1939Reassembler(const J1939Reassembler &) = delete;
    J1939Reassembler &operator=(const J1939Reassembler &) = delete;

    bool valid() const { return sessions_ != nullptr; }

    // Replaces the clock (tests); null restores the monotonic clock.
    void setTickSource(TickSource source, void *context);
    uint32_t now() const;

    // Frees every session whose last traffic is ExpiryMs or more ago.
    void expire();
    void openSession(uint16_t key, uint16_t totalSize, uint8_t packetCount, uint32_t pgn);
    int storePacket(uint16_t key, uint8_t sequence, const uint8_t *bytes, uint32_t count,
                    const J1939Session **session);
    // One connection-management frame of `len` bytes (`data` holds them):
    // a request to send (16) or a broadcast announcement (32) opens the
    // session of `key`, an abort (255) ends it, other controls are passed
    // over. Every such frame is eight bytes long; a shorter one is refused
    // and counted, as its size, packet count and group would be bytes it
    // does not carry. A short request or announcement still tells that a
    // new transfer began under its key: the session open there is ended, so
    // that the packets that follow complete nothing.
    void controlFrame(uint16_t key, const uint8_t *data, uint32_t len);
    // A connection abort names the parameter group of the transfer it ends;
    // either end may send it, so the session is looked up under the key as
    // given and with its addresses swapped. Returns true when it cut off an
    // unfinished transfer.
    bool abortSession(uint16_t key, uint32_t pgn);

    // Transfers ended undelivered by a data packet too short to fill its
    // place, and by a connection abort, since the handle was made.
    uint32_t malformedCount() const { return malformed_; }
    uint32_t abortedCount() const { return aborted_; }
    // Connection-management frames refused for being shorter than 8 bytes.
    uint32_t shortControlCount() const { return shortControl_; }

    const J1939Session *sessions() const { return sessions_; }

private:
    J1939Session *find(uint16_t key);

    J1939Session *sessions_;
    TickSource tick_ = nullptr;
    void *tickContext_ = nullptr;
    uint32_t malformed_ = 0;
    uint32_t aborted_ = 0;
    uint32_t shortControl_ = 0;
};

} // namespace kemsig
