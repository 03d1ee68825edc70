/*
 * Tests QRibbon, which takes over a QMainWindow's menu bar. Installing it turns each top-level
 * menu or action into a tab of tool buttons, makes the window frameless and keeps the ribbon's
 * title label and the window title in step. The tests cover several areas: the fold animation, the
 * theme colour written into the process-wide application style sheet and the stored "styleColor"
 * setting, and moving, maximising and closing the window from the ribbon's title band. The
 * application sheet and the setting store outlive a single test, so each test holds a ThemeGuard
 * to start from the theme's own blue text. The DragHost fixture builds a fresh window and ribbon
 * for every title-band test.
 */
#include "widgets/QRibbon.h"
#include "core/QUserSysCfg.h"
#include "tests/support/TempWorkDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/widgets/WidgetsTestUtil.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Counts exact spellings only, so "rgb(43,87,154)" and "rgb(43, 87, 154)" are counted apart; the
// theme tests rely on that to tell the sheet's own blue from the stored blue choice.
int occurrences(const QString &text, const QString &what)
{
    return text.count(what, Qt::CaseSensitive);
}

// The unspaced blue the theme sheet itself is written with. The blue choice in the theme menu is
// stored with spaces (see ThemeMenuRecoloursAndStoresTheChoice).
const QString kSheetBlue = QStringLiteral("rgb(43,87,154)");

// Resets the process-wide theme state so that each test starts from the
// theme style sheet's own colour text and an empty application sheet.
void resetTheme()
{
    // currentStyleColor is static, so the colour is shared by every ribbon in the process. A
    // scratch ribbon is enough to set it back to the sheet's own spelling, which later recolouring
    // then searches for.
    QRibbon scratch;
    // Emptied before the colour is set so that no theme copy from an earlier test is recoloured,
    // and again afterwards so the test begins with an empty application sheet.
    qApp->setStyleSheet(QString());
    scratch.setStyleColor(kSheetBlue);
    qApp->setStyleSheet(QString());
}

struct ThemeGuard {
    ThemeGuard() { resetTheme(); }
    // Clearing the application sheet on exit keeps one test's theme out of the next test that runs
    // in the same process.
    ~ThemeGuard() { qApp->setStyleSheet(QString()); }
};

// A main window with a menu bar as a form would build it.
std::unique_ptr<QMainWindow> formWindow(QAction **checkable = nullptr)
{
    // The optional out-parameter hands back the checked tool action, so a test can check that it
    // stays among the window's actions after the menus are replaced.
    auto w = std::make_unique<QMainWindow>();
    w->resize(900, 600);
    QMenuBar *bar = w->menuBar();
    QMenu *file = bar->addMenu(QString::fromUtf8("选择设备"));
    QAction *open = new QAction(QIcon(":/res/devCan.png"), QString::fromUtf8("CAN/FD适配器"), w.get());
    file->addAction(open);
    file->addSeparator();
    // This entry has no icon and is owned by the menu rather than the window. It checks both the
    // default icon and that menu-owned actions stay alive.
    file->addAction(QString::fromUtf8("LIN适配器")); // owned by the menu, no icon
    QMenu *tools = bar->addMenu(QString::fromUtf8("工具"));
    QAction *stop = new QAction(QString::fromUtf8("停止显示"), w.get());
    stop->setCheckable(true);
    stop->setChecked(true);
    tools->addAction(stop);
    if (checkable)
        *checkable = stop;
    // A top-level action without a menu still becomes a tab of its own, the third one.
    QAction *plain = new QAction(QString::fromUtf8("帮助"), w.get());
    bar->addAction(plain); // a top-level entry without menu
    return w;
}

// Options as the main window uses them: theme button shown and ribbon unfolded. The tool-window
// tests turn these two off.
QRibbonOptions mainOptions()
{
    QRibbonOptions o;
    o.title = QString::fromUtf8("OrvaneSuite(测试)");
    o.iconPath = QStringLiteral(":/res/can.png");
    o.showStyleButton = true;
    o.startExpanded = true;
    return o;
}

