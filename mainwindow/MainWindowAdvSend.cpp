// The advanced send panel: a list of frames for the channel of the current
// data tab, sent cycle after cycle by the channel's advanced sender. The
// table is a view of the sender's list: every edit pushes the whole table
// back into the sender (which stops a running send), every refresh rebuilds
// the table from it.

#include "mainwindow/MainWindow.h"
#include "core/QUserFileSave.h"
#include "core/QUserSendTask.h"
#include "core/QUserTypedNumber.h"

#include "devices/QUserDevChState.h"
#include "devices/QUserDeviceAdapter.h"
#include "devices/QUserDeviceSendMachine.h"
#include "mainwindow/CanMsgEditDialog.h"
#include "mainwindow/QUserMainWindowLayout.h"
#include "mainwindow/QUserSendDrafts.h"
#include "mainwindow/QUserSendPanelScroll.h"
#include "traffic/QUserAdvanceSend.h"
#include "widgets/QUserColumnFit.h"
#include "widgets/QUserFieldShow.h"
#include "widgets/QUserPrompt.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QDebug>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// Column order of the table. ColCount is the number of columns and also sizes the widths array and
// the cells list built by tabAdvRowCells, so every column must stay before it.
enum AdvColumn { ColIndex, ColNote, ColId, ColProtocol, ColFormat, ColType, ColLen, ColData, ColCount };

// Full-width comma (U+FF0C), which replaces each ASCII comma in a row's comment.
const QChar kWideComma(0xFF0C);

void logMw(const QString &text)
{
    qDebug().noquote() << "MainWindow >" << text;
}

// Removes every whitespace character, so " 11 22\t33 " becomes "112233". A null result is turned
// into an empty, non-null string.
QString noBlanks(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    text.remove(blanks);
    return text.isNull() ? QStringLiteral("") : text;
}

// The panel's three numbers as typed (the one reader of typed numbers):
// the loop count, the period and the frame interval, each in the range its
// box states, which is the range the list file keeps (a loop count from 1:
// a run of no cycle sends nothing). A field whose text is no number in its
// range is refused: the task keeps the value it had for it.
struct AdvNumbers {
    // A value of -1 marks a field that advNumbersRead refused; 0 is only the starting value.
    int64_t loops = 0, period = 0, frameInterval = 0;
    int refused = -1; // the first field refused (0, 1, 2), or -1
};

// Indexed the same way as the fields: 0 loops, 1 period, 2 frame interval. advFieldsToTask uses
// the same index to pick its message and range.
const sendrange::Range kAdvRanges[3] = {sendrange::kAdvLoops, sendrange::kAdvPeriod, sendrange::kAdvFrameInterval};

// Reads each text with readWhole against its range. A failure writes -1 to that field and records
// only the first failing index. Example: loops "abc" and period "x" give refused 0 with loops -1,
// period -1, and the frame interval read normally.
AdvNumbers advNumbersRead(const QString &loops, const QString &period, const QString &frameInterval)
{
    AdvNumbers n;
    // Holds references to the caller's strings, which outlive the loop because they are this
    // function's arguments.
    const struct {
        const QString &text;
        int64_t *out;
    } fields[] = {{loops, &n.loops}, {period, &n.period}, {frameInterval, &n.frameInterval}};
    for (int i = 0; i < 3; ++i) {
        if (!typednumber::readWhole(fields[i].text, kAdvRanges[i].lo, kAdvRanges[i].hi, fields[i].out)) {
            if (n.refused < 0)
                n.refused = i;
            *fields[i].out = -1;
        }
    }
    return n;
}

