// The DBC send window's three lists (file message tree, send list, signal
// list), their menus and dialogs, DBC loading into the tree and the send
// projects.
#include "core/QUserTypedNumber.h"
#include "dbc/DbcFilterRow.h"
#include "dbc/QUserMainWindowDBCSend.h"

#include <QAction>
#include <QCursor>
#include <QDataStream>
#include <QDebug>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableWidgetItem>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <cstring>

#include "core/QUserCanMsg.h"
#include "core/QUserFileSave.h"
#include "dbc/DbcEncodingChoice.h"
#include "dbc/DbcEncodingStatus.h"
#include "dbc/DbcMsgTreeBuilder.h"
#include "dbc/DbcPrjFile.h"
#include "dbc/DbcRecord.h"
#include "dbc/DbcSignalPage.h"
#include "dbc/QKemsigLib.h"
#include "widgets/QUserDlgInfo.h"
#include "widgets/QUserPrompt.h"
#include "widgets/QUserTableWidget.h"
#include "widgets/QUserTreeWidget.h"

namespace {

// Every log line goes to qDebug with the class name and ">" in front; noquote() prints the text
// without quotes or escaping.
void logLine(const QString &text) { qDebug().noquote() << "QUserMainWindowDBCSend" << ">" << text; }

// Colours for the two value cells of the signal list. sigValueCellsWrite paints a cell kRed when
// its value is out of range or invalid, and kBlack otherwise.
const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);

// Shared set-up for the send list and the signal list: one column per header, centred header
// texts, columns the user can resize, the last column stretched, and whole-row selection. Sorting
// stays off because the code takes table row i to be sendMsgList[i] or vSignals[i]; a sorted table
// would make edits and sends hit the wrong entry.
void tableSetup(QUserTableWidget *t, const QStringList &headers)
{
    t->setColumnCount(headers.size());
    t->setHorizontalHeaderLabels(headers);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setAlternatingRowColors(true);
    t->setSortingEnabled(false);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// No column narrower than its header's text ("物理值(双击编辑)" was cut
// to "sical (double-cl" in English). Called once the table is in the
// window, whose font the header takes.
void headersWhole(QTableWidget *t)
{
    // The header is polished first so that its style and font are final before any text is
    // measured.
    QHeaderView *h = t->horizontalHeader();
    h->ensurePolished();
    // Both header margins plus 4 spare pixels. With a margin metric of 4, a header needs its text
    // width plus 12.
    const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 4;
    for (int i = 0; i < h->count(); ++i) {
        const QTableWidgetItem *item = t->horizontalHeaderItem(i);
        // A column without a header item needs 0 and is never resized.
        const int need = item ? h->fontMetrics().horizontalAdvance(item->text()) + margin : 0;
        // Sections only grow here; a column that is already wider than its header keeps its width.
        if (h->sectionSize(i) < need)
            h->resizeSection(i, need);
    }
}

// Columns sized to their contents, the last one still taking the rest of
// the width (sizing to contents leaves it at its own size otherwise).
void columnsFit(QTableWidget *t)
{
    t->resizeColumnsToContents();
    // Setting the flag to true while it is already true does nothing. Clearing it first makes the
    // header stretch the last section again after the resize.
    t->horizontalHeader()->setStretchLastSection(false);
    t->horizontalHeader()->setStretchLastSection(true);
}

// Selectable and enabled but not editable. The signal table's double-click trigger therefore opens
// an editor only on the raw and physical cells, which sigValueCellsWrite creates with the default,
// editable flags.
QTableWidgetItem *fixedItem(const QString &text)
{
    auto *it = new QTableWidgetItem(text);
    it->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return it;
}

// 'g' with 16 significant digits drops trailing zeros and switches to exponent form for large
// values: 0.1 shows as "0.1" and 1e20 as "1e+20".
QString g16(double v) { return QString::number(v, 'g', 16); }

bool physInRange(const QUserDbcSignal &s) { return s.isPhysicalInRange(); }

// A raw value typed as hexadecimal (read by the one reader of typed
// numbers): a field of the signal's width reads as that field (FF of a
// signed 8-bit signal is -1); a value wider than the field keeps its number
// and shows up as out of range.
qint64 rawFromTyped(const QUserDbcSignal &s, quint64 v)
{
    // The nLen < 64 guard keeps the shift defined. On a signed 8-bit signal, 1FF gives 0x1FF >> 8
    // == 1, so it is not sign-extended: it stays 511 and shows as out of range. Unsigned signals
    // always take the value as typed.
    if (s.isSigned && s.nLen >= 1 && s.nLen < 64 && (v >> s.nLen) == 0)
        return DbcSignalRecord::rawFromLib(true, s.nLen, v);
    return qint64(v);
}

// A whole number typed as the physical value of an integer signal with
// factor 1 and offset 0 is its raw value exactly: through a double, a
// 64-bit value above 2^53 would go out rounded.
bool exactRawFromText(const QUserDbcSignal &s, const QString &text, qint64 &raw)
{
    // Any other signal (non-integer type, scaled or offset) returns false and gets its raw value
    // from kemsig's calcRawValue instead.
    if (s.valType != KDBC_VALTYPE_INTEGER || s.nFactor != 1.0 || s.nOffset != 0.0)
        return false;
    int64_t v = 0;
    // An unsigned signal refuses a negative whole number here, so such a text falls through to the
    // plain-digits parse below or, failing that, to calcRawValue.
    if (typednumber::readWhole(text, &v) && (s.isSigned || v >= 0)) {
        raw = v;
        return true;
    }
    // A signed signal gets no second try: a text that readWhole refused goes through kemsig.
    if (s.isSigned)
        return false;
    // An unsigned value above the signed range, in plain digits.
    bool ok = false;
    // Base 10 only. The result is stored with its 64 bits unchanged, so 2^64−1 on an unsigned
    // 64-bit signal is held as -1 in nRawValue.
    const quint64 u = text.trimmed().toULongLong(&ok, 10);
    if (ok)
        raw = qint64(u);
    return ok;
}

// Runs a modal info dialog with the given rows. An empty icon path gives the dialog without an
// icon, as used for a double-click on a tree signal. The dialog's result is returned, but the
// callers here ignore it.
int infoShow(const QString &title, const QString &icon, const QList<QStringList> &rows)
{
    QUserDlgInfo dlg;
    if (icon.isEmpty())
        dlg.dlgInit(title);
    else
        dlg.dlgInitIcon(title, icon);
    dlg.infoSet(rows);
    return dlg.dlgExec();
}

// The icon shared by every attribute and data-info dialog of this window.
const char *kInfoIcon = ":/res/msg_icon_info.png";

} // namespace

