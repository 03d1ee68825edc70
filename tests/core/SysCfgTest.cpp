#include "core/QUserFileSave.h"
#include "core/QUserSysCfg.h"
#include "core/QUserSettingRange.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/PeerCheck.h"
#include "tests/support/SaveFaults.h"
#include "tests/support/TempWorkDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QSplitter>

#include <QDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>

class SysCfgTest : public WorkDirTest
{
};

TEST_F(SysCfgTest, FirstStartCreatesFileWithCompanyOnly)
{
    ASSERT_FALSE(QFileInfo::exists("setting/sys.ini"));
    QUserSysCfg cfg;
    ASSERT_TRUE(QFileInfo("setting/sys.ini").isFile());
    EXPECT_EQ(cfg.getString("Company"), "KEM");
    EXPECT_EQ(cfg.getInt("language"), -1);
    EXPECT_TRUE(cfg.getString("language").isNull());
    EXPECT_TRUE(cfg.getString("language").isEmpty());

    QSettings raw("setting/sys.ini", QSettings::IniFormat);
    EXPECT_EQ(raw.allKeys(), QStringList{"Company"});
    EXPECT_EQ(raw.value("Company").toString(), "KEM");
}

TEST_F(SysCfgTest, SettersRefuseEmptyAndKeepOldValue)
{
    QUserSysCfg cfg;
    EXPECT_TRUE(cfg.setString("language", "EN"));
    EXPECT_FALSE(cfg.setString("language", ""));
    EXPECT_FALSE(cfg.setString("", "x"));
    EXPECT_FALSE(cfg.setInt("", 3));
    EXPECT_EQ(cfg.getString("language"), "EN");
}

TEST_F(SysCfgTest, IntegerAndTextTypeRules)
{
    QUserSysCfg cfg;
    struct Case {
        const char *text;
        int asInt;
    } cases[] = {{"500", 500}, {"abc", 0}, {"-1", -1}, {" 42 ", 42}, {"0x10", 0}};
    EXPECT_TRUE(cfg.setInt("msgCacheSize", 500));
    EXPECT_EQ(cfg.getString("msgCacheSize"), "500");
    for (const auto &c : cases) {
        ASSERT_TRUE(cfg.setString("k", c.text));
        EXPECT_EQ(cfg.getInt("k"), c.asInt) << c.text;
    }
}

TEST_F(SysCfgTest, ChangesReachTheFileAndSurviveReload)
{
    {
        QUserSysCfg cfg;
        cfg.setString("styleColor", "rgb(43, 87, 154)");
        cfg.setInt("timeFormat", 0);
        cfg.setInt("axisXMaxValue", 60000);
        // Another reader sees the change before the store is destroyed.
        QSettings raw("setting/sys.ini", QSettings::IniFormat);
        EXPECT_EQ(raw.value("styleColor").toString(), "rgb(43, 87, 154)");
        EXPECT_EQ(raw.value("axisXMaxValue").toString(), "60000");
    }
    QUserSysCfg again;
    EXPECT_EQ(again.getString("styleColor"), "rgb(43, 87, 154)");
    EXPECT_EQ(again.getInt("timeFormat"), 0);
    EXPECT_EQ(again.getInt("axisXMaxValue"), 60000);
    EXPECT_EQ(again.getString("Company"), "KEM");
}

TEST_F(SysCfgTest, ByteArraysBypassTheCache)
{
    const QByteArray state("\x00\xff\x01splitter\n", 12);
    {
        QUserSysCfg cfg;
        EXPECT_TRUE(cfg.setByteArray("mainWindowSpliteRate", state));
        EXPECT_EQ(cfg.getByteArray("mainWindowSpliteRate"), state);
        // not in the cache until the next load
        EXPECT_TRUE(cfg.getString("mainWindowSpliteRate").isNull());
    }
    QUserSysCfg again;
    EXPECT_EQ(again.getByteArray("mainWindowSpliteRate"), state);
    EXPECT_FALSE(again.getString("mainWindowSpliteRate").isNull());
}

