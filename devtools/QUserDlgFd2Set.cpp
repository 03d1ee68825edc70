/*
 * Runs the CAN FD channel settings form. The constructor builds and wires the widgets. dlgInit
 * fills the adapter and channel lists from the open table, loads the settings file into m_cfg and
 * copies its texts onto the widgets through cfgTextToUi. While the form runs, uiStateUpdate keeps
 * visibility and enabling in step with the FD support flag, the protocol and the custom-timing
 * box, and the calculator and filter editor write their results into m_cfg. OK checks the choices,
 * copies them back into m_cfg through uiToCfgText and saves; devCfgGet then turns the widgets and
 * m_cfg into a QUserFd2Cfg. m_cfg holds settings as text: list positions as decimal text and flags
 * as "0" or "1".
 */
#include "devtools/QUserDlgFd2Set.h"

#include "core/QUserFileSave.h"
#include "widgets/QUserHeldFileAsk.h"
#include "devtools/QUserDlgFdBaudCalculator.h"
#include "devtools/QUserDlgFliterSet.h"
#include "devtools/QUserDlgParts.h"
#include "widgets/QUserMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

class Ui_QUserDlgFd2Set
{
public:
    QVBoxLayout *verticalLayout;
    QLabel *label, *label_3, *label_workProcotol, *label_iso, *label_8, *label_aBaud, *label_dBaud;
    QComboBox *comboBox_devIndex, *comboBox_chIndex, *comboBox_workProcotol, *comboBox_iso;
    QComboBox *comboBox_workMode, *comboBox_aBaud, *comboBox_dBaud;
    QCheckBox *checkBox_allChannel, *checkBox_self, *checkBox_filterEnable;
    QLineEdit *lineEdit_selfPara, *lineEdit_fliterNum;
    QPushButton *pushButton_cal, *pushButton_fliterSet, *pushButton_ok, *pushButton_cancel;

    template <class T> static T *named(T *w, const char *name)
    {
        w->setObjectName(name);
        return w;
    }
    static QFrame *hline(QWidget *w, const char *name)
    {
        auto *f = named(new QFrame(w), name);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    }
    // With rightAlign, a leading stretch pushes the row's widgets to the right edge. Combo boxes
    // and line edits get stretch factor 1 and everything else 0, so extra width goes to the fields
    // while labels, check boxes and buttons keep their natural size.
    static QHBoxLayout *row(const char *name, std::initializer_list<QWidget *> ws, bool rightAlign = false)
    {
        auto *h = new QHBoxLayout;
        h->setObjectName(name);
        if (rightAlign)
            h->addStretch();
        for (QWidget *x : ws)
            h->addWidget(x, qobject_cast<QComboBox *>(x) || qobject_cast<QLineEdit *>(x) ? 1 : 0);
        return h;
    }

