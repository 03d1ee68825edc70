/*
 * Configures the relay mode of a two-channel adapter. After an adapter is opened by type and
 * index, the dialog reads the relay flags and both channels' timing bytes and shows them; it can
 * then write a chosen relay direction and both channels' bit timings back. Ui_QUserDlgRepeatCfg
 * builds the form in code, uiInit fills the lists and wires buttons to slots, and uiUpdate redraws
 * everything from m_open, m_relayA/m_relayB and m_time. The slots reach the QKemDev driver through
 * small wrappers that log a failure and report it as false or -1, and failures are shown in
 * message boxes. dialogExec runs the widget inside a Dialog frame, and dlgDone ends it.
 */
#include "devtools/QUserDlgRepeatCfg.h"

#include "devtools/QUserIdText.h"
#include "widgets/QUserMessageBox.h"
#include "devices/QKemDev.h"

#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// named gives each driven widget its object name and returns it, so creating and naming fit in one
// expression.
class Ui_QUserDlgRepeatCfg
{
public:
    QComboBox *comboBox_devType, *comboBox_devIndex, *comboBox_curMode, *comboBox_baud1, *comboBox_baud2,
        *comboBox_mode;
    QLineEdit *lineEdit_time10, *lineEdit_time11, *lineEdit_time20, *lineEdit_time21;
    QPushButton *pushButton_devOpen, *pushButton_devClose, *pushButton_enable, *pushButton_disable,
        *pushButton_cancel;