// The file is the judge of a write, never what the store holds: a value the
// file holds already is not written again (the file is not replaced); one
// it lacks is written though the store holds it (the file taken away behind
// the store's back). A key whose write failed is written when set again to
// the same value, once the file can be written.
TEST_F(SysCfgTest, AValueIsWrittenUnlessTheFileHoldsItAlready)
{
    QUserSysCfg cfg;
    ASSERT_TRUE(cfg.setString("language", "EN"));
    ASSERT_TRUE(cfg.setInt("msgCacheSize", 500));
    ASSERT_TRUE(cfg.setByteArray("split", QByteArray("\x00\x01state", 7)));
    struct stat before;
    ASSERT_EQ(::stat("setting/sys.ini", &before), 0);
    EXPECT_TRUE(cfg.setString("language", "EN"));
    EXPECT_TRUE(cfg.setInt("msgCacheSize", 500));
    EXPECT_TRUE(cfg.setByteArray("split", QByteArray("\x00\x01state", 7)));
    struct stat after;
    ASSERT_EQ(::stat("setting/sys.ini", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "a value the file holds was written again";
    ASSERT_TRUE(QFile::remove("setting/sys.ini"));
    EXPECT_TRUE(cfg.setString("language", "EN"));
    ASSERT_TRUE(QFileInfo("setting/sys.ini").isFile()) << "a setter said true with its value in no file";
    {
        QSettings raw("setting/sys.ini", QSettings::IniFormat);
        EXPECT_EQ(raw.value("language").toString(), "EN");
        EXPECT_EQ(raw.value("msgCacheSize").toString(), "500");
    }
    struct Case {
        const char *what;
        std::function<bool()> set;
    } const changes[] = {
        {"text", [&] { return cfg.setString("language", "CN"); }},
        {"number", [&] { return cfg.setInt("msgCacheSize", 501); }},
        {"bytes", [&] { return cfg.setByteArray("split", QByteArray("other")); }},
    };
    for (const Case &c : changes) {
        SCOPED_TRACE(c.what);
        QFile::remove("setting/sys.ini");
        EXPECT_TRUE(c.set());
        EXPECT_TRUE(QFileInfo("setting/sys.ini").isFile()) << "a change was not written";
    }

    // The file cannot be written (a directory stands in its place): the
    // value is held for this run; the same value set again once it can be
    // written reaches the file.
    ASSERT_TRUE(QFile::remove("setting/sys.ini"));
    ASSERT_TRUE(QDir().mkdir("setting/sys.ini"));
    EXPECT_FALSE(cfg.setString("language", "DE"));
    EXPECT_FALSE(cfg.setByteArray("split", QByteArray("third")));
    EXPECT_EQ(cfg.getString("language"), "DE");
    ASSERT_TRUE(QDir().rmdir("setting/sys.ini"));
    cfg.setString("language", "DE"); // its answer keeps the first failure (QSettings' status)
    QSettings raw("setting/sys.ini", QSettings::IniFormat);
    EXPECT_EQ(raw.value("language").toString(), "DE");
    EXPECT_EQ(raw.value("split").toByteArray(), QByteArray("third"));
}

// Held writes reach the file once, at the last release: before it the file
// taken away stays away, after it every held key is there.
TEST_F(SysCfgTest, HeldWritesReachTheFileAtTheLastRelease)
{
    QUserSysCfg cfg;
    ASSERT_TRUE(QFile::remove("setting/sys.ini"));
    cfg.holdWrites();
    cfg.holdWrites();
    EXPECT_TRUE(cfg.setString("language", "EN"));
    EXPECT_TRUE(cfg.setInt("msgCacheSize", 42));
    EXPECT_TRUE(cfg.setByteArray("split", QByteArray("state")));
    EXPECT_TRUE(cfg.releaseWrites());
    EXPECT_FALSE(QFileInfo::exists("setting/sys.ini")) << "written before the last release";
    EXPECT_EQ(cfg.getString("language"), "EN");
    EXPECT_TRUE(cfg.releaseWrites());
    ASSERT_TRUE(QFileInfo("setting/sys.ini").isFile());
    QSettings raw("setting/sys.ini", QSettings::IniFormat);
    EXPECT_EQ(raw.value("language").toString(), "EN");
    EXPECT_EQ(raw.value("msgCacheSize").toString(), "42");
    EXPECT_EQ(raw.value("split").toByteArray(), QByteArray("state"));
    // Writes are no longer held.
    ASSERT_TRUE(QFile::remove("setting/sys.ini"));
    EXPECT_TRUE(cfg.setString("language", "CN"));
    EXPECT_TRUE(QFileInfo("setting/sys.ini").isFile());

    // A held write the file could not keep is written when set again.
    ASSERT_TRUE(QFile::remove("setting/sys.ini"));
    ASSERT_TRUE(QDir().mkdir("setting/sys.ini"));
    cfg.holdWrites();
    cfg.setString("language", "DE");
    EXPECT_FALSE(cfg.releaseWrites());
    ASSERT_TRUE(QDir().rmdir("setting/sys.ini"));
    cfg.setString("language", "DE");
    QSettings again("setting/sys.ini", QSettings::IniFormat);
    EXPECT_EQ(again.value("language").toString(), "DE");
}

TEST_F(SysCfgTest, ExistingFileIsLoadedAsIs)
{
    std::filesystem::create_directories("setting");
    std::ofstream("setting/sys.ini") << "[General]\nlanguage=EN\nmsgIdFormat=1\n";
    QUserSysCfg cfg;
    EXPECT_EQ(cfg.getString("language"), "EN");
    EXPECT_EQ(cfg.getInt("msgIdFormat"), 1);
    // an existing file is not given the default key
    EXPECT_TRUE(cfg.getString("Company").isNull());
}

TEST_F(SysCfgTest, InstanceIsOneObject)
{
    QUserSysCfg *a = QUserSysCfg::instance();
    QUserSysCfg *b = QUserSysCfg::instance();
    EXPECT_EQ(a, b);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getString("Company").isEmpty(), false);
}

TEST_F(SysCfgTest, PeerConfigParserReadsTheFile)
{
    REQUIRE_PEER_MODULES("configparser");
    {
        QUserSysCfg cfg;
        cfg.setString("language", "ZH");
        cfg.setString("styleColor", "rgb(183, 71, 42)");
        cfg.setInt("msgCacheSize", 1000000);
        cfg.setInt("openFliterEndNode", 127);
        cfg.setString("canopenPrjFilePath", "NULL");
        cfg.setString("idMergEnable", "ON");
    }
    auto r = peer::run(peer::script("core_sysini.py"), {workDir.file("setting/sys.ini")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output,
              "Company=KEM\n"
              "canopenPrjFilePath=NULL\n"
              "idMergEnable=ON\n"
              "language=ZH\n"
              "msgCacheSize=1000000\n"
              "openFliterEndNode=127\n"
              "styleColor=rgb(183, 71, 42)\n");
}

namespace {

QStringList *capturedLog = nullptr;
void captureHandler(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (capturedLog)
        capturedLog->append(text);
}

} // namespace

// A bounded integer is taken only inside its range; any other text gives the
// default and one log line naming the key and the text; an absent key gives
// the default silently (its owner may then write it).
TEST_F(SysCfgTest, BoundedIntegerTakesTheDefaultOutsideItsRange)
{
    QUserSysCfg cfg;
    QStringList lines;
    capturedLog = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(captureHandler);
    struct Case {
        const char *text;
        int expect;
        bool logged;
    } cases[] = {{"1", 1, false},          {"32", 32, false},      {" 7 ", 7, false},      {"0", 5, true},
                 {"-1", 5, true},          {"33", 5, true},        {"2147483647", 5, true}, {"1e12", 5, true},
                 {"abc", 5, true},         {"99999999999", 5, true}, {"3.5", 5, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(cfg.setString("perBatch", c.text));
        lines.clear();
        EXPECT_EQ(cfg.getIntBounded("perBatch", 1, 32, 5), c.expect);
        EXPECT_EQ(lines.filter("perBatch").size(), c.logged ? 1 : 0) << lines.join('\n').toStdString();
        if (c.logged) {
            EXPECT_EQ(lines.filter(QStringLiteral("值<%1>").arg(QString::fromLatin1(c.text).trimmed())).size(), 1);
        }
    }
    // Empty text cannot be set through the store; as the file gives it:
    {
        QSettings raw("setting/sys.ini", QSettings::IniFormat);
        raw.setValue("emptyKey", "");
    }
    cfg.reload();
    lines.clear();
    EXPECT_EQ(cfg.getIntBounded("emptyKey", 1, 32, 5), 5);
    EXPECT_EQ(lines.filter("emptyKey").size(), 1);
    lines.clear();
    EXPECT_EQ(cfg.getIntBounded("absentKey", 1, 32, 5), 5);
    EXPECT_TRUE(lines.filter("absentKey").isEmpty());
    qInstallMessageHandler(previous);
    capturedLog = nullptr;
}

// Every read of the stores is reported to the watcher while one is set.
TEST_F(SysCfgTest, ReadsReachTheWatch)
{
    QUserSysCfg cfg;
    QStringList seen;
    settingrange::readWatchSet([&seen](const QString &source, const QString &key) { seen << source + "/" + key; });
    cfg.getString("a");
    cfg.getInt("b");
    cfg.getIntBounded("c", 0, 1, 0);
    cfg.getByteArray("d");
    settingrange::readWatchSet(nullptr);
    cfg.getString("e");
    EXPECT_EQ(seen, (QStringList{"sys.ini/a", "sys.ini/b", "sys.ini/c", "sys.ini/d"}));
}

// A splitter state as the framework writes it comes back whole; one whose
// size list claims more entries than it holds (the framework would reserve
// room for all of them before reading one) comes back empty with a log line.
TEST_F(SysCfgTest, SplitterStatesWhoseSizeListDoesNotFitAreRefused)
{
    QUserSysCfg cfg;
    QSplitter splitter;
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    const QByteArray real = splitter.saveState();
    QByteArray claimsAll = real.left(8);
    claimsAll += QByteArray::fromHex("7fffffff");
    QByteArray claimsFour = real; // three sizes stored, four claimed, nothing after
    claimsFour.truncate(8);
    claimsFour += QByteArray::fromHex("00000004") + real.mid(12, 12);
    QStringList lines;
    capturedLog = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(captureHandler);
    const struct {
        const char *what;
        QByteArray state;
        bool kept;
    } cases[] = {{"as written", real, true},
                 {"claims 2^31-1 sizes", claimsAll, false},
                 {"claims one more than it holds", claimsFour, false},
                 {"text", QByteArray("abc"), true},
                 {"another marker", QByteArray::fromHex("000000fe000000007fffffff"), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(cfg.setByteArray("someSplitter", c.state));
        lines.clear();
        const QByteArray got = cfg.getSplitterState("someSplitter");
        EXPECT_EQ(got, c.kept ? c.state : QByteArray());
        EXPECT_EQ(lines.filter("someSplitter").size(), c.kept ? 0 : 1);
    }
    qInstallMessageHandler(previous);
    capturedLog = nullptr;
}

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// What a start in the current folder says about its sys.ini: the damaged
// notes, and whether it logged the file as read whole.
struct Start {
    QStringList told;
    bool readWhole = false;
    QString language;
};

Start startHere()
{
    QUserFileSave::takeDamaged();
    QStringList lines;
    capturedLog = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(captureHandler);
    Start s;
    {
        QUserSysCfg cfg;
        s.language = cfg.getString("language");
        // A second store of the same run does not say it again.
        QUserSysCfg again;
    }
    qInstallMessageHandler(previous);
    capturedLog = nullptr;
    s.told = QUserFileSave::takeDamaged();
    s.readWhole = !lines.filter(QStringLiteral("系统配置文件读取成功...")).isEmpty();
    return s;
}

} // namespace

// A sys.ini the store wrote, cut at any length (a full disk or a crash
// while an older program wrote it in place), is told once at the next start
// with its whole path, and never logged as read whole; the whole file and a
// file of an earlier version (no mark) are read silently.
TEST_F(SysCfgTest, ACutSysIniIsToldOnceAtTheNextStartNamingIt)
{
    {
        QUserSysCfg cfg;
        ASSERT_TRUE(cfg.setString("language", "EN"));
        ASSERT_TRUE(cfg.setString("canopenPrjFilePath", "/home/u/p.prj"));
        ASSERT_TRUE(cfg.setByteArray("mainWindowSpliteRate", QByteArray("\x00\xff\x01state\n", 9)));
        ASSERT_TRUE(cfg.setInt("msgCacheSize", 500));
    }
    const QByteArray whole = fileBytes("setting/sys.ini");
    ASSERT_TRUE(whole.startsWith(QByteArray(QUserSysCfg::kWholeMark) + '\n')) << whole.toStdString();
    // The settings reader itself reads the file as before.
    {
        QSettings raw("setting/sys.ini", QSettings::IniFormat);
        EXPECT_EQ(raw.status(), QSettings::NoError);
        EXPECT_EQ(raw.value("language").toString(), "EN");
        EXPECT_EQ(raw.value("mainWindowSpliteRate").toByteArray(), QByteArray("\x00\xff\x01state\n", 9));
    }
    const QString home = QDir::currentPath();
    auto startWith = [&](const QString &name, const QByteArray &bytes) {
        // A folder of its own: a damaged file is told once per file and run.
        const QString dir = home + "/" + name;
        QDir().mkpath(dir + "/setting");
        QDir::setCurrent(dir);
        writeBytes(dir + "/setting/sys.ini", bytes);
        const Start s = startHere();
        QDir::setCurrent(home);
        return s;
    };
    {
        const Start s = startWith("whole", whole);
        EXPECT_TRUE(s.told.isEmpty()) << s.told.join('\n').toStdString();
        EXPECT_TRUE(s.readWhole);
        EXPECT_EQ(s.language, "EN");
    }
    {
        const Start s = startWith("earlier", "[General]\nCompany=KEM\nlanguage=EN\nmsgCacheSize=500\n");
        EXPECT_TRUE(s.told.isEmpty()) << s.told.join('\n').toStdString();
        EXPECT_TRUE(s.readWhole);
        EXPECT_EQ(s.language, "EN");
    }
    int toldCuts = 0;
    for (int len = 0; len < whole.size(); ++len) {
        SCOPED_TRACE("cut at " + std::to_string(len) + " of " + std::to_string(whole.size()));
        const Start s = startWith(QString("cut-%1").arg(len), whole.left(len));
        ASSERT_EQ(s.told.size(), 1);
        EXPECT_TRUE(s.told.first().startsWith(home + QString("/cut-%1/setting/sys.ini: ").arg(len)))
            << s.told.first().toStdString();
        EXPECT_FALSE(s.readWhole);
        ++toldCuts;
    }
    EXPECT_EQ(toldCuts, whole.size());
    // An earlier version's file cut inside a line, and an empty one.
    for (const QByteArray &bytes : {QByteArray("[General]\nCompany=KEM\nlangu"), QByteArray()}) {
        const Start s = startWith(QString("old-%1").arg(bytes.size()), bytes);
        ASSERT_EQ(s.told.size(), 1) << bytes.toStdString();
        EXPECT_TRUE(s.told.first().endsWith(": " + QUserFileSave::damageText(bytes.isEmpty()
                                                                             ? QUserFileSave::Damage::Empty
                                                                             : QUserFileSave::Damage::LastLineCut)))
            << s.told.first().toStdString();
        EXPECT_FALSE(s.readWhole);
    }
}

// A change that could not reach the file leaves the old file byte for byte,
// the setter says false, the key is held as not kept (for the notice at the
// exit) and a later change that does reach the file takes it with it.
TEST_F(SysCfgTest, AChangeNotKeptIsHeldForTheExitNotice)
{
    QUserSysCfg cfg;
    ASSERT_TRUE(cfg.setString("language", "EN"));
    const QByteArray old = fileBytes("setting/sys.ini");
    {
        savefault::Scope full(savefault::Fault::FullAtFirstWrite);
        EXPECT_FALSE(cfg.setByteArray("mainWindowSpliteRate", "abc"));
        EXPECT_FALSE(cfg.setString("language", "ZH"));
    }
    EXPECT_EQ(fileBytes("setting/sys.ini"), old);
    EXPECT_EQ(cfg.unsavedKeys(), (QStringList{"language", "mainWindowSpliteRate"}));
    QUserFileSave::takeUnsaved();
    cfg.unsavedNote();
    const QStringList noted = QUserFileSave::takeUnsaved();
    ASSERT_EQ(noted.size(), 1);
    EXPECT_TRUE(noted.first().startsWith(cfg.filePath() + ": ")) << noted.first().toStdString();
    // The settings by the names the user knows them by, the reason in the
    // user's words (no internal key, no system text).
    EXPECT_TRUE(noted.first().endsWith(QString::fromUtf8(": 磁盘空间不足;未保存的设置:语言、主窗口的布局")))
        << noted.first().toStdString();
    EXPECT_FALSE(noted.first().contains("mainWindowSpliteRate")) << noted.first().toStdString();
    cfg.unsavedNote();
    EXPECT_TRUE(QUserFileSave::takeUnsaved().isEmpty()) << "noted twice";

    {
        savefault::Scope full(savefault::Fault::FullAtFirstWrite);
        EXPECT_FALSE(cfg.setByteArray("mainWindowSpliteRate", "abc"));
    }
    ASSERT_TRUE(cfg.setInt("msgCacheSize", 500));
    EXPECT_TRUE(cfg.unsavedKeys().isEmpty());
    QUserSysCfg next;
    EXPECT_EQ(next.getByteArray("mainWindowSpliteRate"), QByteArray("abc"));
    EXPECT_EQ(next.getString("language"), "ZH");
}

// A sys.ini that exists but cannot be read (here an I/O error at the read:
// a link onto a file whose read fails) is told at the start naming it, and
// no setter replaces it with what this run holds: each says false and the
// keys are held for the exit's notice.
TEST_F(SysCfgTest, ASysIniThatCannotBeReadIsToldAndNeverReplaced)
{
    QDir().mkpath("setting");
    ASSERT_TRUE(QFile::link("/proc/self/mem", "setting/sys.ini"));
    const Start s = startHere();
    ASSERT_EQ(s.told.size(), 1);
    EXPECT_TRUE(s.told.first().startsWith(QDir::current().absoluteFilePath("setting/sys.ini") + ": "))
        << s.told.first().toStdString();
    EXPECT_FALSE(s.readWhole);
    QUserSysCfg cfg;
    EXPECT_FALSE(cfg.setString("language", "EN"));
    EXPECT_FALSE(cfg.setByteArray("mainWindowSpliteRate", "abc"));
    EXPECT_EQ(cfg.getString("language"), "EN") << "the run goes on with the new value";
    EXPECT_TRUE(QFileInfo("setting/sys.ini").isSymLink()) << "the unread file was replaced";
    EXPECT_EQ(cfg.unsavedKeys(), (QStringList{"language", "mainWindowSpliteRate"}));
}

// A sys.ini the user may write but not read (their own, write-only), in a
// folder where a new file may be made: the save path itself would replace
// it, so only the failed read keeps it. As an unprivileged user (a child
// dropped to nobody where the test runs as root).
TEST_F(SysCfgTest, ASysIniTheUserMayWriteButNotReadIsNeverReplaced)
{
    QDir().mkpath("setting");
    const QByteArray old("[General]\nCompany=KEM\nlanguage=ZH\ncanopenPrjFilePath=/home/u/p.prj\n");
    writeBytes("setting/sys.ini", old);
    ASSERT_TRUE(QFile::setPermissions("setting/sys.ini", QFileDevice::WriteOwner));
    // 1: the read was not told; 2: a setter said the change was kept.
    auto run = [] {
        QUserFileSave::takeDamaged();
        QUserSysCfg cfg;
        if (QUserFileSave::takeDamaged().size() != 1)
            return 1;
        if (cfg.setString("language", "EN") || cfg.setByteArray("mainWindowSpliteRate", "abc"))
            return 2;
        return 0;
    };
    if (::geteuid() == 0) {
        for (const char *f : {".", "setting", "setting/sys.ini"})
            ASSERT_EQ(::chown(f, 65534, 65534), 0) << f;
        const child::Outcome o = child::run([&] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                return 10;
            return run();
        });
        EXPECT_TRUE(o.exitedWith(0)) << o.describe();
    } else {
        EXPECT_EQ(run(), 0);
    }
    ASSERT_TRUE(QFile::setPermissions("setting/sys.ini", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(fileBytes("setting/sys.ini"), old) << "the unread file was replaced";
}

// A file of an earlier version or written by hand, with values of every
// shape the settings reader gives (lists, quotes, escapes, other sections,
// a comment), still takes a change, and every other value reads back as the
// reader read it before.
TEST_F(SysCfgTest, AHandWrittenFileTakesAChangeAndKeepsItsValues)
{
    std::filesystem::create_directories("setting");
    std::ofstream("setting/sys.ini") << "[General]\nlist=a,b,\nquoted=\"x, y\"\nescaped=tab\\there\n"
                                        "comment=1;c\nvariant=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n"
                                        "rect=@Rect(1 2 3 4)\nempty=\nunicode=\\x4e2d\n\n[Other]\nkey=v\n";
    QMap<QString, QVariant> before;
    {
        QSettings raw("setting/sys.ini", QSettings::IniFormat);
        for (const QString &k : raw.allKeys())
            before.insert(k, raw.value(k));
    }
    ASSERT_EQ(before.size(), 9);
    QUserSysCfg cfg;
    ASSERT_TRUE(cfg.setString("language", "EN"));
    QSettings raw("setting/sys.ini", QSettings::IniFormat);
    EXPECT_EQ(raw.value("language").toString(), "EN");
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(raw.value(it.key()), it.value()) << it.key().toStdString();
}

// The settings text is read and made in memory: a system temporary folder
// that does not exist, or one on a full disk, neither loses the keys at the
// start nor refuses a setter.
TEST_F(SysCfgTest, TheSystemTemporaryFolderDoesNotMatter)
{
    {
        QUserSysCfg cfg;
        ASSERT_TRUE(cfg.setString("language", "EN"));
        ASSERT_TRUE(cfg.setString("canopenPrjFilePath", "/home/u/p.prj"));
        ASSERT_TRUE(cfg.setInt("msgCacheSize", 500));
    }
    savefault::SmallDisk disk(64);
    const QString home = QDir::currentPath();
    struct Case {
        const char *what;
        QString tmp;
    } cases[] = {{"a folder that does not exist", home + "/no/such/folder"}, {"a full disk", QString()}};
    if (disk.ok()) {
        QDir::setCurrent(disk.dir());
        ASSERT_TRUE(disk.fillLeaving(0));
        QDir::setCurrent(home);
        cases[1].tmp = disk.dir();
    }
    const QByteArray tmp = qgetenv("TMPDIR");
    int n = 0;
    for (const Case &c : cases) {
        if (c.tmp.isEmpty())
            continue; // no small disk where the test may not mount one
        SCOPED_TRACE(c.what);
        qputenv("TMPDIR", c.tmp.toLocal8Bit());
        QUserFileSave::takeDamaged();
        QUserSysCfg cfg;
        EXPECT_TRUE(QUserFileSave::takeDamaged().isEmpty());
        EXPECT_EQ(cfg.getString("language"), "EN");
        EXPECT_EQ(cfg.getString("canopenPrjFilePath"), "/home/u/p.prj");
        EXPECT_TRUE(cfg.setString("styleColor", QString("rgb(33,115,%1)").arg(++n)));
        EXPECT_TRUE(cfg.setByteArray("mainWindowSpliteRate", QByteArray(20000, 'v')));
        qunsetenv("TMPDIR");
        QSettings raw("setting/sys.ini", QSettings::IniFormat);
        EXPECT_EQ(raw.value("language").toString(), "EN");
        EXPECT_EQ(raw.value("msgCacheSize").toString(), "500");
        EXPECT_EQ(raw.value("styleColor").toString(), QString("rgb(33,115,%1)").arg(n));
        EXPECT_EQ(raw.value("mainWindowSpliteRate").toByteArray(), QByteArray(20000, 'v'));
    }
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
}

namespace {

QStringList keysOf(const QString &file)
{
    QSettings raw(file, QSettings::IniFormat);
    return raw.allKeys();
}

} // namespace

// A file whose last line was cut (no line end after it) is told, and the
// fragment is never a value: not at the start, not after the user's word at
// exit (whose whole file keeps every whole key and drops the fragment), not
// at the next start (which reads the file silently). Before that word a
// setter leaves the file as it is and says so.
TEST_F(SysCfgTest, ACutLastLineIsNeverAValue)
{
    const QByteArray mark = QByteArray(QUserSysCfg::kWholeMark) + '\n';
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"an earlier version's file cut inside a number",
         "[General]\nCompany=KEM\nlanguage=EN\ncanopenPrjFilePath=/home/u/p.prj\nmsgCacheSize=10"},
        {"cut inside the key", "[General]\nCompany=KEM\nlanguage=EN\ncanopenPrjFilePath=/home/u/p.prj\nmsgCach"},
        {"cut after the equals sign", "[General]\nCompany=KEM\nlanguage=EN\ncanopenPrjFilePath=/home/u/p.prj\nmsgCacheSize="},
        {"this store's file cut inside its last key",
         mark + "[General]\nCompany=KEM\nlanguage=EN\ncanopenPrjFilePath=/home/u/p.prj\nmsgCacheSize=10"},
        {"CR LF line ends", "[General]\r\nCompany=KEM\r\nlanguage=EN\r\ncanopenPrjFilePath=/home/u/p.prj\r\nmsgCacheSize=10"},
        {"cut inside a quoted value",
         "[General]\nCompany=KEM\nlanguage=EN\ncanopenPrjFilePath=/home/u/p.prj\nmsgCacheSize=\"10, 00"},
        {"cut after a backslash", "[General]\nCompany=KEM\nlanguage=EN\ncanopenPrjFilePath=/home/u/p.prj\nmsgCacheSize=1\\"},
    };
    const QString home = QDir::currentPath();
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = home + QString("/case-%1").arg(i++);
        QDir().mkpath(dir + "/setting");
        QDir::setCurrent(dir);
        writeBytes("setting/sys.ini", c.bytes);
        QUserFileSave::takeDamaged();
        {
            QUserSysCfg cfg;
            const QStringList told = QUserFileSave::takeDamaged();
            ASSERT_EQ(told.size(), 1);
            EXPECT_EQ(told.first(), cfg.filePath() + ": " +
                                        QUserFileSave::damageText(QUserFileSave::Damage::LastLineCut));
            EXPECT_TRUE(cfg.getString("msgCacheSize").isNull()) << cfg.getString("msgCacheSize").toStdString();
            EXPECT_EQ(cfg.getIntBounded("msgCacheSize", 1, 2000000, 1000000), 1000000);
            EXPECT_EQ(cfg.getString("language"), "EN");
            EXPECT_FALSE(cfg.setString("styleColor", "rgb(183, 71, 42)"));
            EXPECT_EQ(fileBytes("setting/sys.ini"), c.bytes) << "a held file was written without the user's word";
            EXPECT_EQ(cfg.unsavedKeys(), QStringList{"styleColor"});
            QUserFileSave::allowSave(cfg.filePath());
            EXPECT_TRUE(cfg.writeUnsaved());
        }
        const QByteArray after = fileBytes("setting/sys.ini");
        EXPECT_TRUE(after.startsWith(mark) && after.endsWith(mark)) << after.toStdString();
        EXPECT_FALSE(after.contains("msgCach")) << after.toStdString();
        EXPECT_EQ(keysOf("setting/sys.ini"),
                  (QStringList{"Company", "canopenPrjFilePath", "language", "styleColor"}));
        const Start next = startHere();
        EXPECT_TRUE(next.told.isEmpty()) << next.told.join('\n').toStdString();
        EXPECT_TRUE(next.readWhole);
        EXPECT_EQ(next.language, "EN");
        QDir::setCurrent(home);
    }
}

namespace {

// Another program's store on the same folder: a second store in this
// process, or one in a child process.
bool otherSets(bool inChild, const char *key, const char *value)
{
    if (!inChild) {
        QUserSysCfg other;
        return other.setString(key, value);
    }
    const child::Outcome o = child::run([&] {
        QUserSysCfg other;
        return other.setString(key, value) ? 0 : 1;
    });
    return o.exitedWith(0);
}

} // namespace

// Two programs on one folder: A starts, B changes the language and ends, A
// changes the theme (at once, or held and released): both changes are kept,
// and so are A's bytes written before and B's earlier keys.
TEST_F(SysCfgTest, TwoStoresKeepEachOthersChanges)
{
    const struct {
        const char *what;
        bool inChild;
        bool held;
    } cases[] = {{"B in this process", false, false},
                 {"B in another process", true, false},
                 {"A's write held until B is done", false, true}};
    const QString home = QDir::currentPath();
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = home + QString("/two-%1").arg(i++);
        QDir().mkpath(dir);
        QDir::setCurrent(dir);
        {
            QUserSysCfg a;
            ASSERT_TRUE(a.setByteArray("mainWindowSpliteRate", QByteArray("\x00\x01layout", 8)));
            ASSERT_TRUE(otherSets(c.inChild, "msgCacheSize", "500"));
            if (c.held)
                a.holdWrites();
            EXPECT_TRUE(a.setString("styleColor", "rgb(33,115,70)"));
            ASSERT_TRUE(otherSets(c.inChild, "language", "EN"));
            if (c.held) {
                EXPECT_TRUE(a.releaseWrites());
            }
            // A did not change the language: set as it stands in A, it stays
            // as B left it.
            EXPECT_TRUE(a.setString("Company", "KEM"));
        }
        QUserSysCfg next;
        EXPECT_EQ(next.getString("language"), "EN");
        EXPECT_EQ(next.getString("styleColor"), "rgb(33,115,70)");
        EXPECT_EQ(next.getString("msgCacheSize"), "500");
        EXPECT_EQ(next.getByteArray("mainWindowSpliteRate"), QByteArray("\x00\x01layout", 8));
        QDir::setCurrent(home);
    }
}