// ---- layout -------------------------------------------------------------------------

void QUserMainWindowDBCSend::windowLayout()
{
    // Left pane: the file's messages.
    QWidget *left = new QWidget;
    // The left pane's layout has no margins, so the tree sits flush with the splitter.
    QVBoxLayout *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *treeLabel = new QLabel(tr("DBC文件消息总表:"));
    treeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    leftLayout->addWidget(treeLabel);
    // DbcFilterRow::add puts the filter label and line edit into leftLayout and returns the edit.
    // Its textChanged is connected to slotDbcMsgFliterChange below.
    fliterEdit = DbcFilterRow::add(leftLayout, tr("过滤条件:"), tr("输入消息名称或ID(10进制)"));
    // The tree is only a drag source. A message item dragged onto the send list arrives in
    // slotMsgTabDropEvent, which takes the message name from the first word of the dragged text.
    treeWidget->setDragDropMode(QAbstractItemView::DragDrop);
    treeWidget->setDragEnabled(true);
    // Nothing can be dropped back into the tree, so its items keep the order the builder made.
    treeWidget->setAcceptDrops(false);
    treeWidget->setDropIndicatorShown(true);
    treeWidget->setDragDropOverwriteMode(true);
    treeWidget->setFrameShape(QFrame::NoFrame);
    treeWidget->setHeaderHidden(true);
    treeWidget->setColumnCount(1);
    // A right click emits customContextMenuRequested, which is connected to
    // soltFileMsgTreeWidgetPopMenue below.
    treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    leftLayout->addWidget(treeWidget);

    // Right pane, top: the send list.
    QWidget *top = new QWidget;
    QVBoxLayout *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(new QLabel(tr("消息发送列表:")));
    tableSetup(msgTable, {tr("序号"), tr("消息名称"), tr("消息ID"), tr("长度"), tr("数据"), tr("发送"), tr("注释")});
    // The send list only receives drops. QUserTableWidget reports each drop through userDropEvent
    // with its text and html.
    msgTable->setDragDropMode(QAbstractItemView::DropOnly);
    msgTable->setDragEnabled(false);
    msgTable->setAcceptDrops(true);
    msgTable->setDropIndicatorShown(false);
    // Send-list cells are never edited in place. A double-click on the name or data column opens
    // an info dialog instead.
    msgTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    msgTable->setContextMenuPolicy(Qt::CustomContextMenu);
    topLayout->addWidget(msgTable);

    // Right pane, bottom: the signals of the current send-list message.
    QWidget *bottom = new QWidget;
    QVBoxLayout *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(new QLabel(tr("信号信息:")));
    tableSetup(sigTable, {tr("序号"), tr("信号名称"), tr("原始值(十六进制)"), tr("物理值(双击编辑)"), tr("单位"),
                          tr("最小值"), tr("最大值")});
    sigTable->setDragDropMode(QAbstractItemView::NoDragDrop);
    sigTable->setDragEnabled(false);
    sigTable->setAcceptDrops(false);
    // Signal cells edit on double-click. The cellDoubleClicked connection below records which cell
    // that was, so cellChanged can tell the user's edit from the program's own writes.
    sigTable->setEditTriggers(QAbstractItemView::DoubleClicked);
    bottomLayout->addWidget(sigTable);

    // The send list goes above the signal list; the file tree is on the left of the root splitter.
    splitterRight = new QSplitter(Qt::Vertical);
    splitterRight->addWidget(top);
    splitterRight->addWidget(bottom);
    splitterRoot = new QSplitter(Qt::Horizontal);
    splitterRoot->addWidget(left);
    splitterRoot->addWidget(splitterRight);
    // A saved splitter state is used when one is held and restores; otherwise the default split
    // gives the signal list twice the height of the send list (1:2).
    if (spliteRightRate.isEmpty() || !splitterRight->restoreState(spliteRightRate)) {
        splitterRight->setStretchFactor(0, 1);
        splitterRight->setStretchFactor(1, 2);
    }
    // Default width split between the tree and the right pane: 3:10.
    if (spliteRootRate.isEmpty() || !splitterRoot->restoreState(spliteRootRate)) {
        splitterRoot->setStretchFactor(0, 3);
        splitterRoot->setStretchFactor(1, 10);
    }
    // Never narrower than the empty tree's text (fileMsgTreeUpdate's).
    left->setMinimumWidth(treeWidget->topLevelTextWidth(tr("列表空!请先导入DBC文件!"), QFont(QStringLiteral("Calibri"), 10)));
    // Both splitters are registered with settingPicks under these keys. Per settingPicks' rule,
    // only settings the user changed are stored.
    settingPicks.watchSplitter(splitterRoot, QStringLiteral("dbcSendSpliteRootRate"));
    settingPicks.watchSplitter(splitterRight, QStringLiteral("dbcSendSpliteRightRate"));
    // The splitter is put into the window here, before headersWhole runs, so the headers are
    // measured in the window's font.
    ui->horizontalLayout_content->addWidget(splitterRoot);
    headersWhole(msgTable);
    headersWhole(sigTable);

    // Pop-up menus.
    treePopMenu = new QMenu(this);
    QAction *a = treePopMenu->addAction(QIcon(QStringLiteral(":/res/branch_open.png")), tr("添加到发送列表"));
    connect(a, &QAction::triggered, this, &QUserMainWindowDBCSend::soltFileMsgTreeWidgetPopMenueActAdd);
    a = treePopMenu->addAction(QIcon(QStringLiteral(":/res/branch_open.png")), tr("添加所有消息到发送列表"));
    connect(a, &QAction::triggered, this, &QUserMainWindowDBCSend::soltFileMsgTreeWidgetPopMenueActAddAll);
    a = treePopMenu->addAction(QIcon(QStringLiteral(":/res/trash.png")), tr("删除所有消息"));
    connect(a, &QAction::triggered, this, &QUserMainWindowDBCSend::soltFileMsgTreeWidgetPopMenueActClr);
    a = treePopMenu->addAction(QIcon(QString::fromLatin1(kInfoIcon)), tr("属性"));
    connect(a, &QAction::triggered, this, &QUserMainWindowDBCSend::soltFileMsgTreeWidgetPopMenueActAttribute);

    msgPopMenu = new QMenu(this);
    a = msgPopMenu->addAction(QIcon(QStringLiteral(":/res/upArrowGreen.png")), tr("上移一行"));
    connect(a, &QAction::triggered, this, &QUserMainWindowDBCSend::soltMsgListPopMenueActUp);
    a = msgPopMenu->addAction(QIcon(QStringLiteral(":/res/downArrowGreen.png")), tr("下移一行"));
    connect(a, &QAction::triggered, this, &QUserMainWindowDBCSend::soltMsgListPopMenueActDown);
    a = msgPopMenu->addAction(QIcon(QStringLiteral(":/res/errRed.png")), tr("删除当前行"));
    connect(a, &QAction::triggered, this, &QUserMainWindowDBCSend::soltMsgListPopMenueActDel);
    a = msgPopMenu->addAction(QIcon(QStringLiteral(":/res/trash.png")), tr("清空表格"));
    connect(a, &QAction::triggered, this, &QUserMainWindowDBCSend::soltMsgListPopMenueActClr);

    // Connections.
    connect(treeWidget, &QWidget::customContextMenuRequested, this,
            &QUserMainWindowDBCSend::soltFileMsgTreeWidgetPopMenue);
    connect(treeWidget, &QTreeWidget::itemDoubleClicked, this,
            &QUserMainWindowDBCSend::soltFileMsgTreeWidgetItemDoubleClick);
    // Drops onto the send list go through the same add path as the tree menu's add action.
    connect(msgTable, &QUserTableWidget::userDropEvent, this, &QUserMainWindowDBCSend::slotMsgTabDropEvent);
    connect(msgTable, &QWidget::customContextMenuRequested, this, &QUserMainWindowDBCSend::soltMsgListPopMenue);
    connect(msgTable, &QAbstractItemView::clicked, this, &QUserMainWindowDBCSend::soltMsgListItemClick);
    connect(msgTable, &QAbstractItemView::doubleClicked, this, &QUserMainWindowDBCSend::soltMsgListItemDoubleClick);
    // Any change of the selected send-list row refreshes the signal list, including selections set
    // by code such as setCurrentCell after a move.
    connect(msgTable, &QTableWidget::itemSelectionChanged, this, &QUserMainWindowDBCSend::soltMsgListItemSelChanged);
    connect(fliterEdit, &QLineEdit::textChanged, this, &QUserMainWindowDBCSend::slotDbcMsgFliterChange);
    connect(sigTable, &QAbstractItemView::doubleClicked, this, &QUserMainWindowDBCSend::soltSigListItemDoubleClick);
    // cellDoubleClicked fires before the editor commits, so editRow and editColumn are set before
    // the matching cellChanged arrives.
    connect(sigTable, &QTableWidget::cellDoubleClicked, this, &QUserMainWindowDBCSend::soltSigListCellDoubleClicked);
    connect(sigTable, &QTableWidget::cellChanged, this, &QUserMainWindowDBCSend::soltSigListCellChanged);
    connect(ui->actLoadDbc, &QAction::triggered, this, &QUserMainWindowDBCSend::slotDbcFileLoad);
    connect(ui->actOpen, &QAction::triggered, this, &QUserMainWindowDBCSend::slotDbcPrjLoad);
    connect(ui->actSave, &QAction::triggered, this, &QUserMainWindowDBCSend::slotDbcPrjSave);
    connect(ui->actSet, &QAction::triggered, this, &QUserMainWindowDBCSend::slotDbcSetting);
    connect(ui->actHelp, &QAction::triggered, this, &QUserMainWindowDBCSend::slotDbcHelp);
}

