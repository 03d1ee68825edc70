#include "dbc/DbcFilterRow.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

int DbcFilterRow::hintNeed(const QLineEdit *field)
{
    if (!field)
        return 0;
    const QMargins text = field->textMargins();
    const int frame = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) : 0;
    // The field keeps two pixels beside its text on each side.
    return field->fontMetrics().horizontalAdvance(field->placeholderText()) + text.left() + text.right() + 2 * frame + 2 * 2 + 2;
}

QLineEdit *DbcFilterRow::add(QVBoxLayout *into, const QString &caption, const QString &hint)
{
    into->addWidget(new QLabel(caption));
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("lineEdit_fliter"));
    field->setPlaceholderText(hint);
    into->addWidget(field);
    field->ensurePolished();
    field->setMinimumWidth(hintNeed(field));
    return field;
}
