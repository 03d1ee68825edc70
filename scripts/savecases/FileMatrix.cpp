// The program behind scripts/file_matrix.sh: every kind of file the user
// keeps, in every state a user's file can be in, loaded and saved by the
// real classes (the basic send panel and the advanced send list at their
// start and exit, the filter rules, the CANopen project), as root and as an
// ordinary user; then the start-up sweep beside user files named like the
// program's temporary files. Each cell runs in a forked child (dropped to
// the ordinary user for that column) that gives up after 20 s. Prints one
// markdown table. Built against any checkout with the calls both have, so
// that two versions are measured the same way.
//
//   file_matrix <folder> <uid> <gid>     (as root; scripts/file_matrix.sh builds and runs it)
//
// Reads that fail come from the fault shim (SHIM_EIO_READ_AFTER_FIRST: every
// read of a file under the prefix after the first fails with EIO), preloaded
// by the script.
//
// Besides the classes' own cycles: the program's start and end with sys.ini
// in each state (the main window built and closed, the user changing one
// setting, then the end's notice, every box answered no), and the OK of the
// channel settings dialogs (CAN FD, USBCAN2) on their file in each state,
// every box after it answered no.
#include "canopen/QUserCANopenPrj.h"
#include "core/QUserCanMsg.h"
#include "core/QUserFileSave.h"
#include "core/QUserFliterCfg.h"
#include "core/QUserSendTask.h"
#include "devtools/QUserDlgFd2Set.h"
#include "devtools/uiDlgUsbcan2Cfg.h"
#include "mainwindow/MainLoop.h"
#include "mainwindow/MainWindow.h"
#include "core/QUserSysCfg.h"
#include "widgets/QUserPrompt.h"
#include "traffic/QUserAdvanceSend.h"
#include "traffic/QUserBasicSend.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Installed first in main; it drops every Qt message, so the classes' own logging stays out of the
// printed table.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// The POSIX calls below need the path in the local file-name encoding, which matters for the
// non-ASCII names.
QByteArray enc(const QString &s) { return QFile::encodeName(s); }

