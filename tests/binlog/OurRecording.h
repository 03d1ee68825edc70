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
#include <string>

namespace ourtest {

inline craft::Bytes ourRecording(const std::string &path, uint32_t level, uint32_t containerSize, uint32_t frames,
                                 uint32_t flushEvery, bool close)
{
    // No deflating threads: the same file on every run, whatever the
    // machine does.
    struct OneOrder {
        OneOrder() { binlog::BlfWriter::setWorkerLimit(0); }
        ~OneOrder() { binlog::BlfWriter::setWorkerLimit(4); }
    } oneOrder;
    void *h = BLCreateFile(path.c_str(), BL_ACCESS_WRITE);
    EXPECT_NE(h, BL_INVALID_HANDLE);
    BLSetWriteOptions(h, level, containerSize);
    for (uint32_t n = 0; n < frames; ++n) {
        EXPECT_EQ(BLWriteObject(h, craft::numberedFrame(n).data()), 1);
        if ((n + 1) % flushEvery == 0) {
            EXPECT_EQ(BLFlushFileBuffers(h, 0), 1);
        }
    }
    EXPECT_EQ(BLFlushFileBuffers(h, 0), 1);
    craft::Bytes killed = craft::readFile(path);
    BLCloseHandle(h);
    return close ? craft::readFile(path) : killed;
}

} // namespace ourtest
