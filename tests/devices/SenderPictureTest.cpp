// The picture a sender keeps of its own file is the file as the program last
// read or wrote it: after a take-over (a channel opened again after its
// adapter was lost) and after any write of the own file, a value set back
// to what the file held at the start, or a row deleted, differs from the
// file and is written. Settings nobody changed still leave the file byte
// for byte, and a write that fails at a take-over is told by nobody (the
// settings go on, and the end writes them).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

#include "tests/devices/FakeDevice.h"
#include "tests/support/SaveFaults.h"
#include "tests/support/SendFileBytes.h"
#include "tests/support/TempWorkDir.h"
#include "core/QUserFileSave.h"
#include "traffic/QUserAdvanceSend.h"
#include "traffic/QUserBasicSend.h"

namespace {

const QString kId = QStringLiteral("USBCAN2-0-0");

using namespace sendfiles;

QString basicPath() { return "setting/" + kId + "_BasicSend.ini"; }
QString listPath() { return "setting/" + kId + "_AdvSend.ini"; }

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath("setting");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void basicEdit(QUserBasicSend &s, const char *id, int64_t period)
{
    QUserSendTask t = s.sendTaskGet();
    if (id)
        t.msg.idText = QString::fromLatin1(id);
    if (period >= 0)
        t.period = period;
    s.sendTaskSet(t);
}

QUserCanMsg added()
{
    QUserCanMsg m(QStringLiteral("00000103"), false, false, QStringLiteral("2"), QStringLiteral("C3D4"));
    m.auxText2 = QStringLiteral("added");
    m.rowEnable = 1;
    return m;
}

void rowAdd(QUserAdvanceSend &s)
{
    QUserSendTask t = s.sendTaskGet();
    t.msgList.append(added());
    s.sendTaskSet(t);
}

void rowDelete(QUserAdvanceSend &s, const QString &comment)
{
    QUserSendTask t = s.sendTaskGet();
    for (int i = 0; i < t.msgList.size(); ++i)
        if (t.msgList.at(i).auxText2 == comment) {
            t.msgList.removeAt(i);
            break;
        }
    s.sendTaskSet(t);
}

} // namespace

