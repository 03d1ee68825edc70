/*
 * Locks a folder by opening the folder of the file's link-resolved path and holding an exclusive
 * flock on that descriptor until the destructor closes it. Any failure leaves fd at -1, and then
 * nothing is held.
 */
#include "core/QUserFolderLock.h"

#include "core/QUserFileSave.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QUserFolderLock::QUserFolderLock(const QString &path)
{
    QString target = QUserFileSave::resolveLinks(path);
    if (target.isEmpty())
        target = path;
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // A wait cut short by a signal is retried; any other error gives up without the lock.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            fd = -1;
            return;
        }
    }
}

QUserFolderLock::~QUserFolderLock()
{
    if (fd >= 0)
        ::close(fd); // releases the lock
}
