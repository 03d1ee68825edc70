// Every file the core keeps for the user is replaced whole or not at all:
// the settings files (single- and multi-valued: basic and advanced send
// lists, the CANopen and viewer settings, the CANopen fast operations), the
// filter rules and the system store's "sys.ini", each under every fault of a save, followed by what the
// next start reads. Also the damaged files a start may find, the system
// store's setters, the playback cache on a full disk and the filter lines
// that once read as identifier 0.
#include "core/FileKeyValue.h"
#include "core/QFClassUserCanMsg.h"
#include "core/QUserFileSave.h"
#include "core/QUserFliterCfg.h"
#include "core/QUserSysCfg.h"

#include "tests/support/SaveFaults.h"
#include "tests/support/TempWorkDir.h"

#include <QDir>
#include <QFile>

#include <fstream>

// Texts in failure messages as text, not as bytes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using savefault::Fault;

// One kind of file: how the program saves a list of n entries to it, and
// how the next start reads it back (the number of entries it shows; -1 when
// nothing could be read).
struct Kind {
    const char *name;
    QString file;
    std::function<bool(int)> save;
    std::function<int()> load;
};

QString longText(int i) { return QStringLiteral("entry %1 ").arg(i) + QString(60, QLatin1Char('x')); }

std::vector<Kind> kinds()
{
    return {
        {"single-valued settings", QStringLiteral("setting/Single.ini"),
         [](int n) {
             FileKeyValue kv;
             for (int i = 0; i < n; ++i)
                 kv.setValue(QStringLiteral("key%1").arg(i, 3, 10, QLatin1Char('0')), longText(i));
             return kv.save(QStringLiteral("setting/Single.ini"));
         },
         [] {
             FileKeyValue kv;
             return kv.load(QStringLiteral("setting/Single.ini")) ? kv.singleValues().size() : -1;
         }},
        {"multi-valued list", QStringLiteral("setting/Multi.ini"),
         [](int n) {
             FileKeyValue kv;
             for (int i = 0; i < n; ++i)
                 kv.addMultiValue(QStringLiteral("msg"), longText(i));
             return kv.saveMulti(QStringLiteral("setting/Multi.ini"));
         },
         [] {
             FileKeyValue kv;
             if (!kv.loadMulti(QStringLiteral("setting/Multi.ini")))
                 return -1;
             QStringList v;
             kv.getMultiValue(QStringLiteral("msg"), v);
             return v.size();
         }},
        {"filter rules", QStringLiteral("setting/D-0-0-Fliter.ini"),
         [](int n) {
             QUserFliterCfg f;
             f.devId = QStringLiteral("setting/D-0-0");
             QVector<QUserFliterRule> rules;
             for (int i = 0; i < n; ++i) {
                 QUserFliterRule r;
                 r.extended = 1;
                 r.startId = uint32_t(i);
                 r.endId = uint32_t(i + 0x100);
                 rules.append(r);
             }
             return f.setRules(rules);
         },
         [] {
             if (!QFile::exists(QStringLiteral("setting/D-0-0-Fliter.ini")))
                 return -1;
             QUserFliterCfg f(QStringLiteral("setting/D-0-0"));
             return f.rules.size();
         }},
        {"system settings (sys.ini)", QStringLiteral("setting/sys.ini"),
         [](int n) {
             // One change of the store is one save of the whole file.
             QUserSysCfg store;
             QStringList list;
             for (int i = 0; i < n; ++i)
                 list << longText(i);
             return store.setString(QStringLiteral("list"), list.join(QLatin1Char('|')));
         },
         [] {
             if (!QFile::exists(QStringLiteral("setting/sys.ini")))
                 return -1;
             QUserSysCfg store;
             const QString list = store.getString(QStringLiteral("list"));
             return list.isNull() ? -1 : list.split(QLatin1Char('|')).size();
         }},
    };
}

// Every kind's own file name: any other name in the folder is a temporary
// file left behind.
QStringList ownNames()
{
    QStringList out;
    for (const Kind &k : kinds())
        out << QFileInfo(k.file).fileName();
    return out;
}

constexpr int kOld = 20;
constexpr int kNew = 91;

class FileSaveTest : public WorkDirTest
{
protected:
    void SetUp() override
    {
        WorkDirTest::SetUp();
        QDir().mkpath(QStringLiteral("setting"));
        QUserFileSave::takeUnsaved();
        QUserFileSave::takeDamaged();
    }
};

} // namespace

