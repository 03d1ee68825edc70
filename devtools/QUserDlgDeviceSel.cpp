#include "devtools/QUserDlgDeviceSel.h"

#include "core/QUserAdapterModels.h"
#include "core/QUserSysCfg.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <limits>

class Ui_QUserDlgDeviceSel
{
public:
    QVBoxLayout *verticalLayout_2;

    void setupUi(QWidget *w)
    {
        w->setObjectName("QUserDlgDeviceSel");
        w->resize(400, 300);
        w->setWindowTitle("Form");
        verticalLayout_2 = new QVBoxLayout(w);
        verticalLayout_2->setObjectName("verticalLayout_2");
    }
};

namespace {
struct ClassInfo { const char *typeText; const char *icon; const char *key; };
const ClassInfo kClasses[] = {
    {"CAN/FD适配器", ":/res/devCan.png", "devCanFDSelIndex"},
    {"CAN/FD记录仪", ":/res/devRecord.png", "devRecordSelIndex"},
    {"LIN适配器", ":/res/devLin.png", "devLinSelIndex"},
};
} // namespace

QStringList QUserDlgDeviceSel::modelList(int devClass)
{
    // The models the table offers in this class, in its order; a model with
    // editions is listed by them (translated), any other by its name.
    QStringList list;
    for (const QUserAdapterModel &m : QUserAdapterModels::kModels) {
        if (m.selectClass != devClass)
            continue;
        if (!m.editions[0]) {
            list << QString::fromLatin1(m.name);
            continue;
        }
        for (const char *e : m.editions) {
            if (e)
                list << tr(e);
        }
    }
    return list;
}

QUserDlgDeviceSel::QUserDlgDeviceSel(QWidget *parent) : QWidget(parent), ui(new Ui_QUserDlgDeviceSel)
{
    ui->setupUi(this);
    configureLoad();
    devTypeSet(0);
    m_frame.make(":/res/devCan.png", tr("选择设备"));
}

QUserDlgDeviceSel::~QUserDlgDeviceSel()
{
    configureSave();
    m_frame.release();
    // Combo boxes and buttons not yet laid out have no parent.
    for (QWidget *w : {static_cast<QWidget *>(m_typeCombo.data()), static_cast<QWidget *>(m_modelCombo.data()),
                       static_cast<QWidget *>(m_ok.data()), static_cast<QWidget *>(m_cancel.data())})
        if (w && !w->parent())
            delete w;
    delete ui;
}

void QUserDlgDeviceSel::configureLoad()
{
    QUserSysCfg *cfg = QUserSysCfg::instance();
    // A model's place in its list; another value is told once.
    const int most = std::numeric_limits<int>::max();
    m_canPos = cfg->getIntBounded(QStringLiteral("devCanFDSelIndex"), 0, most, 0);
    m_linPos = cfg->getIntBounded(QStringLiteral("devLinSelIndex"), 0, most, 0);
    m_recordPos = cfg->getIntBounded(QStringLiteral("devRecordSelIndex"), 0, most, 0);
}

void QUserDlgDeviceSel::configureSave()
{
    const int pos = m_modelCombo ? m_modelCombo->currentIndex() : -1;
    int *shown = m_class == 0 ? &m_canPos : m_class == 1 ? &m_recordPos : m_class == 2 ? &m_linPos : nullptr;
    if (shown && m_class <= 2) {
        // A model other than the one the list showed is the user's pick too.
        m_picks.pickIf(pos != m_shownPos, QString::fromLatin1(kClasses[m_class].key));
        *shown = pos;
    }
    // Only the classes whose model the user picked: the others show what
    // this instance read, and another instance may have stored its own.
    m_picks.hold();
    m_picks.setInt(QStringLiteral("devCanFDSelIndex"), m_canPos);
    m_picks.setInt(QStringLiteral("devLinSelIndex"), m_linPos);
    m_picks.setInt(QStringLiteral("devRecordSelIndex"), m_recordPos);
    m_picks.release();
}

