#pragma once

// Fixture of the reading tests: a small ERP (two companies, two suppliers, four
// cross-referenced products, a box imported before under each stock situation, a supplier
// integration) and one pending batch of company 1 and supplier 100 to read files into.
#include <QMap>
#include <QTemporaryDir>
#include <vector>

#include "import/ingest/ingest.h"
#include "import/reception/reception_batch.h"
#include "server/supplierfiles.h"
#include "server/tables.h"
#include "support/dbtest.h"

// Texts in failure messages as text, not as arrays of characters.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pi::test {

inline constexpr qint64 kLote = 1;

// The item table's definition: its columns and their types.
const server::TableDef& itemTable();

// Progress as the window's panel would show it, with every caption in order.
class RecordingProgress : public import::Progress {
 public:
  void setCaption(const QString& caption) override {
    caption_ = caption;
    captions << caption;
    if (onCaption) onCaption(caption);
  }
  void setMaximum(int maximum) override { maximum_ = maximum; }
  void setValue(int value) override {
    value_ = value;
    peak_ = std::max(peak_, value);
  }
  QString caption_;
  QStringList captions;
  int maximum_ = 0;
  int value_ = -1;
  int peak_ = 0;
  std::function<void(const QString&)> onCaption;
};

// An expected row of the inconsistency list (line 1 of the fixture's file unless told).
struct Row {
  QString posicao;
  QString conteudo;
  QString erro;
  int linha = 1;
};

class IngestTest : public DbTest {
 protected:
  void SetUp() override;

  // Writes the lines (CR LF after each) to a new file in the test's folder.
  QString writeLines(const QStringList& lines, const QString& name = QString());
  QString writeBytes(const QByteArray& bytes, const QString& name = QString());
  // ImportaArquivo on the fixture's batch, as "+" runs it.
  import::IngestOutcome read(int leiaute, const QString& path, const import::IngestOptions& options = {});
  import::IngestOutcome read(int leiaute, const QStringList& lines, const import::IngestOptions& options = {}) {
    return read(leiaute, writeLines(lines), options);
  }
  // The list must hold exactly these rows, for the file named `arquivo`.
  void expectRows(const std::vector<Row>& rows, const QString& arquivo);
  QString status();
  qint64 storedFiles() { return count(QStringLiteral("velta_ven.importacao_produto_arquivo WHERE id_importacao_produto = 1")); }
  qint64 storedItems();
  // Every item column of the file's items but the two ids, as text: numbers in their
  // shortest exact form, dates ISO, nulls as "null"; one map per item in id order.
  std::vector<QMap<QString, QString>> items(qint64 idArquivo);
  // A trigger that makes an INSERT or DELETE on `table` fail with `message`: for the item
  // of one box number, or for every row when `caixa` is empty.
  void failOn(const QString& operation, const QString& table, const QString& caixa, const QString& message);

  import::InconsistencyList lista;
  RecordingProgress progress;
  QTemporaryDir dir;
  int files = 0;
  QString lastName;
};

}  // namespace pi::test
