// The tool dialogs at the size they open with, in Chinese and in English:
// every list shows its entry whole, every field its text, every table
// header its title.
#include "devtools/QUserDlgBaudCalculator.h"
#include "devtools/QUserDlgBaudChk.h"
#include "devtools/QUserDlgDeviceSel.h"
#include "devtools/QUserDlgFd2Set.h"
#include "devtools/QUserDlgFdBaudCalculator.h"
#include "devtools/QUserDlgFirmUpdate.h"
#include "devtools/QUserDlgFliterSet.h"
#include "tests/devtools/DialogTestUtil.h"
#include "tests/support/PeerCheck.h"
#include "tests/support/QUserPromptScript.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTranslator>

#include <functional>

#include <gtest/gtest.h>

namespace {

struct Language {
    const char *name;
    const char *qm; // null: the texts as written
};

class DialogOpeningSize : public testing::TestWithParam<Language>
{
protected:
    void SetUp() override
    {
        if (GetParam().qm) {
            ASSERT_TRUE(translator.load(QString::fromStdString(peer::binDir()) + "/" + GetParam().qm));
            QApplication::installTranslator(&translator);
        }
    }
    void TearDown() override { QApplication::removeTranslator(&translator); }
    QTranslator translator;
};

// The lists, fields and table headers of a shown dialog narrower than
// their texts need.
QStringList cutTexts(QDialog *d)
{
    QStringList cut;
    for (QComboBox *c : d->findChildren<QComboBox *>())
        if (c->isVisible() && c->width() < c->sizeHint().width())
            cut << QStringLiteral("%1 (%2 < %3)").arg(c->objectName()).arg(c->width()).arg(c->sizeHint().width());
    for (QLineEdit *e : d->findChildren<QLineEdit *>()) {
        if (!e->isVisible() || e->parent()->inherits("QComboBox"))
            continue;
        const int need = e->fontMetrics().horizontalAdvance(e->text()) + 8;
        if (e->width() < need)
            cut << QStringLiteral("%1 \"%2\" (%3 < %4)").arg(e->objectName(), e->text()).arg(e->width()).arg(need);
    }
    // Titles bold: the header draws them so while a row is selected.
    for (QTableWidget *t : d->findChildren<QTableWidget *>()) {
        QHeaderView *h = t->horizontalHeader();
        QFont bold = h->font();
        bold.setBold(true);
        const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        for (int i = 0; i + 1 < h->count(); ++i) // the last one stretches
            if (h->sectionSize(i) < QFontMetrics(bold).horizontalAdvance(t->horizontalHeaderItem(i)->text()) + margin)
                cut << QStringLiteral("%1 \"%2\"").arg(t->objectName(), t->horizontalHeaderItem(i)->text());
    }
    return cut;
}

// The cells of the shown dialog's tables narrower than their texts (the
// item text with the view's text margins on both sides).
QStringList cutCells(QDialog *d)
{
    QStringList cut;
    for (QTableWidget *t : d->findChildren<QTableWidget *>()) {
        if (!t->isVisible())
            continue;
        const int margin = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
        for (int r = 0; r < t->rowCount(); ++r) {
            for (int c = 0; c < t->columnCount(); ++c) {
                const QTableWidgetItem *item = t->item(r, c);
                if (!item)
                    continue;
                const int need = t->fontMetrics().horizontalAdvance(item->text()) + margin;
                if (t->columnWidth(c) < need)
                    cut << QStringLiteral("%1 \"%2\" (%3 < %4)").arg(t->objectName(), item->text()).arg(t->columnWidth(c)).arg(need);
            }
        }
    }
    cut.removeDuplicates();
    return cut;
}

// The bit-timing calculators after a calculation: every result cell whole
// ("1000.000Kbps" was cut to "1000.000Kb..."), every header too.
TEST_P(DialogOpeningSize, CalculatorResultsShowWhole)
{
    auto shownAfterCalc = [](QStringList &cut) {
        return [&cut](QDialog *d) {
            d->show();
            QApplication::processEvents();
            auto *calc = d->findChild<QPushButton *>(QStringLiteral("pushButton_cal"));
            if (!calc)
                return 0;
            calc->click();
            QApplication::processEvents();
            // A row chosen, as the user does to take its values.
            for (QTableWidget *t : d->findChildren<QTableWidget *>())
                if (t->rowCount() > 0)
                    t->selectRow(0);
            QApplication::processEvents();
            cut = cutTexts(d) + cutCells(d);
            return 0;
        };
    };
    {
        SCOPED_TRACE("CAN FD bit rate calculator");
        QUserPromptScript prompts;
        QStringList cut{"not shown"};
        prompts.answerExec(shownAfterCalc(cut));
        QUserDlgFdBaudCalculator cal;
        cal.devTypeSet(QStringLiteral("TRNB701"));
        cal.dialogExec();
        EXPECT_TRUE(cut.isEmpty()) << qPrintable(cut.join(", "));
    }
    {
        SCOPED_TRACE("bit rate calculator");
        QUserPromptScript prompts;
        QStringList cut{"not shown"};
        prompts.answerExec(shownAfterCalc(cut));
        QUserDlgBaudCalculator cal;
        cal.dialogExec();
        EXPECT_TRUE(cut.isEmpty()) << qPrintable(cut.join(", "));
    }
}

TEST_P(DialogOpeningSize, ListsShowTheirEntriesWhole)
{
    struct Case {
        const char *what;
        std::function<int()> run;
    };
    const Case cases[] = {
        {"firmware update", [] { QUserDlgFirmUpdate d; return d.dialogExec(); }},
        {"baud detect", [] { QUserDlgBaudChk d; return d.dialogExec(); }},
        {"bit rate calculator", [] { QUserDlgBaudCalculator d; return d.dialogExec(); }},
        {"CAN FD bit rate calculator",
         [] {
             QUserDlgFdBaudCalculator d;
             d.devTypeSet(QStringLiteral("TRNB701"));
             return d.dialogExec();
         }},
        {"device selection, CAN/FD adapters",
         [] {
             QUserDlgDeviceSel d;
             d.devTypeSet(0);
             return d.dialogExec();
         }},
        {"device selection, recorders",
         [] {
             QUserDlgDeviceSel d;
             d.devTypeSet(1);
             return d.dialogExec();
         }},
        {"device selection, LIN adapters",
         [] {
             QUserDlgDeviceSel d;
             d.devTypeSet(2);
             return d.dialogExec();
         }},
        {"filter",
         [] {
             QUserDlgFliterSet d;
             d.dlgInit(QApplication::translate("MainWindow", "数据过滤设置"));
             return d.dialogExec();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QUserPromptScript prompts;
        QStringList cut{"not shown"};
        prompts.answerExec([&cut](QDialog *d) {
            d->show();
            QApplication::processEvents();
            cut = cutTexts(d);
            return 0;
        });
        c.run();
        EXPECT_TRUE(cut.isEmpty()) << qPrintable(cut.join(", "));
    }
}

// The CAN FD channel dialog's custom bit-rate field is narrower than its
// text (in English even more): shown, it and every other field too narrow
// for its text show the text from its start, not scrolled to its end.
TEST_P(DialogOpeningSize, NarrowFieldsShowTheirTextFromItsStart)
{
    QUserPromptScript prompts;
    QStringList scrolled{"not shown"};
    prompts.answerExec([&scrolled](QDialog *d) {
        d->show();
        QApplication::processEvents();
        scrolled.clear();
        for (QLineEdit *e : d->findChildren<QLineEdit *>()) {
            if (!e->isVisible() || e->parent()->inherits("QComboBox"))
                continue;
            if (e->width() < e->fontMetrics().horizontalAdvance(e->text()) + 8 && e->cursorPosition() != 0)
                scrolled << QStringLiteral("%1 \"%2\" (cursor at %3)").arg(e->objectName(), e->text()).arg(e->cursorPosition());
        }
        return 0;
    });
    QUserDlgFd2Set d;
    d.fdSupportSet(true);
    QVector<QVector<bool>> table(32, QVector<bool>(2, false));
    d.dlgInit(QStringLiteral("TRNB702"), QStringLiteral("TRNB702"), table);
    d.dialogExec();
    EXPECT_TRUE(scrolled.isEmpty()) << qPrintable(scrolled.join(", "));
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogOpeningSize,
                         testing::Values(Language{"Chinese", nullptr}, Language{"English", "lanague_en.qm"}),
                         [](const testing::TestParamInfo<Language> &i) { return std::string(i.param.name); });

} // namespace
