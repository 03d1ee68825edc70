// Recordings of an earlier version of our writer, killed while they were
// written or closed, read through the C interface: every frame python-can
// reads from them, once, in order, and no damage where there is none.

#include "tests/binlog/OldWriterFixtures.h"
#include "binlog/include/binlog.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct Read {
    std::vector<oldwriter::Frame> frames;
    uint32_t places = 0;
    bool opened = false;
};

// The CAN (1) and CAN FD (100) message objects of the file, as frames; the
// other objects are passed over.
Read readFrames(const std::string &path)
{
    Read r;
    void *h = BLCreateFile(path.c_str(), BL_ACCESS_READ);
    if (h == BL_INVALID_HANDLE)
        return r;
    r.opened = true;
    uint8_t base[16];
    uint8_t o[160];
    while (BLPeekObject(h, base)) {
        const uint32_t type = get32(base + 12);
        if (type != BL_OBJ_TYPE_CAN_MESSAGE && type != BL_OBJ_TYPE_CAN_FD_MESSAGE) {
            if (!BLSkipObject(h, base))
                break;
            continue;
        }
        std::memset(o, 0, sizeof o);
        std::memcpy(o, base, 16);
        if (!BLReadObjectSecure(h, o, sizeof o))
            break;
        oldwriter::Frame f;
        if (!oldwriter::frameOf(o, std::min<size_t>(sizeof o, get32(o + 8)), f))
            continue;
        r.frames.push_back(f);
    }
    BLGetReadDamage(h, &r.places, nullptr);
    BLCloseHandle(h);
    return r;
}

} // namespace

// Every recording, killed at any of the moments kept or closed, reads as
// python-can reads it: each frame once, in file order, with no damage told.
TEST(OldWriterFiles, EveryRecordingReadsAsPythonCanReadsIt)
{
    for (const oldwriter::Fixture &fx : oldwriter::fixtures()) {
        SCOPED_TRACE(fx.name);
        const std::vector<oldwriter::Frame> want = oldwriter::expected(fx);
        ASSERT_GE(want.size(), 100u) << "fixture frames missing: " << oldwriter::path(fx, ".frames");
        const Read r = readFrames(oldwriter::path(fx, ".blf"));
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(r.frames.size(), want.size());
        size_t same = 0;
        while (same < r.frames.size() && same < want.size() && r.frames[same] == want[same])
            ++same;
        if (same < r.frames.size() || same < want.size()) {
            ADD_FAILURE() << "first difference at frame " << same << " of " << want.size() << ": read "
                          << (same < r.frames.size() ? testing::PrintToString(r.frames[same]) : "nothing")
                          << ", python-can "
                          << (same < want.size() ? testing::PrintToString(want[same]) : "nothing");
        }
        EXPECT_EQ(r.places, 0u);
    }
}
