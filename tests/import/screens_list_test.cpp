// The batch list: search, company choices, new batch defaults, cancel and delete refusals.

#include "screens_fixture.h"

#include "base/apperror.h"

namespace pi::test {
namespace {

using import::SearchOperator;
using Op = SearchOperator;

// Every list test starts from these batches, and the expected id lists below depend on their exact
// company, status, user, date and boxes. Tests add their own batches under ids from 20 upwards, so
// a change to a batch here must be checked against each expected list in the suite. ListRules at
// the end tests pure functions without this fixture.
class ListTest : public ScreensTest {
 protected:
  // The base SetUp returns early on a skip or fatal failure, but that only leaves the base method.
  // The same check is needed again here, or the inserts below would run without a prepared
  // database.
  void SetUp() override {
    ScreensTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The demo's imported batch stays out of these lists.
    exec(QStringLiteral("UPDATE velta_ven.importacao_produto SET origem = 'R' WHERE id_importacao_produto = 900001"));
    // Three boxes but two distinct pairs, (123, 1) and (456, 1), so batch 10 fills two list rows
    // and appears twice in the expected lists.
    batch(10, 1, 100, QStringLiteral("P"), QStringLiteral("ANA"), QStringLiteral("2024-03-05 10:20:30"),
          {{123, 1}, {456, 1}, {123, 1}});
    // No boxes at all, yet the batch is still listed, once. Its user name carries the apostrophe
    // that the text searches need.
    batch(11, 2, 200, QStringLiteral("D"), QStringLiteral("O'BRIEN"), QStringLiteral("2024-04-15 08:00:00"));
    // The only batch here with series 2, which the search on "Série" relies on.
    batch(12, 1, 100, QStringLiteral("I"), QStringLiteral("ZECA"), QStringLiteral("2024-03-20 14:00:00"), {{789, 2}});
    // Never listed: a batch of another origin. Listed with no supplier name: one whose
    // supplier does not exist (nothing saved may vanish from the list).
    batch(13, 1, 100, QStringLiteral("P"), QStringLiteral("RUI"), QStringLiteral("2024-03-06 09:00:00"), {}, {},
          QStringLiteral("R"));
    batch(14, 3, 100, QStringLiteral("C"), QStringLiteral("BIA"), QStringLiteral("2024-05-01 12:00:00"));
    batch(15, 1, 300, QStringLiteral("P"), QStringLiteral("ANA"), QStringLiteral("2024-03-07 09:00:00"));
  }
};

// Each case is a whole filter with the ids it must list, in list order and with repeats. A batch
// with two distinct invoices counts twice: searching document 123 gives 10 once, because its 456
// row drops out, while searching its code gives 10 twice.
TEST_P(ListTest, SearchesByCompanyStatusAndColumn) {
  // The fields follow the order of ListFilter: company (0 for every company), the pending,
  // imported, divergent and cancelled flags, then column, operator and searched text.
  struct Case {
    qint64 empresa;
    bool p, i, d, c;
    const char* campo;
    Op op;
    const char* conteudo;
    QList<qint64> expected;
  };
  const bool all = true;
  const Case cases[] = {
      // The default filters: pending and divergent batches of the company, once per invoice.
      {1, true, false, true, false, "Documento", Op::Contendo, "", {10, 10, 15}},
      {0, true, false, true, false, "Documento", Op::Contendo, "", {10, 10, 11, 15}},
      {0, all, all, all, all, "Documento", Op::Contendo, "", {10, 10, 11, 12, 14, 15}},
      {0, false, false, false, true, "Documento", Op::Contendo, "", {14}},
      // Text columns, trimmed and upper-cased; the apostrophe is matched as it is.
      {1, all, all, all, all, "Usuário Criação", Op::Contendo, "  an ", {10, 10, 15}},
      {0, all, all, all, all, "Usuário Criação", Op::Iniciado, "ze", {12}},
      {0, all, all, all, all, "Usuário Criação", Op::Finalizado, "IEN", {11}},
      {0, all, all, all, all, "Usuário Criação", Op::Contendo, "o'br", {11}},
      {0, all, all, all, all, "Usuário Criação", Op::Igual, "O'BRIEN", {11}},
      // A backslash is a plain character on both servers, at the end too.
      {0, all, all, all, all, "Usuário Criação", Op::Finalizado, "IEN\\", {}},
      {0, all, all, all, all, "Usuário Criação", Op::Contendo, "\\", {}},
      // The first "Descrição" is the company's name.
      {0, all, all, all, all, "Descrição", Op::Contendo, "frigosul", {11}},
      // Number columns compared as text.
      {0, all, all, all, all, "Documento", Op::Igual, "123", {10}},
      {0, all, all, all, all, "Série", Op::Igual, "2", {12}},
      {0, all, all, all, all, "Código", Op::Diferente, "10", {11, 12, 14, 15}},
      {0, all, all, all, all, "Código", Op::Menor, "11", {10, 10}},
      {0, all, all, all, all, "Código", Op::MenorIgual, "11", {10, 10, 11}},
      {0, all, all, all, all, "Código", Op::Maior, "12", {14, 15}},
      {0, all, all, all, all, "Código", Op::MaiorIgual, "12", {12, 14, 15}},
      // Date columns in the server's text form.
      {0, all, all, all, all, "Data Criação", Op::Contendo, "/03/2024", {10, 10, 12, 15}},
      {0, all, all, all, all, "Data Criação", Op::Iniciado, "15/04", {11}},
      {0, all, all, all, all, "Data Criação", Op::Igual, "05/03/2024 10:20:30", {10, 10}},
      // Back to no condition: every search starts from the saved statement.
      {0, all, all, all, all, "Código", Op::Igual, "", {10, 10, 11, 12, 14, 15}},
  };
  list_->FormShow();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.campo) + " " + c.conteudo);
    // The whole filter is replaced, so no condition leaks from one case into the next. The column
    // names hold accented letters, hence fromUtf8.
    list_->filter() = {c.empresa, c.p, c.i, c.d, c.c, QString::fromUtf8(c.campo), c.op, QString::fromUtf8(c.conteudo)};
    list_->B_LocalizaClick();
    // A failed case does not stop the loop, and the trace names the column and text that failed.
    EXPECT_EQ(listed(), c.expected);
  }
}

