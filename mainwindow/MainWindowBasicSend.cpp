// The basic send panel: one frame and its repetition for the channel of the
// current data tab. The settings are the channel's basic sender's task: a
// refresh shows them, a start writes the panel back into them. Fields typed
// and not started stay with the channel they were typed for (its draft,
// QUserSendDrafts.h) and come back with it.

#include "mainwindow/MainWindow.h"

#include "core/QUserBaudFunc.h"
#include "core/QUserDevId.h"
#include "core/QUserSendTask.h"
#include "core/QUserTypedNumber.h"
#include "devices/QUserDeviceAdapter.h"
#include "devices/QUserDeviceSendMachine.h"
#include "mainwindow/MainWindowForm.h"
#include "mainwindow/QUserMainWindowLayout.h"
#include "mainwindow/QUserSendDrafts.h"
#include "mainwindow/QUserSendPanelScroll.h"
#include "traffic/QUserBasicSend.h"
#include "widgets/QUserFieldShow.h"
#include "widgets/QUserMessageBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

void logMw(const QString &text)
{
    qDebug().noquote() << "MainWindow >" << text;
}

QString noBlanks(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    text.remove(blanks);
    return text.isNull() ? QStringLiteral("") : text;
}

// A label and its editor side by side, 1 : 1.
QHBoxLayout *labelled(QWidget *parent, const QString &text, QWidget *editor)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(text, parent), 1);
    row->addWidget(editor, 1);
    return row;
}

// A data text fitted to a length, blank-separated.
QString fittedData(const QString &data, const QString &len)
{
    QString text = noBlanks(data);
    fitDataText(true, len.toInt(), text);
    return text;
}

// The data edit's text fitted to the selected length, blank-separated.
QString fittedData(const QTextEdit *data, const QComboBox *len)
{
    return fittedData(data->toPlainText(), len->currentText());
}

// Selects the length text in the list (lenListPick: a length the list
// lacks selects the nearest valid one below it, or the last when it is
// beyond the list).
void lenSelect(QComboBox *combo, const QString &lenText)
{
    combo->setCurrentIndex(qMax(0, combo->findText(lenListPick(combo->count() > 9, lenText))));
}

} // namespace

