#include "core/FileKeyValue.h"
#include "core/QUserFileSave.h"
#include "core/QUserSettingRange.h"

#include "tests/support/TempWorkDir.h"

#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeAll(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

} // namespace

class FileKeyValueTest : public WorkDirTest
{
};

TEST_F(FileKeyValueTest, SingleLineAcceptance)
{
    struct Case {
        const char *line;
        bool taken;
        const char *key;
        const char *value;
    } cases[] = {
        {"a,1,a1", true, "a", "1"},
        {"a,1,a2", false, "", ""},
        {"a,1", false, "", ""},
        {"a,1,2,a12", false, "", ""},
        {"k,,k", true, "k", ""},
        {"k,x,y,kx,y", true, "k", "x,y"},      // a value holding ","
        {"k,,,k,", true, "k", ","},
        {"k,x,y,kx,z", false, "", ""},
        {"reqSendCnt,1,reqSendCnt1", true, "reqSendCnt", "1"},
        {",v,v", true, "", "v"},
        {"", false, "", ""},
        {"abc", false, "", ""},
    };
    for (const Case &c : cases) {
        QString k, v;
        EXPECT_EQ(FileKeyValue::parseLine(c.line, k, v), c.taken) << c.line;
        if (c.taken) {
            EXPECT_EQ(k, c.key) << c.line;
            EXPECT_EQ(v, c.value) << c.line;
        }
    }
    EXPECT_TRUE(FileKeyValue::checkLine("a", "1", "a1"));
    EXPECT_FALSE(FileKeyValue::checkLine("a", "1", "a1 "));
}

TEST_F(FileKeyValueTest, SaveFormatAndReload)
{
    FileKeyValue kv;
    kv.setValue("reqSendCnt", "1");
    kv.setValue("k", "");
    kv.setValue("data", "00 11,22");
    kv.setValue("name", "中文");
    ASSERT_TRUE(kv.save("s.ini"));
    EXPECT_EQ(readAll("s.ini"),
              "data,00 11,22,data00 11,22\r\n"
              "k,,k\r\n"
              "name,\xe4\xb8\xad\xe6\x96\x87,name\xe4\xb8\xad\xe6\x96\x87\r\n"
              "reqSendCnt,1,reqSendCnt1\r\n");
    FileKeyValue back;
    ASSERT_TRUE(back.load("s.ini"));
    EXPECT_EQ(back.singleValues(), kv.singleValues());
    QString v = "untouched";
    EXPECT_FALSE(back.getValue("absent", v));
    EXPECT_EQ(v, "untouched");
    EXPECT_TRUE(back.getValue("data", v));
    EXPECT_EQ(v, "00 11,22");

    FileKeyValue none;
    EXPECT_FALSE(none.load("missing.ini"));
    EXPECT_FALSE(none.getValue("k", v));
}

TEST_F(FileKeyValueTest, SaveWritesOnlyWhenChanged)
{
    FileKeyValue kv;
    kv.setValue("a", "1");
    kv.setValue("b", "2");
    ASSERT_TRUE(kv.save("c.ini"));
    // Age the file so a rewrite would show in its modification time.
    auto old = std::filesystem::last_write_time("c.ini") - std::chrono::hours(1);
    std::filesystem::last_write_time("c.ini", old);
    EXPECT_FALSE(kv.isFileChanged("c.ini"));
    ASSERT_TRUE(kv.save("c.ini"));
    EXPECT_EQ(std::filesystem::last_write_time("c.ini"), old);

    // Rejected lines do not count in the comparison.
    writeAll("c.ini", "a,1,a1\r\nbroken line\r\nb,2,b2\r\nx,1,x2\r\n");
    std::filesystem::last_write_time("c.ini", old);
    ASSERT_TRUE(kv.save("c.ini"));
    EXPECT_EQ(std::filesystem::last_write_time("c.ini"), old);

    struct Change {
        const char *what;
        void (*edit)(FileKeyValue &);
    } changes[] = {
        {"new key", [](FileKeyValue &k) { k.setValue("c", "3"); }},
        {"new value", [](FileKeyValue &k) { k.setValue("a", "9"); }},
        {"key dropped", [](FileKeyValue &k) { k.clear(); k.setValue("a", "1"); }},
    };
    for (const auto &c : changes) {
        FileKeyValue copy = kv;
        c.edit(copy);
        EXPECT_TRUE(copy.isFileChanged("c.ini")) << c.what;
    }
    EXPECT_TRUE(kv.isFileChanged("nothing-here.ini"));
    kv.setValue("c", "3");
    ASSERT_TRUE(kv.save("c.ini"));
    EXPECT_EQ(readAll("c.ini"), "a,1,a1\r\nb,2,b2\r\nc,3,c3\r\n");
}