// Returns the first space-separated word. "  Msg1  extra" gives "Msg1". An empty or all-blank text
// gives an empty string, which sendListMsgAdd answers with AddMissing.
QString QUserMainWindowDBCSend::nameOf(const QString &itemText)
{
    return itemText.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
}

// ---- the file message tree ------------------------------------------------------------

bool QUserMainWindowDBCSend::dbcMsgFliterMatch(const QUserDbcMsg &msg) const
{
    // Builds the filter from the stored text on each call. A single match therefore costs one
    // parse of the filter text.
    return fileMsgFilter(fliterText)(msg);
}

std::function<bool(const QUserDbcMsg &)> QUserMainWindowDBCSend::fileMsgFilter(const QString &filter)
{
    // The filter text is read once, not once per message.
    if (filter.isEmpty())
        return [](const QUserDbcMsg &) { return true; };
    // The parsed value is discarded; only whether the text is a decimal integer matters.
    bool isNumber = false;
    filter.toLongLong(&isNumber, 10);
    // A numeric filter matches the decimal ID as a substring: "25" matches IDs 25, 256 and 1025.
    // Any other text matches the message name case-insensitively.
    if (isNumber)
        return [filter](const QUserDbcMsg &m) { return QString::number(m.nID).contains(filter, Qt::CaseSensitive); };
    return [filter](const QUserDbcMsg &m) { return m.strName.contains(filter, Qt::CaseInsensitive); };
}

void QUserMainWindowDBCSend::fileMsgTreeUpdate()
{
    // Before windowLayout and the builder exist, there is nothing to fill.
    if (!treeWidget || !treeBuilder)
        return;
    // A large file's items are made in steps: the window answers meanwhile.
    treeBuilder->reset(fileMsgList, fileMsgFilter(fliterText), tr("列表空!请先导入DBC文件!"));
}

void QUserMainWindowDBCSend::slotDbcMsgFliterChange(const QString &text)
{
    // The text is kept so that the tree rebuild after a later load applies the same filter.
    fliterText = text;
    // The items made stay; only which of them show changes.
    if (treeBuilder)
        treeBuilder->filter(fileMsgFilter(fliterText));
}

// Linear search by exact, case-sensitive name; the first match is copied into out. out is left
// untouched when the name is not found.
bool QUserMainWindowDBCSend::fileMsgFind(const QString &name, QUserDbcMsg &out) const
{
    for (const QUserDbcMsg &m : fileMsgList) {
        if (m.strName == name) {
            out = m;
            return true;
        }
    }
    return false;
}

