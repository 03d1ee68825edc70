/*
 * Drives a CAN FD adapter over USB. Commands go through exchange, which serialises them on
 * cmdMutex_ and waits for a reply. A device thread reads the stream pipe in deviceThreadRead and
 * feeds parser_, whose sink fills each channel's classic and FD queues under bufMutex_. Receive
 * and ReceiveFD drain those queues and wait on bufCv_. Transmit and TransmitFD send batches on
 * their own pipe under txMutex_. Open must succeed first, and Close resets only channels that
 * InitCAN marked initialised. SetValue keeps per-channel timing and filter settings that InitCAN
 * and the filter commands use.
 */
#include "kemusb/src/devices/QDeviceUsbCanFd2.h"

#include "kemusb/src/devices/BestEffort.h"
#include "kemusb/src/devices/CommandExchange.h"

#include "platform/PlatSpin.h"
#include "platform/PlatThread.h"
#include "platform/PlatTicks.h"

#include <chrono>
#include <cstring>

namespace kemusb {

using fd::Bytes;

namespace {

// Bounds by kMaxChannels, the size of ch_, not by the model's channel count; SetValue passes
// channels_ to parseSettingPath instead.
bool channelOk(uint32_t channel) { return channel < uint32_t(QDeviceUsbCanFd2::kMaxChannels); }

// Has waitMs (0xFFFFFFFF: never) passed since start?
bool waited(uint32_t start, int32_t waitMs)
{
    if (waitMs == -1)
        return false;
    // The subtraction is unsigned, so a tick counter that wrapped between start and now still
    // gives the elapsed time: start 0xFFFFFFF0 and now 0x10 give 0x20.
    return plat::GetTickCount() - start >= uint32_t(waitMs);
}

} // namespace

QDeviceUsbCanFd2::QDeviceUsbCanFd2() : thread_(this, 0)
{
    for (int i = 0; i < kMaxChannels; ++i)
        ch_[i].handle = OcanChannelHandle{uint32_t(i), this};
}

QDeviceUsbCanFd2::~QDeviceUsbCanFd2()
{
    Close();
    // stop is called again here because Close returns at once without stopping the thread when the
    // adapter is not open.
    thread_.stop();
}

uint32_t QDeviceUsbCanFd2::Open(uint32_t devType, uint32_t devIndex)
{
    // A second Open reports success without reopening, whatever type or index it names.
    if (open_)
        return 1;
    const AdapterModel *m = modelForType(devType);
    if (!m || m->family != AdapterFamily::CanFd)
        return 0;
    this->devType = devType;
    this->devIndex = devIndex;
    // Channel count and clock come from the model. The clock goes into every init command and
    // every timing computation in SetValue.
    channels_ = m->channels;
    clock_ = m->clockMHz;
    if (!usb_.open(m->vid, m->pid, devIndex))
        return 0;
    // The firmware version decides whether transmits wait for their
    // acknowledgements: only a reply that answers its query is taken.
    if (!queryVersion(fd::cmdHardwareVersion(), &hw_) || !queryVersion(fd::cmdFirmwareVersion(), &fw_)) {
        usb_.close();
        return 0;
    }
    {
        // Queues and per-channel state from an earlier session are cleared under bufMutex_. Custom
        // timing is forgotten too, so SetValue calls must follow Open.
        std::lock_guard<std::mutex> g(bufMutex_);
        parser_.clear();
        for (Channel &c : ch_) {
            c.custom = false;
            c.initialised = false;
            c.filterState = 0;
            c.rx.clear();
            c.rxFd.clear();
        }
    }
    thread_.start(plat::THREAD_PRIORITY_HIGHEST);
    // open_ turns true only once the reader runs, so calls gated on open_ never see an open
    // adapter without it.
    open_ = true;
    return 1;
}

uint32_t QDeviceUsbCanFd2::Close()
{
    if (!open_)
        return 1;
    for (int i = 0; i < kMaxChannels; ++i) {
        if (!ch_[i].initialised)
            continue;
        // The reset runs inside bestEffort and its reply is not checked. The queues are cleared
        // and the channel unmarked either way.
        bestEffort([&] {
            uint8_t r[kCommandReplyRead];
            size_t n = 0;
            exchange(fd::cmdResetChannel(i), fd::kReplyMs, r, &n);
        });
        std::lock_guard<std::mutex> g(bufMutex_);
        ch_[i].rx.clear();
        ch_[i].rxFd.clear();
        ch_[i].initialised = false;
    }
    // The thread is stopped before the USB closes, so no stream read runs on the closed device.
    thread_.stop();
    usb_.close();
    {
        std::lock_guard<std::mutex> g(bufMutex_);
        // open_ is cleared under bufMutex_ and bufCv_ notified after. A receive waiting in
        // takeFrames sees !open_ on waking and returns.
        open_ = false;
    }
    bufCv_.notify_all(); // a waiting receive gives up
    return 1;
}

bool QDeviceUsbCanFd2::exchange(const Bytes &req, uint32_t timeoutMs, uint8_t *reply, size_t *n)
{
    // cmdMutex_ keeps one exchange at a time on the command pipes, as commandExchange requires;
    // otherwise one caller could read another's reply.
    std::lock_guard<std::mutex> g(cmdMutex_);
    return commandExchange(usb_, req, fd::kEpCmdOut, fd::kEpCmdIn, timeoutMs, reply, n);
}

bool QDeviceUsbCanFd2::queryVersion(const Bytes &req, uint16_t *version)
{
    uint8_t r[kCommandReplyRead];
    size_t n = 0;
    // A reply counts only if parseVersionReply ties it to this request.
    return exchange(req, fd::kReplyMs, r, &n) && fd::parseVersionReply(req, r, n, version);
}

uint32_t QDeviceUsbCanFd2::ReadBoardInfo(uint32_t, OCAN_DEVICE_INFO *info)
{
    if (!open_ || !info)
        return 0;
    uint8_t r[kCommandReplyRead];
    size_t n = 0;
    uint16_t hw = 0, fw = 0;
    uint8_t count = 0;
    // The versions are queried again rather than taken from hw_ and fw_, so an adapter that no
    // longer answers makes this call fail.
    if (!queryVersion(fd::cmdHardwareVersion(), &hw) || !queryVersion(fd::cmdFirmwareVersion(), &fw))
        return 0;
    const Bytes countReq = fd::cmdChannelCount();
    if (!exchange(countReq, fd::kReplyMs, r, &n) || !fd::parseChannelCountReply(countReq, r, n, &count))
        return 0;
    info->HwVersion = hw;
    info->FwVersion = fw;
    info->InVersion = 0x0100;
    info->CanNum = count;
    return 1;
}

uint32_t QDeviceUsbCanFd2::GetDeviceInf(OCAN_DEVICE_INFO *info) { return fixedDeviceInfo(info); }

OcanChannelHandle *QDeviceUsbCanFd2::InitCAN(uint32_t channel, const OCAN_INIT_CONFIG *init)
{
    if (!open_ || !channelOk(channel) || !init || init->CanType == 0)
        return nullptr;
    Channel &c = ch_[channel];
    // Words set through SetValue override the timing words of init; the mode always comes from
    // init.
    const uint32_t arb = c.custom ? c.arbWord : init->fd.ArbTiming;
    const uint32_t data = c.custom ? c.dataWord : init->fd.DataTiming;
    c.mode = init->fd.Mode;
    uint8_t r[kCommandReplyRead];
    size_t n = 0;
    // kInitReplyMs bounds this wait. The channel is marked initialised only when initReplyOk
    // accepts the reply.
    if (!exchange(fd::cmdInitChannel(int(channel), c.standard, c.mode, clock_, arb, data), fd::kInitReplyMs, r,
                  &n) ||
        !fd::initReplyOk(r, n))
        return nullptr;
    c.initialised = true;
    return &c.handle;
}

uint32_t QDeviceUsbCanFd2::StartCAN(uint32_t channel)
{
    if (!open_ || !channelOk(channel))
        return 0;
    uint8_t r[kCommandReplyRead];
    size_t n = 0;
    return exchange(fd::cmdStartChannel(int(channel)), fd::kReplyMs, r, &n) && fd::startReplyOk(r, n) ? 1 : 0;
}

uint32_t QDeviceUsbCanFd2::ResetCAN(uint32_t channel)
{
    if (!channelOk(channel))
        return 0;
    // The reset command goes only to a channel InitCAN set up. Its result is not checked, and the
    // buffers are cleared either way.
    if (open_ && ch_[channel].initialised) {
        uint8_t r[kCommandReplyRead];
        size_t n = 0;
        exchange(fd::cmdResetChannel(int(channel)), fd::kReplyMs, r, &n);
        ch_[channel].initialised = false;
    }
    return ClearBuffer(channel);
}

uint32_t QDeviceUsbCanFd2::ClearBuffer(uint32_t channel)
{
    if (!channelOk(channel))
        return 0;
    std::unique_lock<std::mutex> g = lockBuffers();
    ch_[channel].rx.clear();
    ch_[channel].rxFd.clear();
    // parser_ is shared by all channels, so clearing one channel also drops any part-parsed stream
    // data of the others.
    parser_.clear();
    return 1;
}

uint32_t QDeviceUsbCanFd2::GetReceiveNum(uint32_t channel, uint8_t kind)
{
    if (!channelOk(channel))
        return 0;
    std::unique_lock<std::mutex> g = lockBuffers();
    return countByKind(ch_[channel].rx.size(), ch_[channel].rxFd.size(), kind);
}

std::unique_lock<std::mutex> QDeviceUsbCanFd2::lockBuffers() { return plat::lockSpinningFirst(bufMutex_, 200); }

template<class Rec>
uint32_t QDeviceUsbCanFd2::takeFrames(uint32_t channel, Rec *out, uint32_t count, int32_t waitMs,
                                      FrameFifo<Rec> Channel::*queue)
{
    if (!channelOk(channel) || !out || count == 0)
        return 0;
    // queue is a pointer to member selecting rx or rxFd, so one body serves both frame kinds.
    FrameFifo<Rec> &q = ch_[channel].*queue;
    // A poll that would not wait on an empty buffer needs no lock: the count
    // is published after every change, and a frame that lands just after
    // this look is taken by the next poll, as it would be after the lock.
    if (waitMs == 0 && q.waiting() == 0)
        return 0;
    const uint32_t start = plat::GetTickCount();
    std::unique_lock<std::mutex> g = lockBuffers();
    for (;;) {
        // Frames at hand return at once, even fewer than count; only an empty queue makes the call
        // wait.
        const uint32_t n = uint32_t(q.take(out, count));
        if (n > 0 || waitMs == 0 || !open_ || waited(start, waitMs))
            return n;
        // The device thread wakes us when frames come; the slice keeps the
        // time-out on the tick source (which tests may drive).
        ++waiters_;
        bufCv_.wait_for(g, std::chrono::milliseconds(1));
        --waiters_;
    }
}

uint32_t QDeviceUsbCanFd2::Receive(uint32_t channel, OCAN_CAN_RX *frames, uint32_t count, int32_t waitMs)
{
    return takeFrames(channel, frames, count, waitMs, &Channel::rx);
}

uint32_t QDeviceUsbCanFd2::ReceiveFD(uint32_t channel, OCAN_CANFD_RX *frames, uint32_t count, int32_t waitMs)
{
    return takeFrames(channel, frames, count, waitMs, &Channel::rxFd);
}

ReadTurn QDeviceUsbCanFd2::deviceThreadRead(int)
{
    plat::UsbStatus st = plat::UsbStatus::Ok;
    const uint32_t got = usb_.read(readBuf_, sizeof readBuf_, fd::kEpStreamIn, &st);
    // A read that brought nothing on a time-out is Nothing and the thread goes on; only an Error
    // status is Failed.
    if (got == 0)
        return st == plat::UsbStatus::Error ? ReadTurn::Failed : ReadTurn::Nothing;
    {
        std::unique_lock<std::mutex> g = lockBuffers();
        Sink sink(*this);
        // The sink fills channel queues during feed. Feeding under bufMutex_ keeps receivers from
        // seeing a queue half filled.
        parser_.feed(readBuf_, got, sink);
        // Waiting receives are woken at once after a quiet spell, and at
        // most once a millisecond while frames stream in (they also look
        // again every millisecond on their own): a wake per read would cost
        // more than the frames it hands over.
        if (waiters_ == 0)
            return ReadTurn::Data;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastWake_ < std::chrono::milliseconds(1))
            return ReadTurn::Data;
        lastWake_ = now;
    }
    // The notify comes after the lock is released, so woken receivers do not block on it at once.
    bufCv_.notify_all();
    return ReadTurn::Data;
}

