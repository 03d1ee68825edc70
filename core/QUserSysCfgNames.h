#pragma once
// The settings of "sys.ini" named as the user knows them: the label of the
// control (or the window part) that shows each key, in the user's language,
// for the texts that tell the user which settings were not kept.

#include <QString>

// The key's label in the current language; a key of no known control is
// given as it is.
QString sysCfgKeyLabel(const QString &key);