// The requested position is ignored; the menu opens at the mouse cursor.
void QUserMainWindowDBCSend::soltFileMsgTreeWidgetPopMenue(const QPoint &)
{
    if (!treeWidget || !treePopMenu) {
        logLine(QStringLiteral("ERROR: PopMenu Not Ready..."));
        return;
    }
    // Not exec(): a pop-up that returns at once, whose actions reach the
    // slots on their own.
    treePopMenu->popup(QCursor::pos());
}

void QUserMainWindowDBCSend::soltFileMsgTreeWidgetPopMenueActAdd()
{
    logLine(QStringLiteral("添加消息到发送列表..."));
    if (fileMsgList.isEmpty()) {
        logLine(QStringLiteral("ERROR:Msg List Is Empty..."));
        return;
    }
    QTreeWidgetItem *item = treeWidget ? treeWidget->currentItem() : nullptr;
    if (!item)
        return;
    // A signal item's parent is its message, so adding from a signal adds the whole message.
    const QString text = item->parent() ? item->parent()->text(0) : item->text(0);
    const int r = sendListMsgAdd(nameOf(text));
    if (r == AddExists)
        QUserMessageBox::msgWarning(this, tr("提示"), tr("消息已存在!!!"));
    else if (r == AddMissing)
        QUserMessageBox::msgWarning(this, tr("提示"), tr("消息不存在!!!"));
}

void QUserMainWindowDBCSend::soltFileMsgTreeWidgetPopMenueActAddAll()
{
    logLine(QStringLiteral("添加DBC文件所有信号到发送列表..."));
    // msgQuestionEx returns 1 for the confirming answer; any other answer cancels.
    if (QUserMessageBox::msgQuestionEx(this, tr("提示"), tr("是否添加所有信号?")) != 1)
        return;
    if (fileMsgList.isEmpty()) {
        logLine(QStringLiteral("ERROR:Msg List Is Empty..."));
        return;
    }
    const QVector<QUserDbcMsg> all = fileMsgList;
    // Messages already in the send list are skipped silently (AddExists is ignored), and each one
    // added gets its own table row.
    for (const QUserDbcMsg &m : all)
        sendListMsgAdd(m.strName);
    msgBox.tipSuccess(this, tr("操作完成!"), 500);
}

void QUserMainWindowDBCSend::soltFileMsgTreeWidgetPopMenueActClr()
{
    logLine(QStringLiteral("清空DBC文件信号列表..."));
    if (QUserMessageBox::msgQuestionEx(this, tr("警告"), tr("是否删除所有信号?")) != 1)
        return;
    // Only the file's message list and the tree are cleared. Send-list entries are copies and stay
    // sendable, but no message can be added by name until a file is loaded again.
    fileMsgList.clear();
    fileMsgTreeUpdate();
}

void QUserMainWindowDBCSend::soltFileMsgTreeWidgetPopMenueActAttribute()
{
    if (fileMsgList.isEmpty()) {
        logLine(QStringLiteral("ERROR:Msg List Is Empty..."));
        return;
    }
    QTreeWidgetItem *item = treeWidget ? treeWidget->currentItem() : nullptr;
    if (!item)
        return;
    QUserDbcMsg m;
    QList<QStringList> rows;
    // A child item is a signal. Its message is looked up through the parent's text and the signal
    // by its exact name; the copy gets msgId and msgName so the dialog can name its message.
    if (item->parent()) {
        const QString sigName = item->text(0);
        if (fileMsgFind(nameOf(item->parent()->text(0)), m)) {
            for (const QUserDbcSignal &s : m.vSignals) {
                if (s.strName != sigName)
                    continue;
                QUserDbcSignal sig = s;
                sig.msgId = m.nID;
                sig.msgName = m.strName;
                sig.infoRows(rows);
                infoShow(sigName + tr(" 属性"), QString::fromLatin1(kInfoIcon), rows);
                return;
            }
        }
        logLine(QStringLiteral("ERROR:Signal Not Find..."));
        return;
    }
    if (!fileMsgFind(nameOf(item->text(0)), m)) {
        logLine(QStringLiteral("ERROR:Msg Not Find..."));
        return;
    }
    m.infoRows(rows);
    infoShow(m.strName + tr(" 属性"), QString::fromLatin1(kInfoIcon), rows);
}

void QUserMainWindowDBCSend::soltFileMsgTreeWidgetItemDoubleClick(QTreeWidgetItem *item, int column)
{
    // Only signal items (those with a parent) in column 0 react; a double-click on a message item
    // does nothing.
    if (!item || column != 0 || !item->parent() || fileMsgList.isEmpty())
        return;
    const QString sigName = item->text(0);
    QUserDbcMsg m;
    if (fileMsgFind(nameOf(item->parent()->text(0)), m)) {
        for (const QUserDbcSignal &s : m.vSignals) {
            if (s.strName != sigName)
                continue;
            QUserDbcSignal sig = s;
            sig.msgId = m.nID;
            sig.msgName = m.strName;
            QList<QStringList> rows;
            sig.infoRows(rows);
            // The same signal rows as the attribute action, but with the signal name alone as
            // title and no icon.
            infoShow(sigName, QString(), rows);
            return;
        }
    }
    logLine(QStringLiteral("ERROR:Signal Not Find..."));
}

// ---- the send list --------------------------------------------------------------------

int QUserMainWindowDBCSend::sendListMsgAdd(const QString &name)
{
    // The name is the key of both lists: an empty name can match no message.
    if (name.isEmpty())
        return AddMissing;
    // At most one send-list row per message name.
    for (const QUserDbcMsg &m : sendMsgList) {
        if (m.strName == name)
            return AddExists;
    }
    QUserDbcMsg m;
    if (!fileMsgFind(name, m))
        return AddMissing;
    // The list and the table grow together, and the new row index equals rowCount. Table row i
    // thus stays sendMsgList[i], which the send button, the signal list and the moves rely on.
    sendMsgList.append(m);
    const int row = msgTable->rowCount();
    msgTable->insertRow(row);
    sendListRowWrite(row, m);
    return AddOk;
}

void QUserMainWindowDBCSend::slotMsgTabDropEvent(const QString &text, const QString &html)
{
    const QString name = nameOf(!text.isEmpty() ? text : html);
    const int r = sendListMsgAdd(name);
    if (r == AddExists)
        QUserMessageBox::msgWarning(this, tr("提示"), tr("消息已存在!!!"));
    else if (r == AddMissing)
        QUserMessageBox::msgWarning(this, tr("提示"), tr("消息不存在!!!"));
}

