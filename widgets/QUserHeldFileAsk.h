#pragma once
// The box that asks the user's word before a save replaces a file that was
// not read whole at its load (QUserFileSave holds such a file). A dialog
// that saves its file on OK asks here first: the box names the file and
// what its load found, and only a yes lets the save replace it.

#include <QString>

class QWidget;

namespace heldfile {

// True when the save may go on: the file is not held (or is no file the
// save could replace, which that save then tells), or the user said yes
// (their word is then given for the one save that follows). False when
// they said no: nothing is to be written.
bool mayReplace(QWidget *parent, const QString &path);

// The question the box asks, in the user's language: what its load found
// (what) and whether the whole parts of the file were taken (partTaken: a
// damaged file) or nothing of it (a file that could not be read).
QString questionText(const QString &path, const QString &what, bool partTaken);

} // namespace heldfile