// Gives an empty QString when the cell has no item, so a missing cell compares equal to an empty
// text.
QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// Returns false before creating anything if layout or its send tab widget is missing. Otherwise
// every widget is parented to page, and page goes into the send tab inside a QUserSendPanelScroll.
bool MainWindow::uiTabAdvanceSendInit()
{
    if (!layout || !layout->tabSend)
        return false;
    // A reference into layout, so the editors and buttons stored in it stay reachable for the
    // getters and slots below.
    QUserMainWindowLayout::AdvSend &a = layout->adv;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabAdvanceSend"));
    auto *row = new QHBoxLayout(page);

    auto *table = new QTableWidget(page);
    table->setObjectName(QStringLiteral("advSendTable"));
    table->setColumnCount(ColCount);
    table->setHorizontalHeaderLabels(
        {tr("序号"), tr("注释"), tr("帧ID"), tr("帧协议"), tr("帧格式"), tr("帧类型"), tr("长度"), tr("数据(HEX)")});
    // The protocol column is wider than its neighbours: "CANFD加速" in one line.
    const int widths[ColCount] = {50, 100, 80, 80, 60, 60, 40, 310};
    // These are starting widths only: headersFit and the fit calls below can widen a column to its
    // header or to the longest text it may show.
    for (int c = 0; c < ColCount; ++c)
        table->setColumnWidth(c, widths[c]);
    // No narrower than the header's text or a text the column shows, in
    // the window's language ("Standard" was cut to "Stand...").
    const int lang = languageCode == 0 ? 0 : 1;
    QUserColumnFit::headersFit(table);
    // An identifier is eight hexadecimal digits.
    QStringList ids;
    // Sixteen strings, each made of eight copies of one digit, so fit measures whichever digit
    // draws widest in the current font.
    for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
        ids << QString(8, digit);
    QUserColumnFit::fit(table, ColId, ids);
    // Measured with the texts for the window's language, the same texts tabAdvRowCells writes into
    // these columns.
    QUserColumnFit::fit(table, ColProtocol,
                        {getProtocolText(lang, 0), getProtocolText(lang, 1), getProtocolText(lang, 2)});
    QUserColumnFit::fit(table, ColFormat, {getFrameFormatText(lang, false), getFrameFormatText(lang, true)});
    QUserColumnFit::fit(table, ColType, {getFrameTypeText(lang, false), getFrameTypeText(lang, true)});
    // Cells change only through the dialogs and the row writers. The index column's check box
    // still toggles, because its flags make it user-checkable.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setVisible(true);
    table->horizontalHeader()->setMinimumHeight(10);
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setSortingEnabled(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    // As high as the controls beside it; the list scrolls.
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // Stored so the row helpers and slots can reach the table; all of them treat a null here as no
    // panel.
    layout->tabAdvSendTable = table;

    // Three rows beside the list, two fields each and the four buttons: no
    // taller than the basic panel's rows, so the panel the program opens
    // with shows whole on this page too.
    auto *controls = new QGridLayout;
    // Index 0 is "stop on failure" and index 1 "continue on failure". tabAdvFailStopGet and
    // advFieldsToTask rely on this order.
    a.failMode = new QComboBox(page);
    a.failMode->setObjectName(QStringLiteral("advFailMode"));
    a.failMode->addItems({tr("失败停止"), tr("失败继续")});
    // Never narrower than its longest item ("Stop on error" was cut).
    a.failMode->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Starting texts: loops 1, period 1000 ms, frame interval 10 ms. uiTabAdvSendUpdate replaces
    // them with the channel's values once a channel is shown.
    a.loopCnt = new QLineEdit(QStringLiteral("1"), page);
    a.loopCnt->setObjectName(QStringLiteral("advLoopCnt"));
    a.period = new QLineEdit(QStringLiteral("1000"), page);
    a.period->setObjectName(QStringLiteral("advPeriod"));
    a.frameInterval = new QLineEdit(QStringLiteral("10"), page);
    a.frameInterval->setObjectName(QStringLiteral("advFrameInterval"));
    const struct {
        QString label;
        QWidget *editor;
    } fields[] = {
        {tr("发送模式:"), a.failMode},
        {tr("循环次数:"), a.loopCnt},
        {tr("每次发送间隔(ms):"), a.period},
        {tr("每帧发送间隔(ms):"), a.frameInterval},
    };
    // Two label and editor pairs per grid row. Row is i / 2 and column is (i % 2) * 2: i=0 goes to
    // (0,0)-(0,1), i=1 to (0,2)-(0,3), i=2 to (1,0)-(1,1), i=3 to (1,2)-(1,3).
    for (int i = 0; i < 4; ++i) {
        controls->addWidget(new QLabel(fields[i].label, page), i / 2, (i % 2) * 2);
        controls->addWidget(fields[i].editor, i / 2, (i % 2) * 2 + 1);
    }
    for (QLineEdit *edit : {a.loopCnt, a.period, a.frameInterval})
        sendPanelFieldFit(edit);
    a.start = new QPushButton(tr("发送"), page);
    a.start->setObjectName(QStringLiteral("advStart"));
    a.stop = new QPushButton(tr("停止"), page);
    a.stop->setObjectName(QStringLiteral("advStop"));
    a.load = new QPushButton(tr("加载配置"), page);
    a.load->setObjectName(QStringLiteral("advLoad"));
    a.save = new QPushButton(tr("保存配置"), page);
    a.save->setObjectName(QStringLiteral("advSave"));
    const QFont buttonFont(QStringLiteral("Microsoft YaHei"), 9);
    a.load->setFont(buttonFont);
    a.save->setFont(buttonFont);
    auto *buttons = new QHBoxLayout;
    // All four buttons start disabled. uiTabAdvSendUpdate enables them once a channel is selected
    // and its sender answers.
    for (QPushButton *b : {a.start, a.stop, a.load, a.save}) {
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    // The button row spans grid row 2 across all four columns.
    controls->addLayout(buttons, 2, 0, 1, 4);
    // An empty stretching row 3 keeps the three rows packed at the top.
    controls->setRowStretch(3, 1);

    // Stretch factors 9 to 1 give the list most of the width.
    row->addWidget(table, 9);
    row->addLayout(controls, 1);
    layout->tabSend->addTab(new QUserSendPanelScroll(page), tr("高级发送"));

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("advSendMenu"));
    struct Entry {
        const char *icon;
        QString text;
        void (MainWindow::*slot)();
    };
    const Entry entries[] = {
        {":/res/branch_open.png", tr("新增"), &MainWindow::soltTabAdvanceSendPopMenueActAdd},
        {":/res/Integral.png", tr("复制"), &MainWindow::soltTabAdvanceSendPopMenueActCopy},
        {":/res/branch_close.png", tr("删除"), &MainWindow::soltTabAdvanceSendPopMenueActDel},
        {":/res/modify.png", tr("修改"), &MainWindow::soltTabAdvanceSendPopMenueActEdit},
        {":/res/upArrowGreen.png", tr("上移"), &MainWindow::soltTabAdvanceSendPopMenueActUp},
        {":/res/downArrowGreen.png", tr("下移"), &MainWindow::soltTabAdvanceSendPopMenueActDown},
        {":/res/recycle.png", tr("清空列表"), &MainWindow::soltTabAdvanceSendPopMenueActClr},
    };
    // Each entry becomes one action, in the order listed, wired to its slot.
    for (const Entry &e : entries) {
        QAction *act = menu->addAction(QIcon(QString::fromLatin1(e.icon)), e.text);
        connect(act, &QAction::triggered, this, e.slot);
    }
    layout->tabAdvSendMenu = menu;

    // soltTabAdvanceSendPopMenue records the cell under the click, and the menu slots read that
    // record.
    connect(table, &QTableWidget::customContextMenuRequested, this, &MainWindow::soltTabAdvanceSendPopMenue);
    connect(table, &QTableWidget::cellDoubleClicked, this, &MainWindow::soltTabAdvanceSendCellDoubleClick);
    connect(table, &QTableWidget::cellChanged, this, &MainWindow::soltTabAdvanceSendCellChange);
    // A check box the user toggles is an edit like any other: without this
    // the next tab switch rebuilt the table from the sender and lost it.
    // (The panel's own row writes block the table's signals.)
    connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Only a change in the index column syncs. The other columns are not user-editable, and
        // the panel's own writes are made with signals blocked.
        if (item && item->column() == ColIndex)
            tabAdvSendParaSync();
    });
    connect(a.start, &QPushButton::clicked, this, &MainWindow::soltTabAdvSendStart);
    connect(a.stop, &QPushButton::clicked, this, &MainWindow::soltTabAdvSendStop);
    connect(a.load, &QPushButton::clicked, this, &MainWindow::soltTabAdvFileLoad);
    connect(a.save, &QPushButton::clicked, this, &MainWindow::soltTabAdvFileSave);
    return true;
}