// Uses plain POSIX calls and returns an angle-bracket marker in three cases: the path is absent,
// it is not a regular file, or it cannot be opened. The stat runs first, so a FIFO or a folder
// yields "<not a file>" and nothing blocks on it. stat follows symbolic links. Reading stops at
// end of file or at the first error, and whatever was read up to then is kept. No marker begins
// like real content, because isNew rejects content that starts with '<'.
QByteArray bytesOf(const QString &path)
{
    struct stat st;
    if (::stat(enc(path).constData(), &st) != 0)
        return "<absent>";
    if (!S_ISREG(st.st_mode))
        return "<not a file>";
    const int fd = ::open(enc(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return "<unreadable>";
    QByteArray b;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        b.append(buf, int(n));
    }
    ::close(fd);
    return b;
}

// The seed saves ID 123, count 5, period 77; the cycle saves 456, 3, 33. The load reports the
// values it found, and "456" in the file afterwards marks the new content.
QUserSendTask basic(const char *id, uint32_t count, int64_t period)
{
    QUserSendTask t;
    t.msg.idText = QString::fromLatin1(id);
    t.msg.lenText = QStringLiteral("8");
    t.msg.dataText = QStringLiteral("00 11 22 33 44 55 66 77");
    t.reqSendCnt = count;
    t.perSendCnt = 1;
    t.period = period;
    return t;
}

// Builds n enabled rows with IDs from 0x100 up, as three uppercase hex digits: i = 10 gives "10A".
// Each row carries 40 characters of aux text. The seed saves 20 rows and the cycle 3, so the count
// the load reports shows which content it read.
QUserSendTask list(int n)
{
    QUserSendTask t;
    t.errorMode = 1;
    for (int i = 0; i < n; ++i) {
        QUserCanMsg m(QStringLiteral("%1").arg(0x100 + i, 3, 16, QLatin1Char('0')).toUpper(), false, false,
                      QStringLiteral("8"), QStringLiteral("00 11 22 33 44 55 66 77"));
        m.rowEnable = 1;
        m.auxText2 = QString(40, QLatin1Char('c'));
        t.msgList.append(m);
    }
    return t;
}

// Each rule covers 0x100 + i up to 0x1FF. The seed saves 5 rules and the cycle 3.
QVector<QUserFliterRule> rules(int n)
{
    QVector<QUserFliterRule> out;
    for (int i = 0; i < n; ++i) {
        QUserFliterRule r;
        r.startId = uint32_t(0x100 + i);
        r.endId = 0x1FF;
        out.append(r);
    }
    return out;
}

// Answers every modal run: a dialog whose title is that of a settings
// dialog here gets its OK clicked; every box after it is answered no (0),
// and counted.
class AnswerNo : public QUserPrompt
{
public:
    // Counts only the boxes answered no; a settings dialog whose OK is clicked is not counted.
    int boxes = 0;
    // The settings dialogs are recognised by titles ending in " matrix", which are the titles the
    // dialog kinds give them. Clicking OK runs the dialog's own save. Any box raised on that path
    // comes back through this same prompt and is answered 0, and the dialog's result is returned.
    int exec(QDialog *dlg) override
    {
        if (dlg->windowTitle().endsWith(QStringLiteral(" matrix"))) {
            if (QPushButton *ok = dlg->findChild<QPushButton *>(QStringLiteral("pushButton_ok")))
                ok->click();
            return dlg->result();
        }
        ++boxes;
        return 0;
    }
};

// The seeded sys.ini. Its language=EN line is what cell checks afterwards, to see whether the
// end's save kept the user's language. Its cache size differs from the 456 the cycle sets.
const QByteArray kUserSysIni("[General]\nCompany=KEM\nlanguage=EN\ntimeFormat=1\nsendAllowDis=OFF\nidMergEnable=OFF\n"
                             "styleColor=\"rgb(33,115,70)\"\nmsgCacheSize=2000\n");

// One kind: its file for a stem in setting/, how a start loads it (what it
// took: "old" values, a count), and the change saved after (true when the
// program said it was saved: an exit save is said saved when no failure
// was noted).
struct Kind {
    // Printed in the first column. cell also matches it by its text: the "sys.ini" prefix, and
    // "dialog" anywhere in it.
    const char *name;
    // The path is relative to the case folder, which cell makes the working folder before anything
    // runs.
    std::function<QString(const QString &stem)> file;
    // Writes whole, old content through the real class, as the process running main.
    std::function<void(const QString &stem)> seed;
    // Runs only in the forked child. It returns what the load took and sets the saved flag.
    std::function<QString(const QString &stem, bool *saidSaved)> cycle;
};

std::vector<Kind> kinds()
{
    return {
        {"basic send settings",
         [](const QString &s) { return QStringLiteral("setting/") + s + QStringLiteral("_BasicSend.ini"); },
         [](const QString &s) {
             QUserBasicSend b(s, nullptr);
             b.sendTaskSet(basic("123", 5, 77));
         },
         [](const QString &s, bool *said) {
             QString took;
             {
                 // The block ends before takeUnsaved is read, so any save made when b is destroyed
                 // has already been noted.
                 QUserBasicSend b(s, nullptr);
                 const QUserSendTask t = b.sendTaskGet();
                 took = QStringLiteral("id %1 count %2 period %3").arg(t.msg.idText).arg(t.reqSendCnt).arg(t.period);
                 b.sendTaskSet(basic("456", 3, 33));
             }
             *said = QUserFileSave::takeUnsaved().isEmpty();
             return took;
         }},
        {"advanced send list",
         [](const QString &s) { return QStringLiteral("setting/") + s + QStringLiteral("_AdvSend.ini"); },
         [](const QString &s) {
             QUserAdvanceSend a(s, nullptr);
             a.sendTaskSet(list(20));
         },
         [](const QString &s, bool *said) {
             QString took;
             {
                 QUserAdvanceSend a(s, nullptr);
                 took = QStringLiteral("%1 entries").arg(a.sendTaskGet().msgList.size());
                 a.sendTaskSet(list(3));
             }
             *said = QUserFileSave::takeUnsaved().isEmpty();
             return took;
         }},
        {"filter rules",
         [](const QString &s) { return QStringLiteral("./setting/") + s + QStringLiteral("-Fliter.ini"); },
         [](const QString &s) {
             QUserFliterCfg f;
             f.devId = QStringLiteral("setting/") + s;
             f.setRules(rules(5));
         },
         [](const QString &s, bool *said) {
             // The saved flag here is setRules' own return.
             QUserFliterCfg f(QStringLiteral("setting/") + s);
             const QString took = QStringLiteral("%1 rules").arg(f.rules.size());
             *said = f.setRules(rules(3));
             return took;
         }},
        {"sys.ini at the program's start and end",
         [](const QString &) { return QStringLiteral("setting/sys.ini"); },
         [](const QString &) {
             QFile f(QStringLiteral("setting/sys.ini"));
             if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                 f.write(kUserSysIni);
         },
         [](const QString &, bool *said) {
             // AnswerNo is installed before the window is built, so every box raised by the start,
             // the change and the end is answered no and counted. The window is destroyed at the
             // end of the block. unsavedFilesTell is the end's notice, and it runs only after the
             // events posted meanwhile.
             AnswerNo answers;
             QUserPrompt::setInstance(&answers);
             QString took;
             {
                 MainWindow w;
                 w.show();
                 QApplication::processEvents();
                 took = QStringLiteral("language %1").arg(QUserSysCfg::instance()->getString(QStringLiteral("language")));
                 // The user's one change: the cache size to 456.
                 *said = QUserSysCfg::instance()->setInt(QStringLiteral("msgCacheSize"), 456);
             }
             QApplication::processEvents();
             unsavedFilesTell();
             QUserPrompt::setInstance(nullptr);
             return took + QStringLiteral(", %1 box(es) at the end").arg(answers.boxes);
         }},
        {"CAN FD channel dialog's OK",
         [](const QString &) { return QStringLiteral("setting/TRNB701Set.ini"); },
         [](const QString &) {
             // The seed is a baud line, twenty filter lines with IDs rising by one, and a support
             // line. If the file cannot be opened, nothing is written.
             QFile f(QStringLiteral("setting/TRNB701Set.ini"));
             if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                 return;
             f.write("BAUD_0_0_0_0_1.0Mbps(80%),5.0Mbps(75%),(60,02C00002,00800001)_0_0_0_1_0_0\n");
             for (int i = 0; i < 20; ++i)
                 f.write(QString::asprintf("FLITER_false_0x%08X_0x%08X\n", 0x100 + i, 0x1FF + i).toUtf8());
             f.write("FDSUPPORT_1\n");
         },
         [](const QString &, bool *said) {
             AnswerNo answers;
             QUserPrompt::setInstance(&answers);
             int r = 0;
             {
                 QUserDlgFd2Set dlg;
                 // The title ends in " matrix", so AnswerNo clicks this dialog's OK.
                 dlg.fdSupportSet(true);
                 dlg.dlgInit(QStringLiteral("TRNB701"), QStringLiteral("TRNB701 matrix"),
                             QVector<QVector<bool>>(32, QVector<bool>(4, false)));
                 r = dlg.dialogExec();
             }
             QUserPrompt::setInstance(nullptr);
             *said = r == 1 && answers.boxes == 0;
             return QStringLiteral("OK %1, %2 box(es) answered no").arg(r).arg(answers.boxes);
         }},
        {"USBCAN2 dialog's OK",
         [](const QString &) { return QStringLiteral("USBCAN2Set.ini"); },
         [](const QString &) {
             QFile f(QStringLiteral("USBCAN2Set.ini"));
             if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                 f.write("0,0,2,00,1C,0,0,0,0,00000123,FFFFF000\n");
         },
         [](const QString &, bool *said) {
             AnswerNo answers;
             QUserPrompt::setInstance(&answers);
             int r = 0;
             {
                 Usbcan2CfgDialog dlg(QStringLiteral("USBCAN2 matrix"));
                 dlg.cfgSet(QStringLiteral("USBCAN2"), QVector<QByteArray>(32, QByteArray(2, '\0')));
                 // As with the other dialog, the result and the count of boxes decide whether it
                 // counts as saved.
                 r = dlg.dialogExec();
             }
             QUserPrompt::setInstance(nullptr);
             *said = r == 1 && answers.boxes == 0;
             return QStringLiteral("OK %1, %2 box(es) answered no").arg(r).arg(answers.boxes);
         }},
        {"CANopen project",
         [](const QString &s) { return QStringLiteral("setting/") + s + QStringLiteral(".prj"); },
         [](const QString &s) {
             // The seed saves the project pointing at old.eds. The cycle shows that path when the
             // load returns 0, and otherwise the load's return code; it then saves new.eds, which
             // isNew looks for.
             QUserCANopenPrj p;
             p.prjFilePathSet(QStringLiteral("setting/") + s + QStringLiteral(".prj"));
             p.edsFilePathSet(QStringLiteral("old.eds"));
             p.prjSave();
         },
         [](const QString &s, bool *said) {
             const QString path = QStringLiteral("setting/") + s + QStringLiteral(".prj");
             QUserCANopenPrj p;
             const int r = p.prjLoad(path);
             QString eds;
             p.edsFilePathGet(eds);
             const QString took = r == 0 ? QStringLiteral("eds %1").arg(eds) : QStringLiteral("load %1").arg(r);
             p.prjFilePathSet(path);
             p.edsFilePathSet(QStringLiteral("new.eds"));
             *said = p.prjSave() == 0;
             return took;
         }},
    };
}

struct Runner {
    const char *name;
    // True for the "user" column, where the child drops to the given uid and gid before the cycle.
    bool drop;
};

// A state: made (as root) in the case folder for the kind's file name; the
// stem the kind is given; whether reads fail after the first.
struct State {
    const char *name;
    int readFault; // 1: reads fail after the first; 2: the first read fails, later ones read
    // Root is not stopped by mode bits, so main skips the root column for such a state.
    bool userOnly; // a mode that stops only an ordinary user
    // Returns false when the case cannot be built; cell then prints "(case not made)".
    std::function<bool(const Kind &k, const QString &stem, uid_t uid, gid_t gid)> make;
};

// lchown changes the owner of a symbolic link itself, not of its target.
bool chownTo(const QString &f, uid_t uid, gid_t gid) { return ::lchown(enc(f).constData(), uid, gid) == 0; }

// The class writes the file as the process running main, then the owner and mode are set to the
// case's values.
bool seeded(const Kind &k, const QString &stem, uid_t uid, gid_t gid, mode_t mode)
{
    k.seed(stem);
    const QString f = k.file(stem);
    return chownTo(f, uid, gid) && ::chmod(enc(f).constData(), mode) == 0;
}

// Drops the last line, or its second half. For "a\nbc\ndef\n" (9 bytes) the search starts at index
// 7, which skips the final newline, and finds the newline at 4, so lastStart is 5. Cut mid-line
// this keeps 5 + (9-5)/2 = 7 bytes, "a\nbc\nde"; cut at a line end it keeps "a\nbc\n". A file with
// no newline gets lastStart 0.
bool cutFile(const QString &f, bool mid)
{
    QByteArray b = bytesOf(f);
    const int lastStart = b.lastIndexOf('\n', b.size() - 2) + 1;
    b.truncate(mid ? lastStart + (b.size() - lastStart) / 2 : lastStart);
    QFile out(f);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(b) == b.size();
}

std::vector<State> states()
{
    // Owned by the column's user, mode 0644.
    auto plain = [](const Kind &k, const QString &s, uid_t u, gid_t g) { return seeded(k, s, u, g, 0644); };
    // Made under a short name, then given the long one (a tree whose saves
    // cannot take the long name could not make the case otherwise).
    auto renamed = [](const Kind &k, const QString &s, uid_t u, gid_t g) {
        return seeded(k, QStringLiteral("D0"), u, g, 0644) &&
               ::rename(enc(k.file(QStringLiteral("D0"))).constData(), enc(k.file(s)).constData()) == 0;
    };
    return {
        {"absent", false, false, [](const Kind &, const QString &, uid_t, gid_t) { return true; }},
        {"whole", false, false, plain},
        {"cut mid-line", false, false,
         [plain](const Kind &k, const QString &s, uid_t u, gid_t g) { return plain(k, s, u, g) && cutFile(k.file(s), true); }},
        {"cut at a line end", false, false,
         [plain](const Kind &k, const QString &s, uid_t u, gid_t g) { return plain(k, s, u, g) && cutFile(k.file(s), false); }},
        {"I/O error after the first read", 1, false, plain},
        {"I/O error at the first read only (a passing fault)", 2, false, plain},
        {"no read permission (own, 0200)", false, true,
         [](const Kind &k, const QString &s, uid_t u, gid_t g) { return seeded(k, s, u, g, 0200); }},
        {"symbolic link", false, false,
         [](const Kind &k, const QString &s, uid_t u, gid_t g) {
             // The file is moved into real/ and replaced by the link "../real/<name>". For a file
             // in setting/, that link resolves to real/<name> in the case folder.
             const QString f = k.file(s);
             if (!seeded(k, s, u, g, 0644) || !QDir().mkpath(QStringLiteral("real")) ||
                 !chownTo(QStringLiteral("real"), u, g))
                 return false;
             const QString real = QStringLiteral("real/") + QFileInfo(f).fileName();
             return ::rename(enc(f).constData(), enc(real).constData()) == 0 &&
                    ::symlink(enc(QStringLiteral("../") + real).constData(), enc(f).constData()) == 0;
         }},
        {"dangling symbolic link", false, false,
         [](const Kind &k, const QString &s, uid_t, gid_t) {
             // No step makes nowhere.ini. The link is made by the process running main, and its
             // owner is not changed.
             return ::symlink("nowhere.ini", enc(k.file(s)).constData()) == 0;
         }},
        {"hard link", false, false,
         [plain](const Kind &k, const QString &s, uid_t u, gid_t g) {
             // The second name lies in the case folder; cell compares the bytes under both names
             // afterwards.
             return plain(k, s, u, g) && ::link(enc(k.file(s)).constData(), "second-name") == 0;
         }},
        {"user xattr + ACL u:nobody:---", false, false,
         [plain](const Kind &k, const QString &s, uid_t u, gid_t g) {
             if (!plain(k, s, u, g))
                 return false;
             // Sets a user attribute and an access ACL, both checked afterwards. Neither setxattr
             // result is checked, so the case counts as made even where the file system takes
             // neither.
             const QByteArray f = enc(k.file(s));
             ::setxattr(f.constData(), "user.note", "kept", 4, 0);
             const uint32_t head = 2;
             struct __attribute__((packed)) E {
                 uint16_t tag, perm;
                 uint32_t id;
             } e[] = {{1, 6, ~0u}, {2, 0, 65534}, {4, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 4, ~0u}};
             QByteArray acl(reinterpret_cast<const char *>(&head), 4);
             acl.append(reinterpret_cast<const char *>(e), sizeof e);
             ::setxattr(f.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0);
             return true;
         }},
        {"another user's file (1000, 0640)", false, false,
         [](const Kind &k, const QString &s, uid_t, gid_t) { return seeded(k, s, 1000, 1000, 0640); }},
        {"own read-only file (0444)", false, false,
         [](const Kind &k, const QString &s, uid_t u, gid_t g) { return seeded(k, s, u, g, 0444); }},
        {"FIFO", false, false,
         [](const Kind &k, const QString &s, uid_t u, gid_t g) {
             // The FIFO is made with mode 0666 and then given to the column's user.
             return ::mkfifo(enc(k.file(s)).constData(), 0666) == 0 && chownTo(k.file(s), u, g);
         }},
        {"folder", false, false, [](const Kind &k, const QString &s, uid_t, gid_t) { return QDir().mkpath(k.file(s)); }},
        {"255-byte name", false, false, renamed},
        {"80 Chinese characters", false, false, renamed},
    };
}

// For "255-byte name" the stem is 255 minus the bytes the name adds around "D0".
// "D0_BasicSend.ini" adds 14, so the stem is 241 'n's and the file name is exactly 255 bytes. The
// Chinese state uses 80 copies of one character.
QString stemFor(const Kind &k, const State &s)
{
    const QString base = QStringLiteral("D0");
    if (std::strcmp(s.name, "255-byte name") == 0) {
        const int rest = QFileInfo(k.file(base)).fileName().toUtf8().size() - base.size();
        return QString(255 - rest, QLatin1Char('n'));
    }
    if (std::strcmp(s.name, "80 Chinese characters") == 0)
        return QString(80, QChar(0x6587));
    return base;
}

std::string cell(const Kind &k, const State &s, const Runner &who, uid_t uid, gid_t gid, const QString &dir)
{
    // What the case makes belongs to the ordinary user in the user column and to root otherwise,
    // so a child that has dropped its rights owns its folders.
    const uid_t ou = who.drop ? uid : 0;
    const gid_t og = who.drop ? gid : 0;
    QDir().mkpath(dir + QStringLiteral("/setting"));
    for (const QString &d : {dir, dir + QStringLiteral("/setting")}) {
        chownTo(d, ou, og);
        ::chmod(enc(d).constData(), 0755);
    }
    // Every path the kinds use is relative, so the process works from the case folder. The parent
    // stays there afterwards.
    if (::chdir(enc(dir).constData()) != 0)
        return "| cannot enter the folder |";
    const QString stem = stemFor(k, s);
    if (!s.make(k, stem, ou, og))
        return "| (case not made) | | | | |";
    // Both lists are drained before the fork, so the child starts with empty ones and reports only
    // what its own cycle noted.
    QUserFileSave::takeDamaged();
    QUserFileSave::takeUnsaved();
    const QString file = k.file(stem);
    QString target = file;
    // For a symbolic link the bytes before and after are read at its target.
    if (QFileInfo(file).isSymLink())
        target = QFileInfo(file).symLinkTarget();
    const QByteArray old = bytesOf(target);
    // The new content, as the kind saves it, made in a folder of its own.
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        return "| pipe |";
    // Flushing before the fork keeps buffered output from being copied into the child.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        ::alarm(20);
        // The groups go first, then the gid, then the uid, because after setuid the others could
        // no longer be changed. A failure exits with 3, which shows up as "(no report)".
        if (who.drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(3);
        // The variable is set only in the child. Its value is the case folder's absolute path with
        // a trailing slash, the prefix the preloaded shim matches.
        if (s.readFault)
            ::setenv(s.readFault == 1 ? "SHIM_EIO_READ_AFTER_FIRST" : "SHIM_EIO_FIRST_READ",
                     enc(QDir(dir).absolutePath() + QStringLiteral("/")).constData(), 1);
        bool said = false;
        const QString took = k.cycle(stem, &said);
        const QStringList told = QUserFileSave::takeDamaged();
        // The report has three tab-separated fields: what the load took, the saved flag as 1 or 0,
        // and the number of damaged-file notices.
        const QByteArray line =
            (took + QLatin1Char('\t') + (said ? QStringLiteral("1") : QStringLiteral("0")) + QLatin1Char('\t') +
             QString::number(told.size()))
                .toUtf8();
        // _exit leaves without flushing stdio or running static destructors in the child.
        if (::write(pipeFd[1], line.constData(), size_t(line.size())) < 0)
            ::_exit(4);
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    QByteArray got;
    char buf[512];
    // Reads until end of file, which comes only once the child's write end is closed. The parent
    // closed its own copy just before, otherwise this loop would never end.
    for (;;) {
        const ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, int(n));
    }
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::unsetenv("SHIM_EIO_READ_AFTER_FIRST");
    ::unsetenv("SHIM_EIO_FIRST_READ");
    // SIGALRM means the 20-second alarm fired in the child; any other signal is shown as "killed".
    if (WIFSIGNALED(status))
        return std::string("| ") + (WTERMSIG(status) == SIGALRM ? "HUNG (given up after 20 s)" : "killed") + " | | | | |";
    const QList<QByteArray> f = got.split('\t');
    // The report is missing when the child exited early with 3 or 4, or wrote nothing.
    if (f.size() != 3)
        return "| (no report) | | | | |";
    const bool said = f.at(1) == "1";
    const int toldN = f.at(2).toInt();
    const QByteArray after = bytesOf(target);
    // The old content counts as kept only if the bytes at the target are unchanged and existed
    // before.
    const bool oldKept = after == old && old != "<absent>";
    // Looks for a mark of the cycle's change: "456" (the basic send ID, or the sys.ini cache
    // size), new.eds for the project, or exactly three "msg," or three "FLITER" occurrences. The
    // dialogs have their own test.
    const bool isNew = after.contains("456") || after.contains("new.eds") ||
                       (after.count("msg,") == 3) || (after.count("FLITER") == 3) ||
                       // A dialog's OK writes what it shows: the same bytes
                       // again where it showed what a whole file held.
                       (std::strstr(k.name, "dialog") && after.endsWith('\n') && !after.startsWith('<') &&
                        (after != old || said));
    std::string extra;
    // This check runs only when the seeded sys.ini held the user's language=EN.
    if (std::strncmp(k.name, "sys.ini", 7) == 0 && old.contains("language=EN"))
        extra += after.contains("language=EN") ? "; the user's language kept" : "; the user's language LOST";
    // second-name exists only in the hard-link state, since each case has a folder of its own.
    if (QFile::exists(QStringLiteral("second-name")))
        extra += bytesOf(QStringLiteral("second-name")) == after ? "; both names alike" : "; the names differ";
    if (std::strncmp(s.name, "user xattr", 10) == 0) {
        char v[256];
        extra += ::getxattr(enc(target).constData(), "user.note", v, sizeof v) > 0 ? "; xattr kept" : "; xattr lost";
        extra += ::getxattr(enc(target).constData(), "system.posix_acl_access", v, sizeof v) > 0 ? ", ACL kept"
                                                                                                   : ", ACL lost";
    }
    // Counts as told when any damaged-file notice came, or when the program did not say the change
    // was saved.
    const bool toldAny = toldN > 0 || !said;
    // The program said the change was saved, yet the new content is not in the file.
    const bool falseSuccess = said && !isNew;
    char row[1024];
    // The rest of the row; main prints the kind, state and user columns before it.
    std::snprintf(row, sizeof row, "| %s | %s | %s | %s | %s%s |", f.at(0).constData(), oldKept ? "yes" : "no",
                  isNew ? "yes" : "no", toldAny ? "yes" : "no", falseSuccess ? "YES" : "no", extra.c_str());
    return row;
}

} // namespace

