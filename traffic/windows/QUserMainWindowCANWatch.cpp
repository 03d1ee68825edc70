/*
 * Builds the CAN trace viewer window: a wide data column holds a paged frame table, and a tool
 * column holds filter and locate controls whose texts and tab indexes are kept by
 * QUserCanWatchUiCfg in an ini file. Every long job (loading a record file, saving the cache under
 * a new name, filtering) goes through workStart. workStart fills the shared req, hands it to the
 * worker on its own thread and runs an application-modal progress dialog. The worker's queued
 * stop() reaches slotWorkStop, which either ends the modal run or calls workFinish; workFinish
 * reopens the table on the result cache and reports the outcome. While busy is set, no request,
 * clear or save may start, because the running job owns the record and both cache files.
 */
#include "traffic/windows/QUserMainWindowCANWatch.h"

#include "core/QUserCanMsg.h"
#include "core/QUserFileSave.h"
#include "core/QUserSettingRange.h"
#include "core/QUserSettingPicks.h"
#include "core/QUserSysCfg.h"
#include "core/QUserTypedNumber.h"
#include "resources/OrvaneResources.h"
#include "traffic/windows/QUserCanWatchDelegate.h"
#include "traffic/windows/QUserTableModelCANWatch.h"
#include "widgets/QUserColumnFit.h"
#include "widgets/QUserDlgInfo.h"
#include "widgets/QUserDlgSetting.h"
#include "widgets/QUserProgressDlg.h"
#include "widgets/QUserPrompt.h"
#include "widgets/QUserTableView.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include <limits>

namespace {

// Every debug line carries the class name as a prefix; noquote keeps the text from being printed
// in quotes.
void logLine(const QString &text) { qDebug().noquote() << "QUserMainWindowCANWatch" << ">" << text; }

// These are the only two texts the settings store for a checkbox. textToUi checks a box only for
// an exact kTrue, so an absent or odd value shows as unchecked.
const char *const kTrue = "true";
const char *const kFalse = "false";

QString boolText(bool on) { return QString::fromLatin1(on ? kTrue : kFalse); }

// A text read as an unsigned number in `base`; 0 when it is empty or no
// such number.
uint32_t unsignedOf(const QString &text, int base)
{
    // The text is trimmed first, so " 42 " in base 10 gives 42. "4G" in base 16 fails and gives 0,
    // and so does an empty text, which makes a failure indistinguishable from a real 0.
    bool ok = false;
    const uint v = text.trimmed().toUInt(&ok, base);
    return ok ? uint32_t(v) : 0u;
}

} // namespace

// ---- form ---------------------------------------------------------------------------

void Ui_QUserMainWindowCANWatch::setupUi(QMainWindow *w)
{
    // A name the caller already set is kept; only an unnamed window gets this one.
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("QUserMainWindowCANWatch"));
    w->resize(800, 600);
    w->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    // Each action is parented to the window, so Qt deletes it with the window. The icons load from
    // the resource paths registered before setupUi runs.
    actFileLoad = new QAction(w);
    actFileLoad->setObjectName(QStringLiteral("actFileLoad"));
    actFileLoad->setIcon(QIcon(QStringLiteral(":/res/foldYellow.png")));
    actDataClr = new QAction(w);
    actDataClr->setObjectName(QStringLiteral("actDataClr"));
    actDataClr->setIcon(QIcon(QStringLiteral(":/res/trash.png")));
    actHelp = new QAction(w);
    actHelp->setObjectName(QStringLiteral("actHelp"));
    actHelp->setIcon(QIcon(QStringLiteral(":/res/msg_icon_question.png")));
    actSetting = new QAction(w);
    actSetting->setObjectName(QStringLiteral("actSetting"));
    actSetting->setIcon(QIcon(QStringLiteral(":/res/gear.png")));

    centralwidget = new QWidget(w);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    w->setCentralWidget(centralwidget);

    // The fixed 23-pixel height only matters until the window lays out the bar it is given below.
    menubar = new QMenuBar(w);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setGeometry(QRect(0, 0, 800, 23));
    menubar->setSizePolicy(QSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    menu = new QMenu(menubar);
    menu->setObjectName(QStringLiteral("menu"));
    menu_3 = new QMenu(menubar);
    menu_3->setObjectName(QStringLiteral("menu_3"));
    menu_2 = new QMenu(menubar);
    menu_2->setObjectName(QStringLiteral("menu_2"));
    w->setMenuBar(menubar);

    statusbar = new QStatusBar(w);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    w->setStatusBar(statusbar);

    // The tool bar is docked on the right edge, and its buttons show text under the icon.
    toolBar = new QToolBar(w);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    w->addToolBar(Qt::RightToolBarArea, toolBar);

    // The menus enter the bar in the order of these calls, so menu_3 (settings) sits between menu
    // (file) and menu_2 (help).
    menubar->addAction(menu->menuAction());
    menubar->addAction(menu_3->menuAction());
    menubar->addAction(menu_2->menuAction());
    menu->addAction(actFileLoad);
    menu_3->addAction(actSetting);
    menu_2->addAction(actHelp);
    toolBar->addAction(actFileLoad);
    toolBar->addAction(actDataClr);

    // retranslateUi needs every action and menu to exist already. connectSlotsByName then links
    // any slot named on_<object>_<signal> to the object names set above, so those names must not
    // change.
    retranslateUi(w);
    QMetaObject::connectSlotsByName(w);
}

