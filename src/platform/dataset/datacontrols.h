#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <functional>

#include "platform/dataset/datasource.h"

namespace pi {

// Handler run when a control loses the focus to another control of its window.
using ExitHandler = std::function<void(QObject* sender)>;

// What every data-aware control shares: a data source and a field name, a refresh when
// the record moves or changes, and writing the typed value to the field.
class DataLink : public QObject {
  Q_OBJECT
 public:
  explicit DataLink(QObject* owner);
  void bind(DataSource* source, const QString& fieldName);
  DataSource* dataSource() const { return source_; }
  QString dataField() const { return fieldName_; }
  // nullptr when not bound, the data set is closed or has no such field.
  Field* field() const;
  // True while the field can be written (data set editing or able to enter edit state).
  bool canModify() const;
  // Puts the data set into edit state when it is browsing and auto-edit is on.
  bool ensureEditing();

 signals:
  void refresh();  // the control should show the field's current value

 private:
  QPointer<DataSource> source_;
  QString fieldName_;
};

// Data-aware edit. The text the user types reaches the field when the edit loses the focus
// (or commitToField() is called); then the exit handler runs. A failed conversion or exit
// handler goes to the module's exception handler. ExecutaOnExit of the detail form detaches
// the exit handler with takeExitHandler() and runs it itself.
class DbEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit DbEdit(QWidget* parent = nullptr);
  void setDataSource(DataSource* source) { link_->bind(source, link_->dataField()); }
  void setDataField(const QString& fieldName) { link_->bind(link_->dataSource(), fieldName); }
  DataSource* dataSource() const { return link_->dataSource(); }
  QString dataField() const { return link_->dataField(); }
  Field* field() const { return link_->field(); }

  ExitHandler exitHandler() const { return onExit_; }
  void setExitHandler(ExitHandler handler) { onExit_ = std::move(handler); }
  ExitHandler takeExitHandler() { return std::exchange(onExit_, nullptr); }

  // Writes the typed text into the field when it was changed; throws on a bad value.
  void commitToField();
  // True when the user typed since the field's value was last shown.
  bool textModified() const { return dirty_; }
  // Shows the field's value again, dropping typed text.
  void reset();
  // What leaving the control does: the typed text goes to the field, then the exit handler
  // runs; failures go to the module's exception handler. Runs on focus loss; a window that
  // removes the focus while inactive calls it itself.
  void leave();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  DataLink* link_;
  ExitHandler onExit_;
  bool dirty_ = false;
};

// Read-only label showing a field's display text.
class DbText : public QLabel {
  Q_OBJECT
 public:
  explicit DbText(QWidget* parent = nullptr);
  void setDataSource(DataSource* source) { link_->bind(source, link_->dataField()); }
  void setDataField(const QString& fieldName) { link_->bind(link_->dataSource(), fieldName); }
  Field* field() const { return link_->field(); }

 private:
  DataLink* link_;
};

// Check box bound to a field: checked when the field equals valueChecked().
class DbCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit DbCheckBox(QWidget* parent = nullptr);
  void setDataSource(DataSource* source) { link_->bind(source, link_->dataField()); }
  void setDataField(const QString& fieldName) { link_->bind(link_->dataSource(), fieldName); }
  void setValues(const QVariant& checked, const QVariant& unchecked);
  QVariant valueChecked() const { return checked_; }
  QVariant valueUnchecked() const { return unchecked_; }
  Field* field() const { return link_->field(); }

 private:
  DataLink* link_;
  QVariant checked_ = 1;
  QVariant unchecked_ = 0;
  bool updating_ = false;
};

// Lookup combo: its items are the rows of a list data set, showing listField and keyed by
// keyField. Unbound it just holds a key (keyValue()); bound to a field it writes the chosen
// key into it. reload() refills the items after the list data set reopened.
class DbLookupComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit DbLookupComboBox(QWidget* parent = nullptr);
  void setListSource(DataSource* source, const QString& keyField, const QString& listField);
  void setDataSource(DataSource* source) { link_->bind(source, link_->dataField()); }
  void setDataField(const QString& fieldName) { link_->bind(link_->dataSource(), fieldName); }
  QVariant keyValue() const;
  // Selects the item of that key (none when no item has it).
  void setKeyValue(const QVariant& key);
  void reload();

 signals:
  void keyValueChanged(const QVariant& key);

 private:
  void pick(int index);
  DataLink* link_;
  QPointer<DataSource> listSource_;
  QString keyField_;
  QString listField_;
  QVariant key_;
  bool updating_ = false;
};

}  // namespace pi