TEST_F(FileSaveTest, AFailedSaveKeepsTheOldFileAndSaysSo)
{
    for (const Kind &k : kinds()) {
        for (Fault f : savefault::failures()) {
            SCOPED_TRACE(std::string(k.name) + ", " + savefault::name(f));
            QFile::remove(k.file);
            ASSERT_TRUE(k.save(kOld));
            const QByteArray old = savefault::bytesOf(k.file);
            bool saved = true;
            int writes = 0;
            {
                savefault::Scope scope(f);
                saved = k.save(kNew);
                writes = scope.seam.writes;
            }
            EXPECT_GT(writes, 0) << "the save did not go through the one save path";
            EXPECT_FALSE(saved) << "a failed save was told as success";
            EXPECT_EQ(savefault::bytesOf(k.file), old) << "the old file was not kept byte for byte";
            EXPECT_EQ(savefault::leftovers(QStringLiteral("setting"), ownNames()).join(','), QString());
            EXPECT_EQ(k.load(), kOld);
            EXPECT_FALSE(QUserFileSave::lastFailure().isEmpty());
        }
    }
}

TEST_F(FileSaveTest, AFirstSaveOnAFullDiskLeavesNoFile)
{
    for (const Kind &k : kinds()) {
        for (Fault f : savefault::failures()) {
            SCOPED_TRACE(std::string(k.name) + ", " + savefault::name(f));
            QFile::remove(k.file);
            savefault::Scope scope(f);
            EXPECT_FALSE(k.save(kNew));
            EXPECT_FALSE(QFile::exists(k.file)) << "an empty or cut file was left";
            EXPECT_EQ(savefault::leftovers(QStringLiteral("setting"), ownNames()).join(','), QString());
        }
    }
}

TEST_F(FileSaveTest, AKillAtEveryStepLeavesTheOldFileOrTheNew)
{
    for (const Kind &k : kinds()) {
        for (Fault f : savefault::kills()) {
            SCOPED_TRACE(std::string(k.name) + ", " + savefault::name(f));
            QFile::remove(k.file);
            ASSERT_TRUE(k.save(kOld));
            const QByteArray old = savefault::bytesOf(k.file);
            ASSERT_TRUE(savefault::killedDuring(f, [&] { k.save(kNew); })) << "the save never reached the step";
            // The next start.
            if (f == Fault::KillAfterRename) {
                EXPECT_EQ(k.load(), kNew);
            } else {
                EXPECT_EQ(savefault::bytesOf(k.file), old);
                EXPECT_EQ(k.load(), kOld);
            }
        }
    }
}

TEST_F(FileSaveTest, ARealFullDiskKeepsTheOldFile)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        savefault::SmallDisk disk(256);
        if (!disk.ok())
            GTEST_SKIP() << "no small tmpfs: " << disk.why();
        const QString home = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(disk.dir()));
        QDir().mkpath(QStringLiteral("setting"));
        ASSERT_TRUE(k.save(kOld));
        const QByteArray old = savefault::bytesOf(k.file);
        // Less room than the new content takes; more than the old one.
        ASSERT_TRUE(disk.fillLeaving(2048));
        EXPECT_FALSE(k.save(kNew));
        EXPECT_EQ(savefault::bytesOf(k.file), old);
        EXPECT_EQ(k.load(), kOld);
        QFile::remove(disk.path(QStringLiteral(".filler")));
        QDir::setCurrent(home);
    }
}