bool MainWindow::tabAdvFailStopGet() const
{
    // Reports stop-on-failure when the panel is missing, as well as when index 0 is chosen.
    return !layout || !layout->adv.failMode || layout->adv.failMode->currentIndex() == 0;
}

// ---- rows ------------------------------------------------------------------

QStringList MainWindow::tabAdvRowCells(int row, const QUserCanMsg &msg) const
{
    // 0 when languageCode is 0, otherwise 1; it picks the text set for the protocol, format and
    // type cells.
    const int lang = languageCode == 0 ? 0 : 1;
    QStringList cells;
    cells.reserve(ColCount);
    // The first cell is the row's own position, so moving or deleting a row means rewriting the
    // rows whose position changed.
    cells << QString::number(row);
    // List files separate their fields with commas: a comment keeps none.
    QString note = msg.auxText2;
    note.replace(QLatin1Char(','), kWideComma);
    // The format cell comes from remote and the type cell from extended; each nonzero value
    // selects the second text.
    cells << note << msg.idText << getProtocolText(lang, msg.protocol) << getFrameFormatText(lang, msg.remote != 0)
          << getFrameTypeText(lang, msg.extended != 0) << msg.lenText;
    // Whitespace is removed and then regrouped with spaces by insertSeparator, so data typed with
    // any spacing shows one way.
    QString data = noBlanks(msg.dataText);
    insertSeparator(data, QStringLiteral(" "), 2);
    cells << data;
    return cells;
}

// True only when the row count, every check state and every cell text equal what tabAdvRowMsgSet
// would write for list. Any difference makes uiTabAdvSendUpdate rebuild the table.
bool MainWindow::tabAdvListShows(const QVector<QUserCanMsg> &list) const
{
    const QTableWidget *table = layout ? layout->tabAdvSendTable : nullptr;
    if (!table || table->rowCount() != list.size())
        return false;
    for (int row = 0; row < list.size(); ++row) {
        const QUserCanMsg &msg = list.at(row);
        const QTableWidgetItem *index = table->item(row, ColIndex);
        // A row without an index item counts as a mismatch.
        if (!index || (index->checkState() == Qt::Checked) != (msg.rowEnable != 0))
            return false;
        const QStringList cells = tabAdvRowCells(row, msg);
        for (int col = 0; col < ColCount; ++col)
            if (cellText(table, row, col) != cells.at(col))
                return false;
    }
    return true;
}

