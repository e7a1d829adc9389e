#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include "platform/dataset/decimal.h"

namespace pi {

class DataSet;

// The type a field keeps its values in, whatever the backend returned:
//   String   QString            Integer  qlonglong         Float   double
//   Decimal  pi::Decimal3       Date     QDate             DateTime QDateTime
//   Boolean  bool               Blob     QByteArray        Clob    QString
// A null value is an invalid QVariant.
enum class FieldType { String, Integer, Float, Decimal, Date, DateTime, Boolean, Blob, Clob };

// Whether a value of this meta type is a whole number; bool is not one.
bool isWholeNumberType(int typeId);

// Converts a value read from a database (SQLite gives dates as text, PostgreSQL may give
// numeric as text) or set by code to the field type. Null stays null (invalid QVariant).
// Throws AppError when the value cannot be converted.
QVariant convertToFieldType(const QVariant& value, FieldType type);

// One column of a dataset. Persistent fields are declared on the dataset before it opens
// (DataSet::addField) and keep their type, label and formats across open/close; columns
// nobody declared get a field typed from what the driver reports.
class Field {
 public:
  Field(DataSet* dataSet, const QString& name, FieldType type, int size = 0);

  QString fieldName() const { return name_; }
  // Column name as the backend reported it (lower case on PostgreSQL); what a quoted
  // ORDER BY must name.
  QString columnName() const { return columnName_.isEmpty() ? name_ : columnName_; }
  FieldType dataType() const { return type_; }
  int size() const { return size_; }
  int index() const { return index_; }
  DataSet* dataSet() const { return dataSet_; }
  bool isLargeObject() const { return type_ == FieldType::Blob || type_ == FieldType::Clob; }
  bool isNumeric() const {
    return type_ == FieldType::Integer || type_ == FieldType::Float || type_ == FieldType::Decimal;
  }

  // Caption used by grids when none is given; the field name by default.
  QString displayLabel() const { return label_.isEmpty() ? name_ : label_; }
  void setDisplayLabel(const QString& label) { label_ = label; }
  // Numbers: ",#0.000", "#,##0.000", "0.00"; dates: "dd/mm/yyyy", "dd/mm/yyyy hh:nn:ss".
  QString displayFormat() const { return displayFormat_; }
  void setDisplayFormat(const QString& format);
  bool visible() const { return visible_; }
  void setVisible(bool visible) { visible_ = visible; }
  // Text typed into a bound control is converted to upper case.
  bool upperCase() const { return upperCase_; }
  void setUpperCase(bool upper) { upperCase_ = upper; }

  // Current value: the edit buffer while editing or inserting, else the current record.
  bool isNull() const;
  QVariant value() const;
  // Converts to the field type; the dataset must be in edit or insert state.
  void setValue(const QVariant& value);
  void clear() { setValue(QVariant()); }
  // Value as last read from or applied to the database (the :OLD_ parameters).
  QVariant oldValue() const;
  QVariant newValue() const { return value(); }
  // Large objects: set when the value was assigned since the record was read or applied.
  bool modified() const;

  // Conversions of the current value. Null reads as 0, empty text, invalid date.
  QString asString() const;  // numbers and dates in the workstation locale, no grouping
  double asFloat() const;
  qint64 asInteger() const;
  Decimal3 asDecimal() const;
  QDate asDate() const;
  QDateTime asDateTime() const;
  bool asBoolean() const;
  QByteArray asBytes() const;
  void setAsString(const QString& text);  // parses the workstation locale; empty text is null
  void setAsFloat(double v) { setValue(v); }
  void setAsInteger(qint64 v) { setValue(QVariant::fromValue<qlonglong>(v)); }
  void setAsDecimal(Decimal3 v) { setValue(QVariant::fromValue(v)); }
  void setAsDate(const QDate& v) { setValue(v); }
  void setAsDateTime(const QDateTime& v) { setValue(v); }
  void setAsBytes(const QByteArray& v) { setValue(v); }

  // Text for grids and labels (display format applied) and for edit boxes.
  QString displayText() const;
  QString editText() const { return asString(); }
  void setEditText(const QString& text) { setAsString(text); }

  // Text forms of any value of this field's type (used by grids for other rows too).
  QString textOf(const QVariant& value) const;
  QString displayTextOf(const QVariant& value) const;
  QVariant parseText(const QString& text) const;

 private:
  friend class DataSet;
  DataSet* dataSet_;
  QString name_;
  QString columnName_;
  FieldType type_;
  int size_;
  int index_ = -1;
  QString label_;
  QString displayFormat_;
  bool visible_ = true;
  bool upperCase_ = false;
  bool persistent_ = false;
};

}  // namespace pi
