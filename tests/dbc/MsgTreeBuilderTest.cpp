// The DBC windows' message tree made in steps: what the tree shows while it
// is made and once it is, and that a filter change keeps the items made.
#include "dbc/DbcMsgTreeBuilder.h"

#include "dbc/DbcItemDisposal.h"

#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QVector<QUserDbcMsg> messages(int count, int signalsEach)
{
    QVector<QUserDbcMsg> out;
    for (int m = 0; m < count; ++m) {
        QUserDbcMsg msg;
        msg.strName = QStringLiteral("Msg%1").arg(m);
        msg.nID = quint32(100 + m);
        for (int s = 0; s < signalsEach; ++s) {
            QUserDbcSignal sig;
            sig.strName = QStringLiteral("M%1_S%2").arg(m).arg(s);
            msg.vSignals.append(sig);
        }
        out.append(msg);
    }
    return out;
}

QStringList topTexts(const QTreeWidget &tree)
{
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        out << tree.topLevelItem(i)->text(0);
    return out;
}

// The texts the tree must show for a filter on the name (case-insensitive).
QStringList expected(const QVector<QUserDbcMsg> &list, const QString &filter)
{
    QStringList out;
    for (const QUserDbcMsg &m : list)
        if (m.strName.contains(filter, Qt::CaseInsensitive))
            out << m.strName + QLatin1Char(' ') + QString::number(m.nID);
    return out;
}

DbcMsgTreeBuilder::Match nameHas(const QString &filter)
{
    return [filter](const QUserDbcMsg &m) { return m.strName.contains(filter, Qt::CaseInsensitive); };
}

// A step budget no machine runs out of: whatever a step has to do it does
// before it returns, however loaded the machine. A test that asks what is
// there when reset() or filter() returns asks what their first step did,
// not what a few milliseconds were enough for.
constexpr int kUnboundedStepMs = 24 * 3600 * 1000;

struct Rig {
    Rig() { builder->setStepBudgetMs(kUnboundedStepMs); }
    QTreeWidget tree;
    std::unique_ptr<DbcMsgTreeBuilder> builder{new DbcMsgTreeBuilder(&tree, QFont("Calibri", 10, QFont::Bold))};
    bool waitBuilt()
    {
        return testsupport::waitUntil([&] { return !builder->busy(); });
    }
};

} // namespace

// The first step runs within reset: a list it has the time for is whole
// when reset returns: tops bold, one child per signal; an empty list shows
// the placeholder alone.
TEST(MsgTreeBuilder, SmallListIsWholeAtOnce)
{
    Rig r;
    const QVector<QUserDbcMsg> list = messages(3, 2);
    r.builder->reset(list, nameHas(""), "empty");
    EXPECT_FALSE(r.builder->busy());
    EXPECT_EQ(topTexts(r.tree), QStringList({"Msg0 100", "Msg1 101", "Msg2 102"}));
    EXPECT_TRUE(r.tree.topLevelItem(0)->font(0).bold());
    ASSERT_EQ(r.tree.topLevelItem(2)->childCount(), 2);
    EXPECT_EQ(r.tree.topLevelItem(2)->child(1)->text(0), "M2_S1");
    r.builder->reset({}, nameHas(""), "empty");
    EXPECT_EQ(topTexts(r.tree), QStringList({"empty"}));
    EXPECT_FALSE(r.tree.topLevelItem(0)->font(0).bold());
    r.builder->reset(list, nameHas(""), "empty");
    EXPECT_EQ(r.tree.topLevelItemCount(), 3) << "the placeholder leaves";
}

// With no time for more than one message a step, the tree grows turn by
// turn of the event loop and ends whole and in order; a filter set while
// it grows holds for what is made before and after.
TEST(MsgTreeBuilder, LargeListIsMadeInStepsAndEndsWhole)
{
    Rig r;
    r.builder->setStepBudgetMs(0);
    const QVector<QUserDbcMsg> list = messages(300, 5);
    int builtSignals = 0;
    QObject::connect(r.builder.get(), &DbcMsgTreeBuilder::built, [&] { ++builtSignals; });
    r.builder->reset(list, nameHas(""), "empty");
    EXPECT_TRUE(r.builder->busy());
    EXPECT_LT(r.tree.topLevelItemCount(), 300) << "made at once";
    EXPECT_GE(r.tree.topLevelItemCount(), 1);
    QCoreApplication::processEvents();
    r.builder->filter(nameHas("1"));
    ASSERT_TRUE(r.waitBuilt()) << "the tree was never finished";
    EXPECT_EQ(builtSignals, 1);
    EXPECT_EQ(r.builder->builtCount(), 300);
    EXPECT_EQ(topTexts(r.tree), expected(list, "1"));
    EXPECT_EQ(r.builder->itemsMade(), 300 * 6);
    // Attaching the matching items again goes in steps as well.
    r.builder->filter(nameHas(""));
    EXPECT_TRUE(r.builder->busy());
    ASSERT_TRUE(r.waitBuilt()) << "the filtered tree was never finished";
    EXPECT_EQ(topTexts(r.tree), expected(list, ""));
    EXPECT_EQ(r.tree.topLevelItem(299)->childCount(), 5);
    EXPECT_EQ(r.builder->itemsMade(), 300 * 6);
}

