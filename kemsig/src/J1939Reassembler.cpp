#include "kemsig/src/J1939Reassembler.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace kemsig {

namespace {
uint32_t monotonicMs(void *)
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

J1939Reassembler::J1939Reassembler()
    : sessions_(static_cast<J1939Session *>(std::calloc(SessionCount, sizeof(J1939Session))))
{
}

J1939Reassembler::~J1939Reassembler() { std::free(sessions_); }

void J1939Reassembler::setTickSource(TickSource source, void *context)
{
    tick_ = source;
    tickContext_ = context;
}

uint32_t J1939Reassembler::now() const { return tick_ ? tick_(tickContext_) : monotonicMs(nullptr); }

void J1939Reassembler::expire()
{
    const uint32_t t = now();
    for (int i = 0; i < SessionCount; ++i) {
        J1939Session &s = sessions_[i];
        if (s.inUse && uint32_t(t - s.stamp) >= uint32_t(ExpiryMs))
            s.inUse = 0;
    }
}

J1939Session *J1939Reassembler::find(uint16_t key)
{
    for (int i = 0; i < SessionCount; ++i)
        if (sessions_[i].inUse && sessions_[i].key == key)
            return &sessions_[i];
    return nullptr;
}

void J1939Reassembler::openSession(uint16_t key, uint16_t totalSize, uint8_t packetCount, uint32_t pgn)
{
    J1939Session *s = find(key);
    if (!s) {
        for (int i = 0; i < SessionCount && !s; ++i)
            if (!sessions_[i].inUse)
                s = &sessions_[i];
        if (!s)
            return; // table full: the announcement is ignored
    }
    s->key = key;
    s->totalSize = totalSize;
    s->packetCount = packetCount;
    s->pgn = pgn;
    s->nextSequence = 1;
    s->received = 0;
    s->inUse = 1;
    s->stamp = now();
}

int J1939Reassembler::storePacket(uint16_t key, uint8_t sequence, const uint8_t *bytes, uint32_t count,
                                  const J1939Session **session)
{
    J1939Session *s = find(key);
    if (!s)
        return NoSession;
    // A packet of another place in the sequence is not the one this
    // transfer waits for (a stale repeat, a stray), whatever it carries: it
    // is passed over and the transfer goes on waiting.
    if (sequence != s->nextSequence)
        return WrongSequence;
    // The packet the transfer waits for, with fewer than seven bytes, cannot
    // fill its place: keeping it would move every later byte forward and let
    // the padding make up the size, so the transfer is dropped whole.
    if (count < uint32_t(PacketBytes)) {
        s->inUse = 0;
        ++malformed_;
        return Malformed;
    }
    // Seven bytes per packet, whatever the frame carried beyond them, and
    // bounded by the session's buffer: a sender announcing more packets than
    // the largest message holds would otherwise write past it.
    uint32_t room = KDBC_J1939_MAX_BYTES - s->received;
    uint32_t n = room < uint32_t(PacketBytes) ? room : uint32_t(PacketBytes);
    if (n)
        std::memcpy(s->data + s->received, bytes, n);
    s->received = uint16_t(s->received + n);
    s->stamp = now();
    s->nextSequence = uint8_t(s->nextSequence + 1);
    if (sequence == s->packetCount) {
        if (session)
            *session = s;
        return Complete;
    }
    return Incomplete;
}

void J1939Reassembler::controlFrame(uint16_t key, const uint8_t *data, uint32_t len)
{
    enum : uint8_t { RequestToSend = 16, BroadcastAnnounce = 32, Abort = 255 };
    if (len < 8) {
        ++shortControl_;
        if (len >= 1 && (data[0] == RequestToSend || data[0] == BroadcastAnnounce)) {
            if (J1939Session *s = find(key))
                s->inUse = 0;
        }
        return;
    }
    const uint32_t pgn = uint32_t(data[5]) | (uint32_t(data[6]) << 8) | (uint32_t(data[7]) << 16);
    if (data[0] == RequestToSend || data[0] == BroadcastAnnounce)
        openSession(key, uint16_t(data[1] | (data[2] << 8)), data[3], pgn);
    else if (data[0] == Abort)
        abortSession(key, pgn); // packets still on their way find no session
}

bool J1939Reassembler::abortSession(uint16_t key, uint32_t pgn)
{
    const uint16_t swapped = uint16_t((key >> 8) | (key << 8));
    bool ended = false;
    for (uint16_t k : {key, swapped}) {
        J1939Session *s = find(k);
        if (s && s->pgn == pgn) {
            // Only a transfer still waiting for packets counts as cut off; a
            // complete one was delivered already.
            if (s->nextSequence <= s->packetCount)
                ended = true;
            s->inUse = 0;
        }
        if (swapped == key)
            break;
    }
    if (ended)
        ++aborted_;
    return ended;
}

} // namespace kemsig
