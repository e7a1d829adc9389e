#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dataset/database.h"

namespace pi {

class Query;  // platform/dataset dataset

// Small reads from the database session. Each runs one statement of its own on `db`
// and starts, commits or rolls back nothing.

// "<Todas>" for 0 or less without touching the database; else the company name in upper case.
QString NomeEmpresa(Database& db, double codigo);
// Logo of the session's current company; nullopt when absent or unreadable (never throws).
std::optional<QImage> LogotipoEmpresa(Database& db);
QString UsuarioBanco(Database& db);
// Value of `campo` of the first row where `campoChave` = valor (bound as text), and `condicao`
// when given; Null when none. Table, column and condition are constants of the caller.
QVariant BuscaValorCampo(Database& db, const QString& tabela, const QString& campo, const QString& campoChave,
                         const QString& condicao, const QVariant& valor);
int EmpresaAtual(Database& db);
// Next value of a sequence. "Sequence <name> não existe!" when no such sequence exists (or
// the name is not one); any other failure (a wait for another workstation that ran out, a
// full disk) keeps its own message.
double ProximoSequencial(Database& db, const QString& nomeSequence);
QDateTime DataHoraServidor(Database& db);
// Whether the current record of a dataset holds unsaved changes.
bool RegistroModificado(const Query* query);
QVariant EscolheValor(const QVariant& condicao, const QVariant& seVerdadeiro, const QVariant& seFalso);

// Prepared once, read many times: the sequence fetch of per-line work.
class SequenceReader {
 public:
  SequenceReader(Database& db, const QString& nomeSequence);
  ~SequenceReader();
  SequenceReader(const SequenceReader&) = delete;
  SequenceReader& operator=(const SequenceReader&) = delete;
  SequenceReader(SequenceReader&&) noexcept;
  SequenceReader& operator=(SequenceReader&&) noexcept;
  double next();
  qint64 nextId() { return static_cast<qint64>(next()); }

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The values of a sequence that one operation needs, taken in one statement before the
// operation writes: `count` values, the same ones `count` reads one at a time would give in a
// quiet database. Failures are reported as ProximoSequencial reports them.
class SequenceBlock {
 public:
  SequenceBlock(Database& db, const QString& nomeSequence, qint64 count);
  // The block's values in order; past its `count` values it throws like a missing sequence.
  qint64 nextId();

 private:
  [[noreturn]] void naoExiste() const;
  QString name_;
  // SQLite reserves a range (first..last); PostgreSQL lists the values it gave.
  qint64 first_ = 0, last_ = -1;
  std::vector<qint64> values_;
  size_t next_ = 0;
};

// Whether the server and local clocks are close enough to open the screen modally:
// they may differ by 0.125 day (3 hours) at most, either way.
bool clockWithinTolerance(const QDateTime& server, const QDateTime& local);

}  // namespace pi