// Jumps the height animation to its last frame instead of waiting out its 250 ms. A backward run
// ends at time 0, a forward run at its duration, and an animation that is not running is left
// alone.
void finish(QPropertyAnimation *anim)
{
    // Run an animation to its end in its present direction.
    if (anim->state() == QAbstractAnimation::Running)
        anim->setCurrentTime(anim->direction() == QAbstractAnimation::Forward ? anim->duration() : 0);
}

} // namespace

TEST(Ribbon, BuildsOneTabPerMenuWithAButtonPerEntry)
{
    TempWorkDir dir;
    ThemeGuard theme;
    QAction *stop = nullptr;
    auto w = formWindow(&stop);
    QRibbon *ribbon = QRibbon::install(w.get(), mainOptions());
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(w->menuWidget(), ribbon);
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("OrvaneSuite(测试)"));
    EXPECT_EQ(ribbon->form()->labelTitle->text(), QString::fromUtf8("OrvaneSuite(测试)"));

    QTabWidget *tabs = ribbon->form()->tabWidgetMenuBar;
    // Three tabs: two from the menus and one from the plain top-level action.
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QString::fromUtf8("选择设备"));
    EXPECT_EQ(tabs->tabText(1), QString::fromUtf8("工具"));
    EXPECT_EQ(tabs->tabText(2), QString::fromUtf8("帮助"));

    // Two buttons only, because the separator becomes a divider widget, not a button.
    const QList<QToolButton *> first = tabs->widget(0)->findChildren<QToolButton *>();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0]->text(), QString::fromUtf8("CAN/FD适配器"));
    EXPECT_EQ(first[0]->toolTip(), first[0]->text());
    EXPECT_EQ(first[0]->statusTip(), first[0]->text());
    EXPECT_EQ(first[0]->iconSize(), QSize(40, 40));
    EXPECT_EQ(first[0]->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_TRUE(first[0]->autoRaise());
    // The entry without an icon got the shared default one.
    QAction *lin = first[1]->defaultAction();
    ASSERT_NE(lin, nullptr);
    EXPECT_FALSE(lin->icon().isNull());
    EXPECT_EQ(lin->toolTip(), QString::fromUtf8("LIN适配器"));
    // The separator is a 1 px grey divider between them.
    int dividers = 0;
    // Only direct children of the tab page are searched, so exactly one divider is found between
    // the two buttons.
    for (QWidget *child : tabs->widget(0)->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->styleSheet() == QStringLiteral("background:rgb(177,177,177)")) {
            ++dividers;
            EXPECT_EQ(child->minimumWidth(), 1);
            EXPECT_EQ(child->maximumWidth(), 1);
        }
    EXPECT_EQ(dividers, 1);

    const QList<QToolButton *> second = tabs->widget(1)->findChildren<QToolButton *>();
    ASSERT_EQ(second.size(), 1);
    EXPECT_TRUE(second[0]->isCheckable());
    EXPECT_TRUE(second[0]->isChecked());
    EXPECT_TRUE(w->actions().contains(stop));

    // Entries the old menus owned survive the old bar.
    wt::flush();
    ASSERT_NE(first[1]->defaultAction(), nullptr);
    first[1]->defaultAction()->trigger();
    EXPECT_EQ(first[1]->text(), QString::fromUtf8("LIN适配器"));

    // A window that already has a ribbon gets the same one back, with no extra tabs.
    EXPECT_EQ(QRibbon::install(w.get(), mainOptions()), ribbon) << "a second install does nothing";
    EXPECT_EQ(tabs->count(), 3);
}