void QUserMainWindowDBCSend::sendListRowWrite(int row, const QUserDbcMsg &m)
{
    // Rows are numbered from 0.
    msgTable->setItem(row, MsgColIndex, new QTableWidgetItem(QString::number(row)));
    msgTable->setItem(row, MsgColName, new QTableWidgetItem(m.strName));
    // Bits above bit 28 are dropped for display: 0x9CFEF100 shows as 0x1CFEF100.
    msgTable->setItem(row, MsgColId, new QTableWidgetItem(QString::asprintf("0x%X", m.nID & 0x1FFFFFFFu)));
    msgTable->setItem(row, MsgColLen, new QTableWidgetItem(QString::number(m.nSize)));
    // The data column shows no bytes. Double-clicking it encodes the message and shows the frame
    // in a dialog.
    msgTable->setItem(row, MsgColData, new QTableWidgetItem(tr("双击查看数据")));
    // The button sits in a container widget so that the layout can give it 5-pixel margins inside
    // the cell.
    QWidget *cell = new QWidget;
    QHBoxLayout *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(5, 5, 5, 5);
    QPushButton *btn = new QPushButton(tr("发送"));
    btn->setObjectName(QStringLiteral("btnSend"));
    // The button knows its row: it sends that row's message, whichever row
    // is current.
    btn->setProperty("sendRow", row);
    layout->addWidget(btn);
    // Every send button reaches the same slot, which tells them apart by sendRow.
    connect(btn, &QPushButton::clicked, this, &QUserMainWindowDBCSend::soltMsgListItemBtnSendClick);
    msgTable->setCellWidget(row, MsgColSend, cell);
    msgTable->setItem(row, MsgColComment, new QTableWidgetItem(m.strComment));
}

void QUserMainWindowDBCSend::sendListTableUpdate()
{
    // The whole table is rebuilt from sendMsgList. Setting the row count to 0 also drops the old
    // rows' send buttons.
    msgTable->clearContents();
    msgTable->setRowCount(0);
    for (int i = 0; i < sendMsgList.size(); ++i) {
        msgTable->insertRow(i);
        sendListRowWrite(i, sendMsgList.at(i));
    }
    columnsFit(msgTable);
    // The current row may now hold another message, so the signal list and curMsgRow are worked
    // out again.
    sigListUpdate();
}

void QUserMainWindowDBCSend::sendListClear()
{
    sendMsgList.clear();
    msgTable->clearContents();
    msgTable->setRowCount(0);
    curMsgRow = -1;
    // Raised so that cellChanged from the clearing is never taken as a user edit.
    sigListWriting = true;
    sigTable->clearContents();
    sigTable->setRowCount(0);
    sigListWriting = false;
}

// A persistent index follows its row while the model moves rows, and becomes invalid when that row
// is removed.
void QUserMainWindowDBCSend::setSendListPopIndex(const QModelIndex &index) { msgPopIndex = index; }

void QUserMainWindowDBCSend::soltMsgListPopMenue(const QPoint &pos)
{
    if (!msgTable || !msgPopMenu) {
        logLine(QStringLiteral("ERROR: Listen Sig List PopMenu Not Ready..."));
        return;
    }
    // No menu on an empty send list.
    if (msgTable->rowCount() == 0)
        return;
    // A click below the last row gives an invalid index. Up, down and delete then see row -1 and
    // do nothing.
    msgPopIndex = msgTable->indexAt(pos);
    msgPopMenu->popup(QCursor::pos());
}

void QUserMainWindowDBCSend::soltMsgListPopMenueActUp()
{
    const int n = sendMsgList.size();
    const int r = msgPopIndex.isValid() ? msgPopIndex.row() : -1;
    // Moving up needs r from 1 to n−1. With n=3 and r=2, rows 2 and 1 swap and row 1 becomes
    // current, whose selection change shows the moved message's signals.
    if (n < 2 || r <= 0 || r >= n)
        return;
    sendMsgList.swapItemsAt(r, r - 1);
    sendListTableUpdate();
    msgTable->setCurrentCell(r - 1, MsgColName);
}

void QUserMainWindowDBCSend::soltMsgListPopMenueActDown()
{
    const int n = sendMsgList.size();
    const int r = msgPopIndex.isValid() ? msgPopIndex.row() : -1;
    // Moving down needs r from 0 to n−2; for n=3 that is rows 0 and 1.
    if (n < 2 || r < 0 || r + 1 >= n)
        return;
    sendMsgList.swapItemsAt(r, r + 1);
    sendListTableUpdate();
    msgTable->setCurrentCell(r + 1, MsgColName);
}

void QUserMainWindowDBCSend::soltMsgListPopMenueActDel()
{
    const int r = msgPopIndex.isValid() ? msgPopIndex.row() : -1;
    if (r < 0 || r >= sendMsgList.size())
        return;
    // Deletion asks first. The rebuild then renumbers the remaining rows and their send buttons.
    if (QUserMessageBox::msgQuestionEx(this, tr("警告"), tr("是否删除该消息?")) != 1)
        return;
    sendMsgList.removeAt(r);
    sendListTableUpdate();
}

void QUserMainWindowDBCSend::soltMsgListPopMenueActClr()
{
    // An empty list is left alone without asking.
    if (sendMsgList.isEmpty())
        return;
    if (QUserMessageBox::msgQuestionEx(this, tr("警告"), tr("是否删除所有消息?")) != 1)
        return;
    sendListClear();
}

void QUserMainWindowDBCSend::soltMsgListItemClick(const QModelIndex &) {}

void QUserMainWindowDBCSend::soltMsgListItemSelChanged() { sigListUpdate(); }