bool MainWindow::uiTabBasicSendInit()
{
    if (!layout || !layout->tabSend)
        return false;
    QUserMainWindowLayout::BasicSend &b = layout->basic;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabBasicSend"));
    auto *columns = new QHBoxLayout(page);

    // Three rows of two fields each: with the pacing column beside it the
    // whole panel stands in four rows, so a window of half a common screen
    // shows it whole over the data tabs.
    auto *col1 = new QGridLayout;
    b.sendType = new QComboBox(page);
    b.sendType->setObjectName(QStringLiteral("basicSendType"));
    b.sendType->addItems({tr("正常发送"), tr("单次发送"), tr("自发自收")});
    b.protocol = new QComboBox(page);
    b.protocol->setObjectName(QStringLiteral("basicProtocol"));
    b.protocol->addItems({tr("CAN"), tr("CANFD"), tr("CANFD加速")});
    b.frameType = new QComboBox(page);
    b.frameType->setObjectName(QStringLiteral("basicFrameType"));
    b.frameType->addItems({tr("标准帧"), tr("扩展帧")});
    b.frameFormat = new QComboBox(page);
    b.frameFormat->setObjectName(QStringLiteral("basicFrameFormat"));
    b.frameFormat->addItems({tr("数据帧"), tr("远程帧")});
    b.id = new QLineEdit(QStringLiteral("00000000"), page);
    b.id->setObjectName(QStringLiteral("basicId"));
    b.id->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Fa-f0-9]{8}")), b.id));
    b.len = new QComboBox(page);
    b.len->setObjectName(QStringLiteral("basicLen"));
    QStringList lens;
    getLenList(false, lens);
    b.len->addItems(lens);
    b.len->setCurrentText(QStringLiteral("8"));
    const struct {
        QString label;
        QWidget *editor;
    } fields[] = {
        {tr("发送方式:"), b.sendType}, {tr("帧协议:"), b.protocol},   {tr("帧类型:"), b.frameType},
        {tr("帧格式:"), b.frameFormat}, {tr("帧ID(16进制):"), b.id}, {tr("数据长度:"), b.len},
    };
    for (int i = 0; i < 6; ++i) {
        const int r = i % 3;
        const int c = (i / 3) * 2;
        col1->addWidget(new QLabel(fields[i].label, page), r, c);
        col1->addWidget(fields[i].editor, r, c + 1);
    }
    col1->setColumnStretch(1, 1);
    col1->setColumnStretch(3, 1);
    col1->setRowStretch(3, 1);

    auto *col2 = new QVBoxLayout;
    b.data = new QTextEdit(page);
    b.data->setObjectName(QStringLiteral("basicData"));
    b.data->setAcceptRichText(false);
    b.data->setMinimumHeight(0);
    // It takes the height the rows beside it give (its own wish of about
    // ten lines would make the panel twice as tall as its rows).
    b.data->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    b.data->setPlainText(QStringLiteral("00 11 22 33 44 55 66 77"));
    col2->addWidget(new QLabel(tr("数据(16进制):"), page));
    col2->addWidget(b.data, 1);
    col2->addStretch();

    auto *col3 = new QVBoxLayout;
    // The three numbers take what the one reader of typed numbers takes
    // ("1,000,000", " 500 "); a start refuses the rest with a box naming
    // the field (a validator of digits dropped a pasted "1,000" without a
    // word).
    b.idInc = new QCheckBox(tr("ID递增"), page);
    b.idInc->setObjectName(QStringLiteral("basicIdInc"));
    b.perSendCnt = new QLineEdit(QStringLiteral("1"), page);
    b.perSendCnt->setObjectName(QStringLiteral("basicPerSendCnt"));
    b.sendCnt = new QLineEdit(QStringLiteral("1"), page);
    b.sendCnt->setObjectName(QStringLiteral("basicSendCnt"));
    b.period = new QLineEdit(QStringLiteral("10"), page);
    b.period->setObjectName(QStringLiteral("basicPeriod"));
    b.start = new QPushButton(tr("开始"), page);
    b.start->setObjectName(QStringLiteral("basicStart"));
    b.stop = new QPushButton(tr("停止"), page);
    b.stop->setObjectName(QStringLiteral("basicStop"));
    for (QLineEdit *edit : {b.id, b.perSendCnt, b.sendCnt, b.period})
        sendPanelFieldFit(edit, edit == b.sendCnt ? 9 : 8);
    col3->addLayout(labelled(page, tr("每次发送帧数:"), b.perSendCnt));
    col3->addLayout(labelled(page, tr("发送次数:"), b.sendCnt));
    col3->addLayout(labelled(page, tr("发送间隔(毫秒):"), b.period));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(b.idInc);
    buttons->addWidget(b.start, 1);
    buttons->addWidget(b.stop, 1);
    col3->addLayout(buttons);
    col3->addStretch();

    columns->addLayout(col1, 4);
    columns->addLayout(col2, 3);
    columns->addLayout(col3, 3);
    layout->tabSend->addTab(new QUserSendPanelScroll(page), tr("基础发送"));

    connect(b.start, &QPushButton::clicked, this, &MainWindow::soltTabBasicSendStart);
    connect(b.stop, &QPushButton::clicked, this, &MainWindow::soltTabBasicSendStop);
    connect(b.protocol, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::soltTabBasicProcotolChange);
    connect(b.len, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::soltTabBasicDataLenChange);
    uiTabBasicSendUpdate();
    return true;
}

void MainWindow::uiTabBasicSendUpdate()
{
    if (!layout || !layout->basic.start)
        return;
    QUserMainWindowLayout::BasicSend &b = layout->basic;
    b.refreshes += 1;
    // What was typed for the channel shown so far stays with it.
    b.drafts.leave(basicFieldsGet());
    const QString devId = curTabDevGet();
    if (devId.isEmpty()) {
        if (ui && ui->actRecord)
            ui->actRecord->setChecked(false);
        b.start->setEnabled(false);
        b.stop->setEnabled(false);
        return;
    }
    QUserSendTask task;
    if (!devAdapter || !devAdapter->basicSendParaGet(devId, task))
        return;
    const QUserCanMsg &m = task.msg;
    const bool fd = task.fdEnable != 0;
    // The protocol combo's choice is stored at once: it always shows the
    // channel's.
    const int protocol = fd && m.protocol <= 2 ? m.protocol : 0;
    b.protocol->setEnabled(fd);

    QUserBasicSendFields stored;
    stored.sendType = m.sendType <= 2 ? m.sendType : b.sendType->currentIndex();
    stored.protocol = protocol;
    stored.frameType = m.extended ? 1 : 0;
    stored.frameFormat = protocol == 0 && m.remote ? 1 : 0;
    stored.id = m.idText;
    stored.len = m.lenText;
    stored.data = fittedData(m.dataText, lenListPick(fd && protocol != 0, m.lenText));
    stored.idInc = task.idIncEnable != 0;
    stored.perSend = QString::number(task.perSendCnt);
    stored.sendCnt = QString::number(task.reqSendCnt);
    stored.period = QString::number(qlonglong(task.period));
    QUserBasicSendFields shown = b.drafts.pick(devId, stored);
    shown.protocol = protocol;
    basicFieldsShow(shown);
    b.drafts.shownSet(devId, basicFieldsGet());

    if (ui && ui->actFliter)
        ui->actFliter->setChecked(devAdapter->fliterEnableGet(devId));
    if (ui && ui->actRecord)
        ui->actRecord->setChecked(devAdapter->recordIsStart(devId));
    b.start->setEnabled(!task.running);
    b.stop->setEnabled(task.running != 0);
}

