/*
 * Tests the CANopen project file's save and load. A sample project with a nested identity object
 * and receive and transmit PDO lists is saved, loaded back and compared field by field; it is also
 * checked against a golden file, read by an external Python json script, and fed malformed
 * content. A load that fails returns LoadNotProject or LoadOpenFail and leaves the project as it
 * was. A save that fails returns -1 and leaves the previous file byte for byte, also under faults
 * injected through savefault scopes and kills at each step. Relative names such as "p.prj" are the
 * same files that workDir.file resolves for the external script.
 */
#include "canopen/QUserCANopenPrj.h"

#include "tests/canopen/CanopenTestUtil.h"
#include "tests/support/SaveFaults.h"
#include "tests/support/TempWorkDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace {

// A root variable with values at the edges: curValue 4294967295 is the largest 32-bit unsigned,
// the limits are the int32 extremes, and the name is not ASCII. isRead, updateTime and mapCount
// are set away from their defaults so the round trip can show the file does not keep them.
QUserDictObj sampleVar()
{
    QUserDictObj o;
    o.isRoot = true;
    o.isRead = false;
    o.index = 0x6040;
    o.subIndex = 0;
    o.SubNumber = 0;
    o.ParameterName = QString::fromUtf8("控制字 Controlword");
    o.ObjectType = 7;
    o.DataType = 6;
    o.curValue = 4294967295u;
    o.DefaultValue = -1;
    o.LowLimit = INT32_MIN;
    o.HighLimit = INT32_MAX;
    o.AccessType = "rw";
    o.PDOMapping = true;
    o.ObjFlags = 3;
    o.color = "255,0,128";
    o.updateTime = "12:00:00:000";
    o.mapCount = 9;
    return o;
}

// Child i maps index 0x2000+i at sub-index i. Only child 1 gets mapBitLength 1, so one child
// checks that the field is kept and the others check its default.
QUserDictObj samplePdo(const char *name, uint32_t cob, bool valid, int children)
{
    QUserDictObj p;
    p.ParameterName = name;
    p.cobID = cob;
    p.pdoEnable = valid;
    p.transmissionType = 254;
    p.syncStartValue = 3;
    p.inhibitTime = 65535;
    p.eventTime = 100;
    for (int i = 0; i < children; ++i) {
        QUserDictObj c;
        c.index = 0x2000 + uint32_t(i);
        c.subIndex = uint32_t(i);
        c.DataType = 5;
        c.ParameterName = QString("mapped %1").arg(i);
        if (i == 1)
            c.mapBitLength = 1;
        p.childList.append(c);
    }
    return p;
}

// Two listen entries (sampleVar, and a three-level tree 0x1018 > Vendor-ID > deeper), RPDO1
// enabled with no children, RPDO2 disabled with one, and TPDO1 with three. The golden file is
// exactly this project's text, so any change here must be made there too.
QUserCANopenPrj sampleProject(const QString &path)
{
    QUserCANopenPrj prj;
    prj.prjFilePathSet(path);
    prj.edsFilePathSet("D:/eds/drive.eds");
    QUserDictObj identity;
    identity.isRoot = true;
    identity.index = 0x1018;
    identity.ObjectType = 9;
    identity.SubNumber = 2;
    identity.ParameterName = "Identity";
    QUserDictObj child;
    child.index = 0x1018;
    child.subIndex = 1;
    child.ParameterName = "Vendor-ID";
    QUserDictObj grandChild;
    grandChild.ParameterName = "deeper";
    grandChild.curValue = 7;
    child.childList.append(grandChild);
    identity.childList.append(child);
    prj.listenDictObjListSet(QList<QUserDictObj>{sampleVar(), identity});
    prj.rxPdoDictObjListSet(QList<QUserDictObj>{samplePdo("RPDO1", 0x201, true, 0), samplePdo("RPDO2", 0x301, false, 1)});
    prj.txPdoDictObjListSet(QList<QUserDictObj>{samplePdo("TPDO1", 0x181, true, 3)});
    return prj;
}

