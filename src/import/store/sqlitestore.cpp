// SQLite: one writer at a time, whose transaction already keeps every other one out. The
// pairs' triggers move a pair box by box, so where many boxes change at once the writer
// moves the pairs itself; a large file's text follows its boxes.

#include <sqlite3.h>

#include <QStringList>
#include <map>
#include <optional>

#include "import/store/backends.h"
#include "platform/dataset/bulkinsert.h"
#include "platform/dataset/database.h"
#include "platform/dataset/decimal.h"
#include "platform/dataset/nativehandle.h"
#include "platform/dataset/sql.h"

namespace pi::import {

namespace {

// A file of up to this many boxes keeps its pairs through the triggers.
constexpr int kParesPorGatilho = 100;

// The text of a file up to this size goes into its row with it; a larger one's follows its
// boxes, so that its lines and its UTF-8 form are not held at once.
constexpr qsizetype kTextoNaLinha = 256 * 1024;

void movePairs(Database& db, bool on) {
  Sql::run(db, on ? QStringLiteral("INSERT INTO VELTA_VEN.IMPORTACAO_PRODUTO_DOC_APLICACAO (ATIVO) VALUES (1)")
                  : QStringLiteral("DELETE FROM VELTA_VEN.IMPORTACAO_PRODUTO_DOC_APLICACAO"));
}

// While the writer moves the pairs, the connection's triggers are off when the pairs' own
// are the only ones on the boxes and the pairs (other connections keep theirs): a trigger
// that stands aside still runs for every row, its program, frame and condition, and each
// insert then needs a statement journal. Any other trigger there (a site's own) keeps every
// trigger on. On again when this goes.
class TriggersOff {
 public:
  explicit TriggersOff(Database& db) : handle_(sqliteHandle(db)) {
    if (!onlyPairTriggers()) return;
    sqlite3_db_config(handle_, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &before_);
    sqlite3_db_config(handle_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    off_ = true;
  }
  ~TriggersOff() {
    if (off_) sqlite3_db_config(handle_, SQLITE_DBCONFIG_ENABLE_TRIGGER, before_, nullptr);
  }
  TriggersOff(const TriggersOff&) = delete;
  TriggersOff& operator=(const TriggersOff&) = delete;

 private:
  bool onlyPairTriggers() const {
    static const char* const kSql =
        "SELECT (SELECT COUNT(*) FROM velta_ven.sqlite_master WHERE type = 'trigger'"
        "          AND tbl_name IN ('importacao_produto_item', 'importacao_produto_arquivo_doc')"
        "          AND name NOT IN ('tg_importacao_item_doc_ins', 'tg_importacao_item_doc_del',"
        "                           'tg_importacao_item_doc_upd'))"
        "     + (SELECT COUNT(*) FROM temp.sqlite_master WHERE type = 'trigger')";
    sqlite3_stmt* q = nullptr;
    bool only = false;
    if (sqlite3_prepare_v2(handle_, kSql, -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
      only = sqlite3_column_int64(q, 0) == 0;
    sqlite3_finalize(q);
    return only;
  }

  sqlite3* handle_;
  int before_ = 1;
  bool off_ = false;
};

class SqliteItems final : public ItemWriter {
 public:
  SqliteItems(Database& db, qint64 idArquivo, const std::vector<Coluna>& colunas, int count)
      : db_(db), idArquivo_(idArquivo), pairs_(count > kParesPorGatilho) {
    // The pairs of a file of many boxes are counted once after its boxes; their triggers
    // stand aside, and on this connection are not run at all meanwhile.
    if (pairs_) {
      movePairs(db_, true);
      triggersOff_.emplace(db_);
    }
    items_.emplace(db_, colunas);
    for (Coluna c : colunas) {
      if (c == Coluna::NumeroDocumento) documento_ = true;
      if (c == Coluna::Serie) serie_ = true;
    }
  }

  void add(qint64 id, const QString& codigo, qint64 produto, const ItemRow& row) override {
    items_->add(id, idArquivo_, codigo, produto, row);
    if (pairs_ && !porConsulta_) {
      const std::optional<Chave> documento = chave(documento_, row[Coluna::NumeroDocumento]);
      const std::optional<Chave> serie = chave(serie_, row[Coluna::Serie]);
      if (documento && serie)
        ++pares_[{*documento, *serie}];
      else
        porConsulta_ = true;
    }
  }

  void finish() override {
    items_->finish();
    items_.reset();
    triggersOff_.reset();
    if (!pairs_) return;
    if (!porConsulta_) {
      // Counted as the boxes went by: each pair bound as its boxes were.
      BulkInsert add(db_, QStringLiteral("VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO_DOC"),
                     {QStringLiteral("ID_IMPORTACAO_PRODUTO_ARQUIVO"), QStringLiteral("NUMERO_DOCUMENTO"),
                      QStringLiteral("SERIE"), QStringLiteral("QUANTIDADE")});
      for (const auto& [par, caixas] : pares_) {
        const QVariant values[4] = {idArquivo_, valor(par.first), valor(par.second), caixas};
        add.add(values);
      }
      add.finish();
      movePairs(db_, false);
      return;
    }
    Sql count(db_, QStringLiteral(
                       "INSERT INTO VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO_DOC\n"
                       "       (ID_IMPORTACAO_PRODUTO_ARQUIVO, NUMERO_DOCUMENTO, SERIE, QUANTIDADE)\n"
                       "SELECT ID_IMPORTACAO_PRODUTO_ARQUIVO, NUMERO_DOCUMENTO, SERIE, COUNT(*)\n"
                       "  FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM\n"
                       " WHERE ID_IMPORTACAO_PRODUTO_ARQUIVO = :ID_IMPORTACAO_PRODUTO_ARQUIVO\n"
                       " GROUP BY ID_IMPORTACAO_PRODUTO_ARQUIVO, NUMERO_DOCUMENTO, SERIE"));
    count.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO_ARQUIVO"), idArquivo_).exec();
    movePairs(db_, false);
  }

 private:
  Database& db_;
  qint64 idArquivo_;
  // A pair's value: null, or thousandths (a number bound as the boxes' own).
  using Chave = std::optional<qint64>;
  // The key of a box's value; nullopt for a value of another kind (the pairs are then
  // counted by a query after the boxes).
  static std::optional<Chave> chave(bool stored, const QVariant& v) {
    if (!stored || v.isNull() || !v.isValid()) return Chave();
    if (v.userType() == qMetaTypeId<Decimal3>()) return Chave(v.value<Decimal3>().milli());
    return std::nullopt;
  }
  static QVariant valor(const Chave& c) { return c ? QVariant::fromValue(Decimal3::fromMilli(*c)) : QVariant(); }

  bool pairs_;
  bool documento_ = false, serie_ = false;
  bool porConsulta_ = false;
  std::map<std::pair<Chave, Chave>, qint64> pares_;
  // Declared before the insert, so that it is finalised before the triggers come back.
  std::optional<TriggersOff> triggersOff_;
  std::optional<ItemColumns> items_;
};

class SqliteStore final : public ImportStore {
 public:
  explicit SqliteStore(Database& db) : ImportStore(db) {}

  void insertFile(const FileRow& row, const QByteArray& texto) override {
    insertFileRow(row, textFollowsItems(texto) ? QStringLiteral("") : QString::fromUtf8(texto));
  }

  bool textFollowsItems(const QByteArray& texto) const override { return texto.size() > kTextoNaLinha; }

  void storeFileText(qint64 idArquivo, const QByteArray& texto) override {
    // The text goes as the UTF-8 the file was turned into: no second form of it is made here.
    const std::unique_ptr<BulkInsert> update = BulkInsert::sqliteStatement(
        db_, QStringLiteral("UPDATE VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO SET ARQUIVO = ?"
                            " WHERE ID_IMPORTACAO_PRODUTO_ARQUIVO = ?"),
        2);
    const QVariant values[2] = {texto, idArquivo};
    update->add(values);
    update->finish();
  }

  std::unique_ptr<ItemWriter> writeItems(qint64 idArquivo, const std::vector<Coluna>& colunas, int count) override {
    return std::make_unique<SqliteItems>(db_, idArquivo, colunas, count);
  }

  void deleteFile(qint64 idArquivo) override {
    // The triggers would take the file's pairs down box by box: they go at once.
    movePairs(db_, true);
    for (const char* table : {"IMPORTACAO_PRODUTO_ITEM", "IMPORTACAO_PRODUTO_ARQUIVO", "IMPORTACAO_PRODUTO_ARQUIVO_DOC"}) {
      Sql del(db_, QStringLiteral(
                       "DELETE FROM VELTA_VEN.%1 WHERE ID_IMPORTACAO_PRODUTO_ARQUIVO = :ID_IMPORTACAO_PRODUTO_ARQUIVO")
                       .arg(QLatin1String(table)));
      del.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO_ARQUIVO"), idArquivo).exec();
    }
    movePairs(db_, false);
  }

  std::vector<BoxQuery> boxQueries(qint64 idLote, const QString& columns) override {
    // Each file's boxes come through their file's index in item order, unless the files'
    // items interleave (never, when each file's ids were taken in one block).
    Sql files(db_, QStringLiteral(
                       "SELECT IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO,\n"
                       "       (SELECT MIN(I.ID_IMPORTACAO_PRODUTO_ITEM) FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM I\n"
                       "         WHERE I.ID_IMPORTACAO_PRODUTO_ARQUIVO = IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO) AS PRIMEIRO,\n"
                       "       (SELECT MAX(I.ID_IMPORTACAO_PRODUTO_ITEM) FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM I\n"
                       "         WHERE I.ID_IMPORTACAO_PRODUTO_ARQUIVO = IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO) AS ULTIMO\n"
                       "  FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO IPA\n"
                       " WHERE IPA.ID_IMPORTACAO_PRODUTO = :ID_IMPORTACAO_PRODUTO\n"
                       " ORDER BY 2"));
    files.bind(QStringLiteral("ID_IMPORTACAO_PRODUTO"), idLote).exec();
    std::optional<qint64> last;
    bool apart = true;
    std::vector<qint64> ids;
    while (files.next()) {
      if (files.value(1).isNull()) continue;  // a file without boxes
      if (last && files.value(1).toLongLong() <= *last) apart = false;
      last = files.value(2).toLongLong();
      ids.push_back(files.value(0).toLongLong());
    }
    files.query().finish();
    if (!apart) return {joinedBoxQuery(idLote, columns)};
    std::vector<BoxQuery> queries;
    for (const qint64 id : ids)
      queries.push_back({QStringLiteral("SELECT ") + columns +
                             QStringLiteral("\n  FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM IPI\n"
                                            " WHERE IPI.ID_IMPORTACAO_PRODUTO_ARQUIVO = ?1"
                                            "\n ORDER BY IPI.ID_IMPORTACAO_PRODUTO_ITEM"),
                         id});
    return queries;
  }

 protected:
  void movePairsByApplication(bool on) override {
    movePairs(db_, on);
    // Their triggers are not run meanwhile either (on again at the latest with the store).
    if (on)
      triggersOff_.emplace(db_);
    else
      triggersOff_.reset();
  }
  bool pairTriggerOnEveryChange() const override { return false; }
  // The storing's transaction holds the database's write lock already.
  void lockDigest(const QString&) override {}
  void createLinkTable() override {
    Sql::run(db_, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PI_VINCULO_RECEPCAO "
                                 "(ID_ITEM INTEGER PRIMARY KEY, ID_CONSISTENCIA INTEGER)"));
  }
  bool linkByIdRange() const override { return false; }

 private:
  std::optional<TriggersOff> triggersOff_;
};

}  // namespace

std::unique_ptr<ImportStore> sqliteImportStore(Database& db) { return std::make_unique<SqliteStore>(db); }

}  // namespace pi::import
