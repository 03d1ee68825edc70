/*
 * Sets up the frameless scroll area that holds a send panel's page and gives its number fields a
 * least width. The area reports a least size that covers the whole page, and sendPanelFieldFit
 * sizes a line edit for a given count of zero digits under its own style.
 */
#include "mainwindow/QUserSendPanelScroll.h"

#include <QFrame>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

QUserSendPanelScroll::QUserSendPanelScroll(QWidget *page, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(page);
}

QSize QUserSendPanelScroll::minimumSizeHint() const
{
    const QWidget *page = widget();
    if (!page)
        return QScrollArea::minimumSizeHint();
    const int frame = 2 * frameWidth();
    // The larger of the page's hint and its set minimum is used, so a page given a fixed least
    // size is not squeezed below it. Twice frameWidth() covers the frame on both sides.
    return page->minimumSizeHint().expandedTo(page->minimumSize()) + QSize(frame, frame);
}

void sendPanelFieldFit(QLineEdit *edit, int digits)
{
    if (!edit)
        return;
    // The text's width with the frame and text margins the style puts
    // around it.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QMargins m = edit->textMargins();
    const QSize text(edit->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0'))) + m.left() + m.right() + 4,
                     edit->fontMetrics().height());
    edit->setMinimumWidth(edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edit).width());
}
