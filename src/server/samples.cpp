// The demo's sample supplier files: for each layout a clean file and one with the typical
// faults, written with the demo's suppliers, product codes and boxes (demo.cpp). Box
// numbers 71…–75… are new; 9000000001 is the demo box still in stock at company 1.

#include <QDir>
#include <functional>

#include "base/savefile.h"
#include "server/connection.h"
#include "server/schema.h"
#include "server/supplierfiles.h"

namespace pi::server {

namespace {

// The builders pick a code with i % 3, so a file of five lines runs 10001, 10002, 10003, 10001,
// 10002.
const QString kCodigos[] = {QStringLiteral("10001"), QStringLiteral("10002"), QStringLiteral("10003")};
// lines251 needs the same box filled to 25 digits and spells the number out there, so a change
// here has to be made in both places.
const QString kCaixaEmEstoque = QStringLiteral("9000000001");

// Writes one line per entry of the length table, so the lengths 332, 376, 447 and 191 all occur.
// Box numbers run from 7100000001 to 7100000006.
QStringList erpClean() {
  QStringList lines;
  const int lengths[] = {332, 376, 376, 447, 447, 191};
  for (int i = 0; i < 6; ++i) {
    ErpBox b;
    b.length = lengths[i];
    b.produto = kCodigos[i % 3];
    b.sequenciaPesagem = zeroFill(i + 1, 6);
    b.caixa = QString::number(7100000001LL + i);
    if (i == 5) b.caixa = b.caixa.left(10);  // the short form: box number at 182–191
    // Only the lengths from 376 up get pallet data, which means lines two to five; all four carry
    // pallet 880001, so the file also shows several boxes on one pallet.
    if (b.length >= 376) {
      b.pallet = zeroFill(880001, 20);
      b.taraPallet = QStringLiteral("025000");
      b.taraStrech = QStringLiteral("000450");
    }
    lines << erpLine(b);
  }
  return lines;
}

QStringList erpFaulty() {
  QStringList lines;
  // Each call starts from a fresh ErpBox and numbers it by its position before the fault runs, so
  // a fault can still replace the number. The seven lines count from 7100000101 to 7100000107,
  // except that the third gives up 7100000103 for the box in stock.
  auto add = [&](const std::function<void(ErpBox&)>& fault) {
    ErpBox b;
    b.caixa = QString::number(7100000101LL + lines.size());
    fault(b);
    lines << erpLine(b);
  };
  add([](ErpBox&) {});                                          // clean
  add([](ErpBox& b) { b.length = 150; });                       // too short
  add([](ErpBox& b) { b.caixa = kCaixaEmEstoque; });            // already imported, in stock
  add([](ErpBox& b) { b.produto = QStringLiteral("20001"); });  // another supplier's code
  add([](ErpBox& b) {                                           // tares zero, gross = net written differently
    b.taraInterna = b.taraExterna = QStringLiteral("000000");
    b.pesoBruto = QStringLiteral("21358");
  });
  add([](ErpBox& b) { b.dataProducao = QStringLiteral("00000000"); });
  add([](ErpBox& b) {  // slaughter block of an unknown supplier
    b.length = 447;
    b.cnpj = QStringLiteral("99888777000166");
  });
  return lines;
}

// The faulty file spoils one field on each of lines two to five and leaves line one good. Its
// numbers start 100 higher, at 7200000101 instead of 7200000001, so importing one file does not
// turn the other's boxes into duplicates.
QStringList lines218(bool faulty) {
  QStringList lines;
  for (int i = 0; i < 5; ++i) {
    Box218 b;
    b.caixa = QString::number(7200000001LL + i + (faulty ? 100 : 0));
    b.produto = kCodigos[i % 3];
    if (faulty) {
      switch (i) {
        case 1: b.pesoLiquido = QStringLiteral("23000"); break;  // net above gross
        case 2: b.caixa = QStringLiteral("0000000000"); break;
        case 3: b.produto = QStringLiteral("99999"); break;
        case 4: b.length = 200; break;
      }
    }
    lines << line218(b);
  }
  return lines;
}

// Follows the same scheme as lines218, including the offset of 100, but with the box number filled
// to 25 digits.
QStringList lines251(bool faulty) {
  QStringList lines;
  for (int i = 0; i < 5; ++i) {
    Box251 b;
    b.caixa = zeroFill(7300000001LL + i + (faulty ? 100 : 0), 25);
    b.produto = kCodigos[i % 3];
    if (faulty) {
      switch (i) {
        case 1: b.fim = QString(); break;  // ends in a blank: short
        case 2: b.caixa = zeroFill(9000000001LL, 25); break;
        case 3: b.quantidade = QStringLiteral("000"); break;
        case 4: b.documento = QStringLiteral("000000"); break;
      }
    }
    lines << line251(b);
  }
  return lines;
}

// The list of codes must not be empty, because its size is the divisor that picks the code; a
// single code is simply repeated on all five lines. The caller keeps clean and faulty boxes apart
// through firstBox.
QStringList linesCsv(bool faulty, qint64 firstBox, const QStringList& codigos) {
  QStringList lines;
  for (int i = 0; i < 5; ++i) {
    BoxCsv b;
    b.caixa = QString::number(firstBox + i);
    b.produto = codigos[i % codigos.size()];
    if (faulty && i == 2) b.caixa = QString();
    // This is a fault only next to the codes of supplier 100; with supplier 200's list the line
    // would be clean.
    if (faulty && i == 3) b.produto = QStringLiteral("20001");
    if (faulty && i == 4) {  // tares zero, gross = net written differently
      b.embPrimaria = b.embSecundaria = QStringLiteral("0");
      b.pesoBruto = QStringLiteral("21,358");
      b.pesoLiquido = QStringLiteral("21,3580");
    }
    lines << lineCsv(b) + (faulty && i == 1 ? QStringLiteral(";") : QString());  // ten delimiters
  }
  return lines;
}

}  // namespace

void writeSampleFiles(const QString& folder) {
  // mkpath also succeeds when the folder already exists, so that is no error here.
  if (!QDir().mkpath(folder))
    throw ConnectionError(QStringLiteral("Não foi possível criar a pasta de exemplos \"%1\".").arg(folder));
  const QStringList codigos100 = {kCodigos[0], kCodigos[1], kCodigos[2]};
  // The lines of all nine files are built before the first one is saved.
  const struct {
    const char* name;
    QStringList lines;
  } files[] = {
      {"bomgado_tervanox_erp_ok.txt", erpClean()},
      {"bomgado_tervanox_erp_inconsistente.txt", erpFaulty()},
      {"bomgado_218_ok.txt", lines218(false)},
      {"bomgado_218_inconsistente.txt", lines218(true)},
      {"bomgado_251_ok.txt", lines251(false)},
      {"bomgado_251_inconsistente.txt", lines251(true)},
      {"bomgado_ok.csv", linesCsv(false, 7400000001LL, codigos100)},
      {"bomgado_inconsistente.csv", linesCsv(true, 7400000101LL, codigos100)},
      {"serraazul_ok.csv", linesCsv(false, 7500000001LL, {QStringLiteral("20001")})},
  };
  const QDir dir(folder);
  for (const auto& f : files) {
    const QString path = dir.filePath(QLatin1String(f.name));
    saveFile(path, fileBytes(f.lines));
  }
  const QStringList leiame = {
      QStringLiteral("Arquivos de exemplo dos quatro leiautes."),
      QStringLiteral("bomgado_*: fornecedor 100 (FRIGORIFICO BOM GADO LTDA), empresa 1."),
      QStringLiteral("serraazul_ok.csv: fornecedor 200 (AVICOLA SERRA AZUL S/A)."),
      QStringLiteral(
          "*_ok: arquivos sem inconsistências (cada caixa só pode ser importada uma vez enquanto em estoque)."),
      QStringLiteral("*_inconsistente: linhas curtas, caixa já importada, produto de outro fornecedor, tara zerada,"),
      QStringLiteral("campos não informados e delimitadores fora do padrão."),
  };
  saveFile(dir.filePath(QStringLiteral("LEIAME.txt")), fileBytes(leiame));
}

}  // namespace pi::server
