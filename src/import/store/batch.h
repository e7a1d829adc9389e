#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "import/layouts/layout.h"

namespace pi::import {

// Batch status codes as stored.
inline const QString kPendente = QStringLiteral("P");
inline const QString kDivergente = QStringLiteral("D");
inline const QString kImportado = QStringLiteral("I");
inline const QString kCancelado = QStringLiteral("C");

// A batch's status as the rules see it: the first character of STATUS. `None` for an empty
// status, `Other` for a code the rules do not know.
enum class BatchStatus { None, Pendente, Divergente, Importado, Cancelado, Other };
BatchStatus batchStatus(const QVariant& code);
// Whether files may be added or removed and Importar run: "P" or "D".
inline bool pendingOrDivergent(BatchStatus s) { return s == BatchStatus::Pendente || s == BatchStatus::Divergente; }

// Columns of the batch record.
namespace col {
inline const QString kId = QStringLiteral("ID_IMPORTACAO_PRODUTO");
inline const QString kEmpresa = QStringLiteral("CODIGO_EMPRESA");
inline const QString kFornecedor = QStringLiteral("CODIGO_FORNECEDOR");
inline const QString kRomaneio = QStringLiteral("SEQUENCIAL_ROMANEIO");
inline const QString kStatus = QStringLiteral("STATUS");
inline const QString kLayout = QStringLiteral("LAYOUT");
inline const QString kDocumento = QStringLiteral("NUMERO_DOCUMENTO");
inline const QString kSerie = QStringLiteral("SERIE");
}  // namespace col

// The batch record an operation works on: on screen the list's current record, edited in
// place and saved through its cached updates.
class BatchRecord {
 public:
  virtual ~BatchRecord() = default;
  virtual QVariant value(const QString& field) const = 0;
  // Sets the fields (record into edit state first when needed) and saves the record. Inside
  // an open transaction the save is part of it and never commits it: the operation that
  // opened it commits once, or rolls back and reads the record again.
  virtual void save(const QVariantMap& changes) = 0;
  // The record takes the stored values of these columns (read anew from the database) as
  // what it was read with; an edit of other fields is kept.
  virtual void refresh(const QVariantMap& stored) = 0;

  qint64 id() const { return value(col::kId).toLongLong(); }
  QVariant empresa() const { return value(col::kEmpresa); }
  QVariant fornecedor() const { return value(col::kFornecedor); }
  QVariant romaneio() const { return value(col::kRomaneio); }
  BatchStatus status() const { return batchStatus(value(col::kStatus)); }
};

// Progress of a long operation: a caption and a bar.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void setCaption(const QString& caption) = 0;
  virtual void setMaximum(int maximum) = 0;
  virtual void setValue(int value) = 0;
};

}  // namespace pi::import
