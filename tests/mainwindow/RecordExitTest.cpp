// The program leaves while recordings' writers still hold frames for a
// slow disk: the user is told which files wait for how many frames and
// either waits (a progress dialog until the disk took them) or gives them
// up knowingly; a writer given up while its file's creation hung leaves no
// empty file behind; a failure no window was left to tell is told. (The
// program used to wait five seconds after its window was gone and drop the
// rest with a log line only.)

#include "tests/mainwindow/MainWindowTestEnv.h"

#include "mainwindow/MainWindow.h"
#include "mainwindow/QUserRecordDrain.h"
#include "tests/support/StalledRecordDisk.h"
#include "traffic/QUserRecord.h"
#include "traffic/QUserRecordWriter.h"
#include "traffic/QUserTraceFile.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const char *kDev = "USBCANFD2-0-0";

QUserCanMsg nth(int seq)
{
    QUserCanMsg m;
    m.idText = QStringLiteral("00000123 ");
    m.lenText = QStringLiteral("4");
    m.dataText = QString::asprintf("%08X", uint32_t(seq));
    m.hostTime = 1700000000000 + seq;
    return m;
}

int framesIn(const QString &path)
{
    QUserTraceFile t;
    QList<QUserCanMsg> frames;
    t.fileRead(path, frames);
    t.close();
    return frames.size();
}

} // namespace

class RecordExitTest : public MainWindowEnv
{
protected:
    // A recording of n frames stopped while the disk holds them back.
    void stoppedWhileHeld(StalledRecordDisk &disk, const QString &path, int n)
    {
        QUserRecord rec(QString::fromLatin1(kDev));
        ASSERT_TRUE(rec.recordStart(path));
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(rec.recordWrite(QString::fromLatin1(kDev), nth(i)));
        ASSERT_TRUE(disk.waitHeld(1));
        ASSERT_TRUE(rec.recordStop());
    }
};

// Nothing held back: no question at all.
TEST_F(RecordExitTest, NothingHeldBackAsksNothing)
{
    EXPECT_TRUE(QUserRecordDrain::atExit(0));
    EXPECT_TRUE(prompts.records().isEmpty());
}

// The user waits: the question names the file and its frames, the progress
// dialog runs until the disk took them all, and the file holds every frame.
// Or the user cancels that wait, or gives the frames up at once: the log
// names the file and the frames given up, and the result says so.
TEST_F(RecordExitTest, TheUserWaitsOrGivesUpKnowingly)
{
    enum Choice { Wait, CancelTheWait, GiveUp };
    struct Case {
        const char *name;
        Choice choice;
    } const cases[] = {{"wait.blf", Wait}, {"cancel.asc", CancelTheWait}, {"giveup.blf", GiveUp}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir::current().absoluteFilePath(QString::fromLatin1(c.name));
        const int shown = prompts.records().size();
        {
            StalledRecordDisk disk;
            stoppedWhileHeld(disk, path, 300);
            bool progressRan = false;
            if (c.choice == GiveUp) {
                prompts.answerExec(0);
            } else {
                prompts.answerExec(1);
                prompts.answerExec([&](QDialog *d) {
                    progressRan = qobject_cast<QProgressDialog *>(d) != nullptr;
                    if (c.choice == CancelTheWait)
                        return int(QDialog::Rejected);
                    disk.release();
                    // What the dialog's timer sees once the disk took the frames.
                    return QUserRecordWriter::waitAllEnded(60s) ? int(QDialog::Accepted) : int(QDialog::Rejected);
                });
            }
            const bool whole = QUserRecordDrain::atExit(0, 50ms);
            EXPECT_EQ(whole, c.choice == Wait);
            ASSERT_GE(prompts.records().size(), shown + 1);
            const QUserPromptScript::Record question = prompts.records().at(shown);
            EXPECT_EQ(question.title, "警告");
            EXPECT_TRUE(question.text.contains(QDir::toNativeSeparators(path) + "尚有300帧未写入"))
                << question.text.toStdString();
            EXPECT_EQ(progressRan, c.choice != GiveUp);
            if (c.choice == Wait) {
                EXPECT_EQ(framesIn(path), 300);
                EXPECT_FALSE(log.contains(QStringLiteral("Record<%1> Stalled").arg(path)));
            } else {
                mwtest::flush();
                EXPECT_TRUE(log.contains(QStringLiteral("%1 Record<%2> Stalled, 300 Frames Not Written, Given Up...")
                                             .arg(QString::fromLatin1(kDev), path)))
                    << log.lines.join('\n').toStdString();
            }
            EXPECT_EQ(prompts.unanswered(), 0);
        }
        // The disk goes on: a writer given up leaves the file alone.
        EXPECT_TRUE(QUserRecordWriter::waitAllEnded(0ms));
    }
}