    template <class T> static T *named(T *w, const char *name)
    {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
    static QFrame *hline(QWidget *w)
    {
        auto *f = new QFrame(w);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    }

    // One channel's row: its caption, the bit-rate list and the two timing fields.
    static void channelRow(QGridLayout *g, int row, QWidget *w, const QString &caption, QComboBox *baud,
                           QLineEdit *t0, QLineEdit *t1)
    {
        // Columns 0 to 6 hold the caption, the rate label, the rate list and two label-field
        // pairs; each channel has its own grid, so only row 0 is used.
        g->addWidget(new QLabel(caption, w), row, 0);
        g->addWidget(new QLabel(QObject::tr("波 特  率:"), w), row, 1);
        g->addWidget(baud, row, 2);
        g->addWidget(new QLabel(QObject::tr("定时器0: "), w), row, 3);
        g->addWidget(t0, row, 4);
        g->addWidget(new QLabel(QObject::tr("定时器1:"), w), row, 5);
        g->addWidget(t1, row, 6);
    }

    void setupUi(QWidget *w)
    {
        w->setObjectName(QStringLiteral("QUserDlgRepeatCfg"));
        w->resize(617, 282);
        w->setWindowTitle(QStringLiteral("Form"));
        auto *v = new QVBoxLayout(w);

        auto *g1 = new QGridLayout;
        comboBox_devType = named(new QComboBox(w), "comboBox_devType");
        comboBox_devType->addItem(QStringLiteral("USBCAN2"));
        comboBox_devIndex = named(new QComboBox(w), "comboBox_devIndex");
        // uiInit replaces these two entries with 0 to 31.
        comboBox_devIndex->addItems({QStringLiteral("0"), QStringLiteral("1")});
        pushButton_devOpen = named(new QPushButton(QObject::tr("打开设备"), w), "pushButton_devOpen");
        pushButton_devClose = named(new QPushButton(QObject::tr("关闭设备"), w), "pushButton_devClose");
        comboBox_curMode = named(new QComboBox(w), "comboBox_curMode");
        g1->addWidget(new QLabel(QObject::tr("设备类型:"), w), 0, 0);
        g1->addWidget(comboBox_devType, 0, 1);
        g1->addWidget(new QLabel(QObject::tr("设备索引:"), w), 0, 2);
        g1->addWidget(comboBox_devIndex, 0, 3);
        g1->addWidget(pushButton_devOpen, 0, 4);
        g1->addWidget(pushButton_devClose, 0, 5);
        g1->addWidget(new QLabel(QObject::tr("当前模式:"), w), 1, 0);
        g1->addWidget(comboBox_curMode, 1, 1);
        g1->setColumnStretch(6, 1);
        v->addLayout(g1);
        v->addWidget(hline(w));

        comboBox_baud1 = named(new QComboBox(w), "comboBox_baud1");
        lineEdit_time10 = named(new QLineEdit(w), "lineEdit_time10");
        lineEdit_time11 = named(new QLineEdit(w), "lineEdit_time11");
        comboBox_baud2 = named(new QComboBox(w), "comboBox_baud2");
        lineEdit_time20 = named(new QLineEdit(w), "lineEdit_time20");
        lineEdit_time21 = named(new QLineEdit(w), "lineEdit_time21");
        for (QComboBox *c : {comboBox_baud1, comboBox_baud2})
            c->setMinimumWidth(110);
        auto *g2 = new QGridLayout;
        channelRow(g2, 0, w, QObject::tr("CAN1参数:"), comboBox_baud1, lineEdit_time10, lineEdit_time11);
        v->addLayout(g2);
        v->addWidget(hline(w));
        auto *g3 = new QGridLayout;
        channelRow(g3, 0, w, QObject::tr("CAN2参数:"), comboBox_baud2, lineEdit_time20, lineEdit_time21);
        v->addLayout(g3);
        v->addWidget(hline(w));

        auto *modeRow = new QHBoxLayout;
        comboBox_mode = named(new QComboBox(w), "comboBox_mode");
        comboBox_mode->setMinimumWidth(120);
        modeRow->addWidget(new QLabel(QObject::tr("中继模式:"), w));
        modeRow->addWidget(comboBox_mode);
        modeRow->addWidget(new QLabel(QObject::tr("(重启设备后生效)"), w));
        modeRow->addStretch();
        v->addLayout(modeRow);
        v->addWidget(hline(w));

        auto *buttons = new QHBoxLayout;
        pushButton_enable = named(new QPushButton(QObject::tr("开启中继"), w), "pushButton_enable");
        pushButton_disable = named(new QPushButton(QObject::tr("关闭中继"), w), "pushButton_disable");
        pushButton_cancel = named(new QPushButton(QObject::tr("退出"), w), "pushButton_cancel");
        buttons->addStretch();
        buttons->addWidget(pushButton_enable);
        buttons->addWidget(pushButton_disable);
        buttons->addWidget(pushButton_cancel);
        v->addLayout(buttons);
    }
};

namespace {

void logLine(const QString &text)
{
    qDebug() << ">" << text;
}

QString hex2(int v)
{
    // Masking to the low byte keeps the text at two upper-case digits: 0x1C gives "1C", and 0x11C
    // also gives "1C".
    return QString::asprintf("%02X", v & 0xFF);
}

} // namespace

QUserDlgRepeatCfg::QUserDlgRepeatCfg(QWidget *parent) : QWidget(parent), ui(new Ui_QUserDlgRepeatCfg)
{
    ui->setupUi(this);
    m_relayA = 0;
    m_relayB = 0;
    // Both channels start at the bytes 0x00/0x1C, which match the text uiInit writes into the
    // timing fields.
    for (auto &t : m_time) {
        t[0] = 0x00;
        t[1] = 0x1C;
    }
    uiInit();
    // Read here as well as on open, so that the log lines of openCheck, which can run before any
    // open, name the type.
    m_typeName = ui->comboBox_devType->currentText();
    m_frame.reset(new Dialog(QStringLiteral(":/res/arrowDouble.png"), QString(), tr("中继配置"), 19));
    // Runs after uiInit has connected the rate lists, so a selection made by channelShow here
    // fires baudChanged.
    uiUpdate();
}

QUserDlgRepeatCfg::~QUserDlgRepeatCfg()
{
    m_frame.release();
    delete ui;
    ui = nullptr;
    // The link is closed only if this dialog opened it, and that happens before the driver object
    // is freed.
    if (m_drv) {
        if (m_open)
            m_drv->devClose();
        delete m_drv;
        m_drv = nullptr;
    }
}

int QUserDlgRepeatCfg::dialogExec()
{
    // The widget goes into a fresh layout that is handed to the frame with the widget's current
    // size; the result is the frame's dlgExec result.
    auto *layout = new QHBoxLayout;
    layout->addWidget(this);
    m_frame->setContentLayout(layout, width(), height());
    return m_frame->dlgExec();
}

void QUserDlgRepeatCfg::uiInit()
{
    // The list is the custom entry followed by the table's names in sorted order, so index 0 is
    // always custom.
    m_baudTable = QUserUsbcan2Settings::baudTable();
    m_baudList = QStringList{tr("自定义")} + QUserUsbcan2Settings::sortedBaudNames(m_baudTable);

    ui->comboBox_devIndex->clear();
    for (int i = 0; i < 32; ++i)
        ui->comboBox_devIndex->addItem(QString::number(i));
    ui->comboBox_devIndex->setCurrentIndex(0);

    ui->comboBox_curMode->clear();
    // Positions matter: uiUpdate selects 0 for closed, 1 for relay off, and 2 to 4 for the three
    // directions, which are in the same order as comboBox_mode.
    ui->comboBox_curMode->addItems({tr("未知"), tr("未开启"), QStringLiteral("CAN1<->CAN2"),
                                    QStringLiteral("CAN1->CAN2"), QStringLiteral("CAN1<-CAN2")});
    ui->comboBox_curMode->setCurrentIndex(0);
    ui->comboBox_curMode->setEnabled(false);

    for (QComboBox *c : {ui->comboBox_baud1, ui->comboBox_baud2}) {
        c->clear();
        c->addItems(m_baudList);
        // These selections happen before the change signals are connected below, so baudChanged
        // does not run here; the timing fields get the 00/1C text of the next lines instead.
        c->setCurrentIndex(2);
    }
    for (QLineEdit *e : {ui->lineEdit_time10, ui->lineEdit_time20})
        e->setText(QStringLiteral("00"));
    for (QLineEdit *e : {ui->lineEdit_time11, ui->lineEdit_time21})
        e->setText(QStringLiteral("1C"));

    ui->comboBox_mode->clear();
    // slotRelayEnable compares these texts with tr of the same strings, so the strings must stay
    // identical in both places.
    ui->comboBox_mode->addItems({tr("CAN1<->CAN2"), tr("CAN1->CAN2"), tr("CAN1<-CAN2")});
    ui->comboBox_mode->setCurrentIndex(0);

    connect(ui->pushButton_devOpen, &QPushButton::clicked, this, &QUserDlgRepeatCfg::slotDevOpen);
    connect(ui->pushButton_devClose, &QPushButton::clicked, this, &QUserDlgRepeatCfg::slotDevClose);
    connect(ui->pushButton_enable, &QPushButton::clicked, this, &QUserDlgRepeatCfg::slotRelayEnable);
    connect(ui->pushButton_disable, &QPushButton::clicked, this, &QUserDlgRepeatCfg::slotRelayDisable);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &QUserDlgRepeatCfg::slotCancelExit);
    // Each lambda passes the text of the newly selected entry, which baudChanged looks up in the
    // table by name.
    connect(ui->comboBox_baud1, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i) { slotsComboxBaud1IndexChanged(ui->comboBox_baud1->itemText(i)); });
    connect(ui->comboBox_baud2, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i) { slotsComboxBaud2IndexChanged(ui->comboBox_baud2->itemText(i)); });
}