void Ui_QUserMainWindowCANWatch::retranslateUi(QMainWindow *w)
{
    // Every text is looked up under this one context, and the translation files must use the same
    // context.
    const char *ctx = "QUserMainWindowCANWatch";
    w->setWindowTitle(QCoreApplication::translate(ctx, "MainWindow"));
    actFileLoad->setText(QCoreApplication::translate(ctx, "加载文件"));
    actFileLoad->setToolTip(QCoreApplication::translate(ctx, "加载文件"));
    actDataClr->setText(QCoreApplication::translate(ctx, "清空数据"));
    actDataClr->setToolTip(QCoreApplication::translate(ctx, "清空数据"));
    actHelp->setText(QCoreApplication::translate(ctx, "快捷帮助"));
    actHelp->setToolTip(QCoreApplication::translate(ctx, "快捷帮助"));
    actSetting->setText(QCoreApplication::translate(ctx, "查看设置"));
    actSetting->setToolTip(QCoreApplication::translate(ctx, "查看设置"));
    menu->setTitle(QCoreApplication::translate(ctx, "文件"));
    menu_3->setTitle(QCoreApplication::translate(ctx, "设置"));
    menu_2->setTitle(QCoreApplication::translate(ctx, "帮助"));
    toolBar->setWindowTitle(QCoreApplication::translate(ctx, "toolBar"));
}

// ---- settings -----------------------------------------------------------------------

void QUserCanWatchBasicOpt::uiToText()
{
    // The controls are null until basicOptPageInit builds them. The config's constructor calls
    // this through shownMark before that happens, and a null control then leaves the text loaded
    // from the file unchanged.
    if (chkBoxTxMsgShow)
        txMsgShowText = boolText(chkBoxTxMsgShow->isChecked());
    if (chkBoxRtrMsgShow)
        rtrMsgShowText = boolText(chkBoxRtrMsgShow->isChecked());
    if (chkBoxIdFliterEn)
        idFliterEnText = boolText(chkBoxIdFliterEn->isChecked());
    if (lineEditFliterStartId)
        fliterStartIdText = lineEditFliterStartId->text();
    if (lineEditFliterStopId)
        fliterStopIdText = lineEditFliterStopId->text();
    if (lineEditLocateRow)
        locateRowText = lineEditLocateRow->text();
}

// The reverse of uiToText. A null control is skipped, and each edit takes its stored text as it
// is.
void QUserCanWatchBasicOpt::textToUi()
{
    if (chkBoxTxMsgShow)
        chkBoxTxMsgShow->setChecked(txMsgShowText == QLatin1String(kTrue));
    if (chkBoxRtrMsgShow)
        chkBoxRtrMsgShow->setChecked(rtrMsgShowText == QLatin1String(kTrue));
    if (chkBoxIdFliterEn)
        chkBoxIdFliterEn->setChecked(idFliterEnText == QLatin1String(kTrue));
    if (lineEditFliterStartId)
        lineEditFliterStartId->setText(fliterStartIdText);
    if (lineEditFliterStopId)
        lineEditFliterStopId->setText(fliterStopIdText);
    if (lineEditLocateRow)
        lineEditLocateRow->setText(locateRowText);
}

// The file is read first, and the result is then recorded as the shown state, so the later
// saveChanged has a baseline to compare against.
QUserCanWatchUiCfg::QUserCanWatchUiCfg()
{
    load();
    shownMark();
}

QUserCanWatchUiCfg::~QUserCanWatchUiCfg()
{
    // The reason of this save (the file not read now, or its write), not
    // of whatever save failed last in this thread.
    if (!save())
        QUserFileSave::noteUnsaved(filePath(), store.saveError());
    // A tool column never shown belongs to no layout.
    if (toolColumn && !toolColumn->parent())
        delete toolColumn;
    // Cleared in every case, whether the layout was deleted here or belongs to a layout that will
    // delete it.
    toolColumn = nullptr;
}

// The path is relative, so the file lands under the process's working directory; save creates the
// setting folder there if needed.
QString QUserCanWatchUiCfg::filePath() { return QStringLiteral("setting/CANWatchUi.ini"); }

bool QUserCanWatchUiCfg::load()
{
    // The constructor ignores this result. A file that cannot be read leaves every field at its
    // default.
    if (!store.load(filePath()))
        return false;
    QString v;
    // A page number that is none is the first page, told once; the file
    // keeps it until the user turns a page.
    const auto page = [this, &v](const QString &key, int *index) {
        // The lambda shares the buffer v with the plain reads below. A key absent from the file
        // leaves its index at its current value.
        if (store.getValue(key, v))
            *index = settingrange::boundedInt(filePath(), key, v, 0, std::numeric_limits<int>::max(), 0);
    };
    page(QStringLiteral("windowRightTabPageIndex"), &rightTabPageIndex);
    page(QStringLiteral("windowLeftTabPageIndex"), &leftTabPageIndex);
    // As with the page numbers, an absent key leaves the option text as it was.
    store.getValue(QStringLiteral("chkBoxTxMsgShow"), basicOpt.txMsgShowText);
    store.getValue(QStringLiteral("chkBoxRtrMsgShow"), basicOpt.rtrMsgShowText);
    store.getValue(QStringLiteral("chkBoxIdFliterEn"), basicOpt.idFliterEnText);
    store.getValue(QStringLiteral("lineEditFliterStartId"), basicOpt.fliterStartIdText);
    store.getValue(QStringLiteral("lineEditFliterStopId"), basicOpt.fliterStopIdText);
    store.getValue(QStringLiteral("lineEditLocateRow"), basicOpt.locateRowText);
    return true;
}

