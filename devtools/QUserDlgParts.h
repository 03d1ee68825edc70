#pragma once
// Pieces the device dialogs share: the result tables of the two bit-timing
// calculators, the channel dialogs' check that a free adapter and channel
// are chosen, and lists as wide as their entries.

#include <QList>
#include <QStringList>

class QComboBox;
class QTableWidget;
class QWidget;

namespace dlgparts {

// Sets a calculator's result table up: the columns with their headers and
// widths, read-only, whole single rows selected, alternating colours, no
// sorting, headers left-aligned, the last column stretched, no row numbers.
void resultTableSetup(QTableWidget *table, const QStringList &headers, const QList<int> &widths);

// True when the adapter and channel lists of a channel dialog show numbers.
// Otherwise (no free adapter or channel is listed) shows the error box
// "没有可打开的通道!!!" over dlg and gives false: accepting would hand back a
// record naming adapter 0, which may be open already or not exist at all.
bool channelChosen(QWidget *dlg, const QComboBox *devIndex, const QComboBox *chIndex);

// Widens every column narrower than its header's text, measured bold as
// the header draws it while a row is selected ("Timing 0" and "Sample
// point" were cut in English; QUserColumnFit). Call once the table is in
// its dialog, which decides the header's font.
void headersFit(QTableWidget *t);

// Widens every column narrower than its header's text or the text of one
// of its cells, with the view's margins ("1000.000Kbps" was cut to
// "1000.000Kb..." and "TSEG1" to "TSE..."). Call once the rows are in.
void columnsFit(QTableWidget *t);

// Makes a list at least as wide as its longest entry needs, with the
// theme's padding and the drop-down (a fixed minimum of the form cut
// "VARIRORODadi" and "Standard, single ID"); a larger minimum stays. Call
// once the entries are in.
void comboFitEntries(QComboBox *combo);

} // namespace dlgparts
