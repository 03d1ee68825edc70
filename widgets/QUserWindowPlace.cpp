#include "widgets/QUserWindowPlace.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace QUserWindowPlace {

namespace {

QRect g_fixedArea;

// The panes of a window at the size their controls need: the panes of its
// splitters at their own least size (they may have been let go smaller, for
// the user to narrow them), every page that scrolls as wide as its rows
// (across, a page must show them whole). release() puts back what was
// changed.
class WholePanes
{
public:
    explicit WholePanes(const QWidget *window) : window(window)
    {
        // Measured in the fonts and style they are drawn with.
        window->ensurePolished();
        for (QSplitter *splitter : window->findChildren<QSplitter *>())
            for (int i = 0; i < splitter->count(); ++i)
                setMin(splitter->widget(i), QSize(0, 0));
        for (QScrollArea *area : window->findChildren<QScrollArea *>()) {
            if (!area->widget() || area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
                continue;
            const int rows = area->widget()->minimumSizeHint().expandedTo(area->widget()->minimumSize()).width();
            const int bar = area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                                ? 0
                                : area->verticalScrollBar()->sizeHint().width();
            setMin(area, QSize(std::max(area->minimumWidth(), rows + bar + 2 * area->frameWidth()), area->minimumHeight()));
        }
        invalidate(window);
    }
    void release()
    {
        for (auto it = changed.crbegin(); it != changed.crend(); ++it)
            if (it->first)
                it->first->setMinimumSize(it->second);
        changed.clear();
        invalidate(window);
    }
    // The layouts keep the sizes their widgets asked for: asked again.
    static void invalidate(const QWidget *window)
    {
        for (QWidget *w : window->findChildren<QWidget *>())
            w->updateGeometry();
        for (QLayout *l : window->findChildren<QLayout *>())
            l->invalidate();
    }

private:
    // The least size a widget had first is the one put back.
    void setMin(QWidget *w, const QSize &size)
    {
        bool known = false;
        for (const auto &c : qAsConst(changed))
            known = known || c.first == w;
        if (!known)
            changed.append(qMakePair(QPointer<QWidget>(w), w->minimumSize()));
        w->setMinimumSize(size);
    }

    const QWidget *window;
    QList<QPair<QPointer<QWidget>, QSize>> changed;
};

// A field with a hint and no text of its own is never narrower than its hint.
void fieldsFitTheirHints(QWidget *window)
{
    for (QLineEdit *field : window->findChildren<QLineEdit *>()) {
        if (field->placeholderText().isEmpty() || qobject_cast<QComboBox *>(field->parentWidget()))
            continue;
        field->ensurePolished();
        field->setMinimumWidth(std::max(field->minimumWidth(), hintWidth(field)));
    }
}

} // namespace

void setScreenArea(const QRect &area) { g_fixedArea = area; }

QRect screenArea()
{
    if (!g_fixedArea.isEmpty())
        return g_fixedArea;
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

int hintWidth(const QLineEdit *field)
{
    if (!field)
        return 0;
    // Where the style lays the text out in the field: its frame and
    // contents margins (the field's own text margins inside them), and two
    // pixels the field keeps beside its text on each side.
    QStyleOptionFrame panel;
    panel.initFrom(field);
    panel.rect = QRect(0, 0, 1000, std::max(field->height(), 30));
    panel.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, field) : 0;
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &panel, field);
    const QMargins text = field->textMargins();
    const QFontMetricsF fm(field->font());
    const int around = std::max(1000 - contents.width(), 2 * panel.lineWidth);
    return int(std::ceil(fm.horizontalAdvance(field->placeholderText()))) + around + text.left() + text.right() +
           2 * 2 + 2;
}

QSize leastWhole(const QWidget *window)
{
    QSize whole;
    {
        WholePanes panes(window);
        whole = window->minimumSizeHint();
        panes.release();
    }
    return whole.expandedTo(window->minimumSizeHint())
        .expandedTo(window->minimumSize())
        .expandedTo(window->property(kLeastWholeSizeProperty).toSize())
        .expandedTo(QSize(0, 0));
}

QSize openingSize(const QWidget *window, const QSize &wanted, const QRect &area)
{
    const QSize size = wanted.expandedTo(leastWhole(window));
    return area.isEmpty() ? size : size.boundedTo(area.size());
}

void place(QWidget *window, const QPoint &at, const QSize &wanted, const QRect &area)
{
    fieldsFitTheirHints(window);
    const QSize size = openingSize(window, wanted, area);
    window->resize(size);
    if (area.isEmpty()) {
        window->move(at);
        return;
    }
    // The frame the window system adds (none for the program's frameless
    // windows, or before a window was first shown: a window not yet made
    // tells a frame one pixel smaller than itself).
    const QSize frame = (window->frameGeometry().size() - window->geometry().size()).expandedTo(QSize(0, 0));
    const QSize outer = window->size() + frame;
    const int x = std::max(area.left(), std::min(at.x(), area.left() + area.width() - outer.width()));
    const int y = std::max(area.top(), std::min(at.y(), area.top() + area.height() - outer.height()));
    window->move(x, y);
}

} // namespace QUserWindowPlace