// A filter change makes no item: the same items are detached and attached
// again, children and all; a filter that shows the same messages changes
// nothing in the tree.
TEST(MsgTreeBuilder, FilterKeepsTheItemsMade)
{
    Rig r;
    const QVector<QUserDbcMsg> list = messages(50, 3);
    r.builder->reset(list, nameHas(""), "empty");
    QTreeWidgetItem *msg12 = r.tree.topLevelItem(12);
    const qint64 made = r.builder->itemsMade();
    struct Case {
        const char *filter;
    } const cases[] = {{"1"}, {"12"}, {"MSG1"}, {"x"}, {""}, {"2"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        r.builder->filter(nameHas(c.filter));
        EXPECT_EQ(topTexts(r.tree), expected(list, c.filter));
        EXPECT_EQ(r.builder->itemsMade(), made);
    }
    r.builder->filter(nameHas("12"));
    ASSERT_EQ(r.tree.topLevelItemCount(), 1);
    EXPECT_EQ(r.tree.topLevelItem(0), msg12) << "the item was made again";
    EXPECT_EQ(msg12->childCount(), 3);
    // Same messages, another filter text: the tree is not touched.
    int removals = 0;
    QObject::connect(r.tree.model(), &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
    r.builder->filter(nameHas("sg12"));
    EXPECT_EQ(removals, 0);
}

// The list shown already, handed again (a project opening its file), keeps
// its items under the filter given. A new list retires the old items: from
// the reset on the tree shows the new ones alone, in order, with the filter
// given; the old ones are deleted after them, in the same step when it has
// the time, in later ones when not.
TEST(MsgTreeBuilder, NewListReplacesTheOldOne)
{
    for (int budgetMs : {kUnboundedStepMs, 1}) {
        SCOPED_TRACE(budgetMs);
        Rig r;
        // Enough old items that deleting them takes more than a step of 1 ms.
        const QVector<QUserDbcMsg> first = messages(3000, 2);
        r.builder->reset(first, nameHas(""), "empty");
        const qint64 made = r.builder->itemsMade();
        EXPECT_EQ(made, 3000 * 3);
        r.builder->reset(first, nameHas("3"), "empty");
        EXPECT_EQ(topTexts(r.tree), expected(first, "3"));
        EXPECT_EQ(r.builder->itemsMade(), made) << "the same list was made again";
        EXPECT_FALSE(r.builder->busy());

        r.builder->setStepBudgetMs(budgetMs);
        QVector<QUserDbcMsg> second = messages(4, 1);
        second[2].strName = "Other";
        const QStringList want = expected(second, "msg");
        int builtSignals = 0;
        QObject::connect(r.builder.get(), &DbcMsgTreeBuilder::built, [&] { ++builtSignals; });
        r.builder->reset(second, nameHas("msg"), "empty");
        // Every tree seen until the builder is through: the new list's
        // first items, never an old one.
        QVector<QStringList> seen{topTexts(r.tree)};
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const QStringList now = topTexts(r.tree);
            if (now != seen.last())
                seen.append(now);
            return !r.builder->busy();
        })) << "the old items were never deleted";
        for (const QStringList &t : seen)
            EXPECT_EQ(t, want.mid(0, t.size()));
        if (budgetMs == kUnboundedStepMs) {
            EXPECT_EQ(seen.size(), 1) << "the first step did not show the list whole";
        }
        EXPECT_EQ(topTexts(r.tree), want);
        EXPECT_EQ(builtSignals, 1);
        EXPECT_EQ(r.builder->builtCount(), 4);
        EXPECT_EQ(r.builder->itemsMade(), made + 4 * 2);
    }
}

