// The "EDS" page of the CANopen window, part two: the PDO configuration.
// The communication and mapping parameters of the four receive and four
// transmit PDOs are edited here, objects are mapped by dragging them from
// the dictionary tree, and the whole configuration is uploaded from or
// downloaded to the node by SDO through the request thread.
#include "canopen/windows/QUserMainWindowCANopen.h"
#include "core/QUserTypedNumber.h"

#include "canopen/windows/QUserCANopenThread.h"
#include "canopen/QUserCANopenUiSetting.h"
#include "canopen/QUserEdsParser.h"
#include "widgets/QUserMessageBox.h"
#include "widgets/QUserTreeWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDebug>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Transmission types of the combo items 0-5; item 6 stands for 2-251.
const int kTransTypes[6] = {0, 1, 252, 253, 254, 255};

int transTypeItem(int type)
{
    for (int i = 0; i < 6; ++i)
        if (kTransTypes[i] == type)
            return i;
    return 6;
}

QString mapRowText(const QUserDictObj &obj)
{
    return QString::asprintf("[%04X,%02X]", obj.index, obj.subIndex) + QLatin1Char('[') + dataTypeText(obj)
        + QLatin1Char(']') + obj.ParameterName;
}

} // namespace

// Builds the page as two group boxes: PDO settings on the left and the mapping tree on the right,
// which takes the stretch. The widgets go into members that the other methods test for null before
// use. The closing calls to pdoTreeUpdate and pdoSettingShow fill both halves from the parser's
// lists, and pdoSettingShow also makes the first signal connections of the setting widgets.
QWidget *QUserMainWindowCANopen::pdoPageCreat()
{
    QWidget *page = new QWidget;
    page->setObjectName(QStringLiteral("widgetPdoPage"));
    QHBoxLayout *layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    QGroupBox *setting = new QGroupBox(tr("PDO设置"));
    QGridLayout *g = new QGridLayout(setting);
    pdoTypeCombo = new QComboBox;
    pdoTypeCombo->setObjectName(QStringLiteral("comboBoxPdoType"));
    pdoTypeCombo->addItems({QStringLiteral("RPDO1"), QStringLiteral("RPDO2"), QStringLiteral("RPDO3"),
                            QStringLiteral("RPDO4"), QStringLiteral("TPDO1"), QStringLiteral("TPDO2"),
                            QStringLiteral("TPDO3"), QStringLiteral("TPDO4")});
    pdoEnableChk = new QCheckBox(tr("使能"));
    pdoEnableChk->setObjectName(QStringLiteral("checkBoxPdoEnable"));
    pdoCobIdEdit = new QLineEdit;
    pdoCobIdEdit->setObjectName(QStringLiteral("lineEditPdoCobId"));
    pdoTransTypeCombo = new QComboBox;
    pdoTransTypeCombo->setObjectName(QStringLiteral("comboBoxPdoTransType"));
    pdoTransTypeCombo->addItems({tr("非循环同步"), tr("循环同步"), tr("远程同步"), tr("远程异步"),
                                 tr("异步<制造商特定事件>"), tr("异步<设备子协议特定事件>"), tr("未知类型")});
    pdoInhibitEdit = new QLineEdit;
    pdoInhibitEdit->setObjectName(QStringLiteral("lineEditPdoInhibit"));
    pdoEventEdit = new QLineEdit;
    pdoEventEdit->setObjectName(QStringLiteral("lineEditPdoEvent"));
    pdoSyncStartEdit = new QLineEdit;
    pdoSyncStartEdit->setObjectName(QStringLiteral("lineEditPdoSyncStart"));
    // r is bumped on the last widget of each grid row, so rows 0-5 hold the fields and the button
    // row follows them.
    int r = 0;
    g->addWidget(new QLabel(tr("参数类型:")), r, 0);
    g->addWidget(pdoTypeCombo, r, 1);
    g->addWidget(pdoEnableChk, r++, 2);
    g->addWidget(new QLabel(tr("COB-ID:0x")), r, 0);
    g->addWidget(pdoCobIdEdit, r++, 1);
    g->addWidget(new QLabel(tr("传输类型:")), r, 0);
    g->addWidget(pdoTransTypeCombo, r++, 1, 1, 2);
    g->addWidget(new QLabel(tr("约束时间(1/10ms):")), r, 0);
    g->addWidget(pdoInhibitEdit, r++, 1);
    g->addWidget(new QLabel(tr("事件定时时间(ms):")), r, 0);
    g->addWidget(pdoEventEdit, r++, 1);
    g->addWidget(new QLabel(tr("同步起始值:")), r, 0);
    g->addWidget(pdoSyncStartEdit, r, 1);
    g->addWidget(new QLabel(QStringLiteral("(1-240)")), r++, 2);
    const QFont yahei(QStringLiteral("Microsoft YaHei"));
    // Each button text is put together from separately translated words.
    pdoUploadBtn = new QPushButton(tr("从") + tr("设备中") + tr("读取") + tr("配置"));
    pdoUploadBtn->setObjectName(QStringLiteral("pushButtonPdoUpload"));
    pdoUploadBtn->setFont(yahei);
    pdoDownloadBtn = new QPushButton(tr("往") + tr("设备中") + tr("写") + tr("配置"));
    pdoDownloadBtn->setObjectName(QStringLiteral("pushButtonPdoDownload"));
    pdoDownloadBtn->setFont(yahei);
    QHBoxLayout *buttons = new QHBoxLayout;
    buttons->addWidget(pdoUploadBtn);
    buttons->addWidget(pdoDownloadBtn);
    g->addLayout(buttons, r++, 0, 1, 3);
    // The stretch goes on the empty row after the buttons, which keeps the fields packed at the
    // top.
    g->setRowStretch(r, 1);
    layout->addWidget(setting);

    QGroupBox *mapping = new QGroupBox(tr("映射"));
    QVBoxLayout *mv = new QVBoxLayout(mapping);
    pdoTree = new QUserTreeWidget;
    pdoTree->setObjectName(QStringLiteral("treeWidgetPdo"));
    pdoTree->setHeaderLabel(QStringLiteral("TX/RX PDO"));
    pdoTree->setAcceptDrops(true);
    // The tree takes drops but never drags its own items; a drop reaches this window through
    // userDropEvent.
    pdoTree->setDragDropMode(QAbstractItemView::DropOnly);
    pdoTree->setContextMenuPolicy(Qt::CustomContextMenu);
    mv->addWidget(pdoTree);
    layout->addWidget(mapping, 1);

    // The menu belongs to the window and is shared by every tree item; its actions work on
    // pdoTree's current item.
    pdoTreeMenu = new QMenu(this);
    QAction *up = pdoTreeMenu->addAction(QIcon(QStringLiteral(":/res/upArrowGreen.png")), tr("上移一行"));
    QAction *down = pdoTreeMenu->addAction(QIcon(QStringLiteral(":/res/downArrowGreen.png")), tr("下移一行"));
    QAction *del = pdoTreeMenu->addAction(QIcon(QStringLiteral(":/res/errRed.png")), tr("删除当前行"));
    QAction *clr = pdoTreeMenu->addAction(QIcon(QStringLiteral(":/res/trash.png")), tr("清空"));
    connect(up, &QAction::triggered, this, &QUserMainWindowCANopen::slotEdsPdoTreePopMenueActUp);
    connect(down, &QAction::triggered, this, &QUserMainWindowCANopen::slotEdsPdoTreePopMenueActDown);
    connect(del, &QAction::triggered, this, &QUserMainWindowCANopen::slotEdsPdoTreePopMenueActDel);
    connect(clr, &QAction::triggered, this, &QUserMainWindowCANopen::slotEdsPdoTreePopMenueActClr);

    connect(pdoTree, &QUserTreeWidget::userDropEvent, this, &QUserMainWindowCANopen::slotEdsPdoTreeDropEvent);
    connect(pdoTree, &QTreeWidget::itemClicked, this, &QUserMainWindowCANopen::slotEdsPdoTreeWidgetItemClicked);
    connect(pdoTree, &QWidget::customContextMenuRequested, this, &QUserMainWindowCANopen::slotEdsPdoTreeWidgetPopMenue);
    connect(pdoUploadBtn, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotEdsPdoSettingLoadFromDevice);
    connect(pdoDownloadBtn, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotEdsPdoSettingSaveToDevice);

    pdoTreeUpdate();
    pdoSettingShow();
    return page;
}