int QUserDlgDeviceSel::devTypeSet(uint8_t devClass)
{
    m_class = devClass;
    if (devClass > 2)
        return -1;
    const ClassInfo &info = kClasses[devClass];
    if (m_frame)
        m_frame->iconSet(info.icon);
    if (!m_typeCombo) {
        m_typeCombo = new QComboBox;
        m_typeCombo->setObjectName("comboBox_type");
        m_typeCombo->setInsertPolicy(QComboBox::InsertAtCurrent);
        m_typeCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        m_typeCombo->setEnabled(false);
    }
    if (!m_modelCombo) {
        m_modelCombo = new QComboBox;
        m_modelCombo->setObjectName("comboBox_model");
        m_modelCombo->setInsertPolicy(QComboBox::InsertAtCurrent);
        m_modelCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        connect(m_modelCombo, QOverload<int>::of(&QComboBox::activated), this, [this] {
            if (m_class <= 2)
                m_picks.pick(QString::fromLatin1(kClasses[m_class].key));
        });
    }
    m_typeCombo->clear();
    m_modelCombo->clear();
    m_typeCombo->addItem(QIcon(info.icon), tr(info.typeText));
    m_modelCombo->addItems(modelList(devClass));
    combosFit();
    const int pos = devClass == 0 ? m_canPos : devClass == 1 ? m_recordPos : m_linPos;
    m_modelCombo->setCurrentIndex(pos < m_modelCombo->count() ? pos : -1);
    m_shownPos = m_modelCombo->currentIndex();
    return 0;
}

void QUserDlgDeviceSel::combosFit()
{
    // At least 150 pixels, and as wide as the longest entry with its icon
    // (a translated class name is longer than the Chinese one): the dialog
    // grows with them rather than cutting them.
    for (QComboBox *c : {m_typeCombo.data(), m_modelCombo.data()}) {
        if (!c)
            continue;
        c->ensurePolished();
        c->setMinimumWidth(qMax(150, c->sizeHint().width()));
    }
}

int QUserDlgDeviceSel::dialogExec()
{
    if (!m_typeCombo)
        devTypeSet(0);
    if (!m_ok) {
        m_ok = new QPushButton(tr("确定"));
        m_ok->setObjectName("pushButton_ok");
        m_cancel = new QPushButton(tr("取消"));
        m_cancel->setObjectName("pushButton_cancel");
        connect(m_ok, &QPushButton::clicked, this, &QUserDlgDeviceSel::slotOkExit);
        connect(m_cancel, &QPushButton::clicked, this, &QUserDlgDeviceSel::slotCancelExit);
    }
    auto *outer = new QHBoxLayout;
    auto *rows = new QVBoxLayout;
    auto *r1 = new QHBoxLayout;
    r1->addWidget(new QLabel(tr("设备类型:")));
    r1->addWidget(m_typeCombo);
    r1->addStretch();
    auto *r2 = new QHBoxLayout;
    r2->addWidget(new QLabel(tr("设备型号:")));
    r2->addWidget(m_modelCombo);
    r2->addStretch();
    auto *r3 = new QHBoxLayout;
    r3->addWidget(m_ok);
    r3->addWidget(m_cancel);
    rows->addLayout(r1);
    rows->addLayout(r2);
    rows->addLayout(r3);
    outer->addLayout(rows);

    QScreen *screen = QApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1600, 1200);
    const int w = avail.width() / 8, h = avail.height() / 8;
    resize(w, h);
    m_frame->setContentLayout(outer, w, h);
    // Laid into the frame, the lists take its font.
    combosFit();
    return m_frame->dlgExec();
}

void QUserDlgDeviceSel::slotOkExit()
{
    m_frame.done(1);
    m_model = m_modelCombo ? m_modelCombo->currentText() : QString();
}

void QUserDlgDeviceSel::slotCancelExit()
{
    m_frame.done(0);
    m_model.clear();
}
