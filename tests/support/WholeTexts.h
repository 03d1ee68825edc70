#pragma once
// The texts of a shown window that the user cannot read whole where they
// stand: a button, check box, label, field hint, list, group title or tab
// narrower than its text, or lying partly outside the window or outside the
// part of a scroll area it is seen through across (up and down a scroll
// area scrolls; across, a page must show its rows whole). One entry per
// cut text, naming the widget, its text and the room it has.
//
// Only what is visible is judged: a widget on another page of a tab widget,
// or scrolled out of view up or down, is not.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace testsupport {

// The width a widget's text needs to show whole (0: nothing to judge).
inline int textNeed(QWidget *w)
{
    QStyle *style = w->style();
    if (auto *check = qobject_cast<QCheckBox *>(w))
        return check->text().isEmpty() ? 0 : check->sizeHint().width();
    if (auto *radio = qobject_cast<QRadioButton *>(w))
        return radio->text().isEmpty() ? 0 : radio->sizeHint().width();
    if (auto *push = qobject_cast<QPushButton *>(w)) {
        if (push->text().isEmpty())
            return 0;
        QStyleOptionButton opt;
        opt.initFrom(push);
        opt.text = push->text();
        int need = push->fontMetrics().horizontalAdvance(push->text().remove(QLatin1Char('&')));
        if (!push->icon().isNull())
            need += push->iconSize().width() + 4;
        return need + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, &opt, push) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, push);
    }
    if (auto *tool = qobject_cast<QToolButton *>(w))
        return tool->text().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly ? 0
                                                                                          : tool->sizeHint().width();
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (label->text().isEmpty() || label->wordWrap() || !label->pixmap(Qt::ReturnByValue).isNull())
            return 0;
        return label->minimumSizeHint().width();
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        if (qobject_cast<QComboBox *>(edit->parentWidget()))
            return 0;
        const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
        if (text.isEmpty() || edit->echoMode() != QLineEdit::Normal)
            return 0;
        // As the field lays its text out: the style's contents rectangle,
        // the text margins, two pixels each side; the text elided to that
        // (as the field draws a hint) when it does not fit.
        QStyleOptionFrame panel;
        panel.initFrom(edit);
        panel.lineWidth = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, edit) : 0;
        panel.state |= QStyle::State_Sunken;
        const QRect r = style->subElementRect(QStyle::SE_LineEditContents, &panel, edit);
        const QMargins m = edit->textMargins();
        const int room = r.width() - m.left() - m.right() - 2 * 2;
        const QFontMetricsF fm(edit->font());
        // Cut: one pixel more than the field has; whole: the width it takes
        // (what may not be hidden by the pane it is seen through).
        if (fm.elidedText(text, Qt::ElideRight, room) != text)
            return edit->width() + 1;
        return std::min(edit->width(), edit->width() - room + int(std::ceil(fm.horizontalAdvance(text))));
    }
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        if (combo->currentText().isEmpty())
            return 0;
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        opt.frame = combo->hasFrame();
        opt.currentText = combo->currentText();
        const QSize text(combo->fontMetrics().horizontalAdvance(combo->currentText()), combo->fontMetrics().height());
        // Its own hint, when it holds the current text (measured as Qt draws it).
        return std::min(style->sizeFromContents(QStyle::CT_ComboBox, &opt, text, combo).width(), combo->sizeHint().width());
    }
    if (auto *group = qobject_cast<QGroupBox *>(w)) {
        if (group->title().isEmpty())
            return 0;
        int need = group->fontMetrics().horizontalAdvance(group->title()) + 8;
        if (group->isCheckable())
            need += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, group) + 4;
        return need;
    }
    return 0;
}

inline QString textOf(QWidget *w)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text().isEmpty() ? e->placeholderText() : e->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    return QString();
}

// The part of w's width seen through its ancestors (a scroll area's viewport
// clips across; its clipping up and down is scrolling), and whether any of
// it is seen at all.
inline int seenWidth(QWidget *w, bool *inView)
{
    const QWidget *top = w->window();
    QRect seen(w->mapTo(top, QPoint(0, 0)), w->size());
    bool visibleUpDown = true;
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        const QRect area(p->mapTo(top, QPoint(0, 0)), p->size());
        const bool scrolls = p->parentWidget() && qobject_cast<QAbstractScrollArea *>(p->parentWidget()) &&
                             static_cast<QAbstractScrollArea *>(p->parentWidget())->viewport() == p;
        if (scrolls) {
            if (seen.bottom() < area.top() || seen.top() > area.bottom())
                visibleUpDown = false;
            seen.setLeft(qMax(seen.left(), area.left()));
            seen.setRight(qMin(seen.right(), area.right()));
        } else {
            seen = seen.intersected(area);
        }
        if (p == top)
            break;
    }
    *inView = visibleUpDown && seen.width() > 0 && seen.height() > 0;
    return qMax(0, seen.width());
}

inline QStringList cutTexts(QWidget *window)
{
    QStringList cut;
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!w->isVisible() || w->width() <= 0)
            continue;
        const int need = textNeed(w);
        if (need > 0) {
            bool inView = false;
            const int seen = seenWidth(w, &inView);
            if (!inView)
                continue;
            const int room = qMin(w->width(), seen);
            if (room < need)
                cut << QStringLiteral("%1 \"%2\" (%3 < %4)")
                           .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                          : w->objectName(),
                                textOf(w))
                           .arg(room)
                           .arg(need);
        }
        if (auto *bar = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < bar->count(); ++i) {
                const QRect r = bar->tabRect(i);
                const int need = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
                if (r.right() >= bar->width() || r.width() < need)
                    cut << QStringLiteral("tab \"%1\" (%2 < %3)").arg(bar->tabText(i)).arg(r.width()).arg(need);
            }
        }
    }
    return cut;
}

// The window's frame lies within the area (the screen less its panels).
inline bool within(const QWidget *window, const QRect &area)
{
    return area.contains(window->frameGeometry());
}

} // namespace testsupport
