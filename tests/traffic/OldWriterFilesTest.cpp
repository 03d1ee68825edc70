// Recordings of an earlier version of our writer, killed while they were
// written or closed, read through the trace front end the way playback and
// the viewer read them: every frame python-can reads from them, once, in
// order, no damage told, and a killed recording told as ended early.

#include "tests/binlog/OldWriterFixtures.h"
#include "tests/support/TempWorkDir.h"
#include "traffic/QUserTraceFile.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

class OldWriterFiles : public WorkDirTest
{
};

oldwriter::Frame frameOf(const QUserCanMsgRaw &m)
{
    oldwriter::Frame f;
    f.timeUs = uint64_t(m.hostTime) * 1000;
    f.channel = m.channel;
    f.id = m.id;
    f.extended = m.extended;
    f.fd = m.protocol != 0;
    f.brs = m.protocol == 2;
    f.esi = m.fdFlags & 0x02;
    f.rx = m.direction == 0;
    f.data = oldwriter::hex(m.data, m.dataLen);
    return f;
}

// The front end keeps times in milliseconds.
oldwriter::Frame inMs(oldwriter::Frame f)
{
    f.timeUs = f.timeUs / 1000 * 1000;
    return f;
}

} // namespace

TEST_F(OldWriterFiles, EveryRecordingReadsThroughTheFrontEndAsPythonCanReadsIt)
{
    for (const oldwriter::Fixture &fx : oldwriter::fixtures()) {
        SCOPED_TRACE(fx.name);
        std::vector<oldwriter::Frame> want;
        for (const oldwriter::Frame &f : oldwriter::expected(fx))
            want.push_back(inMs(f));
        ASSERT_GE(want.size(), 100u) << "fixture frames missing: " << oldwriter::path(fx, ".frames");
        const QString path = QString::fromStdString(oldwriter::path(fx, ".blf"));

        // In batches of 16, as binary frames and as the texts the tables show.
        QUserTraceFile raw;
        std::vector<oldwriter::Frame> got;
        QUserCanMsgRaw batch[16];
        for (;;) {
            const int n = raw.fileReadPartRaw(path, batch, 16);
            for (int i = 0; i < n; ++i)
                got.push_back(frameOf(batch[i]));
            if (n < 16)
                break;
        }
        EXPECT_EQ(raw.damagedCount(), 0);
        EXPECT_EQ(raw.endedEarly(), fx.killed);
        raw.close();

        QUserTraceFile text;
        QList<QUserCanMsg> frames;
        while (text.fileReadPart(path, frames, 16) == 16) {
        }
        EXPECT_EQ(text.damagedCount(), 0);
        text.close();

        EXPECT_EQ(got.size(), want.size());
        ASSERT_EQ(size_t(frames.size()), got.size());
        size_t same = 0;
        while (same < got.size() && same < want.size() && got[same] == want[same])
            ++same;
        if (same < got.size() || same < want.size()) {
            ADD_FAILURE() << "first difference at frame " << same << " of " << want.size() << ": read "
                          << (same < got.size() ? testing::PrintToString(got[same]) : "nothing")
                          << ", python-can " << (same < want.size() ? testing::PrintToString(want[same]) : "nothing");
        }
        // The texts say what the binary frames say.
        for (size_t i = 0; i < got.size(); ++i) {
            const QUserCanMsg &m = frames[int(i)];
            ASSERT_EQ(m.idText.trimmed().toUInt(nullptr, 16), got[i].id) << i;
            ASSERT_EQ(m.getLen(), got[i].data.size() / 2) << i;
            ASSERT_EQ(m.dataText.toStdString(), got[i].data) << i;
        }
    }
}
