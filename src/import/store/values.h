#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <optional>
#include <string_view>

#include "platform/dataset/decimal.h"

#include "import/store/messages.h"

// Value conversions shared by the reading of a file, Importar, its undo and the stored batch
// record.
namespace pi::import::values {

// Dates go to the server as its plain text form, so no backend driver shifts them by a
// time zone on the way (the zero date of 1899 included).
QVariant dateTimeParam(const QDateTime& value);
QVariant dateParam(const QDate& value);
// A value for a bound parameter: dates and date-times as above, anything else unchanged.
QVariant param(const QVariant& value);

// A date or date-time read back from either backend (QDate, QDateTime or ISO text);
// invalid when null or unreadable.
QDateTime readDateTime(const QVariant& value);
// The server's text form "yyyy-MM-dd HH:mm:ss" of a date or date-time read back from
// either backend, worked out without any time-zone lookup (this runs once per box): null
// when the value is null, empty when it is not a date.
QString dateTimeText(const QVariant& value);
// The same for a database's own text of a date ("yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss...").
QString dateTimeText(std::string_view text);
// Whole numbers bound as integers, others as exact decimals; null when absent.
QVariant numberParam(const std::optional<Decimal3>& value);

// An identifier of up to 20 digits (a pallet id) read back from either backend, exactly:
// its digits without leading zeros, "-" first when negative; nullopt when null. Throws
// AppError when the value is not a whole number.
std::optional<QString> readIdentifier(const QVariant& value);
// Whether such an identifier is greater than zero.
bool identifierPositive(const QString& digits);

// A number typed by the user, read with the workstation's decimal separator; throws
// AppError naming the text when it is not a number.
Decimal3 parseUserNumber(const QString& text, const QLocale& locale);

}  // namespace pi::import::values
