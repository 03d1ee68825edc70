// The "EDS" page of the CANopen window, part one: the dictionary tree with
// its filter and menu, the EDS information table, and the listen list whose
// rows are read from and written to the device by SDO.
#include "canopen/windows/QUserMainWindowCANopen.h"
#include "core/QUserTypedNumber.h"

#include "canopen/windows/QUserCANopenThread.h"
#include "canopen/QUserCANopenUiSetting.h"
#include "canopen/QUserEdsParser.h"
#include "canopen/windows/QUserTableModelEDS.h"
#include "dbc/QUserButtonDelegate.h"
#include "dbc/QUserDbcTableDelegate.h"
#include "widgets/QUserDlgInfo.h"
#include "widgets/QUserMessageBox.h"
#include "widgets/QUserPrompt.h"
#include "widgets/QUserTableView.h"
#include "widgets/QUserTreeWidget.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStandardItem>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Bold Calibri 10, used for every item in the tree, top-level and child.
QFont treeFont()
{
    QFont f(QStringLiteral("Calibri"), 10);
    f.setBold(true);
    return f;
}

// Gives each component 0-255 as "r,g,b", the same text the colour column's double-click handler
// splits on commas.
QString randomColor()
{
    const int r = std::rand() % 256;
    const int g = std::rand() % 256;
    const int b = std::rand() % 256;
    return QStringLiteral("%1,%2,%3").arg(r).arg(g).arg(b);
}

// The hexadecimal key field of a tree item text ("1018 Identity", "01 Vendor-ID").
QString keyField(const QString &text)
{
    // Returns the text before the first space, or the whole text if it has none: "1018 Identity"
    // gives "1018".
    return text.split(QLatin1Char(' ')).value(0);
}

} // namespace

// ---- building -----------------------------------------------------------------------------

QWidget *QUserMainWindowCANopen::dictTreeCreat()
{
    QGroupBox *box = new QGroupBox(tr("对象字典"));
    QVBoxLayout *layout = new QVBoxLayout(box);
    QHBoxLayout *filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(tr("过滤:")));
    dictFliterEdit = new QLineEdit;
    dictFliterEdit->setObjectName(QStringLiteral("lineEditDictFliter"));
    dictFliterEdit->setPlaceholderText(tr("索引(16进制)或名称"));
    // The filter is restored from the setting; edsTreeUpdate at the end builds the tree with it.
    dictFliterEdit->setText(uiSetting->dictFilterText);
    filterRow->addWidget(dictFliterEdit);
    layout->addLayout(filterRow);

    dictTree = new QUserTreeWidget;
    dictTree->setObjectName(QStringLiteral("treeWidgetDict"));
    dictTree->setHeaderHidden(true);
    dictTree->setColumnCount(1);
    // Names whole: the column as wide as the longest one, scrolled across
    // when the pane is narrower.
    dictTree->header()->setStretchLastSection(false);
    dictTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    dictTree->setTextElideMode(Qt::ElideNone);
    dictTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Items can only be dragged out, onto the listen view, which accepts drops and hands the item
    // texts to slotEdsListenObjListTabDropEvent.
    dictTree->setDragEnabled(true);
    dictTree->setDragDropMode(QAbstractItemView::DragOnly);
    dictTree->setSelectionMode(QAbstractItemView::SingleSelection);
    dictTree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(dictTree);

    dictTreeMenu = new QMenu(this);
    QAction *add = dictTreeMenu->addAction(QIcon(QStringLiteral(":/res/branch_open.png")), tr("添加到监听列表"));
    QAction *clr = dictTreeMenu->addAction(QIcon(QStringLiteral(":/res/trash.png")), tr("删除所有对象"));
    QAction *attr = dictTreeMenu->addAction(QIcon(QStringLiteral(":/res/msg_icon_info.png")), tr("属性"));
    connect(add, &QAction::triggered, this, &QUserMainWindowCANopen::slotEdsTreeWidgetPopMenueActAdd);
    connect(clr, &QAction::triggered, this, &QUserMainWindowCANopen::slotEdsTreeWidgetPopMenueActClr);
    connect(attr, &QAction::triggered, this, &QUserMainWindowCANopen::slotEdsTreeWidgetPopMenueActAttribute);

    connect(dictFliterEdit, &QLineEdit::textChanged, this, &QUserMainWindowCANopen::slotEdsDictObjListFliterChange);
    connect(dictTree, &QTreeWidget::itemDoubleClicked, this, &QUserMainWindowCANopen::slotEdsTreeWidgetItemDoubleClick);
    connect(dictTree, &QWidget::customContextMenuRequested, this, &QUserMainWindowCANopen::slotEdsTreeWidgetPopMenue);
    // Filled once here; later rebuilds come from filter changes.
    edsTreeUpdate();
    return box;
}