// Must run as root, so that the cases can be given any owner and each child can drop to the
// ordinary user. The QApplication exists before the arguments are checked.
int main(int argc, char **argv)
{
    qInstallMessageHandler(quiet);
    QApplication app(argc, argv);
    if (argc != 4 || ::geteuid() != 0) {
        std::fprintf(stderr, "file_matrix <folder> <uid> <gid> (as root)\n");
        return 2;
    }
    const QString top = QString::fromLocal8Bit(argv[1]);
    const uid_t uid = uid_t(std::atoi(argv[2]));
    const gid_t gid = gid_t(std::atoi(argv[3]));
    std::printf("| file kind | state | user | the start took | old kept | new whole | told | false success |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    int n = 0;
    for (const Kind &k : kinds()) {
        for (const State &s : states()) {
            // Each state runs for both columns, root first.
            for (const Runner &who : {Runner{"root", false}, Runner{"user", true}}) {
                if (s.userOnly && !who.drop)
                    continue;
                // Each cell gets a fresh folder, c1, c2 and so on, numbered across the whole run.
                const QString dir = top + QStringLiteral("/c%1").arg(++n);
                const std::string row = cell(k, s, who, uid, gid, dir);
                std::printf("| %s | %s | %s %s\n", k.name, s.name, who.drop ? "user" : "root", row.c_str());
                std::fflush(stdout);
            }
        }
    }

    // The start-up sweep beside the user's files named like temporary files.
    const QString dir = top + QStringLiteral("/sweep");
    QDir().mkpath(dir + QStringLiteral("/setting"));
    if (::chdir(enc(dir).constData()) != 0)
        return 1;
    // The first three are the program's own file names; the others are those names with suffixes
    // added, and the last is a hidden file.
    const char *names[] = {"setting/sys.ini", "setting/USBCANFD2Set.ini", "setting/D0_AdvSend.ini",
                           "setting/sys.ini.Test01", "setting/sys.ini.Old123", "setting/USBCANFD2Set.ini.Copy01",
                           "setting/D0_AdvSend.ini.Mar2Xy", "setting/.sys.ini.orvane-save-k9J2mX"};
    for (const char *name : names) {
        // Each file holds a single byte, "x".
        QFile f(QString::fromLatin1(name));
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
    }
    // What the program's start sweeps (setting/ and the working folder).
    std::printf("\nstart-up sweep of setting/ beside user files (removed %d): ", leftoversSweep());
    for (const char *name : names)
        std::printf("%s %s; ", name + 8, QFile::exists(QString::fromLatin1(name)) ? "kept" : "REMOVED");
    std::printf("\n");
    return 0;
}