// ---- PDO lists and tree ---------------------------------------------------------------------

QList<QUserDictObj> *QUserMainWindowCANopen::pdoListOf(const QString &text, int &n) const
{
    // An empty text returns null and leaves n untouched. Otherwise n comes from the last
    // character, so "TPDO3" gives n = 3 and the tx list. Any text without "RPDO" selects the tx
    // list, so every caller must check n against the list size itself.
    if (text.isEmpty())
        return nullptr;
    n = text.right(1).toInt();
    return text.contains(QLatin1String("RPDO")) ? &edsParser()->rxPdoList : &edsParser()->txPdoList;
}

void QUserMainWindowCANopen::pdoTreeUpdate()
{
    if (!pdoTree)
        return;
    // The tree is rebuilt from nothing, so any item pointer taken before the call, such as the
    // current item, is stale afterwards.
    pdoTree->clear();
    const QUserEdsParser *parser = edsParser();
    // Top items read "RPDO" and "TPDO", and their children read "RPDO1", "RPDO2" and so on by list
    // position. pdoEntryOf and pdoListOf parse these texts back, so changing them breaks every
    // lookup.
    auto build = [this](const QString &name, const QList<QUserDictObj> &list) {
        QTreeWidgetItem *top = new QTreeWidgetItem(pdoTree);
        top->setText(0, name);
        for (int i = 0; i < list.size(); ++i) {
            QTreeWidgetItem *pdo = new QTreeWidgetItem(top);
            pdo->setText(0, name + QString::number(i + 1));
            for (const QUserDictObj &mapped : list[i].childList) {
                QTreeWidgetItem *row = new QTreeWidgetItem(pdo);
                row->setText(0, mapRowText(mapped));
            }
        }
    };
    build(QStringLiteral("RPDO"), parser->rxPdoList);
    build(QStringLiteral("TPDO"), parser->txPdoList);
    pdoTree->expandAll();
}

