// The firmware update dialog and its worker against the simulated target
// when its answers go wrong at a given packet: a late answer, a reset
// without answer, a refusal after a late answer, the adapter pulled out at
// each phase. Each case compares what the dialog says with what the target
// holds: a success box only over the whole image in update mode, and every
// failure box saying what failed and the way back.

#include "devtools/QUserDlgFirmUpdate.h"

#include "tests/devtools/DevtoolsSim.h"
#include "tests/devtools/DialogTestUtil.h"
#include "devtools/QFirmUpdateSrv.h"
#include "tests/support/TempWorkDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

#include <memory>

namespace {

const char *kAlias = "FW";
constexpr uint32_t kPacket = 1024;
constexpr int kPackets = 4;
// A data packet's reply time, each try, and how late a late answer comes:
// past the try it answers, inside the next one.
constexpr int kPacketMs = 500;
constexpr uint32_t kLateMs = 800;
constexpr int kLongWaitMs = 10000;

const QString kOk = QString::fromUtf8("升级完成");
const QString kErr = QString::fromUtf8("错误");

QByteArray pattern(int n, int seed)
{
    QByteArray b(n, '\0');
    uint32_t x = 0x2545F491u * uint32_t(seed + 3);
    for (int i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x >> 24);
    }
    return b;
}

struct Fault {
    int index;
    uint32_t lateMs;
    bool refuse, reset, unplug;
};

// What the dialog said at the end of a run and what the target held.
struct Outcome {
    QString title, text;
    QByteArray image;
    uint64_t updateMode = 0;
    bool connected = false, shownGone = false;
    uint64_t passedOver = 0;
    // The start button and the progress bar as the run left them.
    QString startText, barText;
    // The progress bar's text as the start left it, before the run reports.
    QString barAtStart;
    bool startEnabled = false;
};

class FirmUpdateFaultTable : public WorkDirTest
{
protected:
    void SetUp() override
    {
        if (!ctl.ok())
            GTEST_SKIP() << "test build of kemusb missing";
        pkg = pattern(1024 + kPackets * int(kPacket), 11);
        QFile f(kPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(pkg);
    }

    // A fresh adapter, a dialog connected to it with the package chosen.
    std::unique_ptr<QUserDlgFirmUpdate> ready(QUserPromptScript &prompts)
    {
        EXPECT_EQ(ctl.configure("adapter TRNA701 name=FW\n"), 1);
        EXPECT_EQ(ctl.firmSetup(kAlias, 0x0102, 0x0305, kPacket), 1);
        auto d = std::make_unique<QUserDlgFirmUpdate>();
        d->setWorkerWaits(kLongWaitMs, kLongWaitMs, kPacketMs);
        chooseText(kid<QComboBox>(d.get(), "comboBox_devType"), "TRNA701");
        d->slotConnect();
        EXPECT_TRUE(d->isConnected());
        prompts.answerFile(kPath);
        d->slotFileSelect();
        EXPECT_TRUE(d->packageAccepted());
        return d;
    }

    // Presses "③开始" and waits for the box that ends the run (or for the
    // box that refuses it at once).
    Outcome run(QUserPromptScript &prompts, QUserDlgFirmUpdate &d)
    {
        const int before = prompts.records().size();
        d.slotStartUpdate();
        const QString barAtStart = kid<QProgressBar>(&d, "progressBar_update")->text();
        const bool ended = devsim::pumpUntil(
            [&] {
                for (int i = before; i < prompts.records().size(); ++i) {
                    const auto &r = prompts.records()[i];
                    if (r.kind == QUserPromptScript::Exec && (r.title == kOk || r.title == kErr))
                        return !d.isUpdating();
                }
                return false;
            },
            3 * testsupport::kGiveUpMs);
        EXPECT_TRUE(ended) << "no box ended the run";
        Outcome o;
        o.barAtStart = barAtStart;
        for (int i = before; i < prompts.records().size(); ++i) {
            const auto &r = prompts.records()[i];
            if (r.kind == QUserPromptScript::Exec && (r.title == kOk || r.title == kErr)) {
                o.title = r.title;
                o.text = r.text;
            }
        }
        if (d.worker())
            d.worker()->wait(testsupport::kGiveUpMs);
        o.image = ctl.firmImageBytes(kAlias);
        o.updateMode = ctl.firmStateOf(kAlias).updateMode;
        o.connected = d.isConnected();
        o.shownGone = d.adapterShownGone();
        o.passedOver = d.worker() ? d.worker()->repliesPassedOver() : 0;
        o.startText = kid<QPushButton>(&d, "pushButton_start")->text();
        o.startEnabled = kid<QPushButton>(&d, "pushButton_start")->isEnabled();
        o.barText = kid<QProgressBar>(&d, "progressBar_update")->text();
        // One line per case for the record: what the dialog said, what the
        // target held.
        qInfo().noquote() << "case" << label << "|" << o.title << "|" << QString(o.text).replace("\r\n", " ").replace("\n", " ")
                          << "| image" << o.image.size() << "of" << pkg.size() - 1024 << "| update mode" << o.updateMode
                          << "| bar" << o.barText << "| start" << o.startText << (o.startEnabled ? "enabled" : "disabled")
                          << "|" << kid<QLabel>(&d, "label_devInfo")->text();
        return o;
    }

    Outcome runWith(const QString &what, const QVector<Fault> &faults)
    {
        label = what;
        QUserPromptScript prompts;
        auto d = ready(prompts);
        for (const Fault &f : faults)
            EXPECT_EQ(ctl.firmPacketFault(kAlias, f.index, f.lateMs, f.refuse, f.reset, f.unplug), 1);
        return run(prompts, *d);
    }

    // The one rule every case keeps: a success box only when the target
    // holds the whole image and is still in update mode; every other end a
    // box that says what failed and what to do.
    void expectTruthful(const Outcome &o, const char *what)
    {
        const bool whole = o.image == pkg.mid(1024);
        if (o.title == kOk) {
            EXPECT_TRUE(whole) << what << ": success said over " << o.image.size() << " image bytes";
            EXPECT_EQ(o.updateMode, 1u) << what << ": success said, the target left update mode";
        } else {
            EXPECT_EQ(o.title, kErr) << what;
            EXPECT_TRUE(o.text.contains(QString::fromUtf8("升级失败"))) << what << ": " << o.text.toStdString();
            EXPECT_TRUE(o.text.contains(QString::fromUtf8("连接"))) << what << ": no way back in " << o.text.toStdString();
        }
    }

    const QString kPath = QStringLiteral("fw.v1.2.3.6.dat");
    QString label;
    QByteArray pkg;
    devsim::Controls ctl;
};

} // namespace

