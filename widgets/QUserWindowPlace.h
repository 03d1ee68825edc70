#pragma once
// Where a top-level window of the program opens, and how large: the main
// window, and every window it opens beside itself. One rule for all:
//
// - a window opens at the size its caller wants (half the screen, or the
//   size of its form), but never smaller than it needs to show its texts
//   whole (its least whole size, below) and never larger than the area the
//   screen leaves for windows;
// - it stands where its caller wants it, moved back as far as it takes to
//   lie within that area.
//
// A window's least whole size is the least size of its layout with every
// pane at the size its controls need (the panes of its splitters at their
// own least size, every page that scrolls as wide as its rows, every field
// as wide as its hint), widened by what the window states in the property
// kLeastWholeSizeProperty (a QSize, each side taken when larger). The user
// may make panes smaller than that once the window is open (and a screen
// too small for it gets the window at the screen's size, panes shrunk).

#include <QPoint>
#include <QRect>
#include <QSize>

class QLineEdit;
class QWidget;

namespace QUserWindowPlace {

constexpr const char *kLeastWholeSizeProperty = "leastWholeSize";

// The area windows open in: the primary screen's available geometry (an
// empty rectangle without a screen), or the area set below.
QRect screenArea();
// Windows open in this area instead of the screen's, as on a screen of that
// size (tests and the screenshot galleries); an empty rectangle returns to
// the screen's.
void setScreenArea(const QRect &area);
// The least size at which the window shows its texts whole.
QSize leastWhole(const QWidget *window);
// wanted, widened to the window's least whole size, within the area's size.
QSize openingSize(const QWidget *window, const QSize &wanted, const QRect &area);
// The width a field needs to show its hint whole.
int hintWidth(const QLineEdit *field);
// Sizes the window (openingSize) and moves its top-left corner to at, less
// what it takes for the window to lie within the area (its left and top
// edges kept within it first). An empty area leaves wanted and at as they
// are.
void place(QWidget *window, const QPoint &at, const QSize &wanted, const QRect &area);

} // namespace QUserWindowPlace
