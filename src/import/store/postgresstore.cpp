// PostgreSQL: rows go out as a COPY; the pairs' trigger keeps them on every change of a box,
// and stands aside for a change that moves none; a digest is locked for its transaction.

#include <QStringList>
#include <stdexcept>

#include "import/store/backends.h"
#include "import/store/values.h"
#include "platform/dataset/bulkinsert.h"
#include "platform/dataset/database.h"
#include "platform/dataset/sql.h"
#include "session/helpers.h"

namespace pi::import {

namespace {

// A file's text up to this size goes in its row's INSERT; a larger one's row is a one-row copy.
constexpr qsizetype kTextoNaLinha = 256 * 1024;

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
    // When it was stored, for the question a second loading of the same file asks.
    const QVariant inclusao = values::dateTimeParam(DataHoraServidor(db_));
    // A large file's row goes out as a one-row copy, its text streamed a piece at a time:
    // the server writes the text once, and no whole second copy of it is held here.
    QStringList columns{QStringLiteral("ID_IMPORTACAO_PRODUTO_ARQUIVO"), QStringLiteral("ID_IMPORTACAO_PRODUTO"),
                        QStringLiteral("NOME_ARQUIVO"), QStringLiteral("ARQUIVO"), QStringLiteral("SHA256_ARQUIVO"),
                        QStringLiteral("DATA_INCLUSAO")};
    const QVariant values[7] = {row.id, row.lote, row.nome, texto, row.sha256, inclusao, row.layout};
    if (!row.layout.isEmpty()) columns << QStringLiteral("LAYOUT");
    BulkInsert copy(db_, QStringLiteral("VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO"), columns);
    copy.add(values);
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