// The PDO entry an item stands for (a mapping row stands for its parent).
QUserDictObj *QUserMainWindowCANopen::pdoEntryOf(QTreeWidgetItem *item) const
{
    // Top items stand for no entry. Mapping rows are told apart by their leading '[' and resolve
    // through their parent, so a row under "RPDO2" gives rxPdoList[1]. The result points into the
    // parser's list and stays valid only until that list changes.
    if (!item)
        return nullptr;
    QString text = item->text(0);
    if (text.isEmpty() || text == QLatin1String("RPDO") || text == QLatin1String("TPDO"))
        return nullptr;
    if (text.startsWith(QLatin1Char('['))) {
        if (!item->parent())
            return nullptr;
        text = item->parent()->text(0);
    }
    int n = 0;
    QList<QUserDictObj> *list = pdoListOf(text, n);
    if (!list || n < 1 || n > list->size())
        return nullptr;
    return &(*list)[n - 1];
}

int QUserMainWindowCANopen::pdoMapItemFind(QTreeWidgetItem *item, QUserDictObj *&pdo) const
{
    // Matches the row text against mapRowText of each mapped object, so of two identical mappings
    // the first is always found. An item that is a PDO entry rather than a row still sets pdo but
    // returns -1, and the callers rely on that.
    pdo = pdoEntryOf(item);
    if (!pdo || !item->text(0).startsWith(QLatin1Char('[')))
        return -1;
    for (int i = 0; i < pdo->childList.size(); ++i)
        if (mapRowText(pdo->childList[i]) == item->text(0))
            return i;
    return -1;
}