// A company the user has no access to must vanish from three places: the choices, a search over
// every company, and the name lookup for a new batch.
TEST_P(ListTest, CompanyChoicesAndForbiddenCompany) {
  // The access row goes before FormShow, so the choices read afterwards already lack company 2.
  // Both sides are upper-cased because the stored user name may differ in case.
  exec(QStringLiteral("DELETE FROM velta.usuario_empresa WHERE upper(usuario) = upper('%1') AND codigo_empresa = 2")
           .arg(user()));
  list_->FormShow();
  EXPECT_EQ(list_->filter().empresa, 1);
  QStringList choices;
  Query& e = list_->empresas();
  for (e.first(); !e.eof(); e.next())
    choices << e.field(QStringLiteral("CODIGO_EMPRESA")).asString() + QLatin1Char('=') +
                   e.field(QStringLiteral("RAZAO_SOCIAL")).asString();
  EXPECT_EQ(choices, QStringList({QStringLiteral("0=( 00) < Todas >"), QStringLiteral("1=( 01) TERVANOX ALIMENTOS S/A"),
                                  QStringLiteral("3=( 03) ENTREPOSTO FRIO NORTE LTDA")}));
  searchAll();
  // Batch 11 belongs to company 2 and is missing although the filter asks for company 0, so "<
  // Todas >" means every company the user may see.
  EXPECT_EQ(listed(), (QList<qint64>{10, 10, 12, 14, 15}));

  // A new batch for the forbidden company: its name is not found, and the list says so.
  list_->filter().empresa = 2;
  // The insert itself goes through. The missing company is reported by the flag and a message, not
  // by an exception.
  list_->mainTable().insert();
  EXPECT_FALSE(list_->newBatchCompanyFound());
  EXPECT_EQ(dialogs_.last().text, import::msg::kEmpresaNaoLocalizada);
  // Cancelling drops the unsaved row, so the next insert works out the flag afresh for company 1.
  list_->mainTable().cancel();
  list_->filter().empresa = 1;
  list_->mainTable().insert();
  EXPECT_TRUE(list_->newBatchCompanyFound());
  list_->mainTable().cancel();
}

