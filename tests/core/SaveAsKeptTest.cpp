// A file is saved as the user keeps it: through its links, with its owner,
// group and mode, and not at all where the user may not write it. Each case
// runs twice, as root and as an ordinary user (a forked child that drops to
// nobody), and states what the file holds after and what the save said.
// Also: the leftovers of killed saves, the calls that keep the file under
// injected faults, and the text of the box that tells a failed save.
#include "core/QUserFileSave.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/SaveFaults.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempWorkDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using Reason = QUserFileSave::Reason;

const QByteArray kOld("old content, as the user left it\n");
const QByteArray kNew("new content, longer than the old one was\n");

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr uid_t kOther = 1000; // another user, neither root nor nobody
constexpr gid_t kOtherGroup = 1000;

QByteArray enc(const QString &s) { return QFile::encodeName(s); }

void put(const QString &file, const QByteArray &bytes, uid_t uid, gid_t gid, mode_t mode)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_EQ(::chown(enc(file).constData(), uid, gid), 0);
    ASSERT_EQ(::chmod(enc(file).constData(), mode), 0);
}

void folder(const QString &dir, uid_t uid, gid_t gid, mode_t mode = 0755)
{
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_EQ(::chown(enc(dir).constData(), uid, gid), 0);
    ASSERT_EQ(::chmod(enc(dir).constData(), mode), 0);
}

void link(const QString &to, const QString &at) { ASSERT_EQ(::symlink(enc(to).constData(), enc(at).constData()), 0); }

// Who saves: root, or an ordinary user.
struct Runner {
    const char *name;
    bool drop;
    uid_t uid;
    gid_t gid;
};
const Runner kRoot{"root", false, 0, 0};
const Runner kUser{"ordinary user", true, kNobody, kNogroup};

// What one save should come to for one runner.
struct Outcome {
    bool saved;
    Reason reason;
};

// One case: made in dir for the runner; name is what the program saves to,
// target the file that must hold the content.
struct Case {
    const char *name;
    std::function<void(const QString &dir, const Runner &who, QString *name, QString *target)> make;
    Outcome asRoot;
    Outcome asUser;
    bool linked = false;   // the name must still be the same link after
    bool ownerKept = true; // a saved file keeps the old owner, group and mode
};

// Saves in a child, as root or dropped to the ordinary user; the save's
// word comes back as the exit code: 0 saved, 10 + reason otherwise.
Outcome saveAs(const Runner &who, const QString &name)
{
    const child::Outcome o = child::run([&] {
        if (who.drop && (::setgroups(0, nullptr) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0))
            return 99;
        if (QUserFileSave::writeWhole(name, kNew))
            return 0;
        return 10 + int(QUserFileSave::lastFailureInfo().reason);
    });
    if (!o.exited || o.code == 99 || (o.code != 0 && o.code < 10))
        return {false, Reason(-1)};
    return o.code == 0 ? Outcome{true, Reason::None} : Outcome{false, Reason(o.code - 10)};
}

