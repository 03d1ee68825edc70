#pragma once
// The filter field above the message tree of the DBC windows: its caption
// on a row of its own and the field below it, the whole width of the pane,
// never narrower than its hint, so the hint shows whole in either language.

#include <QString>

class QLineEdit;
class QVBoxLayout;

namespace DbcFilterRow {

// Adds the caption and the field (named "lineEdit_fliter") to the layout.
QLineEdit *add(QVBoxLayout *into, const QString &caption, const QString &hint);
// The width the field needs to show its hint whole.
int hintNeed(const QLineEdit *field);

} // namespace DbcFilterRow
