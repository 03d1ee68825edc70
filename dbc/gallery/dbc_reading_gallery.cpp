// Pictures of the reading of a DBC file in both DBC windows: the status
// bar that shows it, the offer of a load in doubt, the warning of a reading
// taken that reads otherwise than kemsig's rule, the menu of readings to
// read the file again in, and the way back. Run by scripts/screenshots_dbc.sh
// under Xvfb (again with ORVANE_GALLERY_QM for English):
//   orvane_dbc_reading_gallery <output folder>

#include "core/QUserSysCfg.h"
#include "dbc/DbcEncodingStatus.h"
#include "dbc/QUserMainWindowDBC.h"
#include "dbc/QUserMainWindowDBCSend.h"
#include "tests/support/QUserPromptScript.h"
#include "widgets/QUserTreeWidget.h"
#include "widgets/uiDlgBasic.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>

#include <cstdio>

namespace {

QString g_out;
int g_failures = 0;

void settle(int ms = 150)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

void savePixmap(const QPixmap &pix, const QString &name)
{
    const QString path = QDir(g_out).filePath(name + ".png");
    if (pix.isNull() || !pix.save(path)) {
        std::fprintf(stderr, "gallery: could not save %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s %dx%d\n", qPrintable(path), pix.width(), pix.height());
}

void save(QWidget *w, const QString &name)
{
    // Past the load's success tip.
    settle(900);
    savePixmap(w->grab(), name);
}

// The window with the status bar's menu of readings open over it, as the
// screen shows them.
void saveWithMenu(QWidget *w, DbcEncodingStatus *status, const QString &name)
{
    settle(900);
    QMenu *menu = status->readingMenu();
    const QSize size = menu->sizeHint();
    // Over the button, its right edge at the button's: inside the window.
    menu->popup(status->mapToGlobal(QPoint(status->width() - size.width(), -size.height())));
    settle(400);
    const QRect area = w->frameGeometry().united(menu->geometry());
    savePixmap(QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
               name);
    menu->hide();
    settle();
}

QString u(const char *s) { return QString::fromUtf8(s); }

// A UTF-8 file of German names and texts with one message saved in code
// page 1252 ("Pédale"): a byte UTF-8 cannot decode.
QByteArray pedalDbc()
{
    QByteArray b = u("VERSION \"\"\n\nBU_: ECU\n\n"
                     "BO_ 256 Motorsteuergerät: 8 ECU\n"
                     " SG_ Öltemperatur : 0|8@1+ (1,-40) [-40|215] \"°C\" ECU\n"
                     " SG_ Drehzahl : 8|16@1+ (0.25,0) [0|16000] \"1/min\" ECU\n"
                     "\nCM_ SG_ 256 Öltemperatur \"Temperatur über dem Sensor\";\n")
                       .toUtf8();
    b += "BO_ 512 P\xE9" "dale: 8 ECU\n SG_ Stellung : 0|8@1+ (0.5,0) [0|100] \"%\" ECU\n";
    return b;
}

// A dialog answered by pressing the button with that text (0 when none).
int pressed(QDialog *d, const QString &text)
{
    QStringList texts;
    const QWidget *body = d->findChild<uiDlgBasic *>();
    for (QPushButton *b : (body ? body : static_cast<QWidget *>(d))->findChildren<QPushButton *>())
        if (!b->text().isEmpty())
            texts << b->text();
    return texts.indexOf(text) + 1;
}

std::function<int(QDialog *)> shootAndPress(const char *name, const QString &button)
{
    return [name, button](QDialog *d) {
        d->show();
        save(d, QString::fromLatin1(name));
        d->hide();
        return pressed(d, button);
    };
}

void expandAll(QUserTreeWidget *tree)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setExpanded(true);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTranslator translator;
    const QString qm = qEnvironmentVariable("ORVANE_GALLERY_QM");
    if (!qm.isEmpty() && translator.load(qm))
        QCoreApplication::installTranslator(&translator);
    const auto tr = [](const char *ctx, const char *text) { return QCoreApplication::translate(ctx, text); };
    g_out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots")).absolutePath();
    QDir().mkpath(g_out);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    QUserSysCfg::instance();
    const QString dbc = QDir::current().absoluteFilePath(QStringLiteral("Pedal.dbc"));
    {
        QFile f(dbc);
        if (!f.open(QIODevice::WriteOnly) || f.write(pedalDbc()) < 0)
            return 1;
    }
    const QString keepAuto = tr("DbcEncodingChoice", "保持%1").arg(tr("DbcEncodingChoice", "自动识别(%1)").arg("UTF-8"));
    const QString asGbk = tr("DbcEncodingChoice", "按%1读取").arg("GBK");

    // The analysis window: the offer of the load in doubt, GBK taken
    // anyway, the warning that it reads otherwise than the rule.
    QUserMainWindowDBC w;
    w.resize(1200, 700);
    w.setWindowTitle(u("DBC解析"));
    w.move(40, 40);
    w.show();
    settle(300);
    QUserPromptScript prompts;
    auto loadRun = [&](QDialog *) {
        QElapsedTimer t;
        t.start();
        while (w.isLoadJobRunning() && t.elapsed() < 30000)
            settle(20);
        return 0;
    };
    prompts.answerExec(loadRun);
    prompts.answerExec(shootAndPress("dbc_reading_offer", asGbk));
    prompts.answerExec(loadRun);
    prompts.answerExec(shootAndPress("dbc_reading_taken_warning", tr("DbcEncodingChoice", "保持%1").arg("GBK")));
    w.dbcFileLoad(dbc);
    expandAll(w.msgTree());
    // The reading taken, shown in the status bar, and the readings offered.
    saveWithMenu(&w, w.encodingStatusButton(), QStringLiteral("dbc_reading_chosen_menu"));
    // The way back: the rule's reading from the menu (its doubt asked
    // again, kept this time).
    prompts.answerExec(loadRun);
    prompts.answerExec([&](QDialog *d) { return pressed(d, keepAuto); });
    w.encodingStatusButton()->readingAction(-1)->trigger();
    expandAll(w.msgTree());
    save(&w, QStringLiteral("dbc_reading_back"));
    w.hide();

    // The send window: the same file, its reading kept; CP1252 picked from
    // the menu is said to read otherwise, and undone from the box.
    QUserMainWindowDBCSend::setLibFileName(QStringLiteral("kemsig.dll"));
    QUserMainWindowDBCSend s;
    s.resize(1200, 700);
    s.move(40, 40);
    s.show();
    settle(300);
    auto sendLoad = [](QDialog *d) {
        auto *pd = qobject_cast<QProgressDialog *>(d);
        QElapsedTimer t;
        t.start();
        while (pd && !pd->wasCanceled() && t.elapsed() < 30000)
            settle(20);
        return 0;
    };
    prompts.answerExec(sendLoad);
    s.dbcFileLoad(dbc);
    saveWithMenu(&s, s.encodingStatusButton(), QStringLiteral("dbc_send_reading_menu"));
    prompts.answerExec(sendLoad);
    prompts.answerExec(shootAndPress("dbc_send_reading_taken_warning", tr("DbcEncodingChoice", "改回自动识别")));
    prompts.answerExec(sendLoad);
    s.encodingStatusButton()->readingAction(4)->trigger();
    save(&s, QStringLiteral("dbc_send_reading_back"));
    if (prompts.pending() != 0) {
        std::fprintf(stderr, "gallery: %d answers left\n", prompts.pending());
        ++g_failures;
    }
    return g_failures ? 1 : 0;
}
