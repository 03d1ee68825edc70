/* Faults for the save-case measurement, preloaded into one run of the
 * measuring program (LD_PRELOAD). Each variable names a folder prefix; a
 * call on a file whose path starts with it fails (or kills the process):
 *   SHIM_EIO_WRITE  write() fails with EIO
 *   SHIM_EIO_READ   read() fails with EIO
 *   SHIM_EIO_READ_AFTER_FIRST  read() fails with EIO after the process's
 *                   first read of a file from there (a device error
 *                   part-way through a file)
 *   SHIM_EIO_FIRST_READ  the process's first read() of a file from there
 *                   fails with EIO, every later one reads (a passing fault)
 *   SHIM_EIO_SYNC   fsync()/fdatasync() fail with EIO
 *   SHIM_EIO_CLOSE  close() closes the file, then says EIO
 *   SHIM_KILL_RENAME  rename() of a file from there kills the process first
 * Nothing is changed for other files. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int fdUnder(int fd, const char *var)
{
    const char *prefix = getenv(var);
    if (!prefix || !*prefix)
        return 0;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = 0;
    return strncmp(path, prefix, strlen(prefix)) == 0;
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void *buf, size_t n)
{
    if (fdUnder(fd, "SHIM_EIO_WRITE")) {
        errno = EIO;
        return -1;
    }
    return REAL(write)(fd, buf, n);
}

static int readsUnder;
static int firstReads;

ssize_t read(int fd, void *buf, size_t n)
{
    if (fdUnder(fd, "SHIM_EIO_READ")) {
        errno = EIO;
        return -1;
    }
    if (fdUnder(fd, "SHIM_EIO_READ_AFTER_FIRST") && ++readsUnder > 1) {
        errno = EIO;
        return -1;
    }
    if (fdUnder(fd, "SHIM_EIO_FIRST_READ") && ++firstReads == 1) {
        errno = EIO;
        return -1;
    }
    return REAL(read)(fd, buf, n);
}

int fsync(int fd)
{
    if (fdUnder(fd, "SHIM_EIO_SYNC")) {
        errno = EIO;
        return -1;
    }
    return REAL(fsync)(fd);
}

int fdatasync(int fd)
{
    if (fdUnder(fd, "SHIM_EIO_SYNC")) {
        errno = EIO;
        return -1;
    }
    return REAL(fdatasync)(fd);
}

int close(int fd)
{
    const int fail = fdUnder(fd, "SHIM_EIO_CLOSE");
    const int r = REAL(close)(fd);
    if (fail && r == 0) {
        errno = EIO;
        return -1;
    }
    return r;
}

int rename(const char *from, const char *to)
{
    const char *prefix = getenv("SHIM_KILL_RENAME");
    if (prefix && *prefix && strncmp(from, prefix, strlen(prefix)) == 0)
        raise(SIGKILL);
    return REAL(rename)(from, to);
}
