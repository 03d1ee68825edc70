// The firmware-update frame codec: the frames it builds (held against bytes
// written out by hand), its receive state machine over tables of inputs cut
// into pieces, and the tag-list reader's bounds.

#include "devtools/usbFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A frame written out from the layout, independent of the codec.
Bytes frameOf(uint16_t seq, uint8_t cmd, const Bytes &payload, int sumDelta = 0)
{
    // Room for the whole frame first: the header and the payload are then
    // appended in place.
    Bytes f;
    f.reserve(8 + payload.size() + 2);
    for (uint8_t b : {uint8_t(0xFA), uint8_t(0xD6), uint8_t(0x5A), uint8_t(seq), uint8_t(seq >> 8), cmd,
                      uint8_t(payload.size()), uint8_t(payload.size() >> 8)})
        f.push_back(b);
    f.insert(f.end(), payload.begin(), payload.end());
    // The sum starts at the sequence bytes, as in the codec, so this independent version checks
    // the codec's sum.
    unsigned sum = 0;
    for (size_t i = 3; i < f.size(); ++i)
        sum += f[i];
    sum += unsigned(sumDelta);
    f.push_back(uint8_t(sum));
    f.push_back(uint8_t(sum >> 8));
    return f;
}

// Joins byte runs in order, to build inputs that hold several frames and noise.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Found {
    Bytes frame;
    // Lets a caller see where in the whole input each frame ended, across piece boundaries.
    size_t endsAt; // input offset just past the frame's last byte
};

// Feeds input in pieces of `piece` bytes (0: all at once), continuing after
// each found frame with the bytes it left unconsumed.
std::vector<Found> parseAll(usbFrame &c, const Bytes &input, size_t piece)
{
    std::vector<Found> out;
    size_t at = 0;
    // piece 0 means the whole input in one call. The fallback of 1 keeps the step from being 0
    // when the input is empty.
    const size_t step = piece ? piece : (input.empty() ? 1 : input.size());
    while (at < input.size()) {
        const size_t n = std::min(step, input.size() - at);
        size_t off = at;
        size_t left = n;
        for (;;) {
            uint16_t len = 0, remain = 0;
            // A null result means the codec took all of the piece and holds any partial frame
            // internally, so remain must then be 0.
            const uint8_t *f = c.frameParse(input.data() + off, uint16_t(left), &len, &remain);
            if (!f) {
                EXPECT_EQ(remain, 0);
                break;
            }
            // After a complete frame, the bytes past it are parsed next within the same piece, so
            // two frames in one piece are both found.
            const size_t used = left - remain;
            out.push_back({Bytes(f, f + len), off + used});
            off += used;
            left = remain;
            if (!left)
                break;
        }
        at += n;
    }
    return out;
}

} // namespace

TEST(UsbFrame, BuildsTheVersionQueryAsFirstFrameAndNumbersFramesWithWrap)
{
    usbFrame c;
    uint8_t buf[64] = {};
    // The first frame built gets sequence 1. A command with no payload makes a 10-byte frame.
    ASSERT_EQ(c.frameBuild(buf, 1, nullptr, 0), 10);
    EXPECT_EQ(Bytes(buf, buf + 10), (Bytes{0xFA, 0xD6, 0x5A, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00}));
    EXPECT_EQ(c.sequence(), 1);
    for (int i = 2; i <= 65535; ++i)
        c.frameBuild(buf, 11, nullptr, 0);
    // sequence() reports the number of the last frame built. After 65535 frames it is 65535.
    EXPECT_EQ(c.sequence(), 65535);
    c.frameBuild(buf, 11, nullptr, 0); // the 65536th frame
    // The 16-bit counter wraps to 0, and the frame carries 00 00 in its sequence bytes.
    EXPECT_EQ(c.sequence(), 0);
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(buf[4], 0);
}

