/*
 * Measures how wide table columns must be, using the widget's own style and fonts, and widens
 * columns to fit. fit() takes the larger of the header's measure and every cell text's measure,
 * and headersFit() runs fit() over the header sections only.
 */
#include "widgets/QUserColumnFit.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

int QUserColumnFit::headerNeed(QHeaderView *header, int section)
{
    // A null header or a section outside 0..count()-1 needs no width, so fit() then goes by its
    // cell texts alone.
    if (!header || section < 0 || section >= header->count())
        return 0;
    header->ensurePolished();
    // The header's own measure takes the title bold, with its margins and
    // any sort indicator.
    return header->sectionSizeHint(section);
}

int QUserColumnFit::cellNeed(QTableView *view, const QString &text, bool withIcon)
{
    if (!view || text.isEmpty())
        return 0;
    // Polishing first makes the style and font the view will draw with already apply to the
    // measure.
    view->ensurePolished();
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    opt.font = view->font();
    opt.fontMetrics = view->fontMetrics();
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.text = text;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (withIcon) {
        opt.features |= QStyleOptionViewItem::HasDecoration;
        opt.decorationPosition = QStyleOptionViewItem::Left;
        QSize icon = view->iconSize();
        // A view with no icon size set is measured with the style's small icon size.
        if (!icon.isValid()) {
            const int side = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
            icon = QSize(side, side);
        }
        opt.decorationSize = icon;
    }
    const QSize size = view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), view);
    // One pixel more for the grid line, drawn by the view or by a delegate
    // of its own.
    return size.width() + 1;
}

void QUserColumnFit::fit(QTableView *view, int column, const QStringList &texts, bool withIcon)
{
    if (!view)
        return;
    int need = headerNeed(view->horizontalHeader(), column);
    for (const QString &t : texts)
        need = qMax(need, cellNeed(view, t, withIcon));
    // Only widens: a column the user or the caller made wider keeps its width.
    if (view->columnWidth(column) < need)
        view->setColumnWidth(column, need);
}

void QUserColumnFit::headersFit(QTableView *view)
{
    if (!view)
        return;
    QHeaderView *h = view->horizontalHeader();
    // With three sections and the last one stretching, only columns 0 and 1 are fitted; the
    // stretched one takes what is left.
    const int fitted = h->stretchLastSection() ? h->count() - 1 : h->count();
    // No texts are given, so each column fits its header title alone.
    for (int c = 0; c < fitted; ++c)
        fit(view, c);
}
