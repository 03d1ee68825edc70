/*
 * A form for the classic channel settings, held inside a frame dialog by Usbcan2CfgDialog. cfgSet
 * loads the type's file and builds the adapter and channel lists from the usage table, where each
 * adapter has one byte per channel and 0 means the channel is free. dialogExec runs the frame. OK
 * checks the fields, copies the widgets into m_cfg, saves the file and closes the frame with 1.
 * cfgGet later turns the widgets into the numeric settings used to open the channel.
 */
#include "devtools/uiDlgUsbcan2Cfg.h"

#include "core/QUserAdapterModels.h"
#include "core/QUserFileSave.h"
#include "devtools/QUserDlgParts.h"
#include "devtools/QUserIdText.h"
#include "widgets/QUserHeldFileAsk.h"
#include "widgets/QUserMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the widgets in code. Each widget gets an object name, so findChild can locate it.
class Ui_uiDlgUsbcan2Cfg
{
public:
    QComboBox *comboBox_devIndex, *comboBox_chIndex, *comboBox_baud, *comboBox_fliterMode, *comboBox_workMode;
    QCheckBox *checkBox_allChannel, *checkBox_selfBaud;
    QLineEdit *lineEdit_btr0, *lineEdit_btr1, *lineEdit_accCode, *lineEdit_maskCode;
    QPushButton *pushButton_ok, *pushButton_cancel;

    template <class T> static T *named(T *w, const char *name)
    {
        w->setObjectName(name);
        return w;
    }
    static QFrame *hline(QWidget *w)
    {
        auto *f = new QFrame(w);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    }

    // Every widget is parented to w, so Qt deletes them all with the form. The 0-9 adapter list
    // and the 0-1 channel list are replaced by devListUpdate once a usage table is given.
    void setupUi(QWidget *w)
    {
        w->setObjectName("uiDlgUsbcan2Cfg");
        w->resize(529, 242);
        w->setWindowTitle("Form");
        auto *v = new QVBoxLayout(w);
        auto *g1 = new QGridLayout;
        comboBox_devIndex = named(new QComboBox(w), "comboBox_devIndex");
        for (int i = 0; i < 10; ++i)
            comboBox_devIndex->addItem(QString::number(i));
        comboBox_chIndex = named(new QComboBox(w), "comboBox_chIndex");
        comboBox_chIndex->addItems({"0", "1"});
        checkBox_allChannel = named(new QCheckBox(QObject::tr("同时打开全部CAN通道"), w), "checkBox_allChannel");
        g1->addWidget(new QLabel(QObject::tr("设备索引:"), w), 0, 0);
        g1->addWidget(comboBox_devIndex, 0, 1);
        g1->addWidget(new QLabel(QObject::tr("通道号:"), w), 0, 2);
        g1->addWidget(comboBox_chIndex, 0, 3);
        g1->addWidget(checkBox_allChannel, 0, 4);
        v->addLayout(g1);
        v->addWidget(hline(w));

        auto *g2 = new QGridLayout;
        comboBox_baud = named(new QComboBox(w), "comboBox_baud");
        lineEdit_btr0 = named(new QLineEdit(w), "lineEdit_btr0");
        checkBox_selfBaud = named(new QCheckBox(QObject::tr("自定义波特率"), w), "checkBox_selfBaud");
        lineEdit_btr1 = named(new QLineEdit(w), "lineEdit_btr1");
        g2->addWidget(new QLabel(QObject::tr("波 特 率:"), w), 0, 0);
        g2->addWidget(comboBox_baud, 0, 1);
        g2->addWidget(new QLabel(QObject::tr("定时器0(TIME0):0x"), w), 0, 2);
        g2->addWidget(lineEdit_btr0, 0, 3);
        g2->addWidget(checkBox_selfBaud, 1, 1);
        g2->addWidget(new QLabel(QObject::tr("定时器1(TIME1):0x"), w), 1, 2);
        g2->addWidget(lineEdit_btr1, 1, 3);
        v->addLayout(g2);
        v->addWidget(hline(w));

        auto *g3 = new QGridLayout;
        comboBox_fliterMode = named(new QComboBox(w), "comboBox_fliterMode");
        // Positions matter: 0 is dual filter and 1 is single filter. These positions are what the
        // file stores, as are those of the work-mode list.
        comboBox_fliterMode->addItems({QObject::tr("双滤波模式"), QObject::tr("单滤波模式")});
        lineEdit_accCode = named(new QLineEdit("00000000", w), "lineEdit_accCode");
        comboBox_workMode = named(new QComboBox(w), "comboBox_workMode");
        comboBox_workMode->addItems({QObject::tr("正常"), QObject::tr("只听")});
        lineEdit_maskCode = named(new QLineEdit("FFFFFFFF", w), "lineEdit_maskCode");
        g3->addWidget(new QLabel(QObject::tr("滤波模式:"), w), 0, 0);
        g3->addWidget(comboBox_fliterMode, 0, 1);
        g3->addWidget(new QLabel(QObject::tr("验收码:0x"), w), 0, 2);
        g3->addWidget(lineEdit_accCode, 0, 3);
        g3->addWidget(new QLabel(QObject::tr("工作模式:"), w), 1, 0);
        g3->addWidget(comboBox_workMode, 1, 1);
        g3->addWidget(new QLabel(QObject::tr("屏蔽码:0x"), w), 1, 2);
        g3->addWidget(lineEdit_maskCode, 1, 3);
        v->addLayout(g3);
        v->addWidget(hline(w));

        auto *b = new QHBoxLayout;
        pushButton_ok = named(new QPushButton(QObject::tr("确定"), w), "pushButton_ok");
        pushButton_cancel = named(new QPushButton(QObject::tr("取消"), w), "pushButton_cancel");
        b->addStretch();
        b->addWidget(pushButton_ok);
        b->addWidget(pushButton_cancel);
        v->addLayout(b);
    }
};