bool QUserMainWindowCANopen::pdoMapCheck(const QUserDictObj &pdo, const QUserDictObj &obj, bool rx)
{
    // Three checks in order, each with its own warning: the object must be mappable, an RPDO needs
    // a writable object, and the total size must fit in 8 bytes.
    if (!obj.PDOMapping) {
        QUserMessageBox::msgWarning(this, tr("警告"), tr("该对象不支持映射!"));
        return false;
    }
    // Writable means that AccessType contains 'w' in any case, so access types without a 'w', such
    // as "ro", are refused for an RPDO.
    if (rx && !obj.AccessType.contains(QLatin1Char('w'), Qt::CaseInsensitive)) {
        QUserMessageBox::msgWarning(this, tr("警告"), tr("只读属性的对象只能映射到TPDO中"));
        return false;
    }
    // The new object's bits are added to those already mapped. Two 32-bit objects make 64 and
    // still fit; a third object of 8 bits gives 72 and is refused.
    int bits = obj.mapBits();
    for (const QUserDictObj &mapped : pdo.childList)
        bits += mapped.mapBits();
    if (bits > 64) {
        QUserMessageBox::msgWarning(this, tr("警告"), tr("此PDO最大只支持8个字节的数据"));
        return false;
    }
    return true;
}

void QUserMainWindowCANopen::slotEdsPdoTreeDropEvent(QDropEvent *event)
{
    // The drop is left unaccepted on every early return, so a refused drop changes nothing.
    if (!event || !event->mimeData() || !pdoTree)
        return;
    QTreeWidgetItem *target = pdoTree->itemAt(event->pos());
    if (!target)
        return;
    const QMimeData *mime = event->mimeData();
    const QString parentText = mime->text();
    const QString itemText = mime->html();
    bool ok = false;
    QUserDictObj obj;
    // The mime text holds the dragged object's parent row and the html holds the dragged row
    // itself. The first space-separated word of each is read as hex. With no parent, a top-level
    // object is looked up with sub-index 0; otherwise the index comes from the parent and the
    // sub-index from the row.
    if (parentText.isEmpty()) {
        const uint32_t index = itemText.split(QLatin1Char(' ')).value(0).toUInt(&ok, 16);
        if (!ok || !dictObjFind(index, 0, true, obj))
            return;
    } else {
        const uint32_t index = parentText.split(QLatin1Char(' ')).value(0).toUInt(&ok, 16);
        if (!ok)
            return;
        const uint32_t sub = itemText.split(QLatin1Char(' ')).value(0).toUInt(&ok, 16);
        if (!ok || !dictObjFind(index, sub, false, obj))
            return;
    }
    QUserDictObj *pdo = pdoEntryOf(target);
    if (!pdo)
        return;
    // A target starting with '[' has a parent here, because pdoEntryOf has already returned
    // non-null for it.
    QString pdoText = target->text(0).startsWith(QLatin1Char('[')) ? target->parent()->text(0) : target->text(0);
    const bool rx = pdoText.contains(QLatin1String("RPDO"));
    if (!pdoMapCheck(*pdo, obj, rx))
        return;
    // The stored mapping is kept flat: the copy's own children are dropped before it is appended
    // to the PDO.
    obj.childList.clear();
    pdo->childList.append(obj);
    pdoTreeUpdate();
    event->acceptProposedAction();
}

void QUserMainWindowCANopen::slotEdsPdoTreeWidgetItemClicked(QTreeWidgetItem *item, int)
{
    // Clicking a PDO or any of its mapping rows selects that PDO in the type combo. The combo's
    // text-changed slot then shows its settings.
    QUserDictObj *pdo = pdoEntryOf(item);
    if (!pdo || !pdoTypeCombo)
        return;
    QString text = item->text(0).startsWith(QLatin1Char('[')) ? item->parent()->text(0) : item->text(0);
    pdoTypeCombo->setCurrentText(text);
}

void QUserMainWindowCANopen::slotEdsPdoTreeWidgetPopMenue(QPoint)
{
    if (!pdoTree || !pdoTreeMenu) {
        qDebug() << "ERROR: PopMenu Not Ready...";
        return;
    }
    pdoTreeMenu->popup(QCursor::pos());
}

void QUserMainWindowCANopen::slotEdsPdoTreePopMenueActUp()
{
    QUserDictObj *pdo = nullptr;
    // pos is -1 when the current item is not a mapping row; nothing moves then, but the tree is
    // still rebuilt.
    const int pos = pdoMapItemFind(pdoTree ? pdoTree->currentItem() : nullptr, pdo);
    if (!pdo || pdo->childList.size() < 2)
        return;
    if (pos > 0)
        pdo->childList.swapItemsAt(pos, pos - 1);
    pdoTreeUpdate();
}