TEST(Ribbon, TitleFollowsTheWindowTitle)
{
    TempWorkDir dir;
    ThemeGuard theme;
    auto w = formWindow();
    QRibbon *ribbon = QRibbon::install(w.get(), mainOptions());
    // The sync works in both directions: the window title drives the label here, and the ribbon's
    // own setWindowTitle drives the window title below.
    w->setWindowTitle(QStringLiteral("Trace"));
    EXPECT_EQ(ribbon->form()->labelTitle->text(), QStringLiteral("Trace"));
    w->setWindowTitle(QString());
    EXPECT_TRUE(ribbon->form()->labelTitle->text().isEmpty());
    ribbon->setWindowTitle(QStringLiteral("Again"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Again"));
}

TEST(Ribbon, CurrentTabClickFoldsToSixtyTwoPixelsAndBack)
{
    TempWorkDir dir;
    ThemeGuard theme;
    auto w = formWindow();
    QRibbon *ribbon = QRibbon::install(w.get(), mainOptions());
    QApplication::processEvents();
    // Measured after processing events so that the layout has given the ribbon its full height.
    const int unfolded = ribbon->height();
    EXPECT_TRUE(ribbon->isExpanded());
    QTabWidget *tabs = ribbon->form()->tabWidgetMenuBar;
    QPropertyAnimation *anim = ribbon->state().heightAnim;

    // Emitting the click signal with the current index stands in for a user clicking the tab that
    // is already shown.
    emit tabs->tabBarClicked(tabs->currentIndex());
    EXPECT_FALSE(ribbon->isExpanded());
    EXPECT_EQ(anim->endValue().toInt(), QRibbon::kFoldedHeight);
    EXPECT_EQ(anim->duration(), 250);
    finish(anim);
    QApplication::processEvents();
    // The folded height is 62 px, as given by kFoldedHeight. The bottom bar's minimum height is 0
    // while folded and 1 while unfolded.
    EXPECT_EQ(ribbon->minimumHeight(), 62);
    EXPECT_EQ(ribbon->height(), 62);
    EXPECT_EQ(ribbon->form()->widgetBottomBar->minimumHeight(), 0);

    // Any tab of a folded ribbon unfolds it.
    emit tabs->tabBarClicked(1);
    EXPECT_TRUE(ribbon->isExpanded());
    finish(anim);
    QApplication::processEvents();
    EXPECT_EQ(ribbon->minimumHeight(), unfolded);
    EXPECT_EQ(ribbon->form()->widgetBottomBar->minimumHeight(), 1);

    // Another tab of an unfolded ribbon: the fold starts, the tab change turns it back.
    emit tabs->tabBarClicked(2);
    tabs->setCurrentIndex(2);
    EXPECT_TRUE(ribbon->isExpanded());
    EXPECT_EQ(anim->direction(), QAbstractAnimation::Backward);
    EXPECT_TRUE(QTest::qWaitFor([&] { return anim->state() == QAbstractAnimation::Stopped; }, testsupport::kGiveUpMs));
    EXPECT_EQ(ribbon->minimumHeight(), unfolded);

    // The minimise button folds the ribbon too.
    ribbon->form()->pushButtonMinimum->click();
    EXPECT_FALSE(ribbon->isExpanded());
}

TEST(Ribbon, ToolWindowsHideTheThemeButtonAndStartFolded)
{
    TempWorkDir dir;
    ThemeGuard theme;
    auto w = formWindow();
    QRibbonOptions o = mainOptions();
    o.title = QString::fromUtf8("DBC分析");
    o.iconPath = ":/res/chart.png";
    o.showStyleButton = false;
    o.startExpanded = false;
    QRibbon *ribbon = QRibbon::install(w.get(), o);
    EXPECT_TRUE(ribbon->form()->pushButtonStyle->isHidden());
    EXPECT_FALSE(ribbon->isExpanded());
    // A tool window starts folded, so its animation is run to the end before the 62 px minimum
    // height is checked.
    finish(ribbon->state().heightAnim);
    EXPECT_EQ(ribbon->minimumHeight(), 62);

    auto main = formWindow();
    QRibbon *mainRibbon = QRibbon::install(main.get(), mainOptions());
    EXPECT_FALSE(mainRibbon->form()->pushButtonStyle->isHidden());
    // The theme button opens the ribbon's own colour menu.
    EXPECT_EQ(mainRibbon->form()->pushButtonStyle->menu(), mainRibbon->styleMenu());
    EXPECT_TRUE(mainRibbon->isExpanded());
}

TEST(RibbonTheme, ContainerSheetCarriesTheThemeColourTwentyFiveTimes)
{
    ThemeGuard theme;
    QRibbon ribbon;
    const QString sheet = ribbon.form()->widgetContainer->styleSheet();
    // All 25 uses are in the unspaced spelling. The spaced spelling must not appear, or
    // recolouring would miss it.
    EXPECT_EQ(occurrences(sheet, kSheetBlue), 25);
    EXPECT_EQ(occurrences(sheet, QStringLiteral("rgb(43, 87, 154)")), 0);
    // Besides the ribbon's own widgets, the sheet styles the program's table classes, so the theme
    // reaches windows beyond the ribbon.
    for (const char *selector : {"QTableView.QUserTableView", "QTableWidget.QTableWidget", "QUserTableWidget",
                                 "QUserDbcTableView", "QWidget#widgetContainer", "QTabWidget#tabWidgetMenuBar"})
        EXPECT_TRUE(sheet.contains(QLatin1String(selector))) << selector;
}

TEST(RibbonTheme, FirstChangeRecoloursAllOccurrencesLaterRibbonsAddNoSecondCopy)
{
    TempWorkDir dir;
    ThemeGuard theme;
    auto w = formWindow();
    QRibbon *first = new QRibbon(w.get());
    first->setupFromMenuBar(w.get(), mainOptions());
    // The window's own sheet also contains the unspaced blue, which gives the 26th occurrence once
    // it is moved into the application sheet.
    w->setStyleSheet(QStringLiteral("QMainWindow{border:1px solid rgb(43,87,154);}"));

    first->setStyleColor(QString::fromLatin1(QRibbon::kGreen));
    const QString app = qApp->styleSheet();
    EXPECT_EQ(occurrences(app, QStringLiteral("rgb(33,115,70)")), 26) << "25 in the theme + the window's own";
    EXPECT_EQ(occurrences(app, kSheetBlue), 0);
    // After the change, the container's and the window's sheets are empty; their text now lives
    // only in the application sheet.
    EXPECT_TRUE(first->form()->widgetContainer->styleSheet().isEmpty());
    EXPECT_TRUE(w->styleSheet().isEmpty());
    EXPECT_EQ(QRibbon::currentStyleColor(), QStringLiteral("rgb(33,115,70)"));

    // A ribbon installed while the current colour is green brings the same
    // theme: the application holds it already, so no second copy (with its
    // own blue texts, which would override the colour chosen) is added.
    auto tool = formWindow();
    QRibbon *second = new QRibbon(tool.get());
    second->setupFromMenuBar(tool.get(), mainOptions());
    // The second ribbon finds the green theme already present, so changing to red recolours the
    // one shared copy.
    second->setStyleColor(QString::fromLatin1(QRibbon::kRed));
    const QString after = qApp->styleSheet();
    EXPECT_EQ(occurrences(after, QStringLiteral("rgb(183, 71, 42)")), 26);
    EXPECT_EQ(occurrences(after, kSheetBlue), 0);
    EXPECT_EQ(occurrences(after, QStringLiteral("rgb(33,115,70)")), 0);
    // Only the colour texts change length. "rgb(183, 71, 42)" has 16 characters and
    // "rgb(33,115,70)" has 14, so the sheet grows by 26 × 2 = 52 characters.
    EXPECT_EQ(after.size(), app.size() + 26 * (int(strlen("rgb(183, 71, 42)")) - int(strlen("rgb(33,115,70)"))));
}

// Every window installs a ribbon of its own; the theme those ribbons carry
// is one text, and a copy the application holds already is not added
// again, whatever the colour chosen in between.
TEST(RibbonTheme, RepeatedSetUpsDoNotGrowTheApplicationSheet)
{
    TempWorkDir dir;
    ThemeGuard theme;
    // The store is process-wide: start from the default colour.
    QUserSysCfg::instance()->setString("styleColor", QString::fromLatin1(QRibbon::kBlue));
    auto main = formWindow();
    QRibbon *ribbon = QRibbon::install(main.get(), mainOptions());
    // The size after one install is the baseline; a tool-window install that added a second theme
    // copy would change it.
    const int once = qApp->styleSheet().size();
    ASSERT_GT(once, 0);
    QRibbonOptions tool = mainOptions();
    tool.showStyleButton = false;
    tool.startExpanded = false;
    std::vector<std::unique_ptr<QMainWindow>> tools;
    for (int i = 0; i < 4; ++i) {
        tools.push_back(formWindow());
        QRibbon::install(tools.back().get(), tool);
        EXPECT_EQ(qApp->styleSheet().size(), once) << "tool window " << i;
    }
    // Index 1 is the green choice, going by the menu order tested in
    // ThemeMenuRecoloursAndStoresTheChoice.
    ribbon->styleMenu()->actions()[1]->trigger(); // green
    const int green = qApp->styleSheet().size();
    for (int i = 0; i < 3; ++i) {
        tools.push_back(formWindow());
        QRibbon::install(tools.back().get(), tool);
        EXPECT_EQ(qApp->styleSheet().size(), green) << "tool window after the change " << i;
    }
    // 25 occurrences here, not 26, because none of these windows has a sheet of its own.
    EXPECT_EQ(occurrences(qApp->styleSheet(), QStringLiteral("rgb(33,115,70)")), 25);
    EXPECT_EQ(occurrences(qApp->styleSheet(), kSheetBlue), 0) << "no blue copy comes back";
}

// Opening a tool window leaves the rest of the program's look alone: the
// application's sheet already holds the theme in the present colour, and
// setting it again would repolish every widget of every window (a stall at
// full load). A colour change does restyle them.
TEST(RibbonTheme, ToolWindowRibbonDoesNotRestyleTheApplication)
{
    TempWorkDir dir;
    ThemeGuard theme;
    QUserSysCfg::instance()->setString("styleColor", QString::fromLatin1(QRibbon::kBlue));
    auto main = formWindow();
    QRibbon *ribbon = QRibbon::install(main.get(), mainOptions());
    main->show();
    // A widget of another window counts the style changes it is sent.
    struct StyleChanges : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            count += e->type() == QEvent::StyleChange;
            return false;
        }
    } changes;
    // A separate top-level widget, so any style change it receives can only come from the
    // application sheet.
    QPushButton other(QStringLiteral("other window"));
    other.show();
    other.installEventFilter(&changes);
    QRibbonOptions tool = mainOptions();
    tool.showStyleButton = false;
    std::vector<std::unique_ptr<QMainWindow>> tools;
    for (int i = 0; i < 3; ++i) {
        tools.push_back(formWindow());
        QRibbon::install(tools.back().get(), tool);
    }
    // No StyleChange events means the tool-window installs did not set the application sheet
    // again.
    EXPECT_EQ(changes.count, 0) << "opening a tool window restyled the whole application";
    ribbon->styleMenu()->actions()[1]->trigger(); // green
    EXPECT_GT(changes.count, 0) << "a colour change restyles";
}

