// A recording whose writer fails after the user stopped it: the stop
// returned at once while the disk still held frames back, then the disk
// filled. Nobody is recording any more, yet the failure is told (through
// the writers' late failures) with the file and the frames it does not
// hold, and that count is what the file holds: our reader and python-can
// read as many frames as the writer says reached it.

#include "tests/support/GiveUp.h"
#include "tests/support/PeerCheck.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/StalledRecordDisk.h"
#include "tests/support/TempWorkDir.h"
#include "tests/traffic/TraceSupport.h"
#include "traffic/QUserRecord.h"
#include "traffic/QUserRecordWriter.h"
#include "traffic/QUserTraceFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <chrono>
#include <iostream>
#include <mutex>
#include <vector>


using namespace std::chrono_literals;

namespace {

const char *kDev = "DEV-0-1";

QUserCanMsg nth(int seq)
{
    return tracetest::frame(QStringLiteral("00000123 "), false, false, 0, QStringLiteral("4"),
                            QString::asprintf("%08X", uint32_t(seq)), 0, 0, 1000 + seq);
}

// Collects the late failures while it lives.
class LateFailures
{
public:
    LateFailures()
    {
        m_token = QUserRecordWriter::setLateFailureSink([this](const QUserRecordWriter::LateFailure &f) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_got.push_back(f);
        });
    }
    ~LateFailures() { QUserRecordWriter::clearLateFailureSink(m_token); }
    std::vector<QUserRecordWriter::LateFailure> got()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_got;
    }

private:
    quint64 m_token = 0;
    std::mutex m_mutex;
    std::vector<QUserRecordWriter::LateFailure> m_got;
};

int oursCount(const QString &path)
{
    QUserTraceFile t;
    QList<QUserCanMsg> frames;
    t.fileRead(path, frames);
    t.close();
    return frames.size();
}

int pythonCanCount(const QString &path, std::string *output)
{
    const peer::Result r = peer::run(peer::script("traffic_record_seq.py"), {path.toStdString()});
    *output = r.output;
    if (r.exitCode != 0)
        return -1;
    const QByteArray last = QByteArray::fromStdString(r.output).trimmed().split('\n').last();
    return QJsonDocument::fromJson(last).object().value("count").toInt(-1);
}

} // namespace

class RecorderLateFailure : public WorkDirTest
{
};

// The disk holds the frames back, the user stops, then the disk fills while
// the writer puts the held frames into the file. In both formats: one late
// failure naming the channel, the file and the frames lost; what it says
// reached the file is what the readers find there.
TEST_F(RecorderLateFailure, AFullDiskAfterTheStopIsToldWithWhatTheFileHolds)
{
    struct Case {
        const char *name;
    };
    const Case cases[] = {{"late.blf"}, {"late.asc"}};
    REQUIRE_PEER_MODULES("can");
    const int frames = 60000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk small(QDir::currentPath(), "128k");
        if (!small.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root): the full-disk case is not checked";
        const QString path = small.path(QString::fromLatin1(c.name));
        tracetest::LogCapture log;
        LateFailures late;
        {
            StalledRecordDisk disk;
            QUserRecord rec(kDev);
            QSignalSpy failed(&rec, &QUserRecord::recordFailed);
            ASSERT_TRUE(rec.recordStart(path));
            for (int i = 0; i < frames; ++i)
                ASSERT_TRUE(rec.recordWrite(kDev, nth(i)));
            ASSERT_TRUE(disk.waitHeld(1));
            EXPECT_TRUE(rec.recordStop()) << "nothing had failed yet";
            disk.release();
            ASSERT_TRUE(QUserRecordWriter::waitAllEnded(60s)) << "waited for the writer to end on the full disk";
            QCoreApplication::processEvents();
            EXPECT_EQ(failed.count(), 0) << "the recorder let go at the stop";
        }
        const std::vector<QUserRecordWriter::LateFailure> got = late.got();
        ASSERT_EQ(got.size(), 1u) << "the failure after the stop is told once";
        EXPECT_EQ(got[0].devName, QString::fromLatin1(kDev));
        EXPECT_EQ(got[0].path, path);
        EXPECT_GT(got[0].notWritten, 0);
        EXPECT_EQ(got[0].notWritten + got[0].inFile, frames);

        const int ours = oursCount(path);
        std::cerr << c.name << ": taken " << frames << ", told in the file " << got[0].inFile << ", told lost "
                  << got[0].notWritten << ", our reader " << ours << "\n";
        EXPECT_EQ(ours, got[0].inFile);
        std::string output;
        const int python = pythonCanCount(path, &output);
        EXPECT_EQ(python, got[0].inFile) << output.substr(0, 2000);
    }
}

// A disk that refuses every write (/dev/full behind an ASC name), met only
// after the stop: told late, with every frame lost and none in the file;
// the log line counts what the file holds, not what the writer took.
TEST_F(RecorderLateFailure, ARefusingDiskAfterTheStopIsToldAndTheLogCountsTheFile)
{
    const QString link = QDir::current().filePath(QStringLiteral("full.asc"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), link));
    tracetest::LogCapture log;
    LateFailures late;
    {
        StalledRecordDisk disk;
        QUserRecord rec(kDev);
        ASSERT_TRUE(rec.recordStart(link));
        for (int i = 0; i < 500; ++i)
            ASSERT_TRUE(rec.recordWrite(kDev, nth(i)));
        ASSERT_TRUE(disk.waitHeld(1));
        EXPECT_TRUE(rec.recordStop());
        disk.release();
        ASSERT_TRUE(QUserRecordWriter::waitAllEnded(60s)) << "waited for the writer to end";
    }
    const std::vector<QUserRecordWriter::LateFailure> got = late.got();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].notWritten, 500);
    EXPECT_EQ(got[0].inFile, 0);
    EXPECT_TRUE(log.contains("DEV-0-1 Record<" + link + "> Close Fail, 0 Frames Written...")) << log.all().join('\n').toStdString();
}

// A recording whose writer fails while it records is told by the recorder,
// with the frames the file does not hold; a stop after that says it failed.
TEST_F(RecorderLateFailure, AFailureWhileRecordingIsToldOnceAndTheStopSaysSo)
{
    const QString link = QDir::current().filePath(QStringLiteral("full2.asc"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), link));
    tracetest::LogCapture log;
    LateFailures late;
    QUserRecord rec(kDev);
    QSignalSpy failed(&rec, &QUserRecord::recordFailed);
    ASSERT_TRUE(rec.recordStart(link));
    int taken = 0;
    QElapsedTimer clock;
    clock.start();
    while (rec.recordWrite(kDev, nth(taken)) && clock.elapsed() < testsupport::kGiveUpMs) {
        if (++taken % 50 == 0)
            QCoreApplication::processEvents();
    }
    ASSERT_FALSE(rec.isRecording()) << "waited for the write failure to stop the recording";
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(1).toString(), link);
    EXPECT_EQ(failed.at(0).at(2).toLongLong(), taken) << "none of the frames taken reached /dev/full";
    EXPECT_FALSE(rec.recordStop()) << "the stop of a failed recording is no success";
    ASSERT_TRUE(QUserRecordWriter::waitAllEnded(60s));
    EXPECT_TRUE(late.got().empty()) << "told once, by the recorder";
    ASSERT_TRUE(rec.recordStart("fine.asc"));
    EXPECT_TRUE(rec.recordStop()) << "a new recording starts clean";
    ASSERT_TRUE(QUserRecordWriter::waitAllEnded(60s));
}