QString QUserDlgRepeatCfg::baudNameGet(int timing0, int timing1) const
{
    // The comparison is numeric, so table text "1c" or "1C" both match 0x1C. The first match in
    // the table's iteration order wins, and an empty result means no named rate has these bytes.
    for (auto it = m_baudTable.cbegin(); it != m_baudTable.cend(); ++it)
        if (it->timing0.toInt(nullptr, 16) == timing0 && it->timing1.toInt(nullptr, 16) == timing1)
            return it.key();
    return QString();
}

void QUserDlgRepeatCfg::channelShow(int channel)
{
    QComboBox *baud = channel == 0 ? ui->comboBox_baud1 : ui->comboBox_baud2;
    QLineEdit *t0 = channel == 0 ? ui->lineEdit_time10 : ui->lineEdit_time20;
    QLineEdit *t1 = channel == 0 ? ui->lineEdit_time11 : ui->lineEdit_time21;
    // A named rate selects its list entry and locks the fields; otherwise the custom entry is
    // chosen and the fields are unlocked. The text is written after the selection, so the stored
    // bytes replace any table text that baudChanged put in.
    const QString name = baudNameGet(m_time[channel][0], m_time[channel][1]);
    if (!name.isEmpty()) {
        t0->setEnabled(false);
        t1->setEnabled(false);
        baud->setCurrentIndex(m_baudList.indexOf(name));
    } else {
        baud->setCurrentIndex(0);
        t0->setEnabled(true);
        t1->setEnabled(true);
    }
    t0->setText(hex2(m_time[channel][0]));
    t1->setText(hex2(m_time[channel][1]));
}

