// Two instances of the program over one "setting/sys.ini": every caller that
// stores a setting, driven through the real windows and dialogs of this
// instance (A), while the other instance (B, a store of its own over the
// same file) changes settings that caller shows. B's change comes before A
// starts, while A runs (before A stores), after A stored, at once (B's
// write holds the file's lock as A's store begins, so A's merge reads B's
// change), or after A's user picked and A stored while A's window is still
// open, A then storing again as it closes ("A picks, B changes, A saves
// again"). A cell keeps both when the file ends with B's change and with
// what A's user changed or picked.
//
// Besides "sys.ini", the windows' own settings files ("CANWatchUi.ini",
// "CANOpenUi.ini"): a key "file:key" is that file's; B changes it as another
// instance's window does (the file read, the changed keys written). The
// trace viewer's and the CANopen window's cells have B change fields of
// them; A's own changes to those files are the test after the matrix.
//
// Each cell's outcome is judged against the record of the landed version
// (tests/mainwindow/golden/two_instances.txt, through tests/core/
// MatrixGolden.h): a worse cell fails, and so does any change of the record
// that is not a commit of its own. ORVANE_GOLDEN_WRITE=1 records this run.

#include "tests/mainwindow/MainWindowTestEnv.h"

#include "canopen/windows/QUserMainWindowCANopen.h"
#include "core/FileKeyValue.h"
#include "core/QUserFileSave.h"
#include "dbc/QUserMainWindowDBC.h"
#include "dbc/QUserMainWindowDBCSend.h"
#include "devtools/QUserDlgDeviceSel.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowForm.h"
#include "mainwindow/QUserMainWindowLayout.h"
#include "tests/core/MatrixGolden.h"
#include "traffic/windows/QUserMainWindowCANWatch.h"
#include "widgets/QUserDlgSetting.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace {

enum class Order { Before, During, After, AtOnce, Again };

const char *orderName(Order o)
{
    switch (o) {
    case Order::Before: return "before A starts";
    case Order::During: return "while A runs";
    case Order::After: return "after A stored";
    case Order::AtOnce: return "at once";
    case Order::Again: return "A picks, B changes, A saves again";
    }
    return "?";
}

int outcomeRank(const QString &outcome)
{
    if (outcome == QLatin1String("both kept"))
        return 2;
    if (outcome == QLatin1String("other's change lost") || outcome == QLatin1String("own pick lost"))
        return 1;
    return 0; // both lost, anything unknown
}

using Values = std::map<QString, QString>;

// A splitter state is written as bytes: "@ByteArray(x)" stands for x.
bool isBytes(const QString &value) { return value.startsWith(QLatin1String("@ByteArray(")); }
QByteArray bytesOf(const QString &value) { return value.mid(11, value.size() - 12).toLatin1(); }

// "file:key" names a key of a window's own file in "setting/".
bool ownFileKey(const QString &key, QString *path, QString *name)
{
    const int colon = key.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    *path = QStringLiteral("setting/") + key.left(colon);
    *name = key.mid(colon + 1);
    return true;
}

void setIn(QUserSysCfg &store, const Values &change)
{
    std::map<QString, Values> files;
    QString path, name;
    for (const auto &kv : change)
        if (ownFileKey(kv.first, &path, &name))
            files[path][name] = kv.second;
    for (const auto &f : files) {
        FileKeyValue kv;
        kv.load(f.first);
        kv.markShown();
        for (const auto &v : f.second)
            kv.setValue(v.first, v.second);
        kv.saveChanged(f.first);
    }
    store.holdWrites();
    for (const auto &kv : change) {
        if (ownFileKey(kv.first, &path, &name))
            continue;
        if (isBytes(kv.second))
            store.setByteArray(kv.first, bytesOf(kv.second));
        else
            store.setString(kv.first, kv.second);
    }
    store.releaseWrites();
}

// The other instance: a store of its own over the same file.
void otherStores(const Values &change)
{
    QUserSysCfg b;
    setIn(b, change);
}

// What the file holds for key, as a store reading it sees it.
QString fileHolds(const QString &key, bool bytes)
{
    QString path, name;
    if (ownFileKey(key, &path, &name)) {
        FileKeyValue kv;
        QString v;
        return kv.load(path) && kv.getValue(name, v) ? v : QString();
    }
    QUserSysCfg probe;
    const QByteArray b = probe.getByteArray(key); // a state holds NULs
    return bytes ? QStringLiteral("@ByteArray(%1)").arg(QString::fromLatin1(b.constData(), b.size()))
                 : probe.getString(key);
}

