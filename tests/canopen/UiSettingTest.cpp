/*
 * Tests for QUserCANopenUiSetting, which builds the CANopen window's state from its settings file
 * and its fast-operation file when constructed and writes both back when destroyed, so each test
 * uses a scope or a delete to force that write. Widgets hung on the `w` pointers, and the splitter
 * pointers, are read at destruction or on demand through widgetsRead. Splitter states are saved in
 * QUserSysCfg instead of the window's files. QUserCANopenFastOpt checks and parses the
 * fast-operation message text. The last two tests fill the disk, fail reads or put a FIFO in a
 * file's place, and read the notices QUserFileSave collects.
 */
#include "canopen/QUserCANopenUiSetting.h"

#include "tests/canopen/CanopenTestUtil.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GiveUp.h"
#include "tests/support/SaveFaults.h"
#include "core/FileKeyValue.h"
#include "core/QUserFileSave.h"
#include "core/QUserSysCfg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSplitter>

#include <sys/stat.h>
#include <utime.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace {

// Every settings test starts without the two files of the window.
class UiSettingTest : public ::testing::Test
{
protected:
    // Creates the setting directory and removes both files, and clears the four splitter keys in
    // the system config, so each test starts as a first start with no stored state left by an
    // earlier test.
    void SetUp() override
    {
        QDir().mkpath("setting");
        QFile::remove(QUserCANopenUiSetting::uiFilePath());
        QFile::remove(QUserCANopenUiSetting::fastOptFilePath());
        QUserSysCfg *cfg = QUserSysCfg::instance();
        for (const char *k : {"dbcEdsSpliteRootRate", "dbcEdsSpliteLeftFileRate", "dbcEdsSpliteRightListenRate",
                              "openCanSpliteRootRate"})
            cfg->setByteArray(k, QByteArray());
    }

    // The EXPECT only marks a failed load; the helper still returns whatever map the loader holds,
    // so later checks report the missing keys.
    static QMap<QString, QString> uiFile()
    {
        FileKeyValue kv;
        EXPECT_TRUE(kv.load(QUserCANopenUiSetting::uiFilePath()));
        return kv.singleValues();
    }

    // Lines end in CRLF, so the final terminator leaves one empty element: "a\r\nb\r\n" splits to
    // a, b and an empty string, and dropping the empty one leaves two rows.
    static QStringList fastOptLines()
    {
        const QByteArray raw = cotest::readAll(QUserCANopenUiSetting::fastOptFilePath());
        QStringList lines = QString::fromUtf8(raw).split("\r\n");
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // Sets both access and modification time to 1000000000 seconds, a value no real write in the
    // test can produce, so a changed mtime proves the file was rewritten; the ASSERT leaves only
    // this helper.
    static void backdate(const QString &path)
    {
        struct utimbuf t = {1000000000, 1000000000};
        ASSERT_EQ(utime(QFile::encodeName(path).constData(), &t), 0);
    }

    static qint64 mtime(const QString &path) { return QFileInfo(path).lastModified().toSecsSinceEpoch(); }
};

// The 31 keys expected in the settings file; the first test checks both the count and each name.
const char *const kAllKeys[] = {
    "windowRightTabPageIndex", "windowLeftTabPageIndex", "Cia301NodeId", "comBoxNmtType", "comBoxNmtGuardType",
    "lineEditSyncCnt", "lineEditErrCode", "lineEditErrRegister", "lineEditUserErrCode", "comBoxPdoType",
    "lineEditPdoData", "comBoxRemotePdoType", "lineEditSdoFastWriteIndex", "lineEditSdoFastWriteSubIndex",
    "lineEditSdoFastWriteData", "comBoxSdoFastWriteLen", "lineEditSdoFastReadIndex", "lineEditSdoFastReadSubIndex",
    "dateTimeEdit", "chkBoxUseSysTime", "Cia402NodeId", "lineEditVelDstSpeed", "lineEditVelAccSpeed",
    "lineEditVelDecSpeed", "lineEditTorDst", "lineEditTorSlope", "lineEditPosAbsDst", "linEditPosRelDst",
    "linEditPosAAccSpeed", "linEditPosAccSpeed", "linEditPosDecSpeed",
};

} // namespace

