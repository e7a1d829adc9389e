/*
 * Holds the current language and the texts that depend on it. setLanguage() brings a number into
 * range, stores it and emits languageChanged(), which listeners use to fetch their texts again.
 * Tables and message-box texts both look up a Translation and let in() choose the language, so the
 * fallback to Portuguese is decided in that one place. The dispatcher does not keep or push texts
 * itself.
 */
#include "platform/language/language.h"

namespace pi {

// ---------------------------------------------------------------- dispatcher

LanguageDispatcher& LanguageDispatcher::instance() {
  // Created at the first call and shared by later ones.
  static LanguageDispatcher d;
  return d;
}

int LanguageDispatcher::normalise(int language) {
  // The range test relies on the enum's values being contiguous: 2 stays 2, while 0 and 4 both
  // become 1.
  return language >= Portuguese && language <= English ? language : Portuguese;
}

QString LanguageDispatcher::languageName() const {
  switch (language_) {
    case Spanish:
      return QStringLiteral("Spanish");
    case English:
      return QStringLiteral("English");
    default:
      return QStringLiteral("Portuguese");
  }
}

void LanguageDispatcher::setLanguage(int language) {
  // Normalised before the comparison, so setLanguage(7) while Portuguese is current changes
  // nothing and emits no signal.
  const int l = normalise(language);
  if (l == language_) return;
  // Stored before the signal, because listeners may read language() back instead of using the
  // argument.
  language_ = l;
  emit languageChanged(l);
}

// ---------------------------------------------------------------- tables

QString Translation::in(int language) const {
  // A number outside the enum gives the Portuguese text, in line with normalise().
  switch (language) {
    case Spanish:
      return es.isEmpty() ? pt : es;
    case English:
      return en.isEmpty() ? pt : en;
    default:
      return pt;
  }
}

namespace {
void put(QHash<QString, Translation>& map, QStringList* order, const QString& key, const QString& pt, const QString& es,
         const QString& en) {
  // The name is tested before the insert, which would make it present. Putting a key a second time
  // replaces its texts but keeps its first place in the order. A null order means no name list is
  // kept, as for keyed texts.
  if (order && !map.contains(key)) order->append(key);
  map.insert(key, Translation{pt, es, en});
}
}  // namespace

void LanguageTable::caption(const QString& objectName, const QString& pt, const QString& es, const QString& en) {
  put(captions_, &captionOrder_, objectName, pt, es, en);
}
void LanguageTable::hint(const QString& objectName, const QString& pt, const QString& es, const QString& en) {
  put(hints_, &hintOrder_, objectName, pt, es, en);
}
void LanguageTable::text(const QString& key, const QString& pt, const QString& es, const QString& en) {
  put(texts_, nullptr, key, pt, es, en);
}
QString LanguageTable::captionOf(const QString& objectName, int language) const {
  // A missing name yields a default Translation, whose three texts are empty, so the result is
  // empty too.
  return captions_.value(objectName).in(language);
}
QString LanguageTable::hintOf(const QString& objectName, int language) const {
  return hints_.value(objectName).in(language);
}
QString LanguageTable::textOf(const QString& key, int language) const { return texts_.value(key).in(language); }

// ---------------------------------------------------------------- message boxes

QString messageCaption(MessageCaption caption, int language) {
  // Built once, on first use. Where the Spanish is left empty, in() gives the Portuguese, so a
  // Spanish warning box is titled "Advertência".
  static const Translation warning{QStringLiteral("Advertência"), QString(), QStringLiteral("Warning")};
  static const Translation error{QStringLiteral("Erro"), QStringLiteral("Error"), QStringLiteral("Error")};
  static const Translation information{QStringLiteral("Informação"), QStringLiteral("Informacíon"),
                                       QStringLiteral("Information")};
  static const Translation confirm{QStringLiteral("Confirmação"), QString(), QStringLiteral("Confirm")};
  switch (caption) {
    case MessageCaption::Warning:
      return warning.in(language);
    case MessageCaption::Error:
      return error.in(language);
    case MessageCaption::Information:
      return information.in(language);
    case MessageCaption::Confirm:
      return confirm.in(language);
  }
  // Reached only with a value outside the enum.
  return QString();
}

QString messageButton(MessageButton button, int language) {
  // The first text stands for the missing ones: Retry has just "&Retry" and shows it in the three
  // languages. The & marks the shortcut letter, so a new text should place it with the other
  // buttons in mind.
  static const QHash<MessageButton, Translation> texts = {
      {MessageButton::Yes, {QStringLiteral("&Sim"), QStringLiteral("&Si"), QStringLiteral("&Yes")}},
      {MessageButton::No, {QStringLiteral("&Não"), QStringLiteral("&No"), QStringLiteral("&No")}},
      {MessageButton::Ok, {QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("OK")}},
      {MessageButton::Cancel, {QStringLiteral("Cancela"), QStringLiteral("Cancela"), QStringLiteral("Cancel")}},
      {MessageButton::Abort, {QStringLiteral("&Aborta"), QString(), QStringLiteral("&Abort")}},
      {MessageButton::All, {QStringLiteral("&All"), QString(), QString()}},
      {MessageButton::Help, {QStringLiteral("&Help"), QString(), QString()}},
      {MessageButton::Ignore, {QStringLiteral("&Ignore"), QString(), QString()}},
      {MessageButton::Retry, {QStringLiteral("&Retry"), QString(), QString()}},
      {MessageButton::NoToAll, {QStringLiteral("N&o to All"), QString(), QString()}},
      {MessageButton::YesToAll, {QStringLiteral("Yes to &All"), QString(), QString()}},
  };
  return texts.value(button).in(language);
}

}  // namespace pi