// Replaces every item of the row with fresh ones. Returns false for a row outside the table, and
// writes nothing in that case.
bool MainWindow::tabAdvRowMsgSet(int row, const QUserCanMsg &msg)
{
    QTableWidget *table = layout ? layout->tabAdvSendTable : nullptr;
    if (!table || row < 0 || row >= table->rowCount())
        return false;
    // The blocker keeps cellChanged and itemChanged quiet until the scope ends, so writing a row
    // never starts a sync partway through.
    const QSignalBlocker quiet(table);
    const QStringList cells = tabAdvRowCells(row, msg);
    auto *index = new QTableWidgetItem(cells.at(ColIndex));
    // The index cell can be checked but not edited, since ItemIsEditable is left out.
    index->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    index->setCheckState(msg.rowEnable ? Qt::Checked : Qt::Unchecked);
    table->setItem(row, ColIndex, index);
    auto *noteItem = new QTableWidgetItem(cells.at(ColNote));
    noteItem->setToolTip(tr("注释中的半角逗号\",\"保存为全角逗号\"，\"(配置文件以逗号分隔字段)"));
    table->setItem(row, ColNote, noteItem);
    for (int col = ColId; col < ColCount; ++col)
        table->setItem(row, col, new QTableWidgetItem(cells.at(col)));
    return true;
}

bool MainWindow::tabAdvRowAppend(const QUserCanMsg &msg)
{
    QTableWidget *table = layout ? layout->tabAdvSendTable : nullptr;
    if (!table)
        return false;
    // The new row goes at the end. insertRow is blocked in its own scope because the blocker in
    // tabAdvRowMsgSet covers only that call.
    const int row = table->rowCount();
    {
        const QSignalBlocker quiet(table);
        table->insertRow(row);
    }
    return tabAdvRowMsgSet(row, msg);
}

// The reverse of tabAdvRowCells: it reads the texts back into msg. The row number cell is not
// read, and a comment keeps its full-width commas.
bool MainWindow::tabAdvRowMsgGet(int row, QUserCanMsg &msg)
{
    QTableWidget *table = layout ? layout->tabAdvSendTable : nullptr;
    if (!table || row < 0 || row >= table->rowCount())
        return false;
    const QTableWidgetItem *index = table->item(row, ColIndex);
    msg.rowEnable = index && index->checkState() == Qt::Checked ? 1 : 0;
    msg.auxText2 = cellText(table, row, ColNote);
    msg.idText = cellText(table, row, ColId);
    msg.lenText = cellText(table, row, ColLen);
    const int protocol = getProtocolFromText(cellText(table, row, ColProtocol));
    // A protocol text that is not recognised, or a value outside 0..2, is read as 0.
    msg.protocol = uint8_t(protocol >= 0 && protocol <= 2 ? protocol : 0);
    msg.remote = isRemoteText(cellText(table, row, ColFormat)) ? 1 : 0;
    msg.extended = isExtendText(cellText(table, row, ColType)) ? 1 : 0;
    msg.dataText = noBlanks(cellText(table, row, ColData));
    // fdFlags is 1 only for protocol 2.
    msg.fdFlags = msg.protocol == 2 ? 1 : 0;
    return true;
}

// ---- panel and task --------------------------------------------------------

void MainWindow::tabAdvSendParaGet(QUserSendTask &task)
{
    // Without the panel, task is left untouched, including its list.
    if (!layout || !layout->adv.failMode)
        return;
    const QUserMainWindowLayout::AdvSend &a = layout->adv;
    // The list is rebuilt from the table rows in order. A row that cannot be read is skipped.
    task.msgList.clear();
    for (int row = 0; row < tabAdvRowCount(); ++row) {
        QUserCanMsg msg;
        if (tabAdvRowMsgGet(row, msg))
            task.msgList.append(msg);
    }
    // The -1 of an empty combo box is clamped to 0.
    task.errorMode = uint32_t(qMax(0, a.failMode->currentIndex()));
    // A field that is no number keeps the channel's value for it (Send and
    // saving the list refuse it with a box first).
    QUserSendTask held;
    // The channel's stored task is read only when a channel is selected. If it cannot be read, a
    // refused field keeps the value task already held.
    const bool had = devAdapter && !curTabDevGet().isEmpty() && devAdapter->advanceSendParaGet(curTabDevGet(), held);
    const AdvNumbers n = advNumbersRead(a.loopCnt->text(), a.period->text(), a.frameInterval->text());
    // Example: loops "abc" gives n.loops -1, so reqSendCnt becomes held.reqSendCnt when had is
    // true, and otherwise stays as it was.
    task.reqSendCnt = n.loops >= 0 ? uint32_t(n.loops) : had ? held.reqSendCnt : task.reqSendCnt;
    task.period = n.period >= 0 ? n.period : had ? held.period : task.period;
    task.frameInterval = n.frameInterval >= 0 ? n.frameInterval : had ? held.frameInterval : task.frameInterval;
}

