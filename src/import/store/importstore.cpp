/*
 * Holds the batch store's logic common to both databases: recognising a file loaded before,
 * writing file and box rows, counting boxes, and linking them to reception items. open() picks the
 * backend by dialect, and helpers such as linkByIdRange() and pairTriggerOnEveryChange() steer the
 * steps that differ. Boxes have one row each, while a pair table keeps, per file, how many boxes
 * carry each document and series. Totals are read from the pair table, so link() has to leave it
 * in step with the boxes whenever it changes their document.
 */
#include "import/store/importstore.h"

#include <QStringList>
#include <algorithm>
#include <limits>

#include "import/store/backends.h"
#include "import/store/values.h"
#include "platform/dataset/bulkinsert.h"
#include "platform/dataset/database.h"
#include "platform/dataset/sql.h"

namespace pi::import {

std::unique_ptr<ImportStore> ImportStore::open(Database& db) {
  return db.dialect().isPostgres() ? postgresImportStore(db) : sqliteImportStore(db);
}

// Finds the file row with the lowest id that has this digest and belongs to a batch not cancelled;
// an empty digest matches nothing. The lock comes before the select, because one taken afterwards
// would leave a gap in which another loading could store the same file.
std::optional<PreviousLoad> ImportStore::previousLoad(const QString& sha256, bool lock) {
  if (sha256.isEmpty()) return std::nullopt;
  if (lock) lockDigest(sha256);
  // A null STATUS is read as 'P': in SQL, NULL <> 'C' is not true, so without the COALESCE such a
  // batch would be passed over.
  Sql q(db_, QStringList{
                 QStringLiteral("SELECT IPA.ID_IMPORTACAO_PRODUTO, IPA.NOME_ARQUIVO, IPA.DATA_INCLUSAO"),
                 QStringLiteral("  FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO IPA"),
                 QStringLiteral("  JOIN VELTA_VEN.IMPORTACAO_PRODUTO IP ON IP.ID_IMPORTACAO_PRODUTO = IPA.ID_IMPORTACAO_PRODUTO"),
                 QStringLiteral(" WHERE IPA.SHA256_ARQUIVO = :SHA256_ARQUIVO AND COALESCE(IP.STATUS, 'P') <> 'C'"),
                 QStringLiteral(" ORDER BY IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO"),
             });
  q.bind(QStringLiteral(":SHA256_ARQUIVO"), sha256);
  if (!q.first()) return std::nullopt;
  // The values are copied out before finish() releases the result they come from.
  PreviousLoad anterior{q.value(0).toLongLong(), q.value(1).toString(), values::readDateTime(q.value(2))};
  q.query().finish();
  return anterior;
}

void ImportStore::insertFileRow(const FileRow& row, const QVariant& texto) {
  QString columns = QStringLiteral(
      "ID_IMPORTACAO_PRODUTO_ARQUIVO, ID_IMPORTACAO_PRODUTO, NOME_ARQUIVO, ARQUIVO, SHA256_ARQUIVO, DATA_INCLUSAO");
  // When it was stored, for the question a second loading of the same file asks.
  QString values = QStringLiteral(
      ":ID_IMPORTACAO_PRODUTO_ARQUIVO, :ID_IMPORTACAO_PRODUTO, :NOME_ARQUIVO, :ARQUIVO, :SHA256_ARQUIVO, velta_sysdate()");
  // LAYOUT is named only when the row has one, so otherwise the column is left to the database.
  // This test and the one before the last bind must stay the same, or the statement and its bound
  // values would no longer match.
  if (!row.layout.isEmpty()) {
    columns += QStringLiteral(", LAYOUT");
    values += QStringLiteral(", :LAYOUT");
  }
  // One statement, the server's clock read in it.
  Sql insert(db_, QStringLiteral("INSERT INTO VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO (%1) VALUES (%2)").arg(columns, values));
  insert.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO_ARQUIVO"), row.id)
      .bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO"), row.lote)
      .bind(QStringLiteral(":NOME_ARQUIVO"), row.nome)
      .bind(QStringLiteral(":ARQUIVO"), texto)
      .bind(QStringLiteral(":SHA256_ARQUIVO"), row.sha256);
  if (!row.layout.isEmpty()) insert.bind(QStringLiteral(":LAYOUT"), row.layout);
  insert.exec();
}

// Prepares one list of column names and a parallel list of value addresses. Slots 0 to 3 point for
// good at values_, and the layout's columns follow: with three of them there are seven slots, and
// add() sets 4 to 6 for each row. The column vector is held by reference, so it must outlive this
// object.
ItemColumns::ItemColumns(Database& db, const std::vector<Coluna>& colunas) : colunas_(colunas) {
  QStringList names = {QStringLiteral("ID_IMPORTACAO_PRODUTO_ITEM"), QStringLiteral("ID_IMPORTACAO_PRODUTO_ARQUIVO"),
                       QStringLiteral("CODIGO_PRODUTO_ARQUIVO"), QStringLiteral("SEQUENCIAL_PRODUTO")};
  for (Coluna c : colunas_) names << nomeColuna(c);
  // Sized before the addresses are taken; growing values_ later could move its elements and leave
  // the first four pointers dangling.
  values_.resize(4);
  addresses_.resize(static_cast<size_t>(names.size()));
  for (size_t i = 0; i < values_.size(); ++i) addresses_[i] = &values_[i];
  bulk_ = std::make_unique<BulkInsert>(db, QStringLiteral("VELTA_VEN.IMPORTACAO_PRODUTO_ITEM"), names);
}

// Defined here because the header only forward-declares BulkInsert, and unique_ptr needs the
// complete type to delete it.
ItemColumns::~ItemColumns() = default;

// Writes the leading values in place, then points the remaining slots into this row, as each call
// may bring a different one. The order must follow the names given in the constructor: layout
// column 0 goes to slot 4.
void ItemColumns::add(qint64 id, qint64 idArquivo, const QString& codigo, qint64 produto, const ItemRow& row) {
  values_[0] = id;
  values_[1] = idArquivo;
  // An empty code is stored as NULL, not as empty text.
  values_[2] = codigo.isEmpty() ? QVariant() : QVariant(codigo);
  values_[3] = produto;
  // The layout's values are bound where the row holds them.
  for (size_t i = 0; i < colunas_.size(); ++i) addresses_[i + 4] = &row[colunas_[i]];
  bulk_->add(addresses_.data());
}

// The destructor does not do this, so the caller has to call it after the last row.
void ItemColumns::finish() { bulk_->finish(); }

bool ImportStore::hasItems(qint64 idLote) {
  // The first pair found is enough: a batch of a million boxes is not counted. The table of
  // pairs is asked: on the boxes, PostgreSQL's planner, before it has seen a file's new
  // boxes, scans them all for the first one.
  Sql q(db_, QStringLiteral("SELECT 1 FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO IPA\n"
                            " WHERE IPA.ID_IMPORTACAO_PRODUTO = :ID_IMPORTACAO_PRODUTO\n"
                            "   AND EXISTS (SELECT 1 FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO_DOC IPI\n"
                            "                WHERE IPI.ID_IMPORTACAO_PRODUTO_ARQUIVO = IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO)"));
  q.bind(QStringLiteral("ID_IMPORTACAO_PRODUTO"), idLote);
  const bool found = q.first();
  q.query().finish();
  return found;
}

// Adds up the pair quantities instead of counting box rows: pairs of 40 and 25 give 65. SUM over
// no rows is NULL, which COALESCE turns into 0.
qint64 ImportStore::itemCount(qint64 idLote) {
  Sql q(db_, QStringLiteral("SELECT COALESCE(SUM(IPI.QUANTIDADE), 0) FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO_DOC IPI\n"
                            "  JOIN VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO IPA\n"
                            "    ON IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO = IPI.ID_IMPORTACAO_PRODUTO_ARQUIVO\n"
                            " WHERE IPA.ID_IMPORTACAO_PRODUTO = :ID_IMPORTACAO_PRODUTO"));
  q.bind(QStringLiteral("ID_IMPORTACAO_PRODUTO"), idLote);
  return q.first() ? q.value(0).toLongLong() : 0;
}

bool batchHasItems(Database& db, qint64 idImportacaoProduto) {
  return ImportStore::open(db)->hasItems(idImportacaoProduto);
}

// Returns the statement together with the batch id meant for ?1. The column list may use the
// aliases IPI (box) and IPA (file), and rows come in box id order.
BoxQuery ImportStore::joinedBoxQuery(qint64 idLote, const QString& columns) const {
  return {QStringLiteral("SELECT ") + columns +
              QStringLiteral("\n  FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM IPI\n"
                             "  JOIN VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO IPA\n"
                             "    ON IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO = IPI.ID_IMPORTACAO_PRODUTO_ARQUIVO\n"
                             " WHERE IPA.ID_IMPORTACAO_PRODUTO = ?1"
                             "\n ORDER BY IPI.ID_IMPORTACAO_PRODUTO_ITEM"),
          idLote};
}

namespace {
// More runs than this go through the temporary table and one joined update.
constexpr size_t kMaxRuns = 256;
}  // namespace

// Gives each box in the runs its reception item id and, with a header, also the header's document
// and series. A run is a stretch of consecutive box ids sharing one offset: first 100, last 102
// and delta 50 give 150, 151 and 152. Up to 256 runs are executed as one range update each; from
// 257 on, a temporary table and a single joined update do the work.
void ImportStore::link(qint64 idLote, const std::vector<LinkRun>& runs, const std::optional<HeaderDocument>& header) {
  const bool ranges = runs.size() <= kMaxRuns;
  QStringList sql{QStringLiteral("UPDATE VELTA_VEN.IMPORTACAO_PRODUTO_ITEM AS IPI")};
  if (ranges) {
    sql << QStringLiteral("   SET ID_CONSISTENCIA_ITEM_RECEPCAO = IPI.ID_IMPORTACAO_PRODUTO_ITEM + :DESLOCAMENTO");
  } else {
    // The joined update reads this table, so it is filled before that statement is built.
    fillLinkTable(runs);
    sql << QStringLiteral("   SET ID_CONSISTENCIA_ITEM_RECEPCAO = V.ID_CONSISTENCIA");
  }
  if (header) sql << QStringLiteral("     , NUMERO_DOCUMENTO = :NUMERO_DOCUMENTO, SERIE = :SERIE");
  if (ranges) {
    sql << QStringLiteral(" WHERE IPI.ID_IMPORTACAO_PRODUTO_ITEM BETWEEN :PRIMEIRO AND :ULTIMO");
  } else {
    sql << QStringLiteral("  FROM PI_VINCULO_RECEPCAO V")
        << QStringLiteral(" WHERE IPI.ID_IMPORTACAO_PRODUTO_ITEM = V.ID_ITEM");
    if (linkByIdRange()) {
      // Reaches the batch's boxes by their ids, not by a scan of every box: the server would
      // otherwise join the whole table.
      sql << QStringLiteral("   AND IPI.ID_IMPORTACAO_PRODUTO_ITEM BETWEEN :PRIMEIRO AND :ULTIMO");
      // Records the table's present size and values for the planner, so it has to come after the
      // filling and before the update.
      Sql::run(db_, QStringLiteral("ANALYZE PI_VINCULO_RECEPCAO"));
    } else {
      // Repeats the join's condition, so the result is unchanged; it offers the planner a way to
      // the boxes through their ids.
      sql << QStringLiteral("   AND IPI.ID_IMPORTACAO_PRODUTO_ITEM IN (SELECT ID_ITEM FROM PI_VINCULO_RECEPCAO)");
    }
  }
  // Every box of the batch takes the header's pair here: the files' pairs are moved once per
  // file below instead of box by box by the table's triggers.
  std::vector<std::pair<qint64, qint64>> caixasPorArquivo;
  // The link alone moves no pair: a trigger working on every change need not count the
  // batch's boxes.
  const bool standAside = header || pairTriggerOnEveryChange();
  // Must precede the update, during which the triggers would fire; both ends of the method switch
  // it back.
  if (standAside) movePairsByApplication(true);
  if (header) {
    // Takes each file's box total over its old pairs while they still exist; they are deleted
    // further down.
    Sql files(db_, QStringList{
                       QStringLiteral("SELECT P.ID_IMPORTACAO_PRODUTO_ARQUIVO, SUM(P.QUANTIDADE)"),
                       QStringLiteral("  FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO_DOC P"),
                       QStringLiteral("  JOIN VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO A"),
                       QStringLiteral("    ON A.ID_IMPORTACAO_PRODUTO_ARQUIVO = P.ID_IMPORTACAO_PRODUTO_ARQUIVO"),
                       QStringLiteral(" WHERE A.ID_IMPORTACAO_PRODUTO = :ID_IMPORTACAO_PRODUTO"),
                       QStringLiteral(" GROUP BY P.ID_IMPORTACAO_PRODUTO_ARQUIVO"),
                   });
    files.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO"), idLote);
    for (bool more = files.first(); more; more = files.next())
      caixasPorArquivo.emplace_back(files.value(0).toLongLong(), files.value(1).toLongLong());
  }
  Sql update(db_, sql);
  if (header) {
    update.bind(QStringLiteral(":NUMERO_DOCUMENTO"), header->numero).bind(QStringLiteral(":SERIE"), header->serie);
  }
  if (ranges) {
    // Only the run's three values change between executions; the document and series bound above
    // stay in force.
    for (const LinkRun& r : runs) {
      update.bind(QStringLiteral(":DESLOCAMENTO"), r.delta)
          .bind(QStringLiteral(":PRIMEIRO"), r.first)
          .bind(QStringLiteral(":ULTIMO"), r.last)
          .exec();
    }
  } else {
    if (linkByIdRange()) {
      // Starting from the opposite extremes lets the first run set both ends. Runs 10 to 12 and 90
      // to 95 give 10 to 95; the ids between them are still left out by the join.
      qint64 primeiro = std::numeric_limits<qint64>::max(), ultimo = std::numeric_limits<qint64>::min();
      for (const LinkRun& r : runs) {
        primeiro = std::min(primeiro, r.first);
        ultimo = std::max(ultimo, r.last);
      }
      update.bind(QStringLiteral(":PRIMEIRO"), primeiro).bind(QStringLiteral(":ULTIMO"), ultimo);
    }
    update.exec();
  }
  // Without a header no box changed its document or series, so the pair table is already right.
  if (!header) {
    if (standAside) movePairsByApplication(false);
    return;
  }
  Sql drop(db_, QStringLiteral("DELETE FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO_DOC"
                               " WHERE ID_IMPORTACAO_PRODUTO_ARQUIVO = :ID_IMPORTACAO_PRODUTO_ARQUIVO"));
  Sql add(db_, QStringLiteral("INSERT INTO VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO_DOC"
                              " (ID_IMPORTACAO_PRODUTO_ARQUIVO, NUMERO_DOCUMENTO, SERIE, QUANTIDADE)"
                              " VALUES (:ID_IMPORTACAO_PRODUTO_ARQUIVO, :NUMERO_DOCUMENTO, :SERIE, :QUANTIDADE)"));
  // Replaces the file's pairs by one holding the total: 40 and 25 become a single 65. The delete
  // comes first, as it would otherwise remove the new row too.
  for (const auto& [arquivo, caixas] : caixasPorArquivo) {
    drop.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO_ARQUIVO"), arquivo).exec();
    add.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO_ARQUIVO"), arquivo)
        .bind(QStringLiteral(":NUMERO_DOCUMENTO"), header->numero)
        .bind(QStringLiteral(":SERIE"), header->serie)
        .bind(QStringLiteral(":QUANTIDADE"), caixas)
        .exec();
  }
  movePairsByApplication(false);
}

void ImportStore::fillLinkTable(const std::vector<LinkRun>& runs) {
  // Every link into the temporary table (no other statement may run meanwhile).
  createLinkTable();
  // Clears links an earlier call may have left, which the joined update would otherwise apply
  // again.
  Sql::run(db_, QStringLiteral("DELETE FROM PI_VINCULO_RECEPCAO"));
  BulkInsert bulk(db_, QStringLiteral("PI_VINCULO_RECEPCAO"), {QStringLiteral("ID_ITEM"), QStringLiteral("ID_CONSISTENCIA")});
  QVariant v[2];
  for (const LinkRun& r : runs) {
    // The last id is included: first 7, last 8 and delta 30 give the rows (7, 37) and (8, 38).
    for (qint64 item = r.first; item <= r.last; ++item) {
      v[0] = item;
      v[1] = item + r.delta;
      bulk.add(v);
    }
  }
  bulk.finish();
}

// Clears the reception link of every box in the batch and returns how many box rows the update
// reached, those without a link included. The document and series that link() may have written
// stay as they are.
qint64 ImportStore::unlink(qint64 idLote) {
  Sql unlink(db_, QStringList{
                      QStringLiteral("UPDATE VELTA_VEN.IMPORTACAO_PRODUTO_ITEM SET ID_CONSISTENCIA_ITEM_RECEPCAO = NULL"),
                      QStringLiteral(" WHERE ID_IMPORTACAO_PRODUTO_ARQUIVO IN (SELECT ID_IMPORTACAO_PRODUTO_ARQUIVO"),
                      QStringLiteral("          FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO"),
                      QStringLiteral("         WHERE ID_IMPORTACAO_PRODUTO = :ID_IMPORTACAO_PRODUTO)")});
  // Unlinking moves no pair: a trigger working on every change need not count the boxes.
  const bool standAside = pairTriggerOnEveryChange();
  if (standAside) movePairsByApplication(true);
  unlink.bind(QStringLiteral("ID_IMPORTACAO_PRODUTO"), idLote).exec();
  if (standAside) movePairsByApplication(false);
  return unlink.numRowsAffected();
}

}  // namespace pi::import
