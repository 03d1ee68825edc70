#pragma once
// The rest of a double-click whose first click closed a window. A list that
// ends its dialog at a click (the tools launcher) is often double-clicked:
// the first click chose and closed the dialog, and the second one landed on
// whatever lay under it, the main window's ribbon (a second action: the
// firmware update's "close every channel?" question).
//
// swallowAfter(pos) takes the next click that is the second of a
// double-click: a mouse press within the double-click time of the first
// click and within the drag distance of its place (global coordinates),
// with its double-click event and its release. Any press elsewhere, or
// later, is left alone and ends it; it ends by itself after the
// double-click time, or when its owner ends it. GUI thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>

class QUserClickTail : public QObject
{
    Q_OBJECT
public:
    // The tail (it deletes itself when it ends).
    static QUserClickTail *swallowAfter(const QPoint &globalPos);
    // Ends it at once: the place it guards is gone (a new window there).
    void end();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit QUserClickTail(const QPoint &globalPos);

    QPoint place;
    QElapsedTimer since;
    bool pressTaken = false;
    bool done = false;
};