TEST(RibbonTheme, ThemeMenuRecoloursAndStoresTheChoice)
{
    TempWorkDir dir;
    ThemeGuard theme;
    auto w = formWindow();
    QRibbon *ribbon = new QRibbon(w.get());
    ribbon->setupFromMenuBar(w.get(), mainOptions());
    const QList<QAction *> choices = ribbon->styleMenu()->actions();
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0]->text(), QString::fromUtf8("蓝色"));
    EXPECT_EQ(choices[1]->text(), QString::fromUtf8("绿色"));
    EXPECT_EQ(choices[2]->text(), QString::fromUtf8("红色"));
    for (QAction *a : choices) {
        EXPECT_TRUE(a->isCheckable());
        // None of the choices is checked before one is picked, even though a colour is in force.
        EXPECT_FALSE(a->isChecked());
    }
    choices[1]->trigger();
    EXPECT_EQ(QUserSysCfg::instance()->getString("styleColor"), QStringLiteral("rgb(33,115,70)"));
    EXPECT_EQ(occurrences(qApp->styleSheet(), QStringLiteral("rgb(33,115,70)")), 25);
    choices[2]->trigger();
    EXPECT_FALSE(choices[1]->isChecked()) << "the choices are exclusive";
    // Red and blue are stored in their spaced spellings, green without spaces. The occurrence
    // counts follow those exact texts.
    EXPECT_EQ(QUserSysCfg::instance()->getString("styleColor"), QStringLiteral("rgb(183, 71, 42)"));
    EXPECT_EQ(occurrences(qApp->styleSheet(), QStringLiteral("rgb(183, 71, 42)")), 25);
    choices[0]->trigger();
    EXPECT_EQ(QUserSysCfg::instance()->getString("styleColor"), QStringLiteral("rgb(43, 87, 154)"));
    EXPECT_EQ(occurrences(qApp->styleSheet(), QStringLiteral("rgb(43, 87, 154)")), 25);
}