TEST(UsbFrame, BuildsFramesAndRepliesByteForByte)
{
    const Bytes payload{0x02, 0x00, 0x04, 0x00, 0x34, 0x12, 0x00, 0x00};
    struct Case {
        const char *what;
        std::function<int(usbFrame &, uint8_t *)> build;
        Bytes expected;
    };
    const Case cases[] = {
        {"frame with payload", [&](usbFrame &c, uint8_t *b) { return c.frameBuild(b, 10, payload.data(), 8); },
         frameOf(1, 10, payload)},
        {"frame around a payload in place",
         [&](usbFrame &c, uint8_t *b) {
             b[3] = 0x34;
             b[4] = 0x12;
             std::copy(payload.begin(), payload.end(), b + 8);
             return c.frameFinish(b, 11, 8);
         },
         frameOf(0x1234, 11, payload)},
        {"reply with data",
         [&](usbFrame &c, uint8_t *b) {
             const uint8_t d[3] = {1, 2, 3};
             // A reply is command 0xFF with a payload of the answered command, the status and the
             // data.
             return c.replyBuild(b, 0xBEEF, 10, 0, d, 3);
         },
         frameOf(0xBEEF, 0xFF, {10, 0, 1, 2, 3})},
        {"short reply", [&](usbFrame &c, uint8_t *b) { return c.replyShortBuild(b, 7, 11, 5); },
         frameOf(7, 0xFF, {11, 5})},
    };
    for (const Case &k : cases) {
        usbFrame c;
        uint8_t buf[64] = {};
        const int n = k.build(c, buf);
        EXPECT_EQ(Bytes(buf, buf + n), k.expected) << k.what;
    }
    usbFrame c;
    uint8_t buf[16] = {};
    c.frameFinish(buf, 1, 0);
    // The codec was fresh, so a sequence of 0 shows that frameFinish took no number.
    EXPECT_EQ(c.sequence(), 0) << "finishing a frame does not use a number";
    EXPECT_EQ(usbFrame::checkSum(buf, 0), 0u);
    const uint8_t ff[3] = {0xFF, 0xFF, 0xFF};
    // Three 0xFF bytes sum to 765, so checkSum returns the full sum, not a byte truncated to 8
    // bits.
    EXPECT_EQ(usbFrame::checkSum(ff, 3), 765u);
}

TEST(UsbFrame, ReceiveStateMachineTable)
{
    const Bytes a = frameOf(1, 0xFF, {1, 0, 1, 0, 4, 0, 0x02, 0x01, 0x10, 0x02});
    const Bytes b = frameOf(2, 0xFF, {11, 0});
    const Bytes empty = frameOf(9, 3, {});
    // Payload 4086 plus 10 bytes of header and sum gives 4096, the largest frame that completes.
    // One byte more is never delivered.
    const Bytes big = frameOf(3, 11, Bytes(4086, 0xA5));   // 4096 bytes: the largest that completes
    const Bytes tooBig = frameOf(4, 11, Bytes(4087, 0xA5)); // 4097 bytes: never completes
    const Bytes zeros(6, 0);
    struct Case {
        const char *what;
        Bytes input;
        std::vector<Bytes> frames; // expected, in order
    };
    const Case cases[] = {
        {"one frame", a, {a}},
        {"an empty payload is a 10-byte frame", empty, {empty}},
        {"two frames in one input", cat({a, b}), {a, b}},
        {"noise and padding around frames", cat({Bytes{0x00, 0x13, 0xFA, 0x00}, a, zeros, b, zeros}), {a, b}},
        {"a second FA in the header loses the frame", cat({Bytes{0xFA}, a, b}), {b}},
        {"FA D6 then a wrong byte restarts the hunt", cat({Bytes{0xFA, 0xD6, 0x00}, a}), {a}},
        {"a frame off by one in its sum is dropped, the next is found", cat({frameOf(5, 1, {1, 2}, 1), b}), {b}},
        {"4096-byte frame completes", big, {big}},
        {"4097-byte frame never completes, the hunt resumes after it", cat({tooBig, b}), {b}},
        {"a frame cut short is continued by the next input", cat({Bytes(a.begin(), a.begin() + 5)}), {}},
    };
    for (const Case &k : cases) {
        // Each case must give the same frames whether the input arrives whole or in 1-, 3- or
        // 8-byte pieces.
        for (size_t piece : {size_t(0), size_t(1), size_t(3), size_t(8)}) {
            // A fresh codec for each run, so no partial frame carries over from the previous piece
            // size.
            usbFrame c;
            const std::vector<Found> got = parseAll(c, k.input, piece);
            ASSERT_EQ(got.size(), k.frames.size()) << k.what << " piece " << piece;
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_EQ(got[i].frame, k.frames[i]) << k.what << " piece " << piece << " frame " << i;
        }
    }
}

