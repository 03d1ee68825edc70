/*
 * Tests the settings and info dialogs. QUserDlgSetting builds a three-column table from
 * QUserDlgSettingItem rows, placing a combo box, line edit or check box in the value column
 * according to the row type. It reads those editors back into the rows only when OK is clicked
 * inside a running frame. Each test drives dlgExec through QUserPromptScript: its answerExec
 * callback gets the frame, works the editors reached through itemsGet, clicks a button and returns
 * the frame's result as dlgExec's answer. QUserDlgInfo fills a read-only table from string lists
 * and runs inside the same kind of frame.
 */
#include "widgets/Dialog.h"
#include "widgets/QUserDlgInfo.h"
#include "widgets/QUserDlgSetting.h"
#include "tests/support/QUserPromptScript.h"
#include "tests/widgets/WidgetsTestUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// A Text row shows its value and comment as plain table items, with no editor widget.
QUserDlgSettingItem textRow(const QString &name, const QString &value, const QString &comment)
{
    QUserDlgSettingItem r;
    r.itemType = QUserDlgSettingItem::Text;
    r.itemName = name;
    r.itemValue = value;
    r.itemComment = comment;
    return r;
}

// The index is passed through unchecked, so the range test can hand in values outside the list.
QUserDlgSettingItem comboRow(const QString &name, const QStringList &items, int index)
{
    QUserDlgSettingItem r;
    r.itemType = QUserDlgSettingItem::Combo;
    r.itemName = name;
    r.comboItems = items;
    r.comboIndex = index;
    r.itemComment = QStringLiteral("combo");
    return r;
}

// For an Edit row, itemValue becomes the line edit's text and placeholder its hint; no comment is
// set.
QUserDlgSettingItem editRow(const QString &name, const QString &text, const QString &placeholder)
{
    QUserDlgSettingItem r;
    r.itemType = QUserDlgSettingItem::Edit;
    r.itemName = name;
    r.itemValue = text;
    r.placeholderText = placeholder;
    return r;
}

// For a Check row, itemValue is the box's caption rather than a value; the checked state lives in
// itemChecked.
QUserDlgSettingItem checkRow(const QString &name, const QString &caption, bool checked)
{
    QUserDlgSettingItem r;
    r.itemType = QUserDlgSettingItem::Check;
    r.itemName = name;
    r.itemValue = caption;
    r.itemChecked = checked;
    return r;
}

// Tests index these rows by position: 0 text, 1 combo, 2 edit, 3 check, and 4 a type the dialog
// does not know. The dialog leaves that last row empty and never reads a value into it.
QList<QUserDlgSettingItem> sampleRows()
{
    QUserDlgSettingItem odd;
    odd.itemType = 5;
    odd.itemName = QStringLiteral("odd");
    odd.itemValue = QStringLiteral("keep");
    return {textRow(QString::fromUtf8("版本"), "1.1.7", QString::fromUtf8("只读")),
            comboRow(QString::fromUtf8("ID格式"), {"HEX", "DEC"}, 1),
            editRow(QString::fromUtf8("缓存"), "1000000", QString::fromUtf8("帧数")),
            checkRow(QString::fromUtf8("时间"), QString::fromUtf8("硬件时间"), false),
            odd};
}

} // namespace