TEST(RibbonTheme, InstallAppliesTheStoredColourOrWritesTheDefault)
{
    TempWorkDir dir;
    ThemeGuard theme;
    // A value already in the store means another test in this process set it, so only the apply
    // path can be checked.
    if (!QUserSysCfg::instance()->getString("styleColor").isEmpty()) {
        // The store is process-wide; under ctest every test has a process
        // of its own and this branch is not taken.
        QUserSysCfg::instance()->setString("styleColor", QString::fromLatin1(QRibbon::kGreen));
        auto w = formWindow();
        QRibbon::install(w.get(), mainOptions());
        EXPECT_EQ(occurrences(qApp->styleSheet(), QStringLiteral("rgb(33,115,70)")), 25);
        return;
    }
    auto w = formWindow();
    QRibbon::install(w.get(), mainOptions());
    // With an empty store, install writes the spaced blue and applies it to all 25 theme
    // occurrences.
    EXPECT_EQ(QUserSysCfg::instance()->getString("styleColor"), QStringLiteral("rgb(43, 87, 154)"));
    EXPECT_EQ(occurrences(qApp->styleSheet(), QStringLiteral("rgb(43, 87, 154)")), 25);
}

// ---------------------------------------------------------------------------
// Window handling from the title band

namespace {
struct DragHost : ::testing::Test {
    void SetUp() override
    {
        dir = std::make_unique<TempWorkDir>();
        theme = std::make_unique<ThemeGuard>();
        w = formWindow();
        ribbon = QRibbon::install(w.get(), mainOptions());
        // A known geometry away from the screen edges, so the moves below have room and the
        // top-edge cases are reached only on purpose.
        w->setGeometry(200, 150, 800, 500);
        QApplication::processEvents();
        // Activation matters to the drag watchdog, which ends a drag when the window is no longer
        // active.
        w->activateWindow();
    }
    void TearDown() override
    {
        // Torn down in reverse order: the window and its ribbon go first, then the theme guard
        // clears the sheet, then the directory.
        w.reset();
        theme.reset();
        dir.reset();
    }
    // A point 5 px below the ribbon's top at x = 300, inside the title band that starts drags.
    QPoint band() const { return QPoint(300, 5); }
    std::unique_ptr<TempWorkDir> dir;
    std::unique_ptr<ThemeGuard> theme;
    std::unique_ptr<QMainWindow> w;
    QRibbon *ribbon = nullptr;
};
} // namespace

