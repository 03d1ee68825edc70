/*
 * Keeps the decoded signals of a listen list as heap copies owned by rows, and shows a window of
 * them in the table's items. rowFill copies rows m_windowStart onward, at most m_windowSize of
 * them, into table rows 0 upward. Most edits change the cached signal first and then ask
 * windowUpdate for a redraw. windowUpdate runs at most once per kRefreshMs; a request that comes
 * sooner leaves a single-shot timer to run it later, so a burst of values costs one redraw. Table
 * items are made on first use and reused on later fills.
 */
#include "dbc/QUserTableModelDBC.h"

#include "core/QUserCanMsg.h"

#include <QBrush>
#include <QDateTime>
#include <QTimer>

#include <algorithm>

namespace {

// The shortest gap, in milliseconds, between two redraws; a request that comes sooner is put off
// to the timer.
constexpr int kRefreshMs = 100;

} // namespace

QUserTableModelDBC::QUserTableModelDBC() : QUserTableModel(nullptr)
{
    lastRefresh = getSteadyMs();
    // Single-shot: one pending timeout stands for every request made while it runs, and
    // windowUpdate both starts and stops it.
    refreshTimer = new QTimer;
    refreshTimer->setSingleShot(true);
    connect(refreshTimer, &QTimer::timeout, this, &QUserTableModelDBC::windowUpdate);
}

QUserTableModelDBC::~QUserTableModelDBC()
{
    refreshTimer->stop();
    delete refreshTimer;
    refreshTimer = nullptr;
    qDeleteAll(rows);
    rows.clear();
}

int QUserTableModelDBC::cacheCount()
{
    return rows.size();
}

const QUserDbcSignal *QUserTableModelDBC::signalAt(int row) const
{
    return rowValid(row) ? rows.at(row) : nullptr;
}

bool QUserTableModelDBC::refreshPending() const
{
    return refreshTimer && refreshTimer->isActive();
}

bool QUserTableModelDBC::inWindow(int row) const
{
    // The range is inclusive at both ends: with start 10 and size 20, rows 10 through 30 all count
    // as shown.
    return row >= m_windowStart && row <= m_windowStart + m_windowSize;
}

void QUserTableModelDBC::refreshIfShown(int row)
{
    // Testing row + 1 as well makes a change just above the window redraw too; with start 10,
    // removing row 9 shifts new content into table row 0.
    if (inWindow(row) || inWindow(row + 1))
        windowUpdate();
}

int QUserTableModelDBC::signalAppend(const QUserDbcSignal &sig)
{
    rows.append(new QUserDbcSignal(sig));
    windowFollow(1);
    const int n = rows.size();
    if (inWindow(n - 1) || inWindow(n))
        windowUpdate();
    if (m_scrollState) {
        windowUpdate();
        emit userRowChangeEvent(n);
    }
    // Always 1, the number of rows added.
    return 1;
}

int QUserTableModelDBC::signalSet(int row, const QUserDbcSignal &sig)
{
    if (!rowValid(row))
        return -1;
    *rows[row] = sig;
    refreshIfShown(row);
    return 0;
}

int QUserTableModelDBC::signalRemove(int row)
{
    if (!rowValid(row))
        return -1;
    delete rows.at(row);
    rows.remove(row);
    refreshIfShown(row);
    emit userRowChangeEvent(rows.size());
    return 0;
}

int QUserTableModelDBC::signalSwap(int rowA, int rowB)
{
    if (!rowValid(rowA) || !rowValid(rowB))
        return -1;
    std::swap(rows[rowA], rows[rowB]);
    refreshIfShown(rowA);
    refreshIfShown(rowB);
    return 0;
}

int QUserTableModelDBC::chartEnableSet(int row, bool on)
{
    if (!rowValid(row))
        return -1;
    // No redraw here: the check box picks up the new state on the next fill.
    rows[row]->chartEnable = on ? 1 : 0;
    return 0;
}

int QUserTableModelDBC::timeSet(int row, qint64 ms)
{
    if (!rowValid(row))
        return -1;
    rows[row]->nChartTime = ms;
    // The redraw is asked for every time, and windowUpdate's gap keeps a burst of these to one
    // redraw per 100 ms.
    windowUpdate();
    return 0;
}

int QUserTableModelDBC::rawValueSet(int row, qint64 raw)
{
    if (!rowValid(row))
        return -1;
    rows[row]->nRawValue = raw;
    windowUpdate();
    return 0;
}

