// A file the user keeps that was not read whole is held: whoever saves it,
// the save replaces it only after the user's word for that very file
// (QUserFileSave::allowSave, which the boxes and the save chooser give), and
// the word is good for one save. The settings store is held by the same
// rule, read by the same reader, told with the same reasons.
#include "core/FileKeyValue.h"
#include "core/QUserFileSave.h"
#include "core/QUserFliterCfg.h"
#include "core/QUserSysCfg.h"

#include "tests/support/TempWorkDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The reading side fails: the open of a named file with an errno, or every
// read (of any file) after the first count with an I/O error.
class ReadFaults : public QUserFileSave::Seam
{
public:
    QByteArray refuseOpenOf; // the name as given to the read
    int openError = EACCES;
    int readsLeft = -1;      // -1: reads do not fail
    int openRead(const char *path) override
    {
        if (!refuseOpenOf.isEmpty() && refuseOpenOf == path) {
            errno = openError;
            return -1;
        }
        return Seam::openRead(path);
    }
    long read(int fd, char *buf, unsigned long size) override
    {
        if (readsLeft == 0) {
            errno = EIO;
            return -1;
        }
        if (readsLeft > 0)
            --readsLeft;
        return Seam::read(fd, buf, size);
    }
};

struct SeamScope {
    explicit SeamScope(QUserFileSave::Seam *s) { QUserFileSave::setSeam(s); }
    ~SeamScope() { QUserFileSave::setSeam(nullptr); }
};

class HeldFileTest : public WorkDirTest
{
protected:
    void SetUp() override
    {
        QUserFileSave::takeDamaged();
        QUserFileSave::takeUnsaved();
    }
};

// A writer of the program: how it loads its file and saves new content.
struct Writer {
    const char *what;
    QString file;
    QByteArray old; // whole, as the writer itself would have written it
    bool lines;     // a file of lines (a cut last line is told)
    std::function<void()> load;
    std::function<bool()> save;
};

std::vector<Writer> writers()
{
    return {
        {"single-valued settings", "setting/Basic.ini", "a,1,a1\r\nb,2,b2\r\n", true,
         [] { FileKeyValue().load("setting/Basic.ini"); },
         [] {
             FileKeyValue kv;
             kv.setValue("a", "9");
             return kv.save("setting/Basic.ini");
         }},
        {"a list", "setting/List.ini", "msg,one\r\nmsg,two\r\n", true,
         [] { FileKeyValue().loadMulti("setting/List.ini"); },
         [] {
             FileKeyValue kv;
             kv.addMultiValue("msg", "new");
             return kv.saveMulti("setting/List.ini");
         }},
        {"filter rules", "./E-0-0-Fliter.ini", "FLITER_false_0x00000100_0x000001FF\nFLITER_false_0x00000200_0x000002FF\n", true,
         [] { QUserFliterCfg f("E-0-0"); },
         [] {
             QUserFliterCfg f;
             f.devId = "E-0-0";
             return f.setRules({});
         }},
        {"a project or export", "p.prj", "{\n  \"x\": 1\n}\n", false, [] { QUserFileSave::readFile("p.prj"); },
         [] { return QUserFileSave::writeWhole("p.prj", "{}\n"); }},
    };
}

} // namespace

