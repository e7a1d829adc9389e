/*
 * Small database reads used around the session, plus two ways to draw sequence values: one at a
 * time through a prepared statement, or as a block reserved up front. Sequence names are checked
 * before they become part of the SQL text, since a name cannot be bound as a parameter. Database
 * errors on these paths go through one function, which turns a missing object into the message
 * that the sequence does not exist and passes other errors on.
 */
#include "session/helpers.h"

#include <QRegularExpression>
#include <memory>

#include "platform/dataset/query.h"
#include "platform/dataset/sql.h"

namespace pi {

QString NomeEmpresa(Database& db, double codigo) {
  if (codigo <= 0) return QStringLiteral("<Todas>");
  Sql q(db, QStringLiteral("select RAZAO_SOCIAL NOME from VELTA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
  q.bind(QStringLiteral("empresa"), codigo);
  // An unknown company gives an empty string, which callers can tell from the <Todas> text for
  // codes of 0 or less.
  return q.first() ? q.value(0).toString().toUpper() : QString();
}

std::optional<QImage> LogotipoEmpresa(Database& db) {
  try {
    Sql q(db, QStringList{QStringLiteral("SELECT LOGOTIPO FROM VELTA_FIS.EMPRESA"),
                          QStringLiteral(" WHERE CODIGO_EMPRESA = velta_get_empresa()")});
    if (!q.first() || q.value(0).isNull()) return std::nullopt;
    QImage image;
    if (!image.loadFromData(q.value(0).toByteArray())) return std::nullopt;
    return image;
  } catch (...) {
    // A failed query counts as having no logo, so a caller cannot tell the two apart.
    return std::nullopt;
  }
}

QString UsuarioBanco(Database& db) {
  // USER is a reserved word in SQL, so the alias has to be quoted.
  Sql q(db, QStringLiteral("select velta_user() \"USER\" from dual"));
  q.first();
  return q.value(0).toString();
}

QVariant BuscaValorCampo(Database& db, const QString& tabela, const QString& campo, const QString& campoChave,
                         const QString& condicao, const QVariant& valor) {
  QStringList lines{QStringLiteral("SELECT ") + campo + QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE ") +
                    campoChave + QStringLiteral(" = :1")};
  // The parentheses keep an OR inside the condition from escaping the key comparison: key = :1 AND
  // (a OR b).
  if (!condicao.isEmpty()) lines << QStringLiteral("AND (") + condicao + QLatin1Char(')');
  Sql q(db, lines);
  // A whole number goes as "5", not "5.0", so the server converts it back for a numeric key.
  QString text = valor.toString();
  // 5.0 equals its whole-number form and is sent as "5"; 5.5 does not and keeps its own text.
  if (valor.typeId() == QMetaType::Double && valor.toDouble() == static_cast<double>(valor.toLongLong()))
    text = QString::number(valor.toLongLong());
  q.bind(QStringLiteral("1"), text);
  return q.first() ? q.value(0) : QVariant();
}

int EmpresaAtual(Database& db) {
  Sql q(db, QStringLiteral("select velta_get_empresa() EMPRESA from dual"));
  q.first();
  // A null company reads as 0, which NomeEmpresa shows as <Todas>.
  return q.value(0).toInt();
}

namespace {
QString naoExiste(const QString& nome) { return QStringLiteral("Sequence ") + nome + QStringLiteral(" não existe!"); }

QString checkedSequence(const QString& nome) {
  // Accepts a plain name or schema.name. An empty string, a name starting with a digit or one with
  // two dots is refused before any SQL is built.
  static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
  const QString trimmed = nome.trimmed();
  if (!ident.match(trimmed).hasMatch()) throw AppError(naoExiste(trimmed));
  return trimmed;
}

// Only a sequence that is not there is reported as missing; a wait that ran out, a full
// disk or a broken connection keeps its own message.
[[noreturn]] void rethrowSequenceFailure(const DbError& e, const QString& nome) {
  if (e.kind() == DbError::Kind::MissingObject) throw AppError(naoExiste(nome));
  throw e;
}
}  // namespace

double ProximoSequencial(Database& db, const QString& nomeSequence) {
  const QString name = nomeSequence.trimmed();
  try {
    Sql q(db, db.dialect().nextValueSql(checkedSequence(name)));
    // A statement that succeeds but returns no row is also reported as a missing sequence.
    if (!q.first()) throw AppError(naoExiste(name));
    return q.value(0).toDouble();
  } catch (const DbError& e) {
    rethrowSequenceFailure(e, name);
  }
}

QDateTime DataHoraServidor(Database& db) {
  Sql q(db, QStringLiteral("SELECT velta_sysdate() \"Data\" FROM DUAL"));
  q.first();
  const QVariant v = q.value(0);
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
  // Some results arrive as text. The first 19 characters drop any fraction, and the T becomes a
  // space: 2024-05-01T10:20:30.123 is read as 2024-05-01 10:20:30.
  return QDateTime::fromString(v.toString().left(19).replace(QLatin1Char('T'), QLatin1Char(' ')),
                               QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant EscolheValor(const QVariant& condicao, const QVariant& seVerdadeiro, const QVariant& seFalso) {
  return condicao.toBool() ? seVerdadeiro : seFalso;
}

struct SequenceReader::Impl {
  // Built in place: a moved-from statement must not be retired.
  Impl(Database& db, const QString& sequence) : name(sequence), sql(db, db.dialect().nextValueSql(checkedSequence(sequence))) {}
  // Kept for the error messages of later reads.
  QString name;
  Sql sql;
};

SequenceReader::SequenceReader(Database& db, const QString& nomeSequence) {
  const QString name = nomeSequence.trimmed();
  try {
    d_ = std::make_unique<Impl>(db, name);
  } catch (const DbError& e) {
    rethrowSequenceFailure(e, name);
  }
}

// Defined here and not in the header because unique_ptr needs the complete Impl to destroy it. A
// moved-from reader holds no Impl, so next() must not be called on it.
SequenceReader::~SequenceReader() = default;
SequenceReader::SequenceReader(SequenceReader&&) noexcept = default;
SequenceReader& SequenceReader::operator=(SequenceReader&&) noexcept = default;

double SequenceReader::next() {
  try {
    if (!d_->sql.first()) throw AppError(naoExiste(d_->name));
    const double v = d_->sql.value(0).toDouble();
    // Ends the current result but keeps the statement prepared, ready for the next call to run it
    // again.
    d_->sql.query().finish();
    return v;
  } catch (const DbError& e) {
    rethrowSequenceFailure(e, d_->name);
  }
}

}  // namespace pi

namespace pi {

bool RegistroModificado(const Query* query) {
  // No dataset, a closed one or one without records has nothing unsaved.
  if (!query || !query->isActive() || query->isEmpty()) return false;
  return query->recordModified();
}

}  // namespace pi

namespace pi {

SequenceBlock::SequenceBlock(Database& db, const QString& nomeSequence, qint64 count) : name_(nomeSequence.trimmed()) {
  // Takes nothing from the sequence and leaves the block empty, so the first nextId() throws.
  if (count <= 0) return;
  try {
    const QString name = checkedSequence(name_);
    if (db.dialect().isPostgres()) {
      // Other sessions may draw values in between, so the numbers can have gaps. That is why they
      // are kept as a list and not as a first and last value.
      Sql q(db, QStringLiteral("SELECT nextval('%1') FROM generate_series(1, %2) ORDER BY 1").arg(name).arg(count));
      q.exec();
      values_.reserve(static_cast<size_t>(count));
      while (q.next()) values_.push_back(q.value(0).toLongLong());
      q.query().finish();
      if (static_cast<qint64>(values_.size()) != count) naoExiste();
    } else {
      // A sequence is a one-row table on SQLite: one step reserves the whole range.
      Sql q(db, QStringLiteral("UPDATE %1 SET last_value = last_value + %2 RETURNING last_value").arg(name).arg(count));
      if (!q.first()) naoExiste();
      last_ = q.value(0).toLongLong();
      // If the table held 100 and count is 5, the update returns 105 and the block is 101 to 105.
      first_ = last_ - count + 1;
      q.query().finish();
    }
  } catch (const DbError& e) {
    rethrowSequenceFailure(e, name_);
  }
}

// Inside the class this name hides the free function of the same name, so the message is built
// here again.
void SequenceBlock::naoExiste() const { throw AppError(QStringLiteral("Sequence ") + name_ + QStringLiteral(" não existe!")); }

qint64 SequenceBlock::nextId() {
  // A filled list means the values came from PostgreSQL; otherwise the range is used. With 101 to
  // 105, the fifth call returns 105 and leaves first_ at 106, so the sixth throws.
  if (!values_.empty()) {
    if (next_ >= values_.size()) naoExiste();
    return values_[next_++];
  }
  if (first_ > last_) naoExiste();
  return first_++;
}

bool clockWithinTolerance(const QDateTime& server, const QDateTime& local) {
  // Compared in milliseconds: exactly 3 hours passes, one second more does not.
  const qint64 diff = local.msecsTo(server);
  return diff <= 3LL * 3600 * 1000 && diff >= -3LL * 3600 * 1000;
}

}  // namespace pi
