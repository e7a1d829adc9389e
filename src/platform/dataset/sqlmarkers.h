#pragma once

#include <QString>
#include <QStringList>

namespace pi::sqlmarkers {

// Marker lines of a statement: conditions go before the WHERE marker line's successors,
// the ordering after the ORDER BY marker line. Searches, filters and title clicks
// rewrite only what follows the last marker.
inline const QString kWhere = QStringLiteral("/* Clausula WHERE */");
inline const QString kOrderBy = QStringLiteral("/* Clausula ORDER BY */");

// Index of the last line containing `marker`, -1 when none.
int lastLineWith(const QStringList& lines, const QString& marker);

// A name as a double-quoted identifier (a double quote inside it doubled).
QString quoteIdentifier(const QString& name);

// Browse-form title click: drops the lines from the last ORDER BY marker on (when that
// marker is not the first line), adds the WHERE marker when the whole statement has none,
// then the ORDER BY marker and "ORDER BY "<field>"" plus " <direction>" when given.
void orderByBrowse(QStringList& lines, const QString& columnName, const QString& direction = QString());

// Detail-form title click: the same, except that the WHERE marker is added exactly when no
// ORDER BY marker was found past the first line.
void orderByDetail(QStringList& lines, const QString& columnName);

// Direction for the grid-view title click: "DESC" when the column is sorted ascending,
// "ASC" otherwise.
enum class SortOrder { None, Ascending, Descending };
QString nextDirection(SortOrder current);

}  // namespace pi::sqlmarkers