    void setupUi(QWidget *w)
    {
        w->setObjectName("QUserDlgFd2Set");
        w->resize(529, 286);
        w->setWindowTitle("Form");
        verticalLayout = new QVBoxLayout(w);
        verticalLayout->setObjectName("verticalLayout");

        label = named(new QLabel(QObject::tr("设备索引:"), w), "label");
        comboBox_devIndex = named(new QComboBox(w), "comboBox_devIndex");
        // Placeholder entries: dlgInit clears both lists and refills them from the open table.
        comboBox_devIndex->addItems({"0", "1"});
        label_3 = named(new QLabel(QObject::tr("通道索引:"), w), "label_3");
        comboBox_chIndex = named(new QComboBox(w), "comboBox_chIndex");
        comboBox_chIndex->addItems({"0", "1"});
        checkBox_allChannel = named(new QCheckBox(QObject::tr("打开所有通道"), w), "checkBox_allChannel");
        label_workProcotol = named(new QLabel(QObject::tr("工作协议:"), w), "label_workProcotol");
        comboBox_workProcotol = named(new QComboBox(w), "comboBox_workProcotol");
        // Index 0 is CAN and 1 is CAN FD; uiStateUpdate, uiToCfgText and devCfgGet read the index,
        // not the text.
        comboBox_workProcotol->addItems({"CAN", "CANFD"});
        label_iso = named(new QLabel(QObject::tr("CANFD标准:"), w), "label_iso");
        comboBox_iso = named(new QComboBox(w), "comboBox_iso");
        comboBox_iso->addItems({"NON-ISO", "CANFD-ISO"});
        label_8 = named(new QLabel(QObject::tr("工作模式:"), w), "label_8");
        comboBox_workMode = named(new QComboBox(w), "comboBox_workMode");
        comboBox_workMode->addItems({QObject::tr("正常模式"), QObject::tr("只听模式")});
        label_aBaud = named(new QLabel(QObject::tr("仲裁域波特率:"), w), "label_aBaud");
        comboBox_aBaud = named(new QComboBox(w), "comboBox_aBaud");
        label_dBaud = named(new QLabel(QObject::tr("数据域波特率:"), w), "label_dBaud");
        comboBox_dBaud = named(new QComboBox(w), "comboBox_dBaud");
        checkBox_self = named(new QCheckBox(QObject::tr("自定义波特率(可选项)"), w), "checkBox_self");
        lineEdit_selfPara = named(new QLineEdit(w), "lineEdit_selfPara");
        // Sample text only: cfgTextToUi replaces it with the stored custom timing text.
        lineEdit_selfPara->setText("1.0Mbps(80%),5.0Mbps(75%),(60,02C00002,00800001)");
        pushButton_cal = named(new QPushButton(QObject::tr("波特率计算器"), w), "pushButton_cal");
        checkBox_filterEnable = named(new QCheckBox(QObject::tr("开启滤波(可选项)"), w), "checkBox_filterEnable");
        lineEdit_fliterNum = named(new QLineEdit(w), "lineEdit_fliterNum");
        // Replaced by uiStateUpdate with the real rule count.
        lineEdit_fliterNum->setText(QObject::tr("当前滤波规则数量:1条"));
        pushButton_fliterSet = named(new QPushButton(QObject::tr("滤波配置"), w), "pushButton_fliterSet");
        pushButton_ok = named(new QPushButton(QObject::tr("确定"), w), "pushButton_ok");
        pushButton_cancel = named(new QPushButton(QObject::tr("取消"), w), "pushButton_cancel");

        verticalLayout->addLayout(row("horizontalLayout", {label, comboBox_devIndex, label_3, comboBox_chIndex}));
        verticalLayout->addLayout(row("horizontalLayout_7", {checkBox_allChannel}, true));
        verticalLayout->addWidget(hline(w, "line"));
        verticalLayout->addLayout(
            row("horizontalLayout_3", {label_workProcotol, comboBox_workProcotol, label_iso, comboBox_iso}));
        verticalLayout->addLayout(row("horizontalLayout_5", {label_8, comboBox_workMode}));
        verticalLayout->addWidget(hline(w, "line_2"));
        verticalLayout->addLayout(row("horizontalLayout_4", {label_aBaud, comboBox_aBaud, label_dBaud, comboBox_dBaud}));
        verticalLayout->addWidget(hline(w, "line_3"));
        verticalLayout->addLayout(row("horizontalLayout_6", {checkBox_self}));
        verticalLayout->addLayout(row("horizontalLayout_8", {lineEdit_selfPara, pushButton_cal}));
        verticalLayout->addWidget(checkBox_filterEnable);
        verticalLayout->addLayout(row("horizontalLayout_9", {lineEdit_fliterNum, pushButton_fliterSet}));
        verticalLayout->addStretch();
        // The stretch before this row keeps the other rows packed at the top, and rightAlign puts
        // OK and Cancel at the right.
        auto *buttons = row("horizontalLayout_2", {pushButton_ok, pushButton_cancel}, true);
        verticalLayout->addLayout(buttons);
    }
};

// Decimal list position from a settings text: not a number counts as 0;
// negative or past the end selects the first entry.
static int listPos(const QString &text, int count)
{
    const int v = text.toInt();
    return (v < 0 || v >= count) ? 0 : v;
}