TEST_F(DragHost, DragInTheTitleBandMovesTheWindow)
{
    const QPoint start = w->pos();
    const QPoint g = ribbon->mapToGlobal(band());
    wt::press(ribbon, band(), g);
    EXPECT_TRUE(ribbon->state().dragging);
    // The window moves by the same global offset as the pointer: start (200,150) plus (40,30)
    // gives (240,180).
    wt::move(ribbon, band() + QPoint(40, 30), g + QPoint(40, 30));
    EXPECT_EQ(w->pos(), start + QPoint(40, 30));
    wt::move(ribbon, band() + QPoint(-10, 5), g + QPoint(-10, 5));
    EXPECT_EQ(w->pos(), start + QPoint(-10, 5)) << "moves continue from the first press";
    wt::release(ribbon, band(), g + QPoint(-10, 5));
    EXPECT_FALSE(ribbon->state().dragging);
    EXPECT_FALSE(w->isMaximized());

    // Below the band nothing starts.
    const QPoint low(300, ribbon->form()->labelTitle->height() + 20);
    wt::press(ribbon, low, ribbon->mapToGlobal(low));
    EXPECT_FALSE(ribbon->state().dragging);
    wt::release(ribbon, low, ribbon->mapToGlobal(low));
}

TEST_F(DragHost, ReleaseNearTheScreenTopMaximisesOnlyAfterARealDrag)
{
    const QPoint g = ribbon->mapToGlobal(band());
    // At most 3 px: no maximise, even at the top.
    wt::press(ribbon, band(), QPoint(g.x(), 1));
    wt::release(ribbon, band(), QPoint(g.x() + 2, 2));
    EXPECT_FALSE(w->isMaximized());

    wt::press(ribbon, band(), g);
    // A move of 5 px counts as a real drag, so a release at global y = 2 maximises. The button
    // then shows the restore glyph U+29C9.
    wt::move(ribbon, band(), QPoint(g.x() + 5, 2));
    wt::release(ribbon, band(), QPoint(g.x() + 5, 2));
    EXPECT_TRUE(w->isMaximized());
    EXPECT_EQ(ribbon->form()->pushButtonFullScreen->text(), QString(QChar(0x29C9)));
}