uiDlgUsbcan2Cfg::uiDlgUsbcan2Cfg(QWidget *parent) : QWidget(parent), ui(new Ui_uiDlgUsbcan2Cfg)
{
    // The widgets must exist before uiInit fills and wires them.
    ui->setupUi(this);
    uiInit();
}

uiDlgUsbcan2Cfg::~uiDlgUsbcan2Cfg()
{
    // Only the Ui holder is deleted here; its widgets belong to the form.
    delete ui;
}

void uiDlgUsbcan2Cfg::uiInit()
{
    m_baudTable = QUserUsbcan2Settings::baudTable();
    ui->comboBox_baud->clear();
    ui->comboBox_baud->addItems(QUserUsbcan2Settings::sortedBaudNames(m_baudTable));
    // Position 2 of the descending list is "500kbps", which matches the "00"/"1C" texts set below.
    ui->comboBox_baud->setCurrentIndex(2);
    ui->comboBox_fliterMode->setCurrentIndex(1);
    ui->comboBox_workMode->setCurrentIndex(0);
    ui->lineEdit_btr0->setEnabled(false);
    ui->lineEdit_btr1->setEnabled(false);
    ui->lineEdit_btr0->setText("00");
    ui->lineEdit_btr1->setText("1C");

    connect(ui->pushButton_ok, &QPushButton::clicked, this, &uiDlgUsbcan2Cfg::okExit);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &uiDlgUsbcan2Cfg::cancelExit);
    // activated fires only on user choice. Setting positions from code in cfgToUi therefore never
    // refills the timing texts from the table.
    connect(ui->comboBox_devIndex, QOverload<int>::of(&QComboBox::activated), this,
            &uiDlgUsbcan2Cfg::slotsComboxDevIndexChanged);
    connect(ui->comboBox_baud, QOverload<int>::of(&QComboBox::activated), this,
            &uiDlgUsbcan2Cfg::slotsComboxBaudIndexChanged);
    // stateChanged fires only when the state really changes, which is why cfgToUi also calls the
    // slot directly.
    connect(ui->checkBox_selfBaud, &QCheckBox::stateChanged, this,
            &uiDlgUsbcan2Cfg::slotsCheckboxSelfBaudStateChange);
}

