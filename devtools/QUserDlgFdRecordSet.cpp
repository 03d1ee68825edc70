/*
 * Configures a multi-channel CAN / CAN FD recording adapter through functions looked up by name in
 * a dynamically loaded library. The user picks a model, opens the adapter, edits one tab per
 * channel, then reads or writes the whole configuration and runs disk commands. Each tab's cfg is
 * what gets written: uiToRecordCfg copies widgets into it, recordCfgToUi copies it back (m_filling
 * stops the echo), and uiRefresh redraws everything derived from cfg and the open state. A write
 * or read that fails while the adapter reports itself gone records the step in m_lostStep, and
 * adapterLostRetry reopens the adapter and runs the sequence once more. Disk operations block in a
 * loading dialog until a waiting task reports a final status.
 */
#include "devtools/QUserDlgFdRecordSet.h"

#include "devtools/QUserDlgFdBaudCalculator.h"
#include "devtools/QUserDlgFliterSet.h"
#include "widgets/QUserLoadingDialog.h"
#include "widgets/QUserMessageBox.h"
#include "widgets/QUserPrompt.h"
#include "devtools/QUserRecordCmd.h"
#include "core/QUserBaudFunc.h"
#include "core/QUserKemusbPath.h"
#include "core/QUserTypedNumber.h"
#include "kemusb/include/kcan_api.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

// Hand-built form: a row holding the model list and the four adapter buttons, above a tab widget.
// The constructor deletes its two placeholder tabs and fills it with channel pages instead.
class Ui_QUserDlgFdRecordSet
{
public:
    QVBoxLayout *verticalLayout;
    QHBoxLayout *horizontalLayout;
    QLabel *label;
    QComboBox *comboBox_devType;
    QPushButton *pushButton_open, *pushButton_close, *pushButton_read, *pushButton_write;
    QTabWidget *tabWidget;
    QWidget *tab, *tab_2;

    // Sets the object name and returns the same pointer, so a widget can be created and named in
    // one expression.
    template <class T> static T *named(T *w, const char *name)
    {
        w->setObjectName(QLatin1String(name));
        return w;
    }

    void setupUi(QWidget *w)
    {
        w->setObjectName(QStringLiteral("QUserDlgFdRecordSet"));
        w->resize(744, 447);
        w->setWindowTitle(QStringLiteral("Form"));
        verticalLayout = new QVBoxLayout(w);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        label = named(new QLabel(w), "label");
        comboBox_devType = named(new QComboBox(w), "comboBox_devType");
        comboBox_devType->setMinimumSize(60, 0);
        // The list's index is the model index: everything else reads
        // recordModel(comboBox_devType->currentIndex()), so the list order must stay the table
        // order.
        for (int i = 0; i < recordModelCount(); ++i)
            comboBox_devType->addItem(QString::fromLatin1(recordModel(i).name));
        pushButton_open = named(new QPushButton(w), "pushButton_open");
        pushButton_close = named(new QPushButton(w), "pushButton_close");
        pushButton_read = named(new QPushButton(w), "pushButton_read");
        pushButton_write = named(new QPushButton(w), "pushButton_write");
        // The order of this list is the left-to-right order of the row. The spacer added after it
        // pushes the row to the left.
        for (QWidget *x : {static_cast<QWidget *>(label), static_cast<QWidget *>(comboBox_devType),
                           static_cast<QWidget *>(pushButton_open), static_cast<QWidget *>(pushButton_close),
                           static_cast<QWidget *>(pushButton_read), static_cast<QWidget *>(pushButton_write)})
            horizontalLayout->addWidget(x);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(horizontalLayout);
        tabWidget = named(new QTabWidget(w), "tabWidget");
        tab = named(new QWidget, "tab");
        tab_2 = named(new QWidget, "tab_2");
        tabWidget->addTab(tab, QStringLiteral("Tab 1"));
        tabWidget->addTab(tab_2, QStringLiteral("Tab 2"));
        verticalLayout->addWidget(tabWidget);
        // Texts are set last, once every widget they name exists.
        retranslateUi(w);
    }

    void retranslateUi(QWidget *)
    {
        label->setText(QUserDlgFdRecordSet::tr("设备类型:"));
        pushButton_open->setText(QUserDlgFdRecordSet::tr("打开设备"));
        pushButton_close->setText(QUserDlgFdRecordSet::tr("关闭设备"));
        pushButton_read->setText(QUserDlgFdRecordSet::tr("读取配置"));
        pushButton_write->setText(QUserDlgFdRecordSet::tr("写入配置"));
    }
};

namespace {

// Debug-only trace with a ">" prefix; nothing here reaches the user.
void debugLine(const QString &text) { qDebug() << ">" << text; }

// A custom timing field as typed; a text that is empty or no whole number
// counts as 0, outside every field's range.
int fieldValue(const QLineEdit *e)
{
    int64_t v = 0;
    // The bounds cover all of int, so only text that is not a number falls back to 0. Per-field
    // ranges are enforced later by timingFieldsCheck.
    return typednumber::readWhole(e->text(), INT32_MIN, INT32_MAX, &v) ? int(v) : 0;
}

// The file interval in minutes as typed: false when the text is empty or no
// whole number from 1 to 255 (the range its box states).
bool intervalValue(const QLineEdit *e, uint8_t *minutes)
{
    int64_t v = 0;
    // On failure *minutes is left untouched. uiToRecordCfg relies on this to keep the previous
    // interval.
    if (!typednumber::readWhole(e->text(), 1, 255, &v))
        return false;
    *minutes = uint8_t(v);
    return true;
}

} // namespace

// ---- construction ------------------------------------------------------------

