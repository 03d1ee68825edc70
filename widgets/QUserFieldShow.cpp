/*
 * Writes a value into a field or a combo list only when it differs from what is already shown, and
 * reports whether it wrote anything. A null widget is never written.
 */
#include "widgets/QUserFieldShow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>

namespace fieldshow {

bool show(QLineEdit *field, const QString &text)
{
    if (!field || field->text() == text)
        return false;
    field->setText(text);
    return true;
}

bool show(QTextEdit *field, const QString &text)
{
    if (!field || field->toPlainText() == text)
        return false;
    field->setPlainText(text);
    return true;
}

bool items(QComboBox *combo, const QStringList &list)
{
    if (!combo)
        return false;
    // The lists match only if they are the same length and equal item by item, in the same order.
    bool same = combo->count() == list.size();
    for (int i = 0; same && i < list.size(); ++i)
        same = combo->itemText(i) == list.at(i);
    if (same)
        return false;
    combo->clear();
    combo->addItems(list);
    return true;
}

} // namespace fieldshow