void uiDlgUsbcan2Cfg::devSet(const QString &name, const QVector<QByteArray> &usage)
{
    m_cfg.devName = name;
    m_usage = usage;
    // A failed load leaves m_cfg at its defaults, and those are shown.
    m_cfg.cfgLoad();
    // Only adapters and channels that can be opened are offered.
    ui->comboBox_devIndex->clear();
    ui->comboBox_chIndex->clear();
    devListUpdate(0);
    cfgToUi();
}

// pos is a position in the filtered adapter list, not an adapter number. For example, usage
// {"\1\0", "\1\1", "\0\0"} lists adapters 0 and 2, and pos 1 selects adapter 2 with channels 0 and
// 1.
void uiDlgUsbcan2Cfg::devListUpdate(int pos)
{
    if (pos < 0 || m_usage.isEmpty())
        return;
    ui->comboBox_devIndex->clear();
    for (int d = 0; d < m_usage.size(); ++d)
        if (m_usage[d].indexOf(char(0)) >= 0)
            ui->comboBox_devIndex->addItem(QString::number(d));
    // When pos is beyond the rebuilt list, the channel list is left unchanged.
    if (pos >= ui->comboBox_devIndex->count())
        return;
    ui->comboBox_devIndex->setCurrentIndex(pos);
    // The channels are those of the adapter now selected: a list left from
    // another adapter would offer a channel that is open, or that it lacks.
    ui->comboBox_chIndex->clear();
    // The adapter number comes back from the shown text, because filtering makes positions differ
    // from numbers.
    const int d = ui->comboBox_devIndex->currentText().toInt();
    if (d >= 0 && d < m_usage.size())
        for (int c = 0; c < m_usage[d].size(); ++c)
            if (m_usage[d].at(c) == char(0))
                ui->comboBox_chIndex->addItem(QString::number(c));
}

static int posOrFirst(int pos, int count)
{
    // Negative or too large positions become 0. A saved filter mode of "7" with two entries shows
    // the first entry.
    return (pos >= 0 && pos < count) ? pos : 0;
}

void uiDlgUsbcan2Cfg::cfgToUi()
{
    // The saved adapter may now be busy or absent; the first listed adapter is used instead.
    int devPos = ui->comboBox_devIndex->findText(m_cfg.devIndex);
    if (devPos < 0)
        devPos = 0;
    // The channel list must be the selected adapter's own: a list left from
    // the first adapter could offer a channel that is open on this one.
    devListUpdate(devPos);
    const int chPos = ui->comboBox_chIndex->findText(m_cfg.channel);
    ui->comboBox_chIndex->setCurrentIndex(chPos >= 0 ? chPos : 0);
    // Any text other than "0" counts as checked.
    ui->checkBox_allChannel->setChecked(m_cfg.allChannels != QLatin1String("0"));
    ui->comboBox_baud->setCurrentIndex(posOrFirst(m_cfg.baudIndex.toInt(), ui->comboBox_baud->count()));
    ui->checkBox_selfBaud->setChecked(m_cfg.selfBaud != QLatin1String("0"));
    // The enable state is set before the texts. The saved timing texts are shown as they are, not
    // taken from the table for the saved rate.
    slotsCheckboxSelfBaudStateChange(ui->checkBox_selfBaud->isChecked() ? 2 : 0);
    ui->lineEdit_btr0->setText(m_cfg.timing0);
    ui->lineEdit_btr1->setText(m_cfg.timing1);
    ui->comboBox_fliterMode->setCurrentIndex(posOrFirst(m_cfg.filterMode.toInt(), ui->comboBox_fliterMode->count()));
    ui->comboBox_workMode->setCurrentIndex(posOrFirst(m_cfg.workMode.toInt(), ui->comboBox_workMode->count()));
    ui->lineEdit_accCode->setText(m_cfg.accCode);
    ui->lineEdit_maskCode->setText(m_cfg.accMask);
}

