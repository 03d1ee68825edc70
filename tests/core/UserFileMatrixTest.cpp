// Every kind of file the user keeps, in every state a user's file can be
// in, loaded and saved as the program does (a load, then the save of a
// changed list), as root and as an ordinary user. Each cell runs in a
// forked child, so that what one load holds or tells reaches no other cell,
// and states what the file holds after (the old bytes, the new file whole),
// whether the user was told, and whether the program said it saved what it
// did not (a false success) or took a fragment as an entry. Then a fault at
// every call of the load and the save, and a kill after every call.
//
// ORVANE_PRINT_MATRIX=1 prints the table.
#include "core/FileKeyValue.h"
#include "core/QUserFileSave.h"
#include "core/QUserFliterCfg.h"

#include "tests/core/MatrixGolden.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GiveUp.h"
#include "tests/support/TempWorkDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

constexpr int kOld = 5; // entries before
constexpr int kNew = 3; // entries the program saves
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr uid_t kOther = 1000;

QByteArray enc(const QString &s) { return QFile::encodeName(s); }

// What a file holds ("<none>" for no regular file: a FIFO is never opened).
QByteArray bytesOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QByteArray("<none>");
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        return f.readAll();
    // A file of this user's it may not read (the test runs as that user):
    // looked at with the read bit lent for the moment.
    if (st.st_uid != ::geteuid() || ::chmod(QFile::encodeName(path).constData(), st.st_mode | S_IRUSR) != 0)
        return QByteArray("<none>");
    const QByteArray b = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    ::chmod(QFile::encodeName(path).constData(), st.st_mode & 07777);
    return b;
}

// One kind of file: its name for a stem, how the program loads it (the
// entries it takes) and how it saves n entries. asked: the save is one the
// user asks for, after the box that tells a file not read whole (the user's
// word is given for it, so it may replace such a file); lines: a line file.
struct Kind {
    const char *name;
    bool asked;
    bool lines;
    QString suffix;
    std::function<int(const QString &file)> load;
    std::function<bool(const QString &file, int n)> save;
};

QString entry(int i) { return QStringLiteral("entry %1 ").arg(i) + QString(20, QLatin1Char('x')); }

std::vector<Kind> kinds()
{
    return {
        {"settings (basic send, viewer, CANopen window)", false, true, QStringLiteral(".ini"),
         [](const QString &file) {
             FileKeyValue kv;
             kv.load(file);
             return int(kv.singleValues().size());
         },
         [](const QString &file, int n) {
             FileKeyValue kv;
             for (int i = 0; i < n; ++i)
                 kv.setValue(QStringLiteral("key%1").arg(i), entry(i));
             return kv.save(file);
         }},
        {"lists (advanced send, fast operations)", false, true, QStringLiteral(".ini"),
         [](const QString &file) {
             FileKeyValue kv;
             kv.loadMulti(file);
             QStringList v;
             kv.getMultiValue(QStringLiteral("msg"), v);
             return int(v.size());
         },
         [](const QString &file, int n) {
             FileKeyValue kv;
             for (int i = 0; i < n; ++i)
                 kv.addMultiValue(QStringLiteral("msg"), entry(i));
             return kv.saveMulti(file);
         }},
        {"filter rules", true, true, QStringLiteral("-Fliter.ini"),
         [](const QString &file) {
             return int(QUserFliterCfg(file.left(file.size() - 11)).rules.size());
         },
         [](const QString &file, int n) {
             QUserFliterCfg f;
             f.devId = file.left(file.size() - 11);
             QUserFileSave::allowSave(file);
             QVector<QUserFliterRule> rules;
             for (int i = 0; i < n; ++i) {
                 QUserFliterRule r;
                 r.startId = uint32_t(0x100 + i);
                 r.endId = uint32_t(0x1FF);
                 rules.append(r);
             }
             return f.setRules(rules);
         }},
        {"projects and exports", true, false, QStringLiteral(".prj"),
         [](const QString &file) {
             const QUserFileSave::Read r = QUserFileSave::readFile(file);
             return r.state == QUserFileSave::ReadState::Whole ? int(r.bytes.count('\n')) : 0;
         },
         [](const QString &file, int n) {
             QByteArray b;
             for (int i = 0; i < n; ++i)
                 b += entry(i).toUtf8() + '\n';
             QUserFileSave::allowSave(file);
             return QUserFileSave::writeWhole(file, b);
         }},
    };
}

