#pragma once
// A read of one file the user keeps fails (core/QUserFileSave.h's seam): an
// I/O error at its first read, or a refused open, for the file whose name
// ends with the given text; every other file is read as it is. Installed for
// the object's life.

#include "core/QUserFileSave.h"

#include <QByteArray>
#include <QSet>

#include <cerrno>

class ReadFaults : public QUserFileSave::Seam
{
public:
    // openError 0: the open succeeds and the first read fails with EIO.
    explicit ReadFaults(const QByteArray &nameEnd, int openError = 0) : end(nameEnd), refuse(openError)
    {
        QUserFileSave::setSeam(this);
    }
    ~ReadFaults() override { QUserFileSave::setSeam(nullptr); }
    ReadFaults(const ReadFaults &) = delete;
    ReadFaults &operator=(const ReadFaults &) = delete;

    int openRead(const char *path) override
    {
        const bool ours = QByteArray(path).endsWith(end) && (times < 0 || hits < times);
        if (ours && refuse != 0) {
            ++hits;
            errno = refuse;
            return -1;
        }
        const int fd = Seam::openRead(path);
        if (ours && fd >= 0)
            failing.insert(fd);
        return fd;
    }
    long read(int fd, char *buf, unsigned long size) override
    {
        if (failing.remove(fd)) {
            ++hits;
            errno = EIO;
            return -1;
        }
        return Seam::read(fd, buf, size);
    }
    int hits = 0;   // reads (or opens) made to fail
    int times = -1; // at most this many (-1: every one): 1 is a passing fault

private:
    QByteArray end;
    int refuse;
    QSet<int> failing;
};