int QUserTableModelDBC::physicalValueSet(int row, double value)
{
    if (!rowValid(row))
        return -1;
    rows[row]->nPhysicalValue = value;
    windowUpdate();
    return 0;
}

int QUserTableModelDBC::valuesSet(int row, qint64 ms, qint64 raw, double value)
{
    if (!rowValid(row))
        return -1;
    QUserDbcSignal *s = rows[row];
    s->nChartTime = ms;
    s->nRawValue = raw;
    s->nPhysicalValue = value;
    // While the refresh timer runs a refresh is already on its way and will
    // show this value: the clock need not be read for every value.
    if (!refreshTimer->isActive())
        windowUpdate();
    return 0;
}

int QUserTableModelDBC::clearAll()
{
    // Returns how many signals were freed. The window restarts at row 0, so the redraw sets a row
    // count of 0.
    const int n = rows.size();
    qDeleteAll(rows);
    rows.clear();
    m_windowStart = 0;
    windowUpdate();
    return n;
}

int QUserTableModelDBC::clear()
{
    clearAll();
    emit userRowChangeEvent(0);
    // A second request within 100 ms of clearAll's only starts the timer, so one more redraw
    // follows later.
    windowUpdate();
    return 1;
}

QStandardItem *QUserTableModelDBC::cell(int tableRow, int column)
{
    QStandardItem *it = item(tableRow, column);
    if (!it) {
        it = new QStandardItem;
        if (column == ColChart)
            it->setCheckable(true);
        setItem(tableRow, column, it);
    }
    return it;
}

void QUserTableModelDBC::rowFill(int tableRow, int cacheRow)
{
    const QUserDbcSignal &s = *rows.at(cacheRow);
    // The index shown is the position in the cache, not in the table: table row 0 of a window
    // starting at 10 shows 10.
    cell(tableRow, ColIndex)->setText(QString::number(cacheRow));
    cell(tableRow, ColName)->setText(s.strName);
    // Only a value that contains commas, such as "220,50,47", is written; any other value leaves
    // the colour cell as it was.
    if (s.color.split(QLatin1Char(',')).size() > 1) {
        QStandardItem *c = cell(tableRow, ColColor);
        c->setText(s.color);
        c->setTextAlignment(Qt::AlignCenter);
    }
    cell(tableRow, ColChart)->setCheckState(s.chartEnable ? Qt::Checked : Qt::Unchecked);
    const QBrush ink(s.isValid() ? Qt::black : Qt::red);
    QStandardItem *raw = cell(tableRow, ColRaw);
    raw->setText(s.rawHexText());
    raw->setForeground(ink);
    QString phys = QString::number(s.nPhysicalValue, 'g', 16);
    if (!s.unit.isEmpty())
        phys += QLatin1Char(' ') + s.unit;
    QStandardItem *p = cell(tableRow, ColPhysical);
    p->setText(phys);
    p->setForeground(ink);
    cell(tableRow, ColMin)->setText(QString::number(s.nMin, 'g', 16));
    cell(tableRow, ColMax)->setText(QString::number(s.nMax, 'g', 16));
    cell(tableRow, ColTime)->setText(QDateTime::fromMSecsSinceEpoch(s.nChartTime).toString(QStringLiteral("hh:mm:ss:zzz")));
    cell(tableRow, ColFrame)->setText(tr("双击查看报文"));
}

void QUserTableModelDBC::windowUpdate()
{
    const qint64 now = getSteadyMs();
    const qint64 since = now - lastRefresh;
    // A negative gap is not waited out. Inside the gap the timer is started only once, and its
    // timeout calls this method again.
    if (since >= 0 && since < kRefreshMs) {
        if (!refreshTimer->isActive())
            refreshTimer->start(kRefreshMs);
        return;
    }
    lastRefresh = now;
    if (refreshTimer->isActive())
        refreshTimer->stop();
    ++refreshes;
    const int count = rows.size();
    // A start past the end is pulled back so that the last page shows: with 5 rows, start 10 and
    // size 20, the start becomes max(0, 5 - 20) = 0 and the table gets 5 rows.
    if (m_windowStart > count)
        m_windowStart = std::max(0, count - m_windowSize);
    const int shown = std::max(0, std::min(m_windowSize, count - m_windowStart));
    setRowCount(shown);
    for (int i = m_windowStart; i < m_windowStart + m_windowSize && i < count; ++i)
        rowFill(i - m_windowStart, i);
}