void QUserCanWatchUiCfg::valuesToStore()
{
    // Every field is written, changed or not. Whether a field reaches the file is decided by
    // saveChanged, which compares against what markShown recorded.
    store.setValue(QStringLiteral("windowRightTabPageIndex"), QString::number(rightTabPageIndex));
    store.setValue(QStringLiteral("windowLeftTabPageIndex"), QString::number(leftTabPageIndex));
    store.setValue(QStringLiteral("chkBoxTxMsgShow"), basicOpt.txMsgShowText);
    store.setValue(QStringLiteral("chkBoxRtrMsgShow"), basicOpt.rtrMsgShowText);
    store.setValue(QStringLiteral("chkBoxIdFliterEn"), basicOpt.idFliterEnText);
    store.setValue(QStringLiteral("lineEditFliterStartId"), basicOpt.fliterStartIdText);
    store.setValue(QStringLiteral("lineEditFliterStopId"), basicOpt.fliterStopIdText);
    store.setValue(QStringLiteral("lineEditLocateRow"), basicOpt.locateRowText);
}

// The order matters: the controls are read into the texts, the texts go into the store, and only
// then is that state marked as shown.
void QUserCanWatchUiCfg::shownMark()
{
    basicOpt.uiToText();
    valuesToStore();
    store.markShown();
}

bool QUserCanWatchUiCfg::save()
{
    // Only the fields this user changed: another viewer may have stored
    // its own since this one read the file.
    basicOpt.uiToText();
    valuesToStore();
    // On a first run the folder may not exist; mkpath also returns quietly when it already does.
    QDir().mkpath(QStringLiteral("setting"));
    return store.saveChanged(filePath());
}

void QUserCanWatchUiCfg::tabIndexGet(int *right, int *left) const
{
    // Either pointer may be null, and a null one is skipped, so a caller can ask for one index
    // alone.
    if (right)
        *right = rightTabPageIndex;
    if (left)
        *left = leftTabPageIndex;
}

// ---- window ---------------------------------------------------------------------------

QUserMainWindowCANWatch::QUserMainWindowCANWatch(QWidget *parent) : QMainWindow(parent)
{
    // The resources are registered before setupUi, because setupUi loads its icons from them.
    orvaneResourcesInit();
    ui = new Ui_QUserMainWindowCANWatch;
    work = std::make_unique<QUserCanWatchWork>();
    // Both cache paths stay fixed for the life of the window. The clear slot and the destructor
    // remove exactly these two files.
    QUserCanWatchWork::newCachePaths(&req.srcCachePath, &req.cachePath);
    ui->setupUi(this);
    // Closing the window deletes it, so the destructor below is what ends the worker and removes
    // the caches.
    setAttribute(Qt::WA_DeleteOnClose);
    // The worker and its thread are running before any request can be made. The stop() connection
    // is queued, so slotWorkStop always runs on this window's thread.
    workThread.setWork(work.get());
    workThread.start();
    connect(work.get(), QOverload<>::of(&QUserWork::stop), this, &QUserMainWindowCANWatch::slotWorkStop,
            Qt::QueuedConnection);
    actionsConnect();
    layoutInit();
    // As a permanent widget, the count label is not covered by the temporary "cancelling" message
    // that workStart shows.
    countLabel = new QLabel;
    countLabel->setObjectName(QStringLiteral("labelFrameCount"));
    statusBar()->addPermanentWidget(countLabel);
}

QUserMainWindowCANWatch::~QUserMainWindowCANWatch()
{
    // A job may be running on the worker's thread with the record and the
    // caches in hand (also one the user has cancelled and that has not seen
    // the flag yet). Ask it to stop, end the thread and wait for it; only
    // then do the caches, the record and the worker go.
    if (work) {
        // Disconnecting first keeps a late stop() from queueing slotWorkStop onto a window that is
        // being torn down.
        disconnect(work.get(), nullptr, this, nullptr);
        work->reqStop();
    }
    if (workThread.thread) {
        // quit only takes effect once the thread's event loop regains control, after the current
        // job returns; the reqStop above makes that sooner. wait blocks until the thread has
        // ended.
        workThread.thread->quit();
        workThread.thread->wait();
        delete workThread.thread;
        workThread.thread = nullptr;
    }
    workThread.work = nullptr;
    // The table's open cache is closed before the files are removed from beneath it.
    if (cfg.tableModel)
        cfg.tableModel->cacheFileClose();
    delete ui;
    ui = nullptr;
    QFile::remove(req.srcCachePath);
    QFile::remove(req.cachePath);
    // Then the record (with its progress dialog) and the worker; the
    // settings are saved while the widgets still stand.
}