// All three numbers must pass before task is written. On a refusal only *why is set, to the
// field's message plus its range as "lo-hi", and task stays as it was. failMode is clamped to
// 0..1.
bool MainWindow::advFieldsToTask(const QUserAdvSendFields &f, QUserSendTask *task, QString *why) const
{
    const AdvNumbers n = advNumbersRead(f.loops, f.period, f.frameInterval);
    if (n.refused >= 0) {
        const QString field[] = {tr("[循环次数]:有效范围:"), tr("[每次发送间隔(ms)]:有效范围:"),
                                 tr("[每帧发送间隔(ms)]:有效范围:")};
        *why = field[n.refused]
               + QStringLiteral("%1-%2").arg(kAdvRanges[n.refused].lo).arg(kAdvRanges[n.refused].hi);
        return false;
    }
    task->errorMode = uint32_t(qBound(0, f.failMode, 1));
    task->reqSendCnt = uint32_t(n.loops);
    task->period = n.period;
    task->frameInterval = n.frameInterval;
    return true;
}

// Returns true when the panel is missing, so callers go on.
bool MainWindow::tabAdvSendNumbersCheck()
{
    if (!layout || !layout->adv.failMode)
        return true;
    // The task is scratch: only the check's result and message are used.
    QUserSendTask task;
    QString why;
    if (advFieldsToTask(advFieldsGet(), &task, &why))
        return true;
    logMw(QStringLiteral("错误:高级发送参数无效..."));
    QUserMessageBox::msgWarning(this, tr("错误"), why);
    return false;
}

QUserAdvSendFields MainWindow::advFieldsGet() const
{
    QUserAdvSendFields f;
    // Without the panel the fields keep their default values.
    if (!layout || !layout->adv.failMode)
        return f;
    const QUserMainWindowLayout::AdvSend &a = layout->adv;
    f.failMode = a.failMode->currentIndex();
    f.loops = a.loopCnt->text();
    f.period = a.period->text();
    f.frameInterval = a.frameInterval->text();
    return f;
}

void MainWindow::advFieldsShow(const QUserAdvSendFields &f)
{
    if (!layout || !layout->adv.failMode)
        return;
    QUserMainWindowLayout::AdvSend &a = layout->adv;
    // A failure mode outside 0..1 leaves the combo box as it is.
    if (f.failMode >= 0 && f.failMode <= 1)
        a.failMode->setCurrentIndex(f.failMode);
    fieldshow::show(a.loopCnt, f.loops);
    fieldshow::show(a.period, f.period);
    fieldshow::show(a.frameInterval, f.frameInterval);
}

// Rebuilds the table from task.msgList, shows its numbers, then pushes the panel back into the
// sender, so the sender holds what the panel parsed.
void MainWindow::tabAdvSendParaShow(const QUserSendTask &task)
{
    if (!layout || !layout->adv.failMode)
        return;
    QUserMainWindowLayout::AdvSend &a = layout->adv;
    tabAdvListClear();
    for (const QUserCanMsg &msg : task.msgList)
        tabAdvRowAppend(msg);
    // An errorMode above 1 leaves the combo box unchanged.
    if (task.errorMode <= 1)
        a.failMode->setCurrentIndex(int(task.errorMode));
    a.loopCnt->setText(QString::number(task.reqSendCnt));
    a.period->setText(QString::number(qlonglong(task.period)));
    a.frameInterval->setText(QString::number(qlonglong(task.frameInterval)));
    tabAdvSendParaSync();
}

void MainWindow::tabAdvSendParaSync()
{
    const QString devId = curTabDevGet();
    // Does nothing without a selected channel or an adapter.
    if (devId.isEmpty() || !devAdapter)
        return;
    QUserSendTask task;
    tabAdvSendParaGet(task);
    devAdapter->advanceSendParaSet(devId, task);
}

// Refreshes the panel for the channel of the current tab. The drafts are told first what was typed
// for the channel shown before, so switching channels does not lose it.
void MainWindow::uiTabAdvSendUpdate()
{
    if (!layout || !layout->adv.start)
        return;
    QUserMainWindowLayout::AdvSend &a = layout->adv;
    a.refreshes += 1;
    // What was typed for the channel shown so far stays with it.
    a.drafts.leave(advFieldsGet());
    const QString devId = curTabDevGet();
    // With no channel, only the buttons change; the table and fields keep what they showed.
    if (devId.isEmpty()) {
        for (QPushButton *b : {a.start, a.stop, a.load, a.save})
            b->setEnabled(false);
        return;
    }
    QUserSendTask task;
    // If the sender cannot be read, the buttons keep their earlier state.
    if (!devAdapter || !devAdapter->advanceSendParaGet(devId, task))
        return;
    // Rows already shown stay (a comment being typed in, the selection).
    if (!tabAdvListShows(task.msgList)) {
        tabAdvListClear();
        for (const QUserCanMsg &msg : qAsConst(task.msgList))
            tabAdvRowAppend(msg);
    }
    a.load->setEnabled(true);
    a.save->setEnabled(true);
    // Send and Stop are enabled opposite to each other, following task.running.
    a.start->setEnabled(!task.running);
    a.stop->setEnabled(task.running != 0);
    // The channel's own failure mode and numbers, or what was typed for it
    // and not started: a Send takes the panel as it shows.
    QUserAdvSendFields stored;
    // An errorMode outside 0..1 keeps the combo box's current index.
    stored.failMode = task.errorMode <= 1 ? int(task.errorMode) : a.failMode->currentIndex();
    stored.loops = QString::number(task.reqSendCnt);
    stored.period = QString::number(qlonglong(task.period));
    stored.frameInterval = QString::number(qlonglong(task.frameInterval));
    // drafts.pick chooses between these stored values and what was typed for devId and not
    // started; shownSet then records what the panel now shows for that channel.
    advFieldsShow(a.drafts.pick(devId, stored));
    a.drafts.shownSet(devId, advFieldsGet());
}

