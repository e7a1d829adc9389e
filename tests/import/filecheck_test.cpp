// The check of a file (the reading of "+" that stores nothing), on both backends: it leaves
// every table, sequence and the batch as they were, its list is the one "+" gives, and the
// check without a database finds the format problems and only those.
#include <QDir>
#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>

#include "import/ingest_support.h"
#include "server/schema.h"

using namespace pi;
using namespace pi::import;
using namespace pi::server;

namespace {

// One reading to perform: a file in the sample folder, the layout to read it with, and the batch
// it belongs to. lote has to be one of the ids that SetUp inserts, 1 or 2.
struct Sample {
  const char* file;
  int leiaute;
  qint64 lote;
};
// The first entry has to stay a file that imports without problems, since one test stores
// kSamples[0] and asserts the result Stored.
const Sample kSamples[] = {
    {"bomgado_tervanox_erp_ok.txt", LayoutERP, 1}, {"bomgado_tervanox_erp_inconsistente.txt", LayoutERP, 1},
    {"bomgado_218_ok.txt", Layout218, 1},          {"bomgado_218_inconsistente.txt", Layout218, 1},
    {"bomgado_251_ok.txt", Layout251, 1},          {"bomgado_251_inconsistente.txt", Layout251, 1},
    {"bomgado_ok.csv", LayoutCSV, 1},              {"bomgado_inconsistente.csv", LayoutCSV, 1},
    {"serraazul_ok.csv", LayoutCSV, 2},
};

// The problems that only the database can find.
bool needsDatabase(const Inconsistencia& i) {
  // Problems are told apart by the wording of their message, so a change to one of these three
  // texts has to be made here too, or the offline comparison will expect the wrong rows.
  return i.erro.startsWith(QStringLiteral("Produto (")) || i.erro.contains(QStringLiteral(") já foi importada no arquivo (")) ||
         i.erro.contains(QStringLiteral("Fornecedor Integração"));
}

// Flattens each row to "linha|arquivo|posicao|conteudo|erro", so that comparing two lists covers
// every one of these fields and the order of the rows, and a failure prints readable text. The
// four strings go in through a single arg call, which keeps a "%3" inside a file's content from
// being taken as a placeholder.
QStringList texts(const QList<Inconsistencia>& rows) {
  QStringList out;
  for (const Inconsistencia& i : rows)
    out << QStringLiteral("%1|%2|%3|%4|%5").arg(i.linha).arg(i.arquivo, i.posicao, i.conteudo, i.erro);
  return out;
}

// Default options with only the mode changed; without an argument it gives the check that uses the
// database.
IngestOptions checking(ReadingMode mode = ReadingMode::Check) {
  IngestOptions o;
  o.mode = mode;
  return o;
}

class FileCheck : public pi::test::DbTest {
 protected:
  // Installs the demo data, writes the sample files and adds two batches of company 1: batch 1 for
  // supplier 100 with status 'P', batch 2 for supplier 200 with status 'D'.
  void SetUp() override {
    DbTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that function, so it has to be
    // tested here before the database is used.
    if (IsSkipped() || HasFatalFailure()) return;
    installDemo();
    writeSampleFiles(folder.path());
    exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto (id_importacao_produto, codigo_empresa, "
                        "codigo_fornecedor, status) VALUES (1, 1, 100, 'P'), (2, 1, 200, 'D')"));
  }
  QString sample(const char* file) const { return QDir(folder.path()).filePath(QLatin1String(file)); }

  // Row counts of every table, every sequence's position and both batch rows.
  QStringList snapshot() {
    QStringList s;
    for (const TableDef& t : erpTables())
      s << QStringLiteral("%1.%2=%3").arg(QLatin1String(t.schema), QLatin1String(t.name))
               .arg(count(QStringLiteral("%1.%2").arg(QLatin1String(t.schema), QLatin1String(t.name))));
    // On PostgreSQL last_value alone can't tell a fresh sequence from one used once, as both show
    // 1. Appending is_called separates them: "1/false" becomes "1/true" after the first value is
    // taken.
    for (const QString& seq : erpSequences())
      s << seq + QLatin1Char('=') +
               scalar(QStringLiteral("SELECT last_value%1 FROM %2")
                          .arg(isPostgres() ? QStringLiteral(" || '/' || is_called") : QString(), seq))
                   .toString();
    // The batch rows are compared column by column because a changed status or date would leave
    // the row count the same.
    QSqlQuery q(conn());
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM velta_ven.importacao_produto ORDER BY id_importacao_produto")));
    while (q.next())
      for (int c = 0; c < q.record().count(); ++c) s << q.value(c).toString();
    return s;
  }

  // Builds a new StoredBatch for every reading, so no batch object is carried from one run to the
  // next. Passing {} as options gives the default reading, the one that stores; checking() gives
  // the one that doesn't.
  IngestOutcome run(const Sample& s, InconsistencyList& lista, const IngestOptions& options) {
    StoredBatch batch(db(), s.lote);
    return FileIngestion(db(), batch, lista, options).ImportaArquivo(sample(s.file), s.leiaute);
  }

