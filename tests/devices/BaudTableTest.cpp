// The baud-rate candidate table: generated against an independent Python
// generator byte for byte, its known lines, and the reading rules.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "tests/support/PeerCheck.h"
#include "tests/support/SaveFaults.h"
#include "tests/devices/PrintQt.h"
#include "tests/support/TempWorkDir.h"
#include "devices/QUserBaudChk.h"
#include "core/QUserFileSave.h"

// The fixture adds nothing to WorkDirTest: the tests use its workDir for the reference file and
// write the table itself at baudlist::filePath().
class BaudTableTest : public WorkDirTest
{
};

TEST_F(BaudTableTest, GeneratedFileMatchesIndependentGeneratorByteForByte)
{
    QVector<QUserBaudEntry> table;
    QVector<int> progress;
    // The stop function is empty, so generation runs to the end, and the callback records each
    // percentage it is told so that the counts can be checked below.
    ASSERT_TRUE(baudlist::generate(table, {}, [&](int p) { progress.append(p); }));
    // save returns the number of lines it wrote. The same count, 323, must come back below as the
    // number of newlines in the file.
    ASSERT_EQ(baudlist::save(baudlist::filePath(), table), 323);

    const std::string ref = workDir.file("reference.txt");
    // The Python peer writes its own table into ref. On a nonzero exit its output is printed so
    // that the reason shows up in the failure.
    const peer::Result r = peer::run(peer::script("devices_baudlist.py"), {ref});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    QFile ours(baudlist::filePath());
    QFile theirs(QString::fromStdString(ref));
    ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    const QByteArray a = ours.readAll();
    const QByteArray b = theirs.readAll();
    // The sizes are compared before the bytes so that a length mismatch gets its own message and
    // does not show up only as an unequal buffer.
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
    // The table starts at the lowest rate searched, 5000 Hz, with its two timing bytes in
    // upper-case hex.
    EXPECT_TRUE(a.startsWith("5000,3F,7F\n"));
    EXPECT_EQ(a.count('\n'), 323);

    // One progress message per whole percentage, 1 to 100.
    ASSERT_EQ(progress.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(progress[i], i + 1);
}

TEST_F(BaudTableTest, KnownLinesAndStandardCandidates)
{
    QVector<QUserBaudEntry> table;
    ASSERT_TRUE(baudlist::generate(table));
    QStringList lines;
    for (const QUserBaudEntry &e : table)
        lines << baudlist::lineOf(e).trimmed();
    for (const char *l : {"5000,3F,7F", "10000,1F,7F", "10000,27,6B", "50000,07,6B", "50000,07,5C", "125000,03,49",
                          "125000,03,3A", "250000,01,49", "250000,01,3A", "500000,00,49", "500000,00,3A",
                          "800000,00,25", "800000,00,16", "1000000,00,14", "1000000,00,05"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(l))) << l;
    // Rates may repeat but must never go down. For example, 10000 appears twice, with 1F,7F and
    // 27,6B, and both entries count toward the 21 standard hits.
    int standard = 0;
    int last = 0;
    for (const QUserBaudEntry &e : table) {
        EXPECT_GE(e.rate, last);
        last = e.rate;
        standard += baudlist::standardRates().contains(e.rate);
    }
    EXPECT_EQ(standard, 21);
}

TEST_F(BaudTableTest, StopRequestEndsGenerationEarly)
{
    QVector<QUserBaudEntry> table;
    int asked = 0;
    // The stop function answers true 999 times and false on the 1000th call. Since asked ends at
    // exactly 1000, generate must stop asking once it is told to stop, and it reports the stop by
    // returning false.
    EXPECT_FALSE(baudlist::generate(table, [&] { return ++asked < 1000; }));
    EXPECT_EQ(asked, 1000);
    EXPECT_FALSE(table.isEmpty()); // 5000 Hz was found before the stop
}

TEST_F(BaudTableTest, LoadKeepsOnlyThreePartLines)
{
    QDir().mkpath("setting");
    QFile f(baudlist::filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only three lines have exactly three parts. For "zz,0G,7f\r", the rate and the first timing
    // fail to parse and read as 0, and "7f" still reads as 0x7F once the \r is gone. Lines with
    // two parts, four parts or none are dropped.
    f.write("500000,00,1C\n1,2\n1,2,3,4\n\nzz,0G,7f\r\n250000,01,1C\n");
    f.close();
    QVector<QUserBaudEntry> t;
    ASSERT_TRUE(baudlist::load(baudlist::filePath(), t));
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[0].rate, 500000);
    EXPECT_EQ(t[0].timing1, 0x1C);
    EXPECT_EQ(t[1].rate, 0);     // not a number
    EXPECT_EQ(t[1].timing0, 0);
    EXPECT_EQ(t[1].timing1, 0x7F);
    EXPECT_EQ(t[2].timing0, 1);
    // A missing file makes load return false and also empties t.
    EXPECT_FALSE(baudlist::load("nothing.txt", t));
    EXPECT_TRUE(t.isEmpty());
}

// The table is replaced whole or not at all: a count told is what the file
// holds, a failed save reports 0 over the old table kept, and a table cut by
// an older program is no candidate set.
TEST_F(BaudTableTest, SavedWholeOrNotAtAllAndACutTableIsMadeAfresh)
{
    QVector<QUserBaudEntry> table;
    ASSERT_TRUE(baudlist::generate(table));
    // The first 20 entries stand in for an older, smaller table, so a kept file can be told apart
    // from a new one by its size.
    const QVector<QUserBaudEntry> few = table.mid(0, 20);
    // For each failure fault, the same save is tried twice: once with no file present, which must
    // leave none behind, and once over the 20-entry file, which must keep its bytes unchanged.
    for (savefault::Fault f : savefault::failures()) {
        SCOPED_TRACE(savefault::name(f));
        QFile::remove(baudlist::filePath());
        {
            savefault::Scope scope(f);
            EXPECT_EQ(baudlist::save(baudlist::filePath(), table), 0) << "a count told for a file not written";
        }
        EXPECT_FALSE(QFile::exists(baudlist::filePath())) << "first save on a full disk left a file";
        ASSERT_EQ(baudlist::save(baudlist::filePath(), few), 20);
        const QByteArray old = savefault::bytesOf(baudlist::filePath());
        {
            savefault::Scope scope(f);
            EXPECT_EQ(baudlist::save(baudlist::filePath(), table), 0);
        }
        EXPECT_EQ(savefault::bytesOf(baudlist::filePath()), old);
    }
    for (savefault::Fault f : savefault::kills()) {
        SCOPED_TRACE(savefault::name(f));
        ASSERT_EQ(baudlist::save(baudlist::filePath(), few), 20);
        // Killed before its rename, a save leaves the old 20 entries. Killed only after the
        // rename, it leaves the whole new table.
        ASSERT_TRUE(savefault::killedDuring(f, [&] { baudlist::save(baudlist::filePath(), table); }));
        QVector<QUserBaudEntry> back;
        ASSERT_TRUE(baudlist::load(baudlist::filePath(), back));
        EXPECT_EQ(back.size(), f == savefault::Fault::KillAfterRename ? table.size() : 20);
    }
    // A table cut inside a line (an older program's save on a full disk).
    QFile cut(baudlist::filePath());
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The last line has no newline and ends inside its final field, so the file counts as damaged
    // and not as a short table.
    cut.write("5000,31,BE\n5001,31,B");
    cut.close();
    // This call drops any damaged reports left from earlier steps, so that the count below holds
    // only this load's report.
    QUserFileSave::takeDamaged();
    QVector<QUserBaudEntry> back;
    EXPECT_FALSE(baudlist::load(baudlist::filePath(), back));
    EXPECT_TRUE(back.isEmpty());
    EXPECT_EQ(QUserFileSave::takeDamaged().size(), 1);
}