// The rate lists are filled from the constructor defaults so the form works before dlgInit; the
// protocol is then set to CAN FD and uiStateUpdate applies it. The combo box slots hang on
// activated, which fires only on the user's choice, so the setCurrentIndex calls here and in
// cfgTextToUi do not run them. The check boxes' stateChanged does fire on setChecked.
QUserDlgFd2Set::QUserDlgFd2Set(QWidget *parent) : QWidget(parent), ui(new Ui_QUserDlgFd2Set)
{
    ui->setupUi(this);
    m_cfg.constructorDefaults();
    rateListsFill();
    // Display only; uiStateUpdate writes it.
    ui->lineEdit_fliterNum->setReadOnly(true);

    connect(ui->pushButton_ok, &QPushButton::clicked, this, &QUserDlgFd2Set::slotOkExit);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &QUserDlgFd2Set::slotCancelExit);
    connect(ui->pushButton_cal, &QPushButton::clicked, this, &QUserDlgFd2Set::slotBaudCal);
    connect(ui->pushButton_fliterSet, &QPushButton::clicked, this, &QUserDlgFd2Set::slotFliterSet);
    connect(ui->comboBox_devIndex, QOverload<int>::of(&QComboBox::activated), this,
            &QUserDlgFd2Set::slotsComboxDevIndexChanged);
    connect(ui->comboBox_workProcotol, QOverload<int>::of(&QComboBox::activated), this,
            &QUserDlgFd2Set::slotsComboxWorkProChanged);
    connect(ui->comboBox_aBaud, QOverload<int>::of(&QComboBox::activated), this,
            &QUserDlgFd2Set::slotsComboxAbaudChanged);
    connect(ui->comboBox_dBaud, QOverload<int>::of(&QComboBox::activated), this,
            &QUserDlgFd2Set::slotsComboxDbaudChanged);
    connect(ui->checkBox_self, &QCheckBox::stateChanged, this, &QUserDlgFd2Set::slotsCheckboxSelfBaudStateChange);
    connect(ui->checkBox_filterEnable, &QCheckBox::stateChanged, this,
            &QUserDlgFd2Set::slotsCheckboxFliterEnStateChange);

    ui->comboBox_workProcotol->setCurrentIndex(1);
    uiStateUpdate();
}

QUserDlgFd2Set::~QUserDlgFd2Set()
{
    m_frame.release();
    delete ui;
}

// Stores the flag as the text "1" or "0" that uiStateUpdate and cfgTextToUi compare against. It
// refreshes no widget itself, so it takes effect at the next dlgInit or uiStateUpdate. Always
// returns 1.
int QUserDlgFd2Set::fdSupportSet(bool support)
{
    m_cfg.fdSupport = support ? "1" : "0";
    return 1;
}

// The arbitration list does not depend on the clock, but the data list is built for
// m_cfg.modelClock, so it is refilled wherever that clock may have changed (cfgTextToUi after
// dlgInit). Clearing drops the selection, so callers set the positions afterwards.
void QUserDlgFd2Set::rateListsFill()
{
    ui->comboBox_aBaud->clear();
    ui->comboBox_aBaud->addItems(QUserFd2Settings::arbListTexts());
    ui->comboBox_dBaud->clear();
    ui->comboBox_dBaud->addItems(QUserFd2Settings::dataListTexts(m_cfg.modelClock));
}

void QUserDlgFd2Set::dlgInit(const QString &devName, const QString &title,
                             const QVector<QVector<bool>> &openTable)
{
    // Order matters: model defaults come before the file load, and the adapter list is built
    // before cfgTextToUi, whose findText looks the stored adapter number up in that list.
    m_cfg.modelDefaultsSet(devName);
    m_frame.make(":/res/gear.png", title);
    m_openTable = openTable;
    // Only adapters and channels that can be opened are offered: the
    // form's placeholder entries go even when nothing is free.
    ui->comboBox_devIndex->clear();
    ui->comboBox_chIndex->clear();
    devIndexListSet(0);
    m_cfg.cfgFileLoad();
    cfgTextToUi();
    uiStateUpdate();
}

// Rebuilds the adapter list from m_openTable; an adapter appears, by its number, when at least one
// of its channels is false (not open). pos is a position in the rebuilt list, not an adapter
// number. The channel list is refilled with the free channels of the adapter whose number the
// chosen entry shows. Example: {{true,true},{false,true}} gives adapters ["1"]; pos 0 picks "1"
// and channels ["0"]. A negative pos or an empty table changes nothing, and a pos past the rebuilt
// list leaves the channel list as it was.
void QUserDlgFd2Set::devIndexListSet(int pos)
{
    if (pos < 0 || m_openTable.isEmpty())
        return;
    ui->comboBox_devIndex->clear();
    for (int d = 0; d < m_openTable.size(); ++d)
        if (m_openTable[d].contains(false))
            ui->comboBox_devIndex->addItem(QString::number(d));
    if (pos >= ui->comboBox_devIndex->count())
        return;
    ui->comboBox_devIndex->setCurrentIndex(pos);
    ui->comboBox_chIndex->clear();
    const int dev = ui->comboBox_devIndex->currentText().toInt();
    if (dev >= 0 && dev < m_openTable.size())
        for (int c = 0; c < m_openTable[dev].size(); ++c)
            if (!m_openTable[dev][c])
                ui->comboBox_chIndex->addItem(QString::number(c));
}