QWidget *QUserMainWindowCANopen::edsInfoCreat()
{
    QGroupBox *box = new QGroupBox(tr("EDS信息"));
    QVBoxLayout *layout = new QVBoxLayout(box);
    edsInfoTypeCombo = new QComboBox;
    edsInfoTypeCombo->setObjectName(QStringLiteral("comboBoxEdsInfoType"));
    // Index 0 is file information and 1 is device information; slotEdsFileInfoTypeChange switches
    // between them.
    edsInfoTypeCombo->addItems({tr("文件信息"), tr("设备信息")});
    layout->addWidget(edsInfoTypeCombo);
    edsInfoTable = new QTableWidget;
    edsInfoTable->setObjectName(QStringLiteral("tableWidgetEdsInfo"));
    edsInfoTable->setColumnCount(2);
    edsInfoTable->setHorizontalHeaderLabels({tr("属性"), tr("值")});
    edsInfoTable->horizontalHeader()->setStretchLastSection(true);
    edsInfoTable->verticalHeader()->setVisible(false);
    edsInfoTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    edsInfoTable->setAlternatingRowColors(true);
    layout->addWidget(edsInfoTable);
    connect(edsInfoTypeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QUserMainWindowCANopen::slotEdsFileInfoTypeChange);
    edsInfoTableUpdate();
    return box;
}

QWidget *QUserMainWindowCANopen::listenListCreat()
{
    QGroupBox *box = new QGroupBox(tr("监听列表"));
    QVBoxLayout *layout = new QVBoxLayout(box);
    listenView = new QUserTableView;
    listenView->setObjectName(QStringLiteral("tableViewListen"));
    // An existing model is kept with its rows; only the view is new.
    if (!listenObjModel)
        listenObjModel = new QUserTableModelEDS;
    listenObjModel->setObjectName(QStringLiteral("listenObjModel"));
    listenView->setUserModel(listenObjModel);
    listenObjModel->setColumnCount(QUserTableModelEDS::ColumnCount);
    // The label order must follow the model's column enum (ColColor, ColWrite, ColRead,
    // ColValueDec and so on), which the delegates and click handlers index by.
    listenObjModel->setHorizontalHeaderLabels({tr("序号"), tr("主索引"), tr("子索引"), tr("名称"), tr("颜色"),
                                               tr("更新时间"), tr("当前值(10进制)"), tr("当前值(16进制)"),
                                               tr("最小值"), tr("最大值"), tr("写操作"), tr("读操作"), tr("备注")});
    listenView->setItemDelegateForColumn(QUserTableModelEDS::ColColor, new QUserDbcTableDelegate(listenView));
    listenView->setItemDelegateForColumn(QUserTableModelEDS::ColWrite, new QUserButtonDelegate(listenView));
    listenView->setItemDelegateForColumn(QUserTableModelEDS::ColRead, new QUserButtonDelegate(listenView));
    // A double-click records the value cell in slotEdsListenObjTabItemDoubleClick, and
    // slotEdsListenObjTabItemChanged applies an edit only to that recorded cell.
    listenView->setEditTriggers(QAbstractItemView::DoubleClicked);
    listenView->horizontalHeader()->setStretchLastSection(true);
    listenView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    listenView->verticalHeader()->setVisible(false);
    listenView->setSelectionBehavior(QAbstractItemView::SelectRows);
    listenView->setSelectionMode(QAbstractItemView::SingleSelection);
    listenView->setAlternatingRowColors(true);
    listenView->setAcceptDrops(true);
    listenView->setDragDropMode(QAbstractItemView::DropOnly);
    listenView->setDropIndicatorShown(true);
    listenView->setContextMenuPolicy(Qt::CustomContextMenu);
    listenView->resizeColumnsToContents();

    QHBoxLayout *tableRow = new QHBoxLayout;
    tableRow->setSpacing(0);
    tableRow->addWidget(listenView);
    // The view shows a window of the model's rows. Its own scroll bar sits beside the table, and a
    // view row plus windowStart() gives the cached row everywhere below.
    if (listenView->vScrollBar) {
        tableRow->addWidget(listenView->vScrollBar);
        listenView->vScrollBar->setVisible(true);
    }
    layout->addLayout(tableRow);

    listenMenu = new QMenu(this);
    QAction *up = listenMenu->addAction(QIcon(QStringLiteral(":/res/upArrowGreen.png")), tr("上移一行"));
    QAction *down = listenMenu->addAction(QIcon(QStringLiteral(":/res/downArrowGreen.png")), tr("下移一行"));
    QAction *del = listenMenu->addAction(QIcon(QStringLiteral(":/res/errRed.png")), tr("删除当前行"));
    QAction *clr = listenMenu->addAction(QIcon(QStringLiteral(":/res/trash.png")), tr("清空表格"));
    connect(up, &QAction::triggered, this, &QUserMainWindowCANopen::slotEdsListenObjListTabPopMenueActUp);
    connect(down, &QAction::triggered, this, &QUserMainWindowCANopen::slotEdsListenObjListTabPopMenueActDown);
    connect(del, &QAction::triggered, this, &QUserMainWindowCANopen::slotEdsListenObjListTabPopMenueActDel);
    connect(clr, &QAction::triggered, this, &QUserMainWindowCANopen::slotEdsListenObjListTabPopMenueActClr);

    connect(listenView, &QUserTableView::userDropEvent, this, &QUserMainWindowCANopen::slotEdsListenObjListTabDropEvent);
    connect(listenView, &QAbstractItemView::clicked, this, &QUserMainWindowCANopen::slotEdsListenObjTabItemClick);
    connect(listenView, &QAbstractItemView::doubleClicked, this,
            &QUserMainWindowCANopen::slotEdsListenObjTabItemDoubleClick);
    connect(listenObjModel, &QStandardItemModel::itemChanged, this,
            &QUserMainWindowCANopen::slotEdsListenObjTabItemChanged);
    connect(listenView, &QWidget::customContextMenuRequested, this,
            &QUserMainWindowCANopen::slotEdsListenObjListTabPopMenue);
    return box;
}