// Compares only the fields the file carries, then recurses into childList, adding "/i" to the
// trace so a failure names its path, e.g. "listen 1/0/0". The ASSERT on child counts returns from
// this call level only, so the caller goes on comparing siblings.
void expectSameRecord(const QUserDictObj &a, const QUserDictObj &b, const std::string &where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(a.isRoot, b.isRoot);
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.subIndex, b.subIndex);
    EXPECT_EQ(a.SubNumber, b.SubNumber);
    EXPECT_EQ(a.ParameterName, b.ParameterName);
    EXPECT_EQ(a.ObjectType, b.ObjectType);
    EXPECT_EQ(a.DataType, b.DataType);
    EXPECT_EQ(a.curValue, b.curValue);
    EXPECT_EQ(a.DefaultValue, b.DefaultValue);
    EXPECT_EQ(a.LowLimit, b.LowLimit);
    EXPECT_EQ(a.HighLimit, b.HighLimit);
    EXPECT_EQ(a.AccessType, b.AccessType);
    EXPECT_EQ(a.PDOMapping, b.PDOMapping);
    EXPECT_EQ(a.ObjFlags, b.ObjFlags);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.cobID, b.cobID);
    EXPECT_EQ(a.transmissionType, b.transmissionType);
    EXPECT_EQ(a.syncStartValue, b.syncStartValue);
    EXPECT_EQ(a.inhibitTime, b.inhibitTime);
    EXPECT_EQ(a.eventTime, b.eventTime);
    EXPECT_EQ(a.pdoEnable, b.pdoEnable);
    EXPECT_EQ(a.mapBitLength, b.mapBitLength);
    ASSERT_EQ(a.childList.size(), b.childList.size());
    for (int i = 0; i < a.childList.size(); ++i)
        expectSameRecord(a.childList[i], b.childList[i], where + "/" + std::to_string(i));
}

} // namespace

class ProjectTest : public WorkDirTest
{
};

TEST_F(ProjectTest, SaveAndLoadRoundTrip)
{
    QUserCANopenPrj saved = sampleProject("p.prj");
    ASSERT_EQ(saved.prjSave(), 0);

    QUserCANopenPrj loaded;
    ASSERT_EQ(loaded.prjLoad("p.prj"), 0);
    QString eds;
    EXPECT_EQ(loaded.edsFilePathGet(eds), 0);
    EXPECT_EQ(eds, "D:/eds/drive.eds");
    QList<QUserDictObj> a, b;
    saved.listenDictObjListGet(a);
    loaded.listenDictObjListGet(b);
    ASSERT_EQ(b.size(), 2);
    for (int i = 0; i < a.size(); ++i)
        expectSameRecord(a[i], b[i], "listen " + std::to_string(i));
    // Fields the file does not carry come back with their defaults.
    EXPECT_TRUE(b[0].isRead);
    EXPECT_TRUE(b[0].updateTime.isEmpty());
    EXPECT_EQ(b[0].mapCount, 0u);
    a.clear();
    b.clear();
    saved.txPdoDictObjListGet(a);
    loaded.txPdoDictObjListGet(b);
    ASSERT_EQ(b.size(), 1);
    expectSameRecord(a[0], b[0], "TPDO1");
    a.clear();
    b.clear();
    saved.rxPdoDictObjListGet(a);
    loaded.rxPdoDictObjListGet(b);
    ASSERT_EQ(b.size(), 2);
    // Only RPDO2 is compared in full; RPDO1 is checked through its pdoEnable flag alone.
    expectSameRecord(a[1], b[1], "RPDO2");
    EXPECT_TRUE(b[0].pdoEnable);
    EXPECT_FALSE(b[1].pdoEnable);

    // The getters append to what the caller holds.
    QList<QUserDictObj> more{QUserDictObj()};
    loaded.listenDictObjListGet(more);
    EXPECT_EQ(more.size(), 3);
}

TEST_F(ProjectTest, GoldenFile)
{
    QUserCANopenPrj prj = sampleProject("p.prj");
    // The golden file is read from the source tree, not the work directory.
    const QByteArray golden =
        cotest::readAll(QString::fromStdString(peer::sourceDir() + "/tests/canopen/golden/project.prj"));
    // Reports a missing or unreadable golden file as such, rather than as a text mismatch.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(prj.prjText().toStdString(), golden.toStdString());
    // The golden file loads, and saving what loaded writes it again.
    ASSERT_TRUE(cotest::writeAll("golden.prj", golden));
    QUserCANopenPrj back;
    ASSERT_EQ(back.prjLoad("golden.prj"), 0);
    back.edsFilePathSet("D:/eds/drive.eds");
    EXPECT_EQ(back.prjText().toStdString(), golden.toStdString());
}

