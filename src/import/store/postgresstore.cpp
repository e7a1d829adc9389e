// PostgreSQL: rows go out as a COPY; the pairs' trigger keeps them on every change of a box,
// and stands aside for a change that moves none; a digest is locked for its transaction.

#include <libpq-fe.h>

#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <stdexcept>

#include "import/store/backends.h"
#include "import/store/values.h"
#include "platform/dataset/bulkinsert.h"
#include "platform/dataset/database.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/nativehandle.h"
#include "platform/dataset/sql.h"

namespace pi::import {

namespace {

// A file's text up to this size goes in its row's INSERT; a larger one's row is a one-row copy.
constexpr qsizetype kTextoNaLinha = 256 * 1024;

// One COPY in PostgreSQL's binary form on the driver's connection. A value goes out as its
// bytes: a whole file's text is neither escaped here nor unescaped by the server, and a long
// one is sent a piece at a time from the caller's own bytes, never copied whole.
class BinaryCopy {
 public:
  BinaryCopy(PGconn* conn, const QString& table, const QStringList& columns) : conn_(conn) {
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN (FORMAT binary)")
                               .arg(table, columns.join(QStringLiteral(", ")))
                               .toUtf8();
    PGresult* r = PQexec(conn_, sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
    const QString code = ok ? QString() : QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
    PQclear(r);
    if (!ok) throw DbError::fromEngine(QString::fromUtf8(PQerrorMessage(conn_)).trimmed(), code);
    copying_ = true;
    // Signature, flags, no header extension.
    buffer_.append("PGCOPY\n\377\r\n\0", 11);
    int32(0);
    int32(0);
  }
  ~BinaryCopy() {
    // A copy left unfinished (a failure of the caller) is abandoned; the caller rolls back.
    if (copying_) {
      PQputCopyEnd(conn_, "abandonada");
      drain();
    }
  }
  BinaryCopy(const BinaryCopy&) = delete;
  BinaryCopy& operator=(const BinaryCopy&) = delete;

  void row(qint16 fields) { int16(fields); }
  void int8(qint64 v) {
    int32(8);
    char b[8];
    qToBigEndian(v, b);
    buffer_.append(b, 8);
  }
  void null() { int32(-1); }
  // A text's UTF-8 bytes (the server checks them as it checks any text).
  void text(const QByteArray& utf8) {
    int32(static_cast<qint32>(utf8.size()));
    if (utf8.size() < kPiece) {
      buffer_ += utf8;
      return;
    }
    flush();
    for (qsizetype from = 0; from < utf8.size(); from += kPiece)
      put(utf8.constData() + from, std::min(kPiece, utf8.size() - from));
  }
  void text(const QString& s) { s.isNull() ? null() : text(s.toUtf8()); }

  void finish() {
    int16(-1);
    flush();
    if (PQputCopyEnd(conn_, nullptr) != 1) fail();
    QString code;
    const QString error = drain(&code);
    if (!error.isEmpty()) throw DbError::fromEngine(error, code);
  }

 private:
  static constexpr qsizetype kPiece = 1 << 20;

  void int16(qint16 v) {
    char b[2];
    qToBigEndian(v, b);
    buffer_.append(b, 2);
  }
  void int32(qint32 v) {
    char b[4];
    qToBigEndian(v, b);
    buffer_.append(b, 4);
  }
  void put(const char* data, qsizetype n) {
    if (PQputCopyData(conn_, data, static_cast<int>(n)) != 1) fail();
  }
  void flush() {
    if (buffer_.isEmpty()) return;
    put(buffer_.constData(), buffer_.size());
    buffer_.clear();
  }
  // The results of the copy: the message of a failure (its SQLSTATE in `code`), empty when it
  // went through.
  QString drain(QString* code = nullptr) {
    QString error;
    while (PGresult* r = PQgetResult(conn_)) {
      if (PQresultStatus(r) != PGRES_COMMAND_OK && error.isEmpty()) {
        error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        if (error.isEmpty()) error = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        if (code) *code = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
      }
      PQclear(r);
    }
    copying_ = false;
    return error;
  }
  [[noreturn]] void fail() {
    // The server refused something already sent: end the copy to learn why.
    PQputCopyEnd(conn_, nullptr);
    QString code;
    const QString error = drain(&code);
    throw DbError::fromEngine(error.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : error, code);
  }

  PGconn* conn_;
  QByteArray buffer_;
  bool copying_ = false;
};

class PostgresItems final : public ItemWriter {
 public:
  PostgresItems(Database& db, qint64 idArquivo, const std::vector<Coluna>& colunas)
      : idArquivo_(idArquivo), items_(db, colunas) {}
  void add(qint64 id, const QString& codigo, qint64 produto, const ItemRow& row) override {
    items_.add(id, idArquivo_, codigo, produto, row);
  }
  void finish() override { items_.finish(); }

