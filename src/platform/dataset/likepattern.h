#pragma once

#include <QString>

// Typed text inside a LIKE pattern. PostgreSQL takes "\" as LIKE's escape character by
// default and SQLite has none, so a pattern ending in "\" failed on one server only. Every
// LIKE the module builds names the escape itself, the same on both, and a typed "\" is a
// plain character; "%" and "_" stay the wildcards users type.
namespace pi::likepattern {

// Appended right after the pattern: ` ESCAPE '\'`.
inline const QString kEscape = QStringLiteral(" ESCAPE '\\'");

// The typed text with each "\" doubled, for a pattern followed by kEscape.
inline QString typed(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  return t;
}

// For a statement written by a caller without an ESCAPE clause: a "\" becomes the one-character
// wildcard, which matches a backslash on both servers and fails on neither.
inline QString withoutEscape(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('\\'), QLatin1Char('_'));
  return t;
}

}  // namespace pi::likepattern