// Python's json reads the file; every number is a string of decimal text;
// "pdoEnable" holds bit 31 of the COB-ID entry ("1": the PDO is not valid).
TEST_F(ProjectTest, PythonJsonCheck)
{
    REQUIRE_PEER_MODULES("json");
    QUserCANopenPrj prj = sampleProject("p.prj");
    ASSERT_EQ(prj.prjSave(), 0);
    // The script gets the absolute path of the file that prjSave wrote as "p.prj".
    auto r = peer::run(peer::script("canopen_prj_json.py"), {workDir.file("p.prj")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Each record's children are printed before the record itself. 24640 and 4120 are 0x6040 and
    // 0x1018 in decimal. The column before the name is 0 for the enabled RPDO1 and 1 for the
    // disabled RPDO2.
    EXPECT_EQ(r.output,
              "eds D:/eds/drive.eds\n"
              "listenDictObjList/0 24640 0 4294967295 -1 -2147483648 0 控制字 Controlword\n"
              "listenDictObjList/1/0/0 0 0 7 0 0 0 deeper\n"
              "listenDictObjList/1/0 4120 1 0 0 0 0 Vendor-ID\n"
              "listenDictObjList/1 4120 0 0 0 0 0 Identity\n"
              "RxPdoDictObjList/0 0 0 0 0 0 0 RPDO1\n"
              "RxPdoDictObjList/1/0 8192 0 0 0 0 0 mapped 0\n"
              "RxPdoDictObjList/1 0 0 0 0 0 1 RPDO2\n"
              "TxPdoDictObjList/0/0 8192 0 0 0 0 0 mapped 0\n"
              "TxPdoDictObjList/0/1 8193 1 0 0 0 0 mapped 1\n"
              "TxPdoDictObjList/0/2 8194 2 0 0 0 0 mapped 2\n"
              "TxPdoDictObjList/0 0 0 0 0 0 0 TPDO1\n");
}

TEST_F(ProjectTest, EmptyListsAreWrittenAndRead)
{
    QUserCANopenPrj prj;
    prj.prjFilePathSet("e.prj");
    ASSERT_EQ(prj.prjSave(), 0);
    const QJsonObject root = QJsonDocument::fromJson(cotest::readAll("e.prj")).object();
    // Empty lists are still written, as empty arrays, not left out.
    EXPECT_TRUE(root.value("listenDictObjList").isArray());
    EXPECT_TRUE(root.value("listenDictObjList").toArray().isEmpty());
    // The fallback "x" makes the check fail if edsFilePath is missing or not a string.
    EXPECT_EQ(root.value("edsFilePath").toString("x"), "");
    QUserCANopenPrj back;
    ASSERT_EQ(back.prjLoad("e.prj"), 0);
    QList<QUserDictObj> l;
    back.listenDictObjListGet(l);
    EXPECT_TRUE(l.isEmpty());
}

TEST_F(ProjectTest, ReadingRules)
{
    // Each member breaks one reading rule: numbers that are not decimal text, text out of range,
    // wrong JSON types, non-object list entries, and unknown members, which are ignored.
    ASSERT_TRUE(cotest::writeAll("r.prj", R"({
        "unknownTop": 5,
        "TxPdoDictObjList": "not an array",
        "RxPdoDictObjList": [1, "x", {"ParameterName": "RPDO1"}],
        "listenDictObjList": [
            {"ObjectType": "300", "inhibitTime": "70000", "index": 4096, "isRoot": "2",
             "PDOMapping": "abc", "curValue": "-1", "subIndex": "4294967296",
             "DefaultValue": "9223372036854775808", "LowLimit": "-2147483648", "HighLimit": "12abc",
             "DataType": "65537", "transmissionType": "511", "eventTime": "65536",
             "syncStartValue": "256", "cobID": "4294967295", "ObjFlags": " 7",
             "pdoEnable": "0", "AccessType": 5, "color": null, "extra": "ignored",
             "childList": [{"ParameterName": "kid"}, 3]},
            {"childList": "no", "pdoEnable": "1", "ParameterName": "second"}
        ]
    })"));
    QUserCANopenPrj prj;
    prj.edsFilePathSet("kept");
    ASSERT_EQ(prj.prjLoad("r.prj"), 0);
    QString eds;
    prj.edsFilePathGet(eds);
    EXPECT_EQ(eds, "kept") << "no edsFilePath member: the path stays";
    QList<QUserDictObj> listen, rx, tx;
    prj.listenDictObjListGet(listen);
    prj.rxPdoDictObjListGet(rx);
    prj.txPdoDictObjListGet(tx);
    EXPECT_TRUE(tx.isEmpty());
    // The entries 1 and "x" are dropped; only the object entry becomes a record.
    ASSERT_EQ(rx.size(), 1);
    EXPECT_EQ(rx[0].ParameterName, "RPDO1");
    EXPECT_TRUE(rx[0].pdoEnable) << "no pdoEnable member: bit 31 clear, as a new record";
    ASSERT_EQ(listen.size(), 2);
    const QUserDictObj &o = listen[0];
    // Out-of-range text keeps its low bits: 300 becomes 300-256 = 44 and 70000 becomes 70000-65536
    // = 4464. Likewise 65537, 511, 65536 and 256 below give 1, 255, 0 and 0.
    EXPECT_EQ(o.ObjectType, 44);
    EXPECT_EQ(o.inhibitTime, 4464);
    // 4096 was given as a JSON number, not decimal text, so index stays 0.
    EXPECT_EQ(o.index, 0u);
    EXPECT_TRUE(o.isRoot);
    EXPECT_FALSE(o.PDOMapping);
    // "-1" reads as 0 and does not wrap to 4294967295. "12abc" for HighLimit also gives 0:
    // trailing characters reject the whole text.
    EXPECT_EQ(o.curValue, 0u);
    EXPECT_EQ(o.subIndex, 0u);
    EXPECT_EQ(o.DefaultValue, 0) << "beyond 64 bits";
    EXPECT_EQ(o.LowLimit, INT32_MIN);
    EXPECT_EQ(o.HighLimit, 0);
    EXPECT_EQ(o.DataType, 1);
    EXPECT_EQ(o.transmissionType, 255);
    EXPECT_EQ(o.eventTime, 0);
    EXPECT_EQ(o.syncStartValue, 0);
    EXPECT_EQ(o.cobID, 4294967295u);
    EXPECT_TRUE(o.pdoEnable);
    EXPECT_EQ(o.AccessType, "");
    EXPECT_EQ(o.color, "");
    // The entry 3 in childList is dropped, so only "kid" remains.
    ASSERT_EQ(o.childList.size(), 1);
    EXPECT_EQ(o.childList[0].ParameterName, "kid");
    EXPECT_TRUE(listen[1].childList.isEmpty());
    EXPECT_FALSE(listen[1].pdoEnable);
}

// Content that is not a project is an error and changes nothing.
TEST_F(ProjectTest, NotAProjectChangesNothing)
{
    // The cases are empty content, non-JSON, a JSON array, objects with none of the project
    // members, truncated JSON and a bare JSON string.
    const char *contents[] = {"", "not json", "[]", "{}", "{\"other\": 1}", "{\"listenDictObjList\": [", "\"text\""};
    for (const char *content : contents) {
        SCOPED_TRACE(content);
        ASSERT_TRUE(cotest::writeAll("bad.prj", content));
        // A fresh sample for each case, so the counts checked below are the sample's: two listen
        // entries and its EDS path.
        QUserCANopenPrj prj = sampleProject("p.prj");
        EXPECT_EQ(prj.prjLoad("bad.prj"), QUserCANopenPrj::LoadNotProject);
        QList<QUserDictObj> l;
        prj.listenDictObjListGet(l);
        EXPECT_EQ(l.size(), 2);
        QString eds;
        prj.edsFilePathGet(eds);
        EXPECT_EQ(eds, "D:/eds/drive.eds");
    }
    QUserCANopenPrj prj = sampleProject("p.prj");
    // A file that cannot be opened gives a result distinct from content that is not a project.
    EXPECT_EQ(prj.prjLoad("missing.prj"), QUserCANopenPrj::LoadOpenFail);
    QList<QUserDictObj> l;
    prj.txPdoDictObjListGet(l);
    EXPECT_EQ(l.size(), 1);
    // A file with just one of the members is a project.
    ASSERT_TRUE(cotest::writeAll("only.prj", "{\"edsFilePath\": \"a.eds\"}"));
    // Loading a file that holds only edsFilePath replaces the lists too: the TPDO list that was
    // there comes back empty.
    EXPECT_EQ(prj.prjLoad("only.prj"), 0);
    l.clear();
    prj.txPdoDictObjListGet(l);
    EXPECT_TRUE(l.isEmpty());
}

TEST_F(ProjectTest, SaveIntoMissingFolderFails)
{
    QUserCANopenPrj prj = sampleProject("no/such/folder/p.prj");
    EXPECT_EQ(prj.prjSave(), -1);
    QUserCANopenPrj unnamed;
    // A project whose file path was never set cannot be saved either.
    EXPECT_EQ(unnamed.prjSave(), -1);
}

// A save that fails part-way (here: the file size limit) reports the failure
// and leaves the previous file as it was.
TEST_F(ProjectTest, FailedSaveKeepsThePreviousFile)
{
    ASSERT_TRUE(cotest::writeAll("p.prj", "{\"edsFilePath\": \"old.eds\"}"));
    QUserCANopenPrj prj = sampleProject("p.prj");
    // The text must exceed the 512-byte limit below, or the save would succeed.
    ASSERT_GT(prj.prjText().size(), 1000);

    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = prj.prjSave();
    // The limit and handler are restored before any check, so the later file reads and a failing
    // assertion run under normal limits.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result, -1);
    EXPECT_EQ(cotest::readAll("p.prj"), QByteArray("{\"edsFilePath\": \"old.eds\"}"));
}

// Every fault of a save (a full disk, a write failing half-way, a failed
// sync, a failed rename) is told as a failure and leaves the old project
// byte for byte; a kill at every step leaves the old project or the new one,
// never a part, and the next load reads it. Once the project went through
// a save of its own that told a failed sync as success.
TEST_F(ProjectTest, EveryFaultOfASaveKeepsTheOldProjectOrTheNew)
{
    // The two projects differ only in their EDS path, which loaded() reads to tell which one the
    // file holds.
    QUserCANopenPrj old = sampleProject("p.prj");
    old.edsFilePathSet("old.eds");
    QUserCANopenPrj next = sampleProject("p.prj");
    next.edsFilePathSet("new.eds");
    auto loaded = [] {
        QUserCANopenPrj back;
        if (back.prjLoad("p.prj") != 0)
            return QString("<not a project>");
        QString eds;
        back.edsFilePathGet(eds);
        return eds;
    };
    for (savefault::Fault f : savefault::failures()) {
        SCOPED_TRACE(savefault::name(f));
        // Every round starts from a successful save of old, so `before` is old's exact bytes.
        ASSERT_EQ(old.prjSave(), 0);
        const QByteArray before = savefault::bytesOf("p.prj");
        int result = 0;
        int writes = 0;
        {
            savefault::Scope scope(f);
            result = next.prjSave();
            writes = scope.seam.writes;
        }
        // Zero writes would mean the save bypassed the fault seam, so the fault was never applied.
        EXPECT_GT(writes, 0) << "the save did not go through the one save path";
        EXPECT_EQ(result, -1) << "a failed save was told as success";
        EXPECT_EQ(savefault::bytesOf("p.prj"), before);
        EXPECT_EQ(loaded(), "old.eds");
        // leftovers lists files in the directory other than p.prj; any temporary file left by the
        // failed save would show here.
        EXPECT_EQ(savefault::leftovers(".", {"p.prj"}).join(','), QString());
    }
    for (savefault::Fault f : savefault::kills()) {
        SCOPED_TRACE(savefault::name(f));
        ASSERT_EQ(old.prjSave(), 0);
        ASSERT_TRUE(savefault::killedDuring(f, [&] { next.prjSave(); })) << "the save never reached the step";
        // Only a kill after the rename leaves the new project in place; a kill at any earlier step
        // leaves the old one.
        EXPECT_EQ(loaded(), f == savefault::Fault::KillAfterRename ? "new.eds" : "old.eds");
        // A kill leaves the temporary file; it is not taken for the project.
        for (const QString &e : savefault::leftovers(".", {"p.prj"}))
            QFile::remove(e);
    }
}