// ---- dictionary tree ----------------------------------------------------------------------

void QUserMainWindowCANopen::edsTreeUpdate()
{
    if (!dictTree)
        return;
    // A full rebuild on every call; with no dictionary a single placeholder item is shown instead.
    dictTree->clear();
    const QList<QUserDictObj> &dict = edsParser()->dictObjList;
    const QFont font = treeFont();
    if (dict.isEmpty()) {
        QTreeWidgetItem *empty = new QTreeWidgetItem(dictTree);
        empty->setText(0, tr("列表空!请先导入EDS文件!"));
        return;
    }
    const QString filter = uiSetting->dictFilterText;
    bool isHex = false;
    // A filter that parses wholly as hex is matched against the index digits; anything else is
    // matched against the name. "60" keeps 6040 and 6060, "Status" searches names, and "Bad"
    // counts as hex. An empty filter shows every object.
    filter.toUInt(&isHex, 16);
    for (const QUserDictObj &obj : dict) {
        if (!filter.isEmpty()) {
            const bool shown = isHex ? QString::number(obj.index, 16).contains(filter, Qt::CaseInsensitive)
                                     : obj.ParameterName.contains(filter, Qt::CaseInsensitive);
            if (!shown)
                continue;
        }
        QTreeWidgetItem *top = new QTreeWidgetItem(dictTree);
        // The four and two digit key prefixes are what treeItemKey and keyField rely on to tell
        // objects from sub-objects.
        top->setText(0, QString::asprintf("%04X ", obj.index) + obj.ParameterName);
        top->setFont(0, font);
        for (const QUserDictObj &sub : obj.childList) {
            QTreeWidgetItem *child = new QTreeWidgetItem(top);
            child->setText(0, QString::asprintf("%02X ", sub.subIndex) + sub.ParameterName);
            child->setFont(0, font);
        }
    }
}

void QUserMainWindowCANopen::slotEdsDictObjListFliterChange(QString text)
{
    // Saved before the rebuild, since edsTreeUpdate reads the filter from the setting.
    uiSetting->dictFilterText = text;
    edsTreeUpdate();
}