void uiDlgUsbcan2Cfg::cfgFromUi()
{
    // Positions are stored as numbers. The lists are empty when no channel is free, and then both
    // texts are empty.
    m_cfg.devIndex = ui->comboBox_devIndex->currentText();
    m_cfg.channel = ui->comboBox_chIndex->currentText();
    m_cfg.allChannels = ui->checkBox_allChannel->isChecked() ? "1" : "0";
    m_cfg.selfBaud = ui->checkBox_selfBaud->isChecked() ? "1" : "0";
    m_cfg.baudIndex = QString::number(ui->comboBox_baud->currentIndex());
    m_cfg.filterMode = QString::number(ui->comboBox_fliterMode->currentIndex());
    m_cfg.workMode = QString::number(ui->comboBox_workMode->currentIndex());
    // Timing texts are kept as typed, while code and mask are trimmed to match line().
    m_cfg.timing0 = ui->lineEdit_btr0->text();
    m_cfg.timing1 = ui->lineEdit_btr1->text();
    m_cfg.accCode = ui->lineEdit_accCode->text().trimmed();
    m_cfg.accMask = ui->lineEdit_maskCode->text().trimmed();
}

// A timing byte is 1-2 hexadecimal digits, the code and the mask 1-8; any
// other text would reach the adapter as 0 (an invalid timing).
// Unchecked, a field that is not hexadecimal or too long would reach the
// adapter as 0 or cut, without a word to the user.
bool uiDlgUsbcan2Cfg::fieldsCheck()
{
    struct Field { QLineEdit *edit; int digits; QString what; };
    const Field fields[] = {
        {ui->lineEdit_btr0, 2, tr("定时器0(TIME0)")},
        {ui->lineEdit_btr1, 2, tr("定时器1(TIME1)")},
        {ui->lineEdit_accCode, 8, tr("验收码")},
        {ui->lineEdit_maskCode, 8, tr("屏蔽码")},
    };
    // Fields are checked whether enabled or not, in table order. The first bad one gets the only
    // box; for example, "1C3" in TIME0 has 3 digits and is refused.
    for (const Field &f : fields) {
        uint32_t v = 0;
        if (!devtext::hexFieldParse(f.edit->text(), 1, f.digits, &v)) {
            QUserMessageBox::msgError(this, tr("错误"),
                                      f.what + tr("参数错误,请输入1-%1位十六进制数!!!").arg(f.digits));
            return false;
        }
    }
    return true;
}

void uiDlgUsbcan2Cfg::okExit()
{
    if (!dlgparts::channelChosen(this, ui->comboBox_devIndex, ui->comboBox_chIndex))
        return;
    // Checking comes before cfgFromUi, so a refused OK leaves m_cfg as it was loaded.
    if (!fieldsCheck())
        return;
    cfgFromUi();
    // The channel opens with the settings shown either way; a failed save
    // is told, or the next open would silently start from the old file.
    QString why;
    // If mayReplace declines, the save is skipped without a box from this code.
    if (heldfile::mayReplace(this, m_cfg.cfgFileName()) && !m_cfg.cfgSave(&why))
        QUserMessageBox::msgWarning(this, tr("错误"), QUserFileSave::failedSaveText(m_cfg.cfgFileName(), why));
    if (m_frame)
        m_frame->dlgDone(1);
}

void uiDlgUsbcan2Cfg::cancelExit()
{
    // Cancel leaves m_cfg and the file untouched; the widgets keep whatever was typed.
    if (m_frame)
        m_frame->dlgDone(0);
}

