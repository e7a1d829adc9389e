#include "import/store/batch.h"

#include <QStringList>

namespace pi::import {

QString layoutCode(int index) {
  switch (index) {
    case LayoutERP: return QStringLiteral("206");
    case LayoutCSV: return QStringLiteral("CSV");
    case Layout218: return QStringLiteral("218");
    case Layout251: return QStringLiteral("251");
    default: return QString();
  }
}

int layoutIndex(const QVariant& code) {
  const QString c = code.isNull() ? QString() : code.toString();
  if (c == QLatin1String("CSV")) return LayoutCSV;
  if (c == QLatin1String("218")) return Layout218;
  if (c == QLatin1String("251")) return Layout251;
  return LayoutERP;
}

BatchStatus batchStatus(const QVariant& code) {
  const QString c = code.isNull() ? QString() : code.toString().left(1);
  if (c.isEmpty()) return BatchStatus::None;
  if (c == kPendente) return BatchStatus::Pendente;
  if (c == kDivergente) return BatchStatus::Divergente;
  if (c == kImportado) return BatchStatus::Importado;
  if (c == kCancelado) return BatchStatus::Cancelado;
  return BatchStatus::Other;
}

QStringList layoutNames() {
  return {QStringLiteral("Tervanox ERP"), QStringLiteral("CSV"), QStringLiteral("TXT - 218 Posições"),
          QStringLiteral("TXT - 251 Posições")};
}

}  // namespace pi::import