void QUserMainWindowCANWatch::actionsConnect()
{
    connect(ui->actFileLoad, &QAction::triggered, this, &QUserMainWindowCANWatch::slotWatchItemLoad);
    // The Clear action and the Clear button share one slot, so both obey its busy guard.
    connect(ui->actDataClr, &QAction::triggered, this, &QUserMainWindowCANWatch::slotWatchItemCacheClr);
    connect(ui->actSetting, &QAction::triggered, this, &QUserMainWindowCANWatch::slotWatchSetting);
    connect(ui->actHelp, &QAction::triggered, this, &QUserMainWindowCANWatch::slotHelp);
    ui->toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

void QUserMainWindowCANWatch::layoutInit()
{
    // This function can run again. The main layout is kept, while both columns are removed,
    // deleted and made afresh.
    if (!cfg.mainLayout)
        cfg.mainLayout = new QHBoxLayout(ui->centralwidget);
    for (QVBoxLayout **column : {&cfg.dataColumn, &cfg.toolColumn}) {
        if (*column) {
            cfg.mainLayout->removeItem(*column);
            delete *column;
        }
        *column = new QVBoxLayout;
    }
    // toolColumnShown tracks whether toolColumn is currently inside mainLayout. It starts false
    // for the new column and becomes true only once the column is added below.
    toolColumnShown = false;
    dataAreaInit();
    toolAreaInit();
    // The 3 to 1 stretch gives the tool column about a quarter of the width when it is shown.
    cfg.mainLayout->addLayout(cfg.dataColumn, 3);
    // A hidden tool column is built all the same, so slotAdvToolShowEn only has to add it to the
    // layout.
    if (cfg.advToolState != 0) {
        cfg.toolTab->setVisible(true);
        cfg.mainLayout->addLayout(cfg.toolColumn, 1);
        toolColumnShown = true;
    } else {
        cfg.toolTab->setVisible(false);
    }
}

// The model shows only a window of rows, so the view's own vertical bar is turned off. A separate
// vScrollBar placed beside the view in the page stands for the whole table, and its range comes
// from the model's scrollRangeChange.
void QUserMainWindowCANWatch::dataAreaInit()
{
    cfg.dataTab = new QTabWidget(this);
    cfg.dataTab->setIconSize(QSize(20, 20));
    QUserTableView *view = new QUserTableView(this);
    QUserTableModelCANWatch *model = new QUserTableModelCANWatch(this);
    cfg.tableView = view;
    cfg.tableModel = model;

    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->setWordWrap(true);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setVisible(true);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->setVisible(false);
    view->setAlternatingRowColors(true);
    view->setSortingEnabled(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view's built-in bar only spans the rows currently loaded, so it is disabled and hidden
    // to keep it from competing with vScrollBar.
    view->verticalScrollBar()->setEnabled(false);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFocusPolicy(Qt::WheelFocus);

    QWidget *page = new QWidget;
    QHBoxLayout *pageLayout = new QHBoxLayout(page);
    pageLayout->addWidget(view);
    pageLayout->addWidget(view->vScrollBar);
    view->vScrollBar->setVisible(true);
    view->setUserModel(model);
    auto *delegate = new QUserCanWatchDelegate(view);
    delegate->setGridLines(true);
    view->setShowGrid(false);
    view->setItemDelegate(delegate);
    // The bar runs over window starts, so its end shows the last full page
    // and the thumb is as long as a page is of the table.
    connect(model, &QUserTableModelCANWatch::scrollRangeChange, view, [view](int maximum) {
        if (view->vScrollBar)
            view->vScrollBar->setRange(0, maximum);
    });

    model->setColumnCount(QUserTableModelCANWatch::ColumnCount);
    model->setHorizontalHeaderLabels({tr("序号"), tr("传输方向"), tr("时间"), tr("帧ID"), tr("帧格式"), tr("帧类型"),
                                      tr("长度"), tr("数据")});
    // These are starting widths for the eight columns, in header order. The fits below can only
    // widen them, and the last column stretches anyway.
    const int widths[QUserTableModelCANWatch::ColumnCount] = {90, 70, 100, 120, 70, 70, 35, 500};
    for (int c = 0; c < QUserTableModelCANWatch::ColumnCount; ++c)
        view->setColumnWidth(c, widths[c]);
    // No narrower than a title or a text the column shows, in the table's
    // language ("Length" was cut to "Leng", a received CAN FD frame's
    // "Receive" beside its icon to "Rec...").
    const int lang = model->language();
    // Columns 1, 2, 4 and 5 are fitted to every text they can show in the table's current
    // language. The time column is fitted to a sample in its display format.
    QUserColumnFit::headersFit(view);
    QUserColumnFit::fit(view, 1, {getDirText(lang, false), getDirText(lang, true)}, true);
    QUserColumnFit::fit(view, 2, {QStringLiteral("00:00:00:000")});
    QUserColumnFit::fit(view, 4, {getFrameFormatText(lang, false), getFrameFormatText(lang, true)});
    QUserColumnFit::fit(view, 5, {getFrameTypeText(lang, false), getFrameTypeText(lang, true)});

    cfg.dataTab->addTab(page, tr("CAN报文"));
    cfg.dataColumn->addWidget(cfg.dataTab);

    // This row under the table holds the tool-column switch and the two buttons that busyShow
    // disables during a job.
    QHBoxLayout *row = new QHBoxLayout;
    cfg.advToolShow = new QCheckBox(tr("显示高级工具"));
    cfg.advToolShow->setChecked(cfg.advToolState != 0);
    cfg.btnClear = new QPushButton(tr("清空数据"));
    cfg.btnSave = new QPushButton(tr("保存"));
    row->addWidget(cfg.advToolShow);
    row->addStretch();
    row->addWidget(cfg.btnClear);
    row->addWidget(cfg.btnSave);
    cfg.dataColumn->addLayout(row);
    // stateChanged passes the Qt check state: 0 for unchecked, 2 for checked. With advToolState at
    // 0, checking the box sends 2, and slotAdvToolShowEn shows the column.
    connect(cfg.advToolShow.data(), &QCheckBox::stateChanged, this, &QUserMainWindowCANWatch::slotAdvToolShowEn);
    connect(cfg.btnClear.data(), &QPushButton::clicked, this, &QUserMainWindowCANWatch::slotWatchItemCacheClr);
    connect(cfg.btnSave.data(), &QPushButton::clicked, this, &QUserMainWindowCANWatch::slotWatchItemSave);
}

void QUserMainWindowCANWatch::toolAreaInit()
{
    // The tool tab's page is built here, and so are the controls that cfg.basicOpt points to.
    cfg.toolTab = new QTabWidget(this);
    cfg.toolTab->addTab(basicOptPageInit(), tr("基本操作"));
    cfg.toolColumn->addWidget(cfg.toolTab);
    // The saved left index picks the starting tab of the tool column.
    cfg.toolTab->setCurrentIndex(cfg.leftTabPageIndex);
}

// Every control is stored in cfg.basicOpt, so uiToText and textToUi can move values between it and
// the saved texts. The page goes into a scroll area, so a short window still reaches every
// control.
QWidget *QUserMainWindowCANWatch::basicOptPageInit()
{
    QUserCanWatchBasicOpt &opt = cfg.basicOpt;
    QWidget *page = new QWidget;
    QHBoxLayout *pageLayout = new QHBoxLayout(page);
    QScrollArea *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignRight);
    pageLayout->addWidget(scroll);

    QWidget *content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, Qt::white);
    content->setPalette(pal);
    QVBoxLayout *column = new QVBoxLayout(content);

    QGroupBox *fliterBox = new QGroupBox(tr("报文过滤"));
    QVBoxLayout *fliterLayout = new QVBoxLayout(fliterBox);
    QHBoxLayout *flags = new QHBoxLayout;
    opt.chkBoxTxMsgShow = new QCheckBox(tr("显示发送帧"));
    opt.chkBoxRtrMsgShow = new QCheckBox(tr("显示远程帧"));
    flags->addWidget(opt.chkBoxTxMsgShow);
    flags->addWidget(opt.chkBoxRtrMsgShow);
    fliterLayout->addLayout(flags);
    QHBoxLayout *idEnable = new QHBoxLayout;
    opt.chkBoxIdFliterEn = new QCheckBox(tr("ID过滤使能"));
    idEnable->addWidget(opt.chkBoxIdFliterEn);
    fliterLayout->addLayout(idEnable);
    QHBoxLayout *range = new QHBoxLayout;
    // The validator allows up to eight hexadecimal digits. A shorter text counts as intermediate
    // and stays in the edit, so "1F" is accepted while typing.
    const QRegularExpression hexId(QStringLiteral("[A-Fa-f0-9]{8}"));
    opt.lineEditFliterStartId = new QLineEdit;
    opt.lineEditFliterStartId->setValidator(new QRegularExpressionValidator(hexId, opt.lineEditFliterStartId));
    opt.lineEditFliterStopId = new QLineEdit;
    opt.lineEditFliterStopId->setValidator(new QRegularExpressionValidator(hexId, opt.lineEditFliterStopId));
    range->addWidget(new QLabel(tr("开始ID:0x")));
    range->addWidget(opt.lineEditFliterStartId);
    range->addWidget(new QLabel(tr("结束ID:0x")));
    range->addWidget(opt.lineEditFliterStopId);
    fliterLayout->addLayout(range);
    QHBoxLayout *run = new QHBoxLayout;
    opt.btnFliter = new QPushButton(tr("执行"));
    run->addStretch();
    run->addWidget(opt.btnFliter);
    fliterLayout->addLayout(run);
    connect(opt.btnFliter.data(), &QPushButton::clicked, this, &QUserMainWindowCANWatch::slotBasicMsgFliter);
    column->addWidget(fliterBox);

    QGroupBox *locateBox = new QGroupBox(tr("报文定位"));
    QHBoxLayout *locate = new QHBoxLayout(locateBox);
    opt.lineEditLocateRow = new QLineEdit;
    // The row number accepts up to eight decimal digits, so the largest value typed is 99999999.
    opt.lineEditLocateRow->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{8}")), opt.lineEditLocateRow));
    opt.btnLocate = new QPushButton(tr("跳转"));
    locate->addWidget(new QLabel(tr("跳转到第")));
    locate->addWidget(opt.lineEditLocateRow);
    locate->addWidget(new QLabel(tr("行")));
    locate->addWidget(opt.btnLocate);
    connect(opt.btnLocate.data(), &QPushButton::clicked, this, &QUserMainWindowCANWatch::slotBasicRowLocate);
    column->addWidget(locateBox);

    // Eight digits is all the edits take: as wide as that.
    for (QLineEdit *edit : {opt.lineEditFliterStartId.data(), opt.lineEditFliterStopId.data(),
                            opt.lineEditLocateRow.data()}) {
        const int w = edit->fontMetrics().horizontalAdvance(QStringLiteral("DDDDDDDDD")) + 12;
        edit->setMinimumWidth(w);
        edit->setMaximumWidth(w);
    }
    opt.textToUi();
    // What the controls show now is what the user starts from.
    cfg.shownMark();
    column->addStretch();
    scroll->setWidget(content);
    // The column takes a quarter of the window, but never so little that
    // the controls are cut off.
    scroll->setMinimumWidth(content->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width()
                            + 2 * scroll->frameWidth());
    return page;
}