void QUserDlgRepeatCfg::uiUpdate()
{
    // Enable stays on even while the adapter is closed, so that openCheck can tell the user to
    // open it first.
    ui->pushButton_devOpen->setEnabled(!m_open);
    ui->pushButton_devClose->setEnabled(m_open);
    ui->pushButton_disable->setEnabled(m_relayA != 0 || m_relayB != 0);
    ui->pushButton_enable->setEnabled(true);
    if (!m_open) {
        ui->comboBox_curMode->setCurrentIndex(0);
    } else if (m_relayA == 0 && m_relayB == 0) {
        ui->comboBox_curMode->setCurrentIndex(1);
    } else {
        int pos = 2; // both ways, also for any pair not named below
        if (m_relayA == 1 && m_relayB == 0)
            pos = 3;
        else if (m_relayA == 0 && m_relayB == 1)
            pos = 4;
        ui->comboBox_curMode->setCurrentIndex(pos);
        // comboBox_mode is set only for an active relay; pos 2, 3 and 4 give indices 0, 1 and 2.
        // For example, A=1 and B=0 show "CAN1->CAN2" in both lists. With the relay off or the
        // adapter closed, the user's last choice stays.
        ui->comboBox_mode->setCurrentIndex(pos - 2);
    }
    // Both channels are redrawn from m_time on every refresh, so edits that were not yet written
    // are replaced by the last bytes read or written.
    channelShow(0);
    channelShow(1);
}

void QUserDlgRepeatCfg::baudChanged(QLineEdit *t0, QLineEdit *t1, const QString &text)
{
    // Only names in the table fill and lock the fields. The custom entry is not a key, so choosing
    // it unlocks the fields and keeps the text they hold.
    const auto it = m_baudTable.constFind(text);
    if (it != m_baudTable.constEnd()) {
        t0->setText(it->timing0);
        t1->setText(it->timing1);
        t0->setEnabled(false);
        t1->setEnabled(false);
    } else {
        t0->setEnabled(true);
        t1->setEnabled(true);
    }
}

void QUserDlgRepeatCfg::slotsComboxBaud1IndexChanged(QString text)
{
    baudChanged(ui->lineEdit_time10, ui->lineEdit_time11, text);
}

void QUserDlgRepeatCfg::slotsComboxBaud2IndexChanged(QString text)
{
    baudChanged(ui->lineEdit_time20, ui->lineEdit_time21, text);
}

// ---- adapter operations -------------------------------------------------------

int QUserDlgRepeatCfg::devOpen()
{
    // The driver is created at the first open with the type chosen at that time, and is kept
    // afterwards; each later open reuses it with the index chosen then.
    if (!m_drv)
        m_drv = new QKemDev(m_typeName, 4, m_devIndex);
    // A 0 from devOpenByIndex means success and becomes this method's 0; anything else is logged
    // and gives -1.
    if (m_drv->devOpenByIndex(m_devIndex) == 0)
        return 0;
    logLine(QStringLiteral("Kem %1 Open Fail...").arg(m_typeName));
    return -1;
}

void QUserDlgRepeatCfg::devClose()
{
    if (m_drv)
        m_drv->devClose();
}

bool QUserDlgRepeatCfg::relaySet(int a, int b)
{
    if (!m_drv)
        return false;
    if (m_drv->relayStatusSet(uint8_t(a), uint8_t(b)))
        return true;
    logLine(QStringLiteral("Kem %1 Repeat Set Fail...").arg(m_typeName));
    return false;
}