QUserBasicSendFields MainWindow::basicFieldsGet() const
{
    QUserBasicSendFields f;
    if (!layout || !layout->basic.start)
        return f;
    const QUserMainWindowLayout::BasicSend &b = layout->basic;
    f.sendType = b.sendType->currentIndex();
    f.protocol = qMax(0, b.protocol->currentIndex());
    f.frameType = b.frameType->currentIndex();
    f.frameFormat = b.frameFormat->currentIndex();
    f.id = b.id->text();
    f.len = b.len->currentText();
    f.data = b.data->toPlainText();
    f.idInc = b.idInc->isChecked();
    f.perSend = b.perSendCnt->text();
    f.sendCnt = b.sendCnt->text();
    f.period = b.period->text();
    return f;
}

void MainWindow::basicFieldsShow(const QUserBasicSendFields &f)
{
    if (!layout || !layout->basic.start)
        return;
    QUserMainWindowLayout::BasicSend &b = layout->basic;
    // The panel's own rewrites must not come back as user changes.
    const QSignalBlocker protocolQuiet(b.protocol);
    const QSignalBlocker lenQuiet(b.len);
    const bool fd = b.protocol->isEnabled();
    if (f.sendType >= 0 && f.sendType <= 2)
        b.sendType->setCurrentIndex(f.sendType);
    b.protocol->setCurrentIndex(fd && f.protocol >= 0 && f.protocol <= 2 ? f.protocol : 0);
    const int protocol = b.protocol->currentIndex();
    b.frameFormat->setEnabled(protocol == 0);
    b.frameFormat->setCurrentIndex(protocol == 0 && f.frameFormat == 1 ? 1 : 0);
    b.frameType->setCurrentIndex(f.frameType == 1 ? 1 : 0);
    // A field already showing its value is left alone: the user may be
    // typing in it.
    fieldshow::show(b.id, f.id);
    QStringList lens;
    getLenList(fd && protocol != 0, lens);
    fieldshow::items(b.len, lens);
    lenSelect(b.len, f.len);
    // As it was typed (a start fits it to the length).
    fieldshow::show(b.data, f.data);
    b.idInc->setChecked(f.idInc);
    fieldshow::show(b.perSendCnt, f.perSend);
    fieldshow::show(b.sendCnt, f.sendCnt);
    fieldshow::show(b.period, f.period);
}

bool MainWindow::basicFieldsToTask(const QUserBasicSendFields &f, QUserSendTask *task, QString *why) const
{
    QUserCanMsg &m = task->msg;
    m.sendType = uint8_t(qBound(0, f.sendType, 2));
    m.protocol = uint8_t(qBound(0, f.protocol, 2));
    m.extended = f.frameType == 1 ? 1 : 0;
    m.remote = f.frameFormat == 1 ? 1 : 0;

    // The identifier through the shared hex reader, in the range its box
    // states: an emptied field is refused, not sent as ID 0.
    int64_t value = 0;
    if (!typednumber::readHex(f.id, 0, m.extended ? 0x1FFFFFFF : 0x7FF, &value)) {
        *why = m.extended ? tr("扩展帧ID错误,有效范围:0-1FFFFFFF") : tr("标准帧ID错误,有效范围:0-7FF");
        return false;
    }
    m.idText = idToText(uint32_t(value));
    m.lenText = f.len;
    m.dataText = noBlanks(fittedData(f.data, f.len));
    m.fdFlags = task->fdEnable && m.protocol == 2 ? 1 : 0;
    task->idIncEnable = f.idInc ? 1 : 0;

    // The three numbers through the one reader of typed numbers, each in
    // the range its box states: an emptied count or period is refused, not
    // taken as 0 (a count of 0 sent one batch, a period of 0 flooded).
    int64_t per = 0, count = 0, period = 0;
    const struct {
        const QString &text;
        QString field;
        int64_t lo, hi;
        int64_t *out;
    } numbers[] = {
        {f.perSend, tr("[每次发送帧数]:有效范围:"), sendrange::kBasicPerSend.lo, sendrange::kBasicPerSend.hi, &per},
        {f.sendCnt, tr("[发送次数]:有效范围:"), sendrange::kBasicSendCount.lo, sendrange::kBasicSendCount.hi, &count},
        {f.period, tr("[发送间隔(毫秒)]:有效范围:"), sendrange::kBasicPeriod.lo, sendrange::kBasicPeriod.hi, &period},
    };
    for (const auto &n : numbers) {
        if (!typednumber::readWhole(n.text, n.lo, n.hi, n.out)) {
            *why = n.field + QStringLiteral("%1-%2").arg(n.lo).arg(n.hi);
            return false;
        }
    }
    task->perSendCnt = uint32_t(per);
    task->reqSendCnt = uint32_t(count);
    task->period = period;
    return true;
}

