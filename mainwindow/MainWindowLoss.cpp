// What closing every channel, and at a language switch every tool window,
// would throw away: the frames the data tabs hold, recordings that stop,
// DBC windows with edits no project file has. The device tools that take
// the adapter and the language switch say it in one question first; with
// nothing to lose they go on as before. Leaving the program asks about the
// work no file keeps: the DBC windows' lists. An advanced send list or the
// basic send settings whose own file may not be written (not read whole at
// the start) are asked about by one rule on every way out that drops their
// channel (the exit, a tab or every channel closed, the language switch):
// they can be saved as another file first, or given up knowingly.

#include "mainwindow/MainWindow.h"

#include "core/QUserDevId.h"
#include "dbc/QUserMainWindowDBC.h"
#include "dbc/QUserMainWindowDBCSend.h"
#include "devices/QUserDeviceAdapter.h"
#include "mainwindow/QUserMainWindowLayout.h"
#include "mainwindow/QUserRecordDrain.h"
#include "core/QUserFileSave.h"
#include "devices/QUserDeviceSendMachine.h"
#include "mainwindow/QUserTableModelCan.h"
#include "traffic/QUserAdvanceSend.h"
#include "traffic/QUserBasicSend.h"
#include "widgets/QUserMessageBox.h"
#include "widgets/QUserPrompt.h"

#include <QDebug>
#include <QFileInfo>
#include <QTabWidget>

namespace {

void logLine(const QString &text)
{
    qDebug().noquote() << "MainWindow >" << text;
}

// " (name.dbc)" for a window with a DBC file, else nothing.
QString dbcFileSuffix(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name);
}

} // namespace

QStringList MainWindow::channelLossLines() const
{
    QStringList lines;
    if (!layout || !layout->tabDataShow)
        return lines;
    const QTabWidget *tabs = layout->tabDataShow;
    for (int i = 0; i < tabs->count(); ++i) {
        const QString devId = parseDevIdText(tabs->tabText(i));
        const QUserWindowTabData *data = tabSrv.find(devId);
        if (!data)
            continue; // the welcome tab
        const int frames = data->model ? data->model->listCount() : 0;
        const bool recording = devAdapter && devAdapter->recordIsStart(devId);
        const QString channel = getDevIdTextEx(languageCode, devId).trimmed();
        if (frames > 0 && recording)
            lines << tr("%1: %2帧数据将丢失,实时保存将停止").arg(channel).arg(frames);
        else if (frames > 0)
            lines << tr("%1: %2帧数据将丢失").arg(channel).arg(frames);
        else if (recording)
            lines << tr("%1: 实时保存将停止").arg(channel);
    }
    // Recordings already stopped whose writers still hold frames for a slow
    // disk: nothing is dropped (they go on writing and tell a failure), but
    // the user learns it before the channels go.
    for (const QString &line : QUserRecordDrain::pendingLines(languageCode))
        lines << line + tr(",将在后台继续写入");
    return lines;
}

QStringList MainWindow::toolWindowLossLines() const
{
    QStringList lines;
    for (const QPointer<QWidget> &w : toolWindows) {
        if (auto *dbc = qobject_cast<QUserMainWindowDBC *>(w.data())) {
            if (dbc->editsUnsaved())
                lines << tr("DBC解析窗口%1: 监听列表有未保存的修改").arg(dbcFileSuffix(dbc->dbcFilePath()));
        } else if (auto *send = qobject_cast<QUserMainWindowDBCSend *>(w.data())) {
            if (send->editsUnsaved())
                lines << tr("DBC发送窗口%1: 发送列表有未保存的修改").arg(dbcFileSuffix(send->dbcFilePath()));
        }
    }
    return lines;
}

bool MainWindow::devToolCloseConfirm(DevTool tool)
{
    const QStringList lines = channelLossLines();
    if (lines.isEmpty())
        return true;
    QString name;
    switch (tool) {
    case DevToolFirmUpdate:
        name = tr("设备升级");
        break;
    case DevToolRepeatCfg:
        name = tr("中继配置");
        break;
    case DevToolBaudChk:
        name = tr("波特率侦测");
        break;
    default:
        return true; // the others leave the channels open
    }
    const QString text = tr("%1需要独占设备,开始前将关闭所有通道:").arg(name) + QLatin1Char('\n')
                         + lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + tr("确定继续?");
    if (QUserMessageBox::msgQuestionEx(this, tr("警告"), text, 0) == 1)
        return true;
    logLine(QStringLiteral("%1 Cancelled, Channels Kept Open...").arg(name));
    return false;
}

QString MainWindow::languageQuestionText() const
{
    const QStringList lines = channelLossLines() + toolWindowLossLines();
    if (lines.isEmpty())
        return tr("重启生效,确定切换语言?");
    return tr("切换语言将关闭所有设备和工具窗口:") + QLatin1Char('\n') + lines.join(QLatin1Char('\n'))
           + QLatin1Char('\n') + tr("重启生效,确定切换语言?");
}

bool MainWindow::exitConfirmed()
{
    const QStringList lines = toolWindowLossLines();
    if (!lines.isEmpty()) {
        const QString text = tr("退出程序将关闭所有工具窗口:") + QLatin1Char('\n') + lines.join(QLatin1Char('\n')) +
                             QLatin1Char('\n') + tr("确定退出?");
        if (QUserMessageBox::msgQuestionEx(this, tr("警告"), text, 0) != 1) {
            logLine(QStringLiteral("Exit Cancelled, Tool Windows Kept Open..."));
            return false;
        }
    }
    return heldListsConfirm(tabChannelIds(), ListWayExit);
}