// Every writer, on a file whose load met an I/O error or found a cut last
// line: without the word the save fails as "not read whole" and the file
// stays byte for byte; the word for another file, or for this one before it
// was held, does not count; with the word the file is replaced whole, once:
// the word is spent and the next load's hold needs a new one.
TEST_F(HeldFileTest, EveryWriterReplacesAHeldFileOnlyOnTheWordForIt)
{
    enum Cause { IoError, CutLine };
    for (const Writer &w : writers()) {
        for (const Cause cause : {IoError, CutLine}) {
            if (cause == CutLine && !w.lines)
                continue; // a whole-file kind has no lines to cut
            SCOPED_TRACE(std::string(w.what) + (cause == IoError ? ", I/O error at the load" : ", cut last line"));
            const QByteArray old = cause == CutLine ? w.old.left(w.old.size() - 3) : w.old;
            writeBytes(w.file, old);
            // A word given before the hold is no word for it.
            QUserFileSave::allowSave(w.file);
            {
                ReadFaults faults;
                faults.readsLeft = cause == IoError ? 0 : -1;
                SeamScope scope(&faults);
                w.load();
            }
            ASSERT_TRUE(QUserFileSave::isHeld(w.file));
            EXPECT_FALSE(w.save());
            EXPECT_EQ(QUserFileSave::lastFailureInfo().reason, QUserFileSave::Reason::NotReadWhole);
            EXPECT_EQ(bytesOf(w.file), old) << "replaced without the user's word";
            QUserFileSave::allowSave("setting/Other.ini");
            EXPECT_FALSE(w.save()) << "the word for another file counted";
            EXPECT_EQ(bytesOf(w.file), old);

            QUserFileSave::allowSave(w.file);
            EXPECT_TRUE(w.save());
            EXPECT_NE(bytesOf(w.file), old);
            EXPECT_FALSE(QUserFileSave::isHeld(w.file)) << "a file written whole stays held";

            // Held again by a later load: the word given before is spent.
            writeBytes(w.file, old);
            {
                ReadFaults faults;
                faults.readsLeft = cause == IoError ? 0 : -1;
                SeamScope scope(&faults);
                w.load();
            }
            EXPECT_FALSE(w.save()) << "a word was good for two saves";
            EXPECT_EQ(bytesOf(w.file), old);
            // A word for a save that then fails is spent too.
            QUserFileSave::allowSave(w.file);
            QFile::remove(w.file);
            ASSERT_TRUE(QDir().mkpath(w.file));
            EXPECT_FALSE(w.save());
            ASSERT_TRUE(QDir().rmdir(w.file));
            writeBytes(w.file, old);
            EXPECT_FALSE(w.save()) << "the word outlived the save it was given for";
            EXPECT_EQ(bytesOf(w.file), old);
            QUserFileSave::allowSave(w.file);
            EXPECT_TRUE(w.save());
        }
    }
}

// The start after one failed read of sys.ini (an I/O error at its first
// read, the file whole on disk): the program's defaults for the keys it
// found without values leave the file byte for byte (the file has values
// for them: true), and so do the setters of the run, which say false; their
// keys wait for the exit. A yes there writes the keys the user set and
// keeps every key of the file, defaults never over them.
TEST_F(HeldFileTest, ASysIniWhoseStartReadFailedIsWrittenOnlyOnTheYesAtExit)
{
    const QByteArray user("[General]\nCompany=KEM\nlanguage=EN\ntimeFormat=1\nsendAllowDis=OFF\nidMergEnable=OFF\n"
                          "styleColor=\"rgb(33,115,70)\"\n");
    writeBytes("setting/sys.ini", user);
    ReadFaults faults;
    faults.readsLeft = 0;
    QUserFileSave::setSeam(&faults);
    QUserSysCfg cfg;
    QUserFileSave::setSeam(nullptr);
    ASSERT_TRUE(cfg.getString("language").isNull());
    ASSERT_TRUE(QUserFileSave::isHeld(cfg.filePath()));
    // As the main window does with keys found empty.
    EXPECT_TRUE(cfg.setDefault("language", "ZH"));
    EXPECT_TRUE(cfg.setDefault("sendAllowDis", "ON"));
    EXPECT_TRUE(cfg.setDefault("idMergEnable", "ON"));
    EXPECT_TRUE(cfg.setIntDefault("timeFormat", 0));
    EXPECT_TRUE(cfg.setDefault("styleColor", "rgb(0,0,255)"));
    EXPECT_EQ(bytesOf("setting/sys.ini"), user) << "a default was written over the user's value";
    // A default of a key the file lacks waits with the user's changes.
    EXPECT_FALSE(cfg.setIntDefault("msgCacheSize", 1000000));
    // The user changes one setting; the window stores its layout.
    EXPECT_FALSE(cfg.setInt("msgCacheSize", 500));
    cfg.holdWrites();
    cfg.setByteArray("mainWindowSpliteRate", QByteArray("layout"));
    EXPECT_FALSE(cfg.releaseWrites());
    EXPECT_EQ(bytesOf("setting/sys.ini"), user) << "written over without the user's word";
    EXPECT_EQ(cfg.getString("language"), "ZH") << "the run goes on with its defaults";
    EXPECT_EQ(cfg.unsavedKeys(), (QStringList{"mainWindowSpliteRate", "msgCacheSize"}));

    QUserFileSave::allowSave(cfg.filePath());
    EXPECT_TRUE(cfg.writeUnsaved());
    QSettings after("setting/sys.ini", QSettings::IniFormat);
    EXPECT_EQ(after.value("language").toString(), "EN");
    EXPECT_EQ(after.value("timeFormat").toString(), "1");
    EXPECT_EQ(after.value("sendAllowDis").toString(), "OFF");
    EXPECT_EQ(after.value("idMergEnable").toString(), "OFF");
    EXPECT_EQ(after.value("styleColor").toString(), "rgb(33,115,70)");
    EXPECT_EQ(after.value("msgCacheSize").toString(), "500");
    EXPECT_EQ(after.value("mainWindowSpliteRate").toByteArray(), QByteArray("layout"));
    EXPECT_TRUE(cfg.unsavedKeys().isEmpty());
}

