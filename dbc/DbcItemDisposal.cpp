#include "dbc/DbcItemDisposal.h"

#include "core/QUserMemoryTrim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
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

size_t treeItems(const std::vector<QTreeWidget *> &trees)
{
    size_t n = 0;
    for (QTreeWidget *t : trees)
        n += size_t(t->topLevelItemCount());
    return n;
}

void deleteTrees(std::vector<QTreeWidget *> &trees)
{
    for (QTreeWidget *t : trees) {
        deletedTotal += t->topLevelItemCount();
        delete t;
    }
    trees.clear();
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
    deleteTrees(trees);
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
    d->startSteps();
}

void DbcItemDisposal::takeTree(QTreeWidget *tree)
{
    if (!tree)
        return;
    DbcItemDisposal *d = instance();
    if (!d) {
        deletedTotal += tree->topLevelItemCount();
        delete tree;
        return;
    }
    // Out of the window it is shown in, never to be shown again, and
    // telling nobody of the items leaving it.
    QObject::disconnect(tree, nullptr, nullptr, nullptr);
    tree->hide();
    tree->setParent(nullptr);
    tree->setUpdatesEnabled(false);
    d->trees.push_back(tree);
    d->startSteps();
}

void DbcItemDisposal::takeMessages(QVector<QUserDbcMsg> &&handed)
{
    QVector<QUserDbcMsg> list = std::move(handed);
    handed = QVector<QUserDbcMsg>();
    // Shared still: the last holder frees them.
    if (list.isEmpty() || !list.isDetached())
        return;
    // Plain values (implicitly shared texts and lists, counted atomically):
    // they may go on any thread. The application waits for the pool's
    // tasks as it ends.
    QThreadPool::globalInstance()->start([list]() mutable { list = QVector<QUserDbcMsg>(); });
}

void DbcItemDisposal::startSteps()
{
    if ((!items.empty() || !trees.empty()) && !timer->isActive())
        timer->start();
}

size_t DbcItemDisposal::pending()
{
    return theDisposal ? theDisposal->items.size() + treeItems(theDisposal->trees) : 0;
}

qint64 DbcItemDisposal::deleted()
{
    return deletedTotal;
}

void DbcItemDisposal::setStepBudgetMs(int ms)
{
    budgetMs = ms;
}

void DbcItemDisposal::step()
{
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64(budgetMs) * 1000000;
    // At least one thing a step, so that the deleting goes on however small
    // the budget; the last handed over go first.
    bool first = true;
    auto more = [&] {
        const bool go = first || clock.nsecsElapsed() < deadline;
        first = false;
        return go;
    };
    while (!items.empty() && more()) {
        delete items.back();
        items.pop_back();
        ++deletedTotal;
    }
    while (!trees.empty() && more()) {
        QTreeWidget *t = trees.back();
        const int n = t->topLevelItemCount();
        if (n == 0) {
            delete t;
            trees.pop_back();
            continue;
        }
        // The last one: nothing after it moves up.
        delete t->takeTopLevelItem(n - 1);
        ++deletedTotal;
    }
    // What this step freed is merged now, a step's worth, rather than all
    // of it in one later free (the tree's own, as it goes last, took a
    // quarter of a second so).
    memoryMergeFreed();
    if (!items.empty() || !trees.empty()) {
        timer->start();
        return;
    }
    // The closed window's items were a good part of the heap.
    items.shrink_to_fit();
    memoryTrimSoon();
}