// The answer to a packet's first try comes after that try gave up; the
// second try's own answer carries the run on, and the late one is passed
// over wherever it lands.
TEST_F(FirmUpdateFaultTable, LateAnswerAtEveryPacket)
{
    for (int p = 0; p < kPackets; ++p) {
        SCOPED_TRACE(p);
        const Outcome o = runWith(QString("late answer at packet %1").arg(p), {{p, kLateMs, false, false, false}});
        expectTruthful(o, "late answer");
        EXPECT_EQ(o.title, kOk);
        EXPECT_TRUE(o.image == pkg.mid(1024));
        EXPECT_EQ(o.updateMode, 1u);
    }
}

// The target stores a packet and resets without answering: update mode
// left, image dropped. The run fails and says to connect again.
TEST_F(FirmUpdateFaultTable, ResetWithoutAnswerAtEveryPacket)
{
    for (int p = 0; p < kPackets; ++p) {
        SCOPED_TRACE(p);
        const Outcome o = runWith(QString("reset at packet %1").arg(p), {{p, 0, false, true, false}});
        expectTruthful(o, "reset");
        EXPECT_EQ(o.title, kErr);
        EXPECT_TRUE(o.text.contains(QString::fromUtf8("升级失败，数据包发送失败!!!")));
        EXPECT_TRUE(o.text.contains(QString::fromUtf8("第%1个数据包(共%2个)").arg(p + 1).arg(kPackets)))
            << o.text.toStdString();
        EXPECT_TRUE(o.text.contains(QString::fromUtf8("“①断开连接”后重新连接设备"))) << o.text.toStdString();
        EXPECT_EQ(o.image.size(), 0);
        EXPECT_EQ(o.updateMode, 0u);
        // Still connected: the way back is the enabled "③开始" beside a bar
        // that says the run failed.
        EXPECT_TRUE(o.startEnabled);
        EXPECT_EQ(o.startText, QString::fromUtf8("③开始"));
        EXPECT_TRUE(o.barText.startsWith(QString::fromUtf8("升级失败"))) << o.barText.toStdString();
    }
}

