#pragma once
// Column widths of the program's tables measured from their texts, in the
// font and style they are drawn with, so that a title or a cell text shows
// whole in either language whatever font the machine has. A header section
// is measured bold: the header draws the title of a column bold while a
// selected row crosses it (whole-row selection: every column).

#include <QStringList>

class QHeaderView;
class QTableView;

namespace QUserColumnFit {

// The width a header section needs for its title, bold, with the style's
// margins.
int headerNeed(QHeaderView *header, int section);
// The width a cell of the view needs to show text on one line, with the
// item's margins and a grid line; withIcon: after an icon of the view's
// icon size.
int cellNeed(QTableView *view, const QString &text, bool withIcon = false);
// Widens the column (never narrows it) to its header title and to every
// one of texts, the cell texts it may show (withIcon: beside an icon).
void fit(QTableView *view, int column, const QStringList &texts = QStringList(), bool withIcon = false);
// Every header section of the view, but the last one when it stretches.
void headersFit(QTableView *view);

} // namespace QUserColumnFit