std::vector<Case> cases()
{
    std::vector<Case> out;
    out.push_back({"a link into another folder",
                   [](const QString &d, const Runner &w, QString *name, QString *target) {
                       folder(d + "/real", w.uid, w.gid);
                       folder(d + "/setting", w.uid, w.gid);
                       put(d + "/real/Send.ini", kOld, w.uid, w.gid, 0644);
                       link("../real/Send.ini", d + "/setting/Send.ini");
                       *name = d + "/setting/Send.ini";
                       *target = d + "/real/Send.ini";
                   },
                   {true, Reason::None}, {true, Reason::None}, true});
    out.push_back({"a chain of links, absolute then relative",
                   [](const QString &d, const Runner &w, QString *name, QString *target) {
                       for (const char *sub : {"/real", "/mid", "/setting"})
                           folder(d + sub, w.uid, w.gid);
                       put(d + "/real/C.ini", kOld, w.uid, w.gid, 0640);
                       link("../real/C.ini", d + "/mid/B.ini");
                       link(d + "/mid/B.ini", d + "/setting/A.ini");
                       *name = d + "/setting/A.ini";
                       *target = d + "/real/C.ini";
                   },
                   {true, Reason::None}, {true, Reason::None}, true});
    out.push_back({"a link onto another file system",
                   [](const QString &d, const Runner &w, QString *name, QString *target) {
                       folder(d + "/setting", w.uid, w.gid);
                       *target = d + "/small-disk/Prj.dbcprj";
                       put(*target, kOld, w.uid, w.gid, 0644);
                       link("../small-disk/Prj.dbcprj", d + "/setting/Prj.dbcprj");
                       *name = d + "/setting/Prj.dbcprj";
                   },
                   {true, Reason::None}, {true, Reason::None}, true});
    out.push_back({"a link to nothing: its target is made",
                   [](const QString &d, const Runner &w, QString *name, QString *target) {
                       folder(d + "/real", w.uid, w.gid);
                       folder(d + "/setting", w.uid, w.gid);
                       link("../real/New.ini", d + "/setting/New.ini");
                       *name = d + "/setting/New.ini";
                       *target = d + "/real/New.ini";
                   },
                   {true, Reason::None}, {true, Reason::None}, true, false});
    out.push_back({"links in a loop",
                   [](const QString &d, const Runner &w, QString *name, QString *target) {
                       folder(d + "/setting", w.uid, w.gid);
                       link("B.ini", d + "/setting/A.ini");
                       link("A.ini", d + "/setting/B.ini");
                       *name = d + "/setting/A.ini";
                       *target = QString();
                   },
                   {false, Reason::LinkLoop}, {false, Reason::LinkLoop}, true});
    out.push_back({"an unusual mode",
                   [](const QString &d, const Runner &w, QString *name, QString *target) {
                       folder(d + "/setting", w.uid, w.gid);
                       put(d + "/setting/Mode.ini", kOld, w.uid, w.gid, 0604);
                       *name = *target = d + "/setting/Mode.ini";
                   },
                   {true, Reason::None}, {true, Reason::None}});
    out.push_back({"another user's private file (a run under sudo)",
                   [](const QString &d, const Runner &w, QString *name, QString *target) {
                       folder(d + "/setting", w.uid, w.gid);
                       put(d + "/setting/Adv.ini", kOld, kOther, kOtherGroup, 0640);
                       *name = *target = d + "/setting/Adv.ini";
                   },
                   {true, Reason::None}, {false, Reason::NoPermission}});
    out.push_back({"another user's file the group may write",
                   [](const QString &d, const Runner &w, QString *name, QString *target) {
                       folder(d + "/setting", w.uid, w.gid);
                       put(d + "/setting/Shared.ini", kOld, kOther, w.gid, 0664);
                       *name = *target = d + "/setting/Shared.ini";
                   },
                   {true, Reason::None}, {false, Reason::OwnerNotKept}});
    out.push_back({"the user's own read-only file",
                   [](const QString &d, const Runner &w, QString *name, QString *target) {
                       folder(d + "/setting", w.uid, w.gid);
                       put(d + "/setting/Ro.ini", kOld, w.uid, w.gid, 0444);
                       *name = *target = d + "/setting/Ro.ini";
                   },
                   {true, Reason::None}, {false, Reason::ReadOnlyFile}});
    out.push_back({"a writable file in a read-only folder",
                   [](const QString &d, const Runner &w, QString *name, QString *target) {
                       folder(d + "/setting", w.uid, w.gid);
                       put(d + "/setting/InRo.ini", kOld, w.uid, w.gid, 0666);
                       ASSERT_EQ(::chmod(enc(d + "/setting").constData(), 0555), 0);
                       *name = *target = d + "/setting/InRo.ini";
                   },
                   {true, Reason::None}, {false, Reason::FolderNotWritable}});
    out.push_back({"a read-only file system",
                   [](const QString &d, const Runner &w, QString *name, QString *target) {
                       *name = *target = d + "/small-disk/Ro.ini";
                       put(*target, kOld, w.uid, w.gid, 0666);
                       ASSERT_EQ(::mount("tmpfs", enc(d + "/small-disk").constData(), "tmpfs",
                                         MS_REMOUNT | MS_RDONLY, nullptr),
                                 0);
                   },
                   {false, Reason::ReadOnlyFs}, {false, Reason::ReadOnlyFs}});
    return out;
}

// What a link says ("" when the name is no link).
QByteArray linkOf(const QString &name)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(enc(name).constData(), buf, sizeof buf);
    return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
}

