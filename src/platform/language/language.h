#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

namespace pi {

// Languages of the dispatcher, numbered as the host's LANGUAGE parameter gives them.
enum Language : int { Portuguese = 1, Spanish = 2, English = 3 };

// The module's one language dispatcher; every form's language component follows it.
class LanguageDispatcher : public QObject {
  Q_OBJECT
 public:
  static LanguageDispatcher& instance();
  int language() const { return language_; }
  QString languageName() const;
  // A number outside 1..3 selects Portuguese, the language every text exists in.
  void setLanguage(int language);
  static int normalise(int language);

 signals:
  void languageChanged(int language);

 private:
  int language_ = Portuguese;
};

// One text in the three languages; an empty translation falls back to the Portuguese.
struct Translation {
  QString pt, es, en;
  QString in(int language) const;
};

// A form's translation table: captions and hints by object name, and keyed texts
// (IDS_0, IDS_1...). Kept in insertion order.
class LanguageTable {
 public:
  void caption(const QString& objectName, const QString& pt, const QString& es = {}, const QString& en = {});
  void hint(const QString& objectName, const QString& pt, const QString& es = {}, const QString& en = {});
  void text(const QString& key, const QString& pt, const QString& es = {}, const QString& en = {});
  // Lookups: empty string when the entry is missing.
  QString captionOf(const QString& objectName, int language) const;
  QString hintOf(const QString& objectName, int language) const;
  QString textOf(const QString& key, int language) const;
  bool hasCaption(const QString& objectName) const { return captions_.contains(objectName); }
  QStringList captionNames() const { return captionOrder_; }
  QStringList hintNames() const { return hintOrder_; }

 private:
  QHash<QString, Translation> captions_, hints_, texts_;
  QStringList captionOrder_, hintOrder_;
};

// Message-box captions and button texts in the current language.
enum class MessageCaption { Warning, Error, Information, Confirm };
enum class MessageButton { Yes, No, Ok, Cancel, Abort, All, Help, Ignore, Retry, NoToAll, YesToAll };
QString messageCaption(MessageCaption caption, int language = LanguageDispatcher::instance().language());
QString messageButton(MessageButton button, int language = LanguageDispatcher::instance().language());

}  // namespace pi