// The sender of a channel opened again takes over the settings of the one
// before, which writes what it leaves: the second edit is judged against
// the file as that write left it (the change is in the file as soon as the
// channel is back). The healthy input beside it: the same edits in one
// sender, and no edit at all.
TEST(SenderFilePicture, AnEditAfterATakeOverIsJudgedAgainstTheFileAsItIsThen)
{
    struct Case {
        const char *name;
        bool list;
        std::function<void(QUserBasicSend &)> basicBefore, basicAfter;
        std::function<void(QUserAdvanceSend &)> listBefore, listAfter;
        QByteArray atTakeOver; // the file once the channel is back
        QByteArray want;       // the file at the end
    } const cases[] = {
        {"basic: identifier set back", false, [](QUserBasicSend &s) { basicEdit(s, "00000456", -1); },
         [](QUserBasicSend &s) { basicEdit(s, "00000123", -1); }, nullptr, nullptr, basicFile("00000456", "1000"),
         basicFile("00000123", "1000")},
        {"basic: period set back", false, [](QUserBasicSend &s) { basicEdit(s, nullptr, 50); },
         [](QUserBasicSend &s) { basicEdit(s, nullptr, 1000); }, nullptr, nullptr, basicFile("00000123", "50"),
         basicFile("00000123", "1000")},
        {"basic: changed, then another value changed", false, [](QUserBasicSend &s) { basicEdit(s, "00000456", -1); },
         [](QUserBasicSend &s) { basicEdit(s, nullptr, 50); }, nullptr, nullptr, basicFile("00000456", "1000"),
         basicFile("00000456", "50")},
        {"basic: changed, nothing after", false, [](QUserBasicSend &s) { basicEdit(s, "00000456", -1); },
         [](QUserBasicSend &) {}, nullptr, nullptr, basicFile("00000456", "1000"), basicFile("00000456", "1000")},
        {"basic: nothing changed", false, [](QUserBasicSend &) {}, [](QUserBasicSend &) {}, nullptr, nullptr,
         basicFile("00000123", "1000"), basicFile("00000123", "1000")},
        {"list: row added, deleted again", true, nullptr, nullptr, [](QUserAdvanceSend &s) { rowAdd(s); },
         [](QUserAdvanceSend &s) { rowDelete(s, "added"); }, kListHead + kAdded + kFirst + kSecond,
         kListHead + kFirst + kSecond},
        {"list: row added, a row of the file deleted", true, nullptr, nullptr, [](QUserAdvanceSend &s) { rowAdd(s); },
         [](QUserAdvanceSend &s) { rowDelete(s, "first"); }, kListHead + kAdded + kFirst + kSecond, kListHead + kAdded + kSecond},
        {"list: row added, nothing after", true, nullptr, nullptr, [](QUserAdvanceSend &s) { rowAdd(s); },
         [](QUserAdvanceSend &) {}, kListHead + kAdded + kFirst + kSecond, kListHead + kAdded + kFirst + kSecond},
        {"list: nothing changed", true, nullptr, nullptr, [](QUserAdvanceSend &) {}, [](QUserAdvanceSend &) {},
         kListHead + kFirst + kSecond, kListHead + kFirst + kSecond},
    };
    for (const Case &c : cases) {
        for (const bool takeOver : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (takeOver ? ", taken over" : ", one sender"));
            TempWorkDir here;
            const QString path = c.list ? listPath() : basicPath();
            writeBytes(path, c.list ? kListHead + kFirst + kSecond : basicFile("00000123", "1000"));
            QUserFileSave::takeUnsaved();
            FakeDevice dev;
            if (c.list) {
                auto before = std::make_unique<QUserAdvanceSend>(kId, &dev);
                c.listBefore(*before);
                std::unique_ptr<QUserAdvanceSend> after;
                if (takeOver) {
                    after = std::make_unique<QUserAdvanceSend>(kId, &dev);
                    after->listTakeOver(*before);
                    before.reset();
                    EXPECT_EQ(savefault::bytesOf(path), c.atTakeOver) << "the change not in the file once back";
                } else {
                    after = std::move(before);
                }
                c.listAfter(*after);
                after.reset();
            } else {
                auto before = std::make_unique<QUserBasicSend>(kId, &dev);
                c.basicBefore(*before);
                std::unique_ptr<QUserBasicSend> after;
                if (takeOver) {
                    after = std::make_unique<QUserBasicSend>(kId, &dev);
                    after->taskTakeOver(*before);
                    before.reset();
                    EXPECT_EQ(savefault::bytesOf(path), c.atTakeOver) << "the change not in the file once back";
                } else {
                    after = std::move(before);
                }
                c.basicAfter(*after);
                after.reset();
            }
            EXPECT_EQ(savefault::bytesOf(path), c.want);
            const QStringList told = QUserFileSave::takeUnsaved();
            EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
        }
    }
}