uint64_t QDeviceUsbCanFd2::skippedStreamBytes()
{
    // The lock keeps this read from racing with feed on the device thread.
    std::lock_guard<std::mutex> g(bufMutex_);
    return parser_.skippedBytes();
}

bool QDeviceUsbCanFd2::ownsHandle(const OcanChannelHandle *h) const
{
    for (const Channel &c : ch_)
        if (h == &c.handle)
            return true;
    return false;
}

template<class Rec>
uint32_t QDeviceUsbCanFd2::sendBatches(uint32_t channel, const Rec *frames, uint32_t count,
                                       Bytes (*build)(int, const Rec *, int))
{
    if (!open_ || !channelOk(channel) || !frames)
        return 0;
    // txMutex_ keeps batches of two callers from interleaving on the transmit pipe and its
    // acknowledgements.
    std::lock_guard<std::mutex> g(txMutex_);
    uint32_t sent = 0;
    while (sent < count) {
        // At most kTxBatch frames go in one packet, and the last packet takes the remainder.
        const int n = int(count - sent < uint32_t(fd::kTxBatch) ? count - sent : fd::kTxBatch);
        const Bytes pkt = build(int(channel), frames + sent, n);
        if (usb_.write(pkt.data(), uint32_t(pkt.size()), fd::kEpTxOut) != pkt.size())
            break;
        // Only firmware below kFirmwareNoTxAck acknowledges each batch; with newer firmware the
        // next batch is written right after the last.
        if (fw_ < fd::kFirmwareNoTxAck) {
            const uint32_t start = plat::GetTickCount();
            uint8_t r[kCommandReplyRead];
            bool acked = false;
            do {
                // readReply pauses after a read that failed at once. The wait ends on an
                // acknowledgement, the adapter leaving, or kReplyMs passing.
                const uint32_t got = readReply(usb_, r, sizeof r, fd::kEpTxIn);
                acked = fd::txAckOk(r, got);
            } while (!acked && !usb_.gone() && plat::GetTickCount() - start < fd::kReplyMs);
            if (!acked) {
                // Taken whole by an adapter that then left the host before
                // it answered: the answer was lost, the frames went out.
                if (usb_.gone())
                    sent += uint32_t(n);
                // With no acknowledgement and the adapter still present, the batch is not counted,
                // so the return is the frames of the batches before it.
                break;
            }
        }
        sent += uint32_t(n);
    }
    // The count grows by whole batches only: a failed write leaves its whole batch out.
    return sent;
}