TEST(SettingsDialog, BuildsTheTableFromTheRows)
{
    QUserDlgSetting dlg;
    // This is the size before any rows are set.
    EXPECT_EQ(dlg.size(), QSize(518, 276));
    EXPECT_TRUE(dlg.itemsSet(sampleRows()));
    QTableWidget *t = dlg.tableWidget();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->columnCount(), 3);
    EXPECT_EQ(t->rowCount(), 5);
    EXPECT_EQ(t->horizontalHeaderItem(0)->text(), QString::fromUtf8("属性"));
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), QString::fromUtf8("值"));
    EXPECT_EQ(t->horizontalHeaderItem(2)->text(), QString::fromUtf8("注释"));
    EXPECT_FALSE(t->verticalHeader()->isVisible() && t->isVisible());
    // Nothing is edited in the cells themselves; all input goes through the cell widgets.
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(t->selectionBehavior(), QAbstractItemView::SelectRows);

    EXPECT_EQ(t->item(0, 1)->text(), QStringLiteral("1.1.7"));
    EXPECT_EQ(t->item(0, 2)->text(), QString::fromUtf8("只读"));
    auto *combo = qobject_cast<QComboBox *>(t->cellWidget(1, 1));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), 1);
    auto *edit = qobject_cast<QLineEdit *>(t->cellWidget(2, 1));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("1000000"));
    EXPECT_EQ(edit->placeholderText(), QString::fromUtf8("帧数"));
    auto *box = qobject_cast<QCheckBox *>(t->cellWidget(3, 1));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString::fromUtf8("硬件时间")) << "the value is the box's caption";
    // A check row's value cell holds only the widget and no QTableWidgetItem, so the caption is
    // not drawn twice.
    EXPECT_EQ(t->item(3, 1), nullptr) << "no separate text beside the box";
    // Unknown type: an empty row.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(t->item(4, c), nullptr);
        EXPECT_EQ(t->cellWidget(4, c), nullptr);
    }
    EXPECT_EQ(dlg.itemsGet()->size(), 5);
    // The row kept by the dialog points at the same combo that sits in the table. itemsRead and
    // the tests reach the editors through these pointers.
    EXPECT_EQ(dlg.itemsGet()->at(1).comboBox.data(), combo);
}

TEST(SettingsDialog, ComboIndexOutOfRangeSelectsTheFirstEntryMinusOneNone)
{
    // With three entries, indexes 0 and 2 are shown as given. Out-of-range indexes fall back to
    // the first entry: 3 or 7 both show 0. An index of -1 stays -1, meaning nothing is selected.
    const struct {
        int given;
        int shown;
    } cases[] = {{0, 0}, {2, 2}, {3, 0}, {7, 0}, {-1, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        QUserDlgSetting dlg;
        dlg.itemsSet({comboRow("c", {"a", "b", "c"}, c.given)});
        EXPECT_EQ(dlg.itemsGet()->at(0).comboBox->currentIndex(), c.shown);
        // itemsRead copies the shown index back, so a given 3 ends up stored as 0.
        dlg.itemsRead();
        EXPECT_EQ(dlg.itemsGet()->at(0).comboIndex, c.shown);
    }
}

TEST(SettingsDialog, OkReadsTheEditorsBack)
{
    // The script has to exist before dlgExec so that its callback answers the frame. It also
    // records the run, which lets the title be checked at the end.
    QUserPromptScript prompts;
    QUserDlgSetting dlg;
    // dlgInit creates the frame and sets its title; without it, dlgExec has no frame to run (see
    // the test below).
    dlg.dlgInit(QString::fromUtf8("显示设置"));
    dlg.itemsSet(sampleRows());
    prompts.answerExec([&dlg](QDialog *frame) {
        frame->show();
        QList<QUserDlgSettingItem> &rows = *dlg.itemsGet();
        rows[1].comboBox->setCurrentIndex(0);
        rows[2].lineEdit->setText("500");
        rows[3].checkBox->setChecked(true);
        // OK reads every editor back into its row and accepts the frame, so the result is 1.
        dlg.okButton()->click();
        return frame->result();
    });
    EXPECT_EQ(dlg.dlgExec(), 1);
    const QList<QUserDlgSettingItem> &rows = *dlg.itemsGet();
    EXPECT_EQ(rows[1].comboIndex, 0);
    // Reading the combo also stores the chosen entry's text: index 0 gives "HEX".
    EXPECT_EQ(rows[1].itemValue, QStringLiteral("HEX"));
    EXPECT_EQ(rows[2].itemValue, QStringLiteral("500"));
    EXPECT_TRUE(rows[3].itemChecked);
    EXPECT_EQ(rows[0].itemValue, QStringLiteral("1.1.7"));
    // Rows without an editor keep what they were given: the text row, and the unknown type.
    EXPECT_EQ(rows[4].itemValue, QStringLiteral("keep")) << "nothing read for unknown types";
    EXPECT_EQ(prompts.last().title, QString::fromUtf8("显示设置"));
}

// A row is the user's pick when the user used its editor (an entry picked,
// the box clicked, text typed), also to leave it as it showed, or when it
// ends with another value than it showed; the rows left alone are not.
TEST(SettingsDialog, OkTellsWhichRowsTheUserPicked)
{
    // picked covers rows 0 to 3 only; the unknown row is not checked.
    struct Case {
        const char *what;
        std::function<void(QList<QUserDlgSettingItem> &)> act;
        bool picked[4];
    } const cases[] = {
        {"nothing used", [](QList<QUserDlgSettingItem> &) {}, {false, false, false, false}},
        {"the entry shown picked again",
         [](QList<QUserDlgSettingItem> &r) { emit r[1].comboBox->activated(1); },
         {false, true, false, false}},
        {"another entry set", [](QList<QUserDlgSettingItem> &r) { r[1].comboBox->setCurrentIndex(0); },
         {false, true, false, false}},
        {"the same text typed over",
         [](QList<QUserDlgSettingItem> &r) {
             // Selecting all first makes the typing replace the text with the same value. The text
             // ends unchanged, but it was typed, so the row counts as picked.
             r[2].lineEdit->selectAll();
             QTest::keyClicks(r[2].lineEdit, "1000000");
         },
         {false, false, true, false}},
        {"the box clicked twice",
         [](QList<QUserDlgSettingItem> &r) {
             // Two clicks return the box to its shown state, yet the box was used, so the row is
             // picked.
             r[3].checkBox->click();
             r[3].checkBox->click();
         },
         {false, false, false, true}},
        {"the box set to what it showed", [](QList<QUserDlgSettingItem> &r) { r[3].checkBox->setChecked(false); },
         {false, false, false, false}},
    };
    // Across the cases, setting the combo from code still counts because 0 differs from the shown
    // 1. Setting the box from code to the false it already showed counts neither as use nor as a
    // change.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QUserPromptScript prompts;
        QUserDlgSetting dlg;
        dlg.dlgInit("s");
        dlg.itemsSet(sampleRows());
        prompts.answerExec([&dlg, &c](QDialog *frame) {
            c.act(*dlg.itemsGet());
            dlg.okButton()->click();
            return frame->result();
        });
        EXPECT_EQ(dlg.dlgExec(), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dlg.itemsGet()->at(i).itemPicked, c.picked[i]) << i;
    }
}