void QUserDlgFd2Set::uiStateUpdate()
{
    // With FD support, the ISO and data-rate widgets show only while the protocol is past CAN
    // (index 0), and the first rate is labelled as the arbitration rate. Without FD support, the
    // protocol, ISO and data-rate widgets all hide and the single rate gets a plain label.
    if (m_cfg.fdSupport == QLatin1String("1")) {
        const bool fd = ui->comboBox_workProcotol->currentIndex() != 0;
        for (QWidget *w : {static_cast<QWidget *>(ui->label_iso), static_cast<QWidget *>(ui->comboBox_iso),
                           static_cast<QWidget *>(ui->label_dBaud), static_cast<QWidget *>(ui->comboBox_dBaud)})
            w->setVisible(fd);
        ui->label_workProcotol->setVisible(true);
        ui->comboBox_workProcotol->setVisible(true);
        ui->label_aBaud->setText(tr("仲裁域波特率:"));
    } else {
        for (QWidget *w : {static_cast<QWidget *>(ui->label_iso), static_cast<QWidget *>(ui->comboBox_iso),
                           static_cast<QWidget *>(ui->label_dBaud), static_cast<QWidget *>(ui->comboBox_dBaud),
                           static_cast<QWidget *>(ui->label_workProcotol),
                           static_cast<QWidget *>(ui->comboBox_workProcotol)})
            w->setVisible(false);
        ui->label_aBaud->setText(tr("波特率:"));
    }
    // Custom timing enables the text field and the calculator and disables both preset lists, so
    // while it is checked the lists have no effect.
    const bool self = ui->checkBox_self->isChecked();
    ui->lineEdit_selfPara->setEnabled(self);
    ui->pushButton_cal->setEnabled(self);
    ui->comboBox_aBaud->setEnabled(!self);
    ui->comboBox_dBaud->setEnabled(!self);
    // The count comes from m_cfg.rules, so it is current right after the filter editor returns;
    // cursor position 0 shows the start of the text.
    ui->lineEdit_fliterNum->setText(tr("当前过滤器规则数量:") + QString::number(m_cfg.rules.size()));
    ui->lineEdit_fliterNum->setCursorPosition(0);
}

void QUserDlgFd2Set::cfgTextToUi()
{
    // The stored adapter is matched by its number's text. When that adapter is no longer offered,
    // position 0 is used and the channel list follows that adapter. Example: stored "2" with the
    // list ["0","1"] selects "0".
    int devPos = ui->comboBox_devIndex->findText(m_cfg.devIndex);
    if (devPos < 0)
        devPos = 0;
    devIndexListSet(devPos);
    const int chPos = ui->comboBox_chIndex->findText(m_cfg.chIndex);
    ui->comboBox_chIndex->setCurrentIndex(chPos >= 0 ? chPos : 0);
    // Any text but "0", empty included, checks the box.
    ui->checkBox_allChannel->setChecked(m_cfg.allChannel != QLatin1String("0"));

    // Without FD support the protocol is forced to CAN, whatever the file holds.
    const int proto = m_cfg.fdSupport == QLatin1String("1") ? listPos(m_cfg.protocol, ui->comboBox_workProcotol->count()) : 0;
    ui->comboBox_workProcotol->setCurrentIndex(proto);
    ui->comboBox_iso->setCurrentIndex(listPos(m_cfg.iso, ui->comboBox_iso->count()));
    ui->comboBox_workMode->setCurrentIndex(listPos(m_cfg.workMode, ui->comboBox_workMode->count()));

    // Refilled before the rate positions are applied, since clearing a list resets its selection.
    rateListsFill();
    ui->comboBox_aBaud->setCurrentIndex(listPos(m_cfg.aBaud, ui->comboBox_aBaud->count()));
    ui->comboBox_dBaud->setCurrentIndex(listPos(m_cfg.dBaud, ui->comboBox_dBaud->count()));

    // Custom timing puts both preset lists on their last entry, the custom one. setChecked fires
    // stateChanged, which runs uiStateUpdate when the state actually changes.
    if (m_cfg.selfBaud == QLatin1String("0")) {
        ui->checkBox_self->setChecked(false);
    } else {
        ui->checkBox_self->setChecked(true);
        ui->comboBox_aBaud->setCurrentIndex(ui->comboBox_aBaud->count() - 1);
        ui->comboBox_dBaud->setCurrentIndex(ui->comboBox_dBaud->count() - 1);
    }
    ui->lineEdit_selfPara->setText(m_cfg.selfBaudText);
    // The field is narrower than its text (in English above all): it shows
    // the text from its start, not scrolled to its end.
    ui->lineEdit_selfPara->setCursorPosition(0);
    ui->checkBox_filterEnable->setChecked(m_cfg.fliterEnable != QLatin1String("0"));
}

