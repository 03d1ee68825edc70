// A stand-in for the adapter library with the KCAN_ entry points the device
// layer binds, whose behaviour the tests set through fake_ controls. Every
// adapter is (type, index); frames pushed into a channel's receive queues
// come out of KCAN_Receive / KCAN_ReceiveFD; transmitted records are logged.

#include <chrono>
#include <cstdint>
#include <thread>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "kemusb/include/kcan_records.h"

// Exported with C linkage and default visibility, so each KCAN_ and fake_ entry point keeps its
// plain name and can be looked up by that name once the library is loaded.
#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

// One transmitted frame. A classic frame is stored by copying its bytes over the start of the CAN
// FD record, and fd tells which layout the record holds; bytes past the classic size stay zero
// because obj is value-initialised.
struct TxRecord {
    bool fd = false;
    KCAN_CANFD_OBJ obj{};
};

// Created on first mention through map operator[], so a query or push on a channel nobody opened
// makes an empty channel with these defaults.
struct Channel {
    std::deque<KCAN_CAN_OBJ> rx;
    std::deque<KCAN_CANFD_OBJ> rxFd;
    std::vector<TxRecord> tx;
    // A classic call logs n and a CAN FD call logs -n, so the list also shows which kind each call
    // was.
    std::vector<int> txCalls; // count of every transmit call
    // For example, with txLimit 3 a call with 5 frames logs all 5 in txCalls, records 3 frames and
    // returns 3.
    int txLimit = -1;         // frames taken per call, -1 all
    KCAN_INIT_CONFIG init{};
    KCAN_INITFD_CONFIG initFd{};
    std::vector<KCAN_FLITER_CONFIG> filters;
    bool started = false;
    // Returned as the third byte of KCAN_DevChStateGet, unless the late-detection mode overrides
    // it.
    uint8_t errorByte = 0;
};

// The results default to 1, the value the entry points report as success; a control can set any
// other value to make that step fail.
struct Adapter {
    bool opened = false;
    uint32_t openResult = 1;
    uint32_t initResult = 1;
    uint32_t startResult = 1;
    uint8_t relayA = 0, relayB = 0;
    uint32_t relayResult = 1;
    bool gone = false; // pulled out: KCAN_DevIsGone says so while it is open
    std::map<int, Channel> channels;
};

// Each control and library entry point takes this one mutex, so calls from a driver thread and
// from the test thread run one at a time.
std::mutex mu;
// Keyed by (device type, index). Reaching an adapter through adapter() inserts it with defaults if
// it is missing.
std::map<std::pair<uint32_t, uint32_t>, Adapter> adapters;
// How often each library entry point was called, by name; read by fake_calls and cleared by
// fake_reset.
std::map<std::string, int> calls;
// Baud detection: frames "arrive" on a channel initialised with one of these pairs.
std::vector<std::pair<int, int>> detectPairs;
// While set, receive counts come from matching the channel's timing against detectPairs, and the
// real queues are not looked at.
bool detectOn = false;
// Late frames: the channel was re-initialised away from a matching timing
// while frames heard under it were still on their way up. They land after
// any clear, for this many receive-count calls; meanwhile the channel state
// shows the error byte of a timing that misses the bus.
int detectLatePolls = 0;
// Set by KCAN_InitCAN from detectLatePolls; each KCAN_GetReceiveNum on a non-matching channel uses
// one.
int lateLeft = 0;
// State queries that go unanswered after every channel init (a reply lost
// on a loaded machine).
int stateLostCalls = 0;
// Re-armed to stateLostCalls by every KCAN_InitCAN; KCAN_InitCANFD does not re-arm it.
int stateLostLeft = 0;
// Read under the lock and slept on outside it by KCAN_Receive.
int receiveDelayUs = 0;
// Frames that reach one channel's queues just after a read of its CAN FD
// queue that gave frames (once): the CAN FD ones, then the classic ones.
struct AfterFdRead {
    // One shot: cleared when it fires, so the stored frames are added to the queues once.
    bool armed = false;
    uint32_t t = 0, i = 0;
    int ch = 0;
    std::vector<KCAN_CANFD_OBJ> fd;
    std::vector<KCAN_CAN_OBJ> classic;
} afterFdRead;

// Compares Timing0 and Timing1 with every pair; an empty list never matches.
bool detectMatches(const KCAN_INIT_CONFIG &init)
{
    for (const auto &p : detectPairs)
        if (init.Timing0 == p.first && init.Timing1 == p.second)
            return true;
    return false;
}