void QUserMainWindowCANopen::slotEdsPdoTreePopMenueActDown()
{
    QUserDictObj *pdo = nullptr;
    const int pos = pdoMapItemFind(pdoTree ? pdoTree->currentItem() : nullptr, pdo);
    if (!pdo || pdo->childList.size() < 2)
        return;
    // The last row, or a pos of -1, does not move down.
    if (pos >= 0 && pos + 1 < pdo->childList.size())
        pdo->childList.swapItemsAt(pos, pos + 1);
    pdoTreeUpdate();
}

void QUserMainWindowCANopen::slotEdsPdoTreePopMenueActDel()
{
    QUserDictObj *pdo = nullptr;
    const int pos = pdoMapItemFind(pdoTree ? pdoTree->currentItem() : nullptr, pdo);
    if (!pdo || pdo->childList.isEmpty())
        return;
    if (pos >= 0)
        pdo->childList.removeAt(pos);
    pdoTreeUpdate();
}

void QUserMainWindowCANopen::slotEdsPdoTreePopMenueActClr()
{
    // Clears the mappings of every RPDO and TPDO, not only the selected one; the communication
    // settings stay as they are.
    for (QUserDictObj &pdo : edsParser()->rxPdoList)
        pdo.childList.clear();
    for (QUserDictObj &pdo : edsParser()->txPdoList)
        pdo.childList.clear();
    pdoTreeUpdate();
}

// ---- PDO settings ----------------------------------------------------------------------------

void QUserMainWindowCANopen::pdoSettingConnect(bool on)
{
    // Calls must pair up: connecting twice would run each slot twice. disconnect(this) drops every
    // connection from a widget to this window, the lambdas included, since they use this as their
    // context.
    if (!pdoTypeCombo)
        return;
    if (!on) {
        pdoTypeCombo->disconnect(this);
        pdoEnableChk->disconnect(this);
        pdoCobIdEdit->disconnect(this);
        pdoInhibitEdit->disconnect(this);
        pdoEventEdit->disconnect(this);
        pdoSyncStartEdit->disconnect(this);
        pdoTransTypeCombo->disconnect(this);
        return;
    }
    connect(pdoTypeCombo, &QComboBox::currentTextChanged, this,
            &QUserMainWindowCANopen::slotEdsPdoSetComboxPdoTypeChanged);
    connect(pdoEnableChk, &QCheckBox::stateChanged, this, &QUserMainWindowCANopen::slotEdsPdoSettingChkBoxStateChanged);
    // A keystroke reads what reads already and shows nothing again (a text on
    // its way to "1,000" is not put back); the end of the edit checks it.
    for (QLineEdit *e : {pdoCobIdEdit, pdoInhibitEdit, pdoEventEdit, pdoSyncStartEdit}) {
        // textEdited fires only for the user's own typing, never for setText, so pdoSettingShow
        // filling the fields does not echo back.
        connect(e, &QLineEdit::textEdited, this, [this] { pdoSettingRead(); });
        connect(e, &QLineEdit::editingFinished, this, [this] {
            // A refused text has already been replaced by the stored value inside pdoFieldsCheck,
            // so neither the read nor a second show runs.
            if (!pdoFieldsCheck())
                return;
            pdoSettingRead();
            pdoSettingShow();
        });
    }
    connect(pdoTransTypeCombo, &QComboBox::currentTextChanged, this, &QUserMainWindowCANopen::slotEdsPdoSettingEdited);
}

