// The boxes about files not read whole and about leaving with work no file
// keeps, as a user meets them: the boxes at the start for a cut send list
// (its whole entries read) and for a send list that is no file (not read),
// the box before a save replaces a cut filter file (its 20 whole rules
// taken) and one not read at all, and at the end the question about a DBC
// window's unsaved listen list and the one about a changed send list the
// exit may not write; last, the question at the very end about sys.ini cut
// at the start, of a run whose user picked only the theme; after it, the
// changed send list's box when its channel's tab is closed and at the
// language switch, and the box about changed basic send settings their
// cut file may not take, at the tab's close and at the exit. Channels of
// the simulated demonstration adapters. Run
// by scripts/screenshots_exitboxes.sh under Xvfb:
//   orvane_exitboxes_gallery <output folder> [ZH|EN ...]
// Pictures are named <language>-<step>-<what>.png.

#include "core/QUserDevId.h"
#include "core/QUserFileSave.h"
#include "core/QUserFliterCfg.h"
#include "core/QUserSysCfg.h"
#include "dbc/QUserMainWindowDBC.h"
#include "devices/QUserDeviceAdapter.h"
#include "mainwindow/MainLoop.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowForm.h"
#include "mainwindow/QUserMainWindowLayout.h"
#include "widgets/QUserDlgSetting.h"
#include "widgets/QUserHeldFileAsk.h"
#include "widgets/QUserPrompt.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>

namespace {

QString g_out;
int g_failures = 0;

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

// Draws each modal run as it is shown (while draw is on), then answers it
// with the next answer queued (0, a user closing it, when none is).
class BoxPrompt : public QUserPrompt
{
public:
    QString name;
    int shot = 0;
    bool draw = true;
    QList<std::function<int(QDialog *)>> answers;

