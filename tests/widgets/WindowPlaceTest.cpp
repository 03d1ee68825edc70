// Where a window opens and how large: the size wanted, widened to what the
// window needs whole (its layout with every pane at its own least size and
// every scrolling page as wide as its rows, or what it states), bounded by
// the screen's area, and moved back within the area.
#include "widgets/QUserWindowPlace.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QVariant>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A window of two panes the user may narrow below their texts: a field with
// a hint, and a page of wide rows that scrolls.
QWidget *paneWindow()
{
    auto *window = new QWidget;
    auto *layout = new QHBoxLayout(window);
    auto *splitter = new QSplitter(Qt::Horizontal);
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("field"));
    field->setPlaceholderText(QStringLiteral("a hint of some length, whole"));
    splitter->addWidget(field);
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    auto *rows = new QLabel(QStringLiteral("a row of the page that is rather long to be cut across"));
    area->setWidget(rows);
    splitter->addWidget(area);
    for (int i = 0; i < splitter->count(); ++i)
        splitter->widget(i)->setMinimumSize(20, 20);
    layout->addWidget(splitter);
    return window;
}

} // namespace

TEST(WindowPlace, SizeWantedWidenedToTheWholeSizeWithinTheArea)
{
    const QRect area(0, 0, 1366, 768);
    struct Case {
        const char *name;
        QSize stated;  // leastWholeSize (invalid: none)
        QSize wanted;
        QPoint at;
        QSize size;
        QPoint pos;
    } const cases[] = {
        {"as wanted", QSize(), QSize(683, 384), QPoint(100, 50), QSize(683, 384), QPoint(100, 50)},
        {"widened to what it states", QSize(900, 500), QSize(683, 384), QPoint(100, 50), QSize(900, 500), QPoint(100, 50)},
        {"moved back within the area", QSize(), QSize(800, 600), QPoint(443, 254), QSize(800, 600), QPoint(443, 168)},
        {"moved back across too", QSize(), QSize(800, 600), QPoint(900, 254), QSize(800, 600), QPoint(566, 168)},
        {"left and top edges first", QSize(), QSize(800, 600), QPoint(-40, -10), QSize(800, 600), QPoint(0, 0)},
        {"never larger than the area", QSize(2000, 900), QSize(683, 384), QPoint(300, 200), QSize(1366, 768), QPoint(0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget w;
        if (c.stated.isValid())
            w.setProperty(QUserWindowPlace::kLeastWholeSizeProperty, c.stated);
        QUserWindowPlace::place(&w, c.at, c.wanted, area);
        EXPECT_EQ(w.size(), c.size);
        EXPECT_EQ(w.pos(), c.pos);
    }
}

// A pane the user may narrow below its text counts whole for the size a
// window opens with (a field as wide as its hint); what the user may do
// afterwards stays as it was.
TEST(WindowPlace, PanesCountWholeForTheOpeningSize)
{
    std::unique_ptr<QWidget> w(paneWindow());
    const int shrunk = w->minimumSizeHint().width();
    auto *field = w->findChild<QLineEdit *>(QStringLiteral("field"));
    QUserWindowPlace::place(w.get(), QPoint(0, 0), QSize(100, 100), QRect(0, 0, 1920, 1080));
    EXPECT_GE(field->minimumWidth(), QUserWindowPlace::hintWidth(field));
    EXPECT_GT(w->width(), shrunk);
    // The page may still be narrowed by the user.
    EXPECT_EQ(w->findChild<QScrollArea *>()->minimumSize(), QSize(20, 20));
}

// A field as wide as hintWidth shows its hint whole: drawn at that width it
// looks, up to where the hint ends, as it does in a field far wider (a hint
// that does not fit is drawn cut with an ellipsis). Hints of several
// lengths, with and without text margins and a frame.
TEST(WindowPlace, AFieldAsWideAsItsHintWidthShowsTheHintWhole)
{
    struct Case {
        const char *hint;
        QMargins margins;
        bool frame;
    };
    const Case cases[] = {
        {"1-127", QMargins(), true},
        {"a hint of some length, whole", QMargins(), true},
        {"WWWWWWWWWWWWWWWW", QMargins(6, 0, 9, 0), true},
        {"iiiiiiiiiiiiiiiiiiiiiiii", QMargins(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hint);
        QLineEdit field;
        field.setPlaceholderText(QString::fromLatin1(c.hint));
        field.setTextMargins(c.margins);
        field.setFrame(c.frame);
        const int width = QUserWindowPlace::hintWidth(&field);
        const int height = field.sizeHint().height();
        field.resize(1000, height);
        const QImage wide = field.grab().toImage();
        field.resize(width, height);
        const QImage fitted = field.grab().toImage();
        // The hint ends before the right margins and the frame.
        const int textEnd = c.margins.left() + QFontMetrics(field.font()).horizontalAdvance(field.placeholderText()) + 2;
        if (textEnd >= width) {
            ADD_FAILURE() << "narrower than the hint itself: " << width;
            continue;
        }
        EXPECT_EQ(fitted.copy(0, 0, textEnd, height), wide.copy(0, 0, textEnd, height));
    }
}
