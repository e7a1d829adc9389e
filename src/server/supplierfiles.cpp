/*
 * Turns the field values of a box into one line of a supplier layout, and lines into the bytes of
 * a file. The three fixed-width layouts are tables of column, width and value that build() lays
 * out through putField(); the semicolon layout is a plain join. Values are not checked, so a
 * faulty field reaches the file as given, cut only to its width.
 */
#include "server/supplierfiles.h"

#include "base/savefile.h"
#include "base/apperror.h"

#include <QFile>

namespace pi::server {

void putField(QString& line, int first, int width, const QString& value) {
  const qsizetype end = first - 1 + width;
  // The line must first reach the field's last column, so that the replace swaps exactly `width`
  // characters and later columns keep their place. Column 4 with width 3 covers indexes 3 to 5,
  // and "7" is written there as "7" and two blanks.
  if (line.size() < end) line = line.leftJustified(end, QLatin1Char(' '));
  line.replace(first - 1, width, value.left(width).leftJustified(width, QLatin1Char(' ')));
}

// zeroFill(12345, 9) gives "000012345"; a number with more digits than `width` is not cut.
QString zeroFill(qint64 value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

namespace {

struct Field {
  int first;
  int width;
  const QString* value;
};

// Columns that no field covers stay blank. The final cut drops whatever lies past `length`: an ERP
// line of 376 keeps the pallet block but loses the slaughter block, which starts at 377.
QString build(std::initializer_list<Field> fields, int length) {
  QString line;
  for (const Field& f : fields) putField(line, f.first, f.width, *f.value);
  return line.leftJustified(length, QLatin1Char(' '), true);
}

}  // namespace

QString erpLine(const ErpBox& b) {
  return build({{1, 3, &b.filial},          {4, 3, &b.serie},
                {7, 9, &b.documento},       {16, 3, &b.item},
                {19, 6, &b.sequenciaPesagem}, {25, 12, &b.volume},
                {37, 12, &b.produto},       {49, 4, &b.referencia},
                {53, 8, &b.dataProducao},   {61, 8, &b.dataValidade},
                {69, 8, &b.dataCongelamento}, {85, 6, &b.pesoLiquido},
                {91, 6, &b.taraInterna},    {97, 6, &b.taraExterna},
                {103, 1, &b.estoque},       {150, 6, &b.pesoBruto},
                {175, 6, &b.quantidade},    {182, 25, &b.caixa},
                {329, 4, &b.sif},           {333, 20, &b.pallet},
                {353, 6, &b.taraPallet},    {359, 6, &b.taraRack},
                {365, 6, &b.taraStrech},    {371, 6, &b.taraCantoneira},
                {377, 1, &b.banda},         {378, 4, &b.sequenciaAbate},
                {382, 8, &b.dataAbate},     {390, 9, &b.especie},
                {399, 1, &b.sexo},          {400, 9, &b.idade},
                {409, 16, &b.dia},          {425, 9, &b.registroAbate},
                {434, 14, &b.cnpj}},
               b.length);
}

QString line218(const Box218& b) {
  return build({{5, 10, &b.caixa},
                {19, 21, &b.codigoBarras},
                {48, 5, &b.produto},
                {103, 40, &b.descricao},
                {158, 5, &b.pesoLiquido},
                {168, 5, &b.pesoBruto},
                {173, 8, &b.dataProducao},
                {181, 8, &b.dataValidade}},
               b.length);
}

// The mark in column 251 holds the line at full length when outer blanks are trimmed; without it
// the text would end at column 203.
QString line251(const Box251& b) {
  return build({{1, 3, &b.filial},
                {4, 3, &b.serie},
                {7, 6, &b.documento},
                {34, 12, &b.produto},
                {50, 8, &b.dataProducao},
                {58, 8, &b.dataValidade},
                {82, 6, &b.pesoLiquido},
                {88, 6, &b.taraInterna},
                {94, 6, &b.taraExterna},
                {138, 3, &b.quantidade},
                {179, 25, &b.caixa},
                {251, 1, &b.fim}},
               b.length);
}

// Nothing is quoted, so a semicolon inside a value adds a field, while an empty value keeps its
// place.
QString lineCsv(const BoxCsv& b) {
  return QStringList{b.caixa,     b.produto,     b.dataProducao,  b.dataValidade, b.pesoLiquido,
                     b.embPrimaria, b.embSecundaria, b.pesoBruto, b.quantidade,   b.sif}
      .join(QLatin1Char(';'));
}

// The last line gets its line end too, and an empty list gives no bytes.
QByteArray fileBytes(const QStringList& lines, const QByteArray& lineEnd) {
  QByteArray bytes;
  for (const QString& line : lines) {
    // Windows-1252 and Latin-1 agree on every letter the samples use.
    bytes += line.toLatin1();
    bytes += lineEnd;
  }
  return bytes;
}

// Only an AppError turns into false, and its message is dropped; other exceptions pass through.
bool writeFile(const QString& path, const QByteArray& bytes) {
  try {
    saveFile(path, bytes);
    return true;
  } catch (const AppError&) {
    return false;
  }
}

}  // namespace pi::server
