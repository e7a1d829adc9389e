#pragma once

// The accounting inconsistencies: their statement, the grid's columns and the report
// "Relação Inconsistências Contabilização".

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/report/layout.h"

namespace pi {

class DataSet;

// Every column of the recorded inconsistencies plus the first 250 characters of the
// description as DESCRICAO, by date and kind.
QStringList accountingInconsistencySql();

struct AccountingColumn {
  QString caption;
  QString field;
  int gridWidth = 80;
};
// The grid's columns, left to right: Empresa, Data, Chave, Espécie, Documento, Descrição.
const QList<AccountingColumn>& accountingColumns();

// Relatorio: one growing row per inconsistency under a header with the title, the company
// and the period, portrait.
report::Report accountingReport(const DataSet& rows, const QString& empresa, const QString& periodo);

}  // namespace pi