void QUserMainWindowDBCSend::soltMsgListItemDoubleClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const int col = index.column();
    // The name column shows the message's attributes and the data column its encoded frame; the
    // other columns do nothing.
    if (col != MsgColName && col != MsgColData)
        return;
    const int row = index.row();
    if (row < 0 || row >= sendMsgList.size()) {
        QUserMessageBox::msgWarning(this, tr("提示"), tr("消息信息获取失败!!!"));
        return;
    }
    // A reference into the list, so dbcMsgEncode writes the ID and data texts into the stored
    // message itself.
    QUserDbcMsg &m = sendMsgList[row];
    QList<QStringList> rows;
    if (col == MsgColName) {
        m.infoRows(rows);
        infoShow(m.strName + tr(" 属性"), QString::fromLatin1(kInfoIcon), rows);
        return;
    }
    // The checks run in order: a zero length, then a failed encode, then an ID that is not valid.
    // The frame dialog appears only when all three pass.
    if (m.nSize == 0) {
        logLine(QStringLiteral("ERROR:Msg Size Equal 0..."));
        QUserMessageBox::msgError(this, tr("错误"), tr("消息参数错误,长度不能等于0!!!"));
        return;
    }
    if (!dbcMsgEncode(m)) {
        logLine(QStringLiteral("ERROR:Msg Encode Err..."));
        QUserMessageBox::msgError(this, tr("错误"), tr("发送错误,DBC消息编码错误"));
        return;
    }
    if (!m.isIdValid()) {
        logLine(QStringLiteral("ERROR:Msg Id Invalid..."));
        QUserMessageBox::msgError(this, tr("错误"), tr("数据ID无效,请检查<参数设置>里的协议类型\r\n是否和DBC文件匹配!"));
        return;
    }
    m.frameInfoRows(rows);
    infoShow(m.strName + tr(" 数据信息"), QString::fromLatin1(kInfoIcon), rows);
}

// ---- the signal list ------------------------------------------------------------------

bool QUserMainWindowDBCSend::signalRecord(const QUserDbcSignal &sig, DbcSignal *rec) const
{
    // The whole record is zeroed first, so any field toLib leaves unset is 0. The callers here
    // ignore the returned bool.
    std::memset(rec, 0, sizeof(DbcSignal));
    return DbcSignalRecord::toLib(sig, rec);
}

void QUserMainWindowDBCSend::sigValueCellsWrite(int row, const QUserDbcSignal &s, bool rawRed, bool physRed)
{
    // The earlier flag is restored instead of cleared. Inside sigListUpdate, which has already
    // raised it, the guard stays up until that rebuild ends.
    const bool was = sigListWriting;
    sigListWriting = true;
    QTableWidgetItem *raw = sigTable->item(row, SigColRaw);
    if (!raw) {
        raw = new QTableWidgetItem;
        sigTable->setItem(row, SigColRaw, raw);
    }
    // The raw cell shows rawHexText and the physical cell shows g16 of the stored physical value;
    // each has its own colour.
    raw->setText(s.rawHexText());
    raw->setForeground(rawRed ? kRed : kBlack);
    QTableWidgetItem *phys = sigTable->item(row, SigColPhysical);
    if (!phys) {
        phys = new QTableWidgetItem;
        sigTable->setItem(row, SigColPhysical, phys);
    }
    phys->setText(g16(s.nPhysicalValue));
    phys->setForeground(physRed ? kRed : kBlack);
    sigListWriting = was;
}

void QUserMainWindowDBCSend::sigListRowWrite(int row, const QUserDbcSignal &s)
{
    // The index, name, unit, minimum and maximum cells are fixed items; only the two value cells
    // can be edited.
    sigTable->setItem(row, SigColIndex, fixedItem(QString::number(row)));
    sigTable->setItem(row, SigColName, fixedItem(s.strName));
    sigTable->setItem(row, SigColUnit, fixedItem(s.unit));
    sigTable->setItem(row, SigColMin, fixedItem(g16(s.nMin)));
    sigTable->setItem(row, SigColMax, fixedItem(g16(s.nMax)));
    // Raw and physical values are judged apart here: a raw value in range can sit next to a red
    // physical value.
    sigValueCellsWrite(row, s, !s.isRawInRange(), !physInRange(s));
}

void QUserMainWindowDBCSend::sigListUpdate()
{
    // The guard is up for the whole rebuild, so none of the item writes reach sigListValueModify.
    sigListWriting = true;
    sigTable->clearContents();
    sigTable->setRowCount(0);
    // The table's current row decides which message is shown. An empty table gives -1, as does a
    // row past the list, and then curMsgRow is -1 with an empty signal list.
    const int row = msgTable ? msgTable->currentRow() : -1;
    curMsgRow = row >= 0 && row < sendMsgList.size() ? row : -1;
    if (curMsgRow < 0) {
        sigListWriting = false;
        return;
    }
    QUserDbcMsg &m = sendMsgList[curMsgRow];
    // Each time a message is shown, its physical values are worked out again from the stored raw
    // values. Without kemsig, the stored physical values are shown as they are.
    if (kemsig && kemsig->calcPhysicalValue) {
        DbcSignal rec;
        for (QUserDbcSignal &s : m.vSignals) {
            signalRecord(s, &rec);
            s.nPhysicalValue = kemsig->calcPhysicalValue(&rec, quint64(s.nRawValue));
        }
    }
    sigTable->setRowCount(m.vSignals.size());
    for (int i = 0; i < m.vSignals.size(); ++i)
        sigListRowWrite(i, m.vSignals.at(i));
    columnsFit(sigTable);
    sigListWriting = false;
}

void QUserMainWindowDBCSend::soltSigListCellDoubleClicked(int row, int column)
{
    // Only the last double-clicked cell counts as being edited. It stays recorded, so later edits
    // of the same cell go through too.
    editRow = row;
    editColumn = column;
}

void QUserMainWindowDBCSend::soltSigListCellChanged(int row, int column)
{
    // Writes made by the program and changes of any other cell are ignored.
    if (sigListWriting || row != editRow || column != editColumn)
        return;
    logLine(QStringLiteral("Cell<%1,%2> Changed...").arg(row).arg(column));
    sigListValueModify(row, column);
}