    int exec(QDialog *d) override
    {
        if (draw) {
            d->show();
            settle(400);
            const QString path = QDir(g_out).filePath(QStringLiteral("%1-%2.png").arg(name).arg(++shot));
            const QPixmap pix = d->grab();
            if (pix.isNull() || !pix.save(path)) {
                std::fprintf(stderr, "gallery: could not save %s\n", qPrintable(path));
                ++g_failures;
            } else {
                std::printf("%s %dx%d\n", qPrintable(QFileInfo(path).fileName()), pix.width(), pix.height());
                std::fflush(stdout);
            }
            d->hide();
        }
        return answers.isEmpty() ? 0 : answers.takeFirst()(d);
    }
    QString chooseSaveFileName(QWidget *, const QString &, const QString &, const QString &, QString *) override
    {
        return QString();
    }
    void beep() override {}
};

int clickNamed(QDialog *d, const char *button)
{
    if (auto *b = d->findChild<QPushButton *>(QString::fromLatin1(button)))
        b->click();
    return d->result();
}

// The simulated adapter's channels opened through the device's selection
// and channel dialogs, answered unseen.
void openChannels(BoxPrompt &prompt, MainWindow &w)
{
    prompt.answers = {[](QDialog *d) {
                          if (auto *combo = d->findChild<QComboBox *>("comboBox_model"))
                              combo->setCurrentIndex(combo->findText("USBCANFD2"));
                          return clickNamed(d, "pushButton_ok");
                      },
                      [](QDialog *d) {
                          if (auto *all = d->findChild<QCheckBox *>("checkBox_allChannel"))
                              all->setChecked(true);
                          return clickNamed(d, "pushButton_ok");
                      }};
    w.formGet()->actDevCAN->trigger();
}

// A row added to a channel's advanced send list, shown in the panel.
void addRow(MainWindow &w, const QString &devId)
{
    QUserSendTask task;
    w.devAdapterGet()->advanceSendParaGet(devId, task);
    QUserCanMsg added(QStringLiteral("00000103"), false, false, QStringLiteral("2"), QStringLiteral("C3D4"));
    added.auxText2 = QStringLiteral("added");
    added.rowEnable = 1;
    task.msgList.append(added);
    w.devAdapterGet()->advanceSendParaSet(devId, task);
    w.uiTabAdvSendUpdate();
}

// The window placed and shown, with the simulated adapter's channels open
// (their start boxes answered unseen).
void showWithChannels(BoxPrompt &prompt, MainWindow &w)
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        mainWindowPlace(&w, screen->availableGeometry());
    w.show();
    settle(600);
    openChannels(prompt, w);
    settle(1200);
    prompt.answers.clear();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

void run(const QString &language)
{
    const QString lang = language.toLower();
    QTemporaryDir scratch;
    QDir::setCurrent(scratch.path());
    const QString bin = QCoreApplication::applicationDirPath();
    QFile::copy(bin + "/lanague_cn.qm", "lanague_cn.qm");
    QFile::copy(bin + "/lanague_en.qm", "lanague_en.qm");
    QDir().mkpath("setting");
    QUserSysCfg::instance()->reload();
    QUserSysCfg::instance()->setString("language", language);

    // Channel 0's send list cut in its last line (two whole entries), its
    // filter file cut after 20 whole rules; channel 1's send list a folder.
    const QString ch0 = QStringLiteral("USBCANFD2-0-0");
    writeFile("setting/" + ch0 + "_AdvSend.ini", "adv,1,1,1000,10\r\nmsg,1,first,00000101,0,0,0,2,A1B2\r\n"
                                                 "msg,1,second,00000102,0,0,0,2,A1B2\r\nmsg,1,cut,0000");
    QByteArray rules;
    for (int i = 0; i < 20; ++i)
        rules += QString::asprintf("FLITER_false_0x%08X_0x%08X\n", 0x100 + 0x10 * i, 0x10F + 0x10 * i).toUtf8();
    writeFile(QUserFliterCfg::filePathOf(ch0), rules + "FLITER_false_0x00000");
    QDir().mkpath("setting/USBCANFD2-0-1_AdvSend.ini");
    // Made as a file no load could read (the reason as the read gives it).
    writeFile("setting/Unread.ini", "x\n");

    BoxPrompt prompt;
    QUserPrompt *before = QUserPrompt::setInstance(&prompt);
    damagedFilesTellInstall();
    {
        MainWindow w;
        if (QScreen *screen = QGuiApplication::primaryScreen())
            mainWindowPlace(&w, screen->availableGeometry());
        w.show();
        settle(1000);

        // The device's selection and channel dialogs, answered unseen; the
        // boxes at the loads of the channels' files are drawn.
        prompt.draw = false;
        openChannels(prompt, w);
        prompt.draw = true;
        prompt.name = lang + "-01-start";
        prompt.answers.clear();
        settle(1200);

        // The box before a save replaces a file: the cut filter file (its
        // whole rules taken), and a file not read at all.
        prompt.name = lang + "-02-before-save";
        heldfile::mayReplace(&w, QUserFliterCfg::filePathOf(ch0));
        QUserFileSave::noteUnreadable("setting/Unread.ini", QUserFileSave::readReasonText(EACCES));
        prompt.draw = false;
        settle(600); // its start box, not drawn again
        prompt.draw = true;
        heldfile::mayReplace(&w, "setting/Unread.ini");

        // A DBC window with a signal listened, and a row added to the cut
        // send list.
        w.soltDbcAnalysis();
        settle(600);
        QUserMainWindowDBC *dbc = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QUserMainWindowDBC *>(top))
                dbc = d;
        if (dbc) {
            prompt.draw = false;
            prompt.answers = {[dbc](QDialog *) {
                QElapsedTimer t;
                t.start();
                while (dbc->isLoadJobRunning() && t.elapsed() < 30000)
                    settle(20);
                return 0;
            }};
            dbc->dbcFileLoad(QStringLiteral(ORVANE_SOURCE_DIR) + "/fuzz/seeds/fuzz_kemsig_load/basic.dbc");
            dbc->listenSignalAdd("Engine", "Speed");
            prompt.draw = true;
            prompt.answers.clear();
        } else {
            std::fprintf(stderr, "gallery: no DBC window\n");
            ++g_failures;
        }
        addRow(w, ch0);
        settle(300);

        // Leaving: the DBC question (stayed), then again (yes) with the
        // send list's box after it (stayed).
        prompt.name = lang + "-03-exit";
        w.close();
        prompt.answers = {[](QDialog *d) { return clickNamed(d, "btnOk"); }};
        w.close();
        w.toolWindowsClose();
        settle(300);
    }

