#pragma once
// Recordings of our own writer for the damage checks: `frames` numbered
// frames (craft::numberedFrame) flushed every `flushEvery`, and the file's
// bytes right after the last flush (as a kill then leaves it) or after the
// close. Written without deflating threads, the caller deflating in their
// place: the same file on every run, whatever the machine does, so that a
// check's result never hangs on how far a thread got.

#include "tests/binlog/BlfCraft.h"
#include "binlog/include/binlog.h"
#include "binlog/src/BlfWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace ourtest {

// The same with other objects (object n of the recording from `objectOf`,
// a flush after every `flushEvery` objects), the writer set up the way the
// recorder sets it up when `asRecorder` (its application, a start time,
// level and container size as given).
inline craft::Bytes ourRecording(const std::string &path, uint32_t level, uint32_t containerSize, uint32_t objects,
                                 uint32_t flushEvery, bool close, const std::function<craft::Bytes(uint32_t)> &objectOf,
                                 bool asRecorder = false)
{
    // No deflating threads: the same file on every run, whatever the
    // machine does.
    struct OneOrder {
        OneOrder() { binlog::BlfWriter::setWorkerLimit(0); }
        ~OneOrder() { binlog::BlfWriter::setWorkerLimit(4); }
    } oneOrder;
    void *h = BLCreateFile(path.c_str(), BL_ACCESS_WRITE);
    EXPECT_NE(h, BL_INVALID_HANDLE);
    if (asRecorder) {
        EXPECT_EQ(BLSetApplication(h, 6, 1, 0, 1), 1);
        const uint16_t start[8] = {2026, 3, 2, 17, 9, 41, 7, 512};
        EXPECT_EQ(BLSetMeasurementStartTime(h, start), 1);
    }
    EXPECT_EQ(BLSetWriteOptions(h, level, containerSize), 1);
    for (uint32_t n = 0; n < objects; ++n) {
        EXPECT_EQ(BLWriteObject(h, objectOf(n).data()), 1);
        if ((n + 1) % flushEvery == 0) {
            EXPECT_EQ(BLFlushFileBuffers(h, asRecorder ? 2 : 0), 1);
        }
    }
    EXPECT_EQ(BLFlushFileBuffers(h, asRecorder ? 2 : 0), 1);
    craft::Bytes killed = craft::readFile(path);
    BLCloseHandle(h);
    return close ? craft::readFile(path) : killed;
}

inline craft::Bytes ourRecording(const std::string &path, uint32_t level, uint32_t containerSize, uint32_t frames,
                                 uint32_t flushEvery, bool close)
{
    return ourRecording(path, level, containerSize, frames, flushEvery, close, craft::numberedFrame);
}

// Object n of a recording as the recorder writes it: an application
// trigger (even n) before each frame (odd n), both stamped with the frame's
// time (frame k at k ms); every fifth frame a CAN FD message of the
// recorder's 120 bytes, the others CAN messages of 48. Every object differs
// from every other.
inline craft::Bytes recorderObject(uint32_t n)
{
    const uint32_t k = n / 2;
    const uint64_t ts = uint64_t(k) * 1000000u;
    if (n % 2 == 0)
        return craft::object(5, ts, craft::Bytes(24, 0));
    const bool fd = k % 5 == 4;
    craft::Bytes body(fd ? 88 : 16, 0);
    craft::put16(body, 0, uint16_t(1 + k % 2)); // channel
    body[2] = uint8_t(k % 3 == 0 ? 1 : 0);      // sent, or received
    craft::put32(body, 4, 0x100 + k % 0x600);
    if (fd) {
        body[3] = 15;  // DLC of 64 bytes
        body[13] = 1;  // EDL
        body[14] = 64; // valid data bytes
        for (size_t i = 0; i < 64; ++i)
            body[20 + i] = uint8_t(k * 7 + i);
        craft::put32(body, 20, k);
    } else {
        body[3] = 8;
        craft::put32(body, 8, k);
        craft::put32(body, 12, ~k);
    }
    return craft::object(fd ? 100 : 1, ts, body);
}

} // namespace ourtest