void QUserMainWindowDBCSend::sigListValueModify(int row, int column)
{
    if (curMsgRow < 0 || curMsgRow >= sendMsgList.size())
        return;
    QUserDbcMsg &m = sendMsgList[curMsgRow];
    if (row < 0 || row >= m.vSignals.size())
        return;
    // Only the raw and physical columns carry values; the other cells are fixed items.
    if (column != SigColRaw && column != SigColPhysical)
        return;
    QUserDbcSignal &s = m.vSignals[row];
    const QTableWidgetItem *cell = sigTable->item(row, column);
    const QString text = cell ? cell->text().trimmed() : QString();
    // A raw edit needs calcPhysicalValue to find the physical value, and a physical edit needs
    // calcRawValue to find the raw one.
    const bool haveFn = kemsig && (column == SigColRaw ? kemsig->calcPhysicalValue != nullptr
                                                       : kemsig->calcRawValue != nullptr);
    if (!haveFn) {
        // Without kemsig the other value cannot be worked out: nothing
        // changes.
        logLine(QStringLiteral("ERROR:Kem DBC LIB is invalid..."));
        // The cells are rewritten from the stored values, which replaces whatever was typed.
        sigValueCellsWrite(row, s, !s.isRawInRange(), !physInRange(s));
        return;
    }
    // The value as typed: hexadecimal digits for the raw value, a decimal
    // number for the physical one (digits grouped by thousands taken). A
    // text that is no such number, an emptied cell too, changes nothing and
    // is said, never sent as 0.
    double typed = 0;
    uint64_t typedRaw = 0;
    const bool typedOk = column == SigColRaw ? typednumber::readHex(text, &typedRaw)
                                             : typednumber::readReal(text, &typed);
    if (!typedOk) {
        logLine(text.isEmpty() ? QStringLiteral("Signal Modify Fail,Val Is Null...")
                               : QStringLiteral("Signal Modify Fail,Val <%1> Not A Number...").arg(text));
        // Shown again as the last edit left it.
        const bool red = !s.isValid();
        sigValueCellsWrite(row, s, red, red);
        QUserMessageBox::msgWarning(this, tr("错误"),
                                    QStringLiteral("[%1]").arg(s.strName)
                                        + (column == SigColRaw ? tr(":原始值须为十六进制数!") : tr(":物理值须为十进制数!")));
        return;
    }
    DbcSignal rec;
    signalRecord(s, &rec);
    // The message's frame time is stamped on every accepted edit, before the new value is stored.
    m.nFrameTime = getCurrentMs();
    if (column == SigColRaw) {
        // On an unsigned 16-bit signal, "1F4" stores raw 500; the physical value comes from
        // kemsig.
        s.nRawValue = rawFromTyped(s, typedRaw);
        s.nPhysicalValue = kemsig->calcPhysicalValue(&rec, quint64(s.nRawValue));
    } else {
        s.nPhysicalValue = typed;
        qint64 exact = 0;
        // On an integer signal with factor 1 and offset 0, "300" gives raw 300 directly without
        // going through a double. Other signals get their raw value from calcRawValue.
        if (exactRawFromText(s, text, exact))
            s.nRawValue = exact;
        else
            s.nRawValue = kemsig->calcRawValue(&rec, s.nPhysicalValue);
        // The raw value is rounded to the signal's steps: the cell shows
        // the physical value of the raw value that goes out. A raw value
        // that does not fit keeps the typed value, shown in red.
        if (s.isRawInRange() && kemsig->calcPhysicalValue)
            s.nPhysicalValue = kemsig->calcPhysicalValue(&rec, quint64(s.nRawValue));
    }
    // Both cells share one colour after an edit: red when the signal as a whole is not valid.
    const bool red = !s.isValid();
    sigValueCellsWrite(row, s, red, red);
    // Runs only after the new value is stored, since switchFollow reads the edited signal's page.
    switchFollow(m, row);
}

void QUserMainWindowDBCSend::switchFollow(QUserDbcMsg &m, int row)
{
    // A signal of another page was edited: the switch moves to that page,
    // so that the frame carries the value just typed.
    const QUserDbcSignal &s = m.vSignals.at(row);
    // Only a page member moves the switch; plain signals and the switch itself leave it as it is.
    if (s.multiplexerType != KDBC_MUX_MULTIPLEXED)
        return;
    const int sw = DbcSignalPage::switchIndex(m);
    // Nothing happens when there is no switch signal or it already selects this page.
    if (sw < 0 || DbcSignalPage::switchValue(m.vSignals.at(sw)) == quint64(s.multiplexerValue))
        return;
    QUserDbcSignal &w = m.vSignals[sw];
    // If a page-3 signal is edited while the switch reads 1, the switch's raw value becomes 3,
    // read for the switch's own width and sign.
    w.nRawValue = DbcSignalRecord::rawFromLib(w.isSigned != 0, w.nLen, s.multiplexerValue);
    if (kemsig && kemsig->calcPhysicalValue) {
        DbcSignal rec;
        signalRecord(w, &rec);
        w.nPhysicalValue = kemsig->calcPhysicalValue(&rec, quint64(w.nRawValue));
    }
    logLine(QStringLiteral("Multiplexer %1 -> %2...").arg(w.strName).arg(s.multiplexerValue));
    // The switch's cells are rewritten only when its row is in the table.
    if (sw < sigTable->rowCount())
        sigValueCellsWrite(sw, w, !w.isRawInRange(), !physInRange(w));
}

void QUserMainWindowDBCSend::soltSigListItemDoubleClick(const QModelIndex &index)
{
    // Only the name column opens attributes; double-clicks on the value columns start an edit.
    if (!index.isValid() || index.column() != SigColName)
        return;
    const int row = index.row();
    if (curMsgRow < 0 || curMsgRow >= sendMsgList.size() || row < 0
        || row >= sendMsgList.at(curMsgRow).vSignals.size()) {
        QUserMessageBox::msgWarning(this, tr("提示"), tr("信号信息获取失败!!!"));
        return;
    }
    const QUserDbcSignal &s = sendMsgList.at(curMsgRow).vSignals.at(row);
    QList<QStringList> rows;
    s.infoRows(rows);
    infoShow(s.strName + tr(" 属性"), QString::fromLatin1(kInfoIcon), rows);
}

// ---- DBC files and projects -------------------------------------------------------------

void QUserMainWindowDBCSend::slotDbcFileLoad()
{
    logLine(QStringLiteral("加载DBC文件..."));
    // An empty path means the dialog was cancelled; nothing is loaded.
    const QString path =
        QUserPrompt::instance()->getOpenFileName(this, tr("选择DBC文件"), QString(), QStringLiteral("DBC File(*.dbc)"));
    if (path.isEmpty()) {
        logLine(QStringLiteral("DBC文件加载失败,路径空!!!"));
        return;
    }
    dbcFileLoad(path);
}

int QUserMainWindowDBCSend::dbcFileLoad(const QString &path) { return dbcFileLoad(path, false); }

