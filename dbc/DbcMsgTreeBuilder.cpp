#include "dbc/DbcMsgTreeBuilder.h"

#include "dbc/DbcItemDisposal.h"

#include "core/QUserMemoryTrim.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

DbcMsgTreeBuilder::DbcMsgTreeBuilder(QTreeWidget *treeWidget, const QFont &topFont, QObject *parent)
    : QObject(parent), tree(treeWidget), font(topFont)
{
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, this, &DbcMsgTreeBuilder::step);
}

DbcMsgTreeBuilder::~DbcMsgTreeBuilder()
{
    if (tree) {
        detachShown();
    } else {
        // The tree went first and took the items it showed along.
        for (size_t i = 0; i < items.size(); ++i)
            if (attached[i])
                items[i] = nullptr;
        if (placeholderShown)
            placeholder = nullptr;
    }
    // Out of the tree, the items go in steps after the window has gone:
    // deleted here, a large file's held the program as its window closed.
    std::vector<QTreeWidgetItem *> rest;
    rest.reserve(items.size() + retired.size() + 1);
    for (QTreeWidgetItem *item : items)
        if (item)
            rest.push_back(item);
    rest.insert(rest.end(), retired.begin(), retired.end());
    if (placeholder)
        rest.push_back(placeholder);
    DbcItemDisposal::take(std::move(rest));
}

void DbcMsgTreeBuilder::handOverWithTree()
{
    timer->stop();
    // The items the tree shows go with it (or went with it, when it is gone
    // already); the others on their own.
    std::vector<QTreeWidgetItem *> rest;
    rest.reserve(items.size() + retired.size() + 1);
    for (size_t i = 0; i < items.size(); ++i)
        if (!attached[i])
            rest.push_back(items[i]);
    rest.insert(rest.end(), retired.begin(), retired.end());
    if (placeholder && !placeholderShown)
        rest.push_back(placeholder);
    items.clear();
    wanted.clear();
    attached.clear();
    attachQueue.clear();
    attachPos = 0;
    retired.clear();
    placeholder = nullptr;
    placeholderShown = false;
    DbcItemDisposal::take(std::move(rest));
    DbcItemDisposal::takeTree(tree.data());
    tree = nullptr;
    DbcItemDisposal::takeMessages(std::move(messages));
    messages = QVector<QUserDbcMsg>();
}

void DbcMsgTreeBuilder::detachShown()
{
    attachQueue.clear();
    attachPos = 0;
    std::fill(attached.begin(), attached.end(), 0);
    placeholderShown = false;
    if (!tree)
        return;
    // One removal for the lot; the items stay as they are, children and all.
    tree->invisibleRootItem()->takeChildren();
}

void DbcMsgTreeBuilder::reset(const QVector<QUserDbcMsg> &list, const Match &m, const QString &emptyText)
{
    // The very list shown already (a project that opens its file asks
    // twice): its items serve, only the filter may be another.
    if (!list.isEmpty() && list.constData() == messages.constData() && list.size() == messages.size()) {
        filter(m);
        return;
    }
    timer->stop();
    detachShown();
    retired.insert(retired.end(), items.begin(), items.end());
    items.clear();
    wanted.clear();
    attached.clear();
    messages = list;
    match = m;
    if (!tree)
        return;
    if (messages.isEmpty()) {
        if (!placeholder) {
            placeholder = new QTreeWidgetItem;
            placeholder->setFont(0, QFont(font.family(), font.pointSize(), QFont::Normal));
        }
        placeholder->setText(0, emptyText);
        tree->addTopLevelItem(placeholder);
        placeholderShown = true;
    }
    items.reserve(size_t(messages.size()));
    wanted.reserve(size_t(messages.size()));
    attached.reserve(size_t(messages.size()));
    step();
}

void DbcMsgTreeBuilder::filter(const Match &m)
{
    QElapsedTimer clock;
    clock.start();
    match = m;
    if (!tree || items.empty())
        return;
    std::vector<char> now(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        now[i] = match(messages.at(int(i))) ? 1 : 0;
    if (now == wanted)
        return;
    wanted.swap(now);
    // Taking the shown items out is one step; putting the matching ones
    // back (each with all its signals) goes in steps like the making.
    detachShown();
    for (size_t i = 0; i < items.size(); ++i)
        if (wanted[i])
            attachQueue.push_back(int(i));
    // A detach that took the step's time already leaves the attaching to
    // the next turn of the event loop.
    timer->stop();
    if (clock.nsecsElapsed() < qint64(budgetMs) * 1000000 / 2)
        step();
    else
        timer->start();
}

bool DbcMsgTreeBuilder::busy() const
{
    return items.size() < size_t(messages.size()) || attachPos < attachQueue.size() || !retired.empty();
}

void DbcMsgTreeBuilder::attachSome(qint64 deadlineNs, const QElapsedTimer &clock)
{
    QList<QTreeWidgetItem *> batch;
    while (attachPos < attachQueue.size()) {
        const int i = attachQueue[attachPos++];
        batch.append(items[size_t(i)]);
        attached[size_t(i)] = 1;
        // The cost is in the attaching itself (every signal item is
        // visited): batches of a few hundred keep to the deadline.
        if (batch.size() >= 256) {
            tree->addTopLevelItems(batch);
            batch.clear();
            if (clock.nsecsElapsed() > deadlineNs)
                break;
        }
    }
    if (!batch.isEmpty())
        tree->addTopLevelItems(batch);
    if (attachPos >= attachQueue.size()) {
        attachQueue.clear();
        attachPos = 0;
    }
}

void DbcMsgTreeBuilder::buildSome(qint64 deadlineNs, const QElapsedTimer &clock)
{
    QList<QTreeWidgetItem *> batch;
    const int n = messages.size();
    // At least one message a call, so that the making goes on however small
    // the budget.
    bool first = true;
    while (int(items.size()) < n && (first || clock.nsecsElapsed() <= deadlineNs)) {
        first = false;
        const QUserDbcMsg &msg = messages.at(int(items.size()));
        auto *top = new QTreeWidgetItem(QStringList(msg.strName + QLatin1Char(' ') + QString::number(msg.nID)));
        top->setFont(0, font);
        QList<QTreeWidgetItem *> children;
        children.reserve(msg.vSignals.size());
        for (const QUserDbcSignal &sig : msg.vSignals)
            children.append(new QTreeWidgetItem(QStringList(sig.strName)));
        // Added before the top joins the tree: one insertion for the lot.
        top->addChildren(children);
        made += 1 + children.size();
        const bool matches = match(msg);
        items.push_back(top);
        wanted.push_back(matches ? 1 : 0);
        attached.push_back(matches ? 1 : 0);
        if (matches)
            batch.append(top);
    }
    if (!batch.isEmpty())
        tree->addTopLevelItems(batch);
}

void DbcMsgTreeBuilder::step()
{
    if (!tree)
        return;
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64(budgetMs) * 1000000;
    attachSome(deadline, clock);
    // Items made after the queue is through keep the message order.
    if (attachQueue.empty())
        buildSome(deadline, clock);
    // What is no longer shown goes in the time left, the new items first.
    const bool burying = !retired.empty();
    while (!retired.empty() && clock.nsecsElapsed() < deadline) {
        delete retired.back();
        retired.pop_back();
    }
    if (burying && retired.empty())
        memoryTrimSoon(); // the old file's items were a good part of the heap
    if (busy()) {
        if (!timer->isActive())
            timer->start();
    } else {
        emit built();
    }
}