// The late answer to packet p lands while packet p + 1 waits for its own,
// which never comes (the target reset on it): taken for that packet's
// answer it used to end the run with "success" over an empty target.
TEST_F(FirmUpdateFaultTable, LateAnswerThenResetAtEveryPacket)
{
    for (int p = 0; p + 1 < kPackets; ++p) {
        SCOPED_TRACE(p);
        const Outcome o = runWith(QString("late answer at %1, reset at %2").arg(p).arg(p + 1),
                                  {{p, kLateMs, false, false, false}, {p + 1, 0, false, true, false}});
        expectTruthful(o, "late answer, then reset");
        EXPECT_EQ(o.title, kErr);
        EXPECT_EQ(o.image.size(), 0);
        EXPECT_EQ(o.updateMode, 0u);
        EXPECT_GE(o.passedOver, 1u) << "the late answer was passed over";
    }
}

// The late answer to packet p lands while packet p + 1 waits, and the target
// refused p + 1 (its refusal comes late as well): packet p + 1 is tried
// again and stored, and the image is whole. Taken for p + 1's answer, the
// late one used to skip it (a success box over an image short of the last
// packet, or a run lost to the target's out-of-order answers).
TEST_F(FirmUpdateFaultTable, RefusedPacketAfterALateAnswer)
{
    for (int p = 0; p + 1 < kPackets; ++p) {
        SCOPED_TRACE(p);
        const Outcome o = runWith(QString("late answer at %1, refused %2").arg(p).arg(p + 1),
                                  {{p, kLateMs, false, false, false}, {p + 1, 600, true, false, false}});
        expectTruthful(o, "late answer, then a refused packet");
        EXPECT_EQ(o.title, kOk);
        EXPECT_TRUE(o.image == pkg.mid(1024));
        EXPECT_EQ(o.updateMode, 1u);
        EXPECT_EQ(ctl.firmStateOf(kAlias).refused, 1u);
    }
}

