/*
 * Builds the body of a message box: an icon label and a wrapping text label above a row of
 * buttons, in one of three button sets chosen by the constructor. Clicks report a result through
 * dlgDone to the Dialog given to setParentDlg, and do nothing until one is set. msgSet sizes the
 * text label and passes the icon path to that frame as well, so setParentDlg must come before
 * msgSet for the frame to get the icon.
 */
#include "widgets/uiDlgBasic.h"

#include "widgets/Dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

void Ui_uiDlgBasic::setupUi(QWidget *uiDlgBasic)
{
    if (uiDlgBasic->objectName().isEmpty())
        uiDlgBasic->setObjectName(QStringLiteral("uiDlgBasic"));
    uiDlgBasic->resize(318, 139);
    verticalLayout = new QVBoxLayout(uiDlgBasic);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    int l, t, r, b;
    horizontalLayout_2->getContentsMargins(&l, &t, &r, &b);
    // Keeps the style's margins on the icon-and-text row except the right one, which is set to
    // zero.
    horizontalLayout_2->setContentsMargins(l, t, 0, b);
    label_ico = new QLabel(uiDlgBasic);
    label_ico->setObjectName(QStringLiteral("label_ico"));
    horizontalLayout_2->addWidget(label_ico, 0, Qt::AlignHCenter);
    label_info = new QLabel(uiDlgBasic);
    label_info->setObjectName(QStringLiteral("label_info"));
    label_info->setWordWrap(true);
    horizontalLayout_2->addWidget(label_info, 0, Qt::AlignLeft);
    // Stretch 2 against 4 gives the icon one third of any spare width and the text two thirds.
    horizontalLayout_2->setStretch(0, 2);
    horizontalLayout_2->setStretch(1, 4);
    verticalLayout->addLayout(horizontalLayout_2);
    horizontalLayout_button = new QHBoxLayout;
    horizontalLayout_button->setObjectName(QStringLiteral("horizontalLayout_button"));
    verticalLayout->addLayout(horizontalLayout_button);
    retranslateUi(uiDlgBasic);
    QMetaObject::connectSlotsByName(uiDlgBasic);
}

void Ui_uiDlgBasic::retranslateUi(QWidget *uiDlgBasic)
{
    uiDlgBasic->setWindowTitle(QStringLiteral("Form"));
    label_ico->setText(QStringLiteral("ICO"));
    label_info->setText(QString::fromUtf8("提示信息"));
}

uiDlgBasic::uiDlgBasic(QWidget *parent) : QWidget(parent)
{
    ui = new Ui_uiDlgBasic;
    ui->setupUi(this);
    // Clears the "ICO" placeholder so that a box without an icon shows nothing in that slot.
    ui->label_ico->setText(QString());
    btnOk = new QPushButton(tr("确定"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setMaximumWidth(150);
    ui->horizontalLayout_button->addWidget(btnOk);
    connect(btnOk, &QPushButton::clicked, this, &uiDlgBasic::okExit);
}

uiDlgBasic::uiDlgBasic(int mode) : QWidget(nullptr)
{
    // The OK and Cancel pair is built the same way whatever mode holds.
    Q_UNUSED(mode);
    ui = new Ui_uiDlgBasic;
    ui->setupUi(this);
    ui->label_ico->setText(QString());
    btnOk = new QPushButton(tr("确定"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(tr("取消"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    ui->horizontalLayout_button->addWidget(btnOk);
    ui->horizontalLayout_button->addWidget(btnCancel);
    connect(btnOk, &QPushButton::clicked, this, &uiDlgBasic::okExit);
    connect(btnCancel, &QPushButton::clicked, this, &uiDlgBasic::cancelExit);
}

uiDlgBasic::uiDlgBasic(const QStringList &buttons) : QWidget(nullptr)
{
    ui = new Ui_uiDlgBasic;
    ui->setupUi(this);
    ui->label_ico->setText(QString());
    // For example, {"Yes", "No", "Later"} gives btnChoice1 to btnChoice3, and clicking "No" calls
    // dlgDone(2).
    for (int i = 0; i < buttons.size(); ++i) {
        auto *b = new QPushButton(buttons.at(i), this);
        b->setObjectName(QStringLiteral("btnChoice%1").arg(i + 1));
        ui->horizontalLayout_button->addWidget(b);
        const int result = i + 1;
        connect(b, &QPushButton::clicked, this, [this, result] {
            if (parentDlg)
                parentDlg->dlgDone(result);
        });
        choices << b;
    }
}

uiDlgBasic::~uiDlgBasic()
{
    // In the OK variant btnCancel is null, and deleting null does nothing. Deleting a child widget
    // removes it from its parent, so Qt does not delete it a second time.
    delete btnOk;
    delete btnCancel;
    delete ui;
}

void uiDlgBasic::setParentDlg(Dialog *dlg)
{
    parentDlg = dlg;
}

namespace {
// The widest a box's text runs before it wraps.
constexpr int kTextMaxWidth = 420;
} // namespace

void uiDlgBasic::msgSet(const QString &text, const QString &iconPath)
{
    QLabel *label = ui->label_info;
    label->setText(text);
    // A short text stays on one line: Chinese wraps between any two
    // characters, and at the form's width a question broke "语言" in two.
    // A longer one wraps within kTextMaxWidth, and the label is as high as
    // its lines.
    int widest = 0;
    // The width is taken from the widest line plus 2, capped at 420. A widest line of 150 px gives
    // 152 and stays on one line. One of 600 px gives 420 and wraps, and heightForWidth(420) gives
    // the height for those lines.
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, label->fontMetrics().horizontalAdvance(line));
    const int width = qMin(widest + 2, kTextMaxWidth);
    label->setMinimumWidth(width);
    label->setMinimumHeight(label->heightForWidth(width));
    if (iconPath.isEmpty())
        return;
    QPixmap pix(iconPath);
    // A path that does not load gives a null pixmap, which is not scaled. The label then shows
    // nothing, but the frame still receives the path.
    if (!pix.isNull())
        pix = pix.scaledToWidth(42, Qt::SmoothTransformation);
    ui->label_ico->setMaximumSize(42, 42);
    ui->label_ico->setPixmap(pix);
    if (parentDlg)
        parentDlg->iconSet(iconPath);
}

void uiDlgBasic::okExit()
{
    // The results match QDialog::Accepted (1) here and QDialog::Rejected (0) in cancelExit.
    if (parentDlg)
        parentDlg->dlgDone(1);
}

void uiDlgBasic::cancelExit()
{
    if (parentDlg)
        parentDlg->dlgDone(0);
}
