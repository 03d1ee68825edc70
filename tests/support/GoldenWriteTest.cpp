// A gate rewrites its golden data only on ORVANE_GOLDEN_WRITE=1; any other
// value fails the gate as an unknown setting, and nothing is written (0 had
// rewritten the file matrix's floor and passed).

#include "tests/core/MatrixGolden.h"
#include "tests/support/GoldenWrite.h"
#include "tests/support/TempWorkDir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>
#include <string>

namespace {

// Sets an environment variable for a scope (unset: null), then puts back
// what it was.
class EnvSetting
{
public:
    EnvSetting(const char *name, const char *value) : name(name)
    {
        const char *was = std::getenv(name);
        had = was != nullptr;
        if (had)
            old = was;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvSetting()
    {
        if (had)
            setenv(name, old.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char *name;
    bool had = false;
    std::string old;
};

// The gate under test: one cell, "new whole", judged against (or written
// to) the floor file named by ORVANE_GOLDEN_FILE.
golden::Table *g_table = nullptr;
void finishTheGate() { g_table->finish(QStringLiteral("case/")); }

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

} // namespace

TEST(GoldenWrite, OnlyOneRewritesAndOnlyUnsetJudges)
{
    using testsupport::GoldenRun;
    EXPECT_EQ(testsupport::goldenRunOf(nullptr), GoldenRun::Judge);
    EXPECT_EQ(testsupport::goldenRunOf("1"), GoldenRun::Write);
    for (const char *other : {"0", "", "yes", "true", "2", " 1", "1 ", "01"})
        EXPECT_EQ(testsupport::goldenRunOf(other), GoldenRun::Unknown) << '"' << other << '"';
}

TEST(GoldenWrite, AnUnknownSettingFailsTheGateAndWritesNothing)
{
    TempWorkDir dir;
    const QByteArray recorded = "case/a\tcut\n";
    {
        QFile f(QStringLiteral("floor.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(recorded);
    }
    const EnvSetting file("ORVANE_GOLDEN_FILE", "floor.txt");
    golden::Table table;
    table.add(QStringLiteral("case/a"), QStringLiteral("new whole"));
    g_table = &table;
    for (const char *value : {"0", "", "yes"}) {
        SCOPED_TRACE(value);
        const EnvSetting write("ORVANE_GOLDEN_WRITE", value);
        EXPECT_FATAL_FAILURE(finishTheGate(), "unknown setting");
        EXPECT_EQ(readAll(QStringLiteral("floor.txt")), recorded);
    }
    {
        // Unset: judged (the cell changed: a failure naming it), not written.
        const EnvSetting write("ORVANE_GOLDEN_WRITE", nullptr);
        EXPECT_NONFATAL_FAILURE(finishTheGate(), "changed: case/a");
        EXPECT_EQ(readAll(QStringLiteral("floor.txt")), recorded);
    }
    {
        const EnvSetting write("ORVANE_GOLDEN_WRITE", "1");
        finishTheGate();
        EXPECT_EQ(readAll(QStringLiteral("floor.txt")), QByteArray("case/a\tnew whole\n"));
    }
    g_table = nullptr;
}
