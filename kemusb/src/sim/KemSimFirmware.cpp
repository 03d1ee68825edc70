/*
 * Simulates the firmware-update target. It turns the host's byte stream into checksummed frames,
 * answers each one, and keeps the image sent so far. receive gathers bytes in acc_, scans for the
 * FA D6 5A header, checks the length and sum, and hands a copy of each whole frame to handle.
 * handle decodes the tag list and acts on the command. Start sets started_, imageSize_ and next_,
 * and each data packet must then carry index next_ to be stored. answer builds every reply and
 * applies the reply faults; reset drops the update state but keeps faults and stats.
 */
#include "kemusb/src/sim/KemSimFirmware.h"

#include "platform/PlatBytes.h"

#include <cstring>

namespace kemusb::sim {

namespace {

// A frame longer than this is not one the host would send (a data packet of
// 4096 bytes is 4117); its header is taken for noise.
constexpr size_t kLongestFrame = 8192;

enum : uint8_t {
    kVersion = 1,
    kStart = 10,
    kPacket = 11,
    kReplyCommand = 0xFF,
};

enum : uint8_t {
    kOk = 0,
    kRefused = 1,
    kNotStarted = 2,
    kTooLong = 3,
    kOutOfOrder = 4,
};

// The entries of a tag list that lie whole inside [p, p + n).
struct TagEntry {
    uint8_t tag;
    const uint8_t *value;
    size_t len;
};

// Reads the count byte, then entries of tag, u16 length and value; it stops at the first entry
// that would run past n. For example, with n 5, count 1 and length 4, the entry needs 8 bytes, so
// none is returned.
std::vector<TagEntry> tagEntries(const uint8_t *p, size_t n)
{
    std::vector<TagEntry> out;
    if (n == 0)
        return out;
    size_t off = 1;
    for (unsigned k = 0; k < p[0]; ++k) {
        if (off + 3 > n)
            break;
        const size_t len = plat::le16(p + off + 1);
        if (off + 3 + len > n)
            break;
        out.push_back({p[off], p + off + 3, len});
        off += 3 + len;
    }
    return out;
}

// The caller writes the count byte first, as data{1} does; the length keeps only its low 16 bits.
void appendEntry(std::vector<uint8_t> &out, uint8_t tag, const uint8_t *value, size_t len)
{
    out.push_back(tag);
    out.push_back(uint8_t(len));
    out.push_back(uint8_t(len >> 8));
    out.insert(out.end(), value, value + len);
}

} // namespace

// Any partial frame is dropped; leaving update mode cancels the update but keeps image_ for
// inspection.
void SimFirmTarget::requestMode(bool on)
{
    updateMode_ = on;
    acc_.clear();
    if (!on)
        started_ = false;
}

// resets is counted so that receive can tell that a handled frame reset the target.
void SimFirmTarget::reset()
{
    updateMode_ = false;
    started_ = false;
    image_.clear();
    imageSize_ = 0;
    next_ = 0;
    acc_.clear();
    ++stats_.resets;
}

void SimFirmTarget::receive(const uint8_t *data, size_t len, std::vector<Reply> &out)
{
    acc_.insert(acc_.end(), data, data + len);
    size_t pos = 0;
    while (pos < acc_.size()) {
        if (acc_[pos] != 0xFA) {
            ++pos;
            continue;
        }
        const size_t have = acc_.size() - pos;
        // Only bytes already present are checked, so a header cut at the end of acc_ waits for
        // more input instead of being skipped.
        if (have >= 2 && acc_[pos + 1] != 0xD6) {
            ++pos;
            continue;
        }
        if (have >= 3 && acc_[pos + 2] != 0x5A) {
            ++pos;
            continue;
        }
        // Eight bytes cover the header, sequence, command and length field.
        if (have < 8)
            break;
        const size_t payload = plat::le16(&acc_[pos + 6]);
        // Header 3 + seq 2 + cmd 1 + length 2 + sum 2; an empty payload gives a 10-byte frame.
        const size_t total = payload + 10;
        if (total > kLongestFrame) {
            // Skipping one byte lets a real header inside the rejected bytes still be found.
            ++pos;
            continue;
        }
        if (have < total)
            break;
        unsigned sum = 0;
        // Sums seq, cmd, L and payload, which is offsets 3 to 8 + payload.
        for (size_t i = pos + 3; i < pos + 8 + payload; ++i)
            sum += acc_[i];
        if (uint16_t(sum) != plat::le16(&acc_[pos + 8 + payload])) {
            ++stats_.badSums;
            ++pos;
            continue;
        }
        ++stats_.frames;
        // Handling may reset the target, which empties acc_: work on a copy.
        const std::vector<uint8_t> frame(acc_.begin() + long(pos), acc_.begin() + long(pos + total));
        pos += total;
        const size_t before = stats_.resets;
        handle(frame.data(), frame.size(), out);
        // reset cleared acc_, so pos no longer indexes it and the erase below must not run.
        if (stats_.resets != before)
            return;
    }
    // The unconsumed tail, including any partial frame, stays for the next call.
    acc_.erase(acc_.begin(), acc_.begin() + long(pos));
}

void SimFirmTarget::answer(uint16_t seq, uint8_t cmd, uint8_t status, const std::vector<uint8_t> &data,
                           std::vector<Reply> &out)
{
    // Reply faults apply only once faults_.after has counted down to 0; before that each reply
    // lowers it.
    const bool faulty = faults_.after <= 0;
    if (!faulty)
        --faults_.after;
    // A silenced reply uses up no badSum or late fault.
    if (faulty && faults_.silent > 0) {
        --faults_.silent;
        return;
    }
    Reply r;
    std::vector<uint8_t> &f = r.frame;
    // L counts the answered command and status bytes ahead of the data.
    const size_t payload = data.size() + 2;
    f = {0xFA, 0xD6, 0x5A, uint8_t(seq), uint8_t(seq >> 8), kReplyCommand, uint8_t(payload), uint8_t(payload >> 8),
         cmd, status};
    f.insert(f.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (size_t i = 3; i < f.size(); ++i)
        sum += f[i];
    if (faulty && faults_.badSum > 0) {
        --faults_.badSum;
        ++sum;
    }
    f.push_back(uint8_t(sum));
    f.push_back(uint8_t(sum >> 8));
    if (faulty && faults_.late > 0) {
        --faults_.late;
        r.delayMs = faults_.lateMs;
    }
    out.push_back(std::move(r));
}

void SimFirmTarget::answerLate(uint16_t seq, uint8_t cmd, uint8_t status, const std::vector<uint8_t> &data,
                               uint32_t lateMs, std::vector<Reply> &out)
{
    const size_t before = out.size();
    answer(seq, cmd, status, data, out);
    // Only a reply that was actually produced is delayed, and it keeps the larger of the two
    // delays.
    if (out.size() > before && lateMs > out.back().delayMs)
        out.back().delayMs = lateMs;
}

void SimFirmTarget::handle(const uint8_t *f, size_t total, std::vector<Reply> &out)
{
    const uint16_t seq = plat::le16(f + 3);
    const uint8_t cmd = f[5];
    const uint8_t *payload = f + 8;
    // receive guarantees total >= 10.
    const size_t len = total - 10;
    const std::vector<TagEntry> entries = tagEntries(payload, len);
    switch (cmd) {
    case kVersion: {
        uint8_t v[4] = {uint8_t(hw_), uint8_t(hw_ >> 8), uint8_t(fw_), uint8_t(fw_ >> 8)};
        std::vector<uint8_t> data{1};
        appendEntry(data, 0, v, 4);
        answer(seq, cmd, kOk, data, out);
        return;
    }
    case kStart: {
        bool sized = false;
        uint32_t size = 0;
        uint8_t config[sizeof config_] = {};
        for (const TagEntry &e : entries) {
            // A size entry that is not exactly 4 bytes is ignored; later entries override earlier
            // ones.
            if (e.tag == 0 && e.len == 4) {
                size = plat::le32(e.value);
                sized = true;
            } else if (e.tag == 1) {
                // A shorter configuration is zero-filled; a longer one is cut to 16 bytes.
                std::memset(config, 0, sizeof config);
                std::memcpy(config, e.value, e.len < sizeof config ? e.len : sizeof config);
            }
        }
        // A refused start leaves the running update untouched.
        if (!sized) {
            answer(seq, cmd, kRefused, {}, out);
            return;
        }
        // An accepted start drops any earlier image and expects packet 0 next.
        std::memcpy(config_, config, sizeof config_);
        started_ = true;
        imageSize_ = size;
        image_.clear();
        next_ = 0;
        ++stats_.starts;
        uint8_t ps[4] = {uint8_t(packetSize_), uint8_t(packetSize_ >> 8), uint8_t(packetSize_ >> 16),
                         uint8_t(packetSize_ >> 24)};
        std::vector<uint8_t> data{1};
        appendEntry(data, 0, ps, 4);
        answer(seq, cmd, kOk, data, out);
        return;
    }
    case kPacket: {
        if (!started_) {
            answer(seq, cmd, kNotStarted, {}, out);
            return;
        }
        const TagEntry *index = nullptr;
        const TagEntry *bytes = nullptr;
        for (const TagEntry &e : entries) {
            if (e.tag == 0 && e.len == 4)
                index = &e;
            else if (e.tag == 1)
                bytes = &e;
        }
        if (!index || !bytes) {
            answer(seq, cmd, kRefused, {}, out);
            return;
        }
        // This fault is spent on any packet with both tags, repeats included, before its index is
        // looked at.
        if (faults_.refuse > 0) {
            --faults_.refuse;
            ++stats_.refused;
            answer(seq, cmd, kRefused, {}, out);
            return;
        }
        const uint32_t i = plat::le32(index->value);
        // A fault tied to the first try of this index.
        PacketFault pf;
        bool tied = false;
        // Packet faults fire only on the expected index and are erased, so a retry of that index
        // is handled normally.
        if (i == next_) {
            for (size_t k = 0; k < packetFaults_.size(); ++k) {
                if (packetFaults_[k].index == i) {
                    pf = packetFaults_[k];
                    packetFaults_.erase(packetFaults_.begin() + long(k));
                    tied = true;
                    break;
                }
            }
        }
        // No answer is sent; the model learns of the unplug through takePullOut.
        if (tied && pf.unplug) {
            reset();
            pullOut_ = true;
            return;
        }
        // Nothing is stored and next_ stays put, so the host sees an answer that names the wrong
        // index.
        if (tied && pf.misnumber != 0) {
            const uint32_t named = i + uint32_t(pf.misnumber);
            const uint8_t v[4] = {uint8_t(named), uint8_t(named >> 8), uint8_t(named >> 16), uint8_t(named >> 24)};
            std::vector<uint8_t> data{1};
            appendEntry(data, 0, v, 4);
            answer(seq, cmd, kOk, data, out);
            return;
        }
        if (tied && pf.refuse) {
            ++stats_.refused;
            answerLate(seq, cmd, kRefused, {}, pf.lateMs, out);
            return;
        }
        // With next_ 3, index 2 is acknowledged again but not stored.
        if (next_ > 0 && i == next_ - 1) {
            // The host did not hear our answer and sends it again.
            ++stats_.repeats;
            answer(seq, cmd, kOk, {}, out);
            return;
        }
        if (i != next_) {
            answer(seq, cmd, kOutOfOrder, {}, out);
            return;
        }
        // The packet is too long when it exceeds the packet size or overruns the announced size.
        // With a size of 1500 and 1024 bytes stored, a second 1024 bytes gives 2048 > 1500 and is
        // refused.
        if (bytes->len > packetSize_ || image_.size() + bytes->len > imageSize_) {
            answer(seq, cmd, kTooLong, {}, out);
            return;
        }
        image_.insert(image_.end(), bytes->value, bytes->value + bytes->len);
        ++next_;
        ++stats_.packets;
        // The packet is stored before the reset and is not answered. Setting resetAfter to -1
        // keeps the countdown from firing again.
        if ((faults_.resetAfter > 0 && --faults_.resetAfter == 0) || (tied && pf.reset)) {
            if (!(tied && pf.reset))
                faults_.resetAfter = -1;
            reset();
            return;
        }
        if (tied)
            answerLate(seq, cmd, kOk, {}, pf.lateMs, out);
        else
            answer(seq, cmd, kOk, {}, out);
        return;
    }
    default:
        // Any command other than 1, 10 or 11 is refused.
        answer(seq, cmd, kRefused, {}, out);
        return;
    }
}

} // namespace kemusb::sim
