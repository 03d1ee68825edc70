#include "widgets/QUserClickTail.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

int QUserClickTail::lifeMs()
{
    return 4 * QApplication::doubleClickInterval();
}

void QUserClickTail::swallowAfter(const QPoint &globalPos, ulong timestamp)
{
    if (qApp)
        new QUserClickTail(globalPos, timestamp);
}

QUserClickTail::QUserClickTail(const QPoint &globalPos, ulong timestamp)
    : QObject(qApp), place(globalPos), firstTime(timestamp)
{
    qApp->installEventFilter(this);
    // The life counts from when the program takes events again: a tool
    // that takes its time to open delays the second click's delivery, and
    // that time is not the tail's.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(lifeMs(), this, [this] { end(); }); });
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
    const QEvent::Type type = event->type();
    if (done
        || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
            && type != QEvent::MouseButtonRelease))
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
    const qint64 after = qint64(mouse->timestamp()) - qint64(firstTime);
    const bool second = after >= 0 && after <= QApplication::doubleClickInterval()
                        && (mouse->globalPos() - place).manhattanLength() <= QApplication::startDragDistance();
    if (!second) {
        end();
        return QObject::eventFilter(watched, event);
    }
    pressTaken = true;
    return true;
}
