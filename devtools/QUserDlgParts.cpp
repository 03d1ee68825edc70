/*
 * Implements the shared dialog helpers: a one-call setup of a result table, the check that a
 * channel dialog's adapter and channel lists hold numbers, two ways of widening table columns
 * through QUserColumnFit, and the widening of a list from its own size hint. None of them keeps
 * state; each acts only on the widgets it is given.
 */
#include "devtools/QUserDlgParts.h"

#include "widgets/QUserColumnFit.h"
#include "widgets/QUserMessageBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

namespace dlgparts {

void resultTableSetup(QTableWidget *t, const QStringList &headers, const QList<int> &widths)
{
    t->setColumnCount(headers.size());
    t->setHorizontalHeaderLabels(headers);
    // Widths apply by position; columns past the end of widths keep their default width.
    for (int i = 0; i < widths.size(); ++i)
        t->setColumnWidth(i, widths[i]);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setAlternatingRowColors(true);
    t->setSortingEnabled(false);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    t->horizontalHeader()->setStretchLastSection(true);
    t->horizontalHeader()->setVisible(true);
    t->verticalHeader()->setVisible(false);
}

bool channelChosen(QWidget *dlg, const QComboBox *devIndex, const QComboBox *chIndex)
{
    bool devOk = false, chOk = false;
    // Only whether the text parses as a decimal integer matters; the value is thrown away, so "0"
    // passes and a list with no entry fails.
    devIndex->currentText().toInt(&devOk);
    chIndex->currentText().toInt(&chOk);
    if (devOk && chOk)
        return true;
    QUserMessageBox::msgError(dlg, QCoreApplication::translate("QUserDlgParts", "错误"),
                              QCoreApplication::translate("QUserDlgParts", "没有可打开的通道!!!"));
    return false;
}

void headersFit(QTableWidget *t)
{
    QHeaderView *h = t->horizontalHeader();
    for (int i = 0; i < h->count(); ++i)
        QUserColumnFit::fit(t, i);
}

void columnsFit(QTableWidget *t)
{
    for (int c = 0; c < t->columnCount(); ++c) {
        // Cells without an item add no text, so an empty column is fitted to its header alone.
        QStringList texts;
        for (int r = 0; r < t->rowCount(); ++r)
            if (const QTableWidgetItem *item = t->item(r, c))
                texts << item->text();
        QUserColumnFit::fit(t, c, texts);
    }
}

void comboFitEntries(QComboBox *combo)
{
    if (!combo)
        return;
    // Polishing first applies the style, so sizeHint includes the themed padding; qMax keeps a
    // larger minimum that was already set.
    combo->ensurePolished();
    combo->setMinimumWidth(qMax(combo->minimumWidth(), combo->sizeHint().width()));
}

} // namespace dlgparts