// Inserting a row fills its defaults at once, before anything is saved. The second half then saves
// through the detail controller and checks the stored columns.
TEST_P(ListTest, NewBatchDefaultsAndSave) {
  list_->FormShow();
  Query& t = list_->mainTable();
  // The search opens the list's query, which the insert below works on, and the new row takes its
  // company from this filter.
  list_->filter().empresa = 2;
  list_->B_LocalizaClick();
  t.insert();
  const qint64 first = t.field(QStringLiteral("ID_IMPORTACAO_PRODUTO")).asInteger();
  EXPECT_GT(first, 0);
  EXPECT_EQ(t.field(QStringLiteral("CODIGO_EMPRESA")).asInteger(), 2);
  EXPECT_EQ(t.field(QStringLiteral("RAZAO_SOCIAL_EMPRESA")).asString(), QStringLiteral("FRIGOSUL COMERCIO DE CARNES LTDA"));
  EXPECT_EQ(t.field(QStringLiteral("STATUS")).asString(), QStringLiteral("P"));
  EXPECT_EQ(t.field(QStringLiteral("USUARIO_CRIACAO")).asString().toUpper(), user().toUpper());
  // Accepts any difference under a day (86400 seconds) between the row's creation time and this
  // machine's clock, so the two need not agree exactly.
  EXPECT_LT(qAbs(t.field(QStringLiteral("DATA_CRIACAO")).asDateTime().secsTo(QDateTime::currentDateTime())), 86400);
  // The insert on the list also reaches the linked detail controller, whose controls already match
  // those of a pending batch.
  EXPECT_EQ(detail_->controls(), import::habilitaControles(import::BatchStatus::Pendente, false, 0).status.value());
  EXPECT_TRUE(list_->newBatchCompanyFound());
  t.cancel();

  // "< Todas >": the current company.
  list_->filter().empresa = 0;
  // The current company is 1 because the fixture's SetUp calls velta_set_empresa(1). The new id
  // must exceed the cancelled one, so an id taken by an abandoned insert is not handed out again.
  t.insert();
  EXPECT_GT(t.field(QStringLiteral("ID_IMPORTACAO_PRODUTO")).asInteger(), first);
  EXPECT_EQ(t.field(QStringLiteral("CODIGO_EMPRESA")).asInteger(), 1);
  t.field(QStringLiteral("CODIGO_FORNECEDOR")).setAsInteger(100);
  // The layout is set on the detail controller, not on the row. grava() carries it into the stored
  // column, checked as '218' below.
  detail_->setLayoutIndex(import::Layout218);
  detail_->grava();
  const qint64 id = t.field(QStringLiteral("ID_IMPORTACAO_PRODUTO")).asInteger();
  EXPECT_EQ(stored(id, QStringLiteral("layout")), QStringLiteral("218"));
  EXPECT_EQ(stored(id, QStringLiteral("status")), QStringLiteral("P"));
  EXPECT_EQ(stored(id, QStringLiteral("codigo_empresa")), QStringLiteral("1"));
  // stored() turns NULL into an empty string, so this checks that a newly saved batch has no
  // import date.
  EXPECT_TRUE(stored(id, QStringLiteral("data_importacao")).isEmpty());
}

