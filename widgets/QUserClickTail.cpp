#include "widgets/QUserClickTail.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

QUserClickTail *QUserClickTail::swallowAfter(const QPoint &globalPos)
{
    return qApp ? new QUserClickTail(globalPos) : nullptr;
}

QUserClickTail::QUserClickTail(const QPoint &globalPos) : QObject(qApp), place(globalPos)
{
    since.start();
    qApp->installEventFilter(this);
    // A second click comes within the double-click time or not at all; a
    // press taken keeps the tail until its release (or the same time again).
    QTimer::singleShot(QApplication::doubleClickInterval(), this, [this] {
        if (!pressTaken)
            end();
    });
    QTimer::singleShot(2 * QApplication::doubleClickInterval(), this, [this] { end(); });
}

void QUserClickTail::end()
{
    if (done)
        return;
    done = true;
    qApp->removeEventFilter(this);
    deleteLater();
}

bool QUserClickTail::eventFilter(QObject *watched, QEvent *event)
{
    if (done)
        return QObject::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
        && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (pressTaken) {
        // The second click's double-click event and release, wherever the
        // window hands them.
        if (type == QEvent::MouseButtonRelease)
            end();
        return true;
    }
    if (type != QEvent::MouseButtonPress)
        return QObject::eventFilter(watched, event);
    const bool second = since.elapsed() <= QApplication::doubleClickInterval()
                        && (mouse->globalPos() - place).manhattanLength() <= QApplication::startDragDistance();
    if (!second) {
        end();
        return QObject::eventFilter(watched, event);
    }
    pressTaken = true;
    return true;
}
