/*
 * Turns a QMainWindow's menu bar into a ribbon. install puts a QRibbon in as the window's menu
 * widget, and setupFromMenuBar turns each top-level menu of the old bar into a tab page of tool
 * buttons. It also makes the window frameless, so the ribbon's title row takes over the caption
 * and the minimise, maximise and close buttons. The theme colour is shared by the whole process
 * through g_currentColour, and setStyleColor applies it by rewriting the application style sheet.
 * Folding and unfolding run one height animation forwards or backwards; dragging the title band
 * moves the host window, and a 100 ms focus timer ends a drag whose window loses activation.
 */
#include "widgets/QRibbon.h"

#include "resources/OrvaneResources.h"
#include "widgets/WidgetsSysCfg.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

// The colours offered by the theme menu. kBlue is also the default when no colour is stored; it is
// spelled with spaces, unlike the colour inside the theme sheet.
const char *QRibbon::kBlue = "rgb(43, 87, 154)";
const char *QRibbon::kGreen = "rgb(33,115,70)";
const char *QRibbon::kRed = "rgb(183, 71, 42)";

namespace {

// The theme colour as the theme style sheet writes it.
const QString kSheetColour = QStringLiteral("rgb(43,87,154)");
// The colour spelling that the application sheet holds at present, shared by every ribbon. It
// starts as the sheet's own spelling so that the first setStyleColor finds that text and replaces
// it.
QString g_currentColour = kSheetColour;

// Registers the resources before the resource path is opened; if the file cannot be read, it gives
// an empty sheet and the container stays unstyled.
QString themeSheet()
{
    orvaneResourcesInit();
    QFile f(QStringLiteral(":/res/theme.qss"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Built once, on first use, and returned by value for every action that has no icon of its own.
QIcon defaultActionIcon()
{
    static QIcon icon(QStringLiteral(":/image/Bar.net.png"));
    return icon;
}

// Translates in the "QRibbon" context, so the free helpers and Ui_QRibbon look up the same strings
// as the class.
QString tr(const char *text)
{
    return QApplication::translate("QRibbon", text);
}

} // namespace

// Builds the frame: a container holding the title row, the tab widget and a 1 px bottom bar, with
// no outer margins.
void Ui_QRibbon::setupUi(QWidget *w)
{
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("QRibbon"));
    w->resize(994, 146);
    w->setMinimumHeight(146);
    w->setWindowOpacity(1.0);
    w->setAutoFillBackground(false);
    w->setStyleSheet(QString());

    horizontalLayout_3 = new QHBoxLayout(w);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);

    widgetContainer = new QWidget(w);
    widgetContainer->setObjectName(QStringLiteral("widgetContainer"));
    widgetContainer->setMinimumHeight(161);
    widgetContainer->setAutoFillBackground(false);
    widgetContainer->setStyleSheet(themeSheet());

    verticalLayout = new QVBoxLayout(widgetContainer);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    horizontalLayoutTitleBar = new QHBoxLayout;
    horizontalLayoutTitleBar->setObjectName(QStringLiteral("horizontalLayoutTitleBar"));
    horizontalLayoutTitleBar->setSpacing(6);
    // Only the left margin changes (100 px); the top and bottom margins stay at the layout's
    // defaults.
    int l, t, r, b;
    horizontalLayoutTitleBar->getContentsMargins(&l, &t, &r, &b);
    horizontalLayoutTitleBar->setContentsMargins(100, t, 0, b);

    QFont yahei(QStringLiteral("Microsoft YaHei"));
    yahei.setWeight(50);
    labelTitle = new QLabel(widgetContainer);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    labelTitle->setFont(yahei);
    labelTitle->setAlignment(Qt::AlignCenter);
    horizontalLayoutTitleBar->addWidget(labelTitle);

    pushButtonStyle = new QPushButton(widgetContainer);
    pushButtonStyle->setObjectName(QStringLiteral("pushButtonStyle"));
    pushButtonStyle->setMinimumSize(32, 32);
    pushButtonStyle->setMaximumSize(64, 32);
    QFont styleFont(QStringLiteral("Microsoft YaHei"));
    styleFont.setPointSize(9);
    pushButtonStyle->setFont(styleFont);
    pushButtonStyle->setStyleSheet(QStringLiteral("font: 9pt Microsoft YaHei;"));
    pushButtonStyle->setFlat(true);
    pushButtonStyle->setAutoDefault(false);
    horizontalLayoutTitleBar->addWidget(pushButtonStyle);

    // Each of the three window buttons is flat and never an auto-default, so pressing Enter in the
    // window does not trigger it.
    auto titleButton = [&](const char *name) {
        QPushButton *btn = new QPushButton(widgetContainer);
        btn->setObjectName(QString::fromLatin1(name));
        btn->setMinimumSize(46, 32);
        btn->setMaximumSize(36, 32);
        QFont f;
        f.setFamily(QStringLiteral("Microsoft YaHei"));
        btn->setFont(f);
        btn->setFlat(true);
        btn->setAutoDefault(false);
        horizontalLayoutTitleBar->addWidget(btn);
        return btn;
    };
    pushButtonMinimum = titleButton("pushButtonMinimum");
    pushButtonFullScreen = titleButton("pushButtonFullScreen");
    pushButtonClose = titleButton("pushButtonClose");
    verticalLayout->addLayout(horizontalLayoutTitleBar);

    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    tabWidgetMenuBar = new QTabWidget(widgetContainer);
    tabWidgetMenuBar->setObjectName(QStringLiteral("tabWidgetMenuBar"));
    tabWidgetMenuBar->setMaximumHeight(6666);
    QFont tabFont(QString::fromUtf8("微软雅黑"));
    tabFont.setPointSize(9);
    tabWidgetMenuBar->setFont(tabFont);
    tabWidgetMenuBar->setElideMode(Qt::ElideNone);
    tabWidgetMenuBar->setTabBarAutoHide(true);
    // Six placeholder pages; setupFromMenuBar deletes them and builds pages from the real menus.
    const char *pages[] = {"tab", "tab_2", "tab_3", "tab_4", "tab_5", "tab_6"};
    for (const char *name : pages) {
        QWidget *page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        tabWidgetMenuBar->addTab(page, QString());
    }
    gridLayout->addWidget(tabWidgetMenuBar, 0, 0, 2, 1);
    verticalLayout->addLayout(gridLayout);

    widgetBottomBar = new QWidget(widgetContainer);
    widgetBottomBar->setObjectName(QStringLiteral("widgetBottomBar"));
    widgetBottomBar->setMinimumHeight(1);
    widgetBottomBar->setMaximumHeight(1);
    verticalLayout->addWidget(widgetBottomBar);
    // The tab area gets 10 stretch parts and the bottom bar 1; the title row at index 0 keeps its
    // own size.
    verticalLayout->setStretch(1, 10);
    verticalLayout->setStretch(2, 1);

    horizontalLayout_3->addWidget(widgetContainer);

    retranslateUi(w);
    tabWidgetMenuBar->setCurrentIndex(0);
    // Connects any slots of w that are named on_<object>_<signal>.
    QMetaObject::connectSlotsByName(w);
}

void Ui_QRibbon::retranslateUi(QWidget *w)
{
    w->setWindowTitle(tr("Form"));
    labelTitle->setText(tr("这是标题"));
    pushButtonStyle->setText(tr("主题"));
    pushButtonMinimum->setText(QString(QChar(0x25AC)));
    pushButtonFullScreen->setText(QString(QChar(0x2610)));
    pushButtonClose->setText(QStringLiteral("X"));
    const char *titles[] = {"文件", "编辑", "窗体", "视图", "设置", "帮助"};
    // Retitles only pages that exist, up to six, so it stays within range after setupFromMenuBar
    // has replaced the pages.
    for (int i = 0; i < 6 && i < tabWidgetMenuBar->count(); ++i)
        tabWidgetMenuBar->setTabText(i, tr(titles[i]));
}

// ---------------------------------------------------------------------------

QRibbon *QRibbon::install(QMainWindow *window, const QRibbonOptions &options)
{
    // Installing twice on the same window gives back the ribbon already there instead of stacking
    // a second one.
    if (!window)
        return nullptr;
    if (QRibbon *existing = qobject_cast<QRibbon *>(window->menuWidget()))
        return existing;
    QRibbon *ribbon = new QRibbon(window);
    ribbon->setupFromMenuBar(window, options);
    const QString stored = widgetscfg::getString(QStringLiteral("styleColor"));
    // An empty stored colour means none was ever chosen: blue is applied and written as the
    // configuration default.
    if (stored.isEmpty()) {
        ribbon->setStyleColor(QString::fromLatin1(kBlue));
        widgetscfg::setDefault(QStringLiteral("styleColor"), QString::fromLatin1(kBlue));
    } else {
        ribbon->setStyleColor(stored);
    }
    return ribbon;
}

QRibbon::QRibbon(QWidget *parent) : QMenuBar(parent)
{
    orvaneResourcesInit();
    ui = new Ui_QRibbon;
    ui->setupUi(this);

    ribbonState = new QRibbonState;
    // The timer and both animations have no parent, so the destructor deletes them itself. The
    // animations stay without a target until setupFromMenuBar and hideTab set one.
    ribbonState->focusTimer = new QTimer;
    ribbonState->focusTimer->setInterval(100);
    ribbonState->opacityAnim = new QPropertyAnimation;
    ribbonState->heightAnim = new QPropertyAnimation;
    connect(ribbonState->focusTimer, &QTimer::timeout, this, &QRibbon::onLostFocus);

    connect(ui->tabWidgetMenuBar, &QTabWidget::tabBarClicked, this, &QRibbon::clickTab);
    connect(ui->tabWidgetMenuBar, &QTabWidget::currentChanged, this, &QRibbon::onTabChanged);
    connect(ui->pushButtonFullScreen, &QPushButton::clicked, this, &QRibbon::toggleMaximized);
    connect(ui->pushButtonMinimum, &QPushButton::clicked, this, &QRibbon::hideTab);
    // When the height animation ends, the bottom bar is resized to match the new fold state.
    connect(ribbonState->heightAnim, &QPropertyAnimation::finished, this, &QRibbon::onHideTabFinished);

    themeMenu = new QMenu;
    themeMenu->setStyleSheet(QStringLiteral("QMenu::item{ color:black }"));
    // An exclusive group keeps only one colour checked. Each action captures its colour string, so
    // triggering it both applies and saves that colour.
    QActionGroup *group = new QActionGroup(themeMenu);
    group->setExclusive(true);
    struct Choice {
        const char *text;
        const char *colour;
    } choices[] = {{"蓝色", kBlue}, {"绿色", kGreen}, {"红色", kRed}};
    for (const Choice &c : choices) {
        QAction *act = themeMenu->addAction(tr(c.text));
        act->setShortcut(QKeySequence());
        act->setCheckable(true);
        act->setChecked(false);
        group->addAction(act);
        const QString colour = QString::fromLatin1(c.colour);
        connect(act, &QAction::triggered, this, [this, colour]() { themeChosen(colour); });
    }
    ui->pushButtonStyle->setMenu(themeMenu);
    expanded = true;
}

QRibbon::~QRibbon()
{
    // Detaches from the host first, so events from the window no longer reach this ribbon while it
    // is being torn down.
    if (ribbonState->hostWindow)
        ribbonState->hostWindow->removeEventFilter(this);
    while (ui->tabWidgetMenuBar->count() > 0) {
        QWidget *page = ui->tabWidgetMenuBar->widget(0);
        ui->tabWidgetMenuBar->removeTab(0);
        delete page;
    }
    delete themeMenu;
    delete ribbonState->focusTimer;
    delete ribbonState->opacityAnim;
    delete ribbonState->heightAnim;
    // The state struct is deleted only after the objects it points to.
    delete ribbonState;
    delete ui;
}

// Gives the colour last applied by any ribbon in the process, not one kept by this instance.
QString QRibbon::currentStyleColor()
{
    return g_currentColour;
}

void QRibbon::themeChosen(const QString &colour)
{
    setStyleColor(colour);
    widgetscfg::setString(QStringLiteral("styleColor"), colour);
}

void QRibbon::setupFromMenuBar(QMainWindow *window, const QRibbonOptions &options)
{
    if (!window)
        return;
    ribbonState->hostWindow = window;
    title = options.title;
    iconPath = options.iconPath;
    showStyleButton = options.showStyleButton;
    startExpanded = options.startExpanded;

    // Both ends are 1.0, so this animation only brings the window back to full opacity. The target
    // check keeps the first window if setup runs again.
    if (!ribbonState->opacityAnim->targetObject()) {
        ribbonState->opacityAnim->setTargetObject(window);
        ribbonState->opacityAnim->setPropertyName("windowOpacity");
        ribbonState->opacityAnim->setStartValue(1.0);
        ribbonState->opacityAnim->setEndValue(1.0);
    }

    QMenuBar *bar = window->menuBar();

    // Minimise also folds the tabs, through the hideTab connection made in the constructor.
    connect(ui->pushButtonMinimum, &QPushButton::clicked, window, &QWidget::showMinimized);
    connect(ui->pushButtonClose, &QPushButton::clicked, window, &QWidget::close);

    while (ui->tabWidgetMenuBar->count() > 0) {
        QWidget *page = ui->tabWidgetMenuBar->widget(0);
        ui->tabWidgetMenuBar->removeTab(0);
        delete page;
    }

    // A top-level action with a menu gives one button for each menu entry; one without a menu
    // becomes the single button of its own page. A separator becomes a 1 px grey divider.
    const QList<QAction *> tops = bar->actions();
    for (QAction *a : tops) {
        QList<QAction *> entries;
        if (a->menu())
            entries = a->menu()->actions();
        else
            entries << a;

        QWidget *page = new QWidget;
        QHBoxLayout *layout = new QHBoxLayout(page);
        for (QAction *b : entries) {
            if (b->isSeparator()) {
                QWidget *divider = new QWidget(page);
                divider->setFixedWidth(1);
                divider->setStyleSheet(QStringLiteral("background:rgb(177,177,177)"));
                layout->addWidget(divider);
                continue;
            }
            // The old bar and its menus go with the window's old menu bar:
            // entries they own move to the window so the buttons keep them
            // (left behind, they would be deleted under the buttons).
            if (b->parent() == a->menu() || b->parent() == bar)
                b->setParent(window);
            if (QMenu *sub = b->menu())
                if (sub->parent() == a->menu() || sub->parent() == bar)
                    sub->setParent(window, sub->windowFlags());
            // Adding the action to the window keeps it on a widget of the window after the old bar
            // and its menus are gone.
            window->addAction(b);

            QToolButton *button = new QToolButton(page);
            button->setText(b->text());
            button->setToolTip(b->text());
            button->setStatusTip(b->text());
            b->setToolTip(b->text());
            b->setStatusTip(b->text());
            button->setIconSize(QSize(40, 40));
            button->setAutoRaise(true);
            QFont f = button->font();
            f.setFamily(QStringLiteral("Microsoft YaHei"));
            button->setFont(f);
            if (b->menu())
                button->setPopupMode(QToolButton::MenuButtonPopup);
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setCheckable(b->isCheckable());
            button->setChecked(b->isChecked());
            // Actions without an icon get the shared default icon before they become the button's
            // default action, so every text-under-icon button shows one.
            if (b->icon().isNull())
                b->setIcon(defaultActionIcon());
            button->setDefaultAction(b);
            layout->addWidget(button);
        }
        layout->setSpacing(6);
        layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
        ui->tabWidgetMenuBar->addTab(page, a->text());
        QFont tabFont = ui->tabWidgetMenuBar->font();
        tabFont.setFamily(QStringLiteral("Microsoft YaHei"));
        tabFont.setWeight(50);
        tabFont.setPixelSize(16);
        ui->tabWidgetMenuBar->setFont(tabFont);
        // Taken off the old bar once its page exists, so the old bar ends up empty.
        bar->removeAction(a);
    }

    // Changing the window flags hides a visible window in Qt; that is why the window is shown
    // again further down.
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
    window->setWindowIcon(QIcon(iconPath));
    // Later title changes of the window reach the label; setWindowTitle compares before setting,
    // so the connection does not loop.
    connect(window, &QWidget::windowTitleChanged, this, &QRibbon::setWindowTitle);
    window->setWindowTitle(title);
    ui->labelTitle->setText(title);

    ui->pushButtonStyle->setVisible(showStyleButton);
    window->installEventFilter(this);

    // The old bar is unparented first, so setMenuBar does not delete it at once. It is deleted
    // later, after the actions it owned have been moved to the window.
    if (bar != this) {
        bar->setParent(nullptr);
        window->setMenuBar(this);
        bar->deleteLater();
    }

    ribbonState->normalGeometry = window->normalGeometry();
    window->show();
    show();

    // Folds right away when the options ask for the ribbon to start collapsed.
    if (!startExpanded)
        hideTab();
}

// Moves the host window's sheet, this container's sheet and the application sheet into one
// application sheet, then replaces every occurrence of the current colour with the new one. First
// call with kBlue: g_currentColour is still the sheet spelling, the application sheet is empty,
// and the theme's "rgb(43,87,154)" becomes "rgb(43, 87, 154)". A second ribbon finds its theme
// already present in blue, adds nothing, and the sheet does not change.
void QRibbon::setStyleColor(const QString &colour)
{
    QStringList parts;
    if (QMainWindow *w = ribbonState->hostWindow) {
        if (!w->styleSheet().isEmpty()) {
            parts << w->styleSheet();
            w->setStyleSheet(QString());
        }
    }
    if (!ui->widgetContainer->styleSheet().isEmpty()) {
        const QString own = ui->widgetContainer->styleSheet();
        ui->widgetContainer->setStyleSheet(QString());
        // Every ribbon carries the same theme. A copy that the application
        // holds already (in the present colour) is not added again, or the
        // sheet would grow with every window, and a later copy in the
        // sheet's own colour would override the colour chosen.
        QString applied = own;
        applied.replace(kSheetColour, g_currentColour, Qt::CaseSensitive);
        if (!(qApp && qApp->styleSheet().contains(applied)))
            parts << own;
    }
    if (qApp && !qApp->styleSheet().isEmpty())
        parts << qApp->styleSheet();
    QString sheet = parts.join(QLatin1Char('\n'));
    // Every match of the current colour is replaced, in the host window's sheet too, not only in
    // the theme's rules.
    sheet.replace(g_currentColour, colour, Qt::CaseSensitive);
    // Setting the application's sheet repolishes every widget of the
    // program, however little changed: a tool window opened beside full
    // windows would hold the GUI for a good part of a second. A ribbon whose
    // theme the application holds already in this colour changes nothing.
    if (qApp && qApp->styleSheet() != sheet)
        qApp->setStyleSheet(sheet);
    g_currentColour = colour;
}

void QRibbon::setStyleButtonMenuVisible(bool visible)
{
    themeMenu->setVisible(visible);
}

// Keeps the window title and the caption label the same. The inequality check stops the
// windowTitleChanged connection from calling back into this method.
void QRibbon::setWindowTitle(const QString &text)
{
    if (QMainWindow *w = ribbonState->hostWindow)
        if (w->windowTitle() != text)
            w->setWindowTitle(text);
    ui->labelTitle->setText(text);
}

void QRibbon::toggleMaximized()
{
    QMainWindow *w = ribbonState->hostWindow;
    if (!w)
        return;
    // Maximised or full screen goes back to normal; any other state is maximised. Both keep the
    // window active.
    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        w->setWindowState(Qt::WindowActive);
    else
        w->setWindowState(Qt::WindowMaximized | Qt::WindowActive);
}

void QRibbon::hideTab()
{
    QPropertyAnimation *anim = ribbonState->heightAnim;
    // Set up on the first fold only. The start value is the ribbon height at that moment and later
    // folds reuse it. The animation drives minimumHeight, so the layout shrinks the ribbon to
    // kFoldedHeight.
    if (!anim->targetObject()) {
        anim->setTargetObject(this);
        anim->setPropertyName("minimumHeight");
        anim->setStartValue(height());
        anim->setEndValue(kFoldedHeight);
        anim->setEasingCurve(QEasingCurve::Linear);
    }
    if (anim->state() == QAbstractAnimation::Running)
        anim->stop();
    anim->setDirection(QAbstractAnimation::Forward);
    // A running fold or unfold is stopped first, so the animation restarts forwards from its start
    // value.
    anim->start();
    expanded = false;
}

void QRibbon::unfold()
{
    QPropertyAnimation *anim = ribbonState->heightAnim;
    // Unfolding plays the same animation backwards. If the ribbon was never folded, there is no
    // target and only the flag changes.
    if (anim->targetObject()) {
        anim->setDirection(QAbstractAnimation::Backward);
        anim->start();
    }
    expanded = true;
}

void QRibbon::clickTab()
{
    // A click on the tab bar toggles the fold state; a change of tab (onTabChanged) only ever
    // unfolds.
    if (!expanded)
        unfold();
    else
        hideTab();
}

void QRibbon::onTabChanged()
{
    if (!expanded)
        unfold();
}

void QRibbon::expandTab()
{
    unfold();
}

void QRibbon::onHideTabFinished()
{
    // A backward run means the ribbon has just unfolded: the bottom bar gets its 1 px back, and
    // folding takes it to 0.
    const bool unfolded = ribbonState->heightAnim->direction() == QAbstractAnimation::Backward;
    ui->widgetBottomBar->setMinimumHeight(unfolded ? 1 : 0);
}

void QRibbon::onLostFocus()
{
    QMainWindow *w = ribbonState->hostWindow;
    if (!w)
        return;
    // Polls every 100 ms while a drag is on. If the drag has already ended, the timer stops
    // itself. If the window lost activation mid-drag, the drag ends and full opacity comes back.
    if (!ribbonState->dragging) {
        ribbonState->focusTimer->stop();
        return;
    }
    if (!w->isActiveWindow()) {
        ribbonState->dragging = false;
        w->setWindowOpacity(1.0);
        ribbonState->focusTimer->stop();
    }
}

bool QRibbon::titleBandContains(int y) const
{
    // The drag band runs down to 9 px below the title label's height: with a 20 px label, presses
    // up to y = 29 in ribbon coordinates count.
    return y <= ui->labelTitle->height() + 9;
}

void QRibbon::mousePressEvent(QMouseEvent *event)
{
    QMainWindow *w = ribbonState->hostWindow;
    // A left press in the band starts a drag. It records the screen point, the window's frame
    // origin and its normal geometry, which the move and release handlers work from.
    if (w && event->button() == Qt::LeftButton && titleBandContains(qRound(event->localPos().y()))) {
        ribbonState->dragging = true;
        ribbonState->focusTimer->start();
        ribbonState->normalGeometry = w->normalGeometry();
        ribbonState->pressX = qRound(event->screenPos().x());
        ribbonState->pressY = qRound(event->screenPos().y());
        const QPoint topLeft = w->frameGeometry().topLeft();
        ribbonState->windowX = topLeft.x();
        ribbonState->windowY = topLeft.y();
        QPropertyAnimation *op = ribbonState->opacityAnim;
        if (op->state() == QAbstractAnimation::Running)
            op->stop();
        // Animates only when the opacity differs from 1.0, which avoids a 250 ms run that would
        // change nothing.
        if (!qFuzzyCompare(w->windowOpacity(), op->endValue().toReal())) {
            op->setDuration(250);
            op->setDirection(QAbstractAnimation::Forward);
            op->start();
        }
    }
    QMenuBar::mousePressEvent(event);
}

void QRibbon::mouseMoveEvent(QMouseEvent *event)
{
    QMainWindow *w = ribbonState->hostWindow;
    if (!w || !ribbonState->dragging)
        return;
    const int gx = qRound(event->screenPos().x());
    const int gy = qRound(event->screenPos().y());
    const int dx = gx - ribbonState->pressX;
    const int dy = gy - ribbonState->pressY;
    // In normal state the window follows the cursor's offset from the press point. When maximised,
    // any move of more than 1 px (dx plus dy) restores the normal size first.
    if (!(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        w->move(ribbonState->windowX + dx, ribbonState->windowY + dy);
    } else if (qAbs(dx) + qAbs(dy) > 1) {
        QRect g = w->normalGeometry();
        const int localX = qRound(event->localPos().x());
        // Keeps the cursor at the same share of the window's width. Cursor at gx = 960 on a 1920
        // px window with a 1000 px normal width and localX 960: left = 960 − 1000 × 0.5 = 460.
        // qMax avoids dividing by zero.
        const int left = int(localX - g.width() * (double(gx) / double(qMax(1, w->width()))));
        g.moveTopLeft(QPoint(left, 0));
        w->setWindowState(Qt::WindowActive);
        w->setGeometry(g);
        // The frame origin is read again after the restore, because the window's size and position
        // have both changed.
        const QPoint topLeft = w->frameGeometry().topLeft();
        ribbonState->windowX = topLeft.x();
        ribbonState->windowY = topLeft.y();
    }
}

void QRibbon::mouseReleaseEvent(QMouseEvent *event)
{
    QMainWindow *w = ribbonState->hostWindow;
    if (w && event->button() == Qt::LeftButton) {
        ribbonState->dragging = false;
        const int gx = qRound(event->screenPos().x());
        const int gy = qRound(event->screenPos().y());
        const int dx = gx - ribbonState->pressX;
        const int dy = gy - ribbonState->pressY;
        const bool big = w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        // A drag of more than 3 px that ends within 3 px of the screen top snaps to maximised. The
        // pre-drag normal geometry is set first, so a later restore returns to it. Otherwise a
        // window dragged above the top edge is moved back down to y = 0.
        if (!big && qAbs(dx) + qAbs(dy) > 3 && gy < 3) {
            w->setGeometry(ribbonState->normalGeometry);
            w->setWindowState(Qt::WindowMaximized | Qt::WindowActive);
        } else if (w->y() < 0) {
            w->move(w->x(), 0);
        }
    }
    if (w) {
        QPropertyAnimation *op = ribbonState->opacityAnim;
        if (op->state() == QAbstractAnimation::Running)
            op->stop();
        // Runs backwards to the start value of 1.0, and only when the opacity differs from it.
        if (!qFuzzyCompare(w->windowOpacity(), op->startValue().toReal())) {
            op->setDuration(150);
            op->setDirection(QAbstractAnimation::Backward);
            op->start();
        }
    }
    QMenuBar::mouseReleaseEvent(event);
}

void QRibbon::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click in the same band as dragging maximises or restores; one anywhere else goes to
    // the menu bar.
    if (titleBandContains(qRound(event->localPos().y()))) {
        toggleMaximized();
        return;
    }
    QMenuBar::mouseDoubleClickEvent(event);
}

bool QRibbon::eventFilter(QObject *obj, QEvent *event)
{
    QMainWindow *w = ribbonState ? ribbonState->hostWindow : nullptr;
    // Only window-state changes of the host are acted on: the maximise button switches glyph
    // between the big and normal states. The event is always passed on to the base filter.
    if (w && obj == w && event->type() == QEvent::WindowStateChange) {
        const bool big = w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        ui->pushButtonFullScreen->setText(big ? QString(QChar(0x29C9)) : QString(QChar(0x2610)));
    }
    return QMenuBar::eventFilter(obj, event);
}