// Batch 20 has a manifest and batch 21 has none. Cancelling sets both to status C, but only the
// first may remove a row from romaneio.
TEST_P(ListTest, CancelsWithAndWithoutManifest) {
  manifest(5001);
  batch(20, 1, 100, QStringLiteral("P"), QStringLiteral("ANA"), QStringLiteral("2024-03-08 09:00:00"), {}, 5001);
  batch(21, 1, 100, QStringLiteral("D"), QStringLiteral("ANA"), QStringLiteral("2024-03-08 09:00:00"));
  // Counted after manifest 5001 is added, so the later checks for one fewer do not depend on how
  // many manifests the demo data holds.
  const qint64 manifests = count(QStringLiteral("velta_ven.romaneio"));
  // The detail's combo shows another batch's layout: cancelling keeps the stored one.
  detail_->setLayoutIndex(import::Layout251);
  list_->FormShow();
  searchAll();

  // Answering No must leave the batch as it was, still pending.
  select(20);
  dialogs_.queue(Dialogs::Answer::No);
  EXPECT_EQ(list_->B_FiltroClick(), import::CancelOutcome::NotConfirmed);
  EXPECT_EQ(stored(20, QStringLiteral("status")), QStringLiteral("P"));

  select(20);
  // After Yes the batch is cancelled, its manifest number is cleared and the manifest row is
  // deleted, while the layout stays '206' despite the 251 set on the detail controller.
  dialogs_.queue(Dialogs::Answer::Yes);
  EXPECT_EQ(list_->B_FiltroClick(), import::CancelOutcome::Done);
  EXPECT_EQ(dialogs_.last().text, import::msg::kConfirmaCancelar);
  EXPECT_EQ(stored(20, QStringLiteral("status")), QStringLiteral("C"));
  EXPECT_EQ(stored(20, QStringLiteral("layout")), QStringLiteral("206"));
  EXPECT_TRUE(stored(20, QStringLiteral("sequencial_romaneio")).isEmpty());
  EXPECT_EQ(count(QStringLiteral("velta_ven.romaneio")), manifests - 1);

  select(21);
  EXPECT_EQ(list_->B_FiltroClick(), import::CancelOutcome::Done);
  EXPECT_EQ(stored(21, QStringLiteral("status")), QStringLiteral("C"));
  // Still one fewer than at the start: cancelling a batch without a manifest deletes no other
  // manifest.
  EXPECT_EQ(count(QStringLiteral("velta_ven.romaneio")), manifests - 1);

  // The list was searched again: the cancelled batches show as such.
  select(21);
  EXPECT_EQ(list_->mainTable().field(QStringLiteral("STATUS")).asString(), QStringLiteral("C"));
}

// Only pending and divergent batches may be cancelled or deleted. An empty list, an imported batch
// and a cancelled one are refused, and a divergent one is then deleted.
TEST_P(ListTest, RefusesCancelAndDeleteOutsidePendingAndDivergent) {
  list_->FormShow();
  list_->B_LocalizaClick();  // company 1, pending and divergent
  list_->filter().conteudo = QStringLiteral("nothing like it");
  list_->filter().campo = QStringLiteral("Usuário Criação");
  list_->B_LocalizaClick();
  ASSERT_TRUE(listed().isEmpty());
  EXPECT_EQ(list_->B_FiltroClick(), import::CancelOutcome::Refused);  // an empty list counts as neither
  EXPECT_EQ(dialogs_.last().text, import::msg::kCancelamentoStatus);
  EXPECT_EQ(dialogs_.last().kind, Dialogs::Kind::Warning);

  searchAll();
  // Batch 12 is imported and batch 14 is cancelled.
  for (qint64 id : {12, 14}) {
    SCOPED_TRACE(id);
    select(id);
    const QString before = stored(id, QStringLiteral("status"));
    // Clears the earlier messages, so the exact list compared below holds only those of this
    // cancel.
    dialogs_.clear();
    EXPECT_EQ(list_->B_FiltroClick(), import::CancelOutcome::Refused);
    // The order matters: the confirmation comes first and the status is checked only afterwards,
    // so the user is asked even when the cancel is then refused.
    EXPECT_EQ(dialogs_.texts(), QStringList({import::msg::kConfirmaCancelar, import::msg::kCancelamentoStatus}));
    // A refused delete shows its message and throws Abort, leaving the stored batch unchanged.
    EXPECT_THROW(list_->mainTable().deleteRecord(), Abort);
    EXPECT_EQ(dialogs_.last().text, import::msg::kExclusaoStatus);
    EXPECT_EQ(stored(id, QStringLiteral("status")), before);
  }

  select(11);
  // Batch 11 is divergent, so no Abort is thrown. The delete is then applied and committed, and
  // the table is checked only after all three steps.
  list_->mainTable().deleteRecord();
  list_->mainTable().applyUpdates();
  list_->mainTable().commitUpdates();
  EXPECT_EQ(count(QStringLiteral("SELECT * FROM velta_ven.importacao_produto WHERE id_importacao_produto = 11")), 0);
}