bool MainWindow::tabDevSelectCheck()
{
    if (!curTabDevGet().isEmpty())
        return true;
    QUserMessageBox::msgWarning(this, tr("错误"), tr("请先[选择设备]!"));
    return false;
}

// Checks run in order: a channel is selected, at least one row is ticked, then the numbers are
// valid. Each failure shows its own box.
bool MainWindow::tabAdvSendParaCheck()
{
    if (!tabDevSelectCheck())
        return false;
    QTableWidget *table = layout ? layout->tabAdvSendTable : nullptr;
    int checked = 0;
    // With no table the loop never runs, so checked and rows are both 0 and the "list empty" box
    // is shown.
    for (int row = 0; table && row < table->rowCount(); ++row) {
        const QTableWidgetItem *index = table->item(row, ColIndex);
        if (index && index->checkState() == Qt::Checked)
            ++checked;
    }
    if (checked == 0) {
        // Rows are added unticked: a list with rows but none ticked is not
        // empty, and the user needs to know what to do.
        const int rows = table ? table->rowCount() : 0;
        if (rows == 0) {
            logMw(QStringLiteral("错误:发送列表空!!!..."));
            QUserMessageBox::msgWarning(this, tr("错误"), tr("发送列表空!!!"));
        } else {
            logMw(QStringLiteral("错误:发送列表%1行均未勾选!!!...").arg(rows));
            QUserMessageBox::msgWarning(this, tr("错误"),
                                        tr("发送列表中没有勾选的行,请在\"序号\"列勾选要发送的行!!!"));
        }
        return false;
    }
    return tabAdvSendNumbersCheck();
}

// ---- context menu ----------------------------------------------------------

void MainWindow::soltTabAdvanceSendPopMenue(QPoint pos)
{
    if (!layout || !layout->tabAdvSendTable || !layout->tabAdvSendMenu) {
        logMw(QStringLiteral("ERROR: PopMenu Not Ready..."));
        return;
    }
    // indexAt gives an invalid index (row -1) for a click below the last row. It is stored as it
    // is, so Delete, Edit and the moves can test isValid.
    const QModelIndex at = layout->tabAdvSendTable->indexAt(pos);
    QUserMenuIndex &index = layout->tabAdvSendMenuIndex;
    index.row = at.row();
    index.column = at.column();
    index.internalId = at.internalId();
    index.model = at.model();
    // The menu opens at the global cursor position; pos is relative to the table's viewport.
    layout->tabAdvSendMenu->popup(QCursor::pos());
}

void MainWindow::soltTabAdvanceSendPopMenueActAdd()
{
    logMw(QStringLiteral("新增消息..."));
    if (!tabDevSelectCheck()) {
        logMw(QStringLiteral("错误:操作非法..."));
        return;
    }
    const QString devId = curTabDevGet();
    QUserDevChState state;
    if (!devAdapter || !devAdapter->devInfoGet(devId, &state))
        return;
    // Whether the channel has FD enabled picks the default frame offered to the dialog.
    const bool fd = state.fdEnableGet();
    QUserCanMsg msg;
    if (fd) {
        msg.protocol = 2;
        QString data;
        // The bytes i * 0x11 for i from 0 to 15 give 00 11 22 … FF, which is 32 hex digits. The 96
        // zeros added after them bring the total to 128 digits, or 64 bytes.
        for (int i = 0; i < 16; ++i)
            data += QStringLiteral("%1").arg(i * 0x11, 2, 16, QLatin1Char('0')).toUpper();
        data += QString(96, QLatin1Char('0'));
        msg.dataText = data;
    } else {
        msg.protocol = 0;
        msg.dataText = QStringLiteral("11 22 33 44 55 66 77 88");
    }
    msg.idText = QStringLiteral("00000000");
    CanMsgEditDialog dlg(tr("新增"));
    dlg.setMsg(fd, msg);
    // Cancel leaves the table and the sender as they were.
    if (!dlg.execAccepted())
        return;
    dlg.getMsg(msg);
    // A new row always goes at the end, then the whole table is pushed to the sender.
    tabAdvRowAppend(msg);
    tabAdvSendParaSync();
}

