#pragma once
// A small file system of the test's own that fills up: a tmpfs of the given
// size mounted on a folder under `under` (root only; mounted() is false
// elsewhere and the test skips), unmounted when this goes.

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>
#include <unistd.h>

class SmallDisk
{
public:
    SmallDisk(const QString &under, const char *size)
    {
        m_dir = QDir(under).filePath(QStringLiteral("small-disk"));
        QDir().mkpath(m_dir);
        const QByteArray opts = QByteArray("size=") + size;
        m_mounted = ::geteuid() == 0
                    && ::mount("tmpfs", QFile::encodeName(m_dir).constData(), "tmpfs", 0, opts.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString path(const QString &name) const { return QDir(m_dir).filePath(name); }

private:
    QString m_dir;
    bool m_mounted = false;
};
