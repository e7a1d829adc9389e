#pragma once

#include <QSqlDriver>
#include <QVariant>

#include "platform/dataset/database.h"

namespace pi {

// The driver's own connection (the backend's driver decides its kind); null when the driver
// gives none.
template <class Handle>
Handle* nativeHandle(Database& db) {
  const QVariant h = db.connection().driver()->handle();
  if (!h.isValid() || !h.constData()) return nullptr;
  return *static_cast<Handle* const*>(h.constData());
}

}  // namespace pi
