#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QTranslator;

namespace pi {

// Qt's own texts (file and print dialogs, the edit context menu, key names) in the module's
// language: Qt's translations for Portuguese (Brazil) or Spanish are installed on the
// application while the dispatcher's language is one of them, none for English. Follows the
// dispatcher's changes; the translator leaves the application with this object.
class QtTranslations : public QObject {
  Q_OBJECT
 public:
  explicit QtTranslations(QObject* parent = nullptr);
  ~QtTranslations() override;
  // The language loaded (1..3), and the catalogue's file when one is installed.
  int language() const { return language_; }
  QString loadedFile() const;
  // Where Qt's catalogues are looked for: Qt's own translations folder.
  static QString folder();

 private:
  void apply(int language);

  std::unique_ptr<QTranslator> translator_;
  int language_ = 0;
};

}  // namespace pi
