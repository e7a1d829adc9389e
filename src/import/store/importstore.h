#pragma once

// The bulk paths of the import, one implementation per database. The rules (the reading of a
// file, Importar and its undo) say what is stored and in which transaction; the store says
// how each database takes it: the file row and its text, the item rows, the files' document
// pairs, the reading of a batch's boxes, the boxes' links to their consistency rows, and the
// counts. Every method runs inside the transaction its caller holds.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "import/layouts/reader.h"

namespace pi {
class Database;
}

namespace pi::import {

// Where a file with the same bytes was stored before.
struct PreviousLoad {
  qint64 lote = 0;
  QString arquivo;
  QDateTime quando;
};

// A file's row as a reading stores it (its text is given apart, as the file's UTF-8).
struct FileRow {
  qint64 id = 0;
  qint64 lote = 0;
  QString nome;
  QString sha256;
  QString layout;  // the layout's own code; empty leaves the column out
};

// The item rows of one file, in the order of their ids.
class ItemWriter {
 public:
  virtual ~ItemWriter() = default;
  // `row` gives the layout's columns in the order the writer was opened with.
  virtual void add(qint64 id, const QString& codigo, qint64 produto, const ItemRow& row) = 0;
  // The last rows out and the file's document pairs in place.
  virtual void finish() = 0;
};

// Boxes `first`..`last`, each linked to the consistency row of its id plus `delta`.
struct LinkRun {
  qint64 first, last, delta;
};

// The header document and series every box of a batch takes at Importar (layouts whose
// boxes carry none), as bound parameters.
struct HeaderDocument {
  QVariant numero, serie;
};

// One statement of the reading of a batch's boxes: its text and the value of its one
// parameter (?1).
struct BoxQuery {
  QString sql;
  qint64 key = 0;
};

class ImportStore {
 public:
  // The store of the database's backend; the database connects if it has not yet.
  static std::unique_ptr<ImportStore> open(Database& db);
  virtual ~ImportStore() = default;
  ImportStore(const ImportStore&) = delete;
  ImportStore& operator=(const ImportStore&) = delete;

  // --- Files
  // The first file stored with these bytes in a batch that is not cancelled. With `lock`
  // the digest's lock is taken first and held until the transaction ends: of two
  // workstations storing the same file at once, the second sees the first one's.
  std::optional<PreviousLoad> previousLoad(const QString& sha256, bool lock);
  // The file row, stamped with the server's clock, with its text unless textFollowsItems().
  virtual void insertFile(const FileRow& row, const QByteArray& texto) = 0;
  // Whether the file's text goes into its row only once its boxes are stored
  // (storeFileText), so that its lines and its text are not held at once.
  virtual bool textFollowsItems(const QByteArray& texto) const = 0;
  virtual void storeFileText(qint64 idArquivo, const QByteArray& texto) = 0;
  // The writer of `count` item rows of a file, with the layout's `colunas`.
  virtual std::unique_ptr<ItemWriter> writeItems(qint64 idArquivo, const std::vector<Coluna>& colunas,
                                                 int count) = 0;
  // The file's items, its pairs and its row.
  virtual void deleteFile(qint64 idArquivo) = 0;

  // --- Counts, from the files' document pairs (a batch's boxes are never read for them)
  bool hasItems(qint64 idLote);
  qint64 itemCount(qint64 idLote);

  // --- Boxes
  // The statements that read the batch's boxes in item order, `columns` of each.
  virtual std::vector<BoxQuery> boxQueries(qint64 idLote, const QString& columns) = 0;

  // --- Links
  // Each box of the runs linked to its consistency row; with `header` every box of the batch
  // takes that document and series, and each file's pairs become that one pair.
  void link(qint64 idLote, const std::vector<LinkRun>& runs, const std::optional<HeaderDocument>& header);
  // The links of the batch's boxes cleared; the number of boxes.
  qint64 unlink(qint64 idLote);

 protected:
  explicit ImportStore(Database& db) : db_(db) {}

  // While on, the writer moves the pairs of the boxes it writes itself and the pairs'
  // triggers stand aside; inside the writer's transaction, which ends with it off.
  virtual void movePairsByApplication(bool on) = 0;
  // Whether the pairs' trigger works on every change of a box, a link included (and so
  // stands aside for a change that moves no pair).
  virtual bool pairTriggerOnEveryChange() const = 0;
  virtual void lockDigest(const QString& sha256) = 0;
  // The temporary table of many links: made when missing.
  virtual void createLinkTable() = 0;
  // The joined update of many links reaches the batch's boxes by their id range (and the
  // table is analysed), not by the table's ids.
  virtual bool linkByIdRange() const = 0;
  // The batch's boxes in one statement, sorted.
  BoxQuery joinedBoxQuery(qint64 idLote, const QString& columns) const;
  // The file row through an INSERT with `texto` as its text.
  void insertFileRow(const FileRow& row, const QVariant& texto);

  Database& db_;

 private:
  void fillLinkTable(const std::vector<LinkRun>& runs);
};

// Whether the batch has at least one box (Importar and its undo need one).
bool batchHasItems(Database& db, qint64 idImportacaoProduto);

}  // namespace pi::import