// Returns 1 and fills out for a match. Only the first object with the index is searched: if its
// children lack subIndex the result is 0 and out is left unchanged.
int QUserMainWindowCANopen::dictObjFind(uint32_t index, uint32_t subIndex, bool whole, QUserDictObj &out) const
{
    for (const QUserDictObj &obj : edsParser()->dictObjList) {
        if (obj.index != index)
            continue;
        if (whole) {
            out = obj;
            return 1;
        }
        for (const QUserDictObj &sub : obj.childList) {
            if (sub.subIndex == subIndex) {
                out = sub;
                return 1;
            }
        }
        return 0;
    }
    return 0;
}

bool QUserMainWindowCANopen::treeItemKey(QTreeWidgetItem *item, uint32_t &index, uint32_t &subIndex,
                                         bool &whole) const
{
    if (!item)
        return false;
    const QString key = keyField(item->text(0));
    bool ok = false;
    // A four-character key is a top-level object, so whole is set and the sub-index forced to 0.
    if (key.size() == 4) {
        index = key.toUInt(&ok, 16);
        subIndex = 0;
        whole = true;
        return ok;
    }
    // A two-character key counts only under a parent, whose own key supplies the index.
    if (key.size() == 2 && item->parent()) {
        subIndex = key.toUInt(&ok, 16);
        if (!ok)
            return false;
        index = keyField(item->parent()->text(0)).toUInt(&ok, 16);
        whole = false;
        return ok;
    }
    return false;
}

void QUserMainWindowCANopen::dictObjAttributeShow(const QUserDictObj &obj, bool warnOnFail)
{
    QList<QStringList> rows;
    // Rows are built with edsNodeId(). On failure the double-click stays silent while the menu and
    // listen list pass true to warn.
    if (!obj.toString(rows, edsNodeId())) {
        if (warnOnFail)
            QUserMessageBox::msgWarning(this, tr("提示"), tr("格式错误!!!"));
        return;
    }
    QUserDlgInfo dlg;
    dlg.dlgInitIcon(obj.ParameterName, QStringLiteral(":/res/msg_icon_info.png"));
    dlg.infoSet(rows);
    dlg.dlgExec();
}

void QUserMainWindowCANopen::slotEdsTreeWidgetItemDoubleClick(QTreeWidgetItem *item, int column)
{
    // The tree has a single column; the check keeps other columns out.
    if (column != 0)
        return;
    uint32_t index = 0;
    uint32_t sub = 0;
    bool whole = false;
    QUserDictObj obj;
    if (!treeItemKey(item, index, sub, whole) || !dictObjFind(index, sub, whole, obj))
        return;
    dictObjAttributeShow(obj, false);
}

void QUserMainWindowCANopen::slotEdsTreeWidgetPopMenue(QPoint)
{
    if (!dictTree || !dictTreeMenu) {
        qDebug() << "ERROR: PopMenu Not Ready...";
        return;
    }
    // Pops up at the cursor, so the position the signal passes is not used.
    dictTreeMenu->popup(QCursor::pos());
}

void QUserMainWindowCANopen::slotEdsTreeWidgetPopMenueActAdd()
{
    if (edsParser()->dictObjList.isEmpty() || !dictTree)
        return;
    QTreeWidgetItem *item = dictTree->currentItem();
    if (!item)
        return;
    const QString key = keyField(item->text(0));
    // Takes the same path as a drop: a sub-object passes its parent's text, and a top object
    // passes an empty parent.
    if (key.size() == 2 && item->parent())
        slotEdsListenObjListTabDropEvent(item->parent()->text(0), item->text(0));
    else if (key.size() == 4)
        slotEdsListenObjListTabDropEvent(QString(), item->text(0));
}

void QUserMainWindowCANopen::slotEdsTreeWidgetPopMenueActClr()
{
    // Only the widgets are emptied; dictObjList is kept, so the next edsTreeUpdate, at a filter
    // change say, refills the tree.
    if (edsInfoTable)
        edsInfoTable->setRowCount(0);
    if (dictTree)
        dictTree->clear();
}

void QUserMainWindowCANopen::slotEdsTreeWidgetPopMenueActAttribute()
{
    if (!dictTree)
        return;
    uint32_t index = 0;
    uint32_t sub = 0;
    bool whole = false;
    QUserDictObj obj;
    if (!treeItemKey(dictTree->currentItem(), index, sub, whole) || !dictObjFind(index, sub, whole, obj))
        return;
    dictObjAttributeShow(obj, true);
}