QUserDlgFdRecordSet::QUserDlgFdRecordSet(QWidget *parent) : QWidget(parent), ui(new Ui_QUserDlgFdRecordSet)
{
    // setupUi builds the two placeholder tabs that the loop below removes.
    ui->setupUi(this);
    // The form's placeholder tabs go.
    while (ui->tabWidget->count() > 0) {
        QWidget *w = ui->tabWidget->widget(0);
        ui->tabWidget->removeTab(0);
        // removeTab only detaches the page, so each widget is deleted here.
        delete w;
    }
    // The list is moved to model 1 before modelSet(1), so the list and the cached type, preset row
    // and clock agree before pagesSync creates that model's channel pages.
    ui->comboBox_devType->setCurrentIndex(1);
    modelSet(1);
    m_devIndex = 0;
    // Both fields must be set before pagesSync and uiRefresh, which read the open state.
    m_open = false;
    pagesSync();

    // These connections are made after the pages exist. In particular, tabs added above cannot
    // fire slotsTabPageChanged before the widget is complete; the uiRefresh at the end covers that
    // first draw instead.
    connect(ui->pushButton_open, &QPushButton::clicked, this, &QUserDlgFdRecordSet::slotsComboxDevOpen);
    connect(ui->pushButton_close, &QPushButton::clicked, this, &QUserDlgFdRecordSet::slotsComboxDevClose);
    connect(ui->pushButton_read, &QPushButton::clicked, this, &QUserDlgFdRecordSet::slotsComboxDevRead);
    connect(ui->pushButton_write, &QPushButton::clicked, this, &QUserDlgFdRecordSet::slotsComboxDevWrite);
    connect(ui->comboBox_devType, QOverload<int>::of(&QComboBox::activated), this,
            &QUserDlgFdRecordSet::slotsComboxDevTypeChanged);
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &QUserDlgFdRecordSet::slotsTabPageChanged);

    // A load failure is only logged. The widget still works, and each adapter call looks its
    // function up again and fails on its own if it cannot find it.
    m_lib = new QLibrary(QUserKemusbPath::resolve(QStringLiteral("KemControl.dll")));
    if (m_lib->load())
        debugLine(QStringLiteral("KemControl.dll Lib Load Success..."));
    else
        debugLine(QStringLiteral("KemControl.dll Lib Load Fail..."));
    uiRefresh();
}

QUserDlgFdRecordSet::~QUserDlgFdRecordSet()
{
    // Cut first, so that removing pages below cannot call uiRefresh on a half-destroyed widget
    // through currentChanged.
    disconnect(ui->tabWidget, nullptr, this, nullptr);
    m_frame.release();
    // The adapter is closed while its library is still there: unloading
    // first would leave it open inside a library other users still hold.
    devClose(true);
    // Pages are removed while ui still exists, because pagesRemove reads ui->tabWidget.
    pagesClear();
    delete ui;
    ui = nullptr;
    if (m_lib) {
        m_lib->unload();
        delete m_lib;
        m_lib = nullptr;
    }
}

bool QUserDlgFdRecordSet::libraryLoaded() const
{
    // True only when a library object exists and reports itself loaded.
    return m_lib && m_lib->isLoaded();
}

void *QUserDlgFdRecordSet::kcan(const char *name) const
{
    // Resolved anew on every call; the result is null when there is no library object or the
    // symbol is absent, and the name is logged in that case.
    void *fn = m_lib ? reinterpret_cast<void *>(m_lib->resolve(name)) : nullptr;
    if (!fn)
        debugLine(QStringLiteral("ERROR:%1 Resolve Fail...").arg(QLatin1String(name)));
    return fn;
}

// Resolves the kcan_api function of the same name and casts it to that function's declared pointer
// type, so the call signature always follows the header.
#define KCAN_FN(name) reinterpret_cast<decltype(&name)>(kcan(#name))

// The third argument is ignored. Each page's cfg is reset to the current model's defaults, which
// discards any earlier edits on the pages.
void QUserDlgFdRecordSet::dlgInit(const QString &devName, const QString &title, const QList<QByteArray> &)
{
    m_devName = devName;
    m_frame.reset(new Dialog(QStringLiteral(":/res/gear.png"), QString(), title, 31));
    modelSet(ui->comboBox_devType->currentIndex());
    for (QUserRecordChPage *p : m_pages)
        p->cfg.modelDefaultsSet(recordModel(ui->comboBox_devType->currentIndex()));
    uiRefresh();
}

// The frame is created on first use when dlgInit never ran. This widget is placed into the frame's
// content at its current size, and the frame's exec result is returned unchanged.
int QUserDlgFdRecordSet::dialogExec()
{
    if (!m_frame)
        m_frame.reset(new Dialog(QStringLiteral(":/res/gear.png"), QString(), QString(), 31));
    auto *layout = new QHBoxLayout;
    layout->addWidget(this);
    m_frame->setContentLayout(layout, width(), height());
    return m_frame->dlgExec();
}

void QUserDlgFdRecordSet::slotOkExit()
{
    // Closes the frame with result 1; slotCancelExit uses 0. Both do nothing when there is no
    // frame.
    if (m_frame)
        m_frame->dlgDone(1);
}

void QUserDlgFdRecordSet::slotCancelExit()
{
    if (m_frame)
        m_frame->dlgDone(0);
}

// ---- pages -------------------------------------------------------------------

void QUserDlgFdRecordSet::modelSet(int pos)
{
    // The preset row selects which timing-word tables the baud lists map to, and the clock is the
    // only entry pagesAdd puts into a new page's clock lists.
    const QUserRecordModel &m = recordModel(pos);
    m_devType = m.devType;
    m_presetRow = m.presetRow;
    m_clock = m.clockMHz;
}

void QUserDlgFdRecordSet::pagesSync()
{
    // Pages are added or removed only at the end until the count matches the model. Surviving
    // pages keep their cfg and widgets.
    const int wanted = recordModel(ui->comboBox_devType->currentIndex()).channels;
    while (m_pages.size() < wanted)
        pagesAdd();
    while (m_pages.size() > wanted)
        pagesRemove();
}