  // The directory and the samples in it are removed when the fixture of each test is destroyed.
  QTemporaryDir folder;
};

TEST_P(FileCheck, LeavesEveryTableSequenceAndTheBatchAsTheyWere) {
  // Sequences moved once already, so a value taken by the check would show.
  InconsistencyList stored;
  ASSERT_EQ(run(kSamples[0], stored, {}).result, IngestOutcome::Stored);
  // Taken after the first import, so that import's own rows and sequence values are part of the
  // state to be preserved.
  const QStringList before = snapshot();
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    // The snapshot is compared after each of the 18 runs (9 samples in 2 modes), so a stray write
    // is pinned to the sample and mode that made it.
    for (ReadingMode mode : {ReadingMode::Check, ReadingMode::Offline}) {
      InconsistencyList lista;
      const IngestOutcome out = run(s, lista, checking(mode));
      // Both results are accepted because the samples include good and inconsistent files;
      // anything else means the reading broke off, and its message is printed.
      EXPECT_TRUE(out.result == IngestOutcome::Clean || out.result == IngestOutcome::Inconsistent)
          << out.message.toStdString();
      EXPECT_FALSE(out.divergent());
      EXPECT_FALSE(db().inTransaction());
      EXPECT_EQ(snapshot(), before);
    }
  }
  // A check that fails (a date that does not convert) leaves everything too.
  BoxCsv bad;
  // Read as day, month and year this is 31 February 2024, which has the right number of digits but
  // is no real date.
  bad.dataValidade = QStringLiteral("31022024");
  const QString path = QDir(folder.path()).filePath(QStringLiteral("data.csv"));
  ASSERT_TRUE(writeFile(path, fileBytes({lineCsv(bad)})));
  InconsistencyList lista;
  StoredBatch batch(db(), 1);
  const IngestOutcome failed = FileIngestion(db(), batch, lista, checking()).ImportaArquivo(path, LayoutCSV);
  EXPECT_EQ(failed.result, IngestOutcome::Failed);
  EXPECT_EQ(snapshot(), before);
}

TEST_P(FileCheck, ListAndOutcomeAreThoseOfTheReadingThatStores) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    InconsistencyList checked, read;
    // The check has to run before the storing reading of the same file. Once the boxes are stored,
    // a later check could report them as already imported, and the two lists would differ for that
    // reason alone.
    const IngestOutcome check = run(s, checked, checking());
    const IngestOutcome store = run(s, read, {});
    EXPECT_EQ(texts(checked.rows()), texts(read.rows()));
    // The two readings name success differently: a file the check calls Clean is one the other
    // reading calls Stored. Inconsistent is the same in both.
    EXPECT_EQ(check.result == IngestOutcome::Clean, store.result == IngestOutcome::Stored);
    EXPECT_EQ(check.result == IngestOutcome::Inconsistent, store.result == IngestOutcome::Inconsistent);
    EXPECT_EQ(check.linhas, store.linhas);
    EXPECT_EQ(check.enableInconsistencies, store.enableInconsistencies);
  }
  // The storing pass's conversions and product lookups run too, with the same messages.
  exec(QStringLiteral("UPDATE velta_ven.importacao_produto SET status = 'P'"));
  // Each box has a single bad field, so each pass of the loop fails for one known reason: the date
  // in the first, the number "0.3" in the second.
  BoxCsv date, number;
  date.dataValidade = QStringLiteral("31022024");
  number.embPrimaria = QStringLiteral("0.3");
  for (const BoxCsv& box : {date, number}) {
    const QString path = QDir(folder.path()).filePath(QStringLiteral("falha.csv"));
    // A default box comes first, so the failure arises on the second line, after one line that
    // converts.
    ASSERT_TRUE(writeFile(path, fileBytes({lineCsv(BoxCsv{}), lineCsv(box)})));
    InconsistencyList a, b;
    StoredBatch batch(db(), 1);
    const IngestOutcome check = FileIngestion(db(), batch, a, checking()).ImportaArquivo(path, LayoutCSV);
    const IngestOutcome store = FileIngestion(db(), batch, b).ImportaArquivo(path, LayoutCSV);
    EXPECT_EQ(check.result, IngestOutcome::Failed);
    EXPECT_EQ(store.result, IngestOutcome::Failed);
    EXPECT_EQ(check.message, store.message);
    // Without this, two empty messages would satisfy the comparison above.
    EXPECT_FALSE(check.message.isEmpty());
  }
}

