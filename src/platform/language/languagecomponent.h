#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/language/language.h"

namespace pi {

// The language component of one form: applies its table to the form's objects (found by
// object name: buttons, actions, labels, group boxes, the window title for the form's own
// name) now and at every change of the dispatcher's language, and gives keyed texts in the
// current language. A screen that changes a base control's caption also changes its entry.
class LanguageComponent : public QObject {
  Q_OBJECT
 public:
  explicit LanguageComponent(QObject* form, const QString& objectName = QString());
  LanguageTable& table() { return table_; }
  const LanguageTable& table() const { return table_; }
  // Keyed text in the current language (Portuguese when not translated).
  QString text(const QString& key) const;
  void apply();

 private:
  QPointer<QObject> form_;
  LanguageTable table_;
};

}  // namespace pi