void QUserDlgFdRecordSet::pagesAdd()
{
    auto *p = new QUserRecordChPage;
    p->comboBox_clkA->addItem(QString::number(m_clock));
    p->comboBox_clkB->addItem(QString::number(m_clock));
    m_pages.append(p);
    // The title is taken before the tab is added, so pages are named CAN0, CAN1 and so on. These
    // names match the channel index that the messages and adapter calls use.
    ui->tabWidget->addTab(p, QStringLiteral("CAN") + QString::number(ui->tabWidget->count()));

    // Every page feeds the same slots; handlers that must know which page changed use senderPage.
    connect(p->comboBox_workPro, QOverload<int>::of(&QComboBox::activated), this,
            &QUserDlgFdRecordSet::slotsComboxWorkProChanged);
    connect(p->comboBox_aBaud, QOverload<int>::of(&QComboBox::activated), this,
            &QUserDlgFdRecordSet::slotsComboxAbaudChanged);
    connect(p->comboBox_dBaud, QOverload<int>::of(&QComboBox::activated), this,
            &QUserDlgFdRecordSet::slotsComboxDbaudChanged);
    connect(p->checkBox_selfBaud, &QCheckBox::stateChanged, this,
            &QUserDlgFdRecordSet::slotsCheckboxSelfBaudStateChange);
    connect(p->checkBox_fliterEn, &QCheckBox::stateChanged, this,
            &QUserDlgFdRecordSet::slotsCheckboxFliterEnStateChange);
    connect(p->pushButton_fliterSet, &QPushButton::clicked, this, &QUserDlgFdRecordSet::slotFliterSet);
    connect(p->pushButton_baudCal, &QPushButton::clicked, this, &QUserDlgFdRecordSet::slotBaudCal);
    connect(p->pushButton_diskFormat, &QPushButton::clicked, this, &QUserDlgFdRecordSet::slotsDiskFormat);
    connect(p->pushButton_diskCap, &QPushButton::clicked, this, &QUserDlgFdRecordSet::slotsDiskCapGet);
    connect(p->pushButton_devInfo, &QPushButton::clicked, this, &QUserDlgFdRecordSet::slotsDevInfoGet);
    connect(p->pushButton_diskWRTest, &QPushButton::clicked, this, &QUserDlgFdRecordSet::slotsDiskWRTest);
}

void QUserDlgFdRecordSet::pagesRemove()
{
    if (m_pages.isEmpty())
        return;
    QUserRecordChPage *p = m_pages.takeLast();
    // Looked up by pointer rather than taking the last index, since the tab order is not assumed
    // to match m_pages.
    const int at = ui->tabWidget->indexOf(p);
    if (at >= 0)
        ui->tabWidget->removeTab(at);
    delete p;
}

void QUserDlgFdRecordSet::pagesClear()
{
    while (!m_pages.isEmpty())
        pagesRemove();
    if (ui)
        ui->tabWidget->clear();
}

QUserRecordChPage *QUserDlgFdRecordSet::currentPage() const
{
    const int i = ui->tabWidget->currentIndex();
    // qobject_cast makes any tab that is not a channel page, and an empty tab widget, yield null.
    return i >= 0 ? qobject_cast<QUserRecordChPage *>(ui->tabWidget->widget(i)) : nullptr;
}

QUserRecordChPage *QUserDlgFdRecordSet::senderPage() const
{
    // Finds the page containing the emitting widget. A direct call, or a sender outside every
    // page, falls back to the current tab.
    const QObject *s = sender();
    for (QUserRecordChPage *p : m_pages)
        if (s && p->isAncestorOf(qobject_cast<const QWidget *>(s)))
            return p;
    return currentPage();
}

void QUserDlgFdRecordSet::logInfo(const QString &text)
{
    // Messages go only to the visible page's log. With no page nothing is written.
    if (QUserRecordChPage *p = currentPage())
        p->logAppend(text, false);
}

void QUserDlgFdRecordSet::logError(const QString &text)
{
    if (QUserRecordChPage *p = currentPage())
        p->logAppend(text, true);
}

// ---- open and close ----------------------------------------------------------

bool QUserDlgFdRecordSet::devOpen()
{
    // Without the function this returns false with only the debug trace. An adapter already open
    // returns true without opening it again.
    const auto open = KCAN_FN(KCAN_OpenDevice);
    if (!open)
        return false;
    if (m_open)
        return true;
    m_devType = recordModel(ui->comboBox_devType->currentIndex()).devType;
    // The library reports success as non-zero here. m_open is left for the caller to set from the
    // result.
    if (open(uint32_t(m_devType), uint32_t(m_devIndex)) != 0) {
        logInfo(tr("设备打开成功!"));
        return true;
    }
    logError(tr("设备打开失败!"));
    QUserMessageBox::msgWarning(this, tr("错误"), tr("设备打开失败!"));
    return false;
}

void QUserDlgFdRecordSet::devClose(bool quiet)
{
    // The quiet path, used by the destructor and adapterReopen, does nothing when closed. The loud
    // path always logs "closed", even if nothing was open.
    if (quiet && !m_open)
        return;
    const auto close = KCAN_FN(KCAN_CloseDevice);
    if (close && m_open) {
        // Cleared before the library call, so the widget counts as closed whatever the call does.
        m_open = false;
        close(uint32_t(m_devType), uint32_t(m_devIndex));
    }
    if (!quiet)
        logInfo(tr("设备已关闭!"));
}

bool QUserDlgFdRecordSet::adapterGone() const
{
    if (!m_open || !m_lib)
        return false;
    // Looked up quietly: a library without it simply never tells.
    const auto gone = reinterpret_cast<decltype(&KCAN_DevIsGone)>(m_lib->resolve("KCAN_DevIsGone"));
    // Only a result of exactly 1 means gone; a missing function or any other value counts as
    // present.
    return gone && gone(uint32_t(m_devType), uint32_t(m_devIndex)) == 1;
}

bool QUserDlgFdRecordSet::adapterReopen()
{
    // The handle of an adapter that left the host stays dead even once it
    // is back: only closing and opening again reaches it.
    devClose(true);
    const auto open = KCAN_FN(KCAN_OpenDevice);
    // Uses the model and index cached from the last open, not the list.
    if (open && open(uint32_t(m_devType), uint32_t(m_devIndex)) != 0) {
        m_open = true;
        logInfo(tr("设备已重新打开!"));
        uiRefresh();
        return true;
    }
    // Refreshed on both paths because devClose has already cleared m_open.
    uiRefresh();
    return false;
}

void QUserDlgFdRecordSet::adapterLostTell(const QString &step)
{
    // The model name in the message comes from the list, which is disabled while open, so it names
    // the model that was opened.
    const QString name = QString::fromLatin1(recordModel(ui->comboBox_devType->currentIndex()).name);
    logError(tr("设备已断开!"));
    QUserMessageBox::msgWarning(this, tr("错误"),
                                step + "\r\n" +
                                    tr("设备%1已断开，请插好设备后点击“打开设备”重新打开。").arg(name));
}

void QUserDlgFdRecordSet::slotsComboxDevOpen()
{
    // Assigned from the result; since devOpen returns true for an adapter that is already open, a
    // repeated click keeps the flag set.
    m_open = devOpen();
    uiRefresh();
}