 private:
  qint64 idArquivo_;
  ItemColumns items_;
};

class PostgresStore final : public ImportStore {
 public:
  explicit PostgresStore(Database& db) : ImportStore(db) {}

  void insertFile(const FileRow& row, const QByteArray& texto) override {
    if (texto.size() <= kTextoNaLinha) {
      insertFileRow(row, QString::fromUtf8(texto));
      return;
    }
    // One statement: when it was stored (for the question a second loading of the same file
    // asks), in the binary copy's form (microseconds since 2000), and the text's compression
    // for this transaction: lz4, where the server has it, takes a large file's text several
    // times faster than the default and gives it back as fast.
    Sql q(db_, QStringLiteral(
                   "SELECT CAST(EXTRACT(EPOCH FROM velta_sysdate() - TIMESTAMP '2000-01-01 00:00:00') AS bigint),\n"
                   "       (SELECT set_config('default_toast_compression', 'lz4', true) FROM pg_settings\n"
                   "         WHERE name = 'default_toast_compression' AND 'lz4' = ANY (enumvals))"));
    q.first();
    const qint64 inclusao = q.value(0).toLongLong() * 1000000;
    q.query().finish();
    QStringList columns{QStringLiteral("ID_IMPORTACAO_PRODUTO_ARQUIVO"), QStringLiteral("ID_IMPORTACAO_PRODUTO"),
                        QStringLiteral("NOME_ARQUIVO"), QStringLiteral("ARQUIVO"), QStringLiteral("SHA256_ARQUIVO"),
                        QStringLiteral("DATA_INCLUSAO")};
    if (!row.layout.isEmpty()) columns << QStringLiteral("LAYOUT");
    BinaryCopy copy(postgresHandle(db_), QStringLiteral("VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO"), columns);
    copy.row(static_cast<qint16>(columns.size()));
    copy.int8(row.id);
    copy.int8(row.lote);
    copy.text(row.nome);
    copy.text(texto);
    copy.text(row.sha256);
    copy.int8(inclusao);
    if (!row.layout.isEmpty()) copy.text(row.layout);
    copy.finish();
  }

  bool textFollowsItems(const QByteArray&) const override { return false; }
  void storeFileText(qint64, const QByteArray&) override {
    throw std::logic_error("the file's text is stored with its row");
  }

  std::unique_ptr<ItemWriter> writeItems(qint64 idArquivo, const std::vector<Coluna>& colunas, int) override {
    return std::make_unique<PostgresItems>(db_, idArquivo, colunas);
  }

  void deleteFile(qint64 idArquivo) override {
    for (const char* table : {"IMPORTACAO_PRODUTO_ITEM", "IMPORTACAO_PRODUTO_ARQUIVO"}) {
      Sql del(db_, QStringLiteral(
                       "DELETE FROM VELTA_VEN.%1 WHERE ID_IMPORTACAO_PRODUTO_ARQUIVO = :ID_IMPORTACAO_PRODUTO_ARQUIVO")
                       .arg(QLatin1String(table)));
      del.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO_ARQUIVO"), idArquivo).exec();
    }
  }

  // One statement sorts the batch's boxes; the batch's cursor is fetched a part at a time.
  std::vector<BoxQuery> boxQueries(qint64 idLote, const QString& columns) override {
    return {joinedBoxQuery(idLote, columns)};
  }

 protected:
  void movePairsByApplication(bool on) override {
    Sql::run(db_, QStringLiteral("SELECT set_config('velta.pares_documento', '%1', true)")
                      .arg(on ? QStringLiteral("aplicacao") : QString()));
  }
  bool pairTriggerOnEveryChange() const override { return true; }
  void lockDigest(const QString& sha256) override {
    Sql(db_, QStringLiteral("SELECT pg_advisory_xact_lock(4242003, CAST(:CHAVE AS INTEGER))"))
        .bind(QStringLiteral(":CHAVE"), static_cast<qint32>(sha256.left(8).toUInt(nullptr, 16)))
        .exec();
  }
  void createLinkTable() override {
    Sql::run(db_, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PI_VINCULO_RECEPCAO "
                                 "(ID_ITEM bigint PRIMARY KEY, ID_CONSISTENCIA bigint)"));
  }
  bool linkByIdRange() const override { return true; }
};

}  // namespace

std::unique_ptr<ImportStore> postgresImportStore(Database& db) { return std::make_unique<PostgresStore>(db); }

}  // namespace pi::import