// Who runs the program.
struct Runner {
    const char *name;
    bool drop;
    uid_t uid;
    gid_t gid;
};
const Runner kRoot{"root", false, 0, 0};
const Runner kUser{"ordinary user", true, kNobody, kNogroup};

bool dropTo(const Runner &who)
{
    return !who.drop || (::setgroups(0, nullptr) == 0 && ::setgid(who.gid) == 0 && ::setuid(who.uid) == 0);
}

// A seam failing or killing at one call of the load and the save (counted
// from 1 across every call it sees), or failing every read after the first.
class CallSeam : public QUserFileSave::Seam
{
public:
    enum Mode { Count, Fail, Kill, ReadsAfterFirst };
    Mode mode = Count;
    int at = 0;
    int calls = 0;
    int reads = 0;
    bool hit = false;
    const char *hitCall = "";

    bool fault(const char *what)
    {
        ++calls;
        if (mode == Fail && calls == at) {
            hit = true;
            hitCall = what;
            errno = EIO;
            return true;
        }
        return false;
    }
    template <typename R>
    R after(R r)
    {
        if (mode == Kill && calls == at)
            ::raise(SIGKILL);
        return r;
    }
    long write(int fd, const char *d, unsigned long n) override
    {
        return fault("write") ? -1 : after(Seam::write(fd, d, n));
    }
    int sync(int fd) override { return fault("sync") ? -1 : after(Seam::sync(fd)); }
    int close(int fd) override
    {
        if (fault("close")) {
            Seam::close(fd);
            errno = EIO;
            return -1;
        }
        return after(Seam::close(fd));
    }
    int rename(const char *a, const char *b) override { return fault("rename") ? -1 : after(Seam::rename(a, b)); }
    int chown(int fd, uid_t u, gid_t g) override { return fault("chown") ? -1 : after(Seam::chown(fd, u, g)); }
    int mayWrite(const char *p) override { return fault("access") ? -1 : after(Seam::mayWrite(p)); }
    long readlink(const char *p, char *b, unsigned long n) override
    {
        return fault("readlink") ? -1 : after(Seam::readlink(p, b, n));
    }
    int syncFolder(int fd) override { return fault("folder sync") ? -1 : after(Seam::syncFolder(fd)); }
    long listAttributes(const char *p, char *l, unsigned long n) override
    {
        return fault("listxattr") ? -1 : after(Seam::listAttributes(p, l, n));
    }
    long getAttribute(const char *p, const char *name, void *v, unsigned long n) override
    {
        return fault("getxattr") ? -1 : after(Seam::getAttribute(p, name, v, n));
    }
    int setAttribute(int fd, const char *name, const void *v, unsigned long n) override
    {
        return fault("setxattr") ? -1 : after(Seam::setAttribute(fd, name, v, n));
    }
    int openRead(const char *p) override { return fault("open") ? -1 : after(Seam::openRead(p)); }
    long read(int fd, char *b, unsigned long n) override
    {
        if (mode == ReadsAfterFirst && ++reads > 1) {
            errno = EIO;
            return -1;
        }
        return fault("read") ? -1 : after(Seam::read(fd, b, n));
    }
};

// A cell's report from its child: entries the load took, what the save
// said, whether the user was told (at the load that the file was not read
// whole, or by the failed save).
struct Report {
    bool ran = false;
    int loaded = -1;
    bool saved = false;
    bool told = false;
    bool toldAtLoad = false;
    std::string end; // how the child ended when it did not report
};

