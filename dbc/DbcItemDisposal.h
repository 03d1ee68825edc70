#pragma once
// Deletes the message-tree items of DBC windows that have closed, in steps
// on the GUI thread's event loop.
//
// A window holding a large file has some hundred thousand items; deleting
// them as the window closes held the whole program for over a second. The
// window's tree builder hands its items here instead (taken out of the tree
// first, so no view looks at them) and they go a few milliseconds' worth a
// turn of the event loop, after the window has gone. Items still waiting
// when the application object is destroyed are deleted then, at once: none
// outlives the program's widgets or leaks.
//
// One disposal serves the whole program; it is made on first use and lives
// on the GUI thread. Every call is made on the GUI thread.

#include <QObject>

#include <vector>

class QTimer;
class QTreeWidgetItem;

class DbcItemDisposal : public QObject
{
    Q_OBJECT
public:
    // Takes the items (each deleted with its children; none may be in a
    // tree) and deletes them in later steps. Without an application object
    // (no event loop to run the steps) they are deleted at once.
    static void take(std::vector<QTreeWidgetItem *> &&items);
    // Items handed over and not deleted yet.
    static size_t pending();
    // Items deleted since the program started (at once or in steps).
    static qint64 deleted();
    // The longest a step may take before it yields to the event loop.
    static void setStepBudgetMs(int ms);
    // Deletes what is waiting now, at once (the program is ending).
    static void flush();

    ~DbcItemDisposal() override;

private:
    DbcItemDisposal();
    static DbcItemDisposal *instance();
    void step();

    std::vector<QTreeWidgetItem *> items;
    QTimer *timer = nullptr;
};