TEST_F(FileSaveTest, ACutOrUnreadableFileIsSaidOnceAndItsCutLineIsNoEntry)
{
    struct Case {
        const char *name;
        const char *file;
        const char *text;
        std::function<int()> load;
        int entries;
    } cases[] = {
        {"fast operations, last row cut", "setting/Fast.ini", "fastOptMsg,601 8 40 00,read\r\nfastOptMsg,601 8 2",
         [] {
             FileKeyValue kv;
             kv.loadMulti(QStringLiteral("setting/Fast.ini"));
             QStringList v;
             kv.getMultiValue(QStringLiteral("fastOptMsg"), v);
             return v.size();
         },
         1},
        {"settings, empty", "setting/Ui.ini", "",
         [] {
             FileKeyValue kv;
             kv.load(QStringLiteral("setting/Ui.ini"));
             return kv.singleValues().size();
         },
         0},
        {"settings, a line that does not parse", "setting/Ui2.ini", "a,1,a1\r\nb,2,b3\r\n",
         [] {
             FileKeyValue kv;
             kv.load(QStringLiteral("setting/Ui2.ini"));
             return kv.singleValues().size();
         },
         1},
        {"filter rules, last line cut", "E-0-0-Fliter.ini",
         "FLITER_false_0x00000100_0x000001FF\nFLITER_false_0x00000072_0x000000",
         [] { return QUserFliterCfg(QStringLiteral("E-0-0")).rules.size(); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(c.file, std::ios::binary) << c.text;
        EXPECT_EQ(c.load(), c.entries);
        const QStringList told = QUserFileSave::takeDamaged();
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().contains(QString::fromUtf8(c.file)));
        // Said once: the next load of the same file says nothing more.
        c.load();
        EXPECT_TRUE(QUserFileSave::takeDamaged().isEmpty());
    }
    // A whole file says nothing.
    std::ofstream("setting/Whole.ini", std::ios::binary) << "a,1,a1\r\n";
    FileKeyValue kv;
    kv.load(QStringLiteral("setting/Whole.ini"));
    EXPECT_TRUE(QUserFileSave::takeDamaged().isEmpty());
}

TEST_F(FileSaveTest, FilterIdentifiersAreReadByOneRule)
{
    struct Case {
        const char *line;
        bool taken;
        uint32_t start, end;
    } cases[] = {
        {"FLITER_false_12 3_0x1FF", false, 0, 0},
        {"FLITER_false_+100_0x1FF", false, 0, 0},
        {"FLITER_false_-1_0x1FF", false, 0, 0},
        {"FLITER_true_0x1 0000000_0x1FFFFFFF", false, 0, 0},
        {"FLITER_false_ 0x100_0x1FF", false, 0, 0},
        {"FLITER_false_0x_0x1FF", false, 0, 0},
        {"FLITER_false_0x000000100_0x1FF", false, 0, 0}, // nine digits
        {"FLITER_false_0x100_0x1FF", true, 0x100, 0x1FF},
        {"FLITER_false_100_1ff", true, 0x100, 0x1FF},
        {"FLITER_true_0X1FFFFFFF_0x1FFFFFFF", true, 0x1FFFFFFF, 0x1FFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        QUserFliterRule r;
        r.startId = 0xDEAD;
        const bool taken = QUserFliterCfg::lineToRule(QString::fromUtf8(c.line), r);
        EXPECT_EQ(taken, c.taken);
        if (taken) {
            EXPECT_EQ(r.startId, c.start);
            EXPECT_EQ(r.endId, c.end);
        }
    }
}

TEST_F(FileSaveTest, SystemStoreSettersSayAWriteThatFailed)
{
    QUserSysCfg store;
    ASSERT_TRUE(store.setString(QStringLiteral("language"), QStringLiteral("EN")));
    ASSERT_TRUE(store.setInt(QStringLiteral("msgCacheSize"), 500));
    // The folder gone and a plain file in its place: no file can be written
    // there, root or not.
    ASSERT_TRUE(QDir(QStringLiteral("setting")).removeRecursively());
    std::ofstream("setting") << "x";
    EXPECT_FALSE(store.setString(QStringLiteral("language"), QStringLiteral("ZH")));
    EXPECT_FALSE(store.setInt(QStringLiteral("msgCacheSize"), 600));
    EXPECT_FALSE(store.setByteArray(QStringLiteral("mainWindowSpliteRate"), QByteArray("abc")));
    // The running program keeps what it was given.
    EXPECT_EQ(store.getString(QStringLiteral("language")), QStringLiteral("ZH"));
}

TEST_F(FileSaveTest, APlaybackCacheOnAFullDiskFailsInsteadOfHoldingNoFrames)
{
    savefault::SmallDisk disk(256);
    if (!disk.ok())
        GTEST_SKIP() << "no small tmpfs: " << disk.why();
    QUserCanMsg m;
    m.idText = QStringLiteral("00000123");
    m.lenText = QStringLiteral("8");
    m.dataText = QStringLiteral("00 01 02 03 04 05 06 07");
    QFClassUserCanMsg cache;
    ASSERT_TRUE(cache.open(false, disk.path(QStringLiteral("cache.txt"))));
    int appended = 0;
    for (int i = 0; i < 1000; ++i)
        if (cache.appendMsg(m))
            ++appended;
    EXPECT_LT(appended, 1000);
    EXPECT_FALSE(cache.close()) << "a cache missing frames was closed as whole";
    EXPECT_FALSE(cache.errorText().isEmpty());
}