TEST_F(UiSettingTest, FirstStartAndTheFileWrittenAtTheEnd)
{
    {
        QUserCANopenUiSetting s;
        // Both start at -1 so the test can tell that tabPageIndexGet wrote them.
        int first = -1, second = -1;
        s.tabPageIndexGet(first, second);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(second, 0);
        EXPECT_EQ(s.cia301.nodeId, 1);
        EXPECT_EQ(s.cia402.nodeId, 1);
        EXPECT_FALSE(s.cia402.velRunning);
        EXPECT_TRUE(s.cia301.Cia301NodeId.isEmpty());
        EXPECT_TRUE(s.fastOptList.isEmpty());
        EXPECT_EQ(s.listenEditRow, -1);
        EXPECT_EQ(s.listenMenuRow, -1);
        EXPECT_TRUE(s.canopenRootSplitterState.isEmpty());
        EXPECT_EQ(s.edsParser.rxPdoList.size(), 4);
        EXPECT_FALSE(QFileInfo::exists(QUserCANopenUiSetting::uiFilePath())) << "nothing is written while it lives";
        // Changed before the scope ends, so it must appear in the file written by the destructor.
        s.cia402.lineEditTorDst = "300";
    }
    const QMap<QString, QString> file = uiFile();
    // Exactly one entry per key of kAllKeys and nothing else.
    EXPECT_EQ(file.size(), 31);
    for (const char *k : kAllKeys)
        EXPECT_TRUE(file.contains(k)) << k;
    EXPECT_EQ(file.value("windowRightTabPageIndex"), "0");
    EXPECT_EQ(file.value("windowLeftTabPageIndex"), "0");
    EXPECT_EQ(file.value("lineEditTorDst"), "300");
    // A field never filled is still written, as an empty value.
    EXPECT_EQ(file.value("Cia301NodeId"), "");
}

TEST_F(UiSettingTest, WidgetsAreReadIntoTheFile)
{
    QLineEdit node, pdoData, velSpeed;
    QComboBox pdoType, remoteType;
    pdoType.addItems({"TPDO1", "RPDO1", "TPDO2", "RPDO2"});
    remoteType.addItems({"TPDO1", "RPDO1", "TPDO2", "RPDO2", "TPDO3"});
    QDateTimeEdit dateTime;
    QCheckBox useSys;
    const QDateTime when(QDate(2024, 1, 1), QTime(0, 0, 0), Qt::LocalTime);
    {
        QUserCANopenUiSetting s;
        s.cia301.w.Cia301NodeId = &node;
        s.cia301.w.lineEditPdoData = &pdoData;
        s.cia301.w.comBoxPdoType = &pdoType;
        s.cia301.w.comBoxRemotePdoType = &remoteType;
        s.cia301.w.dateTimeEdit = &dateTime;
        s.cia301.w.chkBoxUseSysTime = &useSys;
        s.cia402.w.lineEditVelDstSpeed = &velSpeed;
        node.setText(" 12 ");
        pdoData.setText("11 22,33");
        pdoType.setCurrentText("RPDO2");
        remoteType.setCurrentText("TPDO3");
        dateTime.setDateTime(when);
        useSys.setChecked(true);
        velSpeed.setText("-1000");
        // With no widget behind the field, the destructor writes the field's own text.
        s.cia301.lineEditSyncCnt = "3"; // no widget registered: the text stays
        // The assertions below show the first argument lands in the right page index and the
        // second in the left one.
        s.tabPageIndexSet(0, 2);
    }
    const QMap<QString, QString> file = uiFile();
    EXPECT_EQ(file.value("Cia301NodeId"), " 12 ");
    EXPECT_EQ(file.value("lineEditPdoData"), "11 22,33");
    EXPECT_EQ(file.value("comBoxPdoType"), "RPDO2");
    EXPECT_EQ(file.value("comBoxRemotePdoType"), "TPDO3");
    EXPECT_EQ(file.value("dateTimeEdit"), QString::number(when.toSecsSinceEpoch()));
    EXPECT_EQ(file.value("chkBoxUseSysTime"), "true");
    EXPECT_EQ(file.value("lineEditVelDstSpeed"), "-1000");
    EXPECT_EQ(file.value("lineEditSyncCnt"), "3");
    EXPECT_EQ(file.value("windowLeftTabPageIndex"), "2");
    EXPECT_EQ(file.value("windowRightTabPageIndex"), "0");

    // The next window starts from what was stored; the date-time shows the
    // same local time again.
    QUserCANopenUiSetting next;
    // A new object reads what the destroyed one wrote, so the file round-trips through
    // construction.
    EXPECT_EQ(next.leftTabPageIndex, 2);
    EXPECT_EQ(next.cia301.lineEditPdoData, "11 22,33");
    EXPECT_EQ(next.cia301.comBoxRemotePdoType, "TPDO3");
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(next.cia301.dateTimeEdit.toLongLong()), when);
    EXPECT_EQ(next.cia301.chkBoxUseSysTime, "true");
    // widgetsRead pulls the current widget state into the fields at once; the checkbox gives
    // "true" or "false".
    useSys.setChecked(false);
    next.cia301.w.chkBoxUseSysTime = &useSys;
    next.cia301.widgetsRead();
    EXPECT_EQ(next.cia301.chkBoxUseSysTime, "false");
}