// Callers must hold mu; the map insert is not guarded here.
Adapter &adapter(uint32_t t, uint32_t i) { return adapters[{t, i}]; }
void count(const char *name) { calls[name] += 1; }

} // namespace

// ---- controls ------------------------------------------------------------------

FAKE_API void fake_reset()
{
    // Clears every adapter, count and mode, including an armed after-read injection, so each test
    // starts from defaults.
    std::lock_guard<std::mutex> l(mu);
    adapters.clear();
    calls.clear();
    detectPairs.clear();
    detectOn = false;
    detectLatePolls = 0;
    lateLeft = 0;
    stateLostCalls = 0;
    stateLostLeft = 0;
    receiveDelayUs = 0;
    afterFdRead = AfterFdRead{};
}
// A result other than 1 makes KCAN_OpenDevice return it and leave the adapter closed.
FAKE_API void fake_setOpenResult(uint32_t t, uint32_t i, uint32_t r)
{
    std::lock_guard<std::mutex> l(mu);
    adapter(t, i).openResult = r;
}
FAKE_API void fake_setInitResult(uint32_t t, uint32_t i, uint32_t r)
{
    std::lock_guard<std::mutex> l(mu);
    adapter(t, i).initResult = r;
}
FAKE_API void fake_setStartResult(uint32_t t, uint32_t i, uint32_t r)
{
    std::lock_guard<std::mutex> l(mu);
    adapter(t, i).startResult = r;
}
// Sets the relay bytes and the result KCAN_DevRelayStatusGet returns; KCAN_DevRelayStatusSet
// changes only the bytes.
FAKE_API void fake_setRelay(uint32_t t, uint32_t i, uint8_t a, uint8_t b, uint32_t r)
{
    std::lock_guard<std::mutex> l(mu);
    Adapter &ad = adapter(t, i);
    ad.relayA = a;
    ad.relayB = b;
    ad.relayResult = r;
}
FAKE_API void fake_setTxLimit(uint32_t t, uint32_t i, int ch, int limit)
{
    std::lock_guard<std::mutex> l(mu);
    adapter(t, i).channels[ch].txLimit = limit;
}
// Appends in the given order; KCAN_Receive hands frames out from the front, so they leave in push
// order.
FAKE_API void fake_pushRx(uint32_t t, uint32_t i, int ch, const KCAN_CAN_OBJ *objs, int n)
{
    std::lock_guard<std::mutex> l(mu);
    for (int k = 0; k < n; ++k)
        adapter(t, i).channels[ch].rx.push_back(objs[k]);
}
FAKE_API void fake_pushRxFd(uint32_t t, uint32_t i, int ch, const KCAN_CANFD_OBJ *objs, int n)
{
    std::lock_guard<std::mutex> l(mu);
    for (int k = 0; k < n; ++k)
        adapter(t, i).channels[ch].rxFd.push_back(objs[k]);
}
// Both queues filled at once, as one moment of the bus: the CAN FD frames
// and then the classic ones, none of them seen by a read in between.
FAKE_API void fake_pushRxBoth(uint32_t t, uint32_t i, int ch, const KCAN_CANFD_OBJ *fd, int nf,
                              const KCAN_CAN_OBJ *classic, int nc)
{
    std::lock_guard<std::mutex> l(mu);
    Channel &c = adapter(t, i).channels[ch];
    for (int k = 0; k < nf; ++k)
        c.rxFd.push_back(fd[k]);
    for (int k = 0; k < nc; ++k)
        c.rx.push_back(classic[k]);
}
FAKE_API void fake_pushAfterFdRead(uint32_t t, uint32_t i, int ch, const KCAN_CANFD_OBJ *fd, int nf,
                                   const KCAN_CAN_OBJ *classic, int nc)
{
    // The arrays are copied, so the caller's buffers need not outlive the call; a second call
    // replaces an injection not yet fired.
    std::lock_guard<std::mutex> l(mu);
    afterFdRead.armed = true;
    afterFdRead.t = t;
    afterFdRead.i = i;
    afterFdRead.ch = ch;
    afterFdRead.fd.assign(fd, fd + nf);
    afterFdRead.classic.assign(classic, classic + nc);
}
FAKE_API int fake_txCount(uint32_t t, uint32_t i, int ch)
{
    std::lock_guard<std::mutex> l(mu);
    return int(adapter(t, i).channels[ch].tx.size());
}
// Copies transmitted record k; returns 1 for a CAN FD record, 0 classic, -1 none.
FAKE_API int fake_txGet(uint32_t t, uint32_t i, int ch, int k, KCAN_CANFD_OBJ *out)
{
    std::lock_guard<std::mutex> l(mu);
    auto &tx = adapter(t, i).channels[ch].tx;
    // An out-of-range k returns -1 and leaves out untouched.
    if (k < 0 || k >= int(tx.size()))
        return -1;
    *out = tx[k].obj;
    return tx[k].fd ? 1 : 0;
}
// Sizes of the transmit calls made on a channel, in order.
FAKE_API int fake_txCalls(uint32_t t, uint32_t i, int ch, int *out, int cap)
{
    std::lock_guard<std::mutex> l(mu);
    auto &c = adapter(t, i).channels[ch].txCalls;
    int n = 0;
    for (; n < int(c.size()) && n < cap; ++n)
        out[n] = c[n];
    // Returns the full number of calls even when only cap were copied, so a caller can tell the
    // list was cut.
    return int(c.size());
}
FAKE_API int fake_calls(const char *name)
{
    std::lock_guard<std::mutex> l(mu);
    // find rather than operator[], so asking about a name never called reads 0 without adding it.
    auto it = calls.find(name);
    return it == calls.end() ? 0 : it->second;
}
FAKE_API int fake_isOpen(uint32_t t, uint32_t i)
{
    std::lock_guard<std::mutex> l(mu);
    return adapter(t, i).opened ? 1 : 0;
}
FAKE_API int fake_isStarted(uint32_t t, uint32_t i, int ch)
{
    std::lock_guard<std::mutex> l(mu);
    return adapter(t, i).channels[ch].started ? 1 : 0;
}
FAKE_API void fake_lastInitFd(uint32_t t, uint32_t i, int ch, KCAN_INITFD_CONFIG *out)
{
    std::lock_guard<std::mutex> l(mu);
    *out = adapter(t, i).channels[ch].initFd;
}
FAKE_API void fake_lastInit(uint32_t t, uint32_t i, int ch, KCAN_INIT_CONFIG *out)
{
    std::lock_guard<std::mutex> l(mu);
    *out = adapter(t, i).channels[ch].init;
}
FAKE_API int fake_filters(uint32_t t, uint32_t i, int ch, KCAN_FLITER_CONFIG *out, int cap)
{
    std::lock_guard<std::mutex> l(mu);
    auto &f = adapter(t, i).channels[ch].filters;
    for (int k = 0; k < int(f.size()) && k < cap; ++k)
        out[k] = f[k];
    return int(f.size());
}
FAKE_API void fake_setDetect(const int *pairs, int n)
{
    std::lock_guard<std::mutex> l(mu);
    detectPairs.clear();
    for (int k = 0; k < n; ++k)
        detectPairs.push_back({pairs[2 * k], pairs[2 * k + 1]});
    detectOn = true;
}
FAKE_API void fake_setDetectLate(int polls)
{
    std::lock_guard<std::mutex> l(mu);
    detectLatePolls = polls;
    // Clears any late frames already counting down, so a new setting starts clean.
    lateLeft = 0;
}
FAKE_API void fake_setStateLost(int calls)
{
    std::lock_guard<std::mutex> l(mu);
    stateLostCalls = calls;
    stateLostLeft = 0;
}
// The adapter leaves the host (or comes back): KCAN_DevIsGone answers 1
// while it is open, and its queues give nothing more.
FAKE_API void fake_setGone(uint32_t t, uint32_t i, int gone)
{
    std::lock_guard<std::mutex> l(mu);
    adapter(t, i).gone = gone != 0;
}
// Every classic receive call sleeps this long (a slow driver turn).
FAKE_API void fake_setReceiveDelayUs(int us)
{
    std::lock_guard<std::mutex> l(mu);
    receiveDelayUs = us;
}