    // sys.ini cut in its last line at the start (its start box answered
    // unseen); the user picks the green theme in the display settings and
    // nothing else, then leaves: the question names the theme alone.
    writeFile("setting/sys.ini", "[General]\nCompany=KEM\nlanguage=" + language.toLatin1() +
                                     "\nmsgCacheSize=2000\nsendAllowDis=OFF\nmsgHardWareTimeEn=TRUE\nidMergEnable=OF");
    QUserSysCfg::instance()->reload();
    prompt.draw = false;
    prompt.answers.clear();
    {
        MainWindow w;
        if (QScreen *screen = QGuiApplication::primaryScreen())
            mainWindowPlace(&w, screen->availableGeometry());
        w.show();
        settle(600);
        prompt.answers = {[](QDialog *d) {
            auto *dlg = d->findChild<QUserDlgSetting *>();
            if (!dlg || dlg->itemsGet()->size() != 7)
                return 0;
            QComboBox *theme = dlg->itemsGet()->at(6).comboBox;
            theme->setCurrentIndex(1);
            emit theme->activated(1);
            dlg->okButton()->click();
            return d->result();
        }};
        w.formGet()->actionShowSet->trigger();
        settle(300);
    }
    prompt.draw = true;
    prompt.name = lang + "-04-end";
    prompt.answers.clear();
    unsavedFilesTell();

    // The other ways out of the changed send list: its channel's tab closed
    // (the box closed: the tab stays), and the language switch (its own
    // question answered yes, unseen; the list's box closed: no switch).
    prompt.draw = false;
    {
        MainWindow w;
        showWithChannels(prompt, w);
        addRow(w, ch0);
        settle(300);
        prompt.draw = true;
        prompt.name = lang + "-05-way-out";
        const QTabWidget *tabs = w.layoutGet()->tabDataShow;
        for (int i = 0; i < tabs->count(); ++i)
            if (parseDevIdText(tabs->tabText(i)) == ch0)
                w.soltTabDataShowClose(i);
        prompt.answers = {[](QDialog *d) { return clickNamed(d, "btnOk"); }};
        language == QLatin1String("EN") ? w.slotLanguageEn() : w.slotLanguageZh();
        settle(300);
    }

    // The basic send settings' box: their file cut in its last line, the
    // identifier edited in the panel and sent, then the channel's tab closed
    // and the exit (each box closed: the tab and the program stay).
    writeFile("setting/" + ch0 + "_BasicSend.ini",
              "format,0,format0\r\nidIncEnable,FALSE,idIncEnableFALSE\r\nperSendCnt,1,perSendCnt1\r\n"
              "procotolType,0,procotolType0\r\nreqSendCnt,1,reqSendCnt1\r\nsendTimerInterVal,1,sendTimerInterVal1\r\n"
              "sendType,0,sendType0\r\nstrCANID,00000123,strCANID00000123\r\nstrData,11 22 33 44,strData11 22 33 44\r\n"
              "strLen,4,strLen4\r\ntype,0,ty");
    prompt.draw = false;
    {
        MainWindow w;
        showWithChannels(prompt, w);
        QTabWidget *tabs = w.layoutGet()->tabDataShow;
        int at = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (parseDevIdText(tabs->tabText(i)) == ch0)
                at = i;
        tabs->setCurrentIndex(at);
        w.layoutGet()->basic.id->setText(QStringLiteral("456"));
        w.layoutGet()->basic.start->click();
        settle(300);
        prompt.draw = true;
        prompt.name = lang + "-06-basic-send";
        w.soltTabDataShowClose(at);
        w.close();
        prompt.draw = false;
    }
    QUserFileSave::setDamagedListener(nullptr);
    QUserPrompt::setInstance(before);
    QDir::setCurrent(QDir::tempPath());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(g_out);
    g_out = QDir(g_out).absolutePath();

    qputenv("KEMUSB_BACKEND", "sim");
    if (qEnvironmentVariableIsEmpty("KEMUSB_SIM_CONFIG"))
        qputenv("KEMUSB_SIM_CONFIG", QByteArray(ORVANE_SOURCE_DIR) + "/resources/sim/demo.topology");

    QStringList languages;
    for (int i = 2; i < argc; ++i)
        languages << QString::fromLatin1(argv[i]).toUpper();
    if (languages.isEmpty())
        languages = QStringList{"ZH", "EN"};
    for (const QString &language : languages)
        run(language);
    return g_failures == 0 ? 0 : 1;
}