namespace {

// Looks, at each write of a save, whether another opener could take the
// lock on the folder of sys.ini.
class LockLook : public QUserFileSave::Seam
{
public:
    explicit LockLook(const QString &folder) : name(QFile::encodeName(folder)) {}
    long write(int fd, const char *data, unsigned long size) override
    {
        const int l = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (l < 0) {
            ++unlocked;
        } else {
            if (::flock(l, LOCK_EX | LOCK_NB) == 0)
                ++unlocked;
            else
                ++locked;
            ::close(l);
        }
        return Seam::write(fd, data, size);
    }
    QByteArray name;
    int locked = 0;
    int unlocked = 0;
};

} // namespace

// The read, the merge and the write of a change happen under the lock: no
// other program's change can fall between them.
TEST_F(SysCfgTest, AChangeIsWrittenUnderTheLock)
{
    QUserSysCfg cfg;
    LockLook look(QDir::current().absoluteFilePath("setting"));
    QUserFileSave::setSeam(&look);
    const bool said = cfg.setString("language", "EN");
    QUserFileSave::setSeam(nullptr);
    EXPECT_TRUE(said);
    EXPECT_GT(look.locked, 0);
    EXPECT_EQ(look.unlocked, 0);
    // Released after the write: another program may take it now.
    const int l = ::open(look.name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(l, 0);
    EXPECT_EQ(::flock(l, LOCK_EX | LOCK_NB), 0);
    ::close(l);
}

// A sys.ini that is no regular file (a FIFO, a folder) is refused at once,
// never waited on: told at the start, every setter false, left as it is.
TEST_F(SysCfgTest, ASysIniThatIsNoFileIsRefusedAtOnce)
{
    const struct {
        const char *what;
        std::function<bool()> make;
        bool (*still)();
    } cases[] = {
        {"a FIFO", [] { return ::mkfifo("setting/sys.ini", 0644) == 0; },
         [] { return QFileInfo("setting/sys.ini").exists() && !QFileInfo("setting/sys.ini").isFile(); }},
        {"a folder", [] { return QDir().mkdir("setting/sys.ini"); }, [] { return QFileInfo("setting/sys.ini").isDir(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir("setting").removeRecursively();
        QDir().mkpath("setting");
        ASSERT_TRUE(c.make());
        // In a child with an alarm: a load that waits on the FIFO fails
        // the case instead of hanging the test.
        const child::Outcome o = child::run([&] {
            ::alarm(20);
            QUserFileSave::takeDamaged();
            QUserSysCfg cfg;
            const QStringList told = QUserFileSave::takeDamaged();
            if (told.size() != 1 || !told.first().startsWith(cfg.filePath() + ": "))
                return 1;
            if (cfg.setString("language", "EN") || cfg.setByteArray("mainWindowSpliteRate", "abc"))
                return 2;
            // Told at the exit in the user's words, the settings by label.
            if (cfg.unsavedText() !=
                QString::fromUtf8("文件无法读取(不是普通文件),为保护其内容没有写入;未保存的设置:语言、主窗口的布局"))
                return 4;
            return c.still() ? 0 : 3;
        });
        EXPECT_TRUE(o.exitedWith(0)) << o.describe();
    }
}

// A key removed leaves the file (every other key, and another program's
// change to them, kept), stays gone after a reload, and a key set again
// after its removal is written; removing a key the file lacks writes
// nothing.
TEST_F(SysCfgTest, ARemovedKeyLeavesTheFileAndNothingElseDoes)
{
    QUserSysCfg cfg;
    ASSERT_TRUE(cfg.setString("dbcEncoding_a", "GBK|1|x|0|/a"));
    ASSERT_TRUE(cfg.setString("dbcEncoding_b", "KEEP|1|x|0|/b"));
    ASSERT_TRUE(cfg.setString("language", "EN"));
    {
        // Another program changes a key meanwhile.
        QSettings other("setting/sys.ini", QSettings::IniFormat);
        other.setValue("styleColor", "rgb(1,2,3)");
    }
    EXPECT_EQ(cfg.keysWithPrefix("dbcEncoding_"), QStringList({"dbcEncoding_a", "dbcEncoding_b"}));
    EXPECT_TRUE(cfg.remove("dbcEncoding_a"));
    EXPECT_TRUE(cfg.getString("dbcEncoding_a").isNull());
    EXPECT_EQ(cfg.keysWithPrefix("dbcEncoding_"), QStringList({"dbcEncoding_b"}));
    {
        QSettings raw("setting/sys.ini", QSettings::IniFormat);
        EXPECT_FALSE(raw.contains("dbcEncoding_a"));
        EXPECT_EQ(raw.value("dbcEncoding_b").toString(), "KEEP|1|x|0|/b");
        EXPECT_EQ(raw.value("language").toString(), "EN");
        EXPECT_EQ(raw.value("styleColor").toString(), "rgb(1,2,3)");
    }
    cfg.reload();
    EXPECT_TRUE(cfg.getString("dbcEncoding_a").isNull());

    struct stat before;
    ASSERT_EQ(::stat("setting/sys.ini", &before), 0);
    EXPECT_TRUE(cfg.remove("dbcEncoding_a"));
    struct stat after;
    ASSERT_EQ(::stat("setting/sys.ini", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "a key the file lacks was removed by a write";

    ASSERT_TRUE(cfg.setString("dbcEncoding_a", "UTF-8|1|x|0|/a"));
    QSettings raw("setting/sys.ini", QSettings::IniFormat);
    EXPECT_EQ(raw.value("dbcEncoding_a").toString(), "UTF-8|1|x|0|/a");
}