// The adapter pulled out of the host at each phase: each failure box names
// the step and the adapter and says to connect again; the dialog shows the
// adapter as gone; plugged back in, connecting again and starting again
// puts the whole image into it.
TEST_F(FirmUpdateFaultTable, UnplugAtEachPhase)
{
    const QString gone = QString::fromUtf8("设备TRNA701(0)已断开");
    const QString reconnect = QString::fromUtf8("请插好设备后点击“①连接设备”重新连接");
    struct Case {
        const char *what;
        int packet;    // unplugged as this packet arrives; -1: before the start
        bool backFirst; // plugged back in before the start, on the same connection
    };
    const Case cases[] = {
        {"before the start", -1, false},
        {"before the start, back before it (the same connection)", -1, true},
        {"at the first packet", 0, false},
        {"in the middle", kPackets / 2, false},
        {"at the last packet", kPackets - 1, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        QUserPromptScript prompts;
        auto d = ready(prompts);
        if (k.packet < 0) {
            ASSERT_EQ(ctl.plug(kAlias, 0), 1);
            if (k.backFirst) {
                ASSERT_EQ(ctl.plug(kAlias, 1), 1);
            }
        } else {
            ASSERT_EQ(ctl.firmPacketFault(kAlias, k.packet, 0, 0, 0, 1), 1);
        }
        // (That the run ends at the wait's first look for the adapter, with
        // no further try, is counted on a host clock the test moves in the
        // worker's own tests.)
        label = QString("unplug ") + k.what;
        const Outcome o = run(prompts, *d);
        expectTruthful(o, k.what);
        EXPECT_EQ(o.title, kErr);
        EXPECT_TRUE(o.text.contains(gone)) << o.text.toStdString();
        EXPECT_TRUE(o.text.contains(reconnect)) << o.text.toStdString();
        EXPECT_EQ(o.image.size(), 0);
        EXPECT_EQ(o.updateMode, 0u);
        EXPECT_FALSE(o.connected);
        EXPECT_TRUE(o.shownGone);
        EXPECT_EQ(kid<QLabel>(d.get(), "label_devInfo")->text(), QString::fromUtf8("设备信息:") + gone);
        EXPECT_EQ(kid<QPushButton>(d.get(), "pushButton_devCon")->text(), QString::fromUtf8("①连接设备"));
        EXPECT_FALSE(kid<QPushButton>(d.get(), "pushButton_start")->isEnabled());
        // Nothing is left running: the start button offers no stop, and a
        // bar that a run left part-way says that the run failed.
        EXPECT_EQ(kid<QPushButton>(d.get(), "pushButton_start")->text(), QString::fromUtf8("③开始"));
        auto *bar = kid<QProgressBar>(d.get(), "progressBar_update");
        if (k.packet >= 0) {
            EXPECT_TRUE(bar->text().startsWith(QString::fromUtf8("升级失败"))) << bar->text().toStdString();
        }

        // Back in: connect again and start again.
        ASSERT_EQ(ctl.plug(kAlias, 1), 1);
        d->slotConnect();
        ASSERT_TRUE(d->isConnected());
        EXPECT_FALSE(d->adapterShownGone());
        label = QString("connect again after unplug ") + k.what;
        const Outcome again = run(prompts, *d);
        // The new run is under way: the bar no longer tells the last one's end.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+%$")).match(again.barAtStart).hasMatch())
            << again.barAtStart.toStdString();
        EXPECT_EQ(again.title, kOk);
        EXPECT_TRUE(again.image == pkg.mid(1024));
        EXPECT_EQ(again.updateMode, 1u);
        EXPECT_EQ(bar->text(), QStringLiteral("100%"));
    }
}

// Connecting while the adapter is out says what failed and what to check.
TEST_F(FirmUpdateFaultTable, ConnectWhileUnpluggedSaysWhatToDo)
{
    QUserPromptScript prompts;
    ASSERT_EQ(ctl.configure("adapter TRNA701 name=FW\n"), 1);
    ASSERT_EQ(ctl.plug(kAlias, 0), 1);
    QUserDlgFirmUpdate d;
    chooseText(kid<QComboBox>(&d, "comboBox_devType"), "TRNA701");
    d.slotConnect();
    EXPECT_FALSE(d.isConnected());
    EXPECT_TRUE(hasBox(prompts, kErr, QString::fromUtf8("设备打开失败\r\n未找到设备TRNA701(0)，请检查设备类型、索引和USB连接后重新连接。")))
        << boxTexts(prompts).join(" / ").toStdString();
    ASSERT_EQ(ctl.plug(kAlias, 1), 1);
    d.slotConnect();
    EXPECT_TRUE(d.isConnected());
}

// A package that cannot be read at the start: the box names it and says to
// choose it again; the target hears nothing and stays in update mode.
TEST_F(FirmUpdateFaultTable, UnreadablePackageSaysWhichAndWhatToDo)
{
    struct Case {
        const char *what;
        const char *name;
        bool sparse3GiB; // else a folder that looks like a package
        const char *says;
    };
    const Case cases[] = {
        {"3 GiB package", "big.v1.2.3.6.dat", true, "升级失败，升级包big.v1.2.3.6.dat过大(3221225472Byte)，无法读入!!!"},
        {"package that does not open", "dir.v1.2.3.6.dat", false, "升级失败，升级包dir.v1.2.3.6.dat无法打开!!!"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const QString path = QString::fromLatin1(k.name);
        if (k.sparse3GiB) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(f.resize(qint64(3) << 30)) << "no sparse file here";
        } else {
            ASSERT_TRUE(QDir().mkpath(path + "/x"));
            ASSERT_GE(QFileInfo(path).size(), 1025) << "a folder's size does not pass for a package here";
        }
        QUserPromptScript prompts;
        auto d = ready(prompts);
        prompts.answerFile(path);
        d->slotFileSelect();
        ASSERT_TRUE(d->packageAccepted());
        ASSERT_EQ(d->package().path, path);
        label = QString("unreadable ") + k.what;
        const Outcome o = run(prompts, *d);
        EXPECT_EQ(o.title, kErr);
        EXPECT_TRUE(o.text.contains(QString::fromUtf8(k.says))) << o.text.toStdString();
        EXPECT_TRUE(o.text.contains(QString::fromUtf8("请检查升级包后重新选择。"))) << o.text.toStdString();
        EXPECT_EQ(ctl.firmStateOf(kAlias).starts, 0u) << "the target heard nothing";
        EXPECT_EQ(o.updateMode, 1u);
        EXPECT_TRUE(o.connected);
        if (k.sparse3GiB)
            QFile::remove(path);
    }
}

// A version part above 255 would be cut to its byte and name other hardware
// (0.258 read as V0.2 used to pass for V1.2 after 256 more): it is refused
// when the file is chosen, with the reason, and nothing can be started.
TEST_F(FirmUpdateFaultTable, VersionPartsAbove255AreRefusedAtTheChoice)
{
    for (const char *name : {"fw.v0.258.3.6.dat", "fw.v1.2.256.6.dat", "fw.v256.2.3.6.dat", "fw.v1.2.3.99999999999.dat"}) {
        SCOPED_TRACE(name);
        QFile f(QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(pkg);
        f.close();
        QUserPromptScript prompts;
        auto d = ready(prompts); // the package of the fixture is accepted first
        const int before = prompts.records().size();
        prompts.answerFile(QString::fromLatin1(name));
        d->slotFileSelect();
        ASSERT_GT(prompts.records().size(), before + 1);
        EXPECT_EQ(prompts.records().last().title, QString::fromUtf8("警告"));
        EXPECT_TRUE(prompts.records().last().text.contains(QString::fromUtf8("版本号超出范围,每段应为0-255!")))
            << prompts.records().last().text.toStdString();
        EXPECT_EQ(d->package().path, kPath) << "the package accepted before stays in force";
    }
    // A name whose part wraps to the adapter's hardware (0.258 -> 0x0102)
    // can neither be chosen nor started as the only package.
    QUserPromptScript prompts;
    ASSERT_EQ(ctl.configure("adapter TRNA701 name=FW\n"), 1);
    ASSERT_EQ(ctl.firmSetup(kAlias, 0x0102, 0x0305, kPacket), 1);
    QUserDlgFirmUpdate d;
    chooseText(kid<QComboBox>(&d, "comboBox_devType"), "TRNA701");
    d.slotConnect();
    ASSERT_TRUE(d.isConnected());
    prompts.answerFile(QStringLiteral("fw.v0.258.3.6.dat"));
    d.slotFileSelect();
    EXPECT_FALSE(d.packageAccepted());
    d.slotStartUpdate();
    EXPECT_FALSE(d.isUpdating());
    // No worker was started, so nothing can reach the target later: what
    // is queued is run, and the target has seen no start.
    QCoreApplication::processEvents();
    EXPECT_EQ(ctl.firmStateOf(kAlias).starts, 0u);
    EXPECT_EQ(ctl.firmImageBytes(kAlias).size(), 0);
}

// A start command the target refuses (here: it asks for packets of 0
// bytes) with the adapter still there: the box names the step and the
// adapter and says to disconnect and connect again; the connection stays.
TEST_F(FirmUpdateFaultTable, RefusedStartSaysWhatToDo)
{
    QUserPromptScript prompts;
    auto d = ready(prompts);
    ASSERT_EQ(ctl.firmSetup(kAlias, 0x0102, 0x0305, 0), 1);
    label = "start refused";
    const Outcome o = run(prompts, *d);
    EXPECT_EQ(o.title, kErr);
    EXPECT_TRUE(o.text.contains(QString::fromUtf8("升级失败，设备TRNA701(0)未接受升级启动命令!!!\r\n"
                                                  "请点击“①断开连接”后重新连接设备，再点击“③开始”重新升级。")))
        << o.text.toStdString();
    EXPECT_EQ(o.image.size(), 0);
    EXPECT_TRUE(o.connected);
    EXPECT_FALSE(o.shownGone);
}

// A target that lost count answers a packet's first try in time, with
// status 0, but names another packet, and keeps nothing. That answer is not
// this packet's: it is passed over, the packet is tried again, and the image
// is whole. Taken for the packet's answer, the run would go on past a packet
// the target never stored.
TEST_F(FirmUpdateFaultTable, AnswerNamingAnotherPacketIsPassedOver)
{
    for (int off : {-1, 1}) {
        for (int p = 0; p < kPackets; ++p) {
            if (p + off < 0)
                continue;
            SCOPED_TRACE(testing::Message() << "packet " << p << " answered as " << p + off);
            label = QString("packet %1 answered as %2").arg(p).arg(p + off);
            QUserPromptScript prompts;
            auto d = ready(prompts);
            ASSERT_EQ(ctl.firmPacketMisnumbered(kAlias, p, off), 1);
            const Outcome o = run(prompts, *d);
            expectTruthful(o, "misnumbered answer");
            EXPECT_EQ(o.title, kOk);
            EXPECT_TRUE(o.image == pkg.mid(1024));
            EXPECT_EQ(o.updateMode, 1u);
            EXPECT_EQ(o.passedOver, 1u);
        }
    }
}