void QUserDlgFdRecordSet::slotsComboxDevClose()
{
    devClose(false);
    uiRefresh();
}

// ---- refresh -----------------------------------------------------------------

void QUserDlgFdRecordSet::uiRefresh()
{
    // The adapter buttons follow the open state, and the model cannot be changed while an adapter
    // is open.
    ui->pushButton_open->setEnabled(!m_open);
    ui->pushButton_close->setEnabled(m_open);
    ui->pushButton_read->setEnabled(m_open);
    ui->pushButton_write->setEnabled(m_open);
    ui->comboBox_devType->setEnabled(!m_open);
    const bool canOnly = !recordModel(ui->comboBox_devType->currentIndex()).canFd;

    for (QUserRecordChPage *p : m_pages) {
        QUserRecordChCfg &c = p->cfg;
        int brp = 0, sjw = 0, t1 = 0, t2 = 0;
        // The fields always show the words held in cfg, whether those came from a preset, the
        // calculator or the adapter.
        unpackFdBaudTiming(c.arbWord, brp, sjw, t1, t2);
        p->lineEdit_aBrp->setText(QString::number(brp));
        p->lineEdit_aSjw->setText(QString::number(sjw));
        p->lineEdit_aBs1->setText(QString::number(t1));
        p->lineEdit_aBs2->setText(QString::number(t2));
        unpackFdBaudTiming(c.dataWord, brp, sjw, t1, t2);
        p->lineEdit_dBrp->setText(QString::number(brp));
        p->lineEdit_dSjw->setText(QString::number(sjw));
        p->lineEdit_dBs1->setText(QString::number(t1));
        p->lineEdit_dBs2->setText(QString::number(t2));

        // Each clock list holds only the cfg's clock, so it displays a value and offers no choice.
        p->comboBox_clkA->clear();
        p->comboBox_clkA->addItem(QString::number(c.clockA));
        p->comboBox_clkA->setCurrentIndex(0);
        p->comboBox_clkB->clear();
        p->comboBox_clkB->addItem(QString::number(c.clockB));
        p->comboBox_clkB->setCurrentIndex(0);

        // Custom timing read back that no field range allows is no rate.
        if (c.customTiming && (recordTimingWordInvalid(c.arbWord) >= 0
                               || (c.fd && recordTimingWordInvalid(c.dataWord) >= 0)))
            c.baudText = tr("自定义波特率参数超出范围!");
        else
            calcBaudText(int(c.clockA), c.arbWord, c.dataWord, c.baudText);
        p->lineEdit_baudText->setText(c.baudText);
        // Sized to the text plus a 16-pixel margin, so long error texts stay readable.
        p->lineEdit_baudText->setFixedWidth(p->lineEdit_baudText->fontMetrics().horizontalAdvance(c.baudText) + 16);

        // Shows 0 while filtering is off, even though cfg.rules keeps its entries.
        p->lineEdit_fliterNum->setText(tr("当前过滤器规则数量:") +
                                       QString::number(p->checkBox_fliterEn->isChecked() ? p->cfg.rules.size() : 0));

        // The one-channel model records classic CAN only; its list is held
        // before the protocol decides what is shown.
        if (canOnly)
            p->comboBox_workPro->setCurrentIndex(0);
        // Index 1 of the protocol list is FD; only that shows the data-phase and ISO controls.
        const bool fd = p->comboBox_workPro->currentIndex() == 1;
        p->label_iso->setVisible(fd);
        p->comboBox_iso->setVisible(fd);
        p->label_dBaud->setVisible(fd);
        p->comboBox_dBaud->setVisible(fd);
        p->widget_dLine->setVisible(fd);
        p->label_aBaud->setText(fd ? tr("仲裁域波特率:") : tr("波特率:"));
        p->label_clkA->setText(fd ? tr("仲裁域-> 时钟:") : tr("时钟:"));

        const bool self = p->checkBox_selfBaud->isChecked();
        p->groupBox_selfBaud->setEnabled(self);
        p->comboBox_aBaud->setEnabled(!self);
        p->comboBox_dBaud->setEnabled(!self);
        // The last entry of each baud list is the custom one. A programmatic index change does not
        // emit activated, so this cannot loop back into the baud handlers.
        if (self) {
            p->comboBox_aBaud->setCurrentIndex(p->comboBox_aBaud->count() - 1);
            p->comboBox_dBaud->setCurrentIndex(p->comboBox_dBaud->count() - 1);
        }

        p->pushButton_fliterSet->setEnabled(p->checkBox_fliterEn->isChecked());
        p->lineEdit_fliterNum->setEnabled(false);
        p->comboBox_iso->setEnabled(true);
        p->comboBox_workPro->setEnabled(!canOnly);
        // Disk and info buttons need an open adapter.
        p->groupBox_devMgr->setEnabled(m_open);
    }
}

// ---- page and widget handlers ------------------------------------------------

void QUserDlgFdRecordSet::slotsComboxDevTypeChanged(int index)
{
    // All pages are rebuilt, not only resized, so every page gets fresh widgets and the new
    // model's clock, and model defaults replace every cfg.
    pagesClear();
    modelSet(index);
    pagesSync();
    for (QUserRecordChPage *p : m_pages)
        p->cfg.modelDefaultsSet(recordModel(index));
    recordCfgToUi();
    uiRefresh();
}

void QUserDlgFdRecordSet::slotsTabPageChanged(int)
{
    uiRefresh();
}

void QUserDlgFdRecordSet::slotsComboxWorkProChanged(int)
{
    uiRefresh();
}

void QUserDlgFdRecordSet::slotsComboxAbaudChanged(int index)
{
    if (QUserRecordChPage *p = senderPage())
        if (index == p->comboBox_aBaud->count() - 1)
            p->checkBox_selfBaud->setChecked(true);
    // Copies every page's widgets, not only the sender's, into cfg.
    uiToRecordCfg();
    uiRefresh();
}

void QUserDlgFdRecordSet::slotsComboxDbaudChanged(int index)
{
    if (QUserRecordChPage *p = senderPage())
        if (index == p->comboBox_dBaud->count() - 1)
            p->checkBox_selfBaud->setChecked(true);
    uiToRecordCfg();
    uiRefresh();
}

