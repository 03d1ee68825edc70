// The channel settings files (CAN FD and classic) under every fault of a
// save, followed by what the next open of the dialog reads; a cut file a
// start finds is said once and its cut line is never a rule.

#include "core/QUserFileSave.h"
#include "devtools/QUserFd2Settings.h"
#include "devtools/QUserUsbcan2Settings.h"

#include "tests/support/SaveFaults.h"
#include "tests/support/TempWorkDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fstream>

namespace {

using savefault::Fault;

// A file kind: save "old" (few rules, one rate) or "new" (many rules,
// another rate), and what the next open reads back ("old", "new", or what
// else it found).
struct Kind {
    // Each kind pairs a file path, relative to the working directory, with a save that takes isNew
    // and returns success, and a load that labels what a fresh object reads back.
    const char *name;
    QString file;
    std::function<bool(bool)> save;
    std::function<std::string()> load;
};

// Old and new differ in both rate and rule count. For example, isNew gives 91 rules, and rule i=0
// spans 0x100 to 0x1FF while rule i=90 spans 0x15A to 0x259.
QUserFd2Settings fdWith(bool isNew)
{
    QUserFd2Settings s;
    s.fdSupport = "1";
    s.modelDefaultsSet("TRNB701");
    s.aBaud = isNew ? "3" : "1";
    for (int i = 0; i < (isNew ? 91 : 20); ++i) {
        QUserFliterRule r;
        r.extended = 1;
        r.startId = uint32_t(0x100 + i);
        r.endId = uint32_t(0x1FF + i);
        s.rules.append(r);
    }
    return s;
}

// cfgDefault runs before baudIndex is set, so the chosen index survives it: "5" for new, "2" for
// old.
QUserUsbcan2Settings classicWith(bool isNew)
{
    QUserUsbcan2Settings s;
    s.devName = "USBCAN2";
    s.cfgDefault();
    s.baudIndex = isNew ? "5" : "2";
    return s;
}

std::vector<Kind> kinds()
{
    return {
        {"CAN FD channel settings", QStringLiteral("setting/TRNB701Set.ini"),
         [](bool isNew) { return fdWith(isNew).cfgFileSave() >= 0; },
         [] {
             // The same setup as fdWith but with no rules or rate, so whatever rules and rate are
             // present afterwards come only from the file.
             QUserFd2Settings s;
             s.fdSupport = "1";
             s.modelDefaultsSet("TRNB701");
             if (!s.cfgFileLoad())
                 return std::string("nothing");
             if (s.aBaud == "3" && s.rules.size() == 91)
                 return std::string("new");
             if (s.aBaud == "1" && s.rules.size() == 20)
                 return std::string("old");
             // A mix is spelled out, so a half-written save shows up as, say, "rate 3, 20 rules"
             // rather than as old or new.
             return "rate " + s.aBaud.toStdString() + ", " + std::to_string(s.rules.size()) + " rules";
         }},
        {"classic channel settings", QStringLiteral("USBCAN2Set.ini"),
         [](bool isNew) { return classicWith(isNew).cfgSave(); },
         [] {
             QUserUsbcan2Settings s;
             s.devName = "USBCAN2";
             if (!s.cfgLoad())
                 return std::string("defaults");
             // Any index other than "5" or "2" reads as "?".
             return s.baudIndex == "5" ? std::string("new") : s.baudIndex == "2" ? std::string("old") : "?";
         }},
    };
}

class SettingsFileSave : public WorkDirTest
{
protected:
    void SetUp() override
    {
        WorkDirTest::SetUp();
        QDir().mkpath(QStringLiteral("setting"));
        // Drains damage reports left by earlier work, so each later takeDamaged in a test sees
        // only that test's reports.
        QUserFileSave::takeDamaged();
    }
};

} // namespace