uint32_t QDeviceUsbCanFd2::Transmit(uint32_t channel, const OCAN_CAN_TX *frames, uint32_t count)
{
    return sendBatches(channel, frames, count, &fd::txPacket);
}

uint32_t QDeviceUsbCanFd2::TransmitFD(uint32_t channel, const OCAN_CANFD_TX *frames, uint32_t count)
{
    return sendBatches(channel, frames, count, &fd::txPacketFd);
}

bool QDeviceUsbCanFd2::sendFilterCommand(const Bytes &req)
{
    uint8_t r[kCommandReplyRead];
    size_t n = 0;
    return exchange(req, fd::kReplyMs, r, &n) && fd::filterReplyOk(r, n);
}

uint32_t QDeviceUsbCanFd2::SetValue(const char *path, const char *value)
{
    // Timing settings are only stored and take effect at the next InitCAN. Filter commands go to
    // the adapter at once.
    const fd::SettingPath p = fd::parseSettingPath(path, channels_);
    if (p.key == fd::SettingKey::None || !open_)
        return 0;
    Channel &c = ch_[p.channel];
    switch (p.key) {
    case fd::SettingKey::Standard:
        // Any nonzero number selects 1.
        c.standard = fd::parseDecimal(value) != 0 ? 1 : 0;
        return 1;
    case fd::SettingKey::ArbRate: {
        uint32_t w = 0;
        // A rate for which no timing word can be built at this clock is refused, and the earlier
        // words stay.
        if (!fd::arbTimingFor(fd::parseDecimal(value), clock_, &w))
            return 0;
        c.arbWord = w;
        c.custom = true;
        return 1;
    }
    case fd::SettingKey::DataRate: {
        uint32_t w = 0;
        if (!fd::dataTimingFor(fd::parseDecimal(value), clock_, &w))
            return 0;
        c.dataWord = w;
        c.custom = true;
        return 1;
    }
    case fd::SettingKey::CustomTiming: {
        uint32_t a = 0, d = 0;
        if (!fd::parseCustomTiming(value, &a, &d))
            return 0;
        c.arbWord = a;
        c.dataWord = d;
        c.custom = true;
        return 1;
    }
    // Filters follow a sequence. FilterMode sets filterState to 1, FilterStart to 2, and FilterEnd
    // sends the range and returns to 1. Clear and Ack set it to 0, so a start or end out of order
    // is refused.
    case fd::SettingKey::FilterClear:
        c.filterState = 0;
        return sendFilterCommand(fd::cmdFilterClear(p.channel)) ? 1 : 0;
    case fd::SettingKey::FilterAck:
        c.filterState = 0;
        return sendFilterCommand(fd::cmdFilterAck(p.channel)) ? 1 : 0;
    case fd::SettingKey::FilterMode: {
        const uint32_t m = fd::parseDecimal(value);
        c.filterState = 1;
        // Modes 0 and 1 are only kept for the range commands. Any other value selects mode 2,
        // which the adapter is told of at once.
        if (m == 0 || m == 1) {
            c.filterMode = int(m);
            return 1;
        }
        c.filterMode = 2;
        // A reply of three bytes or more with status 0 is enough here.
        uint8_t r[kCommandReplyRead];
        size_t n = 0;
        return exchange(fd::cmdFilterMode2(p.channel), fd::kReplyMs, r, &n) && n >= 4 && r[3] == 0 ? 1 : 0;
    }
    case fd::SettingKey::FilterStart:
        if (c.filterState != 1)
            return 0;
        // The start is only stored; nothing is sent until FilterEnd.
        c.filterStart = fd::parseHex0x(value);
        c.filterState = 2;
        return 1;
    case fd::SettingKey::FilterEnd:
        if (c.filterState != 2)
            return 0;
        c.filterState = 1; // the next range may follow with its own start
        return sendFilterCommand(
                   fd::cmdFilterRange(p.channel, c.filterMode, c.filterStart, fd::parseHex0x(value)))
                   ? 1
                   : 0;
    case fd::SettingKey::None:
        break;
    }
    return 0;
}