TEST(SettingsDialog, CancelOrCloseKeepsTheGivenValues)
{
    // how 0 clicks Cancel and how 1 clicks the frame's close button; both must give 0 and leave
    // the rows as given.
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how);
        QUserPromptScript prompts;
        QUserDlgSetting dlg;
        dlg.dlgInit("s");
        dlg.itemsSet(sampleRows());
        prompts.answerExec([&dlg, how](QDialog *frame) {
            frame->show();
            QList<QUserDlgSettingItem> &rows = *dlg.itemsGet();
            rows[1].comboBox->setCurrentIndex(0);
            rows[2].lineEdit->setText("changed");
            if (how == 0)
                dlg.cancelButton()->click();
            else
                static_cast<Dialog *>(frame)->form()->btnMenu_Close->click();
            return frame->result();
        });
        EXPECT_EQ(dlg.dlgExec(), 0);
        // The combo and the text were changed in the editors, but without OK nothing is read back.
        EXPECT_EQ(dlg.itemsGet()->at(1).comboIndex, 1);
        EXPECT_EQ(dlg.itemsGet()->at(2).itemValue, QStringLiteral("1000000"));
    }
}

TEST(SettingsDialog, OkAndCancelWithoutFrameDoNothing)
{
    // Without dlgInit there is no frame. Clicking OK then reads nothing into the rows, and dlgExec
    // returns 0.
    QUserDlgSetting dlg;
    dlg.itemsSet({editRow("e", "x", "")});
    dlg.itemsGet()->first().lineEdit->setText("y");
    dlg.okButton()->click();
    EXPECT_EQ(dlg.itemsGet()->first().itemValue, QStringLiteral("x"));
    EXPECT_EQ(dlg.dlgExec(), 0);
}

