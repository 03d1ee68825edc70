#pragma once
// An exclusive lock on the folder that holds a settings file (the folder of
// the file its name ends at), held from a re-read of the file to the end of
// its write, so that two programs' changes are merged one after the other.
// The folder itself is locked, so that no lock file is left beside the
// user's files. A lock that cannot be had (no such folder, a file system
// without locks) does not stop the save: the save says for itself what
// fails. The lock is per open folder: a process never takes it twice at once.

#include <QString>

class QUserFolderLock
{
public:
    explicit QUserFolderLock(const QString &path);
    ~QUserFolderLock();
    QUserFolderLock(const QUserFolderLock &) = delete;
    QUserFolderLock &operator=(const QUserFolderLock &) = delete;

private:
    int fd = -1;
};
