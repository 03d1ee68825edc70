#include <QApplication>
#include <gtest/gtest.h>
#include <cstdlib>

// The framework keeps a few process-wide allocations until exit; leak reports
// of widget tests under AddressSanitizer are noise.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}

int main(int argc, char **argv)
{
    // Widget tests never open a real window.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // Tests run event loops of their own and end them themselves (a main
    // window's close ends its loop). The quit Qt posts when the last window
    // closes would otherwise be delivered after such a loop has returned, in
    // a later test of the same process, where it leaves the thread quitting:
    // every dialog's loop after it returned at once.
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