void QUserDlgFdRecordSet::slotsCheckboxSelfBaudStateChange(int)
{
    // Only redraws. The flag reaches cfg.customTiming at the next uiToRecordCfg, which a write
    // always runs first.
    uiRefresh();
}

void QUserDlgFdRecordSet::slotsCheckboxFliterEnStateChange(int)
{
    // Copied at once so the rule count shown by uiRefresh follows the box.
    uiToRecordCfg();
    uiRefresh();
}

void QUserDlgFdRecordSet::slotFliterSet()
{
    // Edits the visible page's rules. They are replaced only when the editor returns 1; otherwise
    // the old rules stay.
    QUserRecordChPage *p = currentPage();
    if (!p)
        return;
    QUserDlgFliterSet editor;
    editor.dlgInit(tr("滤波设置"));
    editor.fliterRulesSet(p->cfg.rules);
    if (editor.dialogExec() == 1) {
        editor.fliterRulesGet(p->cfg.rules);
        uiRefresh();
    }
}

void QUserDlgFdRecordSet::slotBaudCal()
{
    QUserRecordChPage *p = currentPage();
    if (!p)
        return;
    QUserDlgFdBaudCalculator cal;
    cal.devTypeSet(ui->comboBox_devType->currentText());
    if (cal.dialogExec() == 1) {
        int clock = 0;
        uint32_t arb = 0, data = 0;
        // Both clocks get the calculator's clock and both words are replaced. The custom flag and
        // the baud lists are not touched; uiRefresh shows the new words in the fields.
        cal.resultGet(clock, arb, data);
        p->cfg.clockA = uint32_t(clock);
        p->cfg.clockB = p->cfg.clockA;
        p->cfg.arbWord = arb;
        p->cfg.dataWord = data;
        uiRefresh();
    }
}

// ---- settings ----------------------------------------------------------------

void QUserDlgFdRecordSet::uiToRecordCfg()
{
    // recordCfgToUi sets check boxes whose signals call back here. Without this guard, cfg would
    // be overwritten from half-filled widgets.
    if (m_filling)
        return;
    const QVector<uint32_t> &arb = recordArbWords(m_presetRow);
    const QVector<uint32_t> &data = recordDataWords(m_presetRow);
    for (QUserRecordChPage *p : m_pages) {
        QUserRecordChCfg &c = p->cfg;
        c.fd = p->comboBox_workPro->currentIndex() != 0;
        c.iso = p->comboBox_iso->currentIndex() != 0;
        c.listenOnly = p->comboBox_workMode->currentIndex() != 0;
        c.customTiming = p->checkBox_selfBaud->isChecked();
        c.channelOn = p->checkBox_chEnable->isChecked();
        c.fliterEnable = p->checkBox_fliterEn->isChecked();
        c.fileFormat = uint8_t(p->comboBox_fileFormat->currentIndex());
        // A text that does not read keeps the interval (a write refuses it
        // first).
        intervalValue(p->lineEdit_fileInterval, &c.fileInterval);
        c.diskPolicy = uint8_t(p->comboBox_diskPolicy->currentIndex());

        const int a = p->comboBox_aBaud->currentIndex();
        // Example: with five preset words and six list entries, index 5 packs the four typed
        // fields and index 2 takes the third preset word. An index past the table leaves the word
        // as it was.
        if (a >= 0 && a == p->comboBox_aBaud->count() - 1)
            packFdBaudTiming(fieldValue(p->lineEdit_aBrp), fieldValue(p->lineEdit_aSjw),
                             fieldValue(p->lineEdit_aBs1), fieldValue(p->lineEdit_aBs2), c.arbWord);
        else if (a >= 0 && a < arb.size())
            c.arbWord = arb.at(a);
        const int d = p->comboBox_dBaud->currentIndex();
        if (d >= 0 && d == p->comboBox_dBaud->count() - 1)
            packFdBaudTiming(fieldValue(p->lineEdit_dBrp), fieldValue(p->lineEdit_dSjw),
                             fieldValue(p->lineEdit_dBs1), fieldValue(p->lineEdit_dBs2), c.dataWord);
        else if (d >= 0 && d < data.size())
            c.dataWord = data.at(d);
    }
}

void QUserDlgFdRecordSet::recordCfgToUi()
{
    m_filling = true;
    const QVector<uint32_t> &arb = recordArbWords(m_presetRow);
    const QVector<uint32_t> &data = recordDataWords(m_presetRow);
    for (QUserRecordChPage *p : m_pages) {
        const QUserRecordChCfg &c = p->cfg;
        p->comboBox_workPro->setCurrentIndex(c.fd ? 1 : 0);
        p->comboBox_iso->setCurrentIndex(c.iso ? 1 : 0);
        p->comboBox_workMode->setCurrentIndex(c.listenOnly ? 1 : 0);
        p->checkBox_selfBaud->setChecked(c.customTiming != 0);
        p->checkBox_chEnable->setChecked(c.channelOn != 0);
        // With custom timing the lists stay where they are. A word that is not in the presets also
        // leaves its list unchanged.
        if (!c.customTiming) {
            const int a = arb.indexOf(c.arbWord);
            if (a >= 0)
                p->comboBox_aBaud->setCurrentIndex(a);
            const int d = data.indexOf(c.dataWord);
            if (d >= 0 && d < p->comboBox_dBaud->count())
                p->comboBox_dBaud->setCurrentIndex(d);
        }
        p->comboBox_clkA->clear();
        p->comboBox_clkA->addItem(QString::number(c.clockA));
        p->comboBox_clkB->clear();
        p->comboBox_clkB->addItem(QString::number(c.clockB));
        p->checkBox_fliterEn->setChecked(c.fliterEnable != 0);
        // Stored indices out of the list's range are ignored rather than selecting nothing.
        if (c.fileFormat < p->comboBox_fileFormat->count())
            p->comboBox_fileFormat->setCurrentIndex(c.fileFormat);
        if (c.diskPolicy < p->comboBox_diskPolicy->count())
            p->comboBox_diskPolicy->setCurrentIndex(c.diskPolicy);
        p->lineEdit_fileInterval->setText(QString::number(c.fileInterval));
    }
    m_filling = false;
}

