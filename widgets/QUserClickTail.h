#pragma once
// The rest of a double-click whose first click closed a window. A list that
// ends its dialog at a click (the tools launcher) is often double-clicked:
// the first click chose and closed the dialog, and the second one landed on
// whatever lay under it, the main window's ribbon (a second action: the
// firmware update's "close every channel?" question).
//
// swallowAfter(pos, time) takes the next click that is the second of a
// double-click: a mouse press within the double-click time of the first
// click (by the window system's time stamps: a tool window that takes a
// while to open delays its delivery, not its time) and within the drag
// distance of its place (global coordinates), with its double-click event
// and its release. Any other press is left alone and ends it. It ends by
// itself once a second click can no longer be on its way: lifeMs() after
// the program first takes events again.
// GUI thread only.

#include <QObject>
#include <QPoint>

class QUserClickTail : public QObject
{
    Q_OBJECT
public:
    // How long a tail waits at most for its second click.
    static int lifeMs();
    // Starts a tail (it deletes itself when it ends).
    static void swallowAfter(const QPoint &globalPos, ulong timestamp);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QUserClickTail(const QPoint &globalPos, ulong timestamp);
    void end();

    QPoint place;
    ulong firstTime = 0;
    bool pressTaken = false;
    bool done = false;
};