void MainWindow::soltTabAdvanceSendPopMenueActCopy()
{
    logMw(QStringLiteral("复制消息..."));
    if (!tabDevSelectCheck()) {
        logMw(QStringLiteral("错误:操作非法..."));
        return;
    }
    QUserCanMsg msg;
    if (!tabAdvMenuRowMsgGet(msg))
        return;
    // The copy goes to the end of the list, not below its source row.
    tabAdvRowAppend(msg);
    tabAdvSendParaSync();
}

void MainWindow::soltTabAdvanceSendPopMenueActDel()
{
    logMw(QStringLiteral("删除消息..."));
    if (!tabDevSelectCheck()) {
        logMw(QStringLiteral("错误:操作非法..."));
        return;
    }
    // The question comes before the row is checked. Saying no returns without syncing.
    if (QUserMessageBox::msgQuestionEx(this, tr("警告"), tr("确定是否删除消息?")) != 1)
        return;
    const QUserMenuIndex &index = layout->tabAdvSendMenuIndex;
    logMw(QStringLiteral("删除处理..ROW:%1").arg(index.row));
    if (!index.isValid())
        return;
    // Rows below the removed one keep their old numbers until they are rewritten. Example:
    // removing row 1 of four rewrites the former rows 2 and 3 as rows 1 and 2. The sync that
    // follows runs whether or not the removal succeeded.
    if (tabAdvRowRemove(index.row)) {
        // The rows below move up: their numbers follow at once.
        for (int row = index.row; row < tabAdvRowCount(); ++row) {
            QUserCanMsg msg;
            if (tabAdvRowMsgGet(row, msg))
                tabAdvRowMsgSet(row, msg);
        }
    }
    tabAdvSendParaSync();
}

void MainWindow::soltTabAdvanceSendPopMenueActEdit()
{
    logMw(QStringLiteral("修改消息..."));
    if (!tabDevSelectCheck()) {
        logMw(QStringLiteral("错误:操作非法..."));
        return;
    }
    const QString devId = curTabDevGet();
    // For this dialog the FD flag comes from the channel's basic send settings, while Add reads it
    // from the device state.
    QUserSendTask basic;
    if (!devAdapter || !devAdapter->basicSendParaGet(devId, basic))
        return;
    const QUserMenuIndex &index = layout->tabAdvSendMenuIndex;
    QUserCanMsg msg;
    if (!index.isValid() || !tabAdvRowMsgGet(index.row, msg))
        return;
    // The row is copied before the dialog runs, because the dialog reads nothing back from the
    // table.
    const int row = index.row;
    CanMsgEditDialog dlg(tr("修改"));
    dlg.setMsg(basic.fdEnable != 0, msg);
    if (!dlg.execAccepted())
        return;
    dlg.getMsg(msg);
    tabAdvRowMsgSet(row, msg);
    tabAdvSendParaSync();
}

void MainWindow::soltTabAdvanceSendPopMenueActUp()
{
    logMw(QStringLiteral("上移消息..."));
    if (!tabDevSelectCheck()) {
        logMw(QStringLiteral("错误:操作非法..."));
        return;
    }
    const QUserMenuIndex &index = layout->tabAdvSendMenuIndex;
    const int r = index.row;
    logMw(QStringLiteral("上移处理..ROW:%1").arg(r));
    // Row 0 cannot move up, and a row at or past the end is ignored.
    if (tabAdvRowCount() <= 1 || !index.isValid() || r == 0 || r >= tabAdvRowCount())
        return;
    QUserCanMsg here, above;
    if (!tabAdvRowMsgGet(r, here) || !tabAdvRowMsgGet(r - 1, above))
        return;
    // The two rows swap by being rewritten. tabAdvRowCells puts the new position into each index
    // cell, so the numbers stay in order.
    tabAdvRowMsgSet(r - 1, here);
    tabAdvRowMsgSet(r, above);
    tabAdvSendParaSync();
}

void MainWindow::soltTabAdvanceSendPopMenueActDown()
{
    logMw(QStringLiteral("下移消息..."));
    if (!tabDevSelectCheck()) {
        logMw(QStringLiteral("错误:操作非法..."));
        return;
    }
    const QUserMenuIndex &index = layout->tabAdvSendMenuIndex;
    const int r = index.row;
    logMw(QStringLiteral("下移处理..ROW:%1").arg(r));
    // The last row cannot move down.
    if (tabAdvRowCount() <= 1 || !index.isValid() || r + 1 >= tabAdvRowCount())
        return;
    QUserCanMsg here, below;
    if (!tabAdvRowMsgGet(r, here) || !tabAdvRowMsgGet(r + 1, below))
        return;
    tabAdvRowMsgSet(r + 1, here);
    tabAdvRowMsgSet(r, below);
    tabAdvSendParaSync();
}

void MainWindow::soltTabAdvanceSendPopMenueActClr()
{
    if (!tabDevSelectCheck())
        return;
    if (QUserMessageBox::msgQuestionEx(this, tr("警告"), tr("确定是否清空消息?")) != 1)
        return;
    logMw(QStringLiteral("清空消息..."));
    // The table is emptied and the empty list is then pushed to the sender.
    tabAdvListClear();
    tabAdvSendParaSync();
}

