#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include "platform/dataset/decimal.h"

namespace pi {

// The workstation locale for numbers and dates shown and typed (default pt_BR).
QLocale displayLocale();

// Number display formats in the desktop convention: '0' a digit always shown, '#' a digit
// shown when significant, ',' anywhere in the integer part turns on thousands grouping,
// '.' the decimal point; separators come from the display locale. Text outside the
// pattern (quoted or plain) is kept. An empty format gives the plain number.
QString formatNumber(const QString& format, double value);
QString formatNumber(const QString& format, Decimal3 value);
// Date formats with d, m (month), y, h, n (minutes), s; an empty format gives
// "dd/MM/yyyy" for dates and adds " hh:mm:ss" to date-times whose time is not midnight.
QString formatDate(const QString& format, const QDate& value);
QString formatDateTime(const QString& format, const QDateTime& value);

}  // namespace pi
