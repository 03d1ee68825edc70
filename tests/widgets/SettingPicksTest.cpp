// The one way windows and dialogs store their settings in sys.ini: only the
// fields the user picked are written, a pick even when it equals what this
// instance shows; a splitter counts as picked only once the user dragged it.
#include "core/QUserSettingPicks.h"
#include "core/QUserSysCfg.h"
#include "tests/support/SplitterDrag.h"
#include "tests/support/TempWorkDir.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QSplitter>

#include <gtest/gtest.h>

namespace {

QVariant fileValue(const char *key) { return QSettings("setting/sys.ini", QSettings::IniFormat).value(key); }

class SettingPicksTest : public ::testing::Test
{
protected:
    void SetUp() override { QUserSysCfg::instance()->reload(); }
    TempWorkDir work;
};

} // namespace

// The other instance changed both keys since this one started: the field
// the user left alone keeps the other's value, the one the user picked gets
// the pick, also where it equals what this instance held.
TEST_F(SettingPicksTest, OnlyThePickedFieldsAreWrittenAndAPickAlways)
{
    QUserSysCfg *cfg = QUserSysCfg::instance();
    ASSERT_TRUE(cfg->setString("language", "ZH"));
    ASSERT_TRUE(cfg->setInt("msgCacheSize", 1000000));
    {
        QUserSysCfg other;
        ASSERT_TRUE(other.setString("language", "EN"));
        ASSERT_TRUE(other.setInt("msgCacheSize", 500000));
    }
    QUserSettingPicks picks;
    picks.pickIf(true, "language");
    picks.pickIf(false, "msgCacheSize");
    picks.hold();
    EXPECT_TRUE(picks.setString("language", cfg->getString("language")));
    EXPECT_TRUE(picks.setInt("msgCacheSize", cfg->getInt("msgCacheSize")));
    EXPECT_TRUE(picks.release());
    EXPECT_EQ(fileValue("language").toString(), "ZH");
    EXPECT_EQ(fileValue("msgCacheSize").toString(), "500000");
    // A pick by one act is written at once.
    EXPECT_TRUE(QUserSettingPicks::pickNow("msgCacheSize", 2000));
    EXPECT_EQ(fileValue("msgCacheSize").toString(), "2000");
}

// Laying a splitter out (restoreState, setSizes) is no pick; a drag of its
// handle is.
TEST_F(SettingPicksTest, ASplitterIsPickedByADragOnly)
{
    QSplitter s(Qt::Horizontal);
    s.addWidget(new QLabel("a"));
    s.addWidget(new QLabel("b"));
    s.resize(400, 100);
    s.show();
    QApplication::processEvents();
    QUserSettingPicks picks;
    picks.watchSplitter(&s, "dbcSpliteRootRate");
    s.setSizes({100, 300});
    s.restoreState(s.saveState());
    EXPECT_FALSE(picks.picked("dbcSpliteRootRate"));
    EXPECT_TRUE(picks.setByteArray("dbcSpliteRootRate", s.saveState()));
    EXPECT_FALSE(fileValue("dbcSpliteRootRate").isValid());

    testsupport::dragSplitter(&s, 40);
    EXPECT_TRUE(picks.picked("dbcSpliteRootRate"));
    EXPECT_TRUE(picks.setByteArray("dbcSpliteRootRate", s.saveState()));
    EXPECT_EQ(fileValue("dbcSpliteRootRate").toByteArray(), s.saveState());
}
