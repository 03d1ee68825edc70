#pragma once
// The message tree of a DBC window (a top item "name id" per message, bold,
// with a child item per signal) filled without holding the GUI.
//
// A large file has hundreds of thousands of signals: making their items at
// once, and again on every key typed in the filter, held the window for half
// a second each time. The builder makes every item once, in steps of a
// few milliseconds each on the GUI thread's event loop (the first step at
// once, so a small file is complete when reset() returns), and keeps them:
// a filter change detaches the top items shown (one removal) and attaches
// the ones that match in message order, in steps as well, and does nothing
// when the same messages match. Items that no longer serve (a new file, a
// cleared list) are deleted in steps too, and so are all of them when the
// builder goes with its window (DbcItemDisposal).
//
// The tree's top items belong to the builder: the window never clears the
// tree or adds items of its own to it.

#include "dbc/QUserDbcMsg.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <vector>

class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class DbcMsgTreeBuilder : public QObject
{
    Q_OBJECT
public:
    using Match = std::function<bool(const QUserDbcMsg &)>;

    DbcMsgTreeBuilder(QTreeWidget *tree, const QFont &topFont, QObject *parent = nullptr);
    // Detaches what the tree shows and hands every item made to the
    // program's DbcItemDisposal, which deletes them in later steps.
    ~DbcMsgTreeBuilder() override;
    // The window is closing: hands the tree widget (taken out of the
    // window), every item made and the messages to the program's
    // DbcItemDisposal, nothing taken out of the tree and nothing deleted
    // here. Afterwards the builder holds nothing and only its deletion may
    // follow; the window no longer owns the tree.
    void handOverWithTree();

    // Starts over with `messages` (shared, not copied) shown where `match`
    // holds; an empty list shows the one placeholder item `emptyText`. The
    // list shown already (the same shared data) keeps its items.
    void reset(const QVector<QUserDbcMsg> &messages, const Match &match, const QString &emptyText);
    // Shows the messages `match` holds for, keeping every item made.
    void filter(const Match &match);

    // True while items are still to be made or deleted.
    bool busy() const;
    // Messages whose items exist.
    int builtCount() const { return int(items.size()); }
    // Items made since the builder was created (kept items are not made
    // again: a filter change adds nothing here).
    qint64 itemsMade() const { return made; }
    // The longest a step may take before it yields to the event loop.
    void setStepBudgetMs(int ms) { budgetMs = ms; }

signals:
    // Every message's item exists and the tree shows what the filter holds.
    void built();

private:
    void step();
    // Attaches the queued items in order, then makes the items of
    // messages[built..], attaching those that match at the end of the tree,
    // until the deadline.
    void attachSome(qint64 deadlineNs, const class QElapsedTimer &clock);
    void buildSome(qint64 deadlineNs, const class QElapsedTimer &clock);
    void detachShown();

    QPointer<QTreeWidget> tree;
    QFont font;
    QVector<QUserDbcMsg> messages;
    Match match;
    std::vector<QTreeWidgetItem *> items;   // one per message built, in order
    std::vector<char> wanted;               // the filter holds for items[i]
    std::vector<char> attached;             // items[i] is in the tree
    std::vector<int> attachQueue;           // items still to attach, in order
    size_t attachPos = 0;
    std::vector<QTreeWidgetItem *> retired; // to be deleted, in steps
    QTreeWidgetItem *placeholder = nullptr;
    bool placeholderShown = false;
    QTimer *timer = nullptr;
    int budgetMs = 12;
    qint64 made = 0;
};