// ---- listen list ----------------------------------------------------------------------------

void QUserMainWindowCANopen::listenObjAdd(QUserDictObj obj)
{
    // Colour and time are set before the duplicate check, so a refused duplicate changes nothing
    // in the model.
    obj.color = randomColor();
    obj.updateTimeSet();
    if (listenObjModel->dictObjContains(obj)) {
        QUserMessageBox::msgWarning(this, tr("错误"), tr("对象已存在!"));
        return;
    }
    listenObjModel->dictObjAdd(obj);
}

void QUserMainWindowCANopen::slotEdsListenObjListTabDropEvent(QString parentText, QString itemText)
{
    if (!listenObjModel)
        return;
    bool ok = false;
    QUserDictObj obj;
    // An empty parent text means a whole object looked up by its own key; otherwise the parent key
    // is the index and the item key the sub-index.
    if (parentText.isEmpty()) {
        const uint32_t index = keyField(itemText).toUInt(&ok, 16);
        if (!ok || !dictObjFind(index, 0, true, obj))
            return;
    } else {
        const uint32_t index = keyField(parentText).toUInt(&ok, 16);
        if (!ok)
            return;
        const uint32_t sub = keyField(itemText).toUInt(&ok, 16);
        if (!ok || !dictObjFind(index, sub, false, obj))
            return;
    }
    // An object with children becomes one row per child, each checked for duplicates on its own; a
    // plain object becomes one row.
    if (obj.childList.isEmpty()) {
        listenObjAdd(obj);
    } else {
        for (const QUserDictObj &sub : qAsConst(obj.childList))
            listenObjAdd(sub);
    }
    // The rows are filled first (the model waits out its refresh
    // interval), so that the columns fit the object just added.
    if (listenView && listenObjModel) {
        listenObjModel->rowsFill();
        listenView->resizeColumnsToContents();
    }
}

void QUserMainWindowCANopen::slotEdsListenObjTabItemClick(QModelIndex index)
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !listenObjModel)
        return;
    // The view row is offset by windowStart() to reach the model's cached object.
    QUserDictObj *obj = listenObjModel->dictObjAt(listenObjModel->windowStart() + index.row());
    if (!obj) {
        qDebug() << "错误:字典对象信息获取失败...";
        return;
    }
    // Clicking the write cell of a writable object, or the read cell of a readable one, posts a
    // copy with isRead set to match. sdoReqFinish uses that flag to skip reads; other clicks do
    // nothing.
    if (index.column() == QUserTableModelEDS::ColWrite && obj->isWritable()) {
        obj->isRead = false;
        reqSdoTransferPost({*obj});
    } else if (index.column() == QUserTableModelEDS::ColRead && obj->isReadable()) {
        // const objects (the device name, the identity) are read as well.
        obj->isRead = true;
        reqSdoTransferPost({*obj});
    }
}

void QUserMainWindowCANopen::slotEdsListenObjTabItemDoubleClick(QModelIndex index)
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !listenObjModel)
        return;
    QUserDictObj *obj = listenObjModel->dictObjAt(listenObjModel->windowStart() + index.row());
    if (!obj) {
        qDebug() << "错误:字典对象信息获取失败...";
        return;
    }
    switch (index.column()) {
    case QUserTableModelEDS::ColName:
        dictObjAttributeShow(*obj, true);
        break;
    case QUserTableModelEDS::ColColor: {
        // Parses the "r,g,b" text; missing parts read as 0.
        const QStringList parts = obj->color.split(QLatin1Char(','));
        QColor current(parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toInt());
        QColorDialog dlg(current, this);
        dlg.setWindowTitle(tr("颜色选择对话框"));
        dlg.setGeometry(200, 200, 300, 300);
        if (QUserPrompt::instance()->exec(&dlg) == QDialog::Accepted) {
            // Falls back to the current colour when the selected one is invalid.
            const QColor c = dlg.selectedColor().isValid() ? dlg.selectedColor() : dlg.currentColor();
            obj->color = QStringLiteral("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue());
            listenObjModel->windowUpdate();
        }
        break;
    }
    case QUserTableModelEDS::ColValueDec:
    case QUserTableModelEDS::ColValueHex:
        // Stores the view row, not the cached row; slotEdsListenObjTabItemChanged compares against
        // item->row() in the same terms.
        uiSetting->listenEditRow = index.row();
        uiSetting->listenEditColumn = index.column();
        break;
    default:
        break;
    }
}