bool QUserDlgRepeatCfg::relayGet(int *a, int *b)
{
    if (!m_drv)
        return false;
    int x = 0, y = 0;
    // Only the low byte of each driver value is kept, so uiUpdate can compare the flags with 0 and
    // 1.
    if (m_drv->relayStatusGet(&x, &y)) {
        *a = x & 0xFF;
        *b = y & 0xFF;
        return true;
    }
    logLine(QStringLiteral("Kem %1 Relay Get Fail...").arg(m_typeName));
    return false;
}

bool QUserDlgRepeatCfg::baudSet(int channel, int timing0, int timing1)
{
    if (!m_drv)
        return false;
    if (m_drv->canInitByTiming(channel, uint8_t(timing0), uint8_t(timing1)))
        return true;
    logLine(QStringLiteral("Kem %1 Baud Set Fail...").arg(m_typeName));
    return false;
}

bool QUserDlgRepeatCfg::baudParaGet(int channel, int *timing0, int *timing1)
{
    if (!m_drv)
        return false;
    int x = 0, y = 0;
    // The outputs are written only on success, so on failure the caller's variables keep their
    // earlier values.
    if (m_drv->devBaudParaGet(channel, &x, &y)) {
        *timing0 = x & 0xFF;
        *timing1 = y & 0xFF;
        return true;
    }
    logLine(QStringLiteral("Kem %1 Baud Para Get Fail...").arg(m_typeName));
    return false;
}

// ---- actions ----------------------------------------------------------------------

void QUserDlgRepeatCfg::slotDevOpen()
{
    m_typeName = ui->comboBox_devType->currentText();
    m_devIndex = ui->comboBox_devIndex->currentText().toInt(nullptr, 10);
    logLine(QStringLiteral("Kem %1 Open...").arg(m_typeName));
    // When the adapter is already open, the slot only rereads the relay flags and both channels'
    // timing bytes.
    if (!m_open) {
        if (devOpen() != 0) {
            logLine(QStringLiteral("设备%1打开错误...").arg(m_typeName));
            QUserMessageBox::msgWarning(this, tr("错误"), tr("设备打开错误!"));
            return;
        }
        m_open = true;
    }
    // Any failed read returns before uiUpdate, so the display keeps its earlier values.
    if (!relayGet(&m_relayA, &m_relayB)) {
        logLine(QStringLiteral("设备%1中继状态获取失败...").arg(m_typeName));
        QUserMessageBox::msgWarning(this, tr("错误"), tr("中继状态获取失败!"));
        return;
    }
    logLine(QStringLiteral("设备%1 中继状态<%2,%3>...").arg(m_typeName).arg(m_relayA).arg(m_relayB));
    for (int ch = 0; ch < 2; ++ch) {
        const QString can = ch == 0 ? QStringLiteral("CAN1") : QStringLiteral("CAN2");
        if (!baudParaGet(ch, &m_time[ch][0], &m_time[ch][1])) {
            logLine(QStringLiteral("设备%1 %2波特率获取失败...").arg(m_typeName, can));
            QUserMessageBox::msgWarning(this, tr("错误"), can + tr("波特率获取失败!"));
            return;
        }
        logLine(QStringLiteral("设备%1 %2波特率:<%3,%4>...")
                    .arg(m_typeName, can, QString::number(m_time[ch][0], 16), QString::number(m_time[ch][1], 16)));
    }
    uiUpdate();
}

void QUserDlgRepeatCfg::slotDevClose()
{
    if (!m_open)
        return;
    // The relay flags are kept; uiUpdate shows "unknown" for a closed adapter whatever they hold.
    devClose();
    m_open = false;
    uiUpdate();
}

// A timing byte is 1 or 2 hexadecimal digits, read as every typed hex
// number (blanks around them taken, blanks inside refused: "1 C" is no
// 0x1C); any other text is refused rather than written as 0.
bool QUserDlgRepeatCfg::timingFieldRead(QLineEdit *e, int *value) const
{
    uint32_t v = 0;
    if (!devtext::hexFieldParse(e->text(), 1, 2, &v))
        return false;
    *value = int(v);
    return true;
}