// Each file's distinct document and series, NULLs and repeats included, and nothing for a
// file without boxes: the rows a plain DISTINCT over every box gives.
TEST_P(ListTest, ListsEachDistinctDocumentAndSeriesOnce) {
  for (qint64 id : {30, 31, 32, 33})
    batch(id, 1, 100, QStringLiteral("P"), QStringLiteral("ANA"), QStringLiteral("2024-03-05 10:20:30"));
  // Values are SQL text put straight into the INSERT, so "NULL" becomes a real null. Batch 30
  // repeats (5, 1) across two files, batch 31 has one box with both values null, 32 has a file
  // without boxes, and 33 repeats zeros.
  const struct {
    qint64 arquivo, lote;
    QList<std::pair<const char*, const char*>> boxes;  // document, series
  } files[] = {
      {3001, 30, {{"NULL", "NULL"}, {"NULL", "NULL"}, {"5", "NULL"}, {"5", "1"}, {"5", "2"}, {"5", "2"}, {"7", "1"},
                  {"NULL", "3"}, {"123456789012", "0"}}},
      {3002, 30, {{"5", "1"}, {"8", "NULL"}, {"-1", "0"}}},
      {3003, 30, {}},
      {3101, 31, {{"NULL", "NULL"}}},
      {3201, 32, {}},
      {3301, 33, {{"0", "0"}, {"0", "0"}}},
  };
  // Counts on across the files, so item ids and box numbers stay unique, starting at 700001.
  int box = 0;
  for (const auto& f : files) {
    exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_arquivo (id_importacao_produto_arquivo, "
                        "id_importacao_produto, nome_arquivo) VALUES (%1, %2, 'f%1.txt')")
             .arg(f.arquivo)
             .arg(f.lote));
    for (const auto& [documento, serie] : f.boxes)
      exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                          "id_importacao_produto_arquivo, numero_caixa, numero_documento, serie) "
                          "VALUES (%1, %2, 'CX%1', %3, %4)")
               .arg(700000 + ++box)
               .arg(f.arquivo)
               .arg(QLatin1String(documento), QLatin1String(serie)));
  }
  // Null becomes "-", which keeps it apart from a real 0. Going through a double with no decimals
  // gives the same text whatever numeric type the driver returns, and 123456789012 is still exact.
  const auto text = [](const QVariant& v) { return v.isNull() ? QStringLiteral("-") : QString::number(v.toDouble(), 'f', 0); };
  QStringList expected;
  QSqlQuery q(conn());
  ASSERT_TRUE(q.exec(QStringLiteral(
      "SELECT IP.id_importacao_produto, IT.numero_documento, IT.serie FROM velta_ven.importacao_produto IP "
      "LEFT JOIN (SELECT DISTINCT IPA.id_importacao_produto, IPI.numero_documento, IPI.serie "
      "             FROM velta_ven.importacao_produto_arquivo IPA JOIN velta_ven.importacao_produto_item IPI "
      "               ON IPI.id_importacao_produto_arquivo = IPA.id_importacao_produto_arquivo) IT "
      "  ON IT.id_importacao_produto = IP.id_importacao_produto WHERE IP.id_importacao_produto BETWEEN 30 AND 33")));
  while (q.next()) expected << QStringLiteral("%1 %2 %3").arg(q.value(0).toString(), text(q.value(1)), text(q.value(2)));
  // Guards the reference query itself. Batch 30 gives 7 pairs from its first file and 2 new ones
  // from the second, since (5, 1) is already there; batches 31, 32 and 33 give one row each, so 9
  // + 3 = 12.
  ASSERT_EQ(expected.size(), 12);
  // The query has no ORDER BY, so both sides are sorted as text and only the content and number of
  // rows are compared.
  expected.sort();

  // The whole list, and each batch found by its code as a command finds it.
  list_->FormShow();
  // The id range drops the fixture's own batches 10 to 15 from the whole list.
  const auto rows = [&](qint64 from, qint64 to) {
    QStringList out;
    Query& t = list_->mainTable();
    for (t.first(); !t.eof(); t.next()) {
      const qint64 id = t.field(QStringLiteral("ID_IMPORTACAO_PRODUTO")).asInteger();
      if (id >= from && id <= to)
        out << QStringLiteral("%1 %2 %3").arg(id).arg(text(t.field(QStringLiteral("NUMERO_DOCUMENTO")).value()),
                                              text(t.field(QStringLiteral("SERIE")).value()));
    }
    out.sort();
    return out;
  };
  searchAll();
  EXPECT_EQ(rows(30, 33), expected);
  QStringList one;
  for (qint64 id : {30, 31, 32, 33}) {
    list_->filter() = {0, true, true, true, true, QStringLiteral("Código"), Op::Igual, QString::number(id)};
    list_->B_LocalizaClick();
    // The range is wide open here on purpose: if the search by code let another batch through, its
    // rows would make the comparison fail.
    one << rows(0, 1LL << 40);
  }
  one.sort();
  EXPECT_EQ(one, expected);
  // The code compared as text, as before: a leading zero finds nothing.
  list_->filter().conteudo = QStringLiteral("031");
  list_->B_LocalizaClick();
  EXPECT_TRUE(listed().isEmpty());
  // A search on the document still sees every pair.
  list_->filter() = {0, true, true, true, true, QStringLiteral("Série"), Op::Igual, QStringLiteral("3")};
  list_->B_LocalizaClick();
  // Only the pair with a null document and series 3 matches, so batch 30 comes back once and a
  // null document does not hide it.
  EXPECT_EQ(listed(), QList<qint64>{30});
}

