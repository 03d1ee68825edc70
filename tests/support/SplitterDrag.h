#pragma once
// A drag of a splitter's first handle, as the mouse makes it (press, move
// with the button held, release): the user's own act, which setSizes and
// restoreState are not. Windows store a splitter's state only after one.

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QSplitterHandle>

namespace testsupport {

inline void dragSplitter(QSplitter *s, int by)
{
    QSplitterHandle *h = s ? s->handle(1) : nullptr;
    if (!h)
        return;
    const QPoint at = h->rect().center();
    const QPoint to = s->orientation() == Qt::Vertical ? at + QPoint(0, by) : at + QPoint(by, 0);
    QMouseEvent press(QEvent::MouseButtonPress, at, h->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h, &press);
    QMouseEvent move(QEvent::MouseMove, to, h->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, h->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(h, &release);
}

} // namespace testsupport