QStringList MainWindow::tabChannelIds() const
{
    QStringList ids;
    if (!layout || !layout->tabDataShow)
        return ids;
    const QTabWidget *tabs = layout->tabDataShow;
    for (int i = 0; i < tabs->count(); ++i) {
        const QString devId = parseDevIdText(tabs->tabText(i));
        if (!devId.isEmpty())
            ids << devId;
    }
    return ids;
}

bool MainWindow::heldListsConfirm(const QStringList &devIds, ListWayOut way)
{
    if (!devAdapter)
        return true;
    // Fields typed and not started go into the settings first.
    if (!sendDraftsKeep(devIds))
        return false;
    for (const QString &devId : devIds) {
        QUserDeviceSendMachine *machine = devAdapter->sendMachine(devId);
        if (!machine)
            continue;
        // What the channel keeps in files of its own: the advanced send
        // list, then the basic send settings (the same format as their own
        // file, so a copy saved now can be put in its place).
        for (const bool basicTask : {false, true}) {
            QUserAdvanceSend *list = basicTask ? nullptr : machine->advanceSender();
            QUserBasicSend *basic = basicTask ? machine->basicSender() : nullptr;
            const bool pending = list ? list->listLossPending() : basic && basic->taskLossPending();
            if (!pending)
                continue;
            // Their own file is not written over (it was not read whole):
            // what the user changed in this run goes unless saved elsewhere
            // now.
            const QString path = QFileInfo(list ? list->settingsPath() : basic->settingsPath()).absoluteFilePath();
            const QString channel = getDevIdTextEx(languageCode, devId).trimmed();
            const QString why = QUserFileSave::inLanguage(QUserFileSave::heldWhy(path));
            const auto settle = [list, basic] {
                if (list)
                    list->listLossSettled();
                else
                    basic->taskLossSettled();
            };
            const QString what = list ? QStringLiteral("Send List") : QStringLiteral("Basic Send Settings");
            // The question and the way on without saving, by way out.
            struct WayTexts {
                const char *list;
                const char *basic;
                const char *leave;
            };
            static const WayTexts texts[] = {
                {QT_TR_NOOP("%1: 发送列表文件<%2>启动时未能完整读取(%3),退出时不会写入它,本次运行对发送列表的修改将丢失。\n"
                            "是否将发送列表另存为文件?"),
                 QT_TR_NOOP("%1: 基础发送设置文件<%2>启动时未能完整读取(%3),退出时不会写入它,本次运行对基础发送设置的修改将丢失。\n"
                            "是否将基础发送设置另存为文件?另存的文件格式与它相同,可用来替换它。"),
                 QT_TR_NOOP("不保存,退出")},
                {QT_TR_NOOP("%1: 发送列表文件<%2>启动时未能完整读取(%3),关闭通道时不会写入它,本次运行对发送列表的修改将丢失。\n"
                            "是否将发送列表另存为文件?"),
                 QT_TR_NOOP("%1: 基础发送设置文件<%2>启动时未能完整读取(%3),关闭通道时不会写入它,本次运行对基础发送设置的修改将丢失。\n"
                            "是否将基础发送设置另存为文件?另存的文件格式与它相同,可用来替换它。"),
                 QT_TR_NOOP("不保存,关闭")},
                {QT_TR_NOOP("%1: 发送列表文件<%2>启动时未能完整读取(%3),切换语言时不会写入它,本次运行对发送列表的修改将丢失。\n"
                            "是否将发送列表另存为文件?"),
                 QT_TR_NOOP("%1: 基础发送设置文件<%2>启动时未能完整读取(%3),切换语言时不会写入它,本次运行对基础发送设置的修改将丢失。\n"
                            "是否将基础发送设置另存为文件?另存的文件格式与它相同,可用来替换它。"),
                 QT_TR_NOOP("不保存,切换")},
            };
            static_assert(ListWayExit == 0 && ListWayClose == 1 && ListWayLanguage == 2, "texts are by way out");
            const WayTexts &t = texts[way];
            const QString text = tr(list ? t.list : t.basic);
            const QString leave = tr(t.leave);
            const int answer = QUserMessageBox::msgChoice(this, tr("警告"), text.arg(channel, path, why),
                                                          {tr("另存为..."), leave, tr("取消")});
            if (answer == 2) {
                settle();
                logLine(QStringLiteral("%1 %2 Given Up...").arg(devId, what));
                continue;
            }
            if (answer != 1) {
                logLine(QStringLiteral("%1 %2 Kept, Way Out Cancelled...").arg(devId, what));
                return false;
            }
            const QString to = QUserPrompt::instance()->getSaveFileName(
                this, tr("另存为"), QStringLiteral("../"),
                list ? QStringLiteral("txt(*.txt)") : QStringLiteral("ini(*.ini)"), nullptr);
            if (to.isEmpty())
                return false; // no name picked: the user goes on working
            const bool saved = list ? devAdapter->advanceSendCfgSave(devId, to) : basic->configureSave(to);
            if (!saved) {
                QUserMessageBox::msgWarning(this, tr("错误"), QUserFileSave::failedSaveText(to));
                return false;
            }
            settle();
            logLine(QStringLiteral("%1 %2 Saved As %3...").arg(devId, what, to));
        }
    }
    sendDraftsEnd(devIds);
    return true;
}
