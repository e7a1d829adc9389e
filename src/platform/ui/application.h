#pragma once

#include <QObject>
#include <QPointer>

namespace pi {

// The module's application object: parent of the global forms (search dialogs, error
// dialog, listing) so they are reused by every screen and freed together. One exists
// between create() and destroy(); instance() creates it on first use.
class ModuleApp : public QObject {
  Q_OBJECT
 public:
  static ModuleApp& instance();
  static bool exists();
  // Frees the application object and everything it owns.
  static void destroy();

  // Takes ownership of a global object: a QObject parent for objects, a list of owned
  // top-level windows for widgets.
  template <class T>
  T* own(T* object) {
    adopt(object);
    return object;
  }
  void adopt(QObject* object);
  // Frees one owned object now (LibExit frees the global dialogs before the rest).
  void release(QObject* object);
  QList<QObject*> owned() const;

 private:
  ModuleApp();
  ~ModuleApp() override;
  // Windows cannot take a non-widget parent: they are kept here and freed by the destructor.
  QList<QPointer<QObject>> windows_;
};

}  // namespace pi
