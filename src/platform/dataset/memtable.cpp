#include "platform/dataset/memtable.h"

namespace pi {

void MemTable::doOpen() {
  QStringList names;
  QList<FieldType> types;
  for (Field* f : fields()) {
    names << f->fieldName();
    types << f->dataType();
  }
  setColumns(names, types);
}

void MemTable::emptyTable() {
  if (!isActive()) return;
  // Closing and opening again gives the same empty table without the events of a delete.
  const bool cached = cachedUpdates();
  close();
  open();
  setCachedUpdates(cached);
}

}  // namespace pi