// ---- the library -----------------------------------------------------------------

FAKE_API uint32_t KCAN_DevIsGone(uint32_t t, uint32_t i)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_DevIsGone");
    const Adapter &a = adapter(t, i);
    // Gone is reported only while the adapter is open; after KCAN_CloseDevice this returns 0 even
    // if gone is set.
    return a.opened && a.gone ? 1 : 0;
}

FAKE_API uint32_t KCAN_OpenDevice(uint32_t t, uint32_t i)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_OpenDevice");
    Adapter &a = adapter(t, i);
    // The adapter counts as open only when the set result is exactly 1.
    if (a.openResult == 1)
        a.opened = true;
    return a.openResult;
}
FAKE_API uint32_t KCAN_CloseDevice(uint32_t t, uint32_t i)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_CloseDevice");
    Adapter &a = adapter(t, i);
    // Closing stops every channel but keeps its queues, init records, filters and transmit log.
    a.opened = false;
    for (auto &c : a.channels)
        c.second.started = false;
    return 1;
}
FAKE_API uint32_t KCAN_InitCAN(uint32_t t, uint32_t i, uint32_t ch, KCAN_INIT_CONFIG *cfg)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_InitCAN");
    Adapter &a = adapter(t, i);
    // Late frames are armed only when a re-init moves a channel from a matching timing to one that
    // misses. For example, with detectLatePolls 2, the next two receive counts on the new timing
    // return 1; any other re-init sets the count to 0.
    if (detectOn && detectLatePolls > 0)
        lateLeft = detectMatches(a.channels[int(ch)].init) && !detectMatches(*cfg) ? detectLatePolls : 0;
    a.channels[int(ch)].init = *cfg;
    // Each classic init starts a new run of lost state replies.
    stateLostLeft = stateLostCalls;
    return a.initResult;
}
FAKE_API uint32_t KCAN_InitCANFD(uint32_t t, uint32_t i, uint32_t ch, KCAN_INITFD_CONFIG *cfg)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_InitCANFD");
    Adapter &a = adapter(t, i);
    a.channels[int(ch)].initFd = *cfg;
    // Unlike KCAN_InitCAN, this fails with 0 when the adapter is not open; the config is recorded
    // either way.
    return a.opened ? a.initResult : 0;
}
FAKE_API uint32_t KCAN_SetFliter(uint32_t t, uint32_t i, uint32_t ch, KCAN_FLITER_CONFIG *cfg)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_SetFliter");
    adapter(t, i).channels[int(ch)].filters.push_back(*cfg);
    return 1;
}
FAKE_API uint32_t KCAN_Start(uint32_t t, uint32_t i, uint32_t ch)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_Start");
    Adapter &a = adapter(t, i);
    // Any nonzero start result marks the channel started and is returned as is.
    if (a.startResult)
        a.channels[int(ch)].started = true;
    return a.startResult;
}
FAKE_API uint32_t KCAN_Stop(uint32_t t, uint32_t i, uint32_t ch)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_Stop");
    adapter(t, i).channels[int(ch)].started = false;
    return 1;
}
FAKE_API uint32_t KCAN_ClearBuffer(uint32_t t, uint32_t i, uint32_t ch)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_ClearBuffer");
    Channel &c = adapter(t, i).channels[int(ch)];
    c.rx.clear();
    c.rxFd.clear();
    return 1;
}
FAKE_API uint32_t KCAN_GetReceiveNum(uint32_t t, uint32_t i, uint32_t ch, uint8_t kind)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_GetReceiveNum");
    Channel &c = adapter(t, i).channels[int(ch)];
    // Detection mode: a matching timing always reports 3 frames, then late frames report 1 while
    // lateLeft lasts, else 0.
    if (detectOn) {
        if (detectMatches(c.init))
            return 3;
        if (lateLeft > 0) {
            --lateLeft;
            return 1;
        }
        return 0;
    }
    // Kind 0 counts the classic queue, 1 the CAN FD queue, and any other value the sum of both.
    return uint32_t(kind == 0 ? c.rx.size() : kind == 1 ? c.rxFd.size() : c.rx.size() + c.rxFd.size());
}
FAKE_API uint32_t KCAN_Receive(uint32_t t, uint32_t i, uint32_t ch, KCAN_CAN_OBJ *buf, uint32_t n, int32_t)
{
    int delay;
    {
        std::lock_guard<std::mutex> l(mu);
        // The delay is read under the lock and slept outside it, so other calls are not held up
        // while a slow receive turn waits.
        delay = receiveDelayUs;
    }
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_Receive");
    Channel &c = adapter(t, i).channels[int(ch)];
    uint32_t k = 0;
    while (k < n && !c.rx.empty()) {
        buf[k++] = c.rx.front();
        c.rx.pop_front();
    }
    return k;
}
FAKE_API uint32_t KCAN_ReceiveFD(uint32_t t, uint32_t i, uint32_t ch, KCAN_CANFD_OBJ *buf, uint32_t n, int32_t)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_ReceiveFD");
    Channel &c = adapter(t, i).channels[int(ch)];
    uint32_t k = 0;
    while (k < n && !c.rxFd.empty()) {
        buf[k++] = c.rxFd.front();
        c.rxFd.pop_front();
    }
    // Fires only after a read of this channel's CAN FD queue that returned at least one frame; the
    // injected frames go behind anything still queued.
    if (k > 0 && afterFdRead.armed && afterFdRead.t == t && afterFdRead.i == i && afterFdRead.ch == int(ch)) {
        afterFdRead.armed = false;
        c.rxFd.insert(c.rxFd.end(), afterFdRead.fd.begin(), afterFdRead.fd.end());
        c.rx.insert(c.rx.end(), afterFdRead.classic.begin(), afterFdRead.classic.end());
    }
    return k;
}
FAKE_API uint32_t KCAN_Transmit(uint32_t t, uint32_t i, uint32_t ch, const KCAN_CAN_OBJ *objs, uint32_t n)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_Transmit");
    Channel &c = adapter(t, i).channels[int(ch)];
    c.txCalls.push_back(int(n));
    // With txLimit -1 or at least n, every frame is taken.
    uint32_t take = (c.txLimit >= 0 && uint32_t(c.txLimit) < n) ? uint32_t(c.txLimit) : n;
    for (uint32_t k = 0; k < take; ++k) {
        TxRecord r;
        r.fd = false;
        // Copies only the classic size into the CAN FD record, which is why fd marks the layout.
        std::memcpy(&r.obj, &objs[k], sizeof(KCAN_CAN_OBJ));
        c.tx.push_back(r);
    }
    return take;
}
FAKE_API uint32_t KCAN_TransmitFD(uint32_t t, uint32_t i, uint32_t ch, const KCAN_CANFD_OBJ *objs, uint32_t n)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_TransmitFD");
    Channel &c = adapter(t, i).channels[int(ch)];
    c.txCalls.push_back(-int(n)); // negative: a CAN FD call
    uint32_t take = (c.txLimit >= 0 && uint32_t(c.txLimit) < n) ? uint32_t(c.txLimit) : n;
    for (uint32_t k = 0; k < take; ++k) {
        TxRecord r;
        r.fd = true;
        r.obj = objs[k];
        c.tx.push_back(r);
    }
    return take;
}
FAKE_API uint32_t KCAN_DataDirectTransfer(uint32_t, uint32_t, uint8_t *, int32_t)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_DataDirectTransfer");
    return 0;
}
FAKE_API uint32_t KCAN_DevChStateGet(uint32_t t, uint32_t i, uint32_t ch, uint8_t *a, uint8_t *b, uint8_t *c)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_DevChStateGet");
    // A lost reply returns 0 and leaves a, b and c untouched.
    if (stateLostLeft > 0) {
        --stateLostLeft;
        return 0;
    }
    *a = 0;
    *b = 0;
    const Channel &chan = adapter(t, i).channels[int(ch)];
    *c = chan.errorByte;
    // In late-detection mode a channel whose timing misses every pair reports 1 here, whatever
    // errorByte holds.
    if (detectOn && detectLatePolls > 0 && !detectMatches(chan.init))
        *c = 1;
    return 1;
}
FAKE_API uint32_t KCAN_DevRelayStatusSet(uint32_t t, uint32_t i, uint8_t a, uint8_t b)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_DevRelayStatusSet");
    Adapter &ad = adapter(t, i);
    ad.relayA = a;
    ad.relayB = b;
    return 1;
}
FAKE_API uint32_t KCAN_DevRelayStatusGet(uint32_t t, uint32_t i, uint8_t *a, uint8_t *b)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_DevRelayStatusGet");
    Adapter &ad = adapter(t, i);
    *a = ad.relayA;
    *b = ad.relayB;
    return ad.relayResult;
}
FAKE_API uint32_t KCAN_DevBaudParaGet(uint32_t, uint32_t, uint32_t, uint8_t *t0, uint8_t *t1)
{
    std::lock_guard<std::mutex> l(mu);
    count("KCAN_DevBaudParaGet");
    *t0 = 0x00;
    *t1 = 0x1C;
    return 1;
}