int QUserMainWindowDBCSend::dbcFileLoad(const QString &path, bool picked)
{
    if (loading)
        return -1; // one load at a time: the record is the running job's
    // The reading stored for this path, if any, decides the job's encoding and whether readings
    // are surveyed.
    const DbcEncodingChoice::Stored was = DbcEncodingChoice::stored(path);
    job.dbcFilePath = path;
    job.reqType = DbcLoadJob::ReqLoad;
    job.encoding = was.encoding;
    job.surveyWanted = DbcEncodingChoice::surveyWanted(was, job.encoding, picked);
    // The survey and result are reset, so nothing from an earlier job is read as this one's.
    job.survey = DbcReadingSurvey::Survey();
    job.result = 0;
    // The result handling follows at once, and job.result then decides the rest.
    dbcSendWorkRun(work, &job);
    dbcFileLoadResult(&job);
    // On failure, the path, title and tree stay as before.
    if (job.result != 0)
        return job.result;
    // The path and the title's file change only after a successful load.
    dbcPath = path;
    titleFile = QFileInfo(path).fileName();
    titleUpdate();
    fileMsgTreeUpdate();
    if (encodingStatus)
        encodingStatus->setReading(job.report, job.encoding, was.kept);
    // Lines that could not be read, extended multiplexing that is not, an
    // encoding in doubt (with the other readings): the load says so before
    // it says it succeeded.
    if (DbcEncodingChoice::afterLoad(this, path, job.report, job.encoding, was, job.survey, picked)
        == DbcEncodingChoice::Reload)
        // A reading taken from the offer is compared with the rule's.
        return dbcFileLoad(path, DbcEncodingChoice::stored(path).encoding != DbcEncodingChoice::kAuto);
    // A keep answered just now shows at once.
    if (encodingStatus && !was.kept && DbcEncodingChoice::stored(path).kept)
        encodingStatus->setReading(job.report, job.encoding, true);
    // The success tip shows for 500 ms, after any afterLoad dialogs.
    msgBox.tipSuccess(this, tr("DBC文件加载成功!"), 500);
    return 0;
}

void QUserMainWindowDBCSend::slotDbcReadAs(int encoding)
{
    // Nothing happens when no file is loaded or a load is running.
    if (dbcPath.isEmpty() || loading)
        return;
    logLine(QStringLiteral("DBC文件<%1>按%2重新读取...").arg(dbcPath, DbcEncodingChoice::readingName(encoding)));
    // A failed store is reported, and the reload still runs.
    if (!DbcEncodingChoice::store(dbcPath, encoding))
        msgBox.tipFail(this, tr("编码选择未能保存,仅本次有效"), 1500);
    // Any reading other than kemsig's rule counts as picked by the user.
    dbcFileLoad(dbcPath, encoding != DbcEncodingChoice::kAuto);
}

QByteArray QUserMainWindowDBCSend::sendListState() const
{
    QByteArray state;
    // An empty list gives an empty state, so an empty list never counts as unsaved.
    if (sendMsgList.isEmpty())
        return state;
    QDataStream out(&state, QIODevice::WriteOnly);
    for (const QUserDbcMsg &m : sendMsgList) {
        // Per message: name, ID and signal count; per signal: name and raw value. Physical values
        // are left out because they follow from raw values. Reordering rows or editing a raw value
        // changes the state.
        out << m.strName << m.nID << quint32(m.vSignals.size());
        for (const QUserDbcSignal &sig : m.vSignals)
            out << sig.strName << sig.nRawValue;
    }
    return state;
}

bool QUserMainWindowDBCSend::editsUnsaved() const
{
    const QByteArray now = sendListState();
    // A new window's baseline is empty, so adding one message makes it unsaved. Clearing the list
    // makes it saved again.
    return !now.isEmpty() && now != savedSendList;
}

void QUserMainWindowDBCSend::slotDbcPrjSave()
{
    // The save dialog starts in the parent of the current directory.
    const QString path = QUserPrompt::instance()->getSaveFileName(this, tr("保存"), QStringLiteral("../"),
                                                                  QStringLiteral("PRJ File(*.prj);"));
    if (path.isEmpty())
        return;
    DbcPrjFile prj;
    prj.setPrjFilePath(path);
    // The project records the DBC path as it is, which is empty when no file was loaded.
    prj.setDbcFilePath(dbcPath);
    prj.addMessageList(sendMsgList);
    if (prj.save() != DbcPrjFile::Ok) {
        // The previous file, if any, is still there (the project file
        // replaces it only when the new one is complete).
        QUserMessageBox::msgError(this, tr("错误"), QUserFileSave::failedSaveText(path, prj.saveError()));
        return;
    }
    logLine(QStringLiteral("DBC Prj File %1<msg:%2,sig:%3> Save Success...").arg(path).arg(sendMsgList.size()).arg(0));
    // Only a successful save sets the baseline that editsUnsaved compares with.
    savedSendList = sendListState();
    titleFile = QFileInfo(path).fileName();
    titleUpdate();
    msgBox.tipSuccess(this, tr("保存成功!"), 1000);
}

void QUserMainWindowDBCSend::slotDbcPrjLoad()
{
    // Refused while a load runs, since opening a project starts a load of its own.
    if (loading)
        return;
    const QString path =
        QUserPrompt::instance()->getOpenFileName(this, tr("打开工程"), QString(), QStringLiteral("PRJ File(*.prj)"));
    if (path.isEmpty())
        return;
    DbcPrjFile prj;
    // A failed read leaves the send list, path and title as they were.
    if (prj.load(path) != DbcPrjFile::Ok) {
        QUserMessageBox::msgWarning(this, tr("打开工程"), tr("打开失败,文件解析错误!"));
        return;
    }
    // Only a project that was read replaces the user's send list.
    sendListClear();
    dbcPath = prj.dbcFilePath();
    // The send list comes from the project, not from the DBC file.
    prj.getMessageList(sendMsgList);
    // The load's result is not checked: the project's messages are shown whatever it returns, and
    // dbcPath keeps the project's path.
    dbcFileLoad(dbcPath);
    fileMsgTreeUpdate();
    logLine(QStringLiteral("DBC Prj File %1<msg:%2,sig:%3> Load Success...").arg(path).arg(sendMsgList.size()).arg(0));
    sendListTableUpdate();
    // The state just read becomes the baseline, so an unchanged project counts as saved.
    savedSendList = sendListState();
    // The title names the project file, replacing the DBC file name set by the load.
    titleFile = QFileInfo(path).fileName();
    titleUpdate();
    msgBox.tipSuccess(this, tr("打开成功!"), 1000);
}