void uiDlgUsbcan2Cfg::slotsComboxDevIndexChanged(int index)
{
    // The adapter list is rebuilt in the same order, so the activated position still selects the
    // chosen adapter.
    devListUpdate(index);
}

void uiDlgUsbcan2Cfg::slotsComboxBaudIndexChanged(int)
{
    // The names come from the same table, so a preset shown in the list is always found.
    const auto it = m_baudTable.constFind(ui->comboBox_baud->currentText());
    if (it != m_baudTable.constEnd()) {
        ui->lineEdit_btr0->setText(it->timing0);
        ui->lineEdit_btr1->setText(it->timing1);
    }
    ui->lineEdit_btr0->setEnabled(false);
    ui->lineEdit_btr1->setEnabled(false);
}

void uiDlgUsbcan2Cfg::slotsCheckboxSelfBaudStateChange(int state)
{
    // Only state 0 (unchecked) disables the two timing edits.
    ui->lineEdit_btr0->setEnabled(state != 0);
    ui->lineEdit_btr1->setEnabled(state != 0);
}

void uiDlgUsbcan2Cfg::cfgRead(QUserUsbcan2Cfg *cfg)
{
    // A null target is ignored.
    if (!cfg)
        return;
    uint32_t v = 0;
    cfg->devIndex = ui->comboBox_devIndex->currentText().toInt();
    cfg->channel = ui->comboBox_chIndex->currentText().toInt();
    cfg->allChannels = ui->checkBox_allChannel->isChecked() ? 1 : 0;
    // A text that does not parse becomes 0. After an accepted OK, fieldsCheck has already refused
    // such texts.
    cfg->timing0 = devtext::hexFieldParse(ui->lineEdit_btr0->text(), 1, 2, &v) ? int32_t(v) : 0;
    cfg->timing1 = devtext::hexFieldParse(ui->lineEdit_btr1->text(), 1, 2, &v) ? int32_t(v) : 0;
    cfg->filter = ui->comboBox_fliterMode->currentIndex();
    cfg->accCode = devtext::hexFieldParse(ui->lineEdit_accCode->text(), 1, 8, &v) ? v : 0;
    cfg->accMask = devtext::hexFieldParse(ui->lineEdit_maskCode->text(), 1, 8, &v) ? v : 0;
    cfg->mode = ui->comboBox_workMode->currentIndex();
    // The clock comes from the model table by type name, not from the widgets.
    cfg->clock = QUserAdapterModels::classicDevice(m_cfg.devName).clockMHz; // 16 MHz
}

// The form is created without a parent. This object owns both the form and the frame until the
// destructor.
Usbcan2CfgDialog::Usbcan2CfgDialog(const QString &title)
    : m_form(new uiDlgUsbcan2Cfg(nullptr)),
      m_frame(new Dialog(":/res/gear.png", QString(), title, 19))
{
}

Usbcan2CfgDialog::~Usbcan2CfgDialog()
{
    // The form lies inside the frame once it has run: take it out first so
    // that each is deleted exactly once.
    if (m_form && m_frame && m_frame->isAncestorOf(m_form))
        m_form->setParent(nullptr);
    delete m_form;
    delete m_frame;
}

void Usbcan2CfgDialog::cfgSet(const QString &name, const QVector<QByteArray> &usage)
{
    if (m_form)
        m_form->devSet(name, usage);
}

int Usbcan2CfgDialog::dialogExec()
{
    if (!m_form)
        return 0;
    // The form must know its frame before the run, so that OK and cancel can end it.
    m_form->dlgSet(m_frame);
    return m_frame->execContent(m_form);
}

void Usbcan2CfgDialog::cfgGet(QUserUsbcan2Cfg *cfg)
{
    // With no form the target is left unchanged.
    if (m_form)
        m_form->cfgRead(cfg);
}