bool QDeviceUsbCanFd2::customTiming(int channel, uint32_t *arb, uint32_t *data) const
{
    // Gives the words SetValue stored, or false when the channel has none; `arb` and `data` stay
    // untouched then.
    if (channel < 0 || channel >= kMaxChannels || !ch_[channel].custom)
        return false;
    *arb = ch_[channel].arbWord;
    *data = ch_[channel].dataWord;
    return true;
}

uint32_t QDeviceUsbCanFd2::statusWord(uint32_t channel, bool *ok)
{
    *ok = false;
    if (!open_ || !channelOk(channel))
        return 0;
    uint8_t r[kCommandReplyRead];
    size_t n = 0;
    uint32_t st = 0;
    // `*ok` is set only when the status reply parsed, so a status word of 0 can be told from a
    // failed query.
    if (!exchange(fd::cmdChannelStatus(int(channel)), fd::kReplyMs, r, &n) || !fd::parseStatusReply(r, n, &st))
        return 0;
    *ok = true;
    return st;
}

uint32_t QDeviceUsbCanFd2::ReadChannelErrInfo(uint32_t channel, OCAN_ERR_INFO *info)
{
    if (!info)
        return 0;
    bool ok = false;
    const uint32_t st = statusWord(channel, &ok);
    if (!ok)
        return 0;
    std::memset(info, 0, sizeof *info);
    uint8_t *b = reinterpret_cast<uint8_t *>(info);
    // Status bits map onto ErrCode. Bit 0x01 maps to 0x02, bit 0x02 to 0x04 with byte 4 set, bit
    // 0x04 to 0x20, and any of 0x70 to 0x08 with byte 7 set. For example, st 0x13 gives ErrCode
    // 0x0E with bytes 4 and 7 at 1.
    if (st & 0x01)
        info->ErrCode |= 0x02;
    if (st & 0x02) {
        info->ErrCode |= 0x04;
        b[4] = 1;
    }
    if (st & 0x04)
        info->ErrCode |= 0x20;
    if (st & 0x70) {
        info->ErrCode |= 0x08;
        b[7] = 1;
    }
    return 1;
}