// Rows used to own their editors: a copy of a row deleted the editors the
// dialog still showed, and the dialog deleted them again.
TEST(SettingsDialog, RowCopiesNeverOwnTheEditors)
{
    // The list is declared outside the dialog's scope so that these copies outlive the dialog.
    std::unique_ptr<QList<QUserDlgSettingItem>> copies;
    {
        QUserDlgSetting dlg;
        dlg.itemsSet(sampleRows());
        {
            // Copying the list or a single row shares the editor pointers. Destroying the copies
            // must leave the dialog's editors alive.
            QList<QUserDlgSettingItem> tmp = *dlg.itemsGet();
            QUserDlgSettingItem single = tmp.at(1);
            EXPECT_EQ(single.comboBox.data(), dlg.itemsGet()->at(1).comboBox.data());
        } // copies destroyed here
        // ASSERT rather than EXPECT, because the next lines call into these editors.
        ASSERT_FALSE(dlg.itemsGet()->at(1).comboBox.isNull());
        ASSERT_FALSE(dlg.itemsGet()->at(2).lineEdit.isNull());
        dlg.itemsGet()->at(1).comboBox->setCurrentIndex(0); // still alive
        dlg.itemsRead();
        EXPECT_EQ(dlg.itemsGet()->at(1).comboIndex, 0);
        copies = std::make_unique<QList<QUserDlgSettingItem>>(*dlg.itemsGet());
        // Setting the rows again replaces every editor.
        QPointer<QComboBox> old = dlg.itemsGet()->at(1).comboBox;
        // The copies already hold comboIndex 0 from the read above. itemsSet builds new editors
        // from the copies and deletes the old ones, which nulls old.
        dlg.itemsSet(*copies);
        EXPECT_TRUE(old.isNull());
        EXPECT_EQ(dlg.tableWidget()->rowCount(), 5);
        EXPECT_EQ(dlg.itemsGet()->at(1).comboBox->currentIndex(), 0);
    }
    // Copies that outlive the dialog hold null editors, not dangling ones.
    EXPECT_TRUE(copies->at(1).comboBox.isNull());
    EXPECT_TRUE(copies->at(2).lineEdit.isNull());
    EXPECT_TRUE(copies->at(3).checkBox.isNull());
    // Plain data in a copy survives the dialog: "HEX" was read into it before the copy was made.
    EXPECT_EQ(copies->at(1).itemValue, QStringLiteral("HEX"));
}

