// The reading as a whole, on both backends: preconditions, outcomes, progress, the
// transaction under failures (bad files, conversions, database errors, a cross-reference
// changed between passes), the file removal and the demo's sample files.
#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QSqlQuery>

#include "import/ingest_support.h"
#include "import/store/values.h"
#include "server/schema.h"

using namespace pi;
using namespace pi::import;
using namespace pi::server;
using pi::test::Row;

namespace {

// The captions and messages below are compared character for character with what the reader
// reports, accents and punctuation included, so a change of wording in the reader needs the same
// change here. The first three mark the passes in order: structure, content, storing.
const QString kEstrutura = QStringLiteral("Verificando integridade da estrutura do arquivo...");
const QString kConteudo = QStringLiteral("Verificando integridade do conteúdo do arquivo...");
const QString kImportando = QStringLiteral("Importando Arquivo...");
const QString kConcluida = QStringLiteral("Importação do Arquivo Concluída!");
// The breaks inside these messages are a bare carriage return, not a line feed; a reader that sent
// "\n" would fail the comparisons.
const QString kInconsistente =
    QStringLiteral("Existem inconsistências no arquivo. Por favor verifique.\rProcessamento Cancelado !");
const QString kCancelado = QStringLiteral("\rProcessamento Cancelado !");

// A clean file of `count` lines of a layout, box numbers from `first`; `box(i)` is the box
// number line i (from 1) stores.
QStringList cleanLines(int leiaute, int count, qint64 first = 7000000001LL) {
  QStringList lines;
  for (int i = 0; i < count; ++i) {
    const QString caixa = QString::number(first + i);
    switch (leiaute) {
      case LayoutERP: { ErpBox b; b.caixa = caixa; lines << erpLine(b); break; }
      case Layout218: { Box218 b; b.caixa = caixa; lines << line218(b); break; }
      // The 251 box number is padded to 25 digits, so 7000000001 gets 15 zeros in front. The
      // stored number has none of them: the test that fails on box(500) looks for 7000000500 in
      // this layout too.
      case Layout251: { Box251 b; b.caixa = zeroFill(first + i, 25); lines << line251(b); break; }
      default: { BoxCsv b; b.caixa = caixa; lines << lineCsv(b); break; }
    }
  }
  return lines;
}
// Lines count from 1 here while the lists count from 0, hence the "- 1": box(500) is 7000000500
// and belongs to lines[499].
QString box(int line, qint64 first = 7000000001LL) { return QString::number(first + line - 1); }

const int kLayouts[] = {LayoutERP, LayoutCSV, Layout218, Layout251};

class IngestPipeline : public pi::test::IngestTest {
 protected:
  // A failed reading: nothing stored, the batch saved as "D".
  void expectNothingStored(const IngestOutcome& out) {
    // divergent() has to hold for both Inconsistent and Failed, since this check follows readings
    // that end either way. The two counts are totals for the test, not for one reading, so it fits
    // only where no earlier reading stored a file.
    EXPECT_TRUE(out.divergent()) << out.result;
    EXPECT_EQ(storedFiles(), 0);
    EXPECT_EQ(storedItems(), 0);
    // The rows are gone but "D" is there, so the status has to be saved after the rollback; saved
    // inside the same transaction it would vanish with the rows.
    EXPECT_EQ(status(), QStringLiteral("D"));
    EXPECT_FALSE(db().inTransaction());
  }
  // The text goes into the SET clause as it stands, so one call can change several columns. Tests
  // that loop over failing files use it to put the status back to "P"; otherwise the "D" left by
  // one case would satisfy the check of the next.
  void setBatch(const QString& assignment) {
    exec(QStringLiteral("UPDATE velta_ven.importacao_produto SET %1 WHERE id_importacao_produto = 1").arg(assignment));
  }
};

TEST_P(IngestPipeline, PreconditionsRefuseWithoutTouchingTheBatch) {
  const QString prefix = QStringLiteral("Falha ao importar o arquivo.\r");
  const QString inclusao = QStringLiteral(
      "ATENÇÃO! A inclusão de arquivos poderá ser feita somente para registros \"Pendentes\" e \"Divergentes\". Por "
      "favor verifique.");
  // Each case spoils one precondition of an otherwise valid batch. `status` is what the batch must
  // still hold afterwards, so the row with 'D' also shows that a refusal does not turn the status
  // back to "P".
  const struct {
    const char* assignment;
    bool missingFile;
    QString message;
    const char* status;
  } cases[] = {
      {"codigo_empresa = NULL", false, "ATENÇÃO! É necessário informar a empresa. Por favor verifique.", "P"},
      {"codigo_empresa = 0", false, "ATENÇÃO! É necessário informar a empresa. Por favor verifique.", "P"},
      {"codigo_fornecedor = NULL", false, "ATENÇÃO! É necessário informar o fornecedor. Por favor verifique.", "P"},
      {"codigo_fornecedor = 0, status = 'D'", false, "ATENÇÃO! É necessário informar o fornecedor. Por favor verifique.", "D"},
      {"status = 'P'", true, "ATENÇÃO! Aquivo informado não existe. Por favor verifique.", "P"},
      {"status = 'I'", false, inclusao, "I"},
      {"status = 'C'", false, inclusao, "C"},
  };
  const QString file = writeLines(cleanLines(LayoutCSV, 1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assignment);
    // Brings the batch back to a valid state before each case. Without it the missing company of
    // the first case would remain and its message would hide the one for the supplier.
    exec(QStringLiteral("UPDATE velta_ven.importacao_produto SET codigo_empresa = 1, codigo_fornecedor = 100, status = 'P' "
                        "WHERE id_importacao_produto = 1"));
    setBatch(QLatin1String(c.assignment));
    // Puts a leftover problem in the list, so that finding it empty afterwards proves a refused
    // reading still clears what an earlier one listed.
    lista.RegistraInconsistencia(0, 1, QStringLiteral("X"), QString(), QString(), QStringLiteral("old"));
    // With the captions emptied here, an empty list after the call shows that the refusal came
    // before the first pass was announced.
    progress.captions.clear();
    const IngestOutcome out = read(LayoutCSV, c.missingFile ? dir.filePath(QStringLiteral("nada.txt")) : file);
    EXPECT_EQ(out.result, IngestOutcome::Refused);
    EXPECT_EQ(out.message, prefix + c.message);
    EXPECT_FALSE(out.enableInconsistencies);
    EXPECT_TRUE(lista.isEmpty());
    EXPECT_TRUE(progress.captions.isEmpty());
    EXPECT_EQ(status(), QLatin1String(c.status));
    EXPECT_EQ(storedFiles(), 0);
  }
  // A combo position without a reader does nothing.
  setBatch(QStringLiteral("codigo_empresa = 1, codigo_fornecedor = 100, status = 'P'"));
  // The batch has just been made valid and the file exists, so nothing but the unknown layout
  // position can explain the result.
  EXPECT_EQ(read(4, file).result, IngestOutcome::NoReader);
  EXPECT_EQ(read(-1, file).result, IngestOutcome::NoReader);
  EXPECT_EQ(storedFiles(), 0);
  EXPECT_EQ(status(), QStringLiteral("P"));
}

TEST_P(IngestPipeline, CleanFileIsStoredWithProgressAndStatusKept) {
  for (const char* start : {"P", "D"}) {
    setBatch(QStringLiteral("status = '%1'").arg(QLatin1String(start)));
    // A fresh recorder for each round, because the captions are compared as one whole list and
    // those of the first round would otherwise come in front.
    progress = {};
    // The second round moves the box numbers from 7000000001 to 7000000101 so that the bytes
    // differ. The first file is already stored in this batch, and the same bytes again would end
    // as Duplicate.
    const IngestOutcome out = read(LayoutCSV, cleanLines(LayoutCSV, 25, start[0] == 'P' ? 7000000001LL : 7000000101LL));
    ASSERT_EQ(out.result, IngestOutcome::Stored) << out.message.toStdString();
    EXPECT_TRUE(out.message.isEmpty());
    EXPECT_FALSE(out.enableInconsistencies);
    EXPECT_EQ(out.linhas, 25);
    EXPECT_EQ(progress.captions, (QStringList{kEstrutura, kConteudo, kImportando, kConcluida}));
    // The bar's maximum is the number of lines, it has to reach that maximum, and it goes back to
    // 0 once the reading is over.
    EXPECT_EQ(progress.maximum_, 25);
    EXPECT_EQ(progress.peak_, 25);
    EXPECT_EQ(progress.value_, 0);
    EXPECT_EQ(status(), QLatin1String(start));
    // Counted by the file's own id, because in the second round the boxes of the first file are in
    // the table as well.
    EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto_item WHERE id_importacao_produto_arquivo = %1").arg(out.idArquivo)), 25);
  }
  // The same box twice in one file is stored twice: the rule looks at stock, not the file.
  const QStringList twice = {cleanLines(LayoutCSV, 1, 7000000201LL)[0], cleanLines(LayoutCSV, 1, 7000000201LL)[0]};
  EXPECT_EQ(read(LayoutCSV, twice).result, IngestOutcome::Stored);
  EXPECT_FALSE(db().inTransaction());
}

TEST_P(IngestPipeline, OneBadLineAmongAThousandStoresNothing) {
  QStringList lines = cleanLines(LayoutCSV, 1000);
  BoxCsv bad;
  bad.caixa = box(700);
  bad.produto = QStringLiteral("20001");
  bad.dataValidade = QString();
  lines[699] = lineCsv(bad);
  const IngestOutcome out = read(LayoutCSV, lines);
  EXPECT_EQ(out.result, IngestOutcome::Inconsistent);
  EXPECT_EQ(out.message, kInconsistente);
  EXPECT_TRUE(out.enableInconsistencies);
  expectRows({{"Cód. Produ", "20001",
               "Produto (20001) não configurado para o fornecedor (Cadastro de Materiais -> Aba Compra -> Grupo "
               "Fornecedores)!  Linha (700)",
               700},
              {"Data Valid", "", "Data Validade não informada", 700}},
             lastName);
  // kImportando is missing from the list: problems found by the content pass stop the reading
  // before storing starts, and the caption is then blanked.
  EXPECT_EQ(progress.captions, (QStringList{kEstrutura, kConteudo, QString()}));
  EXPECT_EQ(progress.value_, 0);
  expectNothingStored(out);

  // A clean file afterwards is stored, the list is empty and the batch stays "D".
  const IngestOutcome again = read(LayoutCSV, cleanLines(LayoutCSV, 3));
  // A batch in "D" accepts a new file, and a successful reading does not move it back to "P". The
  // list must also be emptied by the new reading, or the two problems of the bad file would still
  // show.
  EXPECT_EQ(again.result, IngestOutcome::Stored);
  EXPECT_TRUE(lista.isEmpty());
  EXPECT_FALSE(lista.gerouInconsistencia());
  EXPECT_EQ(status(), QStringLiteral("D"));
}

TEST_P(IngestPipeline, MalformedFilesNeverStoreAnything) {
  QByteArray garbage;
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  QRandomGenerator random(42);
  // bounded(255) gives 0 to 254, and adding 1 makes that 1 to 255, which leaves out the zero byte;
  // the next array puts one in on purpose.
  for (int i = 0; i < 20000; ++i) garbage += char(1 + random.bounded(255));  // no NUL byte
  QByteArray withNul = garbage;
  withNul[15000] = '\0';
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {
      {"empty", QByteArray()},
      {"one very long line", QByteArray(3 * 1024 * 1024, 'A')},
      {"binary garbage", garbage},
      {"binary garbage with a NUL byte", withNul},
      {"a NUL byte on line 3", QByteArray("linha um\r\nlinha dois\nab\0cd\r\n", 28)},
      {"only a line break", "\r\n"},
  };
  for (int leiaute : kLayouts) {
    for (const auto& f : files) {
      SCOPED_TRACE(std::string(f.name) + " layout " + std::to_string(leiaute));
      const IngestOutcome out = read(leiaute, writeBytes(f.bytes));
      expectNothingStored(out);
      EXPECT_FALSE(out.message.isEmpty());
      // An empty file fails while the structure caption is still showing, and that caption stays,
      // unlike the failures in other tests that end with a blank one.
      if (f.bytes.isEmpty()) {
        EXPECT_EQ(out.result, IngestOutcome::Failed);
        EXPECT_EQ(out.message, QStringLiteral("ERRO! O arquivo está vazio. Por favor verifique."));
        EXPECT_EQ(progress.caption_, kEstrutura);
      }
      // The exact message is checked for this file alone, as its NUL is on a known line. In the
      // random bytes the line number depends on how many breaks come before it.
      if (f.bytes.startsWith("linha um")) {
        EXPECT_EQ(out.result, IngestOutcome::Failed);
        EXPECT_EQ(out.message, QStringLiteral("O arquivo \"%1\" contém caracteres nulos (linha 3) e não é um arquivo "
                                              "texto. Por favor verifique.")
                                   .arg(lastName));
      }
    }
  }
}

// A DOS-era end-of-file mark closes a clean file of every layout; it stores as the file
// without it (the same boxes read twice: none is in stock).
TEST_P(IngestPipeline, TrailingCtrlZIsTheEndOfTheFile) {
  for (int leiaute : kLayouts) {
    SCOPED_TRACE(leiaute);
    setBatch(QStringLiteral("status = 'P'"));
    // The start moves by 10 for each layout number, so the two boxes of one layout do not overlap
    // those of another.
    const QStringList lines = cleanLines(leiaute, 2, 7100000001LL + 10 * leiaute);
    for (const QByteArray& end : {QByteArray("\x1A"), QByteArray("\r\n\x1A")}) {
      QByteArray bytes = fileBytes(lines);
      bytes.chop(2);
      const IngestOutcome out = read(leiaute, writeBytes(bytes + end));
      ASSERT_EQ(out.result, IngestOutcome::Stored) << out.message.toStdString();
      EXPECT_EQ(out.linhas, 2);
      // The stored text drops the mark and ends with a line break, even where the file had none.
      // Both variants therefore store the same text, yet the second is no duplicate, because the
      // digest is taken from the bytes as read.
      EXPECT_EQ(scalar(QStringLiteral("SELECT arquivo FROM velta_ven.importacao_produto_arquivo "
                                      "WHERE id_importacao_produto_arquivo = %1")
                           .arg(out.idArquivo))
                    .toString(),
                lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
  }
}

// The stored file keeps the SHA-256 of its bytes as read (a Ctrl-Z mark included); the same
// bytes again are not read into any batch that is not cancelled without being allowed, and
// a check lists them as a problem of the file.
TEST_P(IngestPipeline, SameBytesAgainAreADuplicate) {
  QByteArray bytes = fileBytes(cleanLines(LayoutCSV, 3, 7200000001LL));
  // With the mark in the file, the digest of the bytes differs from a digest of the stored text,
  // so the comparison below shows which of the two was hashed.
  bytes += '\x1A';
  const QString path = writeBytes(bytes, QStringLiteral("entrega.csv"));
  const IngestOutcome first = read(LayoutCSV, path);
  ASSERT_EQ(first.result, IngestOutcome::Stored) << first.message.toStdString();
  EXPECT_EQ(scalar(QStringLiteral("SELECT sha256_arquivo FROM velta_ven.importacao_produto_arquivo "
                                  "WHERE id_importacao_produto_arquivo = %1")
                       .arg(first.idArquivo))
                .toString(),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));

  // The other name shows that the content decides and not the file name; the question still names
  // the first file, entrega.csv, and the batch it went into.
  const IngestOutcome again = read(LayoutCSV, writeBytes(bytes, QStringLiteral("outro_nome.csv")));
  EXPECT_EQ(again.result, IngestOutcome::Duplicate);
  EXPECT_TRUE(again.message.startsWith(QStringLiteral("Este arquivo já foi carregado no lote 1 (arquivo entrega.csv, ")))
      << again.message.toStdString();
  EXPECT_TRUE(again.message.endsWith(QStringLiteral("). Deseja carregar novamente?"))) << again.message.toStdString();
  EXPECT_EQ(storedFiles(), 1);
  // A duplicate is a question for the user and not a failed reading, so the status stays "P" and
  // nothing new is stored.
  EXPECT_EQ(status(), QStringLiteral("P"));
  EXPECT_FALSE(db().inTransaction());

  IngestOptions check;
  // A check has nobody to ask, so the duplicate becomes a row of the list. Its line is 0 because
  // the problem belongs to the file and not to one of its lines.
  check.mode = ReadingMode::Check;
  const IngestOutcome checked = read(LayoutCSV, path, check);
  EXPECT_EQ(checked.result, IngestOutcome::Inconsistent);
  ASSERT_EQ(lista.size(), 1);
  EXPECT_EQ(lista.rows().first().linha, 0);
  // The row carries the same sentence without the closing question; the leading blank is cut off
  // with it, so the text ends in ").".
  EXPECT_EQ(lista.rows().first().erro, again.message.chopped(QStringLiteral(" Deseja carregar novamente?").size()));

  IngestOptions allowed;
  allowed.allowDuplicate = true;
  EXPECT_EQ(read(LayoutCSV, path, allowed).result, IngestOutcome::Stored);
  // Two files: the first and the allowed one. Neither the refused reading nor the check in between
  // left a row.
  EXPECT_EQ(storedFiles(), 2);
}

// A file whose every line is wrong costs a bounded list: each row at the list's widths, the
// checks stopped after the limit with a row saying so, and any quoted value cut short.
TEST_P(IngestPipeline, AllBadFileKeepsABoundedList) {
  const int limite = InconsistencyList::kLimite;
  QStringList lines;
  // Each of these lines breaks the structure in one way and gives one row, so row numbers and line
  // numbers run together. The 500 extra lines give the limit something to cut off.
  for (int i = 0; i < limite + 500; ++i) lines << QStringLiteral("linha ruim %1").arg(i);
  const IngestOutcome out = read(LayoutCSV, lines);
  EXPECT_EQ(out.result, IngestOutcome::Inconsistent);
  // The limit counts problems, and the note about stopping comes on top, which makes limite + 1
  // rows. The note bears the number of the last line checked, not of the first one skipped.
  ASSERT_EQ(lista.size(), limite + 1);
  EXPECT_EQ(lista.rows()[limite - 1].linha, limite);
  const Inconsistencia& nota = lista.rows().last();
  EXPECT_EQ(nota.linha, limite);
  EXPECT_EQ(nota.erro, QStringLiteral("Limite de %1 inconsistências atingido na linha %1: as linhas seguintes não "
                                      "foram verificadas.")
                           .arg(limite));
  expectNothingStored(out);

  // Fields of tens of thousands of characters (a longer line is one problem of its own): the
  // list's widths, and messages of a few lines.
  setBatch(QStringLiteral("status = 'P'"));
  const QString enorme(60000, QLatin1Char('7'));
  BoxCsv b;
  b.caixa = QStringLiteral("7300000001");
  b.produto = enorme;
  const IngestOutcome listed = read(LayoutCSV, QStringList{lineCsv(b)});
  EXPECT_EQ(listed.result, IngestOutcome::Inconsistent);
  ASSERT_EQ(lista.size(), 1);
  // The same 60000 digits are cut twice: to 30 characters in the content column and to 60
  // characters plus an ellipsis inside the message.
  EXPECT_EQ(lista.rows()[0].conteudo, enorme.left(30));
  EXPECT_EQ(lista.rows()[0].erro, QStringLiteral("Produto (%1…) não configurado para o fornecedor (Cadastro de Materiais "
                                                 "-> Aba Compra -> Grupo Fornecedores)!  Linha (1)")
                                      .arg(enorme.left(60)));
  setBatch(QStringLiteral("status = 'P'"));
  b.produto = QStringLiteral("10001");
  // The leading letter makes the conversion fail. It counts towards the 60 characters quoted, so
  // the message shows the "x" and 59 digits.
  b.embPrimaria = QStringLiteral("x") + enorme;
  const IngestOutcome failed = read(LayoutCSV, QStringList{lineCsv(b)});
  EXPECT_EQ(failed.result, IngestOutcome::Failed);
  EXPECT_EQ(failed.message, QStringLiteral("'x%1…' não é um número válido (linha 1, posição Emb. Primária).").arg(enorme.left(59)));
}

TEST_P(IngestPipeline, TruncatedLastLineIsAStructureProblem) {
  const struct {
    int leiaute;
    const char* posicao;
  } cases[] = {{LayoutERP, "1 a 206"}, {Layout218, "1 a 218"}, {Layout251, "1 a 251"}, {LayoutCSV, "Padrão"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leiaute);
    QStringList lines = cleanLines(c.leiaute, 3);
    // fileBytes ends each line with CR LF, so 2 bytes plus half of the last line are removed. A
    // line of 251 characters loses 125 of them and its break, and 126 remain.
    const QByteArray bytes = fileBytes(lines).chopped(2 + lines[2].size() / 2);  // cut mid-line, no final break
    const IngestOutcome out = read(c.leiaute, writeBytes(bytes));
    ASSERT_FALSE(lista.isEmpty());
    EXPECT_EQ(lista.rows()[0].linha, 3);
    // The position names the whole stretch the structure pass requires, not the column where the
    // text stops. fromUtf8 is needed for the accent in "Padrão".
    EXPECT_EQ(lista.rows()[0].posicao, QString::fromUtf8(c.posicao));
    for (const Inconsistencia& i : lista.rows()) EXPECT_EQ(i.linha, 3);
    expectNothingStored(out);
  }
}

TEST_P(IngestPipeline, FileVanishedBeforeTheReading) {
  StoredBatch batch(db(), pi::test::kLote);
  FileIngestion ingestion(db(), batch, lista, {}, &progress);
  // Calling the layout's reader directly goes past the check that refuses a missing file, as when
  // the file disappears after that check. The result is then Failed with status "D", not Refused
  // with the status untouched.
  const IngestOutcome out = ingestion.LerArquivoLayoutCSV(dir.filePath(QStringLiteral("SUMIU.TXT")));
  EXPECT_EQ(out.result, IngestOutcome::Failed);
  EXPECT_TRUE(out.message.startsWith(QStringLiteral("Não foi possível abrir o arquivo \"SUMIU.TXT\".")));
  expectNothingStored(out);
}

TEST_P(IngestPipeline, ConversionFailuresEndTheReadingWithTheirOwnMessage) {
  // Each case ends on a value that cannot be converted. `caption` fixes the pass in which that
  // happens: some fields are converted while the content is checked, others not until the boxes
  // are stored. The lambdas are called on the spot and build a good line with one or two fields
  // changed.
  const struct {
    const char* name;
    int leiaute;
    QStringList lines;
    QString message;
    std::vector<Row> rows;  // found before the failure
    QString caption;        // the pass the failure happened in
    IngestOptions options = {};
  } cases[] = {
      {"ERP series of letters, storing pass", LayoutERP,
       {[] { ErpBox b; b.serie = "ABC"; return erpLine(b); }()},
       "'ABC' não é um número válido (linha 1, posição 4 a 6).", {}, kImportando},
      {"ERP tare of letters, content pass", LayoutERP,
       {[] { ErpBox b; b.produto = "99999"; return erpLine(b); }(),
        [] { ErpBox b; b.taraExterna = "00A000"; b.caixa = ""; return erpLine(b); }(),
        [] { ErpBox b; b.caixa = ""; return erpLine(b); }()},
       "'00A000' não é um número válido (linha 2, posição 97 a 102).",
       {{"37 a 48", "99999",
         "Produto (99999) não configurado para o fornecedor (Cadastro de Materiais -> Aba Compra -> Grupo "
         "Fornecedores)!  Linha (1)",
         1},
        {"182 a 206", "", "Número da Caixa não informado", 2}},
       kConteudo},
      {"ERP pallet block of blanks", LayoutERP,
       {[] { ErpBox b; b.pallet = "  "; return erpLine(b); }()},
       "'' não é um número válido (linha 1, posição 333 a 352).", {}, kImportando},
      {"218 blank net weight", Layout218,
       {[] { Box218 b; b.pesoLiquido = ""; return line218(b); }()},
       "'' não é um número inteiro válido (linha 1, posição 158 a 162).",
       {{"158 a 162", "", "Peso Líquido não informado"}}, kConteudo},
      {"218 header series not a number", Layout218, cleanLines(Layout218, 1),
       "Falha ao gravar os itens do arquivo.\rErro: 'abc' não é um número válido (Série).\rProcessamento Cancelado !", {},
       kImportando, {kDefaultCodePage, kDefaultLocale, {QStringLiteral("12"), QStringLiteral("abc")}}},
      {"218 header document not a number", Layout218, cleanLines(Layout218, 1),
       "Falha ao gravar os itens do arquivo.\rErro: 'ABC' não é um número válido (Documento).\rProcessamento Cancelado !",
       {}, kImportando, {kDefaultCodePage, kDefaultLocale, {QStringLiteral("ABC"), QStringLiteral("1")}}},
      {"251 document of letters", Layout251, {[] { Box251 b; b.documento = "12A456"; return line251(b); }()},
       "'12A456' não é um número válido (linha 1, posição 7 a 12).", {}, kImportando},
      {"CSV date with a blank before it", LayoutCSV,
       {[] { BoxCsv b; b.dataProducao = " 01022024"; return lineCsv(b); }()},
       "' 01022024' não é uma data válida (linha 1, posição Data Produção).", {}, kImportando},
      {"CSV impossible date", LayoutCSV, {[] { BoxCsv b; b.dataValidade = "31022024"; return lineCsv(b); }()},
       "'31022024' não é uma data válida (linha 1, posição Data Validade).", {}, kImportando},
      {"CSV point decimal on a comma workstation", LayoutCSV,
       {[] { BoxCsv b; b.pesoLiquido = "21.358"; return lineCsv(b); }()},
       "'21.358' não é um número válido (linha 1, posição Peso Líquido).", {}, kImportando},
      {"CSV comma decimal on a point workstation", LayoutCSV, cleanLines(LayoutCSV, 1),
       "'0,3' não é um número válido (linha 1, posição Emb. Primária).", {}, kConteudo,
       {kDefaultCodePage, QStringLiteral("en_US"), {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setBatch(QStringLiteral("status = 'P'"));
    // The options matter in three cases: two give the 218 header a document or series that is not
    // a number, and one sets the en_US locale, under which the usual "0,3" is no longer a number.
    const IngestOutcome out = read(c.leiaute, c.lines, c.options);
    EXPECT_EQ(out.result, IngestOutcome::Failed);
    EXPECT_EQ(out.message, c.message);
    EXPECT_FALSE(out.enableInconsistencies);
    expectRows(c.rows, lastName);
    EXPECT_EQ(progress.caption_, c.caption);
    expectNothingStored(out);
  }
  // The workstation's own separator is the one accepted.
  BoxCsv point;
  // The decimals are written with points to suit en_US. The value refused above under the default
  // locale, 21.358, is now accepted, so the locale given in the options decides and not a fixed
  // separator.
  point.pesoLiquido = QStringLiteral("21.358");
  point.embPrimaria = QStringLiteral("0.3");
  point.embSecundaria = QStringLiteral("0.342");
  EXPECT_EQ(read(LayoutCSV, QStringList{lineCsv(point)}, {kDefaultCodePage, QStringLiteral("en_US"), {}}).result, IngestOutcome::Stored);
}

TEST_P(IngestPipeline, DatabaseFailureOnThe500thItemLeavesNothing) {
  failOn(QStringLiteral("INSERT"), QStringLiteral("importacao_produto_item"), box(500), QStringLiteral("falha injetada"));
  for (int leiaute : kLayouts) {
    SCOPED_TRACE(leiaute);
    setBatch(QStringLiteral("status = 'P'"));
    progress = {};
    const IngestOutcome out = read(leiaute, cleanLines(leiaute, 1000));
    EXPECT_EQ(out.result, IngestOutcome::Failed);
    EXPECT_TRUE(out.message.startsWith(QStringLiteral("Falha ao gravar os itens do arquivo.\rErro: "))) << out.message.toStdString();
    EXPECT_TRUE(out.message.contains(QStringLiteral("falha injetada")));
    EXPECT_TRUE(out.message.endsWith(kCancelado));
    // A peak of 1000 rules out a stop during the checks: the failure belongs to the storing pass,
    // after 499 boxes had come before the refused one.
    EXPECT_EQ(progress.peak_, 1000);  // the content pass went through
    EXPECT_EQ(progress.caption_, QString());
    EXPECT_EQ(progress.value_, 0);
    expectNothingStored(out);
    // The document and series pairs change along with the boxes, so the rollback has to undo them
    // too; the two forms of documentPairs differ if only one side went back.
    EXPECT_EQ(documentPairs(), documentPairs(true));
  }
}

// A file of many boxes, where the pairs' triggers are the only ones on the boxes: the
// database itself refuses the 500th box. Nothing stays, and afterwards a box changed by hand
// on the same connection moves its pair again (every trigger is back).
TEST_P(IngestPipeline, DatabaseRefusalAmongManyBoxesLeavesNothingAndTheTriggersBack) {
  const QString refused = box(500);
  // This row, under a file outside the counts of the fixture, holds the number first. The index
  // below then refuses the 500th box as a second holder; without the row, that box would simply go
  // in.
  exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                      "id_importacao_produto_arquivo, numero_caixa) VALUES (900006, 900051, '%1')")
           .arg(refused));
  // The index covers a single box number, so the other 999 lines are not affected. The schema goes
  // before the index name in SQLite and before the table name in PostgreSQL, and neither accepts
  // the other's form.
  exec(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (numero_caixa) WHERE numero_caixa = '%3'")
           .arg(isPostgres() ? QStringLiteral("ix_falha_caixa") : QStringLiteral("velta_ven.ix_falha_caixa"),
                isPostgres() ? QStringLiteral("velta_ven.importacao_produto_item") : QStringLiteral("importacao_produto_item"),
                refused));
  const QStringList lines = cleanLines(LayoutCSV, 1000);
  const IngestOutcome out = read(LayoutCSV, lines);
  EXPECT_EQ(out.result, IngestOutcome::Failed);
  EXPECT_TRUE(out.message.startsWith(QStringLiteral("Falha ao gravar os itens do arquivo.\rErro: "))) << out.message.toStdString();
  expectNothingStored(out);
  EXPECT_EQ(documentPairs(), documentPairs(true));

  // Boxes of six document and series pairs, counted as they are stored.
  QStringList erp;
  // i % 3 gives documents 12345 to 12347 and i % 2 gives series 1 and 2. As 2 and 3 share no
  // factor, all six pairs occur, 50 boxes each. The numbers stop at box(300), short of the refused
  // box(500), since the index is still there.
  for (int i = 0; i < 300; ++i) {
    ErpBox b;
    b.caixa = box(i + 1);
    // Pads with zeros to the field's width: 12345 becomes "000012345" and, on the next line,
    // series 1 becomes "001".
    b.documento = QStringLiteral("%1").arg(12345 + i % 3, 9, 10, QLatin1Char('0'));
    b.serie = QStringLiteral("%1").arg(1 + i % 2, 3, 10, QLatin1Char('0'));
    erp << erpLine(b);
  }
  ASSERT_EQ(read(LayoutERP, erp).result, IngestOutcome::Stored);
  EXPECT_EQ(storedItems(), 300);
  EXPECT_EQ(documentPairs(), documentPairs(true));
  // Box 1 belongs to document 12345, series 1, so this takes it out of that pair and opens one for
  // series 9. Box 2, deleted next, was one of document 12346, series 2. Both changes go past the
  // reader, so the triggers alone can keep the pairs right.
  exec(QStringLiteral("UPDATE velta_ven.importacao_produto_item SET serie = 9 WHERE numero_caixa = '%1'").arg(box(1)));
  exec(QStringLiteral("DELETE FROM velta_ven.importacao_produto_item WHERE numero_caixa = '%1'").arg(box(2)));
  EXPECT_EQ(documentPairs(), documentPairs(true));
  // Looks for series 9 with a count of one box. The comparison above would also hold if the update
  // had changed nothing, so the new pair is checked by itself.
  EXPECT_NE(documentPairs().find(" 9 1"), std::string::npos);
}

TEST_P(IngestPipeline, DatabaseFailureOnTheFileRow) {
  failOn(QStringLiteral("INSERT"), QStringLiteral("importacao_produto_arquivo"), QString(), QStringLiteral("arquivo recusado"));
  // A small file's row goes in one statement, a large one's (over 256 KB) by a bulk path.
  for (const int lines : {3, 1000}) {
    SCOPED_TRACE(lines);
    // The pallet field of an ERP line reaches column 352, so 1000 lines come to about 352 KB and
    // pass the 256 KB mark, while 3 lines are about 1 KB. Both ways of writing the row must report
    // the database's error alike.
    const IngestOutcome out = read(LayoutERP, cleanLines(LayoutERP, lines));
    EXPECT_EQ(out.result, IngestOutcome::Failed);
    EXPECT_TRUE(out.message.startsWith(QStringLiteral("Falha ao gravar o arquivo.\rErro: ")));
    EXPECT_TRUE(out.message.contains(QStringLiteral("arquivo recusado"))) << out.message.toStdString();
    EXPECT_TRUE(out.message.endsWith(kCancelado));
    EXPECT_EQ(progress.caption_, QString());
    expectNothingStored(out);
  }
}

TEST_P(IngestPipeline, ProductThatNoLongerResolvesWhenStoredFailsTheReading) {
  // The hook runs inside the reading, at the moment the storing pass is announced: the content
  // pass has already accepted the product, and no box is stored yet. It lives in `progress`, so
  // resetting that object would remove it.
  progress.onCaption = [this](const QString& caption) {
    if (caption == kImportando)
      exec(QStringLiteral("DELETE FROM velta_mat.material_fornecedor WHERE codigo_material_fornecedor = '10002'"));
  };
  QStringList lines = cleanLines(LayoutCSV, 3);
  BoxCsv b;
  b.caixa = box(2);
  b.produto = QStringLiteral("10002");
  lines[1] = lineCsv(b);
  const IngestOutcome out = read(LayoutCSV, lines);
  EXPECT_EQ(out.result, IngestOutcome::Failed);
  EXPECT_EQ(out.message, QStringLiteral("Falha ao gravar os itens do arquivo.\rErro: Produto (10002) não configurado para o "
                                        "fornecedor (Cadastro de Materiais -> Aba Compra -> Grupo Fornecedores)!  Linha "
                                        "(2)\rProcessamento Cancelado !"));
  expectNothingStored(out);
  // The rollback took the deletion back as well.
  EXPECT_EQ(count(QStringLiteral("velta_mat.material_fornecedor WHERE codigo_material_fornecedor = '10002'")), 1);
}

TEST_P(IngestPipeline, FailedStatusSaveIsReportedAfterTheReadingsMessage) {
  // The trigger blocks any update of the batch row, which here is the saving of "D". It would
  // block setBatch as well, so the batch cannot be changed through it from here on.
  failOn(QStringLiteral("UPDATE"), QStringLiteral("importacao_produto"), QString(), QStringLiteral("lote bloqueado"));
  const IngestOutcome out = read(LayoutCSV, QStringList{QStringLiteral("0")});
  // The failed save changes neither the result nor the message of the reading; its error travels
  // separately in statusSaveError, and the batch keeps its "P".
  EXPECT_EQ(out.result, IngestOutcome::Inconsistent);
  EXPECT_EQ(out.message, kInconsistente);
  EXPECT_TRUE(out.statusSaveError.contains(QStringLiteral("lote bloqueado"))) << out.statusSaveError.toStdString();
  EXPECT_EQ(status(), QStringLiteral("P"));
  EXPECT_FALSE(db().inTransaction());
}

TEST_P(IngestPipeline, ByteOrderMarkIsStoredInTheFilesOwnEncoding) {
  // UTF-8 with a mark: the lines see the mark's three bytes as columns of the first field;
  // the stored text is the file decoded as UTF-8, without the mark.
  const QString line = cleanLines(LayoutCSV, 1)[0].replace(QStringLiteral(";1234"), QStringLiteral(";SIFÇ"));
  const IngestOutcome out = read(LayoutCSV, writeBytes("\xEF\xBB\xBF" + line.toUtf8() + "\r\n"));
  ASSERT_EQ(out.result, IngestOutcome::Stored) << out.message.toStdString();
  EXPECT_EQ(scalar(QStringLiteral("SELECT arquivo FROM velta_ven.importacao_produto_arquivo WHERE "
                                  "id_importacao_produto_arquivo = %1").arg(out.idArquivo)).toString(),
            line + QStringLiteral("\r\n"));
  // The box number is the first field, so it takes in the mark: the bytes EF BB BF become three
  // characters in front of it. The lines and the stored text are decoded differently from the same
  // bytes.
  EXPECT_EQ(items(out.idArquivo)[0].value(QStringLiteral("NUMERO_CAIXA")), QString::fromUtf16(u"ï»¿") + box(1));
}

TEST_P(IngestPipeline, LargeFileTextIsStoredWhole) {
  // A 218 line may run on past column 218. A large text may go to the server in parts of
  // 2^20 characters; a character outside the BMP lies across such a boundary and must not
  // be split.
  const QString head = cleanLines(Layout218, 1)[0];
  const QString emoji = QString::fromUtf8("\xF0\x9F\x90\x82");
  // The head and the x's fill 4 × 1048576 - 1 = 4194303 characters. The two halves of the
  // surrogate pair then lie at indexes 4194303 and 4194304, one on each side of the fourth
  // boundary, and the y's carry the text on beyond it.
  const QString line = head + QString(4 * 1024 * 1024 - 1 - head.size(), QLatin1Char('x')) + emoji + QString(300000, QLatin1Char('y'));
  // A workstation set to UTF-8 decodes the character into a surrogate pair.
  const IngestOutcome out = read(Layout218, writeBytes(line.toUtf8()), {QStringLiteral("UTF-8"), kDefaultLocale, {}});
  ASSERT_EQ(out.result, IngestOutcome::Stored) << out.message.toStdString();
  const QString stored = scalar(QStringLiteral("SELECT arquivo FROM velta_ven.importacao_produto_arquivo WHERE "
                                               "id_importacao_produto_arquivo = %1").arg(out.idArquivo)).toString();
  // That makes 4194303 + 2 + 300000 = 4494305 characters, plus the CR LF the reader adds to a last
  // line that has none.
  EXPECT_EQ(stored.size(), line.size() + 2);
  // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of more than four million
  // characters.
  EXPECT_TRUE(stored == line + QStringLiteral("\r\n"));
  // The rest of the row as a small file's: its name, digest, layout and the server's clock.
  QSqlQuery row(conn());
  // The server's time is read in the same statement, so the stamp is compared with the clock that
  // made it; a workstation set to another time does not matter. Two minutes are allowed for the
  // writing.
  ASSERT_TRUE(row.exec(QStringLiteral("SELECT nome_arquivo, sha256_arquivo, layout, data_inclusao, velta_sysdate() FROM "
                                      "velta_ven.importacao_produto_arquivo WHERE id_importacao_produto_arquivo = %1")
                           .arg(out.idArquivo)));
  ASSERT_TRUE(row.next());
  EXPECT_EQ(row.value(0).toString(), lastName);
  // A SHA-256 digest has 32 bytes, which makes 64 characters in hexadecimal.
  EXPECT_EQ(row.value(1).toString().size(), 64);
  EXPECT_EQ(row.value(2).toString(), QStringLiteral("218"));
  const QDateTime stamped = values::readDateTime(row.value(3)), now = values::readDateTime(row.value(4));
  ASSERT_TRUE(stamped.isValid());
  EXPECT_LE(std::abs(stamped.secsTo(now)), 120) << stamped.toString().toStdString() << " / " << now.toString().toStdString();
  // SQLite keeps a type with each value and not just with the column, so a large text written in
  // another way could end up as a blob; typeof shows that it did not.
  if (!isPostgres()) {
    EXPECT_EQ(scalar(QStringLiteral("SELECT typeof(arquivo) FROM velta_ven.importacao_produto_arquivo WHERE "
                                    "id_importacao_produto_arquivo = %1").arg(out.idArquivo)).toString(),
              QStringLiteral("text"));
  }
}

// ---- Removal --------------------------------------------------------------------------

TEST_P(IngestPipeline, RemovingAFile) {
  const qint64 a = read(LayoutCSV, cleanLines(LayoutCSV, 3)).idArquivo;
  const qint64 b = read(LayoutCSV, cleanLines(LayoutCSV, 2, 7000000101LL)).idArquivo;
  ASSERT_GT(a, 0);
  StoredBatch batch(db(), pi::test::kLote);
  // Each file's pairs are counted as its boxes are stored and go with them.
  const auto pairsFollow = [&](const char* after) {
    EXPECT_EQ(documentPairs(), documentPairs(true)) << after;
    if (!isPostgres()) {
      EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto_doc_aplicacao")), 0) << after;
    }
  };
  pairsFollow("stored");
  EXPECT_FALSE(documentPairs().empty());

  QSqlQuery search(conn());
  ASSERT_TRUE(search.exec(sqlPesquisaArquivos(pi::test::kLote)));
  int listed = 0;
  while (search.next()) ++listed;
  EXPECT_EQ(listed, 2);

  const QString statusRule = QStringLiteral(
      "ATENÇÃO! A remoção de arquivos poderá ser feita somente para registros \"Pendentes\" e \"Divergentes\". Por "
      "favor verifique.");
  for (const char* s : {"I", "C"}) {
    setBatch(QStringLiteral("status = '%1'").arg(QLatin1String(s)));
    // The status was changed by SQL behind the batch object, so the object is reloaded before the
    // removal has to judge it.
    batch.reload();
    const RemovalOutcome refused = RemoveArquivo(db(), batch, a);
    EXPECT_EQ(refused.result, RemovalOutcome::Refused);
    EXPECT_EQ(refused.message, statusRule);
  }
  setBatch(QStringLiteral("status = 'D'"));
  batch.reload();
  // The status "D" would permit a removal, so the refusal comes from the file itself: 900050 is
  // not one of this batch's files, and it must still be there afterwards.
  const RemovalOutcome other = RemoveArquivo(db(), batch, 900050);
  EXPECT_EQ(other.result, RemovalOutcome::Refused);
  EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto_arquivo WHERE id_importacao_produto_arquivo = 900050")), 1);

  // The boxes are deleted before the file's row, so this failure comes when they are already gone.
  // The rollback must bring them back: 3 of the first file and 2 of the second make the 5 counted
  // below.
  failOn(QStringLiteral("DELETE"), QStringLiteral("importacao_produto_arquivo"), QString(), QStringLiteral("remocao negada"));
  const RemovalOutcome failed = RemoveArquivo(db(), batch, a);
  EXPECT_EQ(failed.result, RemovalOutcome::Failed);
  EXPECT_TRUE(failed.message.startsWith(QStringLiteral("Falha ao remover o arquivo selecionado. ")));
  EXPECT_TRUE(failed.message.contains(QStringLiteral("remocao negada")));
  EXPECT_EQ(storedItems(), 5);  // the items went back with the file
  EXPECT_FALSE(db().inTransaction());
  pairsFollow("failed removal");

  // While this trigger exists no file can be removed. PostgreSQL wants the table named after ON;
  // SQLite takes the schema before the trigger's name and no table.
  exec(isPostgres() ? QStringLiteral("DROP TRIGGER trg_falha_importacao_produto_arquivo ON velta_ven.importacao_produto_arquivo")
                    : QStringLiteral("DROP TRIGGER velta_ven.trg_falha_importacao_produto_arquivo"));
  EXPECT_EQ(RemoveArquivo(db(), batch, a).result, RemovalOutcome::Removed);
  EXPECT_EQ(storedFiles(), 1);
  EXPECT_EQ(storedItems(), 2);
  // The two remaining boxes must be those of the second file, which the total alone would not
  // show.
  EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto_item WHERE id_importacao_produto_arquivo = %1").arg(b)), 2);
  EXPECT_EQ(status(), QStringLiteral("D"));  // removal never changes the status
  pairsFollow("removed");
}

// Tests written with TEST_P do not run until their suite is instantiated with parameters, so each
// fixture needs a line of its own like this one.
PI_DB_TEST_SUITE(IngestPipeline);

// ---- The demo's sample files ----------------------------------------------------------

class IngestSamples : public pi::test::DbTest {};

TEST_P(IngestSamples, CleanSamplesStoreAndFaultyOnesAreRefused) {
  installDemo();
  // A skip inside a helper ends just that helper, so the test has to return by itself; otherwise
  // it would go on without the demo data.
  if (IsSkipped()) return;
  QTemporaryDir folder;
  writeSampleFiles(folder.path());
  // Two batches, because a file is checked against the supplier of its batch: the bomgado files go
  // to supplier 100 and the serraazul file to supplier 200.
  exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto (id_importacao_produto, codigo_empresa, codigo_fornecedor, "
                      "status) VALUES (1, 1, 100, 'P'), (2, 1, 200, 'P')"));
  const struct {
    const char* file;
    int leiaute;
    qint64 lote;
    bool clean;
  } samples[] = {
      {"bomgado_tervanox_erp_ok.txt", LayoutERP, 1, true}, {"bomgado_tervanox_erp_inconsistente.txt", LayoutERP, 1, false},
      {"bomgado_218_ok.txt", Layout218, 1, true},          {"bomgado_218_inconsistente.txt", Layout218, 1, false},
      {"bomgado_251_ok.txt", Layout251, 1, true},          {"bomgado_251_inconsistente.txt", Layout251, 1, false},
      {"bomgado_ok.csv", LayoutCSV, 1, true},              {"bomgado_inconsistente.csv", LayoutCSV, 1, false},
      {"serraazul_ok.csv", LayoutCSV, 2, true},
  };
  // Nine samples and the read-me make ten files. A sample added to the folder without a case in
  // the table fails here instead of going untested.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), int(std::size(samples)) + 1);  // and LEIAME.txt
  for (const auto& s : samples) {
    SCOPED_TRACE(s.file);
    // Loaded anew for each sample, since the reading before may have changed the batch: after a
    // faulty file batch 1 is in "D", from which the next clean one must still be stored.
    StoredBatch batch(db(), s.lote);
    InconsistencyList lista;
    FileIngestion ingestion(db(), batch, lista);
    const IngestOutcome out = ingestion.ImportaArquivo(QDir(folder.path()).filePath(QLatin1String(s.file)), s.leiaute);
    EXPECT_EQ(out.result, s.clean ? IngestOutcome::Stored : IngestOutcome::Inconsistent) << out.message.toStdString();
    // A faulty sample shows several kinds of problem, on several lines.
    EXPECT_GE(lista.size(), s.clean ? 0 : 4);
  }
}

PI_DB_TEST_SUITE(IngestSamples);

}  // namespace