bool QUserDlgRepeatCfg::openCheck()
{
    if (m_open)
        return true;
    // Nothing to write to: saying so tells the user what to do, which the
    // failure box of a write would not.
    logLine(QStringLiteral("设备%1未打开,中继状态无法设置...").arg(m_typeName));
    QUserMessageBox::msgWarning(this, tr("错误"), tr("设备未打开,请先[打开设备]再设置中继!"));
    return false;
}

void QUserDlgRepeatCfg::slotRelayEnable()
{
    if (!openCheck())
        return;
    const QString mode = ui->comboBox_mode->currentText();
    // Any text other than the first two modes maps to CAN1<-CAN2, with flags 0 and 1.
    auto flagsOf = [](const QString &text, int *a, int *b) {
        if (text == tr("CAN1<->CAN2")) {
            *a = 1;
            *b = 1;
        } else if (text == tr("CAN1->CAN2")) {
            *a = 1;
            *b = 0;
        } else {
            *a = 0;
            *b = 1;
        }
    };
    flagsOf(mode, &m_relayA, &m_relayB);

    int t[2][2] = {};
    QLineEdit *fields[2][2] = {{ui->lineEdit_time10, ui->lineEdit_time11}, {ui->lineEdit_time20, ui->lineEdit_time21}};
    // All four fields are read before anything is written, so one bad field leaves the adapter
    // untouched.
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 2; ++k)
            if (!timingFieldRead(fields[ch][k], &t[ch][k])) {
                logLine(QStringLiteral("设备%1波特率参数格式错误...").arg(m_typeName));
                QUserMessageBox::msgError(this, tr("错误"), tr("波特率参数错误!"));
                return;
            }
    flagsOf(mode, &m_relayA, &m_relayB);

    // The relay is switched off before the channels are reinitialised, and the chosen flags are
    // written only after both bit timings succeed.
    if (!relaySet(0, 0)) {
        logLine(QStringLiteral("设备%1中继状态设置失败...").arg(m_typeName));
        QUserMessageBox::msgError(this, tr("错误"), tr("中继状态设置失败!"));
        return;
    }
    for (int ch = 0; ch < 2; ++ch) {
        if (!baudSet(ch, t[ch][0], t[ch][1])) {
            logLine(QStringLiteral("设备%1波特率设置失败...").arg(m_typeName));
            QUserMessageBox::msgError(this, tr("错误"), tr("波特率设置失败!"));
            return;
        }
        // m_time is updated only for channels that were actually written, so a later refresh shows
        // what the adapter holds.
        m_time[ch][0] = t[ch][0];
        m_time[ch][1] = t[ch][1];
        logLine(QStringLiteral("设备%1 设置%2波特率:<%3,%4>...")
                    .arg(m_typeName, ch == 0 ? QStringLiteral("CAN1") : QStringLiteral("CAN2"),
                         QString::number(t[ch][0], 16), QString::number(t[ch][1], 16)));
    }
    if (!relaySet(m_relayA, m_relayB)) {
        logLine(QStringLiteral("设备%1中继状态设置失败...").arg(m_typeName));
        QUserMessageBox::msgError(this, tr("错误"), tr("中继状态设置失败!"));
        return;
    }
    // uiUpdate runs only after full success; on an early return the display keeps its old state.
    QUserMessageBox::msgCheck(this, tr("提示"), tr("设置成功!"));
    uiUpdate();
}

void QUserDlgRepeatCfg::slotRelayDisable()
{
    if (!openCheck())
        return;
    // The flags are cleared before the write and stay cleared if the write fails.
    m_relayA = 0;
    m_relayB = 0;
    if (!relaySet(0, 0)) {
        logLine(QStringLiteral("设备%1中继状态设置失败...").arg(m_typeName));
        QUserMessageBox::msgError(this, tr("错误"), tr("中继状态设置失败!"));
        return;
    }
    QUserMessageBox::msgCheck(this, tr("提示"), tr("设置成功!"));
    uiUpdate();
}

void QUserDlgRepeatCfg::slotCancelExit()
{
    // Ends the frame's dialog with 0 (slotOkExit passes 1); both slots do nothing when there is no
    // frame.
    if (m_frame)
        m_frame->dlgDone(0);
}

void QUserDlgRepeatCfg::slotOkExit()
{
    if (m_frame)
        m_frame->dlgDone(1);
}