TEST_F(DragHost, WindowAboveTheScreenTopIsPulledBack)
{
    const QPoint g = ribbon->mapToGlobal(band());
    wt::press(ribbon, band(), g);
    wt::move(ribbon, band(), g + QPoint(0, -400));
    EXPECT_LT(w->y(), 0);
    // A release at global y = 40 is not near the top, so there is no maximise; the window is moved
    // back down to y = 0 so its title band is reachable.
    wt::release(ribbon, band(), QPoint(g.x(), 40));
    EXPECT_EQ(w->y(), 0);
    EXPECT_FALSE(w->isMaximized());
}

TEST_F(DragHost, DraggingAMaximisedWindowRestoresItAtTheTop)
{
    const QRect normal = w->normalGeometry();
    ribbon->toggleMaximized();
    ASSERT_TRUE(w->isMaximized());
    const QPoint g = ribbon->mapToGlobal(band());
    wt::press(ribbon, band(), g);
    // A 1 px move still keeps the window maximised; the 20,10 move below restores it.
    wt::move(ribbon, band(), g + QPoint(1, 0));
    EXPECT_TRUE(w->isMaximized()) << "a 1 px move does not restore";
    wt::move(ribbon, band(), g + QPoint(20, 10));
    EXPECT_FALSE(w->isMaximized());
    // The restored window keeps its normal size but is placed at the top, y = 0.
    EXPECT_EQ(w->y(), 0);
    EXPECT_EQ(w->size(), normal.size());
    wt::release(ribbon, band(), g + QPoint(20, 10));
}

TEST_F(DragHost, DoubleClickAndButtonToggleMaximised)
{
    const QPoint g = ribbon->mapToGlobal(band());
    wt::doubleClick(ribbon, band(), g);
    EXPECT_TRUE(w->isMaximized());
    // U+29C9 marks a maximised window and U+2610 a normal one; the button toggles between the two.
    EXPECT_EQ(ribbon->form()->pushButtonFullScreen->text(), QString(QChar(0x29C9)));
    ribbon->form()->pushButtonFullScreen->click();
    EXPECT_FALSE(w->isMaximized());
    EXPECT_EQ(ribbon->form()->pushButtonFullScreen->text(), QString(QChar(0x2610)));
}

TEST_F(DragHost, CloseButtonClosesTheWindow)
{
    ASSERT_TRUE(w->isVisible());
    ribbon->form()->pushButtonClose->click();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(DragHost, WatchdogEndsADragWhenTheWindowLosesActivation)
{
    // Made active explicitly so the watchdog starts from an active window.
    QApplication::setActiveWindow(w.get());
    const QPoint g = ribbon->mapToGlobal(band());
    wt::press(ribbon, band(), g);
    ASSERT_TRUE(ribbon->state().dragging);
    // The focus timer runs only while a drag is in progress.
    EXPECT_TRUE(ribbon->state().focusTimer->isActive());
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_FALSE(w->isActiveWindow());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ribbon->state().dragging; }, testsupport::kGiveUpMs));
    EXPECT_FALSE(ribbon->state().focusTimer->isActive());
    // The window's opacity is back to 1.0 once the watchdog has ended the drag.
    EXPECT_DOUBLE_EQ(w->windowOpacity(), 1.0);
    const QPoint before = w->pos();
    // The drag flag is cleared, so a later move event no longer moves the window.
    wt::move(ribbon, band() + QPoint(50, 50), g + QPoint(50, 50));
    EXPECT_EQ(w->pos(), before) << "no drag after the watchdog ended it";
}