QStringList strays(const QString &dir)
{
    QStringList out;
    for (const QString &e : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (e.contains(QLatin1String(".orvane-save-")))
            out << e;
    return out;
}

class SaveAsKeptTest : public WorkDirTest
{
protected:
    void SetUp() override
    {
        // A child dropped to nobody must reach the case folders.
        ::chmod(".", 0755);
        QUserFileSave::takeUnsaved();
    }
};

} // namespace

TEST_F(SaveAsKeptTest, TheFileIsReplacedAsTheUserKeepsIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the cases are made with other owners and a mount: root only";
    int n = 0;
    for (const Runner &who : {kRoot, kUser}) {
        for (const Case &c : cases()) {
            SCOPED_TRACE(std::string(who.name) + ": " + c.name);
            const QString dir = QDir::current().absoluteFilePath(QStringLiteral("case-%1").arg(++n));
            folder(dir, who.uid, who.gid);
            SmallDisk disk(dir, "1m");
            ASSERT_TRUE(disk.mounted());
            folder(dir + "/small-disk", who.uid, who.gid);
            QString name;
            QString target;
            c.make(dir, who, &name, &target);
            if (HasFatalFailure())
                return;
            struct stat before {};
            const bool existed = !target.isEmpty() && ::stat(enc(target).constData(), &before) == 0;
            const QByteArray linkBefore = linkOf(name);

            const Outcome want = who.drop ? c.asUser : c.asRoot;
            const Outcome got = saveAs(who, name);
            EXPECT_EQ(got.saved, want.saved);
            EXPECT_EQ(int(got.reason), int(want.reason));

            if (!target.isEmpty()) {
                EXPECT_EQ(savefault::bytesOf(target), want.saved ? kNew : (existed ? kOld : "<absent>"));
            }
            if (c.linked) {
                EXPECT_EQ(linkOf(name), linkBefore) << "the link was replaced";
            }
            struct stat after {};
            if (want.saved && existed && c.ownerKept && ::stat(enc(target).constData(), &after) == 0) {
                EXPECT_EQ(after.st_uid, before.st_uid);
                EXPECT_EQ(after.st_gid, before.st_gid);
                EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
            }
            if (!target.isEmpty()) {
                EXPECT_EQ(strays(QFileInfo(target).absolutePath()).join(','), QString());
            }
            EXPECT_EQ(strays(QFileInfo(name).absolutePath()).join(','), QString());
            ::chmod(enc(dir + "/setting").constData(), 0755);
        }
    }
}

