#pragma once
// A refresh showing a value in a field the user may be typing in. The field
// is written only when it holds another text: a field that shows the value
// already keeps its text, cursor, selection and undo history (a rewrite put
// the cursor at the start, and the next keys went in front of what was
// typed). A combo box's list is rebuilt only when it is another list.

#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QTextEdit;

namespace fieldshow {

// True when the field was written.
bool show(QLineEdit *field, const QString &text);
bool show(QTextEdit *field, const QString &text);
bool items(QComboBox *combo, const QStringList &list);

} // namespace fieldshow