// A save of the own file the program makes on its own (a list saved under
// its own file's name, by a relative or a whole name) renews the picture
// too: a value set back afterwards is written at the end.
TEST(SenderFilePicture, ASaveToTheOwnFileRenewsThePicture)
{
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "the whole name" : "the relative name");
        TempWorkDir here;
        writeBytes(basicPath(), basicFile("00000123", "1000"));
        writeBytes(listPath(), kListHead + kFirst + kSecond);
        QUserFileSave::takeUnsaved();
        {
            FakeDevice dev;
            QUserBasicSend basic(kId, &dev);
            QUserAdvanceSend list(kId, &dev);
            basicEdit(basic, "00000456", -1);
            rowAdd(list);
            const QString basicTo = whole ? QFileInfo(basicPath()).absoluteFilePath() : basicPath();
            const QString listTo = whole ? QFileInfo(listPath()).absoluteFilePath() : listPath();
            ASSERT_TRUE(basic.configureSave(basicTo));
            ASSERT_TRUE(list.configureSave(listTo));
            EXPECT_EQ(savefault::bytesOf(basicPath()), basicFile("00000456", "1000"));
            EXPECT_EQ(savefault::bytesOf(listPath()), kListHead + kAdded + kFirst + kSecond);
            EXPECT_FALSE(basic.taskChanged()) << "the file holds the settings now";
            EXPECT_FALSE(list.listChanged()) << "the file holds the list now";
            basicEdit(basic, "00000123", -1);
            rowDelete(list, "added");
        }
        EXPECT_EQ(savefault::bytesOf(basicPath()), basicFile("00000123", "1000"));
        EXPECT_EQ(savefault::bytesOf(listPath()), kListHead + kFirst + kSecond);
        EXPECT_TRUE(QUserFileSave::takeUnsaved().isEmpty());
    }
}

// The sender before cannot write what it leaves at a take-over (a full
// disk): nothing is told then, the file stays as it was, and the sender
// that goes on writes the settings at its end. Settings nobody changed
// are not written at a take-over at all.
TEST(SenderFilePicture, ATakeOverWritesOnlyChangesAndTellsNoFailure)
{
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list ? "list" : "basic");
        TempWorkDir here;
        const QString path = list ? listPath() : basicPath();
        const QByteArray start = list ? kListHead + kFirst + kSecond : basicFile("00000123", "1000");
        writeBytes(path, start);
        QUserFileSave::takeUnsaved();
        FakeDevice dev;
        // Unchanged: no write at the take-over (a failing disk would say).
        {
            savefault::Scope full(savefault::Fault::FullAtFirstWrite);
            if (list) {
                auto before = std::make_unique<QUserAdvanceSend>(kId, &dev);
                QUserAdvanceSend after(kId, &dev);
                after.listTakeOver(*before);
                before.reset();
            } else {
                auto before = std::make_unique<QUserBasicSend>(kId, &dev);
                QUserBasicSend after(kId, &dev);
                after.taskTakeOver(*before);
                before.reset();
            }
        }
        EXPECT_EQ(savefault::bytesOf(path), start);
        EXPECT_TRUE(QUserFileSave::takeUnsaved().isEmpty());

        // Changed, the write at the take-over fails: told by nobody; the end
        // of the sender that goes on writes the change.
        if (list) {
            auto before = std::make_unique<QUserAdvanceSend>(kId, &dev);
            rowAdd(*before);
            auto after = std::make_unique<QUserAdvanceSend>(kId, &dev);
            {
                savefault::Scope full(savefault::Fault::FullAtFirstWrite);
                after->listTakeOver(*before);
                before.reset();
            }
            EXPECT_EQ(savefault::bytesOf(path), start);
            EXPECT_TRUE(QUserFileSave::takeUnsaved().isEmpty());
            after.reset();
            EXPECT_EQ(savefault::bytesOf(path), kListHead + kAdded + kFirst + kSecond);
        } else {
            auto before = std::make_unique<QUserBasicSend>(kId, &dev);
            basicEdit(*before, "00000456", -1);
            auto after = std::make_unique<QUserBasicSend>(kId, &dev);
            {
                savefault::Scope full(savefault::Fault::FullAtFirstWrite);
                after->taskTakeOver(*before);
                before.reset();
            }
            EXPECT_EQ(savefault::bytesOf(path), start);
            EXPECT_TRUE(QUserFileSave::takeUnsaved().isEmpty());
            after.reset();
            EXPECT_EQ(savefault::bytesOf(path), basicFile("00000456", "1000"));
        }
        const QStringList told = QUserFileSave::takeUnsaved();
        EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    }
}
