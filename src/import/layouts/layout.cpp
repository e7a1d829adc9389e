#include "import/layouts/layout.h"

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

QStringList layoutNames() {
  return {QStringLiteral("Tervanox ERP"), QStringLiteral("CSV"), QStringLiteral("TXT - 218 Posições"),
          QStringLiteral("TXT - 251 Posições")};
}

}  // namespace pi::import
