#pragma once
// The program's restart loop: build the main window, place it on the
// primary screen, show it, run the event loop, destroy the window; again
// while the loop ended with a code other than 0 (a confirmed language
// switch ends it with 1, closing the window with 0).
//
// The window factory and the event-loop run are parameters so that tests
// can drive the loop without the program's main.

#include "widgets/QUserWindowPlace.h"

#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

using MainWindowFactory = std::function<QWidget *()>;
using EventLoopRun = std::function<int(QWidget *)>;

// The least size at which the window shows the data tabs, the whole send
// panel and the ribbon.
constexpr QSize kMainWindowLeast(960, 520);
// A window may ask for more (its panels are wider in some languages, or
// with other fonts): a QSize under this property name, each side taken
// when larger (the one rule of widgets/QUserWindowPlace.h).
constexpr const char *kLeastWholeSizeProperty = QUserWindowPlace::kLeastWholeSizeProperty;

// Half the available width and height, but at least kMainWindowLeast and
// what the window asks for (no more than the area), centred: for half the
// area the top-left corner is at a quarter of each (the area's own origin
// is not added, but the window is kept within the area).
void mainWindowPlace(QWidget *window, const QRect &available);

// Runs the loop and returns how many windows it built.
int mainWindowLoop(const MainWindowFactory &make, const EventLoopRun &run);

// After the last window went: the files written on their own as the windows
// closed (send lists, tool windows' settings, sys.ini's settings) that could
// not be kept, named in one box before the program ends, in the language
// the user chose (its translator is installed for the box, the window's
// being gone). Nothing when every one was kept. Returns how many were named.
int unsavedFilesTell();

// From now on a damaged file found at a load (cut, empty, a line that does
// not parse) is told once in a box naming it, shown from the event loop.
void damagedFilesTellInstall();

// From now on a value of a settings file that its reader refuses (out of
// range, no number; sys.ini and the windows' own files) is told once per
// key and process, in one box with the others read at the same time,
// naming the file, the key, the value, what the reader takes and what this
// run uses. The file keeps the value until the user changes the setting.
void outOfRangeTellInstall();

// At the start: the temporary files that saves killed mid-way left in the
// working folder and its "setting" folder are removed (in "setting" also
// those of the earlier naming, which only this program writes there).
// Returns how many went.
int leftoversSweep();
