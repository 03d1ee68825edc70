#pragma once
// Deletes the message-tree items of DBC windows that have closed, in steps
// on the GUI thread's event loop.
//
// A window holding a large file has some hundred thousand items; deleting
// them as the window closes held the whole program for over a second, and
// so did taking them out of the tree first (every item is visited) and
// freeing the file's message records. The window's tree builder hands all
// of it here instead: the items outside the tree, the tree widget itself
// with the items it shows (taken out of the window, hidden; its top items
// are taken out and deleted one by one from the last, each a message's
// worth of work). They go a few milliseconds' worth a turn of the event
// loop, after the window has gone. What still waits when the application
// object is destroyed goes then, at once: nothing outlives the program's
// widgets or leaks. The messages are freed on a pool thread (their memory
// came from the load job's thread, and the allocator merges what that
// thread's heap holds freed, the library's records among it, in whatever
// frees there next: a tenth of a second).
//
// One disposal serves the whole program; it is made on first use and lives
// on the GUI thread. Every call is made on the GUI thread.

#include "dbc/QUserDbcMsg.h"

#include <QObject>
#include <QVector>

#include <vector>

class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class DbcItemDisposal : public QObject
{
    Q_OBJECT
public:
    // Takes the items (each deleted with its children; none may be in a
    // tree) and deletes them in later steps. Without an application object
    // (no event loop to run the steps) they are deleted at once.
    static void take(std::vector<QTreeWidgetItem *> &&items);
    // Takes the tree widget out of its window (hidden, no parent) with the
    // items it holds, deletes them in later steps and the tree after them.
    static void takeTree(QTreeWidget *tree);
    // Takes the messages; when nobody else holds them they are freed on a
    // pool thread (otherwise the last holder frees them).
    static void takeMessages(QVector<QUserDbcMsg> &&messages);
    // Items handed over and not deleted yet (trees' items counted by their
    // top items).
    static size_t pending();
    // Items deleted since the program started (at once or in steps).
    static qint64 deleted();
    // The longest a step may take before it yields to the event loop.
    static void setStepBudgetMs(int ms);

    ~DbcItemDisposal() override;

private:
    DbcItemDisposal();
    static DbcItemDisposal *instance();
    void step();

    void startSteps();

    std::vector<QTreeWidgetItem *> items;
    std::vector<QTreeWidget *> trees;
    QTimer *timer = nullptr;
};