TEST_F(UiSettingTest, PageTextsThatAreNotNumbersReadAsZero)
{
    // Each line is key, value, then key and value joined; the page texts "abc" and "-3" are not
    // valid pages, while the third line shows an ordinary value is still taken.
    ASSERT_TRUE(cotest::writeAll(QUserCANopenUiSetting::uiFilePath(),
                                 "windowLeftTabPageIndex,abc,windowLeftTabPageIndexabc\r\n"
                                 "windowRightTabPageIndex,-3,windowRightTabPageIndex-3\r\n"
                                 "lineEditTorDst,250,lineEditTorDst250\r\n"));
    QUserCANopenUiSetting s;
    // Both the text and the negative number give page 0.
    EXPECT_EQ(s.leftTabPageIndex, 0);
    EXPECT_EQ(s.rightTabPageIndex, 0);
    EXPECT_EQ(s.cia402.lineEditTorDst, "250");
}

// An object left unchanged does not rewrite the file: the backdated mtime and the bytes stay; one
// changed field is enough to rewrite it.
TEST_F(UiSettingTest, UnchangedSettingsLeaveTheFileAlone)
{
    { QUserCANopenUiSetting s; }
    const QByteArray first = cotest::readAll(QUserCANopenUiSetting::uiFilePath());
    backdate(QUserCANopenUiSetting::uiFilePath());
    { QUserCANopenUiSetting s; }
    EXPECT_EQ(mtime(QUserCANopenUiSetting::uiFilePath()), 1000000000);
    EXPECT_EQ(cotest::readAll(QUserCANopenUiSetting::uiFilePath()), first);
    {
        QUserCANopenUiSetting s;
        s.cia301.lineEditErrCode = "1000";
    }
    EXPECT_NE(mtime(QUserCANopenUiSetting::uiFilePath()), 1000000000);
}

TEST_F(UiSettingTest, QuickOperationRows)
{
    // Five lines: two valid rows, one with another key (skipped), one with too few fields
    // (skipped), and one whose description itself holds commas.
    ASSERT_TRUE(cotest::writeAll(QUserCANopenUiSetting::fastOptFilePath(),
                                 "fastOptMsg,S,D,001,00 01,A\r\n"
                                 "fastOptMsg,S,D,002,00 02,B\r\n"
                                 "other,ignored\r\n"
                                 "fastOptMsg,too,few,parts\r\n"
                                 "fastOptMsg,E,R,18FF0001,,C, with, commas\r\n"));
    QUserCANopenUiSetting s;
    // Rows come in reverse file order, so the last valid line is row 0; the message takes the four
    // fields after the key, here with empty data, and the rest of the line is the description.
    ASSERT_EQ(s.fastOptList.size(), 3);
    EXPECT_EQ(s.fastOptList[0].msgText, "E,R,18FF0001,");
    EXPECT_EQ(s.fastOptList[0].descText, "C, with, commas");
    EXPECT_EQ(s.fastOptList[1].msgText, "S,D,002,00 02");
    EXPECT_EQ(s.fastOptList[1].descText, "B");
    EXPECT_EQ(s.fastOptList[2].descText, "A");

    // No edit: nothing is written.
    backdate(QUserCANopenUiSetting::fastOptFilePath());
    // Without an edit fastOptSave writes nothing and returns false.
    EXPECT_FALSE(s.fastOptSave());
    EXPECT_EQ(mtime(QUserCANopenUiSetting::fastOptFilePath()), 1000000000);

    // Editing B's description rewrites the file in its own line order.
    QLineEdit msg, desc;
    msg.setText("S,D,002,00 02");
    desc.setText("B edited");
    // The save reads the attached edits, and the file is written back in file order, the reverse
    // of the list.
    s.fastOptList[1].msgEdit = &msg;
    s.fastOptList[1].descEdit = &desc;
    EXPECT_TRUE(s.fastOptSave());
    EXPECT_EQ(fastOptLines(), QStringList({"fastOptMsg,S,D,001,00 01,A", "fastOptMsg,S,D,002,00 02,B edited",
                                           "fastOptMsg,E,R,18FF0001,,C, with, commas"}));
    // The edits are declared after `s` and are destroyed first; detaching them keeps s's
    // destructor from reading widgets that are gone.
    s.fastOptList[1].msgEdit = nullptr;
    s.fastOptList[1].descEdit = nullptr;
}

