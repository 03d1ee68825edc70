// The windows the main window opens, on a 1366x768 and on a 1920x1080
// screen, in Chinese and in English, opened as a user opens them: each lies
// within the screen, and on every page its texts are whole (buttons, check
// boxes, labels, field hints, group titles, tabs). At 1366x768 the CANopen
// window opened at 683x384 ("索引(16进…", "使", half-hidden Send buttons)
// and the DBC window ended 86 px below the screen.

#include "tests/mainwindow/MainWindowTestEnv.h"
#include "tests/support/WholeTexts.h"

#include "mainwindow/MainLoop.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/QUserMainWindowLayout.h"
#include "widgets/QRibbon.h"
#include "widgets/QUserWindowPlace.h"

#include <QFont>
#include <QMainWindow>
#include <QTabWidget>

#include <functional>
#include <set>

namespace {

struct Screen {
    const char *name;
    QRect area;
};

void settleLayout()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

// The window's own tab widgets (not its ribbon's), outermost first.
QList<QTabWidget *> pagesOf(QWidget *window)
{
    QList<QTabWidget *> tabs;
    for (QTabWidget *t : window->findChildren<QTabWidget *>()) {
        bool inRibbon = false;
        for (QWidget *p = t; p && p != window; p = p->parentWidget())
            inRibbon = inRibbon || qobject_cast<QRibbon *>(p);
        if (!inRibbon)
            tabs << t;
    }
    return tabs;
}

// Every page of every tab widget shown in turn (pages within pages too):
// the texts cut on any of them, named with the pages they were seen on.
QStringList cutOnEveryPage(QWidget *window)
{
    const QList<QTabWidget *> tabs = pagesOf(window);
    std::set<std::string> seen;
    QStringList cut;
    std::function<void(int, const QString &)> walk = [&](int level, const QString &where) {
        if (level == tabs.size()) {
            settleLayout();
            for (const QString &c : testsupport::cutTexts(window)) {
                if (seen.insert(c.toStdString()).second)
                    cut << where + QStringLiteral(": ") + c;
            }
            return;
        }
        QTabWidget *t = tabs.at(level);
        const int was = t->currentIndex();
        for (int i = 0; i < t->count(); ++i) {
            t->setCurrentIndex(i);
            walk(level + 1, where + QLatin1Char('/') + t->tabText(i));
        }
        t->setCurrentIndex(was);
    };
    walk(0, QString());
    return cut;
}

class WindowsWhole : public MainWindowEnv, public testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        MainWindowEnv::SetUp();
        savedFont = QApplication::font();
        QFont font(QString::fromLatin1(GetParam()));
        font.setPointSize(9);
        QApplication::setFont(font);
    }
    void TearDown() override
    {
        QUserWindowPlace::setScreenArea(QRect());
        QApplication::setFont(savedFont);
        MainWindowEnv::TearDown();
    }
    QFont savedFont;
};

} // namespace

TEST_P(WindowsWhole, ToolWindowsOpenWithinTheScreenWithTheirTextsWhole)
{
    withTranslations();
    const Screen screens[] = {{"1366x768", QRect(0, 0, 1366, 768)}, {"1920x1080", QRect(0, 0, 1920, 1080)}};
    for (const char *language : {"ZH", "EN"}) {
        for (const Screen &screen : screens) {
            SCOPED_TRACE(language);
            SCOPED_TRACE(screen.name);
            cfg()->setString("language", QString::fromLatin1(language));
            QUserWindowPlace::setScreenArea(screen.area);
            MainWindow w;
            mainWindowPlace(&w, screen.area);
            w.show();
            settleLayout();
            EXPECT_TRUE(testsupport::within(&w, screen.area)) << "main window";
            // The tools that need a channel get one: a data tab made current.
            QTabWidget *tabs = w.layoutGet()->tabDataShow;
            tabs->setCurrentIndex(tabs->addTab(new QWidget, QStringLiteral("USBCANFD2-0-0")));
            const struct {
                const char *name;
                std::function<void()> open;
            } tools[] = {
                {"DBC analysis", [&] { w.soltDbcAnalysis(); }},
                {"DBC send", [&] { w.soltDbcSend(); }},
                {"CANopen", [&] { w.soltCANopenAnalysis(); }},
                {"trace viewer", [&] { w.soltCANwatch(); }},
            };
            for (const auto &tool : tools) {
                SCOPED_TRACE(tool.name);
                const QList<QWidget *> before = QApplication::topLevelWidgets();
                tool.open();
                settleLayout();
                QMainWindow *opened = nullptr;
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (!before.contains(top) && top->isVisible() && qobject_cast<QMainWindow *>(top))
                        opened = static_cast<QMainWindow *>(top);
                ASSERT_NE(opened, nullptr);
                EXPECT_TRUE(testsupport::within(opened, screen.area))
                    << "frame " << opened->frameGeometry().x() << "," << opened->frameGeometry().y() << " "
                    << opened->frameGeometry().width() << "x" << opened->frameGeometry().height();
                const QStringList cut = cutOnEveryPage(opened);
                EXPECT_TRUE(cut.isEmpty()) << opened->width() << "x" << opened->height() << "\n"
                                           << qPrintable(cut.join(QLatin1Char('\n')));
                w.toolWindowsClose();
                settleLayout();
            }
        }
    }
}

// The desktop's fonts: the CJK one alone, and Latin letters of DejaVu Sans
// (wider) with the CJK font behind them.
INSTANTIATE_TEST_SUITE_P(Fonts, WindowsWhole, testing::Values("WenQuanYi Micro Hei", "DejaVu Sans"),
                         [](const testing::TestParamInfo<const char *> &i) {
                             return std::string(i.param[0] == 'W' ? "Cjk" : "DejaVu");
                         });
