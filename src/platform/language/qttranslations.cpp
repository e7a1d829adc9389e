/*
 * Keeps one Qt translator installed on the application to match the dispatcher's language.
 * Construction applies the current language, and the change signal leads to the same apply(),
 * which removes the old translator before it looks for another.
 */
#include "platform/language/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/language/language.h"

namespace pi {

QtTranslations::QtTranslations(QObject* parent) : QObject(parent) {
  LanguageDispatcher& dispatcher = LanguageDispatcher::instance();
  connect(&dispatcher, &LanguageDispatcher::languageChanged, this, [this](int language) { apply(language); });
  // language_ starts at 0, outside the normalised range, so this first call passes the "same
  // language" test even for Portuguese.
  apply(dispatcher.language());
}

QtTranslations::~QtTranslations() {
  if (translator_) QCoreApplication::removeTranslator(translator_.get());
}

QString QtTranslations::folder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

QString QtTranslations::loadedFile() const { return translator_ ? translator_->filePath() : QString(); }

void QtTranslations::apply(int language) {
  language = LanguageDispatcher::normalise(language);
  if (language == language_) return;
  // Stored before loading, so a catalogue that was not found is not tried again until the language
  // changes.
  language_ = language;
  if (translator_) {
    // Taken off the application before it is destroyed, which leaves Qt's own English texts in the
    // meantime.
    QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
  }
  if (language == English) return;  // Qt's texts are English already
  const QLocale locale = language == Spanish ? QLocale(QLocale::Spanish, QLocale::Spain)
                                             : QLocale(QLocale::Portuguese, QLocale::Brazil);
  // qt_<lang> gathers Qt's catalogues (base, help…); qtbase_<lang> alone where it is missing.
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder()) &&
      !translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder())) {
    qWarning("prodimport: Qt's translations for %s not found in %s (package qt6-translations-l10n)",
             qPrintable(locale.name()), qPrintable(folder()));
    return;
  }
  // The application does not take ownership, so the member keeps the translator alive while it is
  // installed.
  QCoreApplication::installTranslator(translator.get());
  translator_ = std::move(translator);
}

}  // namespace pi