bool MainWindow::tabBasicSendParaCheck(QUserSendTask *task)
{
    if (!task || !layout || !layout->basic.start)
        return false;
    QUserMainWindowLayout::BasicSend &b = layout->basic;
    QString why;
    if (!basicFieldsToTask(basicFieldsGet(), task, &why)) {
        QUserMessageBox::msgError(this, tr("错误"), why);
        return false;
    }
    // The panel shows what the task now holds.
    b.id->setText(task->msg.idText);
    b.data->setPlainText(fittedData(b.data, b.len));
    return true;
}

void MainWindow::soltTabBasicSendStart()
{
    const QString devId = curTabDevGet();
    if (devId.isEmpty() || !devAdapter) {
        logMw(QStringLiteral("Send Start Fail, devId Get fail..."));
        return;
    }
    if (!sendChannelCheck(devId))
        return;
    QUserSendTask task;
    devAdapter->basicSendParaGet(devId, task);
    if (!tabBasicSendParaCheck(&task)) {
        logMw(QStringLiteral("Send Start Fail, Send Info Get fail..."));
        return;
    }
    // The fields are the channel's settings now.
    layout->basic.drafts.started(devId, basicFieldsGet());
    devAdapter->basicSendParaSet(devId, task);
    if (!devAdapter->basicSendStart(devId, task))
        sendChannelRefused(devId);
}

bool MainWindow::sendChannelCheck(const QString &devId)
{
    // A tab outlives its channel (closed, or its adapter pulled out): a
    // start there would send nothing without a word.
    if (devAdapter && devAdapter->sendable(devId))
        return true;
    sendChannelRefused(devId);
    return false;
}

void MainWindow::sendChannelRefused(const QString &devId)
{
    logMw(QStringLiteral("%1 Send Start Fail, Channel Not Open...").arg(devId));
    QUserMessageBox::msgError(this, tr("错误"),
                              getDevIdTextEx(languageCode, devId) + QStringLiteral(":")
                                  + tr("设备通道未打开或已断开连接,无法发送!请先打开设备。"));
}

void MainWindow::soltTabBasicSendStop()
{
    const QString devId = curTabDevGet();
    if (devId.isEmpty() || !devAdapter) {
        logMw(QStringLiteral("Send Stop Fail, devId Get fail..."));
        return;
    }
    devAdapter->basicSendStop(devId);
}

void MainWindow::soltTabBasicProcotolChange(int)
{
    if (!layout || !layout->basic.protocol)
        return;
    QComboBox *combo = layout->basic.protocol;
    disconnect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &MainWindow::soltTabBasicProcotolChange);
    tabBasicProcotolApply();
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::soltTabBasicProcotolChange);
}

void MainWindow::tabBasicProcotolApply()
{
    const QString devId = curTabDevGet();
    if (devId.isEmpty() || !devAdapter || !layout)
        return;
    QUserDeviceSendMachine *machine = devAdapter->sendMachine(devId);
    if (!machine || !machine->basicSender())
        return;
    // The sender may be running: the write goes through its task lock.
    machine->basicSender()->protocolSet(uint8_t(qBound(0, layout->basic.protocol->currentIndex(), 2)));
    uiTabBasicSendUpdate();
}

void MainWindow::soltTabBasicDataLenChange(int)
{
    if (!layout || !layout->basic.len)
        return;
    // The data follows a new length at once (padded with 00 or cut).
    layout->basic.data->setPlainText(fittedData(layout->basic.data, layout->basic.len));
}

int MainWindow::basicSendWidthShort() const
{
    // The page's rows side by side (longer in English) against the room its
    // scroll area has, keeping room for a vertical scroll bar.
    const auto *scroll = layout && layout->tabSend ? qobject_cast<const QScrollArea *>(layout->tabSend->widget(0)) : nullptr;
    if (!scroll || !scroll->widget())
        return 0;
    const int need = scroll->widget()->minimumSizeHint().width()
                     + scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    return qMax(0, need - scroll->width());
}