// Instantiates the parameterised suite, without which the TEST_P cases above would not run. The
// plain TEST cases below need no database.
PI_DB_TEST_SUITE(ListTest);

// An empty QColor means no colour is set. An unknown status such as "X" gets none, and a selected
// row uses white on dark blue whatever colour its status would give, as the imported case shows.
TEST(ListRules, StatusColours) {
  const struct {
    const char* status;
    bool selected;
    QColor text, background;
  } cases[] = {
      {"P", false, Qt::black, {}},          {"C", false, QColor(255, 0, 0), {}},
      {"I", false, QColor(0, 0, 255), {}},  {"D", false, QColor(128, 0, 128), {}},
      {"X", false, {}, {}},                 {"I", true, Qt::white, QColor(10, 36, 106)},
  };
  for (const auto& c : cases) {
    const import::StatusColours colours = import::statusColours(import::batchStatus(QString::fromLatin1(c.status)), c.selected);
    EXPECT_EQ(colours.text, c.text) << c.status;
    EXPECT_EQ(colours.background, c.background) << c.status;
  }
}

// The text " x'; drop " is trimmed and upper-cased, and the "ends with" operator puts % in front,
// giving "%X'; DROP" as the bound value. The statement must hold only the :CONTEUDO placeholder,
// so quotes in the input cannot change the SQL.
TEST(ListRules, SearchValueIsBoundNeverSpliced) {
  const import::SearchStatement s = import::buildSearchStatement(
      import::BatchListController::mainTableSql(),
      {0, true, true, true, true, QStringLiteral("Descrição"), Op::Finalizado, QStringLiteral(" x'; drop ")});
  EXPECT_EQ(s.conteudo, QVariant(QStringLiteral("%X'; DROP")));
  EXPECT_FALSE(s.sql.join(QLatin1Char('\n')).contains(QStringLiteral("DROP")));
  EXPECT_TRUE(s.sql.join(QLatin1Char('\n')).contains(QStringLiteral("UPPER(TMP.RAZAO_SOCIAL_EMPRESA) LIKE :CONTEUDO")));
}

}  // namespace
}  // namespace pi::test