TEST_F(SaveAsKeptTest, AFailureAtTheCallsThatKeepTheFileKeepsTheOldOne)
{
    QDir().mkpath(QStringLiteral("real"));
    QDir().mkpath(QStringLiteral("setting"));
    for (savefault::Fault f : savefault::keepingFailures()) {
        SCOPED_TRACE(savefault::name(f));
        QFile::remove(QStringLiteral("setting/Send.ini"));
        ASSERT_TRUE(QUserFileSave::writeWhole(QStringLiteral("real/Send.ini"), kOld));
        ASSERT_EQ(::symlink("../real/Send.ini", "setting/Send.ini"), 0);
        savefault::Scope scope(f);
        QString why;
        EXPECT_FALSE(QUserFileSave::writeWhole(QStringLiteral("setting/Send.ini"), kNew, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(savefault::bytesOf(QStringLiteral("real/Send.ini")), kOld);
        EXPECT_TRUE(QFileInfo(QStringLiteral("setting/Send.ini")).isSymLink());
        EXPECT_EQ(strays(QStringLiteral("real")).join(','), QString());
        EXPECT_EQ(scope.seam.writes, 0);
        EXPECT_EQ(QUserFileSave::lastFailureInfo().reason,
                  f == savefault::Fault::OwnerRefused   ? Reason::OwnerNotKept
                  : f == savefault::Fault::WriteRefused ? Reason::NoPermission
                                                        : Reason::IoError);
    }
    // Each call is made on a plain save through a link, and the mode stays.
    ASSERT_EQ(::chmod("real/Send.ini", 0604), 0);
    savefault::Seam seam(savefault::Fault(-1)); // no fault: counts only
    QUserFileSave::setSeam(&seam);
    EXPECT_TRUE(QUserFileSave::writeWhole(QStringLiteral("setting/Send.ini"), kNew));
    QUserFileSave::setSeam(nullptr);
    EXPECT_EQ(seam.linkReads, 1);
    EXPECT_EQ(seam.accessChecks, 1);
    EXPECT_EQ(seam.chowns, 1);
    EXPECT_EQ(savefault::bytesOf(QStringLiteral("real/Send.ini")), kNew);
    EXPECT_EQ(QFileInfo(QStringLiteral("real/Send.ini")).permissions(),
              QFile::ReadOwner | QFile::ReadUser | QFile::WriteOwner | QFile::WriteUser | QFile::ReadOther);
}

// 50 saves killed half-way: each save removes what the one before left, so
// one temporary file stays, and the next whole save of the same file removes
// it; a save of another file takes none that is not its own.
TEST_F(SaveAsKeptTest, ALaterSaveRemovesWhatKilledSavesLeft)
{
    QDir().mkpath(QStringLiteral("setting"));
    const QString file = QStringLiteral("setting/AdvSend.ini");
    ASSERT_TRUE(QUserFileSave::writeWhole(file, kOld));
    std::ofstream("setting/Other.ini") << "other";
    std::ofstream("setting/notes.txt.Ab12Cd") << "the user's own"; // nothing called notes.txt beside it
    const QByteArray big(4096, 'n');
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(savefault::killedDuring(savefault::Fault::KillHalfWay,
                                            [&] { QUserFileSave::writeWhole(file, big); }));
    EXPECT_EQ(strays(QStringLiteral("setting")).size(), 1);
    EXPECT_EQ(savefault::bytesOf(file), kOld);

    // A save of another file in the folder leaves it: it is not its.
    ASSERT_TRUE(QUserFileSave::writeWhole(QStringLiteral("setting/Other.ini"), "x"));
    EXPECT_EQ(strays(QStringLiteral("setting")).size(), 1);

    ASSERT_TRUE(QUserFileSave::writeWhole(file, kNew));
    EXPECT_EQ(strays(QStringLiteral("setting")).join(','), QString());
    EXPECT_EQ(savefault::bytesOf(file), kNew);
    EXPECT_TRUE(QFile::exists(QStringLiteral("setting/notes.txt.Ab12Cd")));
    EXPECT_EQ(savefault::bytesOf(QStringLiteral("setting/Other.ini")), "x");
}

// Two threads saving the same file at once: each save's sweep leaves the
// other's temporary file alone (it is held), so every save comes through.
TEST_F(SaveAsKeptTest, SavesOfOneFileFromTwoThreadsDoNotTakeEachOthersFile)
{
    QDir().mkpath(QStringLiteral("setting"));
    const QString file = QStringLiteral("setting/Shared.ini");
    std::atomic<int> failed{0};
    std::atomic<int> swept{0};
    // Every save sweeps the file's leftovers as it starts: the more at
    // once, the more sweeps meet another's temporary file.
    auto saver = [&](char c) {
        const QByteArray data(2000, c);
        for (int i = 0; i < 150; ++i)
            if (!QUserFileSave::writeWhole(file, data))
                ++failed;
    };
    auto sweeper = [&] {
        for (int i = 0; i < 300; ++i)
            swept += QUserFileSave::sweepLeftovers(QStringLiteral("setting"));
    };
    std::vector<std::thread> all;
    for (char c = 'a'; c < 'a' + 6; ++c)
        all.emplace_back(saver, c);
    all.emplace_back(sweeper);
    for (std::thread &t : all)
        t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(swept.load(), 0) << "a live save's file was taken";
    const QByteArray after = savefault::bytesOf(file);
    EXPECT_TRUE(after.size() == 2000 && after == QByteArray(2000, after.at(0))) << after.left(8).toStdString();
    EXPECT_EQ(strays(QStringLiteral("setting")).join(','), QString());
}

// The same from two programs: a second instance saves the file while this
// one does; every save of both succeeds and the file is one of them whole.
TEST_F(SaveAsKeptTest, SavesOfOneFileFromTwoInstancesAllSucceed)
{
    QDir().mkpath(QStringLiteral("setting"));
    const QString file = QStringLiteral("setting/Shared.ini");
    ASSERT_TRUE(QUserFileSave::writeWhole(file, kOld));
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        int failed = 0;
        for (int i = 0; i < 300; ++i)
            if (!QUserFileSave::writeWhole(file, QByteArray(2000, 'o')))
                ++failed;
        ::_exit(failed == 0 ? 0 : 1);
    }
    int failed = 0;
    for (int i = 0; i < 300; ++i)
        if (!QUserFileSave::writeWhole(file, QByteArray(2000, 'm')))
            ++failed;
    const child::Outcome ended = child::wait(other);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(ended.exitedWith(0)) << "the other instance's saves: " << ended.describe();
    const QByteArray after = savefault::bytesOf(file);
    EXPECT_TRUE(after == QByteArray(2000, 'm') || after == QByteArray(2000, 'o'));
    EXPECT_EQ(strays(QStringLiteral("setting")).join(','), QString());
}

// The sweep a start makes of its working folder removes only the marked
// temporary files of this program that no live save holds: never a user's
// file, however much its name looks like one an earlier save made, and not
// a marked name that is a link, has a second name or is held by a save.
TEST_F(SaveAsKeptTest, TheSweepOfAFolderTakesOnlyWhatIsProvablyOurs)
{
    QDir().mkpath(QStringLiteral("setting"));
    struct Entry {
        const char *name;
        bool removed;
    } table[] = {
        {"setting/Send.ini", false},
        {"setting/sys.ini", false},
        {"setting/USBCANFD2Set.ini", false},
        {"setting/D0_AdvSend.ini", false},
        // The user's copies, named as mkstemp names its files.
        {"setting/Send.ini.aB3xZ9", false},
        {"setting/Send.ini.Q1w2E3", false},
        {"setting/sys.ini.Test01", false},
        {"setting/sys.ini.Old123", false},
        {"setting/USBCANFD2Set.ini.Copy01", false},
        {"setting/D0_AdvSend.ini.Mar2Xy", false},
        {"setting/notes.txt.Ab12Cd", false},
        {"setting/Send.ini.backup", false},
        // Ours: a killed save's.
        {"setting/.Send.ini.orvane-save-k9J2mX", true},
        {"setting/.Other.ini.orvane-save-AAAAAA", true},
        // Marked, but not six characters after the mark, or no leading dot.
        {"setting/.Send.ini.orvane-save-k9J2m", false},
        {"setting/Send.ini.orvane-save-k9J2mX", false},
        // A save in progress holds it.
        {"setting/.Held.ini.orvane-save-hhhhhh", false},
        // Marked, but with a second name.
        {"setting/.Twice.ini.orvane-save-tttttt", false},
    };
    for (const Entry &e : table)
        std::ofstream(e.name) << "x";
    ASSERT_EQ(::link("setting/.Twice.ini.orvane-save-tttttt", "setting/twice-kept"), 0);
    // A marked name that is a link to a user's file, or a folder.
    ASSERT_EQ(::symlink("Send.ini", "setting/.Link.ini.orvane-save-llllll"), 0);
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("setting/.Dir.ini.orvane-save-dddddd")));
    const int held = ::open("setting/.Held.ini.orvane-save-hhhhhh", O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_EQ(QUserFileSave::sweepLeftovers(QStringLiteral("setting")), 2);
    EXPECT_EQ(QUserFileSave::sweepLeftovers(QStringLiteral("setting")), 0);
    ::close(held);
    for (const Entry &e : table)
        EXPECT_EQ(QFile::exists(QString::fromUtf8(e.name)), !e.removed) << e.name;
    EXPECT_TRUE(QFileInfo(QStringLiteral("setting/.Link.ini.orvane-save-llllll")).isSymLink());
    EXPECT_TRUE(QFileInfo(QStringLiteral("setting/.Dir.ini.orvane-save-dddddd")).isDir());
    EXPECT_EQ(savefault::bytesOf(QStringLiteral("setting/Send.ini")), "x");
}