// After a failed start read, the defaults the run took (for keys the file
// holds, and for keys it lacks) are none of the user's changes: not among
// them at the end, and not written by the yes; with only defaults there is
// nothing to ask about or to tell at the end. The user's change is listed and written, every
// value of the file kept.
TEST_F(HeldFileTest, TheYesAtExitWritesAndListsOnlyTheUsersChanges)
{
    const QByteArray user("[General]\nCompany=KEM\nsendAllowDis=OFF\nmsgHardWareTimeEn=TRUE\nmsgCacheSize=2000\n");
    writeBytes("setting/sys.ini", user);
    ReadFaults faults;
    faults.readsLeft = 0;
    QUserFileSave::setSeam(&faults);
    QUserSysCfg cfg;
    QUserFileSave::setSeam(nullptr);
    ASSERT_TRUE(QUserFileSave::isHeld(cfg.filePath()));
    cfg.setDefault("sendAllowDis", "ON");
    cfg.setIntDefault("msgCacheSize", 1000000);
    cfg.setDefault("pointsVisible", "FALSE");
    cfg.setIntDefault("timeFormat", 0);
    EXPECT_TRUE(cfg.unsavedKeys().isEmpty()) << cfg.unsavedKeys().join(',').toStdString();
    EXPECT_TRUE(cfg.unsavedLabels().isEmpty());
    // Nor is there anything for the end notice.
    QUserFileSave::takeUnsaved();
    cfg.unsavedNote();
    EXPECT_TRUE(QUserFileSave::takeUnsaved().isEmpty()) << "defaults alone told as unsaved";
    EXPECT_FALSE(cfg.setString("styleColor", "rgb(33,115,70)"));
    EXPECT_EQ(cfg.unsavedKeys(), QStringList{"styleColor"});

    QUserFileSave::allowSave(cfg.filePath());
    EXPECT_TRUE(cfg.writeUnsaved());
    QSettings after("setting/sys.ini", QSettings::IniFormat);
    EXPECT_EQ(after.value("styleColor").toString(), "rgb(33,115,70)");
    EXPECT_EQ(after.value("sendAllowDis").toString(), "OFF");
    EXPECT_EQ(after.value("msgHardWareTimeEn").toString(), "TRUE");
    EXPECT_EQ(after.value("msgCacheSize").toString(), "2000");
    EXPECT_FALSE(after.contains("pointsVisible"));
    EXPECT_FALSE(after.contains("timeFormat"));
    EXPECT_TRUE(cfg.unsavedKeys().isEmpty());
}

// Defaults on a file read whole go only where the file has no value, also
// where another program gave the key its value after this start.
TEST_F(HeldFileTest, ADefaultIsNeverWrittenOverAValueOfTheFile)
{
    writeBytes("setting/sys.ini", "[General]\nCompany=KEM\n");
    QUserSysCfg a;
    {
        QUserSysCfg b;
        ASSERT_TRUE(b.setString("language", "EN"));
    }
    EXPECT_TRUE(a.setDefault("language", "ZH"));
    EXPECT_TRUE(a.setDefault("timeFormat", "0"));
    QSettings after("setting/sys.ini", QSettings::IniFormat);
    EXPECT_EQ(after.value("language").toString(), "EN");
    EXPECT_EQ(after.value("timeFormat").toString(), "0");
}