void QUserDlgFd2Set::uiToCfgText()
{
    // The reverse of cfgTextToUi: positions become decimal text that listPos reads back, flags
    // become "1" or "0", and adapter and channel are kept as their numbers' text. The clock,
    // timing words and rules are not touched here; slotBaudCal and slotFliterSet write those into
    // m_cfg directly.
    m_cfg.devIndex = ui->comboBox_devIndex->currentText();
    m_cfg.chIndex = ui->comboBox_chIndex->currentText();
    m_cfg.allChannel = ui->checkBox_allChannel->isChecked() ? "1" : "0";
    m_cfg.selfBaud = ui->checkBox_self->isChecked() ? "1" : "0";
    m_cfg.fliterEnable = ui->checkBox_filterEnable->isChecked() ? "1" : "0";
    m_cfg.protocol = QString::number(ui->comboBox_workProcotol->currentIndex());
    m_cfg.iso = QString::number(ui->comboBox_iso->currentIndex());
    m_cfg.workMode = QString::number(ui->comboBox_workMode->currentIndex());
    m_cfg.aBaud = QString::number(ui->comboBox_aBaud->currentIndex());
    m_cfg.dBaud = QString::number(ui->comboBox_dBaud->currentIndex());
    m_cfg.selfBaudText = ui->lineEdit_selfPara->text();
}

int QUserDlgFd2Set::dialogExec()
{
    // When dlgInit has not run, a frame with an empty title is made so the form can still run; the
    // frame's exec result is returned as it is.
    if (!m_frame)
        m_frame.make(":/res/gear.png", QString());
    return m_frame.exec();
}

void QUserDlgFd2Set::slotOkExit()
{
    // The form stays open, with the user told why, when no channel is chosen or when custom timing
    // is on with a blank text. Otherwise the choices go into m_cfg and are saved, and the frame
    // closes with 1 even when the save failed.
    if (!dlgparts::channelChosen(this, ui->comboBox_devIndex, ui->comboBox_chIndex))
        return;
    if (ui->checkBox_self->isChecked() && ui->lineEdit_selfPara->text().trimmed().isEmpty()) {
        QUserMessageBox::msgError(this, tr("错误"), tr("自定义波特率参数不能为空!!!"));
        return;
    }
    uiToCfgText();
    cfgSaveTold();
    m_frame.done(1);
}

void QUserDlgFd2Set::cfgSaveTold()
{
    // The channel goes on with the settings shown; the user learns that the
    // next open will not find them. A file its load could not read whole is
    // replaced only when the user says so.
    if (!heldfile::mayReplace(this, m_cfg.filePath()))
        return;
    // A negative result means the save failed; saveError supplies the reason shown with the file's
    // path.
    if (m_cfg.cfgFileSave() < 0)
        QUserMessageBox::msgWarning(this, tr("错误"), QUserFileSave::failedSaveText(m_cfg.filePath(), m_cfg.saveError()));
}

void QUserDlgFd2Set::slotCancelExit()
{
    m_frame.done(0);
}

void QUserDlgFd2Set::slotBaudCal()
{
    // The calculator runs modally for this model. On 1 the result text fills the custom field, and
    // its clock and two timing words go into m_cfg, where devCfgGet reads them while custom timing
    // is checked. The box is not checked here, so the presets stay in force until the user checks
    // it.
    QUserDlgFdBaudCalculator cal;
    cal.devTypeSet(m_cfg.devName);
    if (cal.dialogExec() == 1) {
        ui->lineEdit_selfPara->setText(cal.resultTextGet());
        ui->lineEdit_selfPara->setCursorPosition(0);
        int clock = 0;
        uint32_t arb = 0, data = 0;
        cal.resultGet(clock, arb, data);
        m_cfg.clock = clock;
        m_cfg.selfArbWord = arb;
        m_cfg.selfDataWord = data;
    }
}