// The box names the whole file and tells the reason in the user's words,
// the system's own text only where those do not tell it.
TEST_F(SaveAsKeptTest, TheBoxNamesTheWholePathAndTheReason)
{
    QDir().mkpath(QStringLiteral("setting"));
    ASSERT_TRUE(QUserFileSave::writeWhole(QStringLiteral("setting/USBCANFD2Set.ini"), kOld));
    const QString whole = QDir::current().absoluteFilePath(QStringLiteral("setting/USBCANFD2Set.ini"));
    struct Case {
        savefault::Fault fault;
        const char *words;
        const char *system;
    } table[] = {
        {savefault::Fault::FullAtFirstWrite, "磁盘空间不足", "No space left on device"},
        {savefault::Fault::SyncFails, "读写错误", "Input/output error"},
        {savefault::Fault::WriteRefused, "没有写入此文件的权限", "Permission denied"},
    };
    for (const Case &c : table) {
        SCOPED_TRACE(savefault::name(c.fault));
        savefault::Scope scope(c.fault);
        QString why;
        ASSERT_FALSE(QUserFileSave::writeWhole(QStringLiteral("./setting/USBCANFD2Set.ini"), kNew, &why));
        const QString text = QUserFileSave::failedSaveText(QStringLiteral("./setting/USBCANFD2Set.ini"));
        EXPECT_TRUE(text.startsWith(QStringLiteral("保存失败!"))) << text.toStdString();
        EXPECT_TRUE(text.contains(whole)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.words))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromUtf8(c.system))) << text.toStdString();
        EXPECT_EQ(QUserFileSave::failedSaveText(QStringLiteral("setting/USBCANFD2Set.ini"), why), text);
    }
    // A reason the words do not cover keeps the system's text; a reason of
    // the caller's own is shown as given.
    QUserFileSave::Failure other;
    other.reason = Reason::Other;
    other.system = QStringLiteral("Stale file handle");
    EXPECT_TRUE(QUserFileSave::reasonText(other).contains(other.system));
    EXPECT_TRUE(QUserFileSave::failedSaveText(QStringLiteral("a.dbcprj"), QStringLiteral("行3格式错误"))
                    .contains(QStringLiteral("行3格式错误")));
}

