#include "platform/ui/application.h"

#include <QWidget>

namespace pi {

namespace {
ModuleApp*& current() {
  static ModuleApp* app = nullptr;
  return app;
}
}  // namespace

ModuleApp::ModuleApp() { setObjectName(QStringLiteral("ModuleApp")); }

ModuleApp::~ModuleApp() {
  // Windows first: a global dialog may still refer to other owned objects while it closes.
  const auto windows = windows_;
  windows_.clear();
  for (const QPointer<QObject>& w : windows) delete w.data();
  if (current() == this) current() = nullptr;
}

ModuleApp& ModuleApp::instance() {
  if (!current()) current() = new ModuleApp();
  return *current();
}

bool ModuleApp::exists() { return current() != nullptr; }

void ModuleApp::destroy() {
  delete current();
  current() = nullptr;
}

void ModuleApp::adopt(QObject* object) {
  if (!object) return;
  if (auto* w = qobject_cast<QWidget*>(object)) {
    // A global window stays top-level and is freed with the application object.
    w->setParent(nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    for (const QPointer<QObject>& p : windows_)
      if (p == object) return;
    windows_ << QPointer<QObject>(object);
    return;
  }
  object->setParent(this);
}

void ModuleApp::release(QObject* object) {
  if (!object) return;
  for (qsizetype i = 0; i < windows_.size(); ++i)
    if (windows_[i] == object) {
      windows_.removeAt(i);
      delete object;
      return;
    }
  if (object->parent() == this) delete object;
}

QList<QObject*> ModuleApp::owned() const {
  QList<QObject*> out;
  for (const QPointer<QObject>& w : windows_)
    if (w) out << w.data();
  out << children();
  return out;
}

}  // namespace pi