// A file of more rows than the window can hold builds no more than the bound
// (each row is a row of widgets): the first rows are kept.
TEST_F(UiSettingTest, QuickOperationRowsAreBounded)
{
    QByteArray text;
    // 500 lines beyond the bound, so the test can see which lines are dropped.
    const int lines = QUserCANopenUiSetting::kFastOptRowsMax + 500;
    for (int i = 0; i < lines; ++i)
        text += "fastOptMsg,S,D,001,00 01," + QByteArray::number(i) + "\r\n";
    ASSERT_TRUE(cotest::writeAll(QUserCANopenUiSetting::fastOptFilePath(), text));
    QUserCANopenUiSetting s;
    // The list runs from the last line back: with the assertions below it holds descriptions
    // lines-1 down to lines-1000, the file's final 1000 rows.
    ASSERT_EQ(s.fastOptList.size(), 1000);
    // Rows come last line first.
    EXPECT_EQ(s.fastOptList.first().descText, QString::number(lines - 1));
    EXPECT_EQ(s.fastOptList.last().descText, QString::number(lines - 1000));
}

// A changed row count reaches the file at the next save, edit or not.
TEST_F(UiSettingTest, RowCountChangesAreSaved)
{
    {
        QUserCANopenUiSetting s;
        // Growing from none adds default rows with a fixed message and description; the count
        // change alone is written at destruction.
        s.fastOptCountSet(2);
        ASSERT_EQ(s.fastOptList.size(), 2);
        EXPECT_EQ(s.fastOptList[1].msgText, "S,D,123,00 01 02 03 04 05 06 07");
        EXPECT_EQ(s.fastOptList[1].descText, QString::fromUtf8("空"));
    }
    EXPECT_EQ(fastOptLines().size(), 2);
    {
        QUserCANopenUiSetting s;
        ASSERT_EQ(s.fastOptList.size(), 2);
        s.fastOptList[0].descText = "first";
        // Shrinking to one keeps row 0; the first save writes it and returns true, the second
        // finds nothing changed and returns false.
        s.fastOptCountSet(1);
        EXPECT_TRUE(s.fastOptSave());
        EXPECT_FALSE(s.fastOptSave());
    }
    EXPECT_EQ(fastOptLines(), QStringList({QString::fromUtf8("fastOptMsg,S,D,123,00 01 02 03 04 05 06 07,first")}));
}

TEST_F(UiSettingTest, SplitterStatesGoToSysIni)
{
    // Each splitter gets two panes and a size so saveState carries real sizes.
    QSplitter root, left, right, canopen;
    for (QSplitter *sp : {&root, &left, &right, &canopen}) {
        sp->addWidget(new QWidget);
        sp->addWidget(new QWidget);
        sp->resize(300, 100);
    }
    root.setSizes({100, 200});
    canopen.setSizes({200, 100});
    {
        QUserCANopenUiSetting s;
        s.edsRootSplitter = &root;
        s.edsLeftSplitter = &left;
        s.edsRightSplitter = &right;
        s.canopenRootSplitter = &canopen;
        // The user dragged three of them (as the window's watch notes it);
        // the right one was left as laid out.
        s.splitterPicks.pick("dbcEdsSpliteRootRate");
        s.splitterPicks.pick("dbcEdsSpliteLeftFileRate");
        s.splitterPicks.pick("openCanSpliteRootRate");
    }
    QUserSysCfg *cfg = QUserSysCfg::instance();
    EXPECT_EQ(cfg->getByteArray("dbcEdsSpliteRootRate"), root.saveState());
    EXPECT_EQ(cfg->getByteArray("openCanSpliteRootRate"), canopen.saveState());
    QUserCANopenUiSetting next;
    EXPECT_EQ(next.edsRootSplitterState, root.saveState());
    EXPECT_EQ(next.edsLeftSplitterState, left.saveState());
    EXPECT_TRUE(next.edsRightSplitterState.isEmpty());
    QSplitter again;
    again.addWidget(new QWidget);
    again.addWidget(new QWidget);
    again.resize(300, 100);
    // Restoring into a fresh splitter of the same shape proves the stored bytes are a usable
    // state, not merely equal bytes.
    ASSERT_TRUE(again.restoreState(next.canopenRootSplitterState));
    EXPECT_EQ(again.sizes(), canopen.sizes());
}