// A folder with a default ACL gives it to every file made in it, the save's
// temporary file too: a file that had no ACL of its own is saved without
// one (its mode as it was), and one that had its own keeps exactly that.
TEST_F(SaveAsKeptTest, AFolderDefaultAclIsNotGivenToAFileThatHadNone)
{
    auto acl = [](uint16_t userPerm) {
        QByteArray a;
        auto u32 = [&](uint32_t v) { a.append(reinterpret_cast<const char *>(&v), 4); };
        auto ent = [&](uint16_t tag, uint16_t perm, uint32_t id) {
            a.append(reinterpret_cast<const char *>(&tag), 2);
            a.append(reinterpret_cast<const char *>(&perm), 2);
            u32(id);
        };
        u32(2);
        ent(0x01, 6, 0xFFFFFFFF);    // owner
        ent(0x02, userPerm, 65534);  // nobody
        ent(0x04, 4, 0xFFFFFFFF);    // group
        ent(0x10, 6, 0xFFFFFFFF);    // mask
        ent(0x20, 0, 0xFFFFFFFF);    // others
        return a;
    };
    QDir().mkpath(QStringLiteral("acl"));
    ASSERT_TRUE(QUserFileSave::writeWhole(QStringLiteral("acl/none.ini"), kOld));
    ASSERT_EQ(::chmod("acl/none.ini", 0640), 0);
    ASSERT_TRUE(QUserFileSave::writeWhole(QStringLiteral("acl/own.ini"), kOld));
    const QByteArray own = acl(4);
    if (::setxattr("acl/own.ini", "system.posix_acl_access", own.constData(), size_t(own.size()), 0) != 0)
        GTEST_SKIP() << "the file system refuses ACLs: " << std::strerror(errno);
    const QByteArray folder = acl(6);
    ASSERT_EQ(::setxattr("acl", "system.posix_acl_default", folder.constData(), size_t(folder.size()), 0), 0)
        << std::strerror(errno);
    // What any new file of the folder gets, the temporary file among them.
    ASSERT_TRUE(QUserFileSave::writeWhole(QStringLiteral("acl/made.ini"), kNew));
    ASSERT_GT(::getxattr("acl/made.ini", "system.posix_acl_access", nullptr, 0), 0);

    ASSERT_TRUE(QUserFileSave::writeWhole(QStringLiteral("acl/none.ini"), kNew));
    EXPECT_LT(::getxattr("acl/none.ini", "system.posix_acl_access", nullptr, 0), 0) << "the folder's ACL was given";
    EXPECT_EQ(errno, ENODATA);
    struct stat st;
    ASSERT_EQ(::stat("acl/none.ini", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_TRUE(QUserFileSave::writeWhole(QStringLiteral("acl/own.ini"), kNew));
    QByteArray kept(256, '\0');
    const long n = long(::getxattr("acl/own.ini", "system.posix_acl_access", kept.data(), size_t(kept.size())));
    ASSERT_GT(n, 0);
    EXPECT_EQ(kept.left(int(n)), own);
}

namespace {

// A sweep takes the temporary file between its making and the lock's open
// (gone: the open fails), or right after that open and before the lock
// (the lock is then on a file of no name).
class SweptBeforeTheLock : public QUserFileSave::Seam
{
public:
    bool afterOpen = false;
    int swept = 0;
    // A file system that makes no file without a name: it is made named.
    int openUnnamed(const char *) override
    {
        errno = EOPNOTSUPP;
        return -1;
    }
    int openLock(const char *path) override
    {
        if (swept == 0 && !afterOpen) {
            ++swept;
            ::unlink(path);
        }
        const int fd = Seam::openLock(path);
        if (swept == 0 && afterOpen) {
            ++swept;
            ::unlink(path);
        }
        return fd;
    }
};

} // namespace

// Where the temporary file is made named, a save whose file a sweep took
// before it was locked makes another and saves whole; nothing of ours is
// left beside the file.
TEST_F(SaveAsKeptTest, ASaveWhoseTemporaryFileWasSweptBeforeItsLockMakesAnother)
{
    QDir().mkpath(QStringLiteral("setting"));
    for (const bool afterOpen : {false, true}) {
        SCOPED_TRACE(afterOpen ? "swept after the lock's open" : "swept before the lock's open");
        ASSERT_TRUE(QUserFileSave::writeWhole(QStringLiteral("setting/Swept.ini"), kOld));
        SweptBeforeTheLock seam;
        seam.afterOpen = afterOpen;
        QUserFileSave::setSeam(&seam);
        const bool saved = QUserFileSave::writeWhole(QStringLiteral("setting/Swept.ini"), kNew);
        QUserFileSave::setSeam(nullptr);
        EXPECT_EQ(seam.swept, 1);
        EXPECT_TRUE(saved);
        EXPECT_EQ(savefault::bytesOf(QStringLiteral("setting/Swept.ini")), kNew);
        EXPECT_EQ(QDir(QStringLiteral("setting")).entryList(QDir::Files | QDir::Hidden), QStringList{"Swept.ini"});
    }
}

namespace {

// A file made without a name that cannot be given one: the descriptor is
// of a named file removed at once, which the kernel refuses to link again
// (ENOENT), as it does where /proc leads nowhere. The save must make its
// temporary file named instead.
class UnnamedNotLinkable : public QUserFileSave::Seam
{
public:
    int unnamed = 0;
    int locks = 0;
    int openUnnamed(const char *dir) override
    {
        ++unnamed;
        const QByteArray name = QByteArray(dir) + "/.unlinkable-XXXXXX";
        QByteArray path = name;
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(path.constData());
        return fd;
    }
    int openLock(const char *path) override
    {
        ++locks;
        return Seam::openLock(path);
    }
};

} // namespace

TEST_F(SaveAsKeptTest, AFileMadeWithoutANameThatCannotBeLinkedIsMadeNamedInstead)
{
    QDir().mkpath(QStringLiteral("setting"));
    ASSERT_TRUE(QUserFileSave::writeWhole(QStringLiteral("setting/Unlinked.ini"), kOld));
    UnnamedNotLinkable seam;
    QUserFileSave::setSeam(&seam);
    const bool saved = QUserFileSave::writeWhole(QStringLiteral("setting/Unlinked.ini"), kNew);
    QUserFileSave::setSeam(nullptr);
    EXPECT_EQ(seam.unnamed, 1);
    EXPECT_EQ(seam.locks, 1) << "the named way was not taken";
    EXPECT_TRUE(saved) << QUserFileSave::lastFailure().toStdString();
    EXPECT_EQ(savefault::bytesOf(QStringLiteral("setting/Unlinked.ini")), kNew);
    EXPECT_EQ(QDir(QStringLiteral("setting")).entryList(QDir::Files | QDir::Hidden), QStringList{"Unlinked.ini"});
}
