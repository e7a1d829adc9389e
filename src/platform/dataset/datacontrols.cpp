/*
 * Ties Qt widgets to one field of a data set, in both directions. A data source signal reaches the
 * control as the link's refresh(), and the control then shows the field's value again. User input
 * goes the other way: the control asks ensureEditing() first and writes to the field only when
 * that returns true. Since entering edit state can itself cause a refresh, each writing control
 * protects the user's input, the edit with dirty_ and the others with a local copy. The updating_
 * flags mark changes made by code, so that they are not written back as user input.
 */
#include "platform/dataset/datacontrols.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "platform/ui/guarded.h"

namespace pi {

// ---------------------------------------------------------------- DataLink

DataLink::DataLink(QObject* owner) : QObject(owner) {}

// Changing only the field name keeps the existing connections. Changing the source drops the old
// ones first, or the control would go on refreshing for both. Either way it ends with a refresh.
void DataLink::bind(DataSource* source, const QString& fieldName) {
  if (source_ != source) {
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source) {
      connect(source, &DataSource::rowsReset, this, &DataLink::refresh);
      connect(source, &DataSource::dataSetChanged, this, &DataLink::refresh);
      connect(source, &DataSource::currentChanged, this, &DataLink::refresh);
      connect(source, &DataSource::stateChanged, this, &DataLink::refresh);
      connect(source, &DataSource::rowChanged, this, [this](int row) {
        DataSet* ds = source_ ? source_->dataSet() : nullptr;
        // Changes to other rows don't concern a control that shows the current record.
        if (ds && row == ds->recNo()) emit refresh();
      });
    }
  }
  fieldName_ = fieldName;
  emit refresh();
}

Field* DataLink::field() const { return source_ ? source_->field(fieldName_) : nullptr; }

bool DataLink::canModify() const {
  DataSet* ds = source_ ? source_->dataSet() : nullptr;
  if (!ds || !ds->isActive() || !field()) return false;
  return ds->isEditing() || source_->autoEdit();
}

bool DataLink::ensureEditing() {
  DataSet* ds = source_ ? source_->dataSet() : nullptr;
  if (!ds || !ds->isActive() || !field()) return false;
  if (ds->isEditing()) return true;
  if (!source_->autoEdit()) return false;
  ds->edit();
  // Asks the data set again rather than assuming that edit() took effect.
  return ds->isEditing();
}

// ---------------------------------------------------------------- DbEdit

DbEdit::DbEdit(QWidget* parent) : QLineEdit(parent), link_(new DataLink(this)) {
  connect(link_, &DataLink::refresh, this, [this] {
    // Text not yet committed survives a refresh, including the one caused by entering edit state
    // in commitToField().
    if (!dirty_) reset();
  });
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    Field* f = field();
    if (f && f->upperCase() && text != text.toUpper()) {
      const int pos = cursorPosition();
      // setText() moves the cursor to the end, so the position is put back. It does not emit
      // textEdited, so this handler does not run again.
      setText(text.toUpper());
      setCursorPosition(pos);
    }
    dirty_ = true;
  });
}

void DbEdit::reset() {
  Field* f = field();
  const QString shown = f ? f->editText() : QString();
  // Setting the same text again would still move the cursor and clear the undo history.
  if (text() != shown) setText(shown);
  dirty_ = false;
}

void DbEdit::commitToField() {
  if (!dirty_) return;
  Field* f = field();
  if (!f) {
    dirty_ = false;
    return;
  }
  if (!link_->ensureEditing()) {
    // Nothing to write into: show the field's value again.
    reset();
    return;
  }
  // If the conversion throws, dirty_ stays true and the typed text stays in the edit.
  f->setEditText(text());
  dirty_ = false;
  reset();
}

void DbEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Switching windows or opening a pop-up is no exit from the control.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  leave();
}

void DbEdit::leave() {
  // Guarded apart from the exit handler, so a failed write does not keep that handler from
  // running.
  runGuarded([this] { commitToField(); });
  if (onExit_) {
    // A copy, because the handler may replace or take onExit_ while it runs.
    ExitHandler handler = onExit_;
    runGuarded([&] { handler(this); });
  }
}

void DbEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && dirty_) {
    reset();
    event->accept();
    return;
  }
  if (isReadOnly()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // Only keys that change the text count: "a" does, while an arrow key has no text and Ctrl+C
  // gives a control character, so neither starts an edit.
  const bool editingKey = (!event->text().isEmpty() && event->text().at(0).isPrint()) ||
                          event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace ||
                          event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
  if (editingKey && field()) {
    // Typing into a browsing record starts editing it (auto-edit); a record that cannot be
    // edited takes no typing.
    bool editable = false;
    runGuarded([&] { editable = link_->ensureEditing(); });
    if (!editable) {
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- DbText

DbText::DbText(QWidget* parent) : QLabel(parent), link_(new DataLink(this)) {
  connect(link_, &DataLink::refresh, this, [this] {
    Field* f = link_->field();
    setText(f ? f->displayText() : QString());
  });
}

// ---------------------------------------------------------------- DbCheckBox

DbCheckBox::DbCheckBox(QWidget* parent) : QCheckBox(parent), link_(new DataLink(this)) {
  connect(link_, &DataLink::refresh, this, [this] {
    Field* f = link_->field();
    updating_ = true;
    // Compares texts, with checked_ first converted to the field's type. A null field or any other
    // value shows as unchecked, not just unchecked_.
    setChecked(f && !f->isNull() && f->asString() == f->textOf(convertToFieldType(checked_, f->dataType())));
    updating_ = false;
  });
  connect(this, &QCheckBox::toggled, this, [this](bool on) {
    if (updating_) return;
    runGuarded([&] {
      Field* f = link_->field();
      if (!f) return;
      if (!link_->ensureEditing()) {
        updating_ = true;
        // Puts back the state from before the click, as the record cannot be edited.
        setChecked(!on);
        updating_ = false;
        return;
      }
      // Uses `on`, not isChecked(): a refresh from ensureEditing() may have reset the box to the
      // old value.
      f->setValue(on ? checked_ : unchecked_);
    });
  });
}

void DbCheckBox::setValues(const QVariant& checked, const QVariant& unchecked) {
  checked_ = checked;
  unchecked_ = unchecked;
  emit link_->refresh();
}

// ---------------------------------------------------------------- DbLookupComboBox

DbLookupComboBox::DbLookupComboBox(QWidget* parent) : QComboBox(parent), link_(new DataLink(this)) {
  connect(link_, &DataLink::refresh, this, [this] {
    Field* f = link_->field();
    if (f) {
      updating_ = true;
      setKeyValue(f->value());
      updating_ = false;
    }
  });
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) { pick(index); });
}

void DbLookupComboBox::setListSource(DataSource* source, const QString& keyField, const QString& listField) {
  if (listSource_) disconnect(listSource_, nullptr, this, nullptr);
  listSource_ = source;
  keyField_ = keyField;
  listField_ = listField;
  if (source) connect(source, &DataSource::rowsReset, this, &DbLookupComboBox::reload);
  reload();
}

void DbLookupComboBox::reload() {
  const QVariant key = key_;
  updating_ = true;
  clear();
  DataSet* ds = listSource_ ? listSource_->dataSet() : nullptr;
  if (ds && ds->isActive()) {
    Field* k = ds->findField(keyField_);
    Field* t = ds->findField(listField_);
    if (k && t)
      for (int r = 0; r < ds->recordCount(); ++r)
        addItem(t->displayTextOf(ds->valueAt(r, t->index())), ds->valueAt(r, k->index()));
  }
  updating_ = false;
  // Runs with updating_ off, so a reload emits keyValueChanged even when the key is the same.
  setKeyValue(key);
}

QVariant DbLookupComboBox::keyValue() const { return key_; }

// The key is kept even when no item has it, so a later reload() can still select it. With
// duplicate keys the first item wins.
void DbLookupComboBox::setKeyValue(const QVariant& key) {
  key_ = key;
  int found = -1;
  auto sameKey = [](const QVariant& a, const QVariant& b) {
    // A null key matches nothing, not even an item whose key is null.
    if (!a.isValid() || a.isNull() || !b.isValid() || b.isNull()) return false;
    if (a.toString() == b.toString()) return true;
    // 1 and 1.0 are the same key whichever type the data sets hold them in.
    bool okA = false, okB = false;
    const double x = a.toString().toDouble(&okA);
    const double y = b.toString().toDouble(&okB);
    return okA && okB && x == y;
  };
  for (int i = 0; i < count() && found < 0; ++i)
    if (sameKey(itemData(i), key)) found = i;
  // Restores the previous flag instead of clearing it: called from a field refresh it stays true,
  // and keyValueChanged is not emitted.
  const bool was = updating_;
  updating_ = true;
  setCurrentIndex(found);
  updating_ = was;
  if (!updating_) emit keyValueChanged(key_);
}

void DbLookupComboBox::pick(int index) {
  if (updating_ || index < 0) return;
  const QVariant key = itemData(index);
  key_ = key;
  runGuarded([&] {
    // Entering edit state refreshes the combo from the field: keep the chosen key apart.
    if (Field* f = link_->field()) {
      if (link_->ensureEditing()) f->setValue(key);
    }
  });
  // Shows what the field holds now, so a refused edit or failed write returns to the field's
  // value. An unbound combo keeps the picked key.
  setKeyValue(link_->field() ? link_->field()->value() : key);
}

}  // namespace pi
