// The main window's actions: which slot each one reaches, and the slots of
// the language, help, shop, download and about actions.

#include "mainwindow/MainWindow.h"

#include "core/QUserSettingPicks.h"
#include "core/QUserSysCfg.h"
#include "mainwindow/MainWindowForm.h"
#include "widgets/Dialog.h"
#include "widgets/QUserMessageBox.h"
#include "widgets/QUserPrompt.h"
#include "widgets/uiDlgAboutUs.h"

#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <QUrl>

namespace {

// Pairs one action of the form, held as a pointer to a Ui_MainWindow member, with the MainWindow
// slot that its triggered signal reaches; uiActionConnect walks kActionSlots once.
struct ActionSlot {
    QAction *Ui_MainWindow::*action;
    // A slot that takes no arguments: Qt drops the bool that QAction::triggered carries when it
    // calls it.
    void (MainWindow::*slot)();
};

// In the order the actions are connected.
const ActionSlot kActionSlots[] = {
    {&Ui_MainWindow::actionDataClr, &MainWindow::soltTabDataShowClr},
    {&Ui_MainWindow::actFliter, &MainWindow::soltTabDataFliterSet},
    {&Ui_MainWindow::actionStop, &MainWindow::soltTabDataShowStop},
    {&Ui_MainWindow::actSave, &MainWindow::soltTabDataSave},
    {&Ui_MainWindow::actRecord, &MainWindow::soltTabDataRecord},
    {&Ui_MainWindow::actPlay, &MainWindow::soltTabDataPlay},
    {&Ui_MainWindow::actTools, &MainWindow::soltTools},
    {&Ui_MainWindow::actionShowSet, &MainWindow::uiTabDataShowSet},
    {&Ui_MainWindow::actDevCAN, &MainWindow::soltDevCanSelect},
    {&Ui_MainWindow::actDevLIN, &MainWindow::soltDevLinSelect},
    {&Ui_MainWindow::actDevRecord, &MainWindow::soltDevRecordSelect},
    {&Ui_MainWindow::actionFastHelp, &MainWindow::soltFastHelpFileOpen},
    {&Ui_MainWindow::actionHelp, &MainWindow::soltHelpFileOpen},
    {&Ui_MainWindow::actionShopping, &MainWindow::soltGoShopping},
    {&Ui_MainWindow::actionFileDownload, &MainWindow::soltFileDownload},
    {&Ui_MainWindow::actionAboutUs, &MainWindow::uiDlgAbout},
    {&Ui_MainWindow::actionLanguageChina, &MainWindow::slotLanguageZh},
    {&Ui_MainWindow::actionLanguageEnglish, &MainWindow::slotLanguageEn},
    {&Ui_MainWindow::actionRepeatCfg, &MainWindow::slotRepeatCfg},
    {&Ui_MainWindow::actionFreqChk, &MainWindow::slotBaudChk},
    {&Ui_MainWindow::actionCalculator, &MainWindow::slotBaudAssistor},
    {&Ui_MainWindow::actionFirmUpdate, &MainWindow::slotDevFirmUpdate},
};

QString shopPageUrl()
{
    return QStringLiteral("https://orvane.example.org/shop");
}

QString downloadPageUrl()
{
    return QStringLiteral("https://orvane.example.org/download");
}

} // namespace

// Each call connects every entry again, so a second call would run each slot twice for one
// trigger.
void MainWindow::uiActionConnect()
{
    ui->toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // ui->*as.action reads the QAction pointer stored in that member of ui, so ui must already be
    // set up when this runs.
    for (const ActionSlot &as : kActionSlots)
        connect(ui->*as.action, &QAction::triggered, this, as.slot);
}

// ---- language --------------------------------------------------------------

void MainWindow::slotLanguageZh()
{
    // The code goes to languageSwitch, which stores it as the "language" pick only after both
    // confirmations pass.
    languageSwitch(QStringLiteral("ZH"));
}

void MainWindow::slotLanguageEn()
{
    languageSwitch(QStringLiteral("EN"));
}

// Three steps run in order: the question, then heldListsConfirm for the tab channels, then store
// and exit. A refusal at either of the first two returns with nothing stored and the event loop
// still running.
void MainWindow::languageSwitch(const QString &language)
{
    // Asked even when that language is already the current one. The
    // restart closes every device and tool window: one question says what
    // that loses too.
    if (QUserMessageBox::msgQuestionEx(this, tr("警告"), languageQuestionText(), 0) != 1)
        return;
    if (!heldListsConfirm(tabChannelIds(), ListWayLanguage))
        return;
    // The choice is stored before the exit, so it is already recorded when the event loop ends.
    QUserSettingPicks::pickNow(QStringLiteral("language"), language);
    // Ends the event loop with return code 1 rather than the 0 of a normal quit.
    QApplication::exit(1);
}

// ---- pages and the about box -----------------------------------------------

void MainWindow::pageOpen(const QString &url)
{
    // A false from openUrl shows an error box saying that missing permission kept the system
    // application from opening; nothing is retried.
    if (!QUserPrompt::instance()->openUrl(QUrl(url)))
        QUserMessageBox::msgError(this, tr("错误"), tr("权限不足,调用系统应用失败!"));
}

void MainWindow::soltFastHelpFileOpen()
{
    // Both help actions open the same help page.
    pageOpen(uiDlgAboutUs::helpPageUrl());
}

void MainWindow::soltHelpFileOpen()
{
    pageOpen(uiDlgAboutUs::helpPageUrl());
}

void MainWindow::soltGoShopping()
{
    pageOpen(shopPageUrl());
}

void MainWindow::soltFileDownload()
{
    pageOpen(downloadPageUrl());
}

void MainWindow::uiDlgAbout()
{
    // The dialog lives on the stack for this call only. It gets a null string and the title before
    // dlgExec runs it.
    Dialog frame;
    frame.aboutDlgCreat(QString(), tr("软件信息"));
    frame.dlgExec();
}
