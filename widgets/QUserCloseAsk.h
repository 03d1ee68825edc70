#pragma once
// Closing a tool window that would lose work: the user who closes it is
// asked first, in the same modal box (through QUserPrompt) as every other
// question. The main window, which closes its tool windows itself at a
// language switch (having asked about the same work in its own question)
// and when it goes, marks them first: a window so marked closes unasked.

#include <QString>

class QWidget;

namespace QUserCloseAsk {

// Marks a window as closed by its owner: its next close asks nothing.
void markClosedByOwner(QWidget *window);
bool isClosedByOwner(const QWidget *window);

// Whether the window may close: yes when its owner closes it, when there
// is no loss to tell (loss empty), or when the user answers the question
// titled "警告" that tells loss with yes.
bool closeConfirmed(QWidget *window, const QString &loss);

} // namespace QUserCloseAsk
