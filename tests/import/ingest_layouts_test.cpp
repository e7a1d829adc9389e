// The four layout readers through the whole reading, on both backends: every structure
// bound and every field check with its exact position, content and message (one-line
// files), and the item columns each layout stores.
#include <QSqlError>
#include <QSqlQuery>
#include <functional>

#include "import/ingest_support.h"

using namespace pi;
using namespace pi::import;
using namespace pi::server;
using pi::test::Row;

namespace {

// The texts users read, written out here so that a changed word in the code shows.
const QString kCaixa = QStringLiteral("Número da Caixa não informado");
const QString kProducao = QStringLiteral("Data Produção não informado");
const QString kProduto = QStringLiteral("Código do Produto não informado");
const QString kLiquido = QStringLiteral("Peso Líquido não informado");
const QString kBruto = QStringLiteral("Peso Bruto não informado");
const QString kQuantidade = QStringLiteral("Quantidade não informada ou deve ser maior do que ZERO");
const QString kValidade = QStringLiteral("Data Validade não informada");
const QString kDocumento = QStringLiteral("Número Documento não informado");
const QString kSerie = QStringLiteral("Série Nota não informado");
// Expected by the ERP, 251 and CSV cases. The cases around it fix when it appears: both tares are
// zero, and gross and net are written differently yet gross is not above net.
const QString kTara = QStringLiteral("Soma de Tara Embalagem com Tara Total ficando zerada");
const QString kMinimo = QStringLiteral("Não possui a quantidade mínima de caracteres necessários.");
// Starts with a blank because it is appended to the three texts below. It must stay defined before
// them: constants of one source file are initialized in the order they are written, so an earlier
// use would append an empty string.
const QString kIntegracao = QStringLiteral(" em Fornecedor Integração - Ex_F_FornecedorIntegracao - Quibrela_KX.Dll");
const QString kFornecedorInt = QStringLiteral("Fornecedor não localizado") + kIntegracao;
const QString kEspecieInt = QStringLiteral("Espécie não parametrizada") + kIntegracao;
// The two blanks after "Idade" belong to the expected text.
const QString kIdadeInt = QStringLiteral("Idade  não parametrizada") + kIntegracao;

// Takes the box as it is written in the line, leading zeros included. The 251 case passes all 25
// digits here although the box in stock is 8000000001. The earlier file's name is fixed, so this
// only fits boxes that the fixture ties to ANTERIOR.TXT.
QString importada(const QString& caixa) {
  return QStringLiteral("A Caixa número (%1) já foi importada no arquivo (ANTERIOR.TXT)").arg(caixa);
}
// The line number in the text is fixed at 1, so this fits only findings on the first line of a
// file. That holds for the cases of runChecks, which read one-line files.
QString semProduto(const QString& codigo) {
  return QStringLiteral("Produto (%1) não configurado para o fornecedor (Cadastro de Materiais -> Aba Compra -> Grupo "
                        "Fornecedores)!  Linha (1)")
      .arg(codigo);
}

// Turns a line function into a callable that takes just the change to make. Box is deduced from
// the function's parameter, so the same template serves the four layouts. Each call starts from a
// fresh Box with its default values, so a change in one case cannot leak into the next.
template <typename Box>
auto builder(QString (*build)(const Box&)) {
  return [build](const std::function<void(Box&)>& change = {}) {
    Box b;
    // Calling with no argument leaves the function empty, and invoking an empty std::function
    // throws. The test makes erp() and its siblings return the unchanged default line.
    if (change) change(b);
    return build(b);
  };
}
const auto erp = builder(&erpLine);
const auto t218 = builder(&line218);
const auto t251 = builder(&line251);
const auto csv = builder(&lineCsv);

// One line and the findings it must give, in the order the checks report them. A Row holds the
// position, the content and the message; where a fourth value is given, as in the lookup test
// below, it is the line number.
struct CheckCase {
  const char* name;
  QString line;
  std::vector<Row> rows;  // empty: the line is clean and gets stored
};

class IngestLayouts : public pi::test::IngestTest {
 protected:
  // Reads each case as a file of its own and compares the findings first, then the outcome.
  // Whether a case expects Stored or Inconsistent follows from its rows alone, so a case cannot
  // ask for findings and a stored file together.
  void runChecks(int leiaute, const std::vector<CheckCase>& cases) {
    // Two clean cases may be the very same line.
    import::IngestOptions options;
    options.allowDuplicate = true;
    for (const CheckCase& c : cases) {
      SCOPED_TRACE(c.name);
      const IngestOutcome out = read(leiaute, QStringList{c.line}, options);
      // Must follow the read: lastName is the name of the file read last, and the findings are
      // looked up by it.
      expectRows(c.rows, lastName);
      if (c.rows.empty()) {
        EXPECT_EQ(out.result, IngestOutcome::Stored) << out.message.toStdString();
      } else {
        EXPECT_EQ(out.result, IngestOutcome::Inconsistent) << out.message.toStdString();
        EXPECT_TRUE(out.enableInconsistencies);
      }
    }
  }
};

// Shows the bounds from both sides: 190 columns are refused and 191 accepted, 447 accepted and 448
// refused. A box that exists only as shipped, in a cancelled lot or batch, or at another company
// raises nothing; only the one in stock does. A series of zeros counts as informed, while an empty
// one does not.
TEST_P(IngestLayouts, ErpChecks) {
  // Builds a line that is long enough for the slaughter checks to run. The length is set before
  // the change is applied, so a case could still override it.
  auto slaughter = [](const std::function<void(ErpBox&)>& change) {
    return erp([&](ErpBox& b) {
      b.length = 447;
      change(b);
    });
  };
  // In the slaughter cases one bad value can give several rows. A species or age of zeros is
  // reported as not informed and again as not mapped. An unknown supplier also makes the species
  // and the age fail, although their own values are good, because both rows follow the supplier's.
  // Nine zeros in the CNPJ count as not informed; fourteen zeros count as informed and only fail
  // the lookup.
  runChecks(LayoutERP, {
      {"clean", erp(), {}},
      {"structure: 190 columns", erp([](ErpBox& b) { b.length = 190; }), {{"1 a 206", "", kMinimo}}},
      {"structure: 191 columns", erp([](ErpBox& b) { b.length = 191; }), {}},
      {"structure: 332 columns", erp([](ErpBox& b) { b.length = 332; }), {}},
      {"structure: 447 columns", erp([](ErpBox& b) { b.length = 447; }), {}},
      {"structure: 448 columns", erp([](ErpBox& b) { b.length = 448; }),
       {{"1 a 447", "", "Não possui a quantidade máxima de caracteres permitidos."}}},
      {"box zeros", erp([](ErpBox& b) { b.caixa = "0000000000"; }), {{"182 a 206", "0000000000", kCaixa}}},
      {"box blank", erp([](ErpBox& b) { b.caixa = ""; }), {{"182 a 206", "", kCaixa}}},
      {"box in stock", erp([](ErpBox& b) { b.caixa = "8000000001"; }),
       {{"182 a 206", "8000000001", importada("8000000001")}}},
      {"box shipped", erp([](ErpBox& b) { b.caixa = "8000000002"; }), {}},
      {"box lot cancelled", erp([](ErpBox& b) { b.caixa = "8000000003"; }), {}},
      {"box at another company", erp([](ErpBox& b) { b.caixa = "8000000004"; }), {}},
      {"box of a cancelled batch", erp([](ErpBox& b) { b.caixa = "8000000005"; }), {}},
      {"production date", erp([](ErpBox& b) { b.dataProducao = "00000000"; }), {{"53 a 60", "00000000", kProducao}}},
      {"product zeros", erp([](ErpBox& b) { b.produto = "000000000000"; }), {{"37 a 48", "000000000000", kProduto}}},
      {"product of another supplier", erp([](ErpBox& b) { b.produto = "20001"; }),
       {{"37 a 48", "20001", semProduto("20001")}}},
      {"net weight", erp([](ErpBox& b) { b.pesoLiquido = "000000"; }), {{"85 a 90", "000000", kLiquido}}},
      {"quantity", erp([](ErpBox& b) { b.quantidade = "000000"; }), {{"175 a 180", "000000", kQuantidade}}},
      {"expiry date", erp([](ErpBox& b) { b.dataValidade = ""; }), {{"61 a 68", "", kValidade}}},
      {"document", erp([](ErpBox& b) { b.documento = "000000000"; }), {{"7 a 15", "000000000", kDocumento}}},
      {"series empty", erp([](ErpBox& b) { b.serie = ""; }), {{"4 a 6", "", kSerie}}},
      {"series zeros is informed", erp([](ErpBox& b) { b.serie = "000"; }), {}},
      {"zero tare, gross and net written differently", erp([](ErpBox& b) {
         // The net weight is "021358" by default, so gross "21358" is the same number in other
         // characters. The finding shows that the two are compared as text. Its content is both
         // tares joined by "e", and its position ends in a blank.
         b.taraInterna = b.taraExterna = "000000";
         b.pesoBruto = "21358";
       }),
       {{"91 a 96 e ", "000000e000000", kTara}}},
      {"zero tare, gross equal to net", erp([](ErpBox& b) {
         // Here the gross weight has the very characters of the net weight, leading zero included,
         // so zero tares are accepted.
         b.taraInterna = b.taraExterna = "000000";
         b.pesoBruto = "021358";
       }),
       {}},
      {"zero tare, gross above net", erp([](ErpBox& b) { b.taraInterna = b.taraExterna = "000000"; }), {}},
      {"three problems in check order", erp([](ErpBox& b) {
         // The findings come in the order of the checks, not of the columns: 182, then 37, then 4.
         // All three appear, so one finding does not stop the checks after it.
         b.caixa = "";
         b.produto = "";
         b.serie = "";
       }),
       {{"182 a 206", "", kCaixa}, {"37 a 48", "", kProduto}, {"4 a 6", "", kSerie}}},
      {"slaughter block clean", slaughter([](ErpBox&) {}), {}},
      {"slaughter block only at 447", erp([](ErpBox& b) {
         // A carcass half of "0" is an error at 447 columns, as the next case shows. At 446 it
         // passes, because the slaughter block is examined only when the line has its full length,
         // even though column 377 is present.
         b.length = 446;
         b.banda = "0";
       }),
       {}},
      {"carcass half", slaughter([](ErpBox& b) { b.banda = "0"; }), {{"377 a 377", "0", "Banda não informada"}}},
      {"slaughter sequence", slaughter([](ErpBox& b) { b.sequenciaAbate = "0000"; }),
       {{"378 a 381", "0000", "Sequência de Abate não informada"}}},
      {"slaughter date", slaughter([](ErpBox& b) { b.dataAbate = "00000000"; }),
       {{"382 a 389", "00000000", "Data de Abate não informada"}}},
      {"species", slaughter([](ErpBox& b) { b.especie = "000000000"; }),
       {{"390 a 398", "000000000", "Id Espécie Animal não informado"}, {"390 a 398", "000000000", kEspecieInt}}},
      {"sex", slaughter([](ErpBox& b) { b.sexo = "0"; }), {{"399 a 399", "0", "Sexo não informado"}}},
      {"age", slaughter([](ErpBox& b) { b.idade = "000000000"; }),
       {{"400 a 408", "000000000", "Idade do Animal não informada"}, {"400 a 408", "000000000", kIdadeInt}}},
      {"D.I.A.", slaughter([](ErpBox& b) { b.dia = "0000000000000000"; }),
       {{"409 a 424", "0000000000000000", "D.I.A. do Animal não informado"}}},
      {"slaughter record", slaughter([](ErpBox& b) { b.registroAbate = "000000000"; }),
       {{"425 a 433", "000000000", "ID Registro Abate não informado"}}},
      {"CNPJ of nine zeros", slaughter([](ErpBox& b) { b.cnpj = "000000000"; }),
       {{"434 a 447", "000000000", "CNPJ do Fornecedor não informado"},
        {"434 a 447", "000000000", kFornecedorInt},
        {"390 a 398", "000000001", kEspecieInt},
        {"400 a 408", "000000002", kIdadeInt}}},
      {"CNPJ of fourteen zeros is informed", slaughter([](ErpBox& b) { b.cnpj = "00000000000000"; }),
       {{"434 a 447", "00000000000000", kFornecedorInt},
        {"390 a 398", "000000001", kEspecieInt},
        {"400 a 408", "000000002", kIdadeInt}}},
      {"species not mapped", slaughter([](ErpBox& b) { b.especie = "000000009"; }),
       {{"390 a 398", "000000009", kEspecieInt}}},
      {"age not mapped", slaughter([](ErpBox& b) { b.idade = "000000001"; }), {{"400 a 408", "000000001", kIdadeInt}}},
  });
}

// Checks that the supplier, species and age lookups remember only the value of the line before.
// Repeated values give one finding for the whole run, while a value that changes and then changes
// back is looked up and reported again.
TEST_P(IngestLayouts, ErpIntegrationLookupsRunOncePerRunOfEqualValues) {
  QStringList lines;
  for (int i = 0; i < 10; ++i)
    lines << erp([&](ErpBox& b) {
      b.length = 447;
      b.cnpj = "99888777000166";
      // Gives the ten lines the boxes 7100000001 to 7100000010, so no box repeats within the file.
      b.caixa = QString::number(7100000001LL + i);
    });
  // Same species and age as the fixture maps; a new species on line 4 is looked up again.
  lines[3] = lines[3].left(389) + "000000002" + lines[3].mid(398);
  (void)read(LayoutERP, lines);
  expectRows({{"434 a 447", "99888777000166", kFornecedorInt, 1},
              {"390 a 398", "000000001", kEspecieInt, 1},
              {"400 a 408", "000000002", kIdadeInt, 1},
              {"390 a 398", "000000002", kEspecieInt, 4},
              {"390 a 398", "000000001", kEspecieInt, 5}},
             lastName);
}

// No upper bound shows here: 217 columns are refused, but 300 are accepted.
TEST_P(IngestLayouts, Layout218Checks) {
  // The finding points at the net weight's columns, with a blank at the end of the position, but
  // its content is the gross weight: "21000" against a net of 21358. Equal weights pass. A gross
  // weight of zeros gives two rows, one for the missing value and one for the net weight above it.
  const QString maior = QStringLiteral("Peso Liquido maior que o Peso Bruto");
  runChecks(Layout218, {
      {"clean", t218(), {}},
      {"structure: 217 columns", t218([](Box218& b) { b.length = 217; }), {{"1 a 218", "", kMinimo}}},
      {"structure: 300 columns", t218([](Box218& b) { b.length = 300; }), {}},
      {"box zeros", t218([](Box218& b) { b.caixa = "0000000000"; }),
       {{"5 a 14", "0000000000", "Código de Barras (Número da Caixa) não informado"}}},
      {"box in stock", t218([](Box218& b) { b.caixa = "8000000001"; }), {{"5 a 14", "8000000001", importada("8000000001")}}},
      {"production date", t218([](Box218& b) { b.dataProducao = "00000000"; }),
       {{"173 a 180", "00000000", "Data de Fabricação (Produção) não informada"}}},
      {"product zeros", t218([](Box218& b) { b.produto = "00000"; }), {{"48 a 52", "00000", kProduto}}},
      {"product unknown", t218([](Box218& b) { b.produto = "99999"; }), {{"48 a 52", "99999", semProduto("99999")}}},
      {"net weight", t218([](Box218& b) { b.pesoLiquido = "00000"; }), {{"158 a 162", "00000", kLiquido}}},
      {"gross weight, then net above it", t218([](Box218& b) { b.pesoBruto = "00000"; }),
       {{"168 a 172", "00000", kBruto}, {"158 a 162 ", "00000", maior}}},
      {"net above gross", t218([](Box218& b) { b.pesoBruto = "21000"; }), {{"158 a 162 ", "21000", maior}}},
      {"net equal to gross", t218([](Box218& b) { b.pesoBruto = "21358"; }), {}},
      {"expiry date", t218([](Box218& b) { b.dataValidade = "00000000"; }), {{"181 a 188", "00000000", kValidade}}},
  });
}

// Blanks at the end do not count towards the length. A line whose last column is blank is
// therefore too short, and a full line with two blanks added is still accepted, while one more
// visible character exceeds the limit. Twelve zeros mean no box, but ten zeros are a box number
// like any other.
TEST_P(IngestLayouts, Layout251Checks) {
  runChecks(Layout251, {
      {"clean", t251(), {}},
      {"structure: 250 columns", t251([](Box251& b) { b.length = 250; }), {{"1 a 251", "", kMinimo}}},
      {"structure: ends in a blank", t251([](Box251& b) { b.fim = ""; }), {{"1 a 251", "", kMinimo}}},
      {"structure: 252 columns", t251() + "X",
       {{"1 a 251", "", "Excedeu a quantidade máxima de caracteres permitidos."}}},
      {"structure: two trailing blanks", t251() + "  ", {}},
      {"box of twelve zeros", t251([](Box251& b) { b.caixa = "000000000000"; }), {{"179 a 203", "000000000000", kCaixa}}},
      {"box of ten zeros is informed", t251([](Box251& b) { b.caixa = "0000000000"; }), {}},
      {"box in stock, looked up without zeros",
       t251([](Box251& b) { b.caixa = "0000000000000008000000001"; }),
       {{"179 a 203", "0000000000000008000000001", importada("0000000000000008000000001")}}},
      {"production date", t251([](Box251& b) { b.dataProducao = "00000000"; }), {{"50 a 57", "00000000", kProducao}}},
      {"product zeros", t251([](Box251& b) { b.produto = "000000000000"; }), {{"34 a 45", "000000000000", kProduto}}},
      {"product of another supplier", t251([](Box251& b) { b.produto = "20001"; }),
       {{"34 a 45", "20001", semProduto("20001")}}},
      {"net weight", t251([](Box251& b) { b.pesoLiquido = "000000"; }), {{"82 a 87", "000000", kLiquido}}},
      {"quantity", t251([](Box251& b) { b.quantidade = "000"; }), {{"138 a 140", "000", kQuantidade}}},
      {"expiry date", t251([](Box251& b) { b.dataValidade = "00000000"; }), {{"58 a 65", "00000000", kValidade}}},
      {"document", t251([](Box251& b) { b.documento = "000000"; }), {{"7 a 12", "000000", kDocumento}}},
      {"series", t251([](Box251& b) { b.serie = ""; }), {{"4 a 6", "", kSerie}}},
      {"zero tares with a net weight", t251([](Box251& b) { b.taraInterna = b.taraExterna = "000000"; }), {}},
      {"zero tares and zero net weight", t251([](Box251& b) {
         // Zero tares alone pass, as the case above shows. With the net weight also zero there are
         // two findings, the net weight first.
         b.taraInterna = b.taraExterna = b.pesoLiquido = "000000";
       }),
       {{"82 a 87", "000000", kLiquido}, {"88 a 93 e ", "000000e000000", kTara}}},
  });
}

// Positions are field names cut to ten characters, such as "Número Cai" and "Cód. Produ", instead
// of column ranges. A clean line has nine delimiters: one more ";" makes ten, and section(0, 8)
// keeps nine fields and thus eight delimiters. Without any delimiter each field is the whole line,
// so "0" is also looked up as a product.
TEST_P(IngestLayouts, CsvChecks) {
  const QString padrao = QStringLiteral(" Layout fora do Padrão. ");
  // Forty digits, longer than the 30 characters the content column of a finding keeps. The message
  // still quotes all forty.
  const QString longCode = QString(40, QLatin1Char('7'));
  runChecks(LayoutCSV, {
      {"clean", csv(), {}},
      {"structure: ten delimiters", csv() + ";",
       {{"Padrão", "", padrao + "Quantidade de Delimitador Superior ao Necessários (9) "}}},
      {"structure: eight delimiters", csv().section(';', 0, 8),
       {{"Padrão", "", padrao + "Quantidade de Delimitador Necessários Não Encontrado (9) "}}},
      {"structure: no delimiter, every field is the line", "0",
       {{"Padrão", "", padrao + "Náo encontrado Delimitador \";\" "}, {"Cód. Produ", "0", semProduto("0")}}},
      {"box empty", csv([](BoxCsv& b) { b.caixa = ""; }), {{"Número Cai", "", kCaixa}}},
      {"box zeros", csv([](BoxCsv& b) { b.caixa = " 0000000000 "; }), {{"Número Cai", "0000000000", kCaixa}}},
      {"box and SIF at the widths of their columns", csv([](BoxCsv& b) {
         // Exactly 60 and 20 characters, the longest values accepted. The next case goes one over
         // each.
         b.caixa = QString(60, QLatin1Char('9'));
         b.sif = QString(20, QLatin1Char('S'));
       }),
       {}},
      {"box and SIF over the widths of their columns", csv([](BoxCsv& b) {
         // The content of the box finding is cut from 61 to 30 characters. The 21 characters of
         // the SIF are below that cut and appear whole.
         b.caixa = QString(61, QLatin1Char('9'));
         b.sif = QString(21, QLatin1Char('S'));
       }),
       {{"Número Cai", QString(30, QLatin1Char('9')), "Número da Caixa excede 60 caracteres"},
        {"SIF", QString(21, QLatin1Char('S')).left(30), "Código SIF excede 20 caracteres"}}},
      {"box in stock", csv([](BoxCsv& b) { b.caixa = "8000000001"; }),
       {{"Número Cai", "8000000001", importada("8000000001")}}},
      {"product empty", csv([](BoxCsv& b) { b.produto = ""; }), {{"Cód. Produ", "", kProduto}}},
      {"product unknown, content cut to 30", csv([&](BoxCsv& b) { b.produto = longCode; }),
       {{"Cód. Produ", longCode.left(30), semProduto(longCode)}}},
      {"production date", csv([](BoxCsv& b) { b.dataProducao = "00000000"; }), {{"Data Produ", "00000000", kProducao}}},
      {"expiry date", csv([](BoxCsv& b) { b.dataValidade = ""; }), {{"Data Valid", "", kValidade}}},
      {"net weight", csv([](BoxCsv& b) { b.pesoLiquido = "000000"; }), {{"Peso Líqui", "000000", kLiquido}}},
      {"gross weight", csv([](BoxCsv& b) { b.pesoBruto = ""; }), {{"Peso Bruto", "", kBruto}}},
      {"quantity", csv([](BoxCsv& b) { b.quantidade = "000000"; }), {{"Quantidade", "000000", kQuantidade}}},
      {"zero tare, gross and net written differently", csv([](BoxCsv& b) {
         // "0" and "0,000" are both zero as numbers, so the tares count as missing although they
         // are written differently. The weights are compared as text instead: "22" and "22,000"
         // differ, which raises the finding.
         b.embPrimaria = "0";
         b.embSecundaria = "0,000";
         b.pesoBruto = "22";
         b.pesoLiquido = "22,000";
       }),
       {{"Emb. Primá", "0e0,000", kTara}}},
      {"zero tare, gross and net written alike", csv([](BoxCsv& b) {
         b.embPrimaria = b.embSecundaria = "0";
         b.pesoBruto = b.pesoLiquido = "22";
       }),
       {}},
      {"zero tare, gross above net", csv([](BoxCsv& b) { b.embPrimaria = b.embSecundaria = "0"; }), {}},
  });
}

// ---- Stored columns -------------------------------------------------------------------

using Values = QMap<QString, QString>;

// Every item column but the ids: `set` ones with their value, all others null.
Values withNulls(const Values& set) {
  // Starts with every column as null and then lays the expected values over it. A column that a
  // layout fills by mistake thus fails the comparison without any case having to name it. Names
  // are put in upper case to match the keys used in the cases.
  Values all;
  for (const ColumnDef& c : pi::test::itemTable().columns) {
    const QString name = QString::fromLatin1(c.name).toUpper();
    if (name != QLatin1String("ID_IMPORTACAO_PRODUTO_ITEM") && name != QLatin1String("ID_IMPORTACAO_PRODUTO_ARQUIVO"))
      all.insert(name, QStringLiteral("null"));
  }
  for (auto it = set.begin(); it != set.end(); ++it) {
    // Catches a misspelt column name in a case. Without it the extra key would only show up as a
    // difference between the two texts.
    EXPECT_TRUE(all.contains(it.key())) << it.key().toStdString();
    all.insert(it.key(), it.value());
  }
  return all;
}

// Readable in a failure message.
std::string text(const Values& v) {
  // QMap iterates in key order, so equal maps give equal text whatever order their entries were
  // inserted in.
  QStringList lines;
  for (auto it = v.begin(); it != v.end(); ++it) lines << it.key() + QLatin1Char('=') + it.value();
  return lines.join(QLatin1Char('\n')).toStdString();
}

// On a shared key the right side wins, which lets a case state only what differs from a base. For
// example, erpBase + {CODIGO_SIF: null} turns the base's 1234 back into null. Swapping the
// operands would change the result.
Values operator+(Values a, const Values& b) {
  a.insert(b);
  return a;
}

// On PostgreSQL each value is stored as the same value written as text is: a number keeps
// the decimals of its text form ("7.5" one, "0.3" three in a column of three).
void expectStoredAsText(const QSqlDatabase& db, qint64 idArquivo, const std::vector<Values>& items) {
  // Relies on item ids rising with the line order: the nth expected item is compared with the nth
  // id. An ASSERT here leaves only this function, not the test that called it.
  QSqlQuery ids(db);
  ASSERT_TRUE(ids.exec(QStringLiteral("SELECT id_importacao_produto_item FROM velta_ven.importacao_produto_item "
                                      "WHERE id_importacao_produto_arquivo = %1 ORDER BY 1")
                           .arg(idArquivo)));
  for (const Values& item : items) {
    ASSERT_TRUE(ids.next());
    for (auto it = item.begin(); it != item.end(); ++it) {
      if (it.value() == QLatin1String("null")) continue;
      QSqlQuery type(db);
      // Asks the catalogue for the column's full type, precision and scale included, so that the
      // cast below treats the expected value as the column itself does.
      ASSERT_TRUE(type.exec(QStringLiteral("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
                                           "'velta_ven.importacao_produto_item'::regclass AND attname = lower('%1')")
                                .arg(it.key())));
      ASSERT_TRUE(type.next()) << it.key().toStdString();
      QSqlQuery q(db);
      // Column and type names cannot be bound as parameters, so they are put into the text, while
      // the value and the id are bound. The inner cast fixes the parameter as text before it
      // becomes the column's type.
      q.prepare(QStringLiteral("SELECT CAST(%1 AS text), CAST(CAST(CAST(:v AS text) AS %2) AS text) FROM "
                               "velta_ven.importacao_produto_item WHERE id_importacao_produto_item = :id")
                    .arg(it.key(), type.value(0).toString()));
      q.bindValue(QStringLiteral(":v"), it.value());
      q.bindValue(QStringLiteral(":id"), ids.value(0));
      ASSERT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
      EXPECT_EQ(q.value(0).toString(), q.value(1).toString()) << it.key().toStdString();
    }
  }
}

// One file and the items it must store, one entry in items per entry in lines. The header comes
// last and has a default, so only the 218 cases that need a document and series give it.
struct StoreCase {
  const char* name;
  int leiaute;
  QStringList lines;
  std::vector<Values> items;  // the non-null columns of each line's item
  CabecalhoDocumento cabecalho = {};
};

TEST_P(IngestLayouts, StoredColumns) {
  const Values dates = {{"DATA_PRODUCAO", "2024-02-01"}, {"DATA_VALIDADE", "2024-05-01"}};
  const Values product1 = {{"CODIGO_PRODUTO_ARQUIVO", "10001"}, {"SEQUENCIAL_PRODUTO", "1"}};
  // The total is the sum of the two tares, 0.3 + 0.342 = 0.642, which is also gross 22 less net
  // 21.358. The net weight is written "021358" in an ERP line, so its last three digits are
  // decimals.
  const Values weights = {{"PESO_LIQUIDO", "21.358"}, {"TARA_INTERNA", "0.3"}, {"TARA_EXTERNA", "0.342"}, {"TARA_TOTAL", "0.642"}};
  // Also holds for the shortest line, except for the SIF code. The box starts at column 182, so
  // its ten digits end exactly at column 191.
  const Values erpBase = dates + product1 + weights +
                         Values{{"SEQUENCIA_PESAGEM", "1"}, {"NUMERO_CAIXA", "7100000001"}, {"QUANTIDADE", "1"},
                                {"PESO_BRUTO", "22"}, {"SERIE", "1"}, {"NUMERO_DOCUMENTO", "12345"}, {"CODIGO_SIF", "1234"}};
  // Expected only for lines of 447 columns. DIA keeps its leading zeros, filling the 16 columns of
  // its field.
  const Values slaughter = {{"BANDA", "1"}, {"SEQUENCIA_ABATE", "1"}, {"DATA_ABATE", "2024-01-31"}, {"ID_ESPECIE", "1"},
                            {"SEXO", "M"}, {"ID_IDADE", "2"}, {"DIA", "0000000000012345"}, {"ID_REGISTRO_ABATE", "777"},
                            {"CNPJ_FORNECEDOR", "11222333000181"}};
  // Unlike the other weights, the two pallet tares are stored without decimals: "025000" becomes
  // 25000, not 25.
  auto pallet = [](ErpBox& b) {
    b.pallet = "00000000000000880001";
    b.taraPallet = "025000";
    b.taraStrech = "000450";
  };
  const Values palletValues = {{"ID_PALLET", "880001"}, {"TARA_PALLET", "25000"}, {"TARA_STRECH", "450"}};
  // This layout's tare is worked out from the weights: the external tare is 22 - 21.358 = 0.642
  // and the internal one is 0. When a case makes gross equal to net, both the external and the
  // total tare become 0. Series and document are missing here because they come from the header,
  // and stay null without one.
  const Values l218 = dates + product1 +
                      Values{{"SEQUENCIA_PESAGEM", "1"}, {"NUMERO_CAIXA", "7200000001"}, {"QUANTIDADE", "1"},
                             {"PESO_BRUTO", "22"}, {"PESO_LIQUIDO", "21.358"}, {"TARA_INTERNA", "0"},
                             {"TARA_EXTERNA", "0.642"}, {"TARA_TOTAL", "0.642"}};
  const Values csvBase = dates + product1 + weights +
                         Values{{"NUMERO_CAIXA", "7400000001"}, {"QUANTIDADE", "12"}, {"PESO_BRUTO", "22"}, {"CODIGO_SIF", "1234"}};

  // The 218 cases number their items 1, 2, 3 by line, while both lines of the two-line ERP file
  // keep weighing sequence 1. Header values are normalized on the way in: " 7 " is stored as 7 and
  // "7,50" as 7.5.
  const StoreCase cases[] = {
      {"ERP, box data only", LayoutERP, {erp([](ErpBox& b) { b.length = 332; })}, {erpBase}},
      {"ERP, shortest line", LayoutERP, {erp([](ErpBox& b) { b.length = 191; })}, {erpBase + Values{{"CODIGO_SIF", "null"}}}},
      {"ERP, pallet block with two tares", LayoutERP, {erp(pallet)}, {erpBase + palletValues}},
      {"ERP, a 20-digit pallet id is kept whole", LayoutERP,
       {erp([](ErpBox& b) { b.pallet = "98765432109876543210"; }),
        erp([](ErpBox& b) {
          // Nineteen zeros and a blank are not treated as a pallet of zeros. The id is stored as
          // 0, whereas the next case leaves every pallet column null, even with a pallet tare
          // given.
          b.pallet = "0000000000000000000 ";
          b.caixa = "7100000002";
        })},
       {erpBase + Values{{"ID_PALLET", "98765432109876543210"}},
        erpBase + Values{{"NUMERO_CAIXA", "7100000002"}, {"ID_PALLET", "0"}}}},
      {"ERP, pallet of zeros stores no pallet column", LayoutERP,
       {erp([](ErpBox& b) { b.taraPallet = "001000"; })}, {erpBase}},
      {"ERP, 400 columns: pallet without slaughter", LayoutERP, {erp([&](ErpBox& b) {
         pallet(b);
         // Long enough to reach into the slaughter block, which starts at column 377, yet none of
         // its columns are stored because the line is not 447 long.
         b.length = 400;
       })},
       {erpBase + palletValues}},
      {"ERP, 447 columns: slaughter and pallet", LayoutERP, {erp([&](ErpBox& b) {
         pallet(b);
         b.length = 447;
       })},
       {erpBase + palletValues + slaughter}},
      {"ERP, zero tares and gross equal to net", LayoutERP, {erp([](ErpBox& b) {
         b.taraInterna = b.taraExterna = "000000";
         b.pesoBruto = "021358";
       })},
       {erpBase + Values{{"PESO_BRUTO", "21.358"}, {"TARA_INTERNA", "0"}, {"TARA_EXTERNA", "0"}, {"TARA_TOTAL", "0"}}}},
      {"218 with the header's document and series", Layout218,
       {t218(), t218([](Box218& b) { b.produto = "10002"; }), t218([](Box218& b) { b.pesoBruto = "21358"; })},
       {l218 + Values{{"SERIE", "7"}, {"NUMERO_DOCUMENTO", "555"}},
        l218 + Values{{"SEQUENCIA_PESAGEM", "2"}, {"CODIGO_PRODUTO_ARQUIVO", "10002"}, {"SEQUENCIAL_PRODUTO", "2"},
                      {"SERIE", "7"}, {"NUMERO_DOCUMENTO", "555"}},
        l218 + Values{{"SEQUENCIA_PESAGEM", "3"}, {"PESO_BRUTO", "21.358"}, {"TARA_EXTERNA", "0"}, {"TARA_TOTAL", "0"},
                      {"SERIE", "7"}, {"NUMERO_DOCUMENTO", "555"}}},
       {QStringLiteral("555"), QStringLiteral(" 7 ")}},
      {"218 without a header", Layout218, {t218()}, {l218}},
      {"218 with a series of decimals", Layout218, {t218([](Box218& b) { b.caixa = "7200000009"; })},
       {l218 + Values{{"NUMERO_CAIXA", "7200000009"}, {"SERIE", "7.5"}, {"NUMERO_DOCUMENTO", "1000000000000000"}}},
       {QStringLiteral("1000000000000000"), QStringLiteral("7,50")}},
      {"251", Layout251, {t251()},
       {dates + product1 + weights +
        Values{{"NUMERO_CAIXA", "7300000001"}, {"QUANTIDADE", "0.012"}, {"SERIE", "1"}, {"NUMERO_DOCUMENTO", "12345"}}}},
      {"251, box of ten zeros kept", Layout251, {t251([](Box251& b) { b.caixa = "0000000000"; })},
       {dates + product1 + weights +
        Values{{"NUMERO_CAIXA", "0000000000"}, {"QUANTIDADE", "0.012"}, {"SERIE", "1"}, {"NUMERO_DOCUMENTO", "12345"}}}},
      {"CSV: numbers as written, no document, series or weighing sequence", LayoutCSV,
       {csv(), csv([](BoxCsv& b) {
          // Blanks around the box and the product are dropped, the decimal comma is read as such,
          // and the total follows the new tare: 1.5 + 0.342 = 1.842. The empty SIF is stored as
          // null, not as an empty text.
          b.caixa = " 7400000002 ";
          b.produto = " 10003 ";
          b.embPrimaria = "1,5";
          b.sif = "";
        })},
       {csvBase, csvBase + Values{{"NUMERO_CAIXA", "7400000002"}, {"CODIGO_PRODUTO_ARQUIVO", "10003"},
                                  {"SEQUENCIAL_PRODUTO", "3"}, {"TARA_INTERNA", "1.5"}, {"TARA_TOTAL", "1.842"},
                                  {"CODIGO_SIF", "null"}}}},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    const IngestOutcome out = read(c.leiaute, c.lines, {kDefaultCodePage, kDefaultLocale, c.cabecalho});
    ASSERT_EQ(out.result, IngestOutcome::Stored) << out.message.toStdString();
    const auto stored = items(out.idArquivo);
    // Has to be an ASSERT: the loop below indexes c.items by the number of stored rows and would
    // run past its end if there were more of them.
    ASSERT_EQ(stored.size(), c.items.size());
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(text(stored[i]), text(withNulls(c.items[i]))) << "line " << i + 1;
    // The query uses PostgreSQL's own catalogue and type functions, so it cannot run on the other
    // backend.
    if (isPostgres()) expectStoredAsText(conn(), out.idArquivo, c.items);
  }
}

// Each file holds the same line twice and is still stored, so a box repeated within one file is
// not a finding in any of the four layouts. ERP is the one layout whose name is stored as null.
TEST_P(IngestLayouts, FileRowPerLayout) {
  const struct {
    int leiaute;
    QString line;
    QVariant layout;
  } cases[] = {
      {LayoutERP, erp(), QVariant()},
      {Layout218, t218(), QStringLiteral("218")},
      {Layout251, t251(), QStringLiteral("251")},
      {LayoutCSV, csv(), QStringLiteral("CSV")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leiaute);
    // LF endings and no final break in the file; the stored text has CR LF after each line.
    const QString path = writeBytes((c.line + "\n" + c.line).toLatin1());
    const IngestOutcome out = read(c.leiaute, path);
    ASSERT_EQ(out.result, IngestOutcome::Stored) << out.message.toStdString();
    QSqlQuery q(conn());
    q.prepare(QStringLiteral("SELECT id_importacao_produto, nome_arquivo, arquivo, layout FROM "
                             "velta_ven.importacao_produto_arquivo WHERE id_importacao_produto_arquivo = :id"));
    q.bindValue(QStringLiteral(":id"), out.idArquivo);
    ASSERT_TRUE(q.exec() && q.next());
    EXPECT_EQ(q.value(0).toLongLong(), pi::test::kLote);
    EXPECT_EQ(q.value(1).toString(), lastName);
    EXPECT_EQ(q.value(2).toString(), c.line + "\r\n" + c.line + "\r\n");
    // Null is spelled out on both sides because toString() gives an empty string for a null value,
    // which would make null and an empty layout look equal.
    EXPECT_EQ(q.value(3).isNull() ? QStringLiteral("null") : q.value(3).toString(),
              c.layout.isNull() ? QStringLiteral("null") : c.layout.toString());
    EXPECT_EQ(out.linhas, 2);
  }
}

PI_DB_TEST_SUITE(IngestLayouts);

}  // namespace