// Each text is checked by msgCheck and msgParse alike; the rejected ones cover a bad frame letter,
// lower case, a nine-digit id, a non-hex id, an empty id, a missing or extra field, a 0x prefix
// and an empty string.
TEST(FastOptTextTest, CheckAndParse)
{
    struct Case {
        const char *text;
        bool ok;
        bool ext;
        bool remote;
        const char *id;
        const char *len;
        const char *data;
    } cases[] = {
        {"S,D,123,00 01 02 03 04 05 06 07", true, false, false, "123", "8", "0001020304050607"},
        {"E,R,18FF0001,", true, true, true, "18FF0001", "0", ""},
        {"S,D,7E5,00 01 02 03 04 05 06 07 08", true, false, false, "7E5", "8", "000102030405060708"},
        {"S,D,1,ABC", true, false, false, "1", "1", "ABC"},
        {"X,D,123,00", false, false, false, "", "", ""},
        {"s,D,123,00", false, false, false, "", "", ""},
        {"S,d,123,00", false, false, false, "", "", ""},
        {"S,D,123456789,00", false, false, false, "", "", ""},
        {"S,D,12G,00", false, false, false, "", "", ""},
        {"S,D,,00", false, false, false, "", "", ""},
        {"S,D,123", false, false, false, "", "", ""},
        {"S,D,123,00,01", false, false, false, "", "", ""},
        {"S,D,123,0x00", false, false, false, "", "", ""},
        {"", false, false, false, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QUserCANopenFastOpt::msgCheck(c.text), c.ok);
        QUserCanMsg m;
        ASSERT_EQ(QUserCANopenFastOpt::msgParse(c.text, m), c.ok);
        if (!c.ok) {
            // A refused text leaves the id text as zeros.
            EXPECT_EQ(m.idText, "00000000");
            continue;
        }
        EXPECT_EQ(m.extended, c.ext ? 1 : 0);
        EXPECT_EQ(m.remote, c.remote ? 1 : 0);
        EXPECT_EQ(m.idText, c.id);
        EXPECT_EQ(m.lenText, c.len);
        EXPECT_EQ(m.dataText, c.data);
        EXPECT_EQ(m.status, 104);
        EXPECT_EQ(m.protocol, 0);
    }
}

// The window's two settings files written at exit on a full disk: both old
// files stay whole and both are named for the notice the program gives
// before it ends (they were emptied or cut and the next start silently
// showed defaults). A fast-operation file whose last row was cut shows only
// its whole rows.
TEST_F(UiSettingTest, SettingsThatCannotBeKeptAtExitAreNamedAndTheOldFilesStay)
{
    {
        QUserCANopenUiSetting s;
        s.cia402.lineEditTorDst = "300";
        s.fastOptCountSet(2);
    }
    const QByteArray ui = cotest::readAll(QUserCANopenUiSetting::uiFilePath());
    const QByteArray fast = cotest::readAll(QUserCANopenUiSetting::fastOptFilePath());
    ASSERT_FALSE(ui.isEmpty());
    ASSERT_FALSE(fast.isEmpty());
    // Drains the notice list so only this exit's notices are counted below.
    QUserFileSave::takeUnsaved();
    {
        // Made on the heap so its destructor, which writes both files, runs while the disk-full
        // fault below is active.
        auto *s = new QUserCANopenUiSetting;
        s->cia402.lineEditTorDst = "500";
        s->fastOptCountSet(7);
        // The disk fills while the settings are written at the end.
        savefault::Scope full(savefault::Fault::FullHalfWay);
        delete s;
    }
    // Both files must be byte for byte as before the failed writes.
    EXPECT_EQ(cotest::readAll(QUserCANopenUiSetting::uiFilePath()), ui);
    EXPECT_EQ(cotest::readAll(QUserCANopenUiSetting::fastOptFilePath()), fast);
    const QStringList unsaved = QUserFileSave::takeUnsaved();
    EXPECT_EQ(unsaved.size(), 2) << unsaved.join("; ").toStdString();
    EXPECT_TRUE(unsaved.join(";").contains(QUserCANopenUiSetting::uiFilePath())) << unsaved.join("; ").toStdString();
    EXPECT_TRUE(unsaved.join(";").contains(QUserCANopenUiSetting::fastOptFilePath()))
        << unsaved.join("; ").toStdString();

    // The second row is cut mid-data, so only the first, whole row is read.
    ASSERT_TRUE(cotest::writeAll(QUserCANopenUiSetting::fastOptFilePath(),
                                 "fastOptMsg,S,D,001,00 01,A\r\nfastOptMsg,S,D,002,00 0"));
    {
        QUserCANopenUiSetting t;
        ASSERT_EQ(t.fastOptList.size(), 1);
        EXPECT_EQ(t.fastOptList[0].msgText, "S,D,001,00 01");
    }
    // Held for this run as not read whole: let the next tests save it.
    QUserFileSave::allowSave(QUserCANopenUiSetting::fastOptFilePath());
}

