/*
 * Builds the settings table from caller rows, keeps a copy of each row in items at the same index
 * as its table row, and reads the editors back into those copies on OK. itemsSet() clears the old
 * content, fills a fresh table from the base class's tableStart(), and lays the table out with the
 * two buttons, which outlive every rebuild. The editors' signals mark rows the user touched, and
 * itemsRead() also marks rows whose editor ends with another value than it showed.
 */
#include "widgets/QUserDlgSetting.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

QUserDlgSetting::QUserDlgSetting(QWidget *parent) : QUserDlgTable(parent)
{
    setObjectName(QStringLiteral("QUserDlgSetting"));
    resize(518, 276);
    setWindowTitle(QStringLiteral("Form"));
    btnOk = new QPushButton(tr("确定"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(tr("取消"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &QUserDlgSetting::slotOkExit);
    connect(btnCancel, &QPushButton::clicked, this, &QUserDlgSetting::slotCancelExit);
}

QUserDlgSetting::~QUserDlgSetting()
{
    // clearContent() unparents the buttons, so nothing else deletes them and they must be deleted
    // here.
    clearContent();
    delete btnOk;
    delete btnCancel;
    frame.release();
}

void QUserDlgSetting::slotOkExit()
{
    if (!frame)
        return;
    // OK ends the dialog with 1 and then copies each editor's value into its row.
    frame->dlgDone(1);
    itemsRead();
}

void QUserDlgSetting::slotCancelExit()
{
    // Cancel ends with 0 and reads nothing: the rows keep the values they were given.
    frame.done(0);
}

void QUserDlgSetting::clearContent()
{
    // The buttons live on in the next layout: take them out of the old one
    // before it and its table go.
    if (btnOk)
        btnOk->setParent(nullptr);
    if (btnCancel)
        btnCancel->setParent(nullptr);
    items.clear();
    tableClear(); // deletes the editors in the table's cells
}

bool QUserDlgSetting::itemsSet(const QList<QUserDlgSettingItem> &rows)
{
    // Old rows and their editors go first, so a second call replaces the content instead of adding
    // to it.
    clearContent();
    QVBoxLayout *layout = tableStart();
    table->setColumnCount(3);
    table->setHorizontalHeaderLabels(QStringList() << tr("属性") << tr("值") << tr("注释"));
    table->horizontalHeader()->setVisible(true);
    table->horizontalHeader()->setMinimumHeight(10);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    for (const QUserDlgSettingItem &given : rows) {
        // The table and items both start empty and grow by one each pass, so r is also this row's
        // index in items.
        const int r = table->rowCount();
        table->insertRow(r);
        items.append(given);
        QUserDlgSettingItem &row = items.last();
        // Rows from callers never carry editors; the dialog makes its own.
        row.comboBox.clear();
        row.lineEdit.clear();
        row.checkBox.clear();
        row.itemPicked = false;
        // Only the user's own acts: a programmatic change emits none of these.
        auto used = [this, r] {
            // The list may have been cleared or refilled by the time the signal arrives; the check
            // keeps the index inside it.
            if (r < items.size())
                items[r].itemPicked = true;
        };
        switch (row.itemType) {
        case QUserDlgSettingItem::Text:
            table->setItem(r, 0, new QTableWidgetItem(row.itemName));
            table->setItem(r, 1, new QTableWidgetItem(row.itemValue));
            table->setItem(r, 2, new QTableWidgetItem(row.itemComment));
            break;
        case QUserDlgSettingItem::Combo: {
            table->setItem(r, 0, new QTableWidgetItem(row.itemName));
            QComboBox *combo = new QComboBox;
            combo->addItems(row.comboItems);
            // An index past the list falls back to the first entry: comboIndex 5 with three
            // entries shows entry 0.
            combo->setCurrentIndex(row.comboIndex < combo->count() ? row.comboIndex : 0);
            // Storing the index actually shown lets itemsRead() tell a real change from the
            // fallback.
            row.comboIndex = combo->currentIndex(); // what the row shows
            row.comboBox = combo;
            connect(combo, QOverload<int>::of(&QComboBox::activated), this, used);
            table->setCellWidget(r, 1, combo);
            table->setItem(r, 2, new QTableWidgetItem(row.itemComment));
            break;
        }
        case QUserDlgSettingItem::Edit: {
            table->setItem(r, 0, new QTableWidgetItem(row.itemName));
            QLineEdit *edit = new QLineEdit;
            edit->setText(row.itemValue);
            edit->setPlaceholderText(row.placeholderText);
            row.lineEdit = edit;
            connect(edit, &QLineEdit::textEdited, this, used);
            table->setCellWidget(r, 1, edit);
            table->setItem(r, 2, new QTableWidgetItem(row.itemComment));
            break;
        }
        case QUserDlgSettingItem::Check: {
            table->setItem(r, 0, new QTableWidgetItem(row.itemName));
            QCheckBox *box = new QCheckBox;
            box->setText(row.itemValue);
            box->setChecked(row.itemChecked);
            row.checkBox = box;
            connect(box, &QCheckBox::clicked, this, used);
            table->setCellWidget(r, 1, box);
            table->setItem(r, 2, new QTableWidgetItem(row.itemComment));
            break;
        }
        // A row of another type still stays in items, with an empty table row, so indexes keep
        // matching.
        default:
            break;
        }
    }

    layout->addWidget(table);
    QHBoxLayout *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // The same two buttons are added to each new layout, having been taken out of the old one by
    // clearContent().
    setLayout(layout);
    table->resizeRowsToContents();
    table->resizeColumnsToContents();
    return true;
}

void QUserDlgSetting::itemsRead()
{
    for (QUserDlgSettingItem &row : items) {
        switch (row.itemType) {
        case QUserDlgSettingItem::Combo:
            if (row.comboBox) {
                // A combo that showed index 2 and still shows 2 counts as picked only if the user
                // activated it.
                row.itemPicked = row.itemPicked || row.comboBox->currentIndex() != row.comboIndex;
                row.itemValue = row.comboBox->currentText();
                row.comboIndex = row.comboBox->currentIndex();
            }
            break;
        case QUserDlgSettingItem::Edit:
            if (row.lineEdit) {
                // An edit counts as changed against the text it was given, which is then
                // overwritten with the current text.
                row.itemPicked = row.itemPicked || row.lineEdit->text() != row.itemValue;
                row.itemValue = row.lineEdit->text();
            }
            break;
        case QUserDlgSettingItem::Check:
            if (row.checkBox) {
                // Only a fully checked box counts as on; a partially checked state reads as off.
                const bool on = row.checkBox->checkState() == Qt::Checked;
                row.itemPicked = row.itemPicked || on != row.itemChecked;
                row.itemChecked = on;
            }
            break;
        default:
            break;
        }
    }
}