TEST(UsbFrame, ParseStopsAtTheFrameAndLeavesTheRestUnconsumed)
{
    const Bytes a = frameOf(1, 0xFF, {1, 0});
    const Bytes b = frameOf(2, 0xFF, {11, 0});
    const Bytes in = cat({a, b});
    usbFrame c;
    uint16_t len = 0, remain = 99;
    const uint8_t *f = c.frameParse(in.data(), uint16_t(in.size()), &len, &remain);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(len, a.size());
    // The parse stops right after frame a, leaving all of b for the next call.
    EXPECT_EQ(remain, b.size());
    EXPECT_EQ(c.cmdGet(), 0xFF);
    EXPECT_EQ(c.seqGet(), 1);
    uint16_t plen = 0;
    const uint8_t *p = c.payloadGet(&plen);
    EXPECT_EQ(plen, 2);
    EXPECT_EQ(p[0], 1);
    uint16_t flen = 0;
    // frameGet returns the same pointer the parse gave, with the length of the last complete
    // frame.
    EXPECT_EQ(c.frameGet(&flen), f);
    EXPECT_EQ(flen, a.size());
    // The next call starts where the first left off, so b is found with nothing remaining.
    f = c.frameParse(in.data() + (in.size() - remain), remain, &len, &remain);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(c.seqGet(), 2);
    EXPECT_EQ(remain, 0);

    // An empty input changes nothing, also in the middle of a frame.
    usbFrame d;
    d.frameParse(a.data(), 4, &len, &remain);
    // Four bytes of a leave the codec in state 4. An empty or null input keeps that state, and the
    // remaining bytes still complete the frame.
    EXPECT_EQ(d.parseState(), 4);
    EXPECT_EQ(d.frameParse(nullptr, 0, &len, &remain), nullptr);
    EXPECT_EQ(d.parseState(), 4);
    EXPECT_NE(d.frameParse(a.data() + 4, uint16_t(a.size() - 4), &len, &remain), nullptr);
}

TEST(UsbFrame, FrameGetNeverReachesPastTheBuffer)
{
    // A partial frame whose length field claims more than the buffer holds.
    usbFrame c;
    // The length field 0xFFFF claims far more payload than the codec's buffer can hold.
    const Bytes head{0xFA, 0xD6, 0x5A, 0, 0, 11, 0xFF, 0xFF};
    uint16_t len = 0, remain = 0;
    c.frameParse(head.data(), uint16_t(head.size()), &len, &remain);
    uint16_t n = 0;
    c.frameGet(&n);
    EXPECT_LE(n, usbFrame::kBufferSize);
    c.payloadGet(&n);
    // The payload length plus the 8 header bytes also stays within the buffer.
    EXPECT_LE(n + 8, usbFrame::kBufferSize);
}

TEST(UsbTagList, WalksEntriesAndStopsAtOneThatRunsPastTheData)
{
    struct Case {
        const char *what;
        Bytes data;
        std::vector<std::pair<int, Bytes>> entries;
    };
    // Tag list: a count byte, then per entry one tag byte, a 16-bit little-endian length and the
    // value. walk returns the number of entries it visited.
    const Case cases[] = {
        {"two entries", {2, 0, 2, 0, 0xAA, 0xBB, 7, 1, 0, 0xCC}, {{0, {0xAA, 0xBB}}, {7, {0xCC}}}},
        {"an entry of length 0", {1, 5, 0, 0}, {{5, {}}}},
        {"count 0", {0, 1, 2, 3}, {}},
        {"count above the entries present", {3, 0, 1, 0, 0x11}, {{0, {0x11}}}},
        {"value runs past the end", {2, 0, 1, 0, 0x11, 0, 4, 0, 0x01, 0x02, 0x03}, {{0, {0x11}}}},
        {"header cut", {2, 0, 1, 0, 0x11, 0, 4}, {{0, {0x11}}}},
        {"nothing", {}, {}},
    };
    for (const Case &k : cases) {
        std::vector<std::pair<int, Bytes>> got;
        const int n = usbTagList::walk(k.data.data(), int(k.data.size()), [&](const usbTagList::Entry &e) {
            got.push_back({e.tag, Bytes(e.value, e.value + e.len)});
        });
        EXPECT_EQ(n, int(k.entries.size())) << k.what;
        EXPECT_EQ(got, k.entries) << k.what;
    }
    uint8_t out[8] = {};
    const uint8_t v[2] = {0x34, 0x12};
    // put writes one entry without the count byte, tag then length then value, and returns 3 plus
    // the value length.
    EXPECT_EQ(usbTagList::put(out, 1, v, 2), 5);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{1, 2, 0, 0x34, 0x12}));
}
