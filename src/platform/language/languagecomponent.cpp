/*
 * Writes a form's translated captions and hints onto its objects, found by name. apply() reads the
 * dispatcher's language itself, so the same method serves a direct call and the change signal.
 * Names without an object in the form are passed over.
 */
#include "platform/language/languagecomponent.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace pi {

LanguageComponent::LanguageComponent(QObject* form, const QString& objectName) : QObject(form), form_(form) {
  setObjectName(objectName);
  // Connecting applies nothing. The table is still empty here, so once it is filled the owner
  // calls apply() for the first texts.
  connect(&LanguageDispatcher::instance(), &LanguageDispatcher::languageChanged, this, &LanguageComponent::apply);
}

QString LanguageComponent::text(const QString& key) const {
  return table_.textOf(key, LanguageDispatcher::instance().language());
}

namespace {
QObject* findNamed(QObject* root, const QString& name) {
  // findChild() searches descendants only, so the form's own name is compared first.
  if (root->objectName() == name) return root;
  return root->findChild<QObject*>(name);
}

void setCaption(QObject* o, const QString& text) {
  // Buttons, labels and group boxes are widgets too: the plain QWidget case must stay last, or
  // they would get a window title.
  if (auto* b = qobject_cast<QAbstractButton*>(o))
    b->setText(text);
  else if (auto* a = qobject_cast<QAction*>(o))
    a->setText(text);
  else if (auto* l = qobject_cast<QLabel*>(o))
    l->setText(text);
  else if (auto* g = qobject_cast<QGroupBox*>(o))
    g->setTitle(text);
  else if (auto* w = qobject_cast<QWidget*>(o))
    w->setWindowTitle(text);
}

void setHint(QObject* o, const QString& text) {
  if (auto* a = qobject_cast<QAction*>(o))
    a->setToolTip(text);
  else if (auto* w = qobject_cast<QWidget*>(o))
    w->setToolTip(text);
}
}  // namespace

void LanguageComponent::apply() {
  // The guarded pointer turns null when the form is destroyed.
  if (!form_) return;
  const int lang = LanguageDispatcher::instance().language();
  for (const QString& name : table_.captionNames())
    if (QObject* o = findNamed(form_, name)) setCaption(o, table_.captionOf(name, lang));
  for (const QString& name : table_.hintNames())
    if (QObject* o = findNamed(form_, name)) setHint(o, table_.hintOf(name, lang));
}

}  // namespace pi
