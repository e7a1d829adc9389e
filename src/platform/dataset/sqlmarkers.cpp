/*
 * Finds marker comments in a statement's lines and rewrites its ordering without parsing any SQL.
 * Both orderBy functions cut the lines from the last ORDER BY marker on and append the marker with
 * a new clause, so repeated clicks replace the ordering.
 */
#include "platform/dataset/sqlmarkers.h"

namespace pi::sqlmarkers {

int lastLineWith(const QStringList& lines, const QString& marker) {
  for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i)
    if (lines[i].contains(marker)) return i;
  return -1;
}

QString quoteIdentifier(const QString& name) {
  QString inner = name;
  // The name a"b becomes "a""b".
  inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}

namespace {
// Drops the old ordering; true when an ORDER BY marker was found past the first line.
bool dropOrdering(QStringList& lines) {
  const int at = lastLineWith(lines, kOrderBy);
  // A marker on the first line is treated as absent, since cutting there would leave no lines at
  // all.
  if (at > 0) {
    while (lines.size() > at) lines.removeLast();
    return true;
  }
  return false;
}

void addOrdering(QStringList& lines, const QString& columnName, const QString& direction) {
  lines << kOrderBy;
  QString order = QStringLiteral("ORDER BY ") + quoteIdentifier(columnName);
  if (!direction.isEmpty()) order += QLatin1Char(' ') + direction;
  lines << order;
}
}  // namespace

void orderByBrowse(QStringList& lines, const QString& columnName, const QString& direction) {
  // Asked before the cut, so a WHERE marker among the dropped lines counts too.
  const bool hadWhere = lines.join(QLatin1Char('\n')).contains(kWhere);
  dropOrdering(lines);
  if (!hadWhere) lines << kWhere;
  addOrdering(lines, columnName, direction);
}

void orderByDetail(QStringList& lines, const QString& columnName) {
  if (!dropOrdering(lines)) lines << kWhere;
  addOrdering(lines, columnName, QString());
}

QString nextDirection(SortOrder current) {
  return current == SortOrder::Ascending ? QStringLiteral("DESC") : QStringLiteral("ASC");
}

}  // namespace pi::sqlmarkers