TEST_F(SettingsFileSave, EveryFaultLeavesTheOldFileOrTheNewAndAFailureIsSaid)
{
    for (const Kind &k : kinds()) {
        for (Fault f : savefault::failures()) {
            SCOPED_TRACE(std::string(k.name) + ", " + savefault::name(f));
            // An old save first gives a known file whose bytes the faulted save must leave
            // untouched.
            ASSERT_TRUE(k.save(false));
            const QByteArray old = savefault::bytesOf(k.file);
            bool saved = true;
            {
                // The fault lasts only for this block, so the reads below run without it.
                savefault::Scope scope(f);
                saved = k.save(true);
            }
            EXPECT_FALSE(saved) << "a failed save was told as success";
            EXPECT_EQ(savefault::bytesOf(k.file), old);
            EXPECT_EQ(k.load(), "old");
            // First save on a full disk: no file at all, never an empty one.
            QFile::remove(k.file);
            {
                savefault::Scope scope(f);
                EXPECT_FALSE(k.save(true));
            }
            EXPECT_FALSE(QFile::exists(k.file));
        }
        // Kill faults end the save part-way. Only a kill after the rename may leave the new file;
        // every earlier kill must leave the old one.
        for (Fault f : savefault::kills()) {
            SCOPED_TRACE(std::string(k.name) + ", " + savefault::name(f));
            ASSERT_TRUE(k.save(false));
            ASSERT_TRUE(savefault::killedDuring(f, [&] { k.save(true); }));
            EXPECT_EQ(k.load(), f == Fault::KillAfterRename ? "new" : "old");
        }
    }
}

TEST_F(SettingsFileSave, ARealFullDiskKeepsTheOldFile)
{
    // A real filesystem with little room; the test is skipped where one cannot be made.
    savefault::SmallDisk disk(256);
    if (!disk.ok())
        GTEST_SKIP() << "no small tmpfs: " << disk.why();
    const QString home = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(disk.dir()));
    QDir().mkpath(QStringLiteral("setting"));
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(k.save(false));
    }
    // Fills the disk so no space is left before the new saves run.
    ASSERT_TRUE(disk.fillLeaving(0));
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        const QByteArray old = savefault::bytesOf(k.file);
        EXPECT_FALSE(k.save(true));
        EXPECT_EQ(savefault::bytesOf(k.file), old);
        EXPECT_EQ(k.load(), "old");
    }
    // Returns to the work directory that WorkDirTest set up.
    QDir::setCurrent(home);
}

TEST_F(SettingsFileSave, ACutFileIsSaidAndItsCutRuleIsNoRule)
{
    // A complete rate line put in front of the rule lines in most cases, so that only the rules
    // vary from case to case.
    const QByteArray baud = "BAUD_0_0_0_0_1.0Mbps(80%),5.0Mbps(75%),(60,02C00002,00800001)_0_0_0_1_0_0\n";
    struct Case {
        const char *name;
        QByteArray text;
        int rules;
    } cases[] = {
        {"cut inside a rule", baud + "FLITER_false_0x00000100_0x000001FF\nFLITER_false_0x00000072_0x000000", 1},
        {"cut before the FD line", baud + "FLITER_false_0x00000100_0x000001FF\n", 1},
        {"empty", "", 0},
        {"a rule with a blank", baud + "FLITER_false_12 3_0x1FF\nFDSUPPORT_1\n", 0},
    };
    const QString home = QDir::currentPath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own: a damaged file is said once per file and run.
        const QString dir = home + QString("/case-%1").arg(&c - cases);
        QDir().mkpath(dir + "/setting");
        ASSERT_TRUE(QDir::setCurrent(dir));
        {
            QFile f("setting/TRNB701Set.ini");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.text);
        }
        QUserFd2Settings s;
        s.modelDefaultsSet("TRNB701");
        s.cfgFileLoad();
        // Only whole rules count: in "cut inside a rule" the complete first rule is kept and the
        // truncated second one is dropped, giving 1.
        EXPECT_EQ(s.rules.size(), c.rules);
        const QStringList told = QUserFileSave::takeDamaged();
        // Every case, the empty file included, must be reported exactly once, naming the file.
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().contains("TRNB701Set.ini"));
        // A second load of the same damaged file must not add another report.
        s.cfgFileLoad();
        EXPECT_TRUE(QUserFileSave::takeDamaged().isEmpty()) << "said more than once";
        QDir::setCurrent(home);
    }
    // The classic file's one line cut: the defaults, and said.
    std::ofstream("USBCAN2Set.ini", std::ios::binary) << "7,1,9,3,1c,1,1,0,1,12345678,0000";
    QUserUsbcan2Settings u;
    u.devName = "USBCAN2";
    EXPECT_FALSE(u.cfgLoad());
    EXPECT_EQ(u.baudIndex, "2");
    EXPECT_EQ(QUserFileSave::takeDamaged().size(), 1);
}
