#pragma once
// Counts the writes of the program's settings file while alive: each
// replaces the file whole through the save path, the last step of which is
// a rename onto it.

#include <QFileInfo>
#include <QString>

#include "core/QUserFileSave.h"
#include "core/QUserSysCfg.h"

namespace testsupport {

class SettingsWrites : public QUserFileSave::Seam
{
public:
    SettingsWrites() : name(QFileInfo(QUserSysCfg::instance()->filePath()).fileName()) { QUserFileSave::setSeam(this); }
    ~SettingsWrites() override { QUserFileSave::setSeam(nullptr); }
    SettingsWrites(const SettingsWrites &) = delete;
    SettingsWrites &operator=(const SettingsWrites &) = delete;

    int rename(const char *from, const char *to) override
    {
        if (QFileInfo(QString::fromLocal8Bit(to)).fileName() == name)
            ++count;
        return Seam::rename(from, to);
    }

    const QString name;
    int count = 0;
};

} // namespace testsupport