void QUserMainWindowCANopen::pdoSettingShow()
{
    if (!pdoTypeCombo)
        return;
    // The signals stay off while values are put into the widgets; otherwise each setText or
    // setChecked would write half-shown values back into the entry.
    pdoSettingConnect(false);
    int n = 0;
    QList<QUserDictObj> *list = pdoListOf(pdoTypeCombo->currentText(), n);
    const bool tx = pdoTypeCombo->currentText().contains(QLatin1String("TPDO"));
    if (list && n >= 1 && n <= list->size()) {
        const QUserDictObj &pdo = list->at(n - 1);
        pdoEnableChk->setEnabled(true);
        pdoEnableChk->setChecked(pdo.pdoEnable);
        pdoTransTypeCombo->setCurrentIndex(transTypeItem(pdo.transmissionType));
        // The COB-ID is shown in hex without a prefix, because the label already carries "0x".
        pdoCobIdEdit->setText(QString::asprintf("%X", pdo.cobID));
        // Inhibit and event times belong only to a TPDO of type 254 or 255. For RPDO1 with type
        // 255 both fields are blank and disabled.
        const bool event = tx && (pdo.transmissionType == 254 || pdo.transmissionType == 255);
        pdoInhibitEdit->setEnabled(event);
        pdoEventEdit->setEnabled(event);
        pdoInhibitEdit->setText(event ? QString::number(pdo.inhibitTime) : QString());
        pdoEventEdit->setText(event ? QString::number(pdo.eventTime) : QString());
        // The sync start value is offered only for transmission type 1.
        const bool sync = pdo.transmissionType == 1;
        pdoSyncStartEdit->setEnabled(sync);
        pdoSyncStartEdit->setText(sync ? QString::number(pdo.syncStartValue) : QString());
    } else {
        // A project with fewer than four entries: nothing to show or edit.
        pdoEnableChk->setChecked(false);
        pdoEnableChk->setEnabled(false);
        pdoCobIdEdit->clear();
        for (QLineEdit *e : {pdoInhibitEdit, pdoEventEdit, pdoSyncStartEdit}) {
            e->clear();
            e->setEnabled(false);
        }
    }
    pdoSettingConnect(true);
}

void QUserMainWindowCANopen::pdoSettingRead()
{
    if (!pdoTypeCombo)
        return;
    int n = 0;
    QList<QUserDictObj> *list = pdoListOf(pdoTypeCombo->currentText(), n);
    if (!list || n < 1 || n > list->size())
        return;
    QUserDictObj &pdo = (*list)[n - 1];
    pdo.pdoEnable = pdoEnableChk->isChecked();
    const int item = pdoTransTypeCombo->currentIndex();
    // Item 6 stands for a whole range, so it leaves the stored type as it is: a type of 10
    // survives every read.
    if (item >= 0 && item < 6)
        pdo.transmissionType = uint8_t(kTransTypes[item]);
    // A disabled field is empty and stands for 0; an enabled one is taken
    // only when it reads (pdoFieldsCheck refuses the others).
    const QVector<PdoField> fields = pdoFields();
    // A field that is enabled but does not read is skipped, so the entry keeps its earlier value
    // for that field.
    for (const PdoField &f : fields) {
        int64_t v = 0;
        if (!f.edit->isEnabled() && f.edit->text().trimmed().isEmpty())
            f.store(pdo, 0);
        else if (pdoFieldRead(f, &v))
            f.store(pdo, v);
    }
}

QVector<QUserMainWindowCANopen::PdoField> QUserMainWindowCANopen::pdoFields() const
{
    // Each record holds the edit, the name used in the refusal, the upper bound, whether the text
    // is hex and how to store the value. The COB-ID is hex up to 0x7FFFFFFF; the other fields are
    // decimal. The order sets which refused field is reported first.
    return {
        {pdoCobIdEdit, tr("COB-ID"), 0x7FFFFFFF, true, [](QUserDictObj &p, int64_t v) { p.cobID = uint32_t(v); }},
        {pdoInhibitEdit, tr("约束时间"), UINT16_MAX, false,
         [](QUserDictObj &p, int64_t v) { p.inhibitTime = uint16_t(v); }},
        {pdoEventEdit, tr("事件定时时间"), UINT16_MAX, false,
         [](QUserDictObj &p, int64_t v) { p.eventTime = uint16_t(v); }},
        {pdoSyncStartEdit, tr("同步起始值"), UINT8_MAX, false,
         [](QUserDictObj &p, int64_t v) { p.syncStartValue = uint8_t(v); }},
    };
}

bool QUserMainWindowCANopen::pdoFieldRead(const PdoField &f, int64_t *value)
{
    const QString text = f.edit->text();
    // Reads the text as hex or decimal by the field's flag, accepting only values from 0 to f.hi.
    return f.hex ? typednumber::readHex(text, 0, f.hi, value) : typednumber::readWhole(text, 0, f.hi, value);
}