// The argument is the checkbox's check state. An unchanged state returns at once, so a repeated
// signal does nothing.
void QUserMainWindowCANWatch::slotAdvToolShowEn(int state)
{
    if (state == cfg.advToolState)
        return;
    cfg.advToolState = state;
    if (state != 0) {
        cfg.toolTab->setVisible(true);
        if (!toolColumnShown) {
            cfg.mainLayout->addLayout(cfg.toolColumn, 1);
            toolColumnShown = true;
        }
        // The stretch is set again in case the column was already in the layout from layoutInit.
        cfg.mainLayout->setStretchFactor(cfg.toolColumn, 1);
    } else {
        cfg.toolTab->setVisible(false);
        // The flag guards against removing a column that is not in the layout.
        if (toolColumnShown) {
            cfg.mainLayout->removeItem(cfg.toolColumn);
            // Out of the layout it must belong to none, to go back in later.
            cfg.toolColumn->setParent(nullptr);
            toolColumnShown = false;
        }
    }
}

// ---- requests -----------------------------------------------------------------------

void QUserMainWindowCANWatch::busyShow()
{
    // Everything that starts a job or touches the caches is disabled while busy. The locate button
    // and the settings and help actions stay usable.
    const bool idle = !busy;
    ui->actFileLoad->setEnabled(idle);
    ui->actDataClr->setEnabled(idle);
    if (cfg.btnClear)
        cfg.btnClear->setEnabled(idle);
    if (cfg.btnSave)
        cfg.btnSave->setEnabled(idle);
    if (cfg.basicOpt.btnFliter)
        cfg.basicOpt.btnFliter->setEnabled(idle);
}