// A setter that says true has its value in the file, whatever another
// program wrote since: A runs in Chinese, B switches to English and ends,
// the user picks Chinese in A. A's store held Chinese all along.
TEST_F(HeldFileTest, ASetterThatSaysTrueHasItsValueInTheFile)
{
    writeBytes("setting/sys.ini", "[General]\nCompany=KEM\nlanguage=ZH\n");
    QUserSysCfg a;
    {
        QUserSysCfg b;
        ASSERT_TRUE(b.setString("language", "EN"));
    }
    EXPECT_TRUE(a.setString("language", "ZH"));
    EXPECT_EQ(QSettings("setting/sys.ini", QSettings::IniFormat).value("language").toString(), "ZH");
    {
        QUserSysCfg b;
        ASSERT_TRUE(b.setByteArray("mainWindowSpliteRate", QByteArray("theirs")));
    }
    a.holdWrites();
    EXPECT_TRUE(a.setByteArray("mainWindowSpliteRate", QByteArray("mine")));
    EXPECT_TRUE(a.setByteArray("mainWindowSpliteRate", QByteArray("mine")));
    EXPECT_TRUE(a.releaseWrites());
    EXPECT_EQ(QSettings("setting/sys.ini", QSettings::IniFormat).value("mainWindowSpliteRate").toByteArray(),
              QByteArray("mine"));
}

// sys.ini is read by the reader of every other file, under the same seam,
// and told with the same reasons: a refused open, an I/O error at a read.
TEST_F(HeldFileTest, SysIniIsToldWithTheReasonsOfEveryOtherFile)
{
    const struct {
        const char *what;
        int openError; // 0: the read fails
    } cases[] = {{"no permission", EACCES}, {"an I/O error at the read", 0}};
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = QDir::current().absoluteFilePath(QString("c%1").arg(i++));
        writeBytes(dir + "/setting/sys.ini", "[General]\nCompany=KEM\n");
        writeBytes(dir + "/setting/Basic.ini", "a,1,a1\r\n");
        const QString home = QDir::currentPath();
        QDir::setCurrent(dir);
        QStringList told;
        for (const QString &name : {QString("setting/sys.ini"), QString("setting/Basic.ini")}) {
            ReadFaults faults;
            if (c.openError != 0) {
                faults.refuseOpenOf = QFile::encodeName(name == "setting/sys.ini" ? dir + "/" + name : name);
                faults.openError = c.openError;
            } else {
                faults.readsLeft = 0;
            }
            SeamScope scope(&faults);
            if (name == "setting/sys.ini") {
                QUserSysCfg cfg;
            } else {
                FileKeyValue().load(name);
            }
        }
        told = QUserFileSave::takeDamaged();
        QDir::setCurrent(home);
        ASSERT_EQ(told.size(), 2);
        const QString reason = told.at(0).mid(told.at(0).indexOf(": ") + 2);
        EXPECT_EQ(told.at(1).mid(told.at(1).indexOf(": ") + 2), reason);
        EXPECT_EQ(reason, QString("无法读取(%1)").arg(QUserFileSave::readReasonText(c.openError ? c.openError : EIO)));
    }
}

// Damage of sys.ini that loses nothing by a write (a section header without
// its "]", kept byte for byte) is told and not held; a cut file is held.
TEST_F(HeldFileTest, ASectionHeaderWithoutItsBracketIsToldAndKept)
{
    const QByteArray bytes("[General]\nCompany=KEM\n[Window\nlanguage=EN\n");
    writeBytes("setting/sys.ini", bytes);
    QUserSysCfg cfg;
    const QStringList told = QUserFileSave::takeDamaged();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first(), cfg.filePath() + ": " + QUserFileSave::damageText(QUserFileSave::Damage::LinesRefused, 1));
    EXPECT_FALSE(QUserFileSave::isHeld(cfg.filePath()));
    EXPECT_TRUE(cfg.setString("styleColor", "x"));
    EXPECT_TRUE(bytesOf("setting/sys.ini").contains("\n[Window\n"));
}
