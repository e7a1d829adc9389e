#pragma once

// Synthetic supplier files: one line per box, built from the field values of a struct so
// that a test, a benchmark or the demo can make a clean line or break exactly one field.
// Values are the texts as they stand in the file; each is written left-aligned into its
// columns, blank-filled and cut to the field's width. The defaults make a clean line for
// supplier 100's product "10001".

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pi::server {

// Writes `value` at the 1-based column `first`, `width` columns wide, growing the line with
// blanks when needed.
void putField(QString& line, int first, int width, const QString& value);
// `value` with zeros on the left to `width` digits.
QString zeroFill(qint64 value, int width);

// The ERP's own layout ("Tervanox ERP"): 191 to 447 columns.
struct ErpBox {
  QString filial = QStringLiteral("001");                 // 1–3
  QString serie = QStringLiteral("001");                  // 4–6
  QString documento = QStringLiteral("000012345");        // 7–15
  QString item = QStringLiteral("001");                   // 16–18
  QString sequenciaPesagem = QStringLiteral("000001");    // 19–24
  QString volume = QStringLiteral("001000000001");        // 25–36
  QString produto = QStringLiteral("10001");              // 37–48
  QString referencia = QStringLiteral("0001");            // 49–52
  QString dataProducao = QStringLiteral("01022024");      // 53–60
  QString dataValidade = QStringLiteral("01052024");      // 61–68
  QString dataCongelamento = QStringLiteral("02022024");  // 69–76
  QString pesoLiquido = QStringLiteral("021358");         // 85–90, thousandths
  QString taraInterna = QStringLiteral("000300");         // 91–96
  QString taraExterna = QStringLiteral("000342");         // 97–102
  QString estoque = QStringLiteral("E");                  // 103
  QString pesoBruto = QStringLiteral("022000");           // 150–155
  QString quantidade = QStringLiteral("001000");          // 175–180, thousandths
  QString caixa = QStringLiteral("7100000001");           // 182–206
  QString sif = QStringLiteral("1234");                   // 329–332
  // Pallet block, 333–376 (present from 333 columns on).
  QString pallet = QStringLiteral("00000000000000000000");  // 333–352
  QString taraPallet = QStringLiteral("000000");            // 353–358
  QString taraRack = QStringLiteral("000000");              // 359–364
  QString taraStrech = QStringLiteral("000000");            // 365–370
  QString taraCantoneira = QStringLiteral("000000");        // 371–376
  // Slaughter block, 377–447 (read only at exactly 447 columns).
  QString banda = QStringLiteral("1");                  // 377
  QString sequenciaAbate = QStringLiteral("0001");      // 378–381
  QString dataAbate = QStringLiteral("31012024");       // 382–389
  QString especie = QStringLiteral("000000001");        // 390–398
  QString sexo = QStringLiteral("M");                   // 399
  QString idade = QStringLiteral("000000002");          // 400–408
  QString dia = QStringLiteral("0000000000012345");     // 409–424
  QString registroAbate = QStringLiteral("000000777");  // 425–433
  QString cnpj = QStringLiteral("11222333000181");      // 434–447
  int length = 376;                                     // the line is cut or blank-padded to this many columns
};
QString erpLine(const ErpBox& box);

// The 218-position layout: at least 218 columns.
struct Box218 {
  QString caixa = QStringLiteral("7200000001");                        // 5–14
  QString codigoBarras = QStringLiteral("789000000000720000000");      // 19–39
  QString produto = QStringLiteral("10001");                           // 48–52
  QString descricao = QStringLiteral("CONTRA FILE BOVINO RESFRIADO");  // 103–142
  QString pesoLiquido = QStringLiteral("21358");                       // 158–162, thousandths
  QString pesoBruto = QStringLiteral("22000");                         // 168–172, thousandths
  QString dataProducao = QStringLiteral("01022024");                   // 173–180
  QString dataValidade = QStringLiteral("01052024");                   // 181–188
  int length = 218;
};
QString line218(const Box218& box);

// The 251-position layout: exactly 251 columns once the outer blanks are dropped.
struct Box251 {
  QString filial = QStringLiteral("001");                       // 1–3
  QString serie = QStringLiteral("001");                        // 4–6
  QString documento = QStringLiteral("012345");                 // 7–12
  QString produto = QStringLiteral("10001");                    // 34–45
  QString dataProducao = QStringLiteral("01022024");            // 50–57
  QString dataValidade = QStringLiteral("01052024");            // 58–65
  QString pesoLiquido = QStringLiteral("021358");               // 82–87, thousandths
  QString taraInterna = QStringLiteral("000300");               // 88–93
  QString taraExterna = QStringLiteral("000342");               // 94–99
  QString quantidade = QStringLiteral("012");                   // 138–140, thousandths
  QString caixa = QStringLiteral("0000000000000007300000001");  // 179–203
  QString fim = QStringLiteral("F");                            // 251, last column
  int length = 251;
};
QString line251(const Box251& box);

// The semicolon-separated layout: ten fields, numbers with a decimal comma.
struct BoxCsv {
  QString caixa = QStringLiteral("7400000001");
  QString produto = QStringLiteral("10001");
  QString dataProducao = QStringLiteral("01022024");
  QString dataValidade = QStringLiteral("01052024");
  QString pesoLiquido = QStringLiteral("21,358");
  QString embPrimaria = QStringLiteral("0,3");
  QString embSecundaria = QStringLiteral("0,342");
  QString pesoBruto = QStringLiteral("22");
  QString quantidade = QStringLiteral("12");
  QString sif = QStringLiteral("1234");
};
QString lineCsv(const BoxCsv& box);

// A file's bytes in the plants' form: Windows-1252, each line followed by `lineEnd`.
QByteArray fileBytes(const QStringList& lines, const QByteArray& lineEnd = QByteArrayLiteral("\r\n"));
// Writes the bytes to `path`; false when the file cannot be written.
bool writeFile(const QString& path, const QByteArray& bytes);

}  // namespace pi::server