// A recording whose file's creation hangs (here: a pipe nobody has opened
// for reading), given up at exit: when the creation goes through after all,
// the file it made holds no frame and is removed.
TEST_F(RecordExitTest, AGivenUpCreationLeavesNoFile)
{
    const QString path = QDir::current().absoluteFilePath("hung.asc");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    {
        QUserRecord rec(QString::fromLatin1(kDev));
        ASSERT_TRUE(rec.recordStart(path)) << "the creation is waited for in the background";
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(rec.recordWrite(QString::fromLatin1(kDev), nth(i)));
        ASSERT_TRUE(rec.recordStop());
    }
    prompts.answerExec(0); // give up
    EXPECT_FALSE(QUserRecordDrain::atExit(0, 50ms));
    // The creation goes through now: a reader opens the pipe.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const bool gone = testsupport::waitUntil([&] { return !QFileInfo::exists(path); }, 30000);
    ::close(fd);
    EXPECT_TRUE(gone) << "waited for the writer given up to remove the file it made";
}

// A writer that failed after the stop while no window was left to tell it:
// the exit tells it in a box with its file and frames.
TEST_F(RecordExitTest, AFailureNoWindowToldIsToldAtExit)
{
    const QString link = QDir::current().absoluteFilePath("full.asc");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), link));
    {
        StalledRecordDisk disk;
        stoppedWhileHeld(disk, link, 200);
        disk.release();
        ASSERT_TRUE(QUserRecordWriter::waitAllEnded(60s));
    }
    prompts.answerExec(1);
    EXPECT_FALSE(QUserRecordDrain::atExit(0, 50ms));
    ASSERT_EQ(prompts.records().size(), 1);
    EXPECT_EQ(prompts.last().title, "错误");
    EXPECT_TRUE(prompts.last().text.contains("实时保存停止后,文件写入失败!")) << prompts.last().text.toStdString();
    EXPECT_TRUE(prompts.last().text.contains("200帧未写入文件。")) << prompts.last().text.toStdString();
    EXPECT_EQ(prompts.unanswered(), 0);
}

// The language switch closes every channel: its question names the files
// whose writers still hold frames (they go on writing in the background).
TEST_F(RecordExitTest, TheLanguageQuestionNamesFilesStillBeingWritten)
{
    const QString path = QDir::current().absoluteFilePath("switch.asc");
    StalledRecordDisk disk;
    stoppedWhileHeld(disk, path, 250);
    MainWindow w;
    prompts.answerExec(0); // the user cancels the switch
    w.slotLanguageEn();
    ASSERT_EQ(prompts.records().size(), 1);
    EXPECT_TRUE(prompts.last().text.contains(QDir::toNativeSeparators(path) + "尚有250帧未写入,将在后台继续写入"))
        << prompts.last().text.toStdString();
    disk.release();
    EXPECT_TRUE(QUserRecordWriter::waitAllEnded(60s));
    EXPECT_EQ(framesIn(path), 250);
}
