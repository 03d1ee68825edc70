/*
 * Keeps a bounded log of message-text and description pairs in a deque and shows only a moving
 * window of it as table rows. Entries arrive through logAppend, which drops the oldest entries at
 * the cap and then calls appended. appended moves the window and, while scroll-following is on,
 * refreshes and reports the new row count. Refreshes are throttled: windowUpdate fills rows at
 * once only when kRefreshMs has passed since the last fill, and otherwise leaves the work to a
 * single-shot timer that calls it again. The cap comes from the msgCacheSize setting, which is
 * read on construction and again on clear.
 */
#include "canopen/windows/QUserTableModelCANopen.h"

#include "core/QUserCanMsg.h"
#include "core/QUserSysCfg.h"

#include <QDebug>
#include <QStandardItem>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {
const char kCacheKey[] = "msgCacheSize";
}

QUserTableModelCANopen::QUserTableModelCANopen(QObject *parent) : QUserTableModel(parent)
{
    m_windowStart = 0;
    m_windowSize = 20;
    m_scrollState = true;
    m_pause = false;
    // Starting the clock now means a windowUpdate within the first kRefreshMs is deferred to the
    // timer.
    lastRefreshMs = getSteadyMs();
    settingLoad();
    ringReset();
    // The timer has no parent, so the destructor deletes it. Being single-shot, each deferred
    // refresh fires once.
    timer = new QTimer;
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QUserTableModelCANopen::windowUpdate);
}

QUserTableModelCANopen::~QUserTableModelCANopen()
{
    timer->stop();
    delete timer;
    timer = nullptr;
}

void QUserTableModelCANopen::settingLoad()
{
    QUserSysCfg *cfg = QUserSysCfg::instance();
    const QString key = QLatin1String(kCacheKey);
    // A key with no stored text gets kDefaultCacheSize written as its default before it is read.
    if (cfg->getString(key).isNull())
        cfg->setIntDefault(key, kDefaultCacheSize);
    // A text that is no whole number, or a negative one, is no bound: the
    // default, with a log line (the data tab reads the key the same way).
    // 0 still keeps the newest entry.
    const int n = cfg->getIntBounded(key, 0, std::numeric_limits<int>::max(), kDefaultCacheSize);
    // A stored bound above kCacheSizeMax is cut to kCacheSizeMax, and the log line shows both
    // numbers.
    limit = std::min(n, int(kCacheSizeMax));
    if (limit != n)
        qDebug().noquote() << "QUserTableModelCANopen >"
                           << QStringLiteral("msgCacheSize %1 above the maximum, %2 used").arg(n).arg(limit);
}

// Memory is taken as entries arrive, never for the whole limit at once: the
// limit may be ten million entries.
void QUserTableModelCANopen::ringReset()
{
    // Swapping with an empty deque releases the deque's storage, not only its elements.
    std::deque<Entry>().swap(ring);
}

int QUserTableModelCANopen::logAppend(const QString &messageText, const QString &description)
{
    // Copies both texts and hands them to the rvalue overload.
    return logAppend(QString(messageText), QString(description));
}

int QUserTableModelCANopen::logAppend(QString &&messageText, QString &&description)
{
    // A limit below 1 still keeps the newest entry.
    const size_t cap = size_t(std::max(limit, 1));
    // Worked example: with limit 3 and three entries held, one is popped and the new one pushed,
    // so the size stays 3. With limit 0, cap is 1 and only the newest entry is kept.
    while (ring.size() >= cap)
        ring.pop_front();
    ring.emplace_back(std::move(messageText), std::move(description));
    appended();
    return 1;
}

void QUserTableModelCANopen::appended()
{
    // The window is told about the one added row before any refresh, so the fill reads the moved
    // window.
    windowFollow(1);
    if (m_scrollState) {
        windowUpdate();
        emit userRowChangeEvent(int(ring.size()));
    }
}

// The ring is emptied before windowUpdate so the fill sees no entries. settingLoad runs last, so a
// changed msgCacheSize bounds later appends.
int QUserTableModelCANopen::clear()
{
    ringReset();
    m_windowStart = 0;
    windowUpdate();
    emit userRowChangeEvent(0);
    settingLoad();
    return 1;
}

// Copies every kept entry, oldest first, and returns how many there are.
int QUserTableModelCANopen::logExport(QList<Entry> &out) const
{
    out.clear();
    out.reserve(int(ring.size()));
    for (const Entry &e : ring)
        out.append(e);
    return int(ring.size());
}

// Index 0 is the oldest kept entry. Out-of-range indices give nullptr.
const QUserTableModelCANopen::Entry *QUserTableModelCANopen::entryAt(int i) const
{
    if (i < 0 || size_t(i) >= ring.size())
        return nullptr;
    return &ring[size_t(i)];
}

bool QUserTableModelCANopen::refreshPending() const
{
    return timer && timer->isActive();
}

void QUserTableModelCANopen::windowUpdate()
{
    // Worked example: if the last fill was 40 ms ago, the timer is started for a full kRefreshMs,
    // not for the remaining time, and nothing is filled now.
    if (getElapsedMs(lastRefreshMs) < kRefreshMs) {
        // An already running timer is left alone, so repeated calls do not push the pending
        // refresh further back.
        if (!timer->isActive())
            timer->start(kRefreshMs);
        return;
    }
    lastRefreshMs = getSteadyMs();
    // This fill covers the pending one, so its timer is stopped.
    if (timer->isActive())
        timer->stop();
    rowsFill();
}

// Table row r shows entry m_windowStart + r. Column 0 is that entry's index in the ring, which
// shifts once old entries are dropped.
void QUserTableModelCANopen::rowsFill()
{
    ++refreshes;
    const int rows = windowRowsWanted();
    if (rowCount() != rows)
        setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const int i = m_windowStart + r;
        const Entry *e = entryAt(i);
        // Stops at the first index past the newest entry.
        if (!e)
            break;
        const QString cells[3] = {QString::number(i), e->first, e->second};
        for (int c = 0; c < 3; ++c) {
            QStandardItem *it = item(r, c);
            if (!it) {
                it = new QStandardItem(cells[c]);
                it->setEditable(false);
                setItem(r, c, it);
            } else if (it->text() != cells[c]) {
                it->setText(cells[c]);
            }
        }
    }
}