Report runCycle(const Kind &k, const QString &file, const Runner &who, CallSeam *seam = nullptr)
{
    const child::Outcome o = child::run([&] {
        if (!dropTo(who))
            return 255;
        // A load that waits on the file never comes back: a give-up ends it.
        ::alarm(testsupport::kGiveUpMs / 1000);
        if (seam)
            QUserFileSave::setSeam(seam);
        QUserFileSave::takeDamaged();
        const int loaded = k.load(file);
        const bool toldAtLoad = !QUserFileSave::takeDamaged().isEmpty();
        const bool saved = k.save(file, kNew);
        const bool told = toldAtLoad || !QUserFileSave::takeDamaged().isEmpty() || !saved;
        QUserFileSave::setSeam(nullptr);
        if (loaded < 0 || loaded > 15)
            return 254;
        return loaded | (saved ? 16 : 0) | (toldAtLoad ? 32 : 0) | (told ? 64 : 0);
    });
    Report r;
    if (!o.exited || o.code >= 128) {
        r.end = o.describe();
        return r;
    }
    r.ran = true;
    r.loaded = o.code & 15;
    r.saved = (o.code & 16) != 0;
    r.toldAtLoad = (o.code & 32) != 0;
    r.told = (o.code & 64) != 0;
    return r;
}

// The states of a user's file. make() builds it in dir for the runner and
// gives the name the program uses and the file that holds the content.
struct State {
    const char *name;
    std::function<bool(const Kind &k, const QString &dir, const Runner &who, QString *name, QString *target,
                       std::string *skip)>
        make;
    bool rootToo = true;  // meaningful for root (a permission does not stop root)
    bool readFault = false; // reads fail after the first buffer
};

// The program's own file of kOld entries at path, then owner and mode.
bool seed(const Kind &k, const QString &path, uid_t uid, gid_t gid, mode_t mode)
{
    if (!k.save(path, kOld))
        return false;
    return ::chown(enc(path).constData(), uid, gid) == 0 && ::chmod(enc(path).constData(), mode) == 0;
}

QString stemmed(const Kind &k, const QString &dir, const QString &stem) { return dir + QLatin1Char('/') + stem + k.suffix; }

// Cuts the file: inside its last line (mid) or right after the line before.
bool cut(const QString &path, bool mid)
{
    QByteArray b = bytesOf(path);
    const int lastStart = b.lastIndexOf('\n', b.size() - 2) + 1;
    b.truncate(mid ? lastStart + (b.size() - lastStart) / 2 : lastStart);
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size();
}

// An ACL that shuts nobody out: user::rw-, user:nobody:---, group::r--,
// mask::r--, other::r-- (the kernel's own layout of the attribute).
QByteArray aclShuttingOutNobody()
{
    QByteArray a;
    auto u32 = [&](uint32_t v) { a.append(reinterpret_cast<const char *>(&v), 4); };
    auto ent = [&](uint16_t tag, uint16_t perm, uint32_t id) {
        a.append(reinterpret_cast<const char *>(&tag), 2);
        a.append(reinterpret_cast<const char *>(&perm), 2);
        u32(id);
    };
    u32(2);
    ent(0x01, 6, 0xFFFFFFFF);
    ent(0x02, 0, kNobody);
    ent(0x04, 4, 0xFFFFFFFF);
    ent(0x10, 4, 0xFFFFFFFF);
    ent(0x20, 4, 0xFFFFFFFF);
    return a;
}