void QUserDlgFd2Set::slotFliterSet()
{
    // The editor works on a copy of the rules; m_cfg.rules changes only on 1. Accepting also
    // writes every current widget choice into m_cfg and saves the file at once, before OK or
    // Cancel, then refreshes the rule count.
    QUserDlgFliterSet editor;
    editor.dlgInit(tr("滤波设置"));
    editor.fliterRulesSet(m_cfg.rules);
    if (editor.dialogExec() == 1) {
        editor.fliterRulesGet(m_cfg.rules);
        uiToCfgText();
        cfgSaveTold();
        uiStateUpdate();
    }
}

void QUserDlgFd2Set::slotsComboxDevIndexChanged(int index)
{
    // index is the entry's position in the adapter list; the list is rebuilt, the same position is
    // selected and its free channels are listed.
    devIndexListSet(index);
    uiStateUpdate();
}

void QUserDlgFd2Set::slotsComboxWorkProChanged(int)
{
    uiStateUpdate();
}

void QUserDlgFd2Set::slotsComboxAbaudChanged(int index)
{
    // Choosing the last (custom) entry turns custom timing on, and the state change disables the
    // lists through uiStateUpdate. Choosing any other entry does not turn custom timing off.
    if (index == ui->comboBox_aBaud->count() - 1)
        ui->checkBox_self->setChecked(true);
}

void QUserDlgFd2Set::slotsComboxDbaudChanged(int index)
{
    if (index == ui->comboBox_dBaud->count() - 1)
        ui->checkBox_self->setChecked(true);
}

void QUserDlgFd2Set::slotsCheckboxSelfBaudStateChange(int)
{
    uiStateUpdate();
}

void QUserDlgFd2Set::slotsCheckboxFliterEnStateChange(int)
{
    uiStateUpdate();
}

int QUserDlgFd2Set::devCfgGet(QUserFd2Cfg *cfg)
{
    // Returns 0 for a null cfg and 1 otherwise. Adapter and channel are the numbers the lists
    // show, or 0 when a list is empty.
    if (!cfg)
        return 0;
    cfg->devIndex = ui->comboBox_devIndex->currentText().toInt();
    cfg->channel = ui->comboBox_chIndex->currentText().toInt();
    cfg->allChannels = ui->checkBox_allChannel->isChecked() ? 1 : 0;
    cfg->fdEnable = ui->comboBox_workProcotol->currentIndex() != 0 ? 1 : 0;
    cfg->isoStandard = ui->comboBox_iso->currentIndex() != 0 ? 1 : 0;
    cfg->mode = ui->comboBox_workMode->currentIndex();
    cfg->selfBaud = 0;
    if (!ui->checkBox_self->isChecked()) {
        // Presets are words of the model's own clock.
        cfg->clock = m_cfg.modelClock;
        const QVector<uint32_t> arb = QUserFd2Settings::arbWords(m_cfg.modelClock);
        const QVector<uint32_t> data = QUserFd2Settings::dataWords(m_cfg.modelClock);
        // A list left on its custom entry while custom timing is off names
        // no preset: the first (fastest) one stands in for it.
        const int a = ui->comboBox_aBaud->currentIndex();
        // An arbitration position outside the word list, such as -1 from an empty list, takes word
        // 0.
        cfg->arbTimingWord = arb.value(a >= 0 && a < arb.size() ? a : 0);
        // dataTimingWord is written only for CAN FD; for CAN it keeps whatever the caller put
        // there.
        if (cfg->fdEnable) {
            const int d = ui->comboBox_dBaud->currentIndex();
            // A data position is used only when it is below the last word. With 4 words, positions
            // 0 to 2 take their own word, while 3 or -1 take word 0.
            cfg->dataTimingWord = data.value(d >= 0 && d < data.size() - 1 ? d : 0);
        }
    } else {
        // Custom timing uses the calculator's clock and words rather than the model clock; the
        // text is trimmed the same way slotOkExit checked it.
        cfg->selfBaud = 1;
        cfg->clock = m_cfg.clock;
        cfg->selfBaudText = ui->lineEdit_selfPara->text().trimmed();
        cfg->arbTimingWord = m_cfg.selfArbWord;
        cfg->dataTimingWord = m_cfg.selfDataWord;
    }
    cfg->filterEnable = ui->checkBox_filterEnable->isChecked() ? 1 : 0;
    // The rules are copied whatever the filter box says.
    cfg->rules = m_cfg.rules;
    return 1;
}
