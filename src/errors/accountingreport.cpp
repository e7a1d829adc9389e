/*
 * Supplies what the inconsistency window shows and prints: the query's lines, the grid's column
 * list and a report laid out from the rows. Field names tie them together, so a column renamed in
 * the query must also be renamed in the grid list and in the report's own column table. The grid
 * list uses the shortened DESCRICAO, while the report prints the whole DESCRICAO_ERRO. Each report
 * call fills a new Report, attaches the data source last and returns it by value.
 */
#include "errors/accountingreport.h"


#include "platform/dataset/dataset.h"
#include "platform/report/datasetsource.h"
#include "platform/report/render.h"
#include "base/apperror.h"

namespace pi {

using report::mm;

// i.* already brings the full DESCRICAO_ERRO; the alias adds a cut copy beside it, so a
// 600-character text reaches the grid as 250 characters and the report as 600.
QStringList accountingInconsistencySql() {
  return {QStringLiteral("SELECT i.*,"), QStringLiteral("       substr(i.descricao_erro, 1, 250) descricao"),
          QStringLiteral("FROM velta_fis.inconsistencia_contabilizacao i"), QStringLiteral("ORDER BY i.data, i.especie")};
}

const QList<AccountingColumn>& accountingColumns() {
  // Built on the first call and shared by later ones, which is why a reference can be returned.
  // The order matters: the window puts its footer count on column 0.
  static const QList<AccountingColumn> columns{
      {QStringLiteral("Empresa"), QStringLiteral("CODIGO_EMPRESA"), 90},
      {QStringLiteral("Data"), QStringLiteral("DATA"), 130},
      {QStringLiteral("Chave"), QStringLiteral("CHAVE"), 90},
      {QStringLiteral("Espécie"), QStringLiteral("ESPECIE"), 70},
      {QStringLiteral("Documento"), QStringLiteral("DOCUMENTO"), 90},
      {QStringLiteral("Descrição"), QStringLiteral("DESCRICAO"), 400},
  };
  return columns;
}

report::Report accountingReport(const DataSet& rows, const QString& empresa, const QString& periodo) {
  report::Report r;
  r.title = QStringLiteral("Relação Inconsistências Contabilização");
  r.page.paper = report::Paper::A4;
  r.page.leftMm = r.page.rightMm = 8;
  r.page.topMm = r.page.bottomMm = 10;
  // Read after the margins are set, since it depends on them: upright A4 is 210 mm wide, and 8 mm
  // off each side leaves 194 mm. The value is in layout units, hence toMm() further down.
  const double width = r.page.printableWidth();
  const QFont font = report::reportFont(QStringLiteral("Arial"), 8);
  const QFont bold = report::reportFont(QStringLiteral("Arial"), 8, true);

  report::Band& h = r.pageHeader;
  h.height = mm(26);
  report::Element& title = h.add(report::text(QStringLiteral("Titulo"), QRectF(0, mm(2), width, mm(6.5)), r.title,
                                              report::reportFont(QStringLiteral("Arial"), 14, true), Qt::AlignRight));
  title.bandAlign = report::BandAlign::Width;
  // RelatorioBeforePrint: pplbEmpresa and pplbPeriodo take the company and the period.
  h.add(report::text(QStringLiteral("lblEmpresa"), QRectF(0, mm(10), mm(16), mm(4)), QStringLiteral("Empresa:"), bold));
  h.add(report::text(QStringLiteral("pplbEmpresa"), QRectF(mm(16), mm(10), width - mm(16), mm(4)), empresa, font));
  h.add(report::text(QStringLiteral("lblPeriodo"), QRectF(0, mm(14.5), mm(16), mm(4)), QStringLiteral("Período:"), bold));
  h.add(report::text(QStringLiteral("pplbPeriodo"), QRectF(mm(16), mm(14.5), width - mm(16), mm(4)), periodo, font));
  // The two rules enclose the captions: rule at 19.5 mm, captions from 20.8 to 24.8 mm, rule at
  // 25.5 mm, all within the 26 mm band.
  report::Element& top = h.add(report::hline(QStringLiteral("Linha1"), 0, mm(19.5), width));
  top.bandAlign = report::BandAlign::Width;
  report::Element& bottom = h.add(report::hline(QStringLiteral("Linha2"), 0, mm(25.5), width));
  bottom.bandAlign = report::BandAlign::Width;

  // Left, width (mm) and alignment of the six columns; the description takes the rest.
  const struct {
    const char* caption;
    const char* field;
    // Each column ends before the next begins: Empresa ends at 0 + 14 = 14 and Data starts at 17.
    // The description gets 194 - 110 = 84 mm, so moving its left edge means changing both 110s.
    double left, width;
    Qt::Alignment align;
  } columns[] = {{"Empresa", "CODIGO_EMPRESA", 0, 14, Qt::AlignRight},
                 {"Data", "DATA", 17, 28, Qt::AlignLeft},
                 {"Chave", "CHAVE", 46, 20, Qt::AlignRight},
                 {"Espécie", "ESPECIE", 69, 16, Qt::AlignLeft},
                 {"Documento", "DOCUMENTO", 86, 22, Qt::AlignLeft},
                 {"Descrição", "DESCRICAO_ERRO", 110, report::toMm(width) - 110, Qt::AlignLeft}};
  r.detail.height = mm(5);
  for (const auto& c : columns) {
    // The caption has accents and is decoded as UTF-8; the field name is plain ASCII, so Latin-1
    // is enough.
    h.add(report::text(QStringLiteral("lbl") + QLatin1String(c.field), QRectF(mm(c.left), mm(20.8), mm(c.width), mm(4)),
                       QString::fromUtf8(c.caption), bold, c.align));
    // The description is a text block that grows downwards to fit; the others wrap too, so
    // nothing is cut.
    r.detail.add(report::field(QLatin1String(c.field), QRectF(mm(c.left), mm(0.6), mm(c.width), mm(3.8)),
                               QLatin1String(c.field), font, c.align, /*stretch=*/true));
  }

  report::Band& f = r.pageFooter;
  f.height = mm(6);
  f.frameTop = true;
  const QFont footer = report::reportFont(QStringLiteral("Arial"), 8);
  f.add(report::text(QStringLiteral("lblSistema"), QRectF(0, mm(1.2), mm(70), mm(4)), QStringLiteral("Velta - Sistemas Corporativos - RB"),
                     footer));
  f.add(report::text(QStringLiteral("lblEmissao"), QRectF(mm(100), mm(1.2), mm(14), mm(4)), QStringLiteral("Emissão:"), footer));
  f.add(report::system(QStringLiteral("Emissao"), QRectF(mm(114), mm(1.2), mm(30), mm(4)), report::SystemField::DateTime, footer,
                       Qt::AlignLeft, QStringLiteral("dd/MM/yyyy hh:mm")));
  report::Element& page = f.add(report::system(QStringLiteral("Pagina"), QRectF(width - mm(24), mm(1.2), mm(24), mm(4)),
                                               report::SystemField::PageNumber, footer, Qt::AlignRight, QStringLiteral("Pag.: %1")));
  page.bandAlign = report::BandAlign::Right;

  r.data = std::make_shared<report::DataSetSource>(rows);
  return r;
}

}  // namespace pi