void QUserMainWindowCANopen::slotEdsListenObjTabItemChanged(QStandardItem *item)
{
    // Changes made while the model refills its own rows are ignored.
    if (!item || !listenObjModel || listenObjModel->isFilling())
        return;
    if (item->row() != uiSetting->listenEditRow || item->column() != uiSetting->listenEditColumn)
        return;
    // Cleared before anything else, so a later change applies only after another double-click.
    uiSetting->listenEditRow = -1;
    uiSetting->listenEditColumn = -1;
    QUserDictObj *obj = listenObjModel->dictObjAt(listenObjModel->windowStart() + item->row());
    if (!obj) {
        qDebug() << "错误:字典对象信息获取失败...";
        return;
    }
    const QString text = item->text().trimmed();
    // A blank cell leaves curValue unchanged.
    if (text.isEmpty())
        return;
    int64_t real = 0;
    if (item->column() == QUserTableModelEDS::ColValueDec && QUserDictObj::dataTypeRealBits(obj->DataType) == 32
        && QUserDictObj::realBitsFromText(obj->DataType, text, real))
        // A REAL32 is typed as the value the cell shows; it goes out as its
        // IEEE bits.
        obj->curValue = uint32_t(uint64_t(real));
    else {
        // Signed or unsigned, as the cell shows it: an UNSIGNED32 above
        // 2^31 as well as a negative INTEGER16; digits grouped by thousands
        // taken. A text that is no such number keeps the value (it went to
        // the node as 0 at the next write) and says so naming the column.
        const bool dec = item->column() == QUserTableModelEDS::ColValueDec;
        int64_t v = 0;
        // Decimal accepts INT32_MIN to UINT32_MAX, so "-1" is stored as 0xFFFFFFFF; hex accepts 0
        // to FFFFFFFF.
        if (dec ? typednumber::readWhole(text, INT32_MIN, UINT32_MAX, &v)
                : typednumber::readHex(text, 0, UINT32_MAX, &v))
            obj->curValue = uint32_t(v);
        else
            fieldRefused(dec ? tr("当前值(10进制)") : tr("当前值(16进制)"),
                         dec ? QStringLiteral("%1-%2").arg(INT32_MIN).arg(UINT32_MAX) : QStringLiteral("0-FFFFFFFF"));
    }
    // Redraws even after a refusal, so the cell shows the value that was kept.
    listenObjModel->windowUpdate();
}

void QUserMainWindowCANopen::slotEdsListenObjListTabPopMenue(QPoint pos)
{
    if (!listenView || !listenObjModel || !listenMenu) {
        qDebug() << "ERROR: Listen Sig List PopMenu Not Ready...";
        return;
    }
    const QModelIndex index = listenView->indexAt(pos);
    // Stores a view row, or -1 when the click hit no cell, which makes every menu action return
    // early.
    uiSetting->listenMenuRow = index.isValid() ? index.row() : -1;
    uiSetting->listenMenuColumn = index.isValid() ? index.column() : -1;
    uiSetting->listenMenuX = pos.x();
    uiSetting->listenMenuY = pos.y();
    listenMenu->popup(QCursor::pos());
}

void QUserMainWindowCANopen::slotEdsListenObjListTabPopMenueActUp()
{
    if (!listenObjModel || uiSetting->listenMenuRow < 0)
        return;
    // cacheCount() is the total row count and r the cached position; moving up needs a row above.
    const int rows = listenObjModel->cacheCount();
    const int r = listenObjModel->windowStart() + uiSetting->listenMenuRow;
    if (rows >= 2 && r > 0 && r < rows)
        listenObjModel->dictObjSwap(r, r - 1);
}

void QUserMainWindowCANopen::slotEdsListenObjListTabPopMenueActDown()
{
    if (!listenObjModel || uiSetting->listenMenuRow < 0)
        return;
    const int rows = listenObjModel->cacheCount();
    const int r = listenObjModel->windowStart() + uiSetting->listenMenuRow;
    // Moving down needs a row below r.
    if (rows >= 2 && r + 1 < rows)
        listenObjModel->dictObjSwap(r, r + 1);
}

