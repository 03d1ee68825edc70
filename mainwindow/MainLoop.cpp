#include "mainwindow/MainLoop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>

void mainWindowPlace(QWidget *window, const QRect &available)
{
    const int w = available.width();
    const int h = available.height();
    // Half the area, but never smaller than the window shows its panels
    // whole at (on a small screen half of it would cut the send panel),
    // and never larger than the area; centred, which for half the area is
    // a quarter of each.
    const QSize least = kMainWindowLeast.expandedTo(window->property(kLeastWholeSizeProperty).toSize());
    const int width = qMin(w, qMax(w / 2, least.width()));
    const int height = qMin(h, qMax(h / 2, least.height()));
    window->resize(width, height);
    window->move((w - width) / 2, (h - height) / 2);
}

int mainWindowLoop(const MainWindowFactory &make, const EventLoopRun &run)
{
    int built = 0;
    int code = 0;
    do {
        QWidget *window = make();
        ++built;
        QScreen *screen = QGuiApplication::primaryScreen();
        if (screen)
            mainWindowPlace(window, screen->availableGeometry());
        window->show();
        code = run(window);
        delete window;
    } while (code != 0);
    return built;
}