// The tree going first (its window closing) takes the items it shows along;
// the builder then deletes only the rest.
TEST(MsgTreeBuilder, TreeDestroyedFirst)
{
    for (int count : {20, 0}) { // messages, and the placeholder shown
        auto *tree = new QTreeWidget;
        DbcMsgTreeBuilder builder(tree, QFont());
        builder.setStepBudgetMs(kUnboundedStepMs);
        builder.reset(messages(count, 2), nameHas("1"), "empty");
        EXPECT_GT(tree->topLevelItemCount(), 0);
        delete tree;
    }
    // A placeholder taken out before the tree goes is the builder's to delete.
    auto *tree = new QTreeWidget;
    DbcMsgTreeBuilder builder(tree, QFont());
    builder.reset({}, nameHas(""), "empty");
    builder.reset(messages(3, 1), nameHas(""), "empty");
    delete tree;
}

// The builder going (its window closing) deletes nothing itself: every item
// it made, shown, hidden by the filter or retired by a new list, leaves the
// tree at once and goes to the program's disposal, which deletes them over
// several turns of the event loop after the builder has gone, and all of
// them.
TEST(MsgTreeBuilder, ItemsOfAGoneBuilderAreDeletedInSteps)
{
    auto *tree = new QTreeWidget;
    auto builder = std::make_unique<DbcMsgTreeBuilder>(tree, QFont());
    builder->reset(messages(30, 2), nameHas(""), "empty");
    builder->reset(messages(300, 5), nameHas("1"), "empty"); // retires the 30
    ASSERT_TRUE(testsupport::waitUntil([&] { return builder->builtCount() == 300 && !builder->busy(); }));
    builder->reset(messages(20, 1), nameHas(""), "empty"); // retires the 300
    ASSERT_TRUE(testsupport::waitUntil([&] { return !builder->busy(); }));
    builder->filter(nameHas("1"));
    ASSERT_GT(tree->topLevelItemCount(), 0);
    ASSERT_LT(tree->topLevelItemCount(), 20);
    builder->reset(messages(50, 3), nameHas(""), "empty"); // 20 retired, perhaps still waiting
    ASSERT_TRUE(testsupport::waitUntil([&] { return builder->builtCount() == 50; }));
    DbcItemDisposal::setStepBudgetMs(0);
    const qint64 before = DbcItemDisposal::deleted();
    const size_t waiting = DbcItemDisposal::pending();
    builder.reset();
    EXPECT_EQ(tree->topLevelItemCount(), 0) << "the tree still shows items";
    delete tree; // the window's tree goes right after: none of the items is its to delete
    const size_t handed = DbcItemDisposal::pending() - waiting;
    // All 50 of the last list, the 20 unless the builder had deleted some
    // of them already.
    EXPECT_GE(handed, 50u);
    EXPECT_LE(handed, 70u);
    EXPECT_EQ(DbcItemDisposal::deleted(), before) << "deleted as the builder went";
    QCoreApplication::processEvents();
    const qint64 firstStep = DbcItemDisposal::deleted() - before;
    EXPECT_GE(firstStep, 1);
    EXPECT_LT(size_t(firstStep), handed + waiting) << "deleted in one step";
    EXPECT_TRUE(testsupport::waitUntil([] { return DbcItemDisposal::pending() == 0; }))
        << "items were never deleted";
    EXPECT_EQ(size_t(DbcItemDisposal::deleted() - before), handed + waiting);
    DbcItemDisposal::setStepBudgetMs(12);
}

// The program ending while items still wait: they are deleted as the
// application object goes (before its fonts and widgets), none left over.
// Run in a child process, which destroys its application object and ends.
TEST(MsgTreeBuilderDeathTest, ItemsWaitingAtExitGoWithTheApplication)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto endsWithNoneLeft = [] {
        auto *tree = new QTreeWidget;
        auto builder = std::make_unique<DbcMsgTreeBuilder>(tree, QFont("Calibri", 10, QFont::Bold));
        builder->reset(messages(40, 3), nameHas(""), "empty");
        if (!testsupport::waitUntil([&] { return !builder->busy(); }))
            std::_Exit(2);
        DbcItemDisposal::setStepBudgetMs(0);
        const qint64 before = DbcItemDisposal::deleted();
        builder.reset();
        delete tree;
        const size_t waiting = DbcItemDisposal::pending();
        QApplication *app = qApp;
        app->~QApplication();
        const bool none = waiting == 40 && DbcItemDisposal::pending() == 0
            && DbcItemDisposal::deleted() - before == 40;
        std::fprintf(stderr, "waiting %zu, deleted %lld\n", waiting, (long long)(DbcItemDisposal::deleted() - before));
        std::_Exit(none ? 0 : 1);
    };
    EXPECT_EXIT(endsWithNoneLeft(), ::testing::ExitedWithCode(0), "waiting 40, deleted 40");
}
