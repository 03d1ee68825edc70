// What BLCreateFile opens for reading: a regular file, also through a link;
// anything else is refused at once. A FIFO opened for reading waits in the
// open for a writer that may never come (a viewer or playback given such a
// path hung), so each case runs in a child that an alarm ends.
#include "binlog/include/binlog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempWorkDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class BinlogOpenKinds : public WorkDirTest
{
};

TEST_F(BinlogOpenKinds, OnlyARegularFileIsOpenedForReading)
{
    // A whole, empty trace.
    void *w = BLCreateFile("whole.blf", BL_ACCESS_WRITE);
    ASSERT_NE(w, BL_INVALID_HANDLE);
    ASSERT_EQ(BLCloseHandle(w), 1);
    ASSERT_EQ(mkfifo("pipe.blf", 0600), 0);
    ASSERT_EQ(symlink("pipe.blf", "link-to-pipe.blf"), 0);
    ASSERT_EQ(symlink("whole.blf", "link-to-whole.blf"), 0);
    ASSERT_EQ(mkdir("folder.blf", 0700), 0);

    const struct {
        const char *path;
        bool opens;
    } cases[] = {
        {"whole.blf", true},       {"link-to-whole.blf", true}, {"pipe.blf", false},
        {"link-to-pipe.blf", false}, {"folder.blf", false},     {"/dev/null", false},
        {"missing.blf", false},
    };
    for (const auto &c : cases) {
        const child::Outcome o = child::run([&] {
            // An open that waits is ended here, as a failure of the case.
            alarm(10);
            void *h = BLCreateFile(c.path, BL_ACCESS_READ);
            const bool opened = h != BL_INVALID_HANDLE;
            if (opened)
                BLCloseHandle(h);
            return opened ? 1 : 2;
        });
        EXPECT_TRUE(o.exitedWith(c.opens ? 1 : 2))
            << c.path << ": " << (o.signal == SIGALRM ? "the open waited (no answer in 10 s)" : o.describe());
    }
}