bool QUserDlgFdRecordSet::intervalsCheck()
{
    // Stops at the first bad page, so only one box appears per write.
    for (int ch = 0; ch < m_pages.size(); ++ch) {
        // An emptied field is refused like any text that is no interval: it
        // went out as 10 minutes without a word. The box names the channel
        // as the timing fields' boxes do.
        uint8_t minutes = 0;
        if (!intervalValue(m_pages.at(ch)->lineEdit_fileInterval, &minutes)) {
            QUserMessageBox::msgWarning(this, tr("错误"),
                                        QStringLiteral("CAN%1 ").arg(ch) + tr("文件创建间隔") + tr("有效范围:1-255"));
            return false;
        }
    }
    return true;
}

bool QUserDlgFdRecordSet::timingFieldsCheck()
{
    // The index returned by recordTimingFieldInvalid picks the name here, in the order prescaler,
    // SJW, BS1, BS2, and lo/hi give the allowed range.
    const QString names[4] = {tr("预分频"), QStringLiteral("SJW"), QStringLiteral("BS1"), QStringLiteral("BS2")};
    for (int ch = 0; ch < m_pages.size(); ++ch) {
        QUserRecordChPage *p = m_pages.at(ch);
        struct Phase {
            QComboBox *list;
            QLineEdit *fields[4];
            QString name;
        } const phases[2] = {
            {p->comboBox_aBaud, {p->lineEdit_aBrp, p->lineEdit_aSjw, p->lineEdit_aBs1, p->lineEdit_aBs2}, tr("仲裁域")},
            {p->comboBox_dBaud, {p->lineEdit_dBrp, p->lineEdit_dSjw, p->lineEdit_dBs1, p->lineEdit_dBs2}, tr("数据域")},
        };
        // Both phases are checked on every page whose list stands on custom, whatever protocol the
        // page uses.
        for (const Phase &ph : phases) {
            // The fields are packed only when the list stands on "自定义".
            if (ph.list->count() == 0 || ph.list->currentIndex() != ph.list->count() - 1)
                continue;
            int v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = fieldValue(ph.fields[i]);
            int lo = 0, hi = 0;
            const int bad = recordTimingFieldInvalid(v, &lo, &hi);
            if (bad < 0)
                continue;
            QUserMessageBox::msgWarning(this, tr("错误"),
                                        QStringLiteral("CAN%1 ").arg(ch) + ph.name + names[bad] + tr("有效范围:") +
                                            QStringLiteral("%1-%2").arg(lo).arg(hi));
            return false;
        }
    }
    return true;
}

void QUserDlgFdRecordSet::slotsComboxDevWrite()
{
    // An interval outside 1-255 would reach the adapter cut to 8 bits, and a
    // timing field outside its range would corrupt the timing word.
    if (!intervalsCheck() || !timingFieldsCheck()) {
        logError(tr("写入失败!"));
        return;
    }
    uiToRecordCfg();
    // A second try happens only when the first attempt left a lost-adapter step behind.
    if (recordCfgWrite() || adapterLostRetry([this] { return recordCfgWrite(); }))
        logInfo(tr("写入成功!"));
    else
        logError(tr("写入失败!"));
}

void QUserDlgFdRecordSet::slotsComboxDevRead()
{
    if (recordCfgRead() || adapterLostRetry([this] { return recordCfgRead(); }))
        logInfo(tr("读取成功!"));
    else
        logError(tr("读取失败!"));
}

// Example: CAN1's filter add fails while the adapter is unplugged, so the step "CAN1 filter add
// failed" is kept. If reopening fails, that step is reported. If the rerun fails with the adapter
// present, its own box has already been shown and false is returned. If it fails while gone again,
// the newer step is reported.
bool QUserDlgFdRecordSet::adapterLostRetry(const std::function<int()> &again)
{
    if (m_lostStep.isEmpty())
        return false; // failed with the adapter there: already told
    const QString step = m_lostStep;
    m_lostStep.clear();
    // Out and back in since the last command: the first request met the
    // dead handle. Opened again, the whole sequence goes once more (each
    // of its steps may be repeated without harm).
    if (adapterReopen()) {
        if (again())
            return true;
        if (m_lostStep.isEmpty())
            return false;
    }
    adapterLostTell(m_lostStep.isEmpty() ? step : m_lostStep);
    m_lostStep.clear();
    return false;
}

int QUserDlgFdRecordSet::recordCfgWrite()
{
    // Cached type and index from the last open are used throughout, not the list.
    const uint32_t type = uint32_t(m_devType), index = uint32_t(m_devIndex);
    m_lostStep.clear();
    const auto fail = [this](const char *debug, int ch, const QString &box) {
        debugLine(QLatin1String(debug));
        const QString step = QStringLiteral("CAN") + QString::number(ch) + box;
        // A failure because the adapter left the host is told by the
        // caller, with the way back.
        if (adapterGone())
            m_lostStep = step;
        else
            QUserMessageBox::msgWarning(this, tr("错误"), step);
        return 0;
    };
    // Per channel: settings, filter on/off, clear, then each rule added. The first failure stops
    // everything, and earlier channels stay written.
    for (int ch = 0; ch < m_pages.size(); ++ch) {
        QUserRecordChCfg &c = m_pages.at(ch)->cfg;
        RecordSetting rec = recordSettingFrom(c);
        const auto set = KCAN_FN(KCAN_RecordSettingSet);
        if (!set || !set(type, index, uint32_t(ch), &rec))
            return fail("ERROR:FD Record Dev Write Fail...", ch, tr("配置失败!"));
        const auto ctrl = c.fliterEnable ? KCAN_FN(KCAN_RecordFliterEnable) : KCAN_FN(KCAN_RecordFliterDisable);
        if (!ctrl || !ctrl(type, index, uint32_t(ch)))
            return fail("ERROR:FD Record Dev Fliter Ctrl Fail...", ch, tr("过滤器配置失败!"));
        const auto clr = KCAN_FN(KCAN_RecordFliterClr);
        if (!clr || !clr(type, index, uint32_t(ch)))
            return fail("ERROR:FD Record Dev Fliter Clr Fail...", ch, tr("过滤器清空失败!"));
        for (const QUserFliterRule &r : c.rules) {
            RecordFliterRule rule = recordRuleFrom(r);
            const auto add = KCAN_FN(KCAN_RecordFliterAdd);
            if (!add || !add(type, index, uint32_t(ch), &rule))
                return fail("ERROR:FD Record Dev Fliter Add Fail...", ch, tr("过滤器新增失败!"));
        }
    }
    // Time sync runs once, after every channel is written. Its failure fails the whole write,
    // using the same gone-or-box rule as the channel steps.
    if (devTimeSync() != 0) {
        debugLine(QStringLiteral("ERROR:FD Record Dev Time Sync Fail..."));
        logError(tr("设备时间同步失败!"));
        if (adapterGone())
            m_lostStep = tr("设备时间同步失败!");
        else
            QUserMessageBox::msgWarning(this, tr("错误"), tr("设备时间同步失败!"));
        return 0;
    }
    logInfo(tr("设备时间同步成功!"));
    return 1;
}

