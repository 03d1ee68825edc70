#include "dbc/DbcItemDisposal.h"

#include "core/QUserMemoryTrim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidgetItem>

namespace {

DbcItemDisposal *theDisposal = nullptr;
qint64 deletedTotal = 0;
int budgetMs = 12;

void deleteAll(std::vector<QTreeWidgetItem *> &items)
{
    for (QTreeWidgetItem *item : items)
        delete item;
    deletedTotal += qint64(items.size());
    items.clear();
}

// Called as the application object is destroyed, before its widgets and
// fonts go.
void disposalEnd()
{
    delete theDisposal;
    theDisposal = nullptr;
}

} // namespace

DbcItemDisposal::DbcItemDisposal()
{
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, this, &DbcItemDisposal::step);
}

DbcItemDisposal::~DbcItemDisposal()
{
    deleteAll(items);
}

DbcItemDisposal *DbcItemDisposal::instance()
{
    if (!theDisposal && QCoreApplication::instance()) {
        theDisposal = new DbcItemDisposal;
        // The routines run once per application object: a later one (a
        // test program makes several) gets a disposal of its own.
        qAddPostRoutine(disposalEnd);
    }
    return theDisposal;
}

void DbcItemDisposal::take(std::vector<QTreeWidgetItem *> &&handed)
{
    DbcItemDisposal *d = instance();
    if (!d) {
        deleteAll(handed);
        return;
    }
    d->items.insert(d->items.end(), handed.begin(), handed.end());
    handed.clear();
    if (!d->items.empty() && !d->timer->isActive())
        d->timer->start();
}

size_t DbcItemDisposal::pending()
{
    return theDisposal ? theDisposal->items.size() : 0;
}

qint64 DbcItemDisposal::deleted()
{
    return deletedTotal;
}

void DbcItemDisposal::setStepBudgetMs(int ms)
{
    budgetMs = ms;
}

void DbcItemDisposal::flush()
{
    if (theDisposal) {
        theDisposal->timer->stop();
        deleteAll(theDisposal->items);
    }
}

void DbcItemDisposal::step()
{
    if (items.empty())
        return;
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64(budgetMs) * 1000000;
    // At least one item a step, so that the deleting goes on however small
    // the budget; the last handed over go first.
    do {
        delete items.back();
        items.pop_back();
        ++deletedTotal;
    } while (!items.empty() && clock.nsecsElapsed() < deadline);
    if (!items.empty()) {
        timer->start();
        return;
    }
    // The closed window's items were a good part of the heap.
    items.shrink_to_fit();
    memoryTrimSoon();
}
