/*
 * Builds the DBC windows' filter row: a caption label and, beneath it, a line edit whose minimum
 * width is what its placeholder hint needs.
 */
#include "dbc/DbcFilterRow.h"

#include "widgets/QUserWindowPlace.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

int DbcFilterRow::hintNeed(const QLineEdit *field)
{
    return QUserWindowPlace::hintWidth(field);
}

QLineEdit *DbcFilterRow::add(QVBoxLayout *into, const QString &caption, const QString &hint)
{
    into->addWidget(new QLabel(caption));
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("lineEdit_fliter"));
    field->setPlaceholderText(hint);
    into->addWidget(field);
    // Polished first so the style's font is in place before the hint is measured.
    field->ensurePolished();
    field->setMinimumWidth(hintNeed(field));
    return field;
}