int QUserDlgFdRecordSet::recordCfgRead()
{
    const uint32_t type = uint32_t(m_devType), index = uint32_t(m_devIndex);
    m_lostStep.clear();
    const auto fail = [this](const char *debug, int ch, const QString &box) {
        debugLine(QLatin1String(debug));
        const QString step = QStringLiteral("CAN") + QString::number(ch) + box;
        // A failure because the adapter left the host is told by the
        // caller, with the way back.
        if (adapterGone())
            m_lostStep = step;
        else
            QUserMessageBox::msgWarning(this, tr("错误"), step);
        return 0;
    };
    // All settings are read before any filter, so a failure in the second loop leaves cfg with new
    // settings but old or partial rules.
    for (int ch = 0; ch < m_pages.size(); ++ch) {
        RecordSetting rec;
        const auto get = KCAN_FN(KCAN_RecordSettingGet);
        if (!get || !get(type, index, uint32_t(ch), &rec))
            return fail("ERROR:FD Record Dev Read Fail...", ch, tr("读取失败!"));
        recordSettingTo(rec, &m_pages.at(ch)->cfg);
    }
    for (int ch = 0; ch < m_pages.size(); ++ch) {
        QUserRecordChCfg &c = m_pages.at(ch)->cfg;
        RecordFliterInfo info;
        const auto infoGet = KCAN_FN(KCAN_RecordFliterInfoGet);
        if (!infoGet || !infoGet(type, index, uint32_t(ch), &info))
            return fail("ERROR:FD Record Dev Fliter Info Read Fail...", ch, tr("FLiter读取失败!"));
        c.fliterEnable = info.enable != 0;
        // Cleared before reading, so a failed rule read leaves only the rules read so far.
        c.rules.clear();
        for (uint32_t i = 0; i < info.count; ++i) {
            RecordFliterRule rule;
            const auto ruleGet = KCAN_FN(KCAN_RecordFliterSettingGet);
            if (!ruleGet || !ruleGet(type, index, uint32_t(ch), uint16_t(i), &rule))
                return fail("ERROR:FD Record Dev Fliter Set Read Fail...", ch, tr("FLiter读取失败!"));
            c.rules.append(recordRuleTo(rule));
        }
    }
    // Reached only when every read succeeded. On failure, cfg may already hold new values while
    // the widgets still show the old ones.
    recordCfgValidate();
    recordCfgToUi();
    uiRefresh();
    return 1;
}

void QUserDlgFdRecordSet::recordCfgValidate()
{
    const QUserRecordModel &m = recordModel(ui->comboBox_devType->currentIndex());
    bool valid = true;
    for (QUserRecordChPage *p : m_pages) {
        bool intervalZero = false;
        // Every page is checked even after one fails, and a box is shown for each page whose
        // interval is zero.
        if (!recordCfgCheck(&p->cfg, m, &intervalZero))
            valid = false;
        if (intervalZero)
            QUserMessageBox::msgWarning(this, tr("错误"), tr("文件创建间隔") + tr("有效范围:1-255"));
    }
    // A single summary box for all invalid pages, asking for a new write.
    if (!valid)
        QUserMessageBox::msgWarning(this, tr("错误"), tr("设备参数无效,请重新写入配置!"));
}

// ---- device information ------------------------------------------------------

void QUserDlgFdRecordSet::slotsDevInfoGet()
{
    BoardInfo info;
    const auto get = KCAN_FN(KCAN_BoardInfoGet);
    if (!get || !get(uint32_t(m_devType), uint32_t(m_devIndex), &info)) {
        logError(QStringLiteral("操作失败!"));
        return;
    }
    // Versions are logged before the clock is fetched, so a clock failure still leaves them in the
    // log.
    logInfo(tr("硬件版本:") + recordVersionText(info.hwVersion) + " " + tr("固件版本:") +
            recordVersionText(info.fwVersion) + " " + tr("DLL:") + recordVersionText(info.libVersion));
    QString time;
    if (devTimeGet(time) == 0)
        logInfo(tr("设备时间:") + time);
    else
        logError(QStringLiteral("设备时间获取失败!"));
}

// ---- adapter commands --------------------------------------------------------

int QUserDlgFdRecordSet::devCmdSend(uint8_t command, const uint8_t *payload, int payloadLen, uint8_t *reply,
                                    int capacity)
{
    // The resolved transfer function, which may be null, is passed as is, together with the cached
    // adapter identity.
    return QUserRecordCmd::exchange(KCAN_FN(KCAN_DataDirectTransfer), uint32_t(m_devType), uint32_t(m_devIndex),
                                    command, payload, payloadLen, reply, capacity);
}

int QUserDlgFdRecordSet::devStatusQuery(uint8_t sub, uint8_t *reply, int *capacity)
{
    // *capacity is both input and output: the buffer size going in, the reply length coming out. A
    // short reply counts as still running, and otherwise byte 2 is the status.
    const int n = devCmdSend(QUserRecordCmd::CmdQuery, &sub, 1, reply, *capacity);
    if (n < QUserRecordCmd::MinPollReply)
        return QUserRecordCmd::StatusRunning;
    *capacity = n;
    return reply[2];
}

