// The engines' failures an operator meets, in the operator's words, whichever engine and
// whatever its own text; the engine's text kept as the technical information.
#include <gtest/gtest.h>

#include "base/engineerror.h"
#include "platform/dataset/dberror.h"

namespace pi {
namespace {

// Every case builds a driver error from a code and a text, then checks both engineFailure() and
// the DbError made from it. Numeric codes are SQLite's, five-character ones are PostgreSQL's
// SQLSTATE. 1032 carries 8 in its low byte (1032 = 4 * 256 + 8), so an extended SQLite code must
// class like its plain one. Where the code is empty, the text alone has to decide.
TEST(EngineError, FailuresAreTranslatedOnBothEngines) {
  // Holds the tabs and line breaks that the single-line checks below depend on; the texts of the
  // other cases have none.
  const QString lostText = QStringLiteral(
      "server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally\n\tbefore or "
      "while processing the request.\n");
  const struct {
    const char* code;
    QString text;
    EngineFailure failure;
  } cases[] = {
      {"", lostText, EngineFailure::ConnectionLost},
      {"08006", QStringLiteral("connection failure"), EngineFailure::ConnectionLost},
      {"57P01", QStringLiteral("terminating connection due to administrator command"), EngineFailure::ConnectionLost},
      {"", QStringLiteral("could not send data to server: Broken pipe"), EngineFailure::ConnectionLost},
      {"", QStringLiteral("invalid socket"), EngineFailure::ConnectionLost},
      {"8", QStringLiteral("attempt to write a readonly database"), EngineFailure::ReadOnly},
      {"1032", QStringLiteral("attempt to write a readonly database"), EngineFailure::ReadOnly},
      {"25006", QStringLiteral("cannot execute INSERT in a read-only transaction"), EngineFailure::ReadOnly},
      {"13", QStringLiteral("database or disk is full"), EngineFailure::DiskFull},
      {"53100", QStringLiteral("could not extend file: No space left on device"), EngineFailure::DiskFull},
      {"5", QStringLiteral("database is locked"), EngineFailure::Busy},
      {"55P03", QStringLiteral("canceling statement due to lock timeout"), EngineFailure::Busy},
      {"42501", QStringLiteral("permission denied for table importacao_produto"), EngineFailure::PermissionDenied},
      {"19", QStringLiteral("UNIQUE constraint failed: x.y"), EngineFailure::Other},
      {"23505", QStringLiteral("duplicate key value violates unique constraint"), EngineFailure::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // The engine's text goes in as the database text and the code as the native error code, apart
    // from the driver's own text.
    const QSqlError error(QStringLiteral("driver"), c.text, QSqlError::StatementError, QString::fromLatin1(c.code));
    EXPECT_EQ(engineFailure(error), c.failure);
    const DbError e = DbError::from(error);
    // An unclassed failure keeps the engine's text, only trimmed, as its message, so the checks of
    // a translated message do not apply.
    if (c.failure == EngineFailure::Other) {
      EXPECT_EQ(e.message(), c.text.trimmed());
      continue;
    }
    EXPECT_EQ(e.message(), engineFailureMessage(c.failure));
    // The engine's text, on one line: no tab or line break reaches a terminal escaped.
    EXPECT_FALSE(e.technical().isEmpty());
    EXPECT_FALSE(e.technical().contains(QLatin1Char('\t')));
    EXPECT_FALSE(e.technical().contains(QLatin1Char('\n')));
    // Both flags are compared for each translated case, so ReadOnly, DiskFull and PermissionDenied
    // must leave the two of them false.
    EXPECT_EQ(e.connectionLost(), c.failure == EngineFailure::ConnectionLost);
    EXPECT_EQ(e.busy(), c.failure == EngineFailure::Busy);
  }
  EXPECT_TRUE(kConexaoPerdida.startsWith(QStringLiteral("A conexão com o servidor")));
}

}  // namespace
}  // namespace pi
