/*
 * Checks text functions that need no database: numbers and dates written by display pattern, sort
 * clauses edited into a list of SQL lines, and parameter names picked out of a statement. The sort
 * functions change the caller's list in place, so their tests call them repeatedly on one list to
 * show that markers do not pile up. Expected numbers use a dot for thousands and a comma for
 * decimals.
 */
#include <gtest/gtest.h>

#include "platform/dataset/format.h"
#include "platform/dataset/query.h"
#include "platform/dataset/sqlmarkers.h"

using namespace pi;

struct NumberCase {
  const char* format;
  double value;
  const char* expected;
};

// A comma in the pattern turns grouping on wherever it stands, so ",#0.000" and "#,##0.000" both
// group. Rounding follows the decimal text, not the binary value: 2.675 is stored slightly below
// itself and still gives 2,68. A negative that rounds to zero loses its sign, as -0.0001 does.
TEST(FormatNumber, DesktopPatternsInPortugueseLocale) {
  const NumberCase cases[] = {
      {",#0.000", 1234.5, "1.234,500"},
      {"#,##0.000", 1234567.891, "1.234.567,891"},
      {"#,##0.000", 0.0, "0,000"},
      {",#0.000", -0.642, "-0,642"},
      {"0.00", 2.675, "2,68"},
      {"#.##", 0.5, ",5"},
      {"0", 12.5, "13"},
      {"0.00", 1.005, "1,01"},
      {"#,##0.000", 999.9996, "1.000,000"},
      {"", 53.5, "53,5"},
      {"R$ #,##0.00", 1500, "R$ 1.500,00"},
      {"#,##0.000", -0.0001, "0,000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatNumber(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected)) << c.format << " " << c.value;
}

// Thousandths go in as integers: 22000 - 21358 = 642 prints 0,642, and -1005 at two places moves
// away from zero to -1,01. A fourth place is filled with 0, and an empty pattern drops trailing
// zeros.
TEST(FormatNumber, ExactDecimalsRoundHalfAwayFromZero) {
  EXPECT_EQ(formatNumber(QStringLiteral(",#0.000"), Decimal3::fromMilli(22000 - 21358)), QStringLiteral("0,642"));
  EXPECT_EQ(formatNumber(QStringLiteral("#,##0.00"), Decimal3::fromMilli(-1005)), QStringLiteral("-1,01"));
  EXPECT_EQ(formatNumber(QStringLiteral("#,##0.0000"), Decimal3::fromMilli(1234567)), QStringLiteral("1.234,5670"));
  EXPECT_EQ(formatNumber(QString(), Decimal3::fromMilli(53500)), QStringLiteral("53,5"));
}

TEST(FormatDate, DesktopDateFormats) {
  const QDateTime t(QDate(2024, 3, 7), QTime(9, 5, 2));
  EXPECT_EQ(formatDate(QStringLiteral("dd/mm/yyyy"), t.date()), QStringLiteral("07/03/2024"));
  EXPECT_EQ(formatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), t), QStringLiteral("07/03/2024 09:05:02"));
  // Here mm is the month in the date part but the minutes after hh, so 9:05 in March gives 03
  // first and 05 later.
  EXPECT_EQ(formatDateTime(QStringLiteral("dd/mm/yy hh:mm"), t), QStringLiteral("07/03/24 09:05"));
  EXPECT_EQ(formatDateTime(QString(), t), QStringLiteral("07/03/2024 09:05:02"));
  // With no pattern, a time of exactly midnight is left out and just the date is shown.
  EXPECT_EQ(formatDateTime(QString(), QDateTime(QDate(2024, 3, 7), QTime(0, 0))), QStringLiteral("07/03/2024"));
  EXPECT_EQ(formatDate(QString(), QDate(2024, 12, 31)), QStringLiteral("31/12/2024"));
  // A year under 1000 must come out as Qt's own yyyy writes it.
  const QDateTime early(QDate(999, 1, 2), QTime(23, 59, 58));
  EXPECT_EQ(formatDateTime(QString(), early), early.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
}

namespace m = pi::sqlmarkers;

TEST(SqlMarkers, BrowseTitleClicksLeaveOneMarkerOfEachAndOneOrdering) {
  QStringList sql = {QStringLiteral("SELECT * FROM t"), QStringLiteral("WHERE a = 1")};
  m::orderByBrowse(sql, QStringLiteral("CODIGO"));
  EXPECT_EQ(sql, (QStringList{QStringLiteral("SELECT * FROM t"), QStringLiteral("WHERE a = 1"), m::kWhere, m::kOrderBy,
                              QStringLiteral("ORDER BY \"CODIGO\"")}));
  // A second click replaces the ordering line instead of adding one: two original lines, two
  // markers and one ORDER BY stay five.
  m::orderByBrowse(sql, QStringLiteral("NOME"), QStringLiteral("DESC"));
  EXPECT_EQ(sql.count(m::kWhere), 1);
  EXPECT_EQ(sql.count(m::kOrderBy), 1);
  EXPECT_EQ(sql.last(), QStringLiteral("ORDER BY \"NOME\" DESC"));
  EXPECT_EQ(sql.size(), 5);
}

TEST(SqlMarkers, ExistingWhereMarkerIsNotRepeatedAndQuotesAreDoubled) {
  QStringList sql = {QStringLiteral("SELECT * FROM t"), m::kWhere + QStringLiteral(" AND x = 1")};
  m::orderByBrowse(sql, QStringLiteral("A\"B"));
  // Counted in the joined text because the marker shares its line with a condition; counting whole
  // list entries would miss it.
  EXPECT_EQ(sql.join(QLatin1Char('\n')).count(m::kWhere), 1);
  EXPECT_EQ(sql.last(), QStringLiteral("ORDER BY \"A\"\"B\""));
}

TEST(SqlMarkers, DetailAddsWhereMarkerOnlyWhenNoOrderingWasFound) {
  QStringList sql = {QStringLiteral("SELECT * FROM t")};
  m::orderByDetail(sql, QStringLiteral("X"));
  EXPECT_EQ(sql, (QStringList{QStringLiteral("SELECT * FROM t"), m::kWhere, m::kOrderBy, QStringLiteral("ORDER BY \"X\"")}));
  // Repeating the same ordering must leave the list exactly as it was.
  m::orderByDetail(sql, QStringLiteral("X"));
  EXPECT_EQ(sql, (QStringList{QStringLiteral("SELECT * FROM t"), m::kWhere, m::kOrderBy, QStringLiteral("ORDER BY \"X\"")}));
  // A marker on the first line counts as not found.
  QStringList odd = {m::kOrderBy, QStringLiteral("SELECT 1 FROM dual")};
  m::orderByDetail(odd, QStringLiteral("Y"));
  // Two lines grow by three, with the new where marker at index 2, after the original lines.
  EXPECT_EQ(odd.size(), 5);
  EXPECT_EQ(odd[2], m::kWhere);
}

TEST(SqlMarkers, GridViewDirectionFlipsOnlyFromAscending) {
  EXPECT_EQ(m::nextDirection(m::SortOrder::Ascending), QStringLiteral("DESC"));
  EXPECT_EQ(m::nextDirection(m::SortOrder::Descending), QStringLiteral("ASC"));
  EXPECT_EQ(m::nextDirection(m::SortOrder::None), QStringLiteral("ASC"));
}

// The doubled quote in 'it''s :x' does not end the literal, so :x stays hidden. Names keep their
// case and come in order of first use.
TEST(SqlParamNames, SkipsQuotesCommentsAndRepeats) {
  const QString sql = QStringLiteral(
      "SELECT ':NOT' x, \"a:b\" FROM t /* :NOR */ -- :NEITHER\n"
      "WHERE a = :A AND b = :b_2 AND c = :A AND d = 'it''s :x' AND e=:OLD_A");
  EXPECT_EQ(sqlParamNames(sql), (QStringList{QStringLiteral("A"), QStringLiteral("b_2"), QStringLiteral("OLD_A")}));
}