void MainWindow::soltTabAdvanceSendCellDoubleClick(int row, int column)
{
    QTableWidget *table = layout ? layout->tabAdvSendTable : nullptr;
    if (!table)
        return;
    // A double click in the data column only fits the row's height to its text.
    if (column == ColData) {
        table->resizeRowToContents(row);
        return;
    }
    const QString devId = curTabDevGet();
    if (devId.isEmpty() || !devAdapter)
        return;
    QUserCanMsg msg;
    // Any other column sends that row once, at once, tagged MsgTagAdvanceSend, whether or not its
    // box is ticked.
    if (!tabAdvRowMsgGet(row, msg))
        return;
    msg.status = MsgTagAdvanceSend;
    devAdapter->devSendMsg(devId, msg);
}

// ---- start, stop, files ----------------------------------------------------

void MainWindow::soltTabAdvSendStart()
{
    if (!tabDevSelectCheck())
        return;
    const QString devId = curTabDevGet();
    // The channel is checked before the list and numbers, so each failure shows only its own box.
    if (!sendChannelCheck(devId) || !tabAdvSendParaCheck())
        return;
    QUserSendTask task;
    // The task is read from the panel, not from the sender, so what is on screen is what starts.
    tabAdvSendParaGet(task);
    // The fields are the channel's settings now.
    layout->adv.drafts.started(devId, advFieldsGet());
    // A channel without its senders takes no start either.
    if (!devAdapter->advanceSendStart(devId, task))
        sendChannelRefused(devId);
}

void MainWindow::soltTabAdvSendStop()
{
    // Does nothing without a channel or an adapter.
    const QString devId = curTabDevGet();
    if (!devId.isEmpty() && devAdapter)
        devAdapter->advanceSendStop(devId);
}

void MainWindow::soltTabAdvFileSave()
{
    logMw(QStringLiteral("保存高级发送配置文件..."));
    // An empty list is refused before the channel is even checked.
    if (tabAdvRowCount() == 0) {
        logMw(QStringLiteral("错误:发送列表空..."));
        QUserMessageBox::msgWarning(this, tr("提示"), tr("发送列表空!"));
        return;
    }
    const QString devId = curTabDevGet();
    if (devId.isEmpty() || !devAdapter || !tabAdvSendNumbersCheck())
        return;
    QUserSendTask task;
    tabAdvSendParaGet(task);
    // The panel is pushed into the sender before the file dialog, so the file holds what the table
    // shows.
    devAdapter->advanceSendParaSet(devId, task);
    const QString path = QUserPrompt::instance()->getSaveFileName(this, tr("另存为"), QStringLiteral("../"),
                                                                   QStringLiteral("txt(*.txt)"), nullptr);
    if (path.isEmpty())
        return;
    // Success shows a confirmation box; a failure shows the path's save-failure text.
    if (devAdapter->advanceSendCfgSave(devId, path))
        QUserMessageBox::msgCheck(this, tr("提示"), tr("保存成功!"));
    else
        QUserMessageBox::msgWarning(this, tr("错误"),
                                    QUserFileSave::failedSaveText(path));
}

void MainWindow::soltTabAdvFileLoad()
{
    logMw(QStringLiteral("加载高级发送配置文件..."));
    const QString devId = curTabDevGet();
    if (devId.isEmpty() || !devAdapter)
        return;
    const QString path = QUserPrompt::instance()->getOpenFileName(this, tr("加载配置"), QString(),
                                                                   QStringLiteral("txt(*.txt)"), nullptr);
    if (path.isEmpty())
        return;
    // A failed load returns with no box and the table unchanged.
    if (!devAdapter->advanceSendCfgLoad(devId, path))
        return;
    QUserSendTask task;
    // tabAdvSendParaShow rebuilds the table and syncs it back. uiTabAdvSendUpdate then sets the
    // buttons and fields for the channel.
    if (devAdapter->advanceSendParaGet(devId, task))
        tabAdvSendParaShow(task);
    uiTabAdvSendUpdate();
    // Entries the editor would never have let through stay out of the list;
    // the user learns which lines they were.
    QUserDeviceSendMachine *machine = devAdapter->sendMachine(devId);
    // With no send machine or no advanced sender, the refused list is empty and no box is shown.
    const QList<QUserAdvanceSend::Refused> refused =
        machine && machine->advanceSender() ? machine->advanceSender()->loadRefusedGet()
                                            : QList<QUserAdvanceSend::Refused>();
    if (refused.isEmpty())
        return;
    QStringList lines;
    for (const QUserAdvanceSend::Refused &r : refused)
        lines << tr("第%1行: %2").arg(r.line).arg(r.reason);
    QUserMessageBox::msgWarning(this, tr("错误"), tr("以下条目无效,未加载:") + QStringLiteral("\n") + lines.join(QStringLiteral("\n")));
}
