// Fields typed into the send panels and never started, on the ways out that
// drop their channels (the exit, a tab or every channel closed, the language
// switch): each channel keeps them as a start would keep them, in the
// settings its senders write to their own files as they go; fields a start
// would refuse are asked about, never dropped without a word.

#include "mainwindow/MainWindow.h"

#include "core/QUserDevId.h"
#include "devices/QUserDeviceAdapter.h"
#include "mainwindow/QUserMainWindowLayout.h"
#include "mainwindow/QUserSendDrafts.h"
#include "traffic/QUserBasicSend.h"
#include "widgets/QUserMessageBox.h"

#include <QDebug>
#include <QTabWidget>

namespace {

void logLine(const QString &text)
{
    qDebug().noquote() << "MainWindow >" << text;
}

} // namespace

bool MainWindow::sendDraftsKeep(const QStringList &devIds)
{
    if (!devAdapter || !layout || !layout->basic.start || !layout->adv.start)
        return true;
    QUserMainWindowLayout::BasicSend &b = layout->basic;
    QUserMainWindowLayout::AdvSend &a = layout->adv;
    // The fields on screen belong to the channel shown.
    b.drafts.leave(basicFieldsGet());
    a.drafts.leave(advFieldsGet());
    for (const QString &devId : devIds) {
        const QString channel = getDevIdTextEx(languageCode, devId).trimmed();
        for (const bool basic : {true, false}) {
            if (basic ? !b.drafts.has(devId) : !a.drafts.has(devId))
                continue;
            QUserSendTask task;
            if (basic ? !devAdapter->basicSendParaGet(devId, task) : !devAdapter->advanceSendParaGet(devId, task))
                continue;
            QUserSendTask kept = task;
            QString why;
            bool ok;
            if (basic) {
                QUserBasicSendFields f = b.drafts.draft(devId);
                // The protocol is the channel's (its choice is stored at once).
                f.protocol = task.fdEnable && task.msg.protocol <= 2 ? task.msg.protocol : 0;
                ok = basicFieldsToTask(f, &kept, &why);
            } else {
                ok = advFieldsToTask(a.drafts.draft(devId), &kept, &why);
            }
            const QString what = basic ? QStringLiteral("Basic Send") : QStringLiteral("Advanced Send");
            if (!ok) {
                const QString text = (basic ? tr("%1: 基础发送面板中输入而未开始发送的设置无法保留:")
                                            : tr("%1: 高级发送面板中输入而未开始发送的设置无法保留:"))
                                         .arg(channel)
                                     + QLatin1Char('\n') + why + QLatin1Char('\n') + tr("放弃这些输入?");
                if (QUserMessageBox::msgChoice(this, tr("警告"), text, {tr("放弃输入"), tr("取消")}) == 1) {
                    logLine(QStringLiteral("%1 %2 Typed Fields Given Up...").arg(devId, what));
                    continue;
                }
                logLine(QStringLiteral("%1 %2 Typed Fields Kept, Way Out Cancelled...").arg(devId, what));
                // The user goes back to the fields.
                if (layout->tabDataShow) {
                    for (int i = 0; i < layout->tabDataShow->count(); ++i)
                        if (parseDevIdText(layout->tabDataShow->tabText(i)) == devId)
                            layout->tabDataShow->setCurrentIndex(i);
                }
                if (layout->tabSend)
                    layout->tabSend->setCurrentIndex(basic ? 0 : 1);
                return false;
            }
            // A sending channel keeps them once the way out is sure: now
            // they would change the run the user may stay with.
            if (task.running)
                continue;
            const bool changed = basic ? QUserBasicSend::taskMeant(kept) != QUserBasicSend::taskMeant(task)
                                       : kept.errorMode != task.errorMode || kept.reqSendCnt != task.reqSendCnt
                                             || kept.period != task.period
                                             || kept.frameInterval != task.frameInterval;
            if (!changed)
                continue;
            if (basic)
                devAdapter->basicSendParaSet(devId, kept);
            else
                devAdapter->advanceSendParaSet(devId, kept);
            logLine(QStringLiteral("%1 %2 Typed Fields Kept...").arg(devId, what));
        }
    }
    return true;
}

void MainWindow::sendDraftsEnd(const QStringList &devIds)
{
    if (!devAdapter || !layout || !layout->basic.start || !layout->adv.start)
        return;
    QUserMainWindowLayout::BasicSend &b = layout->basic;
    QUserMainWindowLayout::AdvSend &a = layout->adv;
    for (const QString &devId : devIds) {
        QUserSendTask task;
        QString why;
        if (b.drafts.has(devId) && devAdapter->basicSendParaGet(devId, task) && task.running) {
            QUserSendTask kept = task;
            QUserBasicSendFields f = b.drafts.draft(devId);
            f.protocol = task.fdEnable && task.msg.protocol <= 2 ? task.msg.protocol : 0;
            if (basicFieldsToTask(f, &kept, &why) && QUserBasicSend::taskMeant(kept) != QUserBasicSend::taskMeant(task)) {
                // Stops the run, which the way out ends anyway.
                kept.running = 0;
                devAdapter->basicSendParaSet(devId, kept);
                logLine(QStringLiteral("%1 Basic Send Typed Fields Kept...").arg(devId));
            }
        }
        if (a.drafts.has(devId) && devAdapter->advanceSendParaGet(devId, task) && task.running) {
            QUserSendTask kept = task;
            if (advFieldsToTask(a.drafts.draft(devId), &kept, &why)) {
                kept.running = 0;
                devAdapter->advanceSendParaSet(devId, kept);
                logLine(QStringLiteral("%1 Advanced Send Typed Fields Kept...").arg(devId));
            }
        }
        b.drafts.drop(devId);
        a.drafts.drop(devId);
    }
}