// Returns -1 when refused because a job is busy, and 0 otherwise, whether the job finished, failed
// or was cancelled. The caller must set req.reqType and that request's fields before calling.
int QUserMainWindowCANWatch::workStart()
{
    // The job of an earlier request, cancelled, may still be running: it
    // owns the record and the caches until its stop() has come. A request
    // issued now would clear its stop flag and let it run on, and the table
    // would show a half-made cache as a finished one.
    if (busy)
        return -1;
    // The dialog is made once and then reused. The worker's progress reaches it through a queued
    // connection, so setValue runs on this thread.
    if (!req.progressDlg) {
        req.progressDlg = new QUserProgressDlg;
        req.progressDlg->setWindowFlags(Qt::FramelessWindowHint);
        req.progressDlg->setAttribute(Qt::WA_TranslucentBackground);
        req.progressDlg->setMinimumDuration(0);
        req.progressDlg->setWindowIcon(QIcon(QStringLiteral(":/res/msg_icon_info.png")));
        req.progressDlg->setRange(0, 100);
        req.progressDlg->setMinimumWidth(200);
        req.progressDlg->setCancelButtonText(tr("取消"));
        req.progressDlg->setAutoClose(false);
        connect(work.get(), &QUserWork::progressValue, req.progressDlg, &QProgressDialog::setValue,
                Qt::QueuedConnection);
    }
    QUserProgressDlg *pd = req.progressDlg;
    pd->reset(); // clears the cancel state of an earlier request
    pd->setWindowModality(Qt::ApplicationModal);
    pd->setRange(0, 100);
    pd->setValue(0);
    const QString text = req.reqType == QUserCanWatchReq::ReqLoad ? tr("加载中...") : tr("处理中...");
    pd->setWindowTitle(text);
    pd->setLabelText(text);
    // The dialog is centred on the window. For a window spanning x 100 to 899, the width is 800
    // and cx is 500; a dialog 200 wide is then placed at x 400.
    const QRect g = geometry();
    const int cx = g.left() + (g.right() - g.left() + 1) / 2;
    const int cy = g.top() + (g.bottom() - g.top() + 1) / 2;
    pd->move(cx - pd->width() / 2, cy - pd->height() / 2);

    // busy and jobEnded are set before reqRun, so slotWorkStop treats a stop() arriving during the
    // modal run as the end of this job.
    busy = true;
    jobEnded = false;
    busyShow();
    work->reqRun(req.reqType, &req);
    // exec runs a nested event loop in which the window can be closed. With WA_DeleteOnClose that
    // deletes this object, which the guarded pointer detects.
    const QPointer<QUserMainWindowCANWatch> self(this);
    inModal = true;
    QUserPrompt::instance()->exec(pd);
    if (!self)
        return 0; // the window was closed from within the modal run
    inModal = false;
    if (!jobEnded) {
        // "取消": the job stops before its next batch or record. The window
        // stays busy until it has; workFinish runs when its stop() comes.
        work->reqStop();
        pd->hide();
        statusBar()->showMessage(tr("正在取消..."));
        return 0;
    }
    // Reached when the job's stop() arrived during the modal run. slotWorkStop then only ended the
    // dialog, so the finish happens here.
    workFinish();
    return 0;
}

// Each job's end is handled once, because jobEnded drops repeats. During the modal run this only
// cancels the dialog, and workStart then calls workFinish. Once a cancelled job finally stops
// outside the modal run, busy is still set and the finish happens here.
void QUserMainWindowCANWatch::slotWorkStop()
{
    if (jobEnded)
        return;
    jobEnded = true;
    if (inModal) {
        // The modal run ends; workStart goes on from there.
        if (req.progressDlg)
            req.progressDlg->cancel();
        return;
    }
    if (busy)
        workFinish();
}