TEST(SettingsDialog, ButtonsSitRightOfAStretchUnderTheTable)
{
    QUserDlgSetting dlg;
    dlg.itemsSet(sampleRows());
    // Positions only exist after a real show plus event processing.
    dlg.resize(518, 276);
    dlg.show();
    QApplication::processEvents();
    EXPECT_TRUE(dlg.okButton()->isVisible());
    EXPECT_GT(dlg.okButton()->y(), dlg.tableWidget()->y());
    EXPECT_LT(dlg.okButton()->x(), dlg.cancelButton()->x());
    // OK sitting right of the dialog's middle shows the stretch is on its left.
    EXPECT_GT(dlg.okButton()->x(), dlg.width() / 2);
    EXPECT_EQ(dlg.okButton()->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(dlg.cancelButton()->text(), QString::fromUtf8("取消"));
    // A second set keeps the buttons.
    dlg.itemsSet({textRow("a", "b", "c")});
    QApplication::processEvents();
    EXPECT_TRUE(dlg.okButton()->isVisible());
    // Rebuilding the table neither deletes the buttons nor moves them to another parent.
    EXPECT_EQ(dlg.okButton()->parentWidget(), &dlg);
}

// A comment longer than the last column is wide wraps, and its row grows to
// hold every line, whatever width the column gets once the dialog is laid
// out: nothing of it is cut or elided.
TEST(SettingsDialog, ALongCommentWrapsWholeInTheLastColumn)
{
    // The ASSERT further down confirms this text is wider than the last column, so the check
    // really tests wrapping.
    const QString comment = QStringLiteral("Receive only the messages of the nodes from the first node to the last "
                                           "node of the node filter, and leave every other message out of the log");
    QUserDlgSetting dlg;
    dlg.itemsSet({checkRow(QStringLiteral("Node filter:"), QStringLiteral("Enable"), false),
                  editRow(QStringLiteral("First node:"), QStringLiteral("1"), QString())});
    // The texts are changed after itemsSet, so row heights have to follow item text and not only
    // the rows given.
    dlg.tableWidget()->item(1, 2)->setText(comment);
    dlg.tableWidget()->item(0, 2)->setText(comment);
    dlg.resize(518, 276);
    dlg.show();
    // Several rounds of events let the layout and the row resizing settle.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QTableWidget *t = dlg.tableWidget();
    EXPECT_EQ(t->textElideMode(), Qt::ElideNone);
    const int width = t->columnWidth(2);
    ASSERT_LT(width, t->fontMetrics().horizontalAdvance(comment)) << "the comment was meant to need wrapping";
    for (int row = 0; row < 2; ++row) {
        // This is the wrapped height at a little under the column width. The very tall rectangle
        // means only the width limits the text.
        const QRect needed = t->fontMetrics().boundingRect(QRect(0, 0, width - 8, 10000),
                                                           Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, comment);
        EXPECT_GE(t->rowHeight(row), needed.height()) << "row " << row;
    }
}

// ---------------------------------------------------------------------------

TEST(InfoDialog, RowsFillTheReadOnlyTable)
{
    // This is the size before any info is set.
    QUserDlgInfo info;
    EXPECT_EQ(info.size(), QSize(537, 297));
    // Rows may be short or long: "F2" fills only column 0 and leaves the other cells null, and a
    // fourth entry beyond the three columns is dropped.
    EXPECT_TRUE(info.infoSet({{"F1", QString::fromUtf8("帮助"), "x"},
                              {"F2"},
                              {"F3", "b", "c", "dropped"}}));
    QTableWidget *t = info.tableWidget();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->columnCount(), 3);
    EXPECT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->item(0, 1)->text(), QString::fromUtf8("帮助"));
    EXPECT_EQ(t->item(1, 0)->text(), QStringLiteral("F2"));
    EXPECT_EQ(t->item(1, 1), nullptr);
    EXPECT_EQ(t->item(1, 2), nullptr);
    EXPECT_EQ(t->item(2, 2)->text(), QStringLiteral("c"));
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(t->horizontalHeader()->isHidden());
    EXPECT_TRUE(t->verticalHeader()->isHidden());
    EXPECT_TRUE(t->alternatingRowColors());

    // infoSet replaces the table widget itself, so a kept pointer goes null. An empty list still
    // returns true and leaves zero columns and rows.
    QPointer<QTableWidget> old = t;
    EXPECT_TRUE(info.infoSet({}));
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(info.tableWidget()->columnCount(), 0);
    EXPECT_EQ(info.tableWidget()->rowCount(), 0);
}

TEST(InfoDialog, RunsInItsFrame)
{
    QUserPromptScript prompts;
    prompts.answerExec([](QDialog *frame) {
        frame->show();
        // The info dialog is found as a child of the frame; invoking its slot by name accepts the
        // frame with result 1.
        QMetaObject::invokeMethod(frame->findChild<QUserDlgInfo *>(), "slotOkExit");
        return frame->result();
    });
    QUserDlgInfo info;
    // dlgInitIcon sets both the title and the frame's icon path, which is read back through
    // frameDlg.
    info.dlgInitIcon(QString::fromUtf8("帮助"), ":/res/gear.png");
    info.infoSet({{"a", "b"}});
    EXPECT_EQ(info.dlgExec(), 1);
    EXPECT_EQ(info.frameDlg()->tipIconPath(), QStringLiteral(":/res/gear.png"));
    // Zero unanswered confirms that the scripted answer was actually consumed by dlgExec.
    EXPECT_EQ(prompts.unanswered(), 0);
}
