/*
 * Keeps a window's "closed by owner" mark as a dynamic property and decides whether a close may go
 * ahead: a marked window or an empty loss closes at once, and otherwise the user is asked.
 */
#include "widgets/QUserCloseAsk.h"

#include "widgets/QUserMessageBox.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char *kClosedByOwnerProperty = "closedByOwner";

} // namespace

void QUserCloseAsk::markClosedByOwner(QWidget *window)
{
    if (window)
        window->setProperty(kClosedByOwnerProperty, true);
}

bool QUserCloseAsk::isClosedByOwner(const QWidget *window)
{
    return window && window->property(kClosedByOwnerProperty).toBool();
}

bool QUserCloseAsk::closeConfirmed(QWidget *window, const QString &loss)
{
    if (isClosedByOwner(window) || loss.isEmpty())
        return true;
    const QString text = loss + QLatin1Char('\n') + QCoreApplication::translate("QUserCloseAsk", "确定关闭窗口?");
    // Only a result of 1 lets the window close; any other result from the box keeps it open.
    return QUserMessageBox::msgQuestionEx(window, QCoreApplication::translate("QUserCloseAsk", "警告"), text, 0) == 1;
}