TEST_F(FileKeyValueTest, SaveFailureIsLoggedAndReported)
{
    std::filesystem::create_directory("dir.ini");
    FileKeyValue kv;
    kv.setValue("a", "1");
    EXPECT_FALSE(kv.save("dir.ini"));
    kv.addMultiValue("m", "1");
    EXPECT_FALSE(kv.saveMulti("dir.ini"));
}

TEST_F(FileKeyValueTest, MultiValuesKeepTheirOrder)
{
    FileKeyValue kv;
    kv.addMultiValue("k", "x");
    kv.addMultiValue("k", "y");
    kv.addMultiValue("fastOptMsg", "00 11,22");
    QStringList got{"stale"};
    kv.getMultiValue("k", got);
    EXPECT_EQ(got, (QStringList{"y", "x"}));
    kv.getMultiValue("none", got);
    EXPECT_TRUE(got.isEmpty());
    ASSERT_TRUE(kv.saveMulti("m.ini"));
    const std::string text = readAll("m.ini");
    EXPECT_NE(text.find("k,y\r\nk,x\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("fastOptMsg,00 11,22\r\n"), std::string::npos) << text;

    FileKeyValue back;
    ASSERT_TRUE(back.loadMulti("m.ini"));
    back.getMultiValue("k", got);
    EXPECT_EQ(got, (QStringList{"x", "y"}));
    back.getMultiValue("fastOptMsg", got);
    EXPECT_EQ(got, QStringList{"00 11,22"});

    // After a load the values come back in the reverse of the file order.
    writeAll("n.ini", "adv,1\r\nno comma\r\nmsg,a\r\nmsg,b\r\n");
    ASSERT_TRUE(back.loadMulti("n.ini"));
    back.getMultiValue("msg", got);
    EXPECT_EQ(got, (QStringList{"b", "a"}));
    back.removeMultiValue("msg");
    back.getMultiValue("msg", got);
    EXPECT_TRUE(got.isEmpty());
    back.getMultiValue("adv", got);
    EXPECT_EQ(got, QStringList{"1"});
    back.clearMultiValue();
    back.getMultiValue("adv", got);
    EXPECT_TRUE(got.isEmpty());
    EXPECT_FALSE(back.loadMulti("missing.ini"));
}

// The keys of a multi-valued file stand in the order they came (the file's
// for a load, then the order of first adding), never a hash's, which
// changes from process to process: a file loaded and saved again as its
// owners do (values read per key, the part cleared, the values added back)
// is the same bytes, and a part filled afresh is written in the order its
// keys were added.
TEST_F(FileKeyValueTest, MultiKeysKeepTheOrderTheyCame)
{
    std::string text;
    QStringList keys;
    for (int i = 0; i < 16; ++i)
        keys << QStringLiteral("key%1").arg((i * 7) % 16, 2, 10, QLatin1Char('0'));
    for (const QString &k : keys)
        text += k.toStdString() + ",first of " + k.toStdString() + "\r\n" + k.toStdString() + ",second,with comma\r\n";
    writeAll("order.ini", text);

    FileKeyValue kv;
    ASSERT_TRUE(kv.loadMulti("order.ini"));
    QList<QStringList> values;
    for (const QString &k : keys) {
        QStringList v;
        kv.getMultiValue(k, v);
        values << v;
    }
    kv.clearMultiValue();
    for (int i = 0; i < keys.size(); ++i)
        for (const QString &v : values.at(i))
            kv.addMultiValue(keys.at(i), v);
    ASSERT_TRUE(kv.saveMulti("again.ini"));
    EXPECT_EQ(readAll("again.ini"), text);

    // Loaded and saved as it is: the same keys in the same order.
    FileKeyValue asRead;
    ASSERT_TRUE(asRead.loadMulti("order.ini"));
    ASSERT_TRUE(asRead.saveMulti("asread.ini"));
    std::string keysWritten;
    std::istringstream lines(readAll("asread.ini"));
    for (std::string line; std::getline(lines, line);) {
        const std::string key = line.substr(0, line.find(','));
        if (keysWritten.size() < key.size() || keysWritten.compare(keysWritten.size() - key.size(), key.size(), key) != 0)
            keysWritten += key;
    }
    EXPECT_EQ(QString::fromStdString(keysWritten), keys.join(QString()));

    // A part filled afresh: the order of first adding; a key removed and
    // added again goes last.
    FileKeyValue fresh;
    for (const char *k : {"msg", "adv", "zeta", "alpha"})
        fresh.addMultiValue(k, "1");
    fresh.addMultiValue("msg", "2");
    fresh.removeMultiValue("adv");
    fresh.addMultiValue("adv", "3");
    ASSERT_TRUE(fresh.saveMulti("fresh.ini"));
    EXPECT_EQ(readAll("fresh.ini"), "msg,2\r\nmsg,1\r\nzeta,1\r\nalpha,1\r\nadv,3\r\n");
}

// A load is the file and nothing before it: keys and values of an earlier
// load or of adding are gone, and the keys keep the order of the file just
// read (a reload of another order saved in the old one, or a key twice).
TEST_F(FileKeyValueTest, ALoadKeepsOnlyTheFilesKeysInTheFilesOrder)
{
    writeAll("first.ini", "x,1\r\ny,2\r\nmsg,a\r\n");
    const std::string second = "msg,b\r\nmsg,c\r\nadv,3\r\ny,4\r\n";
    writeAll("second.ini", second);
    FileKeyValue kv;
    kv.addMultiValue("added", "0");
    ASSERT_TRUE(kv.loadMulti("first.ini"));
    ASSERT_TRUE(kv.loadMulti("second.ini"));
    QStringList got;
    for (const char *gone : {"x", "added"}) {
        kv.getMultiValue(gone, got);
        EXPECT_TRUE(got.isEmpty()) << gone;
    }
    kv.getMultiValue("y", got);
    EXPECT_EQ(got, QStringList{"4"});
    // Saved as loaded: the multi-valued lines come back newest first, the
    // keys in the order of the second file.
    ASSERT_TRUE(kv.saveMulti("back.ini"));
    EXPECT_EQ(readAll("back.ini"), "msg,c\r\nmsg,b\r\nadv,3\r\ny,4\r\n");
}

// Reads report the file name they were loaded from and the key asked for.
TEST_F(FileKeyValueTest, ReadsReachTheWatchWithTheFileName)
{
    writeAll("one.ini", "period,5,period5\r\n");
    writeAll("many.ini", "msg,a\r\nmsg,b\r\n");
    QStringList seen;
    settingrange::readWatchSet([&seen](const QString &source, const QString &key) { seen << source + "/" + key; });
    FileKeyValue single;
    ASSERT_TRUE(single.load("one.ini"));
    QString v;
    EXPECT_TRUE(single.getValue("period", v));
    FileKeyValue multi;
    ASSERT_TRUE(multi.loadMulti("many.ini"));
    QStringList values;
    multi.getMultiValue("msg", values);
    settingrange::readWatchSet(nullptr);
    EXPECT_EQ(seen, (QStringList{"one.ini/period", "many.ini/msg"}));
}

namespace {

// Holds each open of the file for reading until a second one came (or
// 300 ms passed): two saves whose re-read and write are not kept apart
// then both read the file as it was before either wrote.
class ReadsMeet : public QUserFileSave::Seam
{
public:
    explicit ReadsMeet(const QByteArray &nameEnd) : end(nameEnd) { QUserFileSave::setSeam(this); }
    ~ReadsMeet() override { QUserFileSave::setSeam(nullptr); }
    ReadsMeet(const ReadsMeet &) = delete;
    ReadsMeet &operator=(const ReadsMeet &) = delete;
    int openRead(const char *path) override
    {
        const int fd = Seam::openRead(path);
        if (fd >= 0 && QByteArray(path).endsWith(end)) {
            std::unique_lock<std::mutex> lock(m);
            ++opened;
            met.notify_all();
            met.wait_for(lock, std::chrono::milliseconds(300), [this] { return opened >= 2; });
        }
        return fd;
    }

private:
    QByteArray end;
    std::mutex m;
    std::condition_variable met;
    int opened = 0;
};

} // namespace

// Two windows of the same file (two viewers) closing at once, each with a
// field of its own changed: the saves merge one after the other under the
// folder's lock, so the file ends with both changes. Without the lock both
// merged into the file as it was, and the later write lost the earlier
// change.
TEST_F(FileKeyValueTest, TwoSavesOfChangedKeysAtOnceKeepBothChanges)
{
    writeAll("both.ini", "a,1,a1\r\nb,1,b1\r\nc,1,c1\r\n");
    FileKeyValue one;
    FileKeyValue two;
    ASSERT_TRUE(one.load("both.ini"));
    ASSERT_TRUE(two.load("both.ini"));
    one.markShown();
    two.markShown();
    one.setValue("a", "2");
    two.setValue("b", "3");
    bool saved[2] = {false, false};
    {
        ReadsMeet meet("both.ini");
        std::thread first([&] { saved[0] = one.saveChanged("both.ini"); });
        std::thread second([&] { saved[1] = two.saveChanged("both.ini"); });
        first.join();
        second.join();
    }
    EXPECT_TRUE(saved[0]);
    EXPECT_TRUE(saved[1]);
    EXPECT_EQ(readAll("both.ini"), "a,2,a2\r\nb,3,b3\r\nc,1,c1\r\n");
}