// The table is reopened on req.cachePath after every job, failed ones included, so it shows
// whatever the job left in the cache.
void QUserMainWindowCANWatch::workFinish()
{
    if (req.progressDlg)
        req.progressDlg->hide();
    busy = false;
    busyShow();
    statusBar()->clearMessage();
    if (cfg.tableModel) {
        // The table's old handle is closed before the new open, and only then does the worker free
        // the retired cache.
        cfg.tableModel->cacheFileClose();
        cfg.tableModel->cacheFileOpen(req.cachePath);
        // The cache the table let go of is freed off this thread.
        work->retiredRelease();
        // The table starts at its first row again, and so do the thumb
        // and the current row: the bar's old place belongs to the table
        // before, and the next wheel step would jump there.
        cfg.tableModel->windowRebuild();
        if (cfg.tableView) {
            // Nothing is marked, as after the first load.
            cfg.tableView->rowLocate(0);
            cfg.tableView->clearSelection();
            if (cfg.tableView->vScrollBar)
                cfg.tableView->vScrollBar->setValue(0);
        }
    }
    // Only a load sets the loaded count. A filter shows its own count beside it, and a save leaves
    // the label alone. For example, after a load of 1000 frames, a filter yielding 200 shows both
    // numbers.
    if (req.reqType == QUserCanWatchReq::ReqLoad)
        loaded = req.recordCount;
    if (req.reqType != QUserCanWatchReq::ReqSave)
        frameCountShow(req.recordCount);
    // The three failures each get their own error box. Any other result falls to the load checks,
    // where a file that is not a trace comes before the damage and truncation warnings.
    switch (req.result) {
    case QUserCanWatchReq::ResultCreateFail:
        QUserMessageBox::msgError(this, tr("错误"), tr("文件创建失败!"));
        break;
    case QUserCanWatchReq::ResultCacheFail:
        QUserMessageBox::msgError(this, tr("错误"), tr("缓存文件读写失败!"));
        break;
    case QUserCanWatchReq::ResultWriteFail:
        QUserMessageBox::msgError(this, tr("错误"), tr("文件写入失败!"));
        break;
    default:
        // A file cut short and damaged says both.
        if (req.reqType == QUserCanWatchReq::ReqLoad && req.notTrace)
            QUserMessageBox::msgError(this, tr("错误"),
                                      tr("文件%1不是可读取的记录文件(ASC/BLF)!").arg(QFileInfo(req.path).fileName()));
        else if (req.reqType == QUserCanWatchReq::ReqLoad && req.damagedCount > 0 && req.endedEarly)
            QUserMessageBox::msgWarning(this, tr("警告"),
                                        tr("文件已损坏且提前结束(文件不完整),跳过了%1处损坏的数据,已读取%2帧。")
                                            .arg(req.damagedCount)
                                            .arg(req.recordCount));
        else if (req.reqType == QUserCanWatchReq::ReqLoad && req.damagedCount > 0)
            QUserMessageBox::msgWarning(this, tr("警告"),
                                        tr("文件已损坏,跳过了%1处损坏的数据,已读取%2帧。")
                                            .arg(req.damagedCount)
                                            .arg(req.recordCount));
        else if (req.reqType == QUserCanWatchReq::ReqLoad && req.endedEarly)
            QUserMessageBox::msgWarning(this, tr("警告"),
                                        tr("文件提前结束(文件不完整),已读取%1帧。").arg(req.recordCount));
        else
            tips.tipSuccess(this, tr("操作完成!"), 500);
        break;
    }
    // The skipped-data warning follows whatever box was shown above, for any request type.
    if (req.skippedCount > 0)
        QUserMessageBox::msgWarning(this, tr("警告"), tr("跳过%1条无法读取的数据。").arg(req.skippedCount));
}

void QUserMainWindowCANWatch::slotWatchItemLoad()
{
    // The caches belong to a running job, including a cancelled one that has not stopped yet.
    if (busy)
        return;
    logLine(QStringLiteral("加载文件..."));
    const QString path = QUserPrompt::instance()->getOpenFileName(this, tr("加载文件"), QString(),
                                                                  QStringLiteral("Record File(*.blf *asc)"));
    // An empty path means the file dialog was cancelled, and req is left untouched.
    if (path.isEmpty())
        return;
    req.path = path;
    req.reqType = QUserCanWatchReq::ReqLoad;
    workStart();
}

void QUserMainWindowCANWatch::slotWatchItemCacheClr()
{
    // A running job writes the caches.
    if (busy)
        return;
    // Freeing the pages of a large cache is left to the worker's reaper.
    work->retire(req.srcCachePath);
    // Both files are retired with the worker before the table lets go of them and they are
    // removed.
    work->retire(req.cachePath);
    if (cfg.tableModel)
        cfg.tableModel->cacheFileClose();
    QFile::remove(req.srcCachePath);
    QFile::remove(req.cachePath);
    work->retiredRelease();
    // A loaded count of -1 makes frameCountShow clear the label rather than show zero frames.
    loaded = -1;
    frameCountShow(0);
}

// The label stays empty until a load has happened. English grouping turns 1234567 into
// "1,234,567". When the shown count differs from the loaded one, both numbers are given.
void QUserMainWindowCANWatch::frameCountShow(int64_t shown)
{
    if (!countLabel)
        return;
    if (loaded < 0) {
        countLabel->clear();
        return;
    }
    const QLocale grouped(QLocale::English);
    if (shown == loaded)
        countLabel->setText(tr("已加载%1帧").arg(grouped.toString(qlonglong(loaded))));
    else
        countLabel->setText(
            tr("已加载%1帧,显示%2帧").arg(grouped.toString(qlonglong(loaded)), grouped.toString(qlonglong(shown))));
}

void QUserMainWindowCANWatch::slotWatchItemSave()
{
    // Saving reads the cache a running job would be writing, so it waits until the window is idle.
    if (busy)
        return;
    const QString path = QUserPrompt::instance()->getSaveFileName(this, tr("另存为"), QStringLiteral("../"),
                                                                  QStringLiteral("BLF File(*.blf);;ASC File(*.asc)"));
    if (path.isEmpty())
        return;
    req.path = path;
    req.reqType = QUserCanWatchReq::ReqSave;
    workStart();
}