bool QUserMainWindowCANopen::pdoFieldsCheck()
{
    // Returns true when there is nothing to check, so callers go on as normal when the page or the
    // entry is missing. Disabled fields are never checked.
    if (!pdoTypeCombo)
        return true;
    int n = 0;
    const QList<QUserDictObj> *list = pdoListOf(pdoTypeCombo->currentText(), n);
    if (!list || n < 1 || n > list->size())
        return true;
    const QVector<PdoField> fields = pdoFields();
    for (const PdoField &f : fields) {
        int64_t v = 0;
        if (!f.edit->isEnabled() || pdoFieldRead(f, &v))
            continue;
        // The field shows the value it keeps before the box is up (the box
        // takes the focus: the edit ends again, now with a text that reads).
        pdoSettingShow();
        // The range reads, for example, "0-7FFFFFFF" for the COB-ID and "0-255" for the sync start
        // value. The refused text is already gone at this point, because pdoSettingShow has
        // restored the stored value.
        fieldRefused(f.word, f.hex ? QStringLiteral("0-%1").arg(f.hi, 0, 16).toUpper() : QStringLiteral("0-%1").arg(f.hi));
        return false;
    }
    return true;
}

void QUserMainWindowCANopen::slotEdsPdoSetComboxPdoTypeChanged(QString)
{
    // The fields still hold the PDO left; a text that did not read is
    // told of before another PDO is shown.
    pdoFieldsCheck();
    // No read happens here, so of the old PDO only what textEdited had already stored is kept.
    pdoSettingShow();
}

void QUserMainWindowCANopen::slotEdsPdoSettingEdited(QString)
{
    // The check's result is ignored: after a refusal the field already holds the stored value
    // again, so the read that follows stores only texts that read.
    pdoFieldsCheck();
    pdoSettingRead();
    pdoSettingShow();
}

void QUserMainWindowCANopen::slotEdsPdoSettingChkBoxStateChanged(int)
{
    pdoFieldsCheck();
    pdoSettingRead();
    pdoSettingShow();
}

// ---- transfers --------------------------------------------------------------------------------

void QUserMainWindowCANopen::slotEdsPdoSettingLoadFromDevice()
{
    edsLogAppend(0, tr("PDO配置从设备上传..."));
    // The node check happens later, in sdoListPost, which posts nothing when no node is set.
    if (edsParser()->dictObjList.isEmpty()) {
        edsLogAppend(2, tr("错误:请先导入EDS文件!!!"));
        QUserMessageBox::msgWarning(this, tr("错误"), tr("错误:请先导入EDS文件!!!"));
        return;
    }
    QVector<QUserDictObj> list;
    // The parser builds the list of objects to read; the replies come back through the request
    // thread, not here.
    edsParser()->pdoUploadListGet(list);
    reqSdoReadListPost(list);
}

void QUserMainWindowCANopen::slotEdsPdoSettingSaveToDevice()
{
    edsLogAppend(0, tr("PDO配置下载到设备..."));
    // One node's PDOs: node 0 would send every node on the bus to
    // pre-operational below (their PDOs stop) and configure none.
    if (!pdoFieldsCheck() || !cia301NodeIdGet())
        return;
    if (edsParser()->dictObjList.isEmpty()) {
        edsLogAppend(2, tr("错误:请先导入EDS文件!!!"));
        QUserMessageBox::msgWarning(this, tr("错误"), tr("错误:请先导入EDS文件!!!"));
        return;
    }
    // A failed NMT frame build stops the download before any SDO write is posted.
    QUserCanMsg nmt;
    if (!decoder.nmtMsgCreat(nmt, uiSetting->cia301.nodeId, 2))
        return;
    QVector<QUserDictObj> list;
    QStringList notes;
    // Notes gathered while the download list is built go to the log as level 1 lines.
    edsParser()->pdoDownloadListGet(list, &notes);
    for (const QString &note : qAsConst(notes))
        edsLogAppend(1, note);
    // The NMT frame is posted before the SDO writes, and each goes out as its own request.
    reqMsgListSendPost({nmt});
    reqSdoWriteListPost(list);
}
