#pragma once
// A CANopen drive's SDO server for tests and figures of the request thread:
// it answers the SDO requests the client's device was handed for its node,
// on its channel, one after the other in the order they went out, as a
// drive works through what it received. It turns to the next request once
// it has answered the one before (or, idle, when the request comes), and
// answers it gapMs(k) later (k: the requests it answered so far, from 0).
// An upload is answered with the value the drive holds for the object (0
// until written; four bytes, the size left to the object), an expedited download is carried out (the value held)
// and confirmed; a request refuse(k) names is answered with an abort
// instead (code 0x06090011, no such sub-index) and changes nothing. The
// client's aborts are not answered: an expedited request is carried out
// when the drive takes it, so one aborted afterwards still gets its
// answer, late.
//
// It moves no clock and runs no thread: the test calls poll(now) as its
// clock moves, and the drive's answers go to deliver, as the window hands
// received frames to the thread.

#include "canopen/QUserCANopenFrame.h"
#include "core/QUserCanMsg.h"
#include "tests/devices/FakeDevice.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

namespace testsupport {

// An expedited SDO frame: command byte, object, four value bytes least
// significant first, on id.
inline QUserCanMsg sdoFrame(uint32_t id, uint8_t cmd, uint16_t index, uint8_t sub, uint32_t value)
{
    QString data = QString::asprintf("%02X%02X%02X%02X", cmd, index & 0xFF, index >> 8, sub);
    for (int i = 0; i < 4; ++i)
        data += QString::asprintf("%02X", (value >> (8 * i)) & 0xFF);
    QUserCanMsg m(QString::asprintf("%08X ", id), false, false, QStringLiteral("8"), data);
    m.direction = 0;
    return m;
}

class OrderlyDrive
{
public:
    using Deliver = std::function<void(const QUserCanMsg &)>;

    OrderlyDrive(FakeDevice *dev, QString devId, int node, Deliver deliver, std::function<int(int)> gapMs)
        : dev_(dev), devId_(std::move(devId)), node_(node), deliver_(std::move(deliver)), gapMs_(std::move(gapMs))
    {
    }

    std::function<bool(int)> refuse = [](int) { return false; };
    // The n-th request that goes out to the drive (from 0) is lost on the
    // way: the drive never sees it.
    std::function<bool(int)> lose = [](int) { return false; };
    // A request that comes while the drive works on another is dropped
    // (a drive without a queue); otherwise it waits its turn.
    bool dropWhileBusy = false;

    void poll(int64_t nowMs)
    {
        {
            QMutexLocker lock(&dev_->mutex);
            for (; seen_ < dev_->sent.size(); ++seen_) {
                const FakeDevice::Sent &s = dev_->sent.at(seen_);
                QUserCANopenFrame::SdoRequest req;
                if (s.devId != devId_ || uint32_t(s.msg.getId()) != uint32_t(0x600 + node_)
                    || !QUserCANopenFrame::sdoRequestParse(s.msg, req)
                    || req.kind == QUserCANopenFrame::SdoRequest::Abort)
                    continue;
                if (!lose(arrived_++) && !(dropWhileBusy && !queue_.isEmpty()))
                    queue_.append(req);
            }
        }
        while (!queue_.isEmpty()) {
            if (dueMs_ < 0)
                dueMs_ = nowMs + gapMs_(answered_);
            if (nowMs < dueMs_)
                return;
            const QUserCANopenFrame::SdoRequest req = queue_.takeFirst();
            const uint32_t key = (uint32_t(req.index) << 8) | req.subIndex;
            const uint32_t id = uint32_t(0x580 + node_);
            if (refuse(answered_)) {
                deliver_(sdoFrame(id, 0x80, req.index, req.subIndex, 0x06090011));
            } else if (req.kind == QUserCANopenFrame::SdoRequest::Upload) {
                deliver_(sdoFrame(id, 0x42, req.index, req.subIndex, held_.value(key, 0)));
            } else {
                held_.insert(key, req.value);
                deliver_(sdoFrame(id, 0x60, req.index, req.subIndex, 0));
            }
            ++answered_;
            dueMs_ = -1;
        }
    }

    // The drive holds value for the object before any request comes.
    void hold(uint16_t index, uint8_t sub, uint32_t value) { held_.insert((uint32_t(index) << 8) | sub, value); }
    int answered() const { return answered_; }
    uint32_t held(uint16_t index, uint8_t sub) const { return held_.value((uint32_t(index) << 8) | sub, 0); }

private:
    FakeDevice *dev_;
    QString devId_;
    int node_;
    Deliver deliver_;
    std::function<int(int)> gapMs_;
    int seen_ = 0;
    int arrived_ = 0;
    QVector<QUserCANopenFrame::SdoRequest> queue_;
    QHash<uint32_t, uint32_t> held_;
    int64_t dueMs_ = -1;
    int answered_ = 0;
};

} // namespace testsupport