// The window's settings file that could not be read at the start (an I/O
// error part-way, or a FIFO in its place): the window runs on its defaults,
// the file is told once, and the exit does not put those defaults in its
// place (every CiA 301/402 field was emptied); the exit's notice names it.
TEST_F(UiSettingTest, ASettingsFileThatCouldNotBeReadIsNotEmptiedAtExit)
{
    {
        QUserCANopenUiSetting s;
        s.cia301.lineEditSyncCnt = "17";
        s.cia402.lineEditTorDst = "300";
    }
    const QString file = QUserCANopenUiSetting::uiFilePath();
    const QByteArray before = cotest::readAll(file);
    ASSERT_TRUE(before.contains("lineEditTorDst,300,"));
    // Drains both lists so the counts below belong to this test alone.
    QUserFileSave::takeUnsaved();
    QUserFileSave::takeDamaged();
    {
        // The seam is active only while the object is built, so its reads fail after the first
        // while the destructor's writes take the normal path.
        auto *s = [] {
            savefault::ReadsFailAfterTheFirst seam;
            QUserFileSave::setSeam(&seam);
            auto *made = new QUserCANopenUiSetting;
            QUserFileSave::setSeam(nullptr);
            return made;
        }();
        // A file not read whole must give no values, so the field holds its default.
        EXPECT_NE(s->cia402.lineEditTorDst, "300") << "a file not read whole gave a value";
        // A field the user changed there: the exit names the file it could
        // not go into (one left alone would be no loss, and no notice).
        s->cia402.lineEditTorDst = "400";
        delete s;
    }
    // The defaults were not written over the unread file.
    EXPECT_EQ(cotest::readAll(file), before) << "the unread settings were saved over";
    const QStringList told = QUserFileSave::takeDamaged();
    // The unread file is reported once, by its absolute path.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith(QFileInfo(file).absoluteFilePath())) << told.first().toStdString();
    const QStringList unsaved = QUserFileSave::takeUnsaved();
    ASSERT_EQ(unsaved.size(), 1);
    EXPECT_TRUE(unsaved.first().contains(QFileInfo(file).absoluteFilePath())) << unsaved.first().toStdString();
    QUserFileSave::allowSave(file);

    // A FIFO in the file's place: the start does not wait on it (in a child
    // that gives up, so that a wait fails the test instead of hanging it).
    ASSERT_TRUE(QFile::remove(file));
    // A FIFO in the file's place: opening it for reading would block until a writer comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    // Run in a child with an alarm: if construction waits on the FIFO, the signal ends the child
    // and exitedWith(0) fails instead of the test hanging.
    const child::Outcome o = child::run([] {
        ::alarm(testsupport::kGiveUpMs / 1000);
        QUserFileSave::takeUnsaved();
        {
            QUserCANopenUiSetting s;
            s.cia301.lineEditSyncCnt = "18";
        }
        // The child exits with 0 only if exactly one unsaved file was named.
        return QUserFileSave::takeUnsaved().size() == 1 ? 0 : 1;
    });
    EXPECT_TRUE(o.exitedWith(0)) << o.describe();
    struct stat st;
    // lstat checks the path itself, so a replacement by a regular file shows as a failure.
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
    // Removes the FIFO and drains both lists so later tests start without them.
    QFile::remove(file);
    QUserFileSave::takeDamaged();
    QUserFileSave::takeUnsaved();
}