void QUserMainWindowCANopen::slotEdsListenObjListTabPopMenueActDel()
{
    if (!listenObjModel || uiSetting->listenMenuRow < 0)
        return;
    const int r = listenObjModel->windowStart() + uiSetting->listenMenuRow;
    if (r >= listenObjModel->cacheCount())
        return;
    // Removed only when the question returns 1.
    if (QUserMessageBox::msgQuestionEx(this, tr("警告"), tr("是否删除该信号?")) == 1)
        listenObjModel->dictObjRemove(r);
}

void QUserMainWindowCANopen::slotEdsListenObjListTabPopMenueActClr()
{
    if (!listenObjModel || listenObjModel->cacheCount() < 1)
        return;
    if (QUserMessageBox::msgQuestionEx(this, tr("警告"), tr("是否删除所有对象?")) == 1) {
        listenObjModel->clear();
        // listenNode is reset together with the emptied rows.
        listenNode = -1;
    }
}

// Only value changes from the node the rows belong to reach the model; the pointer argument is not
// used.
void QUserMainWindowCANopen::slotCANopenThreadDictObjValueChangeNotice(uint index, uint subIndex, bool isWrite,
                                                                       uint value, uint sizeIndicated, uint node,
                                                                       void *, int rowsNode)
{
    // The rows are the objects of one node: another node's value (the
    // CiA 402 panel's drive, say) is none of theirs.
    if (listenObjModel && int(node) == rowsNode)
        listenObjModel->dictObjValueUpdate(index, subIndex, isWrite, value, int(sizeIndicated));
}

// ---- SDO results ------------------------------------------------------------------------------

void QUserMainWindowCANopen::sdoReqFinish(QUserCANopenReqPara *p)
{
    // The listen rows show what the node holds: the writes it confirmed
    // are that, a write it did not confirm (refused, or never answered)
    // leaves the row at the value it held before.
    if (p->kind == QUserCANopenThread::ReqSdoTransfer && p->sdoList && listenObjModel) {
        // The count of writes the node confirmed: all of them on success, otherwise the failing
        // position. Three writes failing at 1 leave 0 confirmed, 1 refused and 2 untouched.
        const int done = p->result == QUserCANopenThread::ResultOk ? p->sdoList->size() : p->sdoPos;
        for (int i = 0; i < p->sdoList->size(); ++i) {
            const QUserDictObj &obj = p->sdoList->at(i);
            if (obj.isRead)
                continue;
            if (i < done)
                listenObjModel->dictObjWriteConfirmed(obj.index, obj.subIndex, obj.curValue);
            else if (i == done)
                listenObjModel->dictObjWriteRefused(obj.index, obj.subIndex);
        }
    }
    if (p->result != QUserCANopenThread::ResultOk) {
        QUserDictObj at;
        // An out-of-range sdoPos logs default index and sub-index values.
        if (p->sdoList && p->sdoPos >= 0 && p->sdoPos < p->sdoList->size())
            at = p->sdoList->at(p->sdoPos);
        QString line = tr("SDO操作[%1,%2]失败...")
                           .arg(QString::asprintf("%04X", at.index))
                           .arg(QString::asprintf("%02X", at.subIndex));
        if (p->result == QUserCANopenThread::ResultSdoAborted)
            line += tr("中止代码:") + QString::asprintf("0x%08X", p->abortCode) + QStringLiteral("(")
                + QUserCANopenFrame::sdoAbortText(p->abortCode) + QStringLiteral(")");
        else if (p->result == QUserCANopenThread::ResultSdoTimeout)
            line += tr("超时");
        else if (p->result == QUserCANopenThread::ResultSdoRefused)
            line += tr("对象无法用快速SDO传输");
        else if (p->result == QUserCANopenThread::ResultSdoLengthRefused)
            line += tr("应答数据长度与对象不符,已中止:") + QString::asprintf("0x%08X", p->abortCode)
                + QStringLiteral("(") + QUserCANopenFrame::sdoAbortText(p->abortCode) + QStringLiteral(")");
        // The failure is logged and the function returns, so a failed PDO upload never reaches the
        // PDO parsing below.
        edsLogAppend(2, line);
        return;
    }
    // A successful PDO upload is parsed into the PDO list, then the tree and settings views are
    // refreshed.
    if (p->kind == QUserCANopenThread::KindPdoUpload && p->sdoList) {
        edsParser()->pdoListFromUpload(*p->sdoList);
        pdoTreeUpdate();
        pdoSettingShow();
    }
    edsLogAppend(0, tr("SDO操作完成..."));
}