TEST_P(FileCheck, OfflineFindsTheFormatProblemsAndOnlyThose) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    // The expected offline list is derived from the online one: check with the database, then drop
    // the rows that needsDatabase recognises. What remains must match in content and order.
    InconsistencyList online;
    (void)run(s, online, checking());
    QList<Inconsistencia> format;
    for (const Inconsistencia& i : online.rows())
      if (!needsDatabase(i)) format << i;
    InconsistencyList offline;
    // No database, no company, no supplier.
    const IngestOutcome out = FileIngestion::VerificaSemBanco(sample(s.file), s.leiaute, offline, {});
    EXPECT_EQ(texts(offline.rows()), texts(format));
    // A file whose only problems need the database is Inconsistent online but has to come out
    // Clean here.
    EXPECT_EQ(out.result, format.isEmpty() ? IngestOutcome::Clean : IngestOutcome::Inconsistent);
  }
}

// Instantiates the TEST_P cases above; the plain TEST cases that follow run without this fixture.
PI_DB_TEST_SUITE(FileCheck);

// ---- Without a database ------------------------------------------------------------------

TEST(FileCheckOffline, BoxRepeatedWithinTheFileIsReportedAndNothingElseIsAsked) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("repetida.csv"));
  BoxCsv a, b, c;
  b.caixa = QStringLiteral("7400000002");
  c.produto = QStringLiteral("99999");  // unknown to any cross-reference: not asked offline
  ASSERT_TRUE(writeFile(path, fileBytes({lineCsv(a), lineCsv(b), lineCsv(c)})));
  InconsistencyList lista;
  const IngestOutcome out = FileIngestion::VerificaSemBanco(path, LayoutCSV, lista, {});
  EXPECT_EQ(out.result, IngestOutcome::Inconsistent);
  EXPECT_TRUE(out.checked);
  EXPECT_EQ(texts(lista.rows()),
            QStringList{QStringLiteral("3|repetida.csv|Número Cai|7400000001|A Caixa número (7400000001) se repete no "
                                       "arquivo (linha 1)")});

  // Failures are the reading's own, without "Falha ao importar".
  InconsistencyList none;
  const IngestOutcome missing = FileIngestion::VerificaSemBanco(dir.filePath(QStringLiteral("x.csv")), LayoutCSV, none, {});
  EXPECT_EQ(missing.result, IngestOutcome::Refused);
  EXPECT_EQ(missing.message,
            QStringLiteral("Falha ao verificar o arquivo.\rATENÇÃO! Aquivo informado não existe. Por favor verifique."));
  const QString empty = dir.filePath(QStringLiteral("vazio.csv"));
  // The file exists but has no bytes, which gives Failed, whereas the missing file above gives
  // Refused.
  ASSERT_TRUE(writeFile(empty, {}));
  const IngestOutcome vazio = FileIngestion::VerificaSemBanco(empty, LayoutCSV, none, {});
  EXPECT_EQ(vazio.result, IngestOutcome::Failed);
  EXPECT_EQ(vazio.message, QStringLiteral("ERRO! O arquivo está vazio. Por favor verifique."));
}

// A line longer than the semicolon layout holds is one problem of that line, never split into
// fields; the lines around it are checked as ever. The fixed-width layouts read their columns
// and no further.
TEST(FileCheckOffline, LineTooLongIsOneProblemOfItsLine) {
  QTemporaryDir dir;
  BoxCsv good;
  const struct {
    const char* name;
    int leiaute;
    QByteArray bytes;
    int linha;
    qsizetype caracteres;
  } cases[] = {
      {"single 16 MB line without a delimiter", LayoutCSV, QByteArray(16 * 1024 * 1024, 'x'), 1, 16 * 1024 * 1024},
      {"delimiters only, between good lines", LayoutCSV,
       fileBytes({lineCsv(good)}) + QByteArray(100000, ';') + "\r\n" + fileBytes({lineCsv(good)}), 2, 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QStringLiteral("longa.txt"));
    ASSERT_TRUE(writeFile(path, c.bytes));
    InconsistencyList lista;
    const IngestOutcome out = FileIngestion::VerificaSemBanco(path, c.leiaute, lista, {});
    EXPECT_EQ(out.result, IngestOutcome::Inconsistent);
    const QList<Inconsistencia> rows = lista.rows();
    QList<Inconsistencia> longas;
    for (const Inconsistencia& i : rows)
      if (i.erro.startsWith(QStringLiteral("Linha muito longa"))) longas << i;
    // Has to be an ASSERT, since longas[0] is read right after it.
    ASSERT_EQ(longas.size(), 1) << texts(rows).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(longas[0].linha, c.linha);
    EXPECT_EQ(longas[0].posicao, QStringLiteral("Linha"));
    // The row carries only a short excerpt, even when the line itself has 16 MB.
    EXPECT_LE(longas[0].conteudo.size(), 61);
    // The length appears in the message with Brazilian digit grouping: 100000 is looked for as
    // "100.000".
    EXPECT_TRUE(longas[0].erro.contains(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(c.caracteres)))
        << longas[0].erro.toStdString();
    // Nothing else is said of that line.
    for (const Inconsistencia& i : rows) {
      // As exactly one row has the long-line message with this text, any other problem reported
      // for the same line would differ from it here.
      if (i.linha == c.linha) {
        EXPECT_EQ(i.erro, longas[0].erro);
      }
    }
  }
}

}  // namespace