std::vector<State> states()
{
    using S = std::string;
    std::vector<State> out;
    auto plain = [](const Kind &k, const QString &d, const Runner &w, QString *n, QString *t, S *) {
        *n = *t = stemmed(k, d, QStringLiteral("File"));
        return seed(k, *t, w.uid, w.gid, 0644);
    };
    out.push_back({"absent",
                   [](const Kind &k, const QString &d, const Runner &, QString *n, QString *t, S *) {
                       *n = *t = stemmed(k, d, QStringLiteral("File"));
                       return true;
                   }});
    out.push_back({"whole", plain});
    out.push_back({"cut mid-line",
                   [plain](const Kind &k, const QString &d, const Runner &w, QString *n, QString *t, S *s) {
                       return plain(k, d, w, n, t, s) && cut(*t, true);
                   }});
    out.push_back({"cut at a line end",
                   [plain](const Kind &k, const QString &d, const Runner &w, QString *n, QString *t, S *s) {
                       return plain(k, d, w, n, t, s) && cut(*t, false);
                   }});
    out.push_back({"unreadable by error (reads fail after the first buffer)", plain, true, true});
    out.push_back({"unreadable by permission (own file, 0200)",
                   [](const Kind &k, const QString &d, const Runner &w, QString *n, QString *t, S *) {
                       *n = *t = stemmed(k, d, QStringLiteral("File"));
                       return seed(k, *t, w.uid, w.gid, 0200);
                   },
                   false});
    out.push_back({"a symbolic link into another folder",
                   [](const Kind &k, const QString &d, const Runner &w, QString *n, QString *t, S *) {
                       *t = stemmed(k, d + QStringLiteral("/real"), QStringLiteral("File"));
                       *n = stemmed(k, d, QStringLiteral("File"));
                       return QDir().mkpath(d + QStringLiteral("/real")) &&
                              ::chown(enc(d + QStringLiteral("/real")).constData(), w.uid, w.gid) == 0 &&
                              seed(k, *t, w.uid, w.gid, 0644) &&
                              ::symlink(enc(QStringLiteral("real/File") + k.suffix).constData(), enc(*n).constData()) == 0;
                   }});
    out.push_back({"a dangling symbolic link",
                   [](const Kind &k, const QString &d, const Runner &, QString *n, QString *t, S *) {
                       *t = stemmed(k, d, QStringLiteral("Target"));
                       *n = stemmed(k, d, QStringLiteral("File"));
                       return ::symlink(enc(QStringLiteral("Target") + k.suffix).constData(), enc(*n).constData()) == 0;
                   }});
    out.push_back({"a hard link (two names)",
                   [plain](const Kind &k, const QString &d, const Runner &w, QString *n, QString *t, S *s) {
                       return plain(k, d, w, n, t, s) && ::link(enc(*t).constData(), enc(d + QStringLiteral("/second")).constData()) == 0;
                   }});
    out.push_back({"with a user attribute and an ACL",
                   [plain](const Kind &k, const QString &d, const Runner &w, QString *n, QString *t, S *s) {
                       if (!plain(k, d, w, n, t, s))
                           return false;
                       if (::setxattr(enc(*t).constData(), "user.orvane-test", "kept", 4, 0) != 0) {
                           *s = S("the file system refuses user attributes: ") + std::strerror(errno);
                           return true;
                       }
                       const QByteArray acl = aclShuttingOutNobody();
                       if (::setxattr(enc(*t).constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0)
                           *s = S("the file system refuses ACLs: ") + std::strerror(errno);
                       return true;
                   }});
    out.push_back({"in a folder with a default ACL, the file without one",
                   [plain](const Kind &k, const QString &d, const Runner &w, QString *n, QString *t, S *s) {
                       if (!plain(k, d, w, n, t, s))
                           return false;
                       const QByteArray acl = aclShuttingOutNobody();
                       if (::setxattr(enc(d).constData(), "system.posix_acl_default", acl.constData(), size_t(acl.size()), 0) != 0)
                           *s = S("the file system refuses ACLs: ") + std::strerror(errno);
                       return true;
                   }});
    out.push_back({"another user's file (0640)",
                   [](const Kind &k, const QString &d, const Runner &, QString *n, QString *t, S *) {
                       *n = *t = stemmed(k, d, QStringLiteral("File"));
                       return seed(k, *t, kOther, kOther, 0640);
                   }});
    out.push_back({"the user's own read-only file (0444)",
                   [](const Kind &k, const QString &d, const Runner &w, QString *n, QString *t, S *) {
                       *n = *t = stemmed(k, d, QStringLiteral("File"));
                       return seed(k, *t, w.uid, w.gid, 0444);
                   }});
    out.push_back({"a FIFO",
                   [](const Kind &k, const QString &d, const Runner &w, QString *n, QString *t, S *) {
                       *n = *t = stemmed(k, d, QStringLiteral("File"));
                       return ::mkfifo(enc(*t).constData(), 0666) == 0 && ::chown(enc(*t).constData(), w.uid, w.gid) == 0;
                   }});
    out.push_back({"a folder",
                   [](const Kind &k, const QString &d, const Runner &, QString *n, QString *t, S *) {
                       *n = *t = stemmed(k, d, QStringLiteral("File"));
                       return QDir().mkpath(*t);
                   }});
    out.push_back({"a 255-byte name",
                   [](const Kind &k, const QString &d, const Runner &w, QString *n, QString *t, S *) {
                       *n = *t = stemmed(k, d, QString(255 - k.suffix.size(), QLatin1Char('n')));
                       return seed(k, *t, w.uid, w.gid, 0644);
                   }});
    out.push_back({"80 Chinese characters",
                   [](const Kind &k, const QString &d, const Runner &w, QString *n, QString *t, S *) {
                       *n = *t = stemmed(k, d, QString(80, QChar(0x6587)));
                       return seed(k, *t, w.uid, w.gid, 0644);
                   }});
    return out;
}

// What a cell should come to.
struct Expect {
    int loaded;
    bool oldKept; // else: the new file whole
    bool told;
    bool toldAtLoad = false; // the load told that it did not read the file whole
};

// ordinary: the runner is not root (dropped to nobody, or a run as a user).
Expect expected(const State &s, const Kind &k, bool ordinary)
{
    const std::string n = s.name;
    const bool user = ordinary;
    if (n == "absent" || n == "a dangling symbolic link")
        return {0, false, false};
    if (n == "cut mid-line")
        return {kOld - 1, !k.asked, true, true};
    if (n == "cut at a line end") // nothing tells it from a shorter whole file
        return {kOld - 1, false, false};
    if (n.rfind("unreadable", 0) == 0)
        return {0, !k.asked, true, true};
    if (n == "a hard link (two names)")
        return {kOld, true, true};
    if (n == "another user's file (0640)")
        return user ? Expect{0, true, true, true} : Expect{kOld, false, false};
    if (n == "the user's own read-only file (0444)")
        return user ? Expect{kOld, true, true} : Expect{kOld, false, false};
    if (n == "a FIFO" || n == "a folder")
        return {0, true, true, true};
    return {kOld, false, false};
}

// The new content of a kind, as its save writes it.
QByteArray newBytes(const Kind &k, const QString &scratch)
{
    const QString f = stemmed(k, scratch, QStringLiteral("New"));
    k.save(f, kNew);
    return bytesOf(f);
}

QString makeDir(const QString &dir, const Runner &who)
{
    QDir().mkpath(dir);
    ::chown(enc(dir).constData(), who.uid, who.gid);
    ::chmod(enc(dir).constData(), 0755);
    return dir; // relative: the filter rules' name is "./" + its stem

}

QStringList temps(const QString &dir)
{
    QStringList out;
    for (const QString &e : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (e.contains(QLatin1String(".orvane-save-")))
            out << e;
    return out;
}

class UserFileMatrixTest : public WorkDirTest
{
protected:
    void SetUp() override { ::chmod(".", 0755); }
};

} // namespace

TEST_F(UserFileMatrixTest, EveryKindInEveryStateAsRootAndAsAnOrdinaryUser)
{
    const bool root = ::geteuid() == 0;
    const bool print = std::getenv("ORVANE_PRINT_MATRIX") != nullptr;
    const QString scratch = makeDir(QStringLiteral("scratch"), kRoot);
    std::vector<std::string> skipped;
    if (print)
        std::printf("| file kind | state | user | loaded | old kept | new whole | told | false success |\n"
                    "|---|---|---|---|---|---|---|---|\n");
    int cell = 0;
    golden::Table table;
    for (const Kind &k : kinds()) {
        const QByteArray fresh = newBytes(k, scratch);
        for (const State &s : states()) {
            if (!k.lines && std::string(s.name).rfind("cut", 0) == 0)
                continue; // a whole-file kind has no lines to cut
            // Not root: one column, this user's (an ordinary user's).
            const Runner self{"this user", false, ::geteuid(), ::getegid()};
            const std::vector<Runner> runners = root ? std::vector<Runner>{kRoot, kUser} : std::vector<Runner>{self};
            for (const Runner &who : runners) {
                const bool ordinary = who.drop || !root;
                if (!ordinary && !s.rootToo)
                    continue; // root reads a file whatever its mode
                if (!root && (std::string(s.name).find("another user") != std::string::npos)) {
                    skipped.push_back("another user's file needs root to make");
                    continue;
                }
                SCOPED_TRACE(std::string(k.name) + " / " + s.name + " / " + who.name);
                const QString dir = makeDir(QStringLiteral("c%1").arg(++cell), who);
                QString name, target;
                std::string skip;
                ASSERT_TRUE(s.make(k, dir, who, &name, &target, &skip));
                if (!skip.empty()) {
                    skipped.push_back(std::string(s.name) + ": " + skip);
                    continue;
                }
                struct stat before {};
                const bool existed = ::lstat(enc(target).constData(), &before) == 0;
                const QByteArray old = bytesOf(target);
                QByteArray attr(64, '\0'), acl(256, '\0');
                const long attrLen = ::getxattr(enc(target).constData(), "user.orvane-test", attr.data(), size_t(attr.size()));
                const long aclLen = ::getxattr(enc(target).constData(), "system.posix_acl_access", acl.data(), size_t(acl.size()));

                CallSeam seam;
                seam.mode = s.readFault ? CallSeam::ReadsAfterFirst : CallSeam::Count;
                const Report r = runCycle(k, name, who, s.readFault ? &seam : nullptr);
                const QString key = QStringLiteral("state | %1 | %2 | %3").arg(k.name, s.name, who.drop || !root ? "ordinary user" : "root");
                if (!r.ran)
                    table.add(key, QStringLiteral("hang"));
                ASSERT_TRUE(r.ran) << "the load or save never came back: " << r.end;

                const QByteArray after = bytesOf(target);
                const bool oldKept = existed && after == old;
                const bool newWhole = after == fresh;
                const bool falseSuccess = (r.saved && !newWhole) || r.loaded > expected(s, k, ordinary).loaded;
                table.add(key, falseSuccess ? QStringLiteral("false success")
                               : newWhole   ? QStringLiteral("new whole")
                               : oldKept || (!existed && after == "<none>")
                                   ? (r.told ? QStringLiteral("old kept, told") : QStringLiteral("old kept, not told"))
                                   : QStringLiteral("cut"));
                const Expect e = expected(s, k, ordinary);
                if (print)
                    std::printf("| %s | %s | %s | %d | %s | %s | %s | %s |\n", k.name, s.name, who.name, r.loaded,
                                oldKept ? "yes" : "no", newWhole ? "yes" : "no", r.told ? "yes" : "no",
                                falseSuccess ? "YES" : "no");
                EXPECT_EQ(r.loaded, e.loaded);
                EXPECT_FALSE(falseSuccess);
                EXPECT_EQ(r.told, e.told);
                EXPECT_EQ(r.toldAtLoad, e.toldAtLoad);
                if (e.oldKept) {
                    EXPECT_TRUE(oldKept) << "the file was replaced";
                    EXPECT_FALSE(r.saved);
                } else {
                    EXPECT_TRUE(newWhole) << "the new file is not there whole";
                    EXPECT_TRUE(r.saved);
                }
                EXPECT_EQ(temps(QFileInfo(target).absolutePath()).join(','), QString());
                // The name stays what it was, the file keeps its owner, mode
                // and attributes, and every name of it sees one content.
                struct stat now {};
                ::lstat(enc(name).constData(), &now);
                if (name != target) {
                    EXPECT_TRUE(S_ISLNK(now.st_mode)) << "the link was replaced by a file";
                }
                if (existed && ::lstat(enc(target).constData(), &now) == 0) {
                    EXPECT_EQ(now.st_mode, before.st_mode);
                    EXPECT_EQ(now.st_uid, before.st_uid);
                    EXPECT_EQ(now.st_gid, before.st_gid);
                }
                if (attrLen > 0) {
                    QByteArray attrAfter(64, '\0');
                    const long n = ::getxattr(enc(target).constData(), "user.orvane-test", attrAfter.data(), size_t(attrAfter.size()));
                    EXPECT_EQ(attrAfter.left(int(n)), attr.left(int(attrLen))) << "the user attribute was lost";
                }
                if (aclLen > 0) {
                    QByteArray aclAfter(256, '\0');
                    const long n = ::getxattr(enc(target).constData(), "system.posix_acl_access", aclAfter.data(), size_t(aclAfter.size()));
                    EXPECT_EQ(aclAfter.left(int(n)), acl.left(int(aclLen))) << "the ACL was lost";
                }
                if (aclLen <= 0 && existed) {
                    EXPECT_LT(::getxattr(enc(target).constData(), "system.posix_acl_access", nullptr, 0), 0)
                        << "the file got an ACL it did not have (its folder's)";
                }
                if (QFile::exists(dir + QStringLiteral("/second"))) {
                    EXPECT_EQ(bytesOf(dir + QStringLiteral("/second")), after) << "the two names see two contents";
                }
            }
        }
    }
    table.finish(QStringLiteral("state | "));
    if (!skipped.empty()) {
        std::string all;
        for (const std::string &s : skipped)
            all += s + "; ";
        // The rest of the table ran and was judged; say what did not.
        if (!HasFailure())
            GTEST_SKIP() << "not run: " << all;
    }
}

// A fault at every call of a load and the save that follows, then a kill
// after every call: each kind's file (a 255-byte name reached through a
// link, with a user attribute where the file system keeps one) holds the old bytes or the
// new file whole; a failed call is never told as a saved file; a fault in
// the load leaves no fragment taken and, for a save nobody asked for, the
// file untouched; a kill leaves the old file or the new, and the next clean
// save leaves no temporary file.
TEST_F(UserFileMatrixTest, AFaultOrAKillAtEveryCallOfTheLoadAndTheSave)
{
    const QString scratch = makeDir(QStringLiteral("scratch"), kRoot);
    int cell = 0;
    golden::Table table;
    for (const Kind &k : kinds()) {
        const QByteArray fresh = newBytes(k, scratch);
        auto make = [&](QString *name, QString *target) {
            const QString dir = makeDir(QStringLiteral("f%1").arg(++cell), kRoot);
            QDir().mkpath(dir + QStringLiteral("/real"));
            // The longest name the folder takes: the temporary name is shortened.
            const QString stem(255 - k.suffix.size(), QLatin1Char('n'));
            *target = stemmed(k, dir + QStringLiteral("/real"), stem);
            *name = stemmed(k, dir, stem);
            ASSERT_TRUE(seed(k, *target, ::geteuid(), ::getegid(), 0644));
            ::setxattr(enc(*target).constData(), "user.orvane-test", "kept", 4, 0);
            ASSERT_EQ(::symlink(enc(QStringLiteral("real/") + stem + k.suffix).constData(), enc(*name).constData()), 0);
        };
        QString name, target;
        make(&name, &target);
        const Report plain = runCycle(k, name, kRoot);
        ASSERT_TRUE(plain.ran && plain.saved);
        // The calls of one load and save, counted here on a fresh file.
        make(&name, &target);
        CallSeam counter;
        QUserFileSave::setSeam(&counter);
        k.load(name);
        const int loadCalls = counter.calls;
        const bool saved = k.save(name, kNew);
        const int total = counter.calls;
        QUserFileSave::setSeam(nullptr);
        ASSERT_TRUE(saved);
        ASSERT_GT(total, loadCalls);

        for (int at = 1; at <= total; ++at) {
            SCOPED_TRACE(std::string(k.name) + ", fault at call " + std::to_string(at) + " of " + std::to_string(total));
            make(&name, &target);
            const QByteArray old = bytesOf(target);
            CallSeam seam;
            seam.mode = CallSeam::Fail;
            seam.at = at;
            const Report r = runCycle(k, name, kRoot, &seam);
            const QString key = QStringLiteral("calls | %1 | fault at call %2 of %3").arg(k.name).arg(at).arg(total);
            if (!r.ran)
                table.add(key, QStringLiteral("hang"));
            ASSERT_TRUE(r.ran) << r.end;
            const QByteArray after = bytesOf(target);
            table.add(key, (r.saved && after != fresh) || (at <= loadCalls && r.loaded > 0) ? QStringLiteral("false success")
                           : after == fresh ? QStringLiteral("new whole")
                           : after == old   ? (r.told ? QStringLiteral("old kept, told") : QStringLiteral("old kept, not told"))
                                            : QStringLiteral("cut"));
            EXPECT_TRUE(after == old || after == fresh) << "neither the old file nor the new one whole";
            EXPECT_TRUE(r.told);
            if (at <= loadCalls) {
                EXPECT_EQ(r.loaded, 0) << "a load that met a failed call took something";
                if (!k.asked) {
                    EXPECT_EQ(after, old) << "a file the load could not read was saved over";
                }
            } else {
                EXPECT_FALSE(r.saved) << "a failed call was told as a saved file";
            }
            EXPECT_EQ(temps(QFileInfo(target).absolutePath()).join(','), QString());
            EXPECT_TRUE(QFileInfo(name).isSymLink());
        }
        for (int at = loadCalls + 1; at <= total; ++at) {
            SCOPED_TRACE(std::string(k.name) + ", kill after call " + std::to_string(at) + " of " + std::to_string(total));
            make(&name, &target);
            const QByteArray old = bytesOf(target);
            CallSeam seam;
            seam.mode = CallSeam::Kill;
            seam.at = at;
            const Report r = runCycle(k, name, kRoot, &seam);
            EXPECT_FALSE(r.ran) << "the kill never came";
            const QByteArray after = bytesOf(target);
            EXPECT_TRUE(after == old || after == fresh) << "neither the old file nor the new one whole";
            // A kill tells nothing: the old file kept is its sound end.
            table.add(QStringLiteral("calls | %1 | kill after call %2 of %3").arg(k.name).arg(at).arg(total),
                      after == fresh ? QStringLiteral("new whole") : after == old ? QStringLiteral("old kept, told") : QStringLiteral("cut"));
            const Report next = runCycle(k, name, kRoot);
            ASSERT_TRUE(next.ran) << next.end;
            EXPECT_TRUE(next.saved);
            EXPECT_EQ(temps(QFileInfo(target).absolutePath()).join(','), QString());
        }
    }
    table.finish(QStringLiteral("calls | "));
}