uint32_t QDeviceUsbCanFd2::ReadChannelStatus(uint32_t channel, OCAN_CAN_STATUS *status)
{
    if (!status)
        return 0;
    bool ok = false;
    const uint32_t st = statusWord(channel, &ok);
    if (!ok)
        return 0;
    uint8_t *b = reinterpret_cast<uint8_t *>(status);
    // Only the first 12 bytes are written. Byte 4 takes the status bits 0x70, and bytes 6 and 7
    // take its top two bytes: st 0x12345678 gives 0x12 and 0x34.
    std::memset(b, 0, 12);
    b[4] = uint8_t(st & 0x70);
    b[5] = 0x60;
    b[6] = uint8_t(st >> 24);
    b[7] = uint8_t(st >> 16);
    return 1;
}

uint32_t QDeviceUsbCanFd2::DevDataTransfer(uint8_t *buf, int32_t len)
{
    if (!open_ || !buf || len <= 0)
        return 0;
    const Bytes req = fd::cmdDirectTransfer(buf, len);
    uint8_t r[kCommandReplyRead];
    size_t n = 0;
    // The longer kDirectReplyMs bounds this wait, and the reply must match the request.
    if (!exchange(req, fd::kDirectReplyMs, r, &n) || !fd::replyMatches(req, r, n))
        return 0;
    // replyMatches made sure of more than two bytes: n - 2 cannot wrap.
    std::memcpy(buf, r + 2, n - 2);
    // The reply after its first two bytes was copied into buf, at most kCommandReplyRead minus 2
    // bytes, and that length is returned.
    return uint32_t(n - 2);
}

} // namespace kemusb