// B's write that holds the file's lock as A's store begins: B's store runs
// on a thread of its own; the seam holds it inside the lock (at its read of
// the file) until A is under way, and a little past, so that A's store waits
// for the lock and merges after B.
class AtOnce : public QUserFileSave::Seam
{
public:
    explicit AtOnce(const Values &change) : change(change) {}
    ~AtOnce() override { finish(); }
    void start()
    {
        b.reset(new QUserSysCfg);
        QUserFileSave::setSeam(this);
        worker = std::thread([this] {
            self = std::this_thread::get_id();
            setIn(*b, change);
        });
        // B is inside its lock before A goes on (or gave up: a failing test
        // ends fast).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!inLock && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A's store has begun (or is about to): B finishes.
    void release() { go = true; }
    void finish()
    {
        go = true;
        if (worker.joinable())
            worker.join();
        QUserFileSave::setSeam(nullptr);
        b.reset();
    }
    int openRead(const char *path) override
    {
        holdB();
        return Seam::openRead(path);
    }
    // A window's own file absent, B reads nothing: it is held as it makes
    // its new file instead, under the folder's lock as well.
    int openUnnamed(const char *dir) override
    {
        holdB();
        return Seam::openUnnamed(dir);
    }

private:
    void holdB()
    {
        if (std::this_thread::get_id() == self && !inLock) {
            inLock = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!go && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // A's store reaches the lock meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }

    Values change;
    std::unique_ptr<QUserSysCfg> b;
    std::thread worker;
    std::atomic<std::thread::id> self{};
    std::atomic<bool> inLock{false};
    std::atomic<bool> go{false};
};

// One caller: how A's user acts through it (its window built, the user's
// changes or picks made, the settings stored), what A's user changed or
// picked (own) and what B changes meanwhile (other).
struct Caller {
    const char *name;
    Values own;
    Values other;
    // Builds A's side; calls during() where B's change goes while A runs,
    // then lets the store happen right after its call of store(); calls
    // again() after A stored, before A's window closes (A's main window
    // closes after run).
    std::function<void(std::function<void()> during, std::function<void()> store, std::function<void()> again)> run;
};

void settle() { mwtest::flush(); }

QUserDlgSetting *settingDialog(QDialog *d) { return d ? d->findChild<QUserDlgSetting *>() : nullptr; }

// The user picks entry `index` of a combo box (what activated says).
void pickEntry(QComboBox *combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void typeInto(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

class TwoInstancesTest : public MainWindowEnv
{
protected:
    // A's main window, built after B's change of the "before" order.
    std::unique_ptr<MainWindow> w;

    std::vector<Caller> callers();
    QString runCell(const Caller &c, Order order, QString *why);
};

std::vector<Caller> TwoInstancesTest::callers()
{
    std::vector<Caller> all;
    QUserPromptScript *p = &prompts;
    auto *self = this;
    // The display settings: A's user picks the green theme.
    all.push_back({"display dialog OK, the theme picked",
                   {{"styleColor", "rgb(33,115,70)"}},
                   {{"msgCacheSize", "500000"}, {"sendAllowDis", "OFF"}, {"msgHardWareTimeEn", "TRUE"},
                    {"idMergEnable", "OFF"}, {"msgIdFormat", "1"}},
                   [p, self](std::function<void()> during, std::function<void()> store, std::function<void()> again) {
                       during();
                       p->answerExec([store](QDialog *d) {
                           QUserDlgSetting *dlg = settingDialog(d);
                           if (!dlg || dlg->itemsGet()->size() != 7)
                               return -1;
                           pickEntry(dlg->itemsGet()->at(6).comboBox, 1);
                           store();
                           dlg->okButton()->click();
                           return d->result();
                       });
                       self->w->formGet()->actionShowSet->trigger();
                   }});
    // The user picks the blue theme the dialog shows, B having picked red.
    all.push_back({"display dialog OK, the theme shown picked again",
                   {{"styleColor", "rgb(43, 87, 154)"}},
                   {{"styleColor", "rgb(183, 71, 42)"}, {"msgCacheSize", "500000"}},
                   [p, self](std::function<void()> during, std::function<void()> store, std::function<void()> again) {
                       during();
                       p->answerExec([store](QDialog *d) {
                           QUserDlgSetting *dlg = settingDialog(d);
                           if (!dlg || dlg->itemsGet()->size() != 7)
                               return -1;
                           pickEntry(dlg->itemsGet()->at(6).comboBox, 0);
                           store();
                           dlg->okButton()->click();
                           return d->result();
                       });
                       self->w->formGet()->actionShowSet->trigger();
                   }});
    // The language menu: A runs in Chinese; B switched to English; A's
    // user picks Chinese.
    all.push_back({"language menu, the language shown picked",
                   {{"language", "ZH"}},
                   {{"language", "EN"}, {"msgCacheSize", "500000"}},
                   [p, self](std::function<void()> during, std::function<void()> store, std::function<void()> again) {
                       during();
                       p->answerExec(1);
                       store();
                       self->w->slotLanguageZh();
                   }});
    // The main window's layout as it closes, the user having left it.
    all.push_back({"main window close, splitter untouched",
                   {},
                   {{"mainWindowSpliteRate", "@ByteArray(theirs)"}},
                   [self](std::function<void()> during, std::function<void()> store, std::function<void()> again) {
                       during();
                       store();
                       again();
                       self->w.reset();
                   }});
    all.push_back({"main window close after a drag of the splitter",
                   {{"mainWindowSpliteRate", "*"}},
                   {{"msgCacheSize", "500000"}},
                   [self](std::function<void()> during, std::function<void()> store, std::function<void()> again) {
                       self->w->show();
                       self->w->resize(1000, 800);
                       QApplication::processEvents();
                       QSplitter *s = self->w->layoutGet()->splitter;
                       const QList<int> was = s->sizes();
                       testsupport::dragSplitter(s, -60);
                       EXPECT_NE(s->sizes(), was) << "the drag moved nothing";
                       during();
                       store();
                       again();
                       self->w.reset();
                   }});
    // Device selection: OK on the model shown, and on another one.
    auto deviceOk = [p](int pickIndex) {
        return [p, pickIndex](std::function<void()> during, std::function<void()> store, std::function<void()> again) {
            during();
            auto *dlg = new QUserDlgDeviceSel;
            dlg->devTypeSet(0);
            p->answerExec([dlg, pickIndex](QDialog *d) {
                if (pickIndex >= 0)
                    pickEntry(dlg->modelCombo(), pickIndex);
                auto *ok = d->findChild<QPushButton *>(QStringLiteral("pushButton_ok"));
                if (!ok)
                    return -1;
                ok->click();
                return d->result();
            });
            dlg->dialogExec();
            store();
            again();
            delete dlg;
        };
    };
    all.push_back({"device selection OK unchanged",
                   {},
                   {{"devCanFDSelIndex", "2"}, {"devLinSelIndex", "1"}, {"devRecordSelIndex", "1"}},
                   deviceOk(-1)});
    all.push_back({"device selection OK, another model picked",
                   {{"devCanFDSelIndex", "1"}},
                   {{"devLinSelIndex", "1"}, {"devRecordSelIndex", "1"}},
                   deviceOk(1)});
    // The DBC window: closed unchanged; its analysis settings with the
    // sent frames switched on; the protocol shown picked again.
    const Values dbcOther{{"dbcProcotolType", "1"},     {"seriesType", "1"},
                          {"pointsVisible", "TRUE"},    {"pointsLabelVisible", "TRUE"},
                          {"axisXMaxValue", "30000"},   {"sendDataAnalysisEnable", "TRUE"},
                          {"dbcSpliteRootRate", "@ByteArray(theirs)"}};
    auto dbcWindow = [](std::function<void(QUserMainWindowDBC *)> act) {
        return [act](std::function<void()> during, std::function<void()> store, std::function<void()> again) {
            QPointer<QUserMainWindowDBC> dbc = new QUserMainWindowDBC;
            during();
            store();
            if (act)
                act(dbc);
            again();
            delete dbc.data();
            settle();
        };
    };
    all.push_back({"DBC window closed unchanged", {}, dbcOther, dbcWindow(nullptr)});
    all.push_back({"DBC window, sent frames analysed, closed",
                   {{"sendDataAnalysisEnable", "TRUE"}},
                   {{"dbcProcotolType", "1"}, {"seriesType", "1"}, {"axisXMaxValue", "30000"}},
                   dbcWindow([p](QUserMainWindowDBC *dbc) {
                       p->answerExec([](QDialog *d) {
                           QUserDlgSetting *dlg = settingDialog(d);
                           if (!dlg || dlg->itemsGet()->size() != 2)
                               return -1;
                           dlg->itemsGet()->at(1).checkBox->click();
                           dlg->okButton()->click();
                           return d->result();
                       });
                       dbc->slotDbcSigAnalysisSetting();
                   })});
    all.push_back({"DBC window, the protocol shown picked again, closed",
                   {{"dbcProcotolType", "0"}},
                   {{"dbcProcotolType", "1"}, {"seriesType", "1"}},
                   dbcWindow([p](QUserMainWindowDBC *dbc) {
                       p->answerExec([](QDialog *d) {
                           QUserDlgSetting *dlg = settingDialog(d);
                           if (!dlg || dlg->itemsGet()->size() != 2)
                               return -1;
                           pickEntry(dlg->itemsGet()->at(0).comboBox, 0);
                           dlg->okButton()->click();
                           return d->result();
                       });
                       dbc->slotDbcSigAnalysisSetting();
                   })});
    all.push_back({"DBC window, chart points shown, closed",
                   {{"pointsVisible", "TRUE"}},
                   {{"pointsLabelVisible", "TRUE"}, {"axisXMaxValue", "30000"}, {"dbcProcotolType", "1"}},
                   dbcWindow([p](QUserMainWindowDBC *dbc) {
                       p->answerExec([](QDialog *d) {
                           QUserDlgSetting *dlg = settingDialog(d);
                           if (!dlg || dlg->itemsGet()->size() != 4)
                               return -1;
                           dlg->itemsGet()->at(0).checkBox->click();
                           dlg->okButton()->click();
                           return d->result();
                       });
                       dbc->slotDbcSigChartSetting();
                   })});
    // The DBC send window: closed unchanged; its settings with the source
    // address typed.
    auto sendWindow = [](std::function<void(QUserMainWindowDBCSend *)> act) {
        return [act](std::function<void()> during, std::function<void()> store, std::function<void()> again) {
            QPointer<QUserMainWindowDBCSend> send = new QUserMainWindowDBCSend;
            during();
            store();
            if (act)
                act(send);
            again();
            delete send.data();
            settle();
        };
    };
    all.push_back({"DBC send window closed unchanged",
                   {},
                   {{"dbcProcotolType", "1"},
                    {"dbcMsgSrcAddr", "12"},
                    {"dbcMsgDstAddr", "34"},
                    {"dbcFdSendProcotol", "1"},
                    {"dbcSendSpliteRootRate", "@ByteArray(theirs)"}},
                   sendWindow(nullptr)});
    all.push_back({"DBC send window, source address typed, closed",
                   {{"dbcMsgSrcAddr", "AB"}},
                   {{"dbcProcotolType", "1"}, {"dbcMsgDstAddr", "34"}, {"dbcFdSendProcotol", "1"}},
                   sendWindow([p](QUserMainWindowDBCSend *send) {
                       p->answerExec([](QDialog *d) {
                           QUserDlgSetting *dlg = settingDialog(d);
                           if (!dlg || dlg->itemsGet()->size() != 4)
                               return -1;
                           typeInto(dlg->itemsGet()->at(1).lineEdit, QStringLiteral("AB"));
                           dlg->okButton()->click();
                           return d->result();
                       });
                       send->slotDbcSetting();
                   })});
    // The CANopen window: closed unchanged; its settings with the node
    // format picked; the heartbeat switch.
    auto canopenWindow = [](std::function<void(QUserMainWindowCANopen *)> act) {
        return [act](std::function<void()> during, std::function<void()> store, std::function<void()> again) {
            QPointer<QUserMainWindowCANopen> co = new QUserMainWindowCANopen;
            during();
            store();
            if (act)
                act(co);
            again();
            delete co.data();
            settle();
        };
    };
    all.push_back({"CANopen window closed unchanged",
                   {},
                   {{"CANOpenUi.ini:Cia301NodeId", "42"},
                    {"CANOpenUi.ini:lineEditSyncCnt", "7"},
                    {"openCanSpliteRootRate", "@ByteArray(theirs)"},
                    {"dbcEdsSpliteRootRate", "@ByteArray(theirs)"},
                    {"dbcEdsSpliteLeftFileRate", "@ByteArray(theirs)"},
                    {"dbcEdsSpliteRightListenRate", "@ByteArray(theirs)"}},
                   canopenWindow(nullptr)});
    all.push_back({"CANopen settings OK, node format picked",
                   {{"openNodeIdFormat", "1"}},
                   {{"openFliterNodeEn", "1"}, {"openFliterBeginNode", "5"}, {"openFliterEndNode", "9"}},
                   canopenWindow([p](QUserMainWindowCANopen *co) {
                       p->answerExec([](QDialog *d) {
                           QUserDlgSetting *dlg = settingDialog(d);
                           if (!dlg || dlg->itemsGet()->size() != 5)
                               return -1;
                           pickEntry(dlg->itemsGet()->at(1).comboBox, 1);
                           dlg->okButton()->click();
                           return d->result();
                       });
                       co->slotProcotolParaSet();
                   })});
    all.push_back({"CANopen heartbeat switched off",
                   {{"openHeartBeatShow", "0"}},
                   {{"openNodeIdFormat", "1"}, {"openFliterNodeEn", "1"}},
                   canopenWindow([](QUserMainWindowCANopen *co) { co->slotLogHBeatShowEn(0); })});
    // The trace-file viewer's settings: the id format picked.
    all.push_back({"trace viewer settings OK, id format picked",
                   {{"cw_msgIdFormat", "1"}},
                   {{"cw_msgDataFormat", "1"},
                    {"CANWatchUi.ini:chkBoxTxMsgShow", "true"},
                    {"CANWatchUi.ini:lineEditLocateRow", "123"}},
                   [p](std::function<void()> during, std::function<void()> store, std::function<void()> again) {
                       QPointer<QUserMainWindowCANWatch> cw = new QUserMainWindowCANWatch;
                       during();
                       p->answerExec([store](QDialog *d) {
                           QUserDlgSetting *dlg = settingDialog(d);
                           if (!dlg || dlg->itemsGet()->size() != 2)
                               return -1;
                           pickEntry(dlg->itemsGet()->at(0).comboBox, 1);
                           store();
                           dlg->okButton()->click();
                           return d->result();
                       });
                       cw->slotWatchSetting();
                       again();
                       delete cw.data();
                       settle();
                   }});
    return all;
}

QString TwoInstancesTest::runCell(const Caller &c, Order order, QString *why)
{
    // Fresh files for every cell, as both instances found them.
    for (const char *name : {"setting/sys.ini", "setting/CANWatchUi.ini", "setting/CANOpenUi.ini"})
        QFile::remove(QString::fromLatin1(name));
    QUserSysCfg::instance()->reload();
    if (order == Order::Before)
        otherStores(c.other);
    QUserSysCfg::instance()->reload(); // A starts
    w.reset(new MainWindow);
    QApplication::processEvents();

    std::unique_ptr<AtOnce> atOnce;
    if (order == Order::AtOnce)
        atOnce.reset(new AtOnce(c.other));
    auto during = [&] {
        if (order == Order::During)
            otherStores(c.other);
        if (order == Order::AtOnce)
            atOnce->start();
    };
    auto store = [&] {
        if (atOnce)
            atOnce->release();
    };
    bool againDone = false;
    auto again = [&] {
        if (order == Order::Again && !againDone)
            otherStores(c.other);
        againDone = true;
    };
    c.run(during, store, again);
    again();
    if (atOnce)
        atOnce->finish();
    w.reset();
    settle();
    if (order == Order::After)
        otherStores(c.other);

    bool otherKept = true, ownKept = true;
    QStringList lost;
    for (const auto &kv : c.other) {
        // A picked the same key: A's pick is the later one, except when B
        // changed it after A stored it.
        const bool bLater = order == Order::After || order == Order::Again;
        if (c.own.count(kv.first) && !bLater)
            continue;
        const QString now = fileHolds(kv.first, isBytes(kv.second));
        if (now != kv.second) {
            otherKept = false;
            lost << QStringLiteral("B's %1=%2 is %3").arg(kv.first, kv.second, now);
        }
    }
    for (const auto &kv : c.own) {
        if (c.other.count(kv.first) && (order == Order::After || order == Order::Again))
            continue;
        // "*": whatever A's window had, as long as it was written.
        const QString now = fileHolds(kv.first, kv.second == QLatin1String("*"));
        const bool kept = kv.second == QLatin1String("*") ? now != QLatin1String("@ByteArray()") : now == kv.second;
        if (!kept) {
            ownKept = false;
            lost << QStringLiteral("A's %1=%2 is %3").arg(kv.first, kv.second, now);
        }
    }
    *why = lost.join(QStringLiteral("; "));
    if (otherKept && ownKept)
        return QStringLiteral("both kept");
    if (!otherKept && !ownKept)
        return QStringLiteral("both lost");
    return otherKept ? QStringLiteral("own pick lost") : QStringLiteral("other's change lost");
}

// The matrix: every caller, every order. Each cell's outcome against the
// landed version's record; the lost cells are named.
TEST_F(TwoInstancesTest, EveryCallerKeepsTheOtherInstancesChangesAndItsOwnPicks)
{
    golden::Table table("tests/mainwindow/golden/two_instances.txt", outcomeRank);
    int lost = 0, cells = 0;
    for (const Caller &c : callers()) {
        for (Order order : {Order::Before, Order::During, Order::After, Order::AtOnce, Order::Again}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(orderName(order));
            QString why;
            const QString outcome = runCell(c, order, &why);
            ++cells;
            if (outcome != QLatin1String("both kept")) {
                ++lost;
                std::printf("[ two instances ] %s, %s: %s (%s)\n", c.name, orderName(order),
                            outcome.toUtf8().constData(), why.toUtf8().constData());
            }
            table.add(QStringLiteral("%1 | %2").arg(QLatin1String(c.name), QLatin1String(orderName(order))), outcome);
            EXPECT_EQ(prompts.unanswered(), 0);
        }
    }
    std::printf("[ two instances ] %d cells, %d lost\n", cells, lost);
    table.finish(QString());
}

// "A picks, B changes, A saves again": a pick is written when the window
// stores it, and a later save of that window (its close) does not write it
// again over what B stored since. A is either DBC window, B the other one
// (both share the protocol key) or another instance. A drag of A's
// splitter after that is still stored at its close.
TEST_F(TwoInstancesTest, APickIsWrittenOnceNotAgainOverALaterChange)
{
    QUserPromptScript *p = &prompts;
    auto pickProtocol = [p](int index, int rows) {
        p->answerExec([index, rows](QDialog *d) {
            QUserDlgSetting *dlg = settingDialog(d);
            if (!dlg || dlg->itemsGet()->size() != rows)
                return -1;
            pickEntry(dlg->itemsGet()->at(0).comboBox, index);
            dlg->okButton()->click();
            return d->result();
        });
    };
    for (const bool analysisIsA : {true, false}) {
        for (const bool otherInstance : {false, true}) {
            SCOPED_TRACE(analysisIsA ? "A: the analysis window" : "A: the send window");
            SCOPED_TRACE(otherInstance ? "B: another instance" : "B: the other DBC window");
            QFile::remove(QStringLiteral("setting/sys.ini"));
            QUserSysCfg::instance()->reload();
            QPointer<QUserMainWindowDBC> dbc = new QUserMainWindowDBC;
            QPointer<QUserMainWindowDBCSend> send = new QUserMainWindowDBCSend;
            auto analysisPicks = [&](int index) {
                pickProtocol(index, 2);
                dbc->slotDbcSigAnalysisSetting();
            };
            auto sendPicks = [&](int index) {
                pickProtocol(index, 4);
                send->slotDbcSetting();
            };
            // A picks J1939; it is in the file at once.
            analysisIsA ? analysisPicks(1) : sendPicks(1);
            EXPECT_EQ(fileHolds(QStringLiteral("dbcProcotolType"), false), "1");
            // B picks plain CAN (what its window shows).
            if (otherInstance)
                otherStores({{"dbcProcotolType", "0"}});
            else
                analysisIsA ? sendPicks(0) : analysisPicks(0);
            EXPECT_EQ(fileHolds(QStringLiteral("dbcProcotolType"), false), "0");
            // A's user drags its splitter, and closes A.
            QWidget *a = analysisIsA ? static_cast<QWidget *>(dbc.data()) : send.data();
            a->resize(900, 600);
            a->show();
            QApplication::processEvents();
            QSplitter *split = analysisIsA ? dbc->rootSplitter() : nullptr;
            for (QSplitter *s : a->findChildren<QSplitter *>())
                if (s->orientation() == Qt::Horizontal && !split)
                    split = s;
            ASSERT_NE(split, nullptr);
            const QList<int> was = split->sizes();
            testsupport::dragSplitter(split, 40);
            EXPECT_NE(split->sizes(), was) << "the drag moved nothing";
            delete a;
            settle();
            EXPECT_EQ(fileHolds(QStringLiteral("dbcProcotolType"), false), "0") << "A's pick was written again";
            const QString splitKey = analysisIsA ? QStringLiteral("dbcSpliteRootRate") : QStringLiteral("dbcSendSpliteRootRate");
            const QString splitWas = fileHolds(splitKey, true);
            EXPECT_NE(splitWas, QStringLiteral("@ByteArray()")) << "the drag was not stored at the close";
            delete dbc.data();
            delete send.data();
            settle();
            EXPECT_EQ(fileHolds(QStringLiteral("dbcProcotolType"), false), "0");
            EXPECT_EQ(prompts.unanswered(), 0);
            EXPECT_EQ(prompts.pending(), 0);
        }
    }
}

// A window's own settings file: a viewer (or a CANopen window) that closes
// later, untouched, leaves what another one stored; one whose user changed
// one field writes that field and keeps the other's. Two windows of one
// kind are two instances to that file: each reads it when built and writes
// it when closed.
TEST_F(TwoInstancesTest, AWindowsOwnSettingsFileTakesOnlyTheFieldsItsUserChanged)
{
    struct Kind {
        const char *file;
        std::function<QWidget *()> make;
        // The user of w changes field `which` (0 or 1); what the file then
        // holds for that field.
        std::function<void(QWidget *, int)> change;
        const char *key[2];
        const char *value[2];
    };
    const Kind kinds[] = {
        {"setting/CANWatchUi.ini", [] { return new QUserMainWindowCANWatch; },
         [](QWidget *w, int which) {
             QUserCanWatchBasicOpt &opt = static_cast<QUserMainWindowCANWatch *>(w)->uiCfg().basicOpt;
             (which == 0 ? opt.chkBoxTxMsgShow : opt.chkBoxRtrMsgShow)->click();
         },
         {"chkBoxTxMsgShow", "chkBoxRtrMsgShow"},
         {"true", "true"}},
        {"setting/CANOpenUi.ini", [] { return new QUserMainWindowCANopen; },
         [](QWidget *w, int which) {
             auto *edit = w->findChild<QLineEdit *>(which == 0 ? "lineEditCia301NodeId" : "lineEditSyncCnt");
             ASSERT_NE(edit, nullptr);
             edit->setText(which == 0 ? "42" : "7");
         },
         {"Cia301NodeId", "lineEditSyncCnt"},
         {"42", "7"}},
    };
    auto holds = [](const char *file, const char *key) {
        FileKeyValue kv;
        QString v;
        return kv.load(QString::fromLatin1(file)) && kv.getValue(QString::fromLatin1(key), v) ? v : QStringLiteral("-");
    };
    for (const Kind &k : kinds) {
        for (const bool aChanges : {false, true}) {
            SCOPED_TRACE(k.file);
            SCOPED_TRACE(aChanges ? "A changed the other field" : "A untouched");
            QFile::remove(QString::fromLatin1(k.file));
            QPointer<QWidget> a = k.make();
            QPointer<QWidget> b = k.make();
            if (aChanges)
                k.change(a, 1);
            k.change(b, 0);
            delete b.data();
            settle();
            ASSERT_EQ(holds(k.file, k.key[0]), k.value[0]);
            delete a.data();
            settle();
            EXPECT_EQ(holds(k.file, k.key[0]), k.value[0]) << "A undid B's change";
            if (aChanges) {
                EXPECT_EQ(holds(k.file, k.key[1]), k.value[1]) << "A's own change was lost";
            }
        }
    }
}