int QUserDlgFdRecordSet::diskCapGet()
{
    const uint8_t sub = QUserRecordCmd::SubCapacity;
    uint8_t reply[QUserRecordCmd::ShortReplyCap] = {};
    const int n = devCmdSend(QUserRecordCmd::CmdSet, &sub, 1, reply, QUserRecordCmd::ShortReplyCap);
    QUserRecordCmd::Capacity cap;
    // Returns -1 only when the reply does not parse. Any parsed status returns 2, and statuses
    // other than done and no-storage log nothing.
    if (!QUserRecordCmd::parseCapacity(reply, n, &cap)) {
        logError(tr("容量查询失败!"));
        return -1;
    }
    if (cap.status == QUserRecordCmd::StatusDone)
        logInfo(tr("总空间: ") + QString::number(cap.totalMb) + "MB" + tr(" 剩余空间: ") +
                QString::number(cap.freeMb) + "MB");
    else if (cap.status == QUserRecordCmd::StatusNoStorage)
        logError(tr("未发现存储设备!"));
    return 2;
}

int QUserDlgFdRecordSet::devTimeSync()
{
    uint8_t payload[8];
    // An injected clock takes precedence over the system time, so the payload can be fixed for a
    // given call.
    QUserRecordCmd::timeSyncPayload(m_now ? m_now() : QDateTime::currentDateTime(), payload);
    uint8_t reply[QUserRecordCmd::ShortReplyCap] = {};
    const int n = devCmdSend(QUserRecordCmd::CmdSet, payload, 8, reply, QUserRecordCmd::ShortReplyCap);
    // Success is judged by reply length alone; the reply content is not read.
    return n >= QUserRecordCmd::MinTimeSyncReply ? 0 : -1;
}

int QUserDlgFdRecordSet::devTimeGet(QString &text)
{
    const uint8_t sub = QUserRecordCmd::SubTimeGet;
    uint8_t reply[QUserRecordCmd::ShortReplyCap] = {};
    const int n = devCmdSend(QUserRecordCmd::CmdSet, &sub, 1, reply, QUserRecordCmd::ShortReplyCap);
    // Returns 0 with the clock text when the reply parses, otherwise -1.
    return QUserRecordCmd::parseClock(reply, n, &text) ? 0 : -1;
}

// ---- disk operations ---------------------------------------------------------

void QUserDlgFdRecordSet::diskSpeedSet(uint32_t readMBs, uint32_t writeMBs)
{
    // Stored for the read/write test result that diskOpRun logs.
    m_readSpeed = readMBs;
    m_writeSpeed = writeMBs;
}

void QUserDlgFdRecordSet::diskTaskExit(int code)
{
    // Carries a final status to the loading dialog that diskOpRun connects for the length of one
    // operation.
    emit diskFormatThreadTaskExit(code);
}

int QUserDlgFdRecordSet::diskOpRun(uint8_t sub)
{
    QUserLoadingDialog loading(this);
    // Starts as a failed start, so a rejected start command ends in the generic failure branch.
    int code = QUserRecordCmd::StatusStartFailed;
    uint8_t reply[QUserRecordCmd::LongReplyCap] = {};
    const int n = devCmdSend(QUserRecordCmd::CmdSet, &sub, 1, reply, QUserRecordCmd::LongReplyCap);
    if (n >= QUserRecordCmd::MinStartReply) {
        QUserWaitResultTask task(sub, this, m_waitClock);
        // Connected before the task runs: a final status it reports at
        // once must reach the waiting dialog.
        connect(this, SIGNAL(diskFormatThreadTaskExit(int)), &loading, SLOT(userExitReq(int)));
        task.start(QThread::InheritPriority);
        if (m_taskStartHook)
            m_taskStartHook(&task);
        loading.setTipsText(sub == QUserRecordCmd::SubFormat ? tr("操作中,请等待...") : tr("测试中,请等待..."));
        loading.setCancelBtnShow(false);
        // The command runs until the task reports: a card closed before that
        // would leave the window waiting with nothing shown.
        loading.setClosable(false);
        loading.setModal(true);
        loading.moveToCenter(window());
        QUserPrompt::instance()->exec(&loading);
        // The task lives on this stack frame, so its thread must finish before the function
        // leaves.
        task.wait();
        // A waiting dialog left before the report arrived (Esc) still takes
        // it: the outcome shown is the adapter's, not a guess.
        QCoreApplication::sendPostedEvents(&loading, QEvent::MetaCall);
        code = loading.userExitCode();
        // Cut so that later reports cannot reach a dialog that is about to be destroyed.
        disconnect(this, SIGNAL(diskFormatThreadTaskExit(int)), &loading, SLOT(userExitReq(int)));
    }

    switch (code) {
    case QUserRecordCmd::StatusDone:
        // A finished format gets a box as well. A finished test only logs the speeds last stored
        // by diskSpeedSet.
        if (sub == QUserRecordCmd::SubFormat) {
            logInfo(tr("操作成功!"));
            QUserMessageBox::msgCheck(this, tr("提示"), tr("操作成功!"));
        } else {
            logInfo(tr("读速度:") + QString::number(m_readSpeed) + tr("MB/秒") + " " + tr("写速度:") +
                    QString::number(m_writeSpeed) + tr("MB/秒"));
        }
        break;
    case QUserRecordCmd::StatusNoStorage:
        logError(tr("未发现存储设备!"));
        QUserMessageBox::msgWarning(this, tr("错误"), tr("未发现存储设备!"));
        break;
    case QUserRecordCmd::StatusTimeOut:
        logError(tr("操作超时!"));
        QUserMessageBox::msgWarning(this, tr("错误"), tr("操作超时!"));
        break;
    default:
        logError(tr("操作失败!"));
        QUserMessageBox::msgWarning(this, tr("错误"), tr("操作失败!"));
        break;
    }
    // The final status is returned, including statuses that fell into the generic failure branch.
    return code;
}

int QUserDlgFdRecordSet::diskFormatRun()
{
    return diskOpRun(QUserRecordCmd::SubFormat);
}

int QUserDlgFdRecordSet::diskWRTestRun()
{
    return diskOpRun(QUserRecordCmd::SubWRTest);
}

void QUserDlgFdRecordSet::slotsDiskFormat()
{
    // Formatting runs only when the question returns 1.
    if (QUserMessageBox::msgQuestionEx(this, tr("警告"), tr("格式化将清空所有记录文件,") + "\n" + tr("确定继续?"), 0) == 1)
        diskFormatRun();
}

void QUserDlgFdRecordSet::slotsDiskCapGet()
{
    diskCapGet();
}

void QUserDlgFdRecordSet::slotsDiskWRTest()
{
    diskWRTestRun();
}