void QUserMainWindowCANWatch::slotBasicMsgFliter()
{
    if (busy)
        return;
    QUserCanWatchBasicOpt &opt = cfg.basicOpt;
    opt.uiToText();
    // The identifiers as typed (hexadecimal, by the one reader of typed
    // numbers). With the range on, an emptied edit or a text that is no
    // identifier is refused with a box naming it and nothing runs (it
    // filtered for identifier 0 without a word); with it off they are not
    // used.
    const bool range = opt.idFliterEnText == QLatin1String(kTrue);
    const QString texts[2] = {opt.fliterStartIdText, opt.fliterStopIdText};
    uint32_t ids[2] = {0, 0};
    // Each edit is read separately. A valid "100" gives 0x100, which is 256. With the range off, a
    // failed read leaves that id at 0, and the filter still runs.
    for (int i = 0; i < 2; ++i) {
        int64_t v = 0;
        if (typednumber::readHex(texts[i], 0, UINT32_MAX, &v)) {
            ids[i] = uint32_t(v);
        } else if (range) {
            QUserMessageBox::msgWarning(this, tr("错误"),
                                        (i == 0 ? QObject::tr("[开始ID]:有效范围:") : QObject::tr("[结束ID]:有效范围:"))
                                            + QStringLiteral("0-FFFFFFFF"));
            return;
        }
    }
    // These flags come from the texts uiToText refreshed above, so they match the checkboxes right
    // now.
    req.showTx = opt.txMsgShowText == QLatin1String(kTrue);
    req.showRemote = opt.rtrMsgShowText == QLatin1String(kTrue);
    req.idRangeEnable = range;
    req.startId = ids[0];
    req.stopId = ids[1];
    req.reqType = QUserCanWatchReq::ReqFliter;
    workStart();
}

void QUserMainWindowCANWatch::slotBasicRowLocate()
{
    if (!cfg.tableView || !cfg.basicOpt.lineEditLocateRow)
        return;
    // "00000123" gives 123, and an empty or unreadable edit gives 0, the first row. The clamp
    // keeps the cast to int in range for any text.
    const uint32_t row = unsignedOf(cfg.basicOpt.lineEditLocateRow->text(), 10);
    cfg.tableView->rowLocate(row > uint32_t(INT_MAX) ? INT_MAX : int(row));
}

void QUserMainWindowCANWatch::slotWatchWorkTimeout(void *request)
{
    // Each call shows the current step and then advances it, so the bar rises by one per call,
    // independent of the job's real progress.
    auto *r = static_cast<QUserCanWatchReq *>(request);
    if (r && r->progressDlg) {
        r->progressDlg->setValue(r->step);
        ++r->step;
    }
}

void QUserMainWindowCANWatch::slotWatchSetting()
{
    logLine(QStringLiteral("TabData Display Setting..."));
    QUserSysCfg *sys = QUserSysCfg::instance();
    // Each key is read within the 0 to 1 range, falling back to 0, and the choices list is indexed
    // in that same order.
    const int idFormat = sys->getIntBounded(QStringLiteral("cw_msgIdFormat"), 0, 1, 0);
    const int dataFormat = sys->getIntBounded(QStringLiteral("cw_msgDataFormat"), 0, 1, 0);
    const QStringList choices = {tr("十六进制"), tr("十进制")};
    // The box shows the format in effect: the table takes 1 as decimal and
    // any other value (-1 for a key not yet written) as hexadecimal.
    const auto shownIndex = [](int format) { return format == 1 ? 1 : 0; };
    QUserDlgSettingItem idRow;
    idRow.itemType = QUserDlgSettingItem::Combo;
    idRow.itemName = tr("ID格式:");
    idRow.comboItems = choices;
    idRow.comboIndex = shownIndex(idFormat);
    idRow.itemComment = tr("控制表格内部的ID显示格式");
    QUserDlgSettingItem dataRow;
    dataRow.itemType = QUserDlgSettingItem::Combo;
    dataRow.itemName = tr("数据格式:");
    dataRow.comboItems = choices;
    dataRow.comboIndex = shownIndex(dataFormat);
    dataRow.itemComment = tr("控制表格内部的数据显示格式");

    QUserDlgSetting dlg;
    dlg.dlgInitIcon(tr("设置"), QStringLiteral(":/res/gear.png"));
    dlg.itemsSet({idRow, dataRow});
    // Anything other than a result of 1 leaves both settings as they were.
    if (dlg.dlgExec() != 1)
        return;
    const QList<QUserDlgSettingItem> *rows = dlg.itemsGet();
    // A dialog that returns fewer than two rows stores nothing, rather than reading past the list.
    if (rows->size() < 2)
        return;
    // Only the rows the user used or changed are stored.
    QUserSettingPicks picks;
    picks.pickIf(rows->at(0).itemPicked, QStringLiteral("cw_msgIdFormat"));
    picks.pickIf(rows->at(1).itemPicked, QStringLiteral("cw_msgDataFormat"));
    picks.hold();
    picks.setInt(QStringLiteral("cw_msgIdFormat"), rows->at(0).comboIndex);
    picks.setInt(QStringLiteral("cw_msgDataFormat"), rows->at(1).comboIndex);
    picks.release();
}

void QUserMainWindowCANWatch::slotHelp()
{
    // This is a modal info box listing the file types that loading accepts.
    QUserDlgInfo info;
    info.dlgInitIcon(tr("快捷操作"), QStringLiteral(":/res/msg_icon_info.png"));
    info.infoSet({QStringList{tr("支持文件:"), QStringLiteral("BLF/ASC")}});
    info.dlgExec();
}
