/*
 * Tests the plain rules the forms rest on, without a window or a database: which browse commands
 * are enabled, how a bounded table of saved object states fills and empties, and how criteria rows
 * are copied from one memory table to another. The command rule is a pure function run over a
 * table of cases. The other two tests walk one object through a sequence of calls, so each
 * expectation depends on the steps before it.
 */
#include <gtest/gtest.h>

#include "forms/formlogic.h"
#include "platform/dataset/memtable.h"

using namespace pi;

TEST(BrowseCommandRule, PermissionsRowsAndHiddenCommands) {
  struct Case {
    PermissionFlags flags;
    bool hasRecord;
    bool printVisible;
    bool printWas;
    bool novo, altera, exclui, print;
  };
  const Case cases[] = {
      {{false, false, false}, true, true, false, true, true, true, true},
      {{false, false, true}, true, true, false, true, true, false, true},    // NO_Delete
      {{true, false, false}, true, true, false, false, true, true, true},    // NO_Insert with rows
      {{true, false, false}, false, true, true, false, false, false, false},  // NO_Insert, empty
      {{false, true, false}, true, true, false, true, true, true, true},     // NO_Update plays no part
      {{false, false, false}, false, false, true, true, false, false, true},  // hidden Print keeps its state
  };
  for (const Case& c : cases) {
    BrowseCommands now;
    // The pair is visibility, then the enabled state before the rule runs. A visible Print over an
    // empty list goes from true to false (fourth case), while a hidden one with the same start
    // stays true (last case).
    now.print = {c.printVisible, c.printWas};
    // The record commands start opposite to hasRecord, so a rule that merely left them alone would
    // fail the first and last cases.
    now.altera.enabled = now.exclui.enabled = !c.hasRecord;
    const BrowseCommands r = browseCommandRule(now, c.flags, c.hasRecord);
    EXPECT_EQ(r.novo.enabled, c.novo);
    EXPECT_EQ(r.altera.enabled, c.altera);
    EXPECT_EQ(r.exclui.enabled, c.exclui);
    EXPECT_EQ(r.print.enabled, c.print);
  }
}

TEST(SavedObjects, TheTableNeverGrowsPastItsBound) {
  SavedObjects t;
  EXPECT_FALSE(t.add(SavedObject{}));  // nothing before begin()
  int shown = 0;
  t.begin([&](QObject*) { ++shown; });
  EXPECT_EQ(t.count(), 1);
  int added = 0;
  while (t.add(SavedObject{})) ++added;
  // begin() already took one entry for the show handler, so kCapacity successful adds end at a
  // count of kCapacity + 1.
  EXPECT_EQ(added, SavedObjects::kCapacity);
  EXPECT_EQ(t.count(), SavedObjects::kCapacity + 1);
  EXPECT_TRUE(t.full());
  t.savedShowHandler()(nullptr);
  EXPECT_EQ(shown, 1);
  t.clear();
  EXPECT_EQ(t.count(), 0);
  EXPECT_FALSE(static_cast<bool>(t.savedShowHandler()));
}

TEST(CopiaCriterios, CopiesEveryRowByPositionIntoAnEmptiedTable) {
  MemTable origem, destino;
  declareCriteriaFields(origem);
  declareCriteriaFields(destino);
  origem.open();
  destino.open();
  // This old row must vanish: the copy has to leave two rows, not three.
  destino.appendRecord({QStringLiteral("E"), QStringLiteral("VELHO")});
  origem.appendRecord({QString(), QStringLiteral("NOME"), QStringLiteral("Contendo"), QStringLiteral("O'Brien")});
  origem.appendRecord({QStringLiteral("E"), QStringLiteral("DATA"), QStringLiteral("Entre"), QStringLiteral("01/01/2024"),
                       QStringLiteral("31/01/2024")});
  CopiaCriterios(destino, origem);
  ASSERT_EQ(destino.recordCount(), 2);
  destino.first();
  EXPECT_EQ(destino.field(1).asString(), QStringLiteral("NOME"));
  EXPECT_EQ(destino.field(3).asString(), QStringLiteral("O'Brien"));
  destino.next();
  EXPECT_EQ(destino.field(4).asString(), QStringLiteral("31/01/2024"));
  MemTable vazio;
  declareCriteriaFields(vazio);
  vazio.open();
  // An empty source still empties the destination, so the two rows copied above are gone.
  CopiaCriterios(destino, vazio);
  EXPECT_TRUE(destino.isEmpty());
}
