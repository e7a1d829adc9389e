/*
 * Keeps a set of typed rows with one current row, and carries edits from a buffer into the rows
 * and on to storage. open() has the subclass supply either all rows, through setColumns() and
 * addRow(), or a window whose pages rowAt() reads on demand. Editing works on buffer_; post()
 * moves it into the row and stamps the status and sequence number that applyUpdates() and
 * cancelUpdates() later work from. The methods share the cursor, its bof/eof flags and the state,
 * which are brought up to date before row signals and after- events go out.
 */
#include "platform/dataset/dataset.h"

#include <algorithm>
#include <utility>

#include "platform/dataset/dberror.h"
#include "platform/dataset/query.h"

namespace pi {

namespace {
// Covers both a default-constructed QVariant (not valid) and one that has a type but holds null.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Equality by the field's type. Two nulls are equal and a null never equals a value, so the typed
// comparisons below see only real values. Case can be ignored only for String and Clob fields.
bool sameValue(const Field& f, const QVariant& a, const QVariant& b, bool caseInsensitive = false) {
  if (isNull(a) || isNull(b)) return isNull(a) && isNull(b);
  switch (f.dataType()) {
    case FieldType::Decimal:
      return a.value<Decimal3>() == b.value<Decimal3>();
    case FieldType::String:
    case FieldType::Clob:
      return a.toString().compare(b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    default:
      return a == b;
  }
}
}  // namespace

DataSet::DataSet(QObject* parent) : QObject(parent) {}
DataSet::~DataSet() = default;

// ---------------------------------------------------------------- fields

Field& DataSet::addField(const QString& name, FieldType type, int size) {
  if (isActive()) throw AppError(QStringLiteral("Não é possível declarar campos com o conjunto de dados aberto."));
  if (findField(name)) throw AppError(QStringLiteral("Campo '%1' declarado duas vezes.").arg(name));
  auto f = std::make_unique<Field>(this, name, type, size);
  // Persistent fields survive close() and a failed open(); the ones setColumns() makes for
  // undeclared columns are removed there.
  f->persistent_ = true;
  f->index_ = static_cast<int>(fields_.size());
  fields_.push_back(std::move(f));
  return *fields_.back();
}

const Field& DataSet::field(int index) const {
  if (index < 0 || index >= fieldCount()) throw AppError(QStringLiteral("Índice de campo fora dos limites: %1").arg(index));
  return *fields_[static_cast<size_t>(index)];
}

// as_const picks the const overload, which does the range check; without it this would call
// itself. The cast is sound because the data set itself is not const here. The other non-const
// overloads work the same way.
Field& DataSet::field(int index) { return const_cast<Field&>(std::as_const(*this).field(index)); }

const Field& DataSet::field(const QString& name) const {
  const Field* f = findField(name);
  if (!f) throw AppError(QStringLiteral("%1: Campo '%2' não encontrado.").arg(objectName(), name));
  return *f;
}

Field& DataSet::field(const QString& name) { return const_cast<Field&>(std::as_const(*this).field(name)); }

// With duplicate column names the first field wins; a later one can be reached only by its index.
const Field* DataSet::findField(const QString& name) const {
  for (const auto& f : fields_)
    if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
  return nullptr;
}

Field* DataSet::findField(const QString& name) { return const_cast<Field*>(std::as_const(*this).findField(name)); }

QList<Field*> DataSet::fields() const {
  QList<Field*> out;
  for (const auto& f : fields_) out << f.get();
  return out;
}

QStringList DataSet::fieldNames() const {
  QStringList out;
  for (const auto& f : fields_) out << f->fieldName();
  return out;
}

// Rebuilds fields_ in column order: a declared field is reused when its name matches without
// regard to case, and other columns get a new field. With declared fields B and A and columns a,
// b, c, the result is A, B, C with indexes 0, 1, 2.
void DataSet::setColumns(const QStringList& names, const QList<FieldType>& types) {
  std::vector<std::unique_ptr<Field>> ordered;
  std::vector<std::unique_ptr<Field>> pool = std::move(fields_);
  fields_.clear();
  for (int i = 0; i < names.size(); ++i) {
    auto it = std::find_if(pool.begin(), pool.end(), [&](const std::unique_ptr<Field>& f) {
      return f && f->fieldName().compare(names[i], Qt::CaseInsensitive) == 0;
    });
    std::unique_ptr<Field> f;
    if (it != pool.end()) {
      f = std::move(*it);
      // A matched field leaves the pool, so a second column of the same name gets a field of its
      // own, and what remains at the end are the fields no column matched.
      pool.erase(it);
    } else {
      // A column past the end of the type list is taken as String.
      f = std::make_unique<Field>(this, names[i].toUpper(), i < types.size() ? types[i] : FieldType::String);
    }
    f->columnName_ = names[i];
    f->index_ = i;
    ordered.push_back(std::move(f));
  }
  // Every declared field must have a column; the error lists all missing names at once.
  QStringList missing;
  for (auto& f : pool)
    if (f && f->persistent_) missing << f->fieldName();
  if (!missing.isEmpty()) {
    // Keep the declarations for the next attempt.
    for (auto& f : pool)
      if (f && f->persistent_) ordered.push_back(std::move(f));
    for (auto& f : ordered) f->index_ = -1;
    std::erase_if(ordered, [](const std::unique_ptr<Field>& f) { return !f->persistent_; });
    fields_ = std::move(ordered);
    // The kept declarations are numbered from 0 again, matched ones first and the missing ones
    // after them.
    for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->index_ = static_cast<int>(i);
    throw DbError(QStringLiteral("%1: Campo '%2' não encontrado.").arg(objectName(), missing.join(QStringLiteral("', '"))));
  }
  fields_ = std::move(ordered);
}

// Brings the values to exactly one per field, cutting extra ones and filling missing ones with
// nulls, and converts each to its field's type. The old values start equal to the current ones,
// which is the unmodified state.
DataSet::Row DataSet::makeRow(QVector<QVariant> values, Bookmark id) const {
  Row r;
  r.id = id;
  values.resize(fieldCount());
  for (int i = 0; i < values.size(); ++i) values[i] = convertToFieldType(values[i], fields_[static_cast<size_t>(i)]->dataType());
  r.values = values;
  r.old = std::move(values);
  r.blobModified = QBitArray(fieldCount());
  return r;
}

// The id counter is not reset on open, so a bookmark taken before a close matches no held row
// after reopening.
void DataSet::addRow(QVector<QVariant> values) { rows_.append(makeRow(std::move(values), nextId_++)); }

// ---------------------------------------------------------------- windowed rows

void DataSet::openWindow(int rowCount, int pageRows, QList<QVector<QVariant>> firstPage) {
  clearWindow();
  windowCount_ = std::max(0, rowCount);
  // At least 1, since a positive page size is what marks the data set as windowed and rowAt()
  // divides by it.
  windowRows_ = std::max(1, pageRows);
  // A row is its own bookmark: its position, from 1.
  WindowPage page;
  for (int i = 0; i < firstPage.size() && i < windowRows_ && i < windowCount_; ++i)
    page.rows.append(makeRow(std::move(firstPage[i]), i + 1));
  page.used = ++pageClock_;
  // An empty first page is not stored, so rowAt() reads it when a row of it is first asked for.
  if (!page.rows.isEmpty()) pages_.emplace(0, std::move(page));
}

void DataSet::clearWindow() {
  pages_.clear();
  windowCount_ = 0;
  windowRows_ = 0;
}

QList<QVector<QVariant>> DataSet::readWindow(int, int, const QVector<QVariant>*) { return {}; }

// Finds the page by division and reads it if it is not held. With 50 rows per page and 130 rows,
// row 120 is on page 2, which starts at row 100 and has min(50, 130 - 100) = 30 rows; the row is
// number 20 in that page and its id is 121.
const DataSet::Row& DataSet::rowAt(int i) const {
  if (!isWindowed()) return rows_[i];
  const int number = i / windowRows_;
  auto it = pages_.find(number);
  if (it == pages_.end()) {
    const int first = number * windowRows_;
    const int want = std::min(windowRows_, windowCount_ - first);
    // Reading on from the page before goes from its last key instead of skipping rows.
    auto before = pages_.find(number - 1);
    // Only a full page before this one ends with the row directly ahead of `first`, so a shorter
    // one is not used.
    const QVector<QVariant>* previous =
        before != pages_.end() && before->second.rows.size() == windowRows_ ? &before->second.rows.last().values : nullptr;
    // Read before any page is dropped: `previous` points into a held page, and a read that throws
    // leaves the held pages as they were.
    QList<QVector<QVariant>> read = const_cast<DataSet*>(this)->readWindow(first, want, previous);
    WindowPage page;
    // A short read is filled up with blank rows, so every index of the page stays within its list.
    for (int r = 0; r < want; ++r)
      page.rows.append(makeRow(r < read.size() ? std::move(read[r]) : QVector<QVariant>(), first + r + 1));
    // Makes room by dropping the page whose last use is oldest by pageClock_, a counter that grows
    // with each access.
    while (pages_.size() >= kWindowPages) {
      auto oldest = std::min_element(pages_.begin(), pages_.end(),
                                     [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
      pages_.erase(oldest);
    }
    it = pages_.emplace(number, std::move(page)).first;
  }
  it->second.used = ++pageClock_;
  return it->second.rows[i - number * windowRows_];
}

// Windowed rows live in pages that may be dropped and read again, so a change made there would
// have nowhere lasting to stay.
void DataSet::requireWritable() const {
  if (isWindowed())
    throw AppError(QStringLiteral("%1: Não é possível modificar um conjunto de dados somente leitura.").arg(objectName()));
}

void DataSet::setTotalsPending(bool pending) {
  if (pending == totalsPending_) return;
  totalsPending_ = pending;
  emit totalsChanged();
}

// ---------------------------------------------------------------- open / close

void DataSet::open() {
  if (isActive()) return;
  if (events.beforeOpen) events.beforeOpen(*this);
  rows_.clear();
  deleted_.clear();
  clearWindow();
  try {
    doOpen();
  } catch (...) {
    rows_.clear();
    clearWindow();
    // Drops fields made for undeclared columns and renumbers the rest, so that the next attempt
    // starts from the declarations alone.
    std::erase_if(fields_, [](const std::unique_ptr<Field>& f) { return !f->persistent_; });
    for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->index_ = static_cast<int>(i);
    throw;
  }
  cur_ = isEmpty() ? -1 : 0;
  bof_ = true;
  eof_ = isEmpty();
  setState(State::Browse);
  signalReset();
  if (events.afterOpen) events.afterOpen(*this);
  if (events.afterScroll) events.afterScroll(*this);
}

// Closes without posting: an edit in progress is discarded with the buffer, as are cached changes
// not yet applied.
void DataSet::close() {
  if (!isActive()) return;
  if (events.beforeClose) events.beforeClose(*this);
  buffer_.clear();
  rows_.clear();
  deleted_.clear();
  clearWindow();
  cur_ = -1;
  eof_ = bof_ = true;
  doClose();
  std::erase_if(fields_, [](const std::unique_ptr<Field>& f) { return !f->persistent_; });
  for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->index_ = static_cast<int>(i);
  setState(State::Inactive);
  signalReset();
  if (events.afterClose) events.afterClose(*this);
}

void DataSet::setState(State s) {
  if (state_ == s) return;
  state_ = s;
  if (!controlsDisabled()) emit stateChanged();
}

// While controls are disabled nothing is emitted here; enableControls() emits the reset and the
// current row at the end.
void DataSet::signalReset() {
  if (controlsDisabled()) {
    resetWhileDisabled_ = true;
    return;
  }
  emit rowsReset();
  emit currentChanged(cur_);
}

void DataSet::requireActive() const {
  if (!isActive()) throw AppError(QStringLiteral("%1: Operação não permitida em um conjunto de dados fechado.").arg(objectName()));
}

// ---------------------------------------------------------------- navigation

void DataSet::finishScroll(int oldRow) {
  if (cur_ != oldRow && !controlsDisabled()) emit currentChanged(cur_);
  if (events.afterScroll) events.afterScroll(*this);
}

void DataSet::first() {
  requireActive();
  checkBrowseMode();
  const int old = cur_;
  cur_ = isEmpty() ? -1 : 0;
  bof_ = true;
  eof_ = isEmpty();
  finishScroll(old);
}

void DataSet::last() {
  requireActive();
  checkBrowseMode();
  const int old = cur_;
  cur_ = count() - 1;
  eof_ = true;
  bof_ = isEmpty();
  finishScroll(old);
}

// At the last row the cursor stays and only eof_ is set. With 3 rows, calls after first() go to
// rows 1 and 2, and the third call sets eof_ with the cursor still on row 2, so a loop until eof()
// visits each row once.
void DataSet::next() {
  requireActive();
  checkBrowseMode();
  const int old = cur_;
  if (cur_ + 1 < count()) {
    ++cur_;
    bof_ = eof_ = false;
  } else {
    eof_ = true;
  }
  finishScroll(old);
}

void DataSet::prior() {
  requireActive();
  checkBrowseMode();
  const int old = cur_;
  if (cur_ > 0) {
    --cur_;
    bof_ = eof_ = false;
  } else {
    bof_ = true;
  }
  finishScroll(old);
}

// An out-of-range row is brought to the nearest end. Asking for the row being edited keeps the
// edit open. A move clears both flags, even when it lands on the first or last row.
void DataSet::moveTo(int row) {
  requireActive();
  if (isEmpty()) return;
  row = std::clamp(row, 0, count() - 1);
  if (row == cur_ && !isEditing()) return;
  if (row != cur_) checkBrowseMode();
  const int old = cur_;
  cur_ = row;
  bof_ = eof_ = false;
  finishScroll(old);
}

// 0 means no current row; real bookmarks start at 1.
DataSet::Bookmark DataSet::bookmark() const {
  if (isWindowed()) return cur_ >= 0 ? cur_ + 1 : 0;
  return cur_ >= 0 ? rows_[cur_].id : 0;
}

bool DataSet::bookmarkValid(Bookmark bookmark) const {
  if (isWindowed()) return bookmark >= 1 && bookmark <= count();
  return std::any_of(rows_.begin(), rows_.end(), [&](const Row& r) { return r.id == bookmark; });
}

// A windowed data set holds nothing in rows_, so a bookmark out of its range falls through the
// loop to the error.
void DataSet::gotoBookmark(Bookmark bookmark) {
  if (isWindowed() && bookmarkValid(bookmark)) {
    moveTo(static_cast<int>(bookmark - 1));
    return;
  }
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == bookmark) {
      moveTo(i);
      return;
    }
  throw AppError(QStringLiteral("Registro não encontrado."));
}

bool DataSet::locate(const QString& fieldName, const QVariant& value, bool caseInsensitive) {
  return locate(QStringList{fieldName}, QVariantList{value}, caseInsensitive);
}

// Posts a pending edit even if nothing is found. Rows are compared in order from the first; a
// field without a matching entry in `values` is looked for as null. On a windowed data set the
// search reads page after page until a row matches.
bool DataSet::locate(const QStringList& fieldNames, const QVariantList& values, bool caseInsensitive) {
  requireActive();
  checkBrowseMode();
  QList<Field*> fs;
  QVariantList wanted;
  for (int i = 0; i < fieldNames.size(); ++i) {
    // Outside the try, so an unknown field name throws instead of counting as not found.
    Field& f = field(fieldNames[i]);
    fs << &f;
    QVariant v;
    try {
      v = convertToFieldType(i < values.size() ? values[i] : QVariant(), f.dataType());
    } catch (const AppError&) {
      return false;  // a value of another type matches no row
    }
    wanted << v;
  }
  for (int r = 0; r < count(); ++r) {
    const Row& row = rowAt(r);
    bool all = true;
    for (int i = 0; i < fs.size() && all; ++i) all = sameValue(*fs[i], row.values.value(fs[i]->index()), wanted[i], caseInsensitive);
    if (all) {
      moveTo(r);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- editing

const QVector<QVariant>* DataSet::currentValues() const {
  if (isEditing()) return &buffer_;
  if (cur_ < 0 || cur_ >= count()) return nullptr;
  return &rowAt(cur_).values;
}

QVariant DataSet::valueAt(int row, int column) const {
  if (row < 0 || row >= count() || column < 0) return {};
  if (isWindowed()) {
    // Views ask while painting: a page that cannot be read shows blank cells, asked again
    // when they are painted next.
    try {
      return rowAt(row).values.value(column);
    } catch (const std::exception&) {
      return {};
    }
  }
  const QVector<QVariant>& values = (row == cur_ && isEditing()) ? buffer_ : rows_[row].values;
  return column < values.size() ? values[column] : QVariant();
}

DataSet::UpdateStatus DataSet::updateStatusAt(int row) const {
  if (isWindowed() || row < 0 || row >= rows_.size()) return UpdateStatus::Unmodified;
  return rows_[row].status;
}

// Converts first, so a value that cannot be converted throws before the buffer is touched. An
// equal value ends quietly without signals.
void DataSet::assign(Field& f, const QVariant& value) {
  if (!isEditing())
    throw AppError(QStringLiteral("%1: O registro não está em modo de edição ou inserção.").arg(objectName()));
  const QVariant v = convertToFieldType(value, f.dataType());
  const int i = f.index();
  if (i < 0 || i >= buffer_.size()) return;
  // Set before the equality test, so assigning a large object marks it as modified even when its
  // content is the same, and post() then treats the record as changed.
  if (f.isLargeObject()) bufferBlobModified_.setBit(i);
  if (sameValue(f, buffer_[i], v) && isNull(buffer_[i]) == isNull(v)) return;
  buffer_[i] = v;
  if (!controlsDisabled()) {
    emit fieldChanged(&f);
    emit rowChanged(cur_);
  }
}

// On an empty data set this becomes an insert. Otherwise the row is copied to the buffer and stays
// untouched until post().
void DataSet::edit() {
  requireActive();
  requireWritable();
  if (isEditing()) return;
  if (rows_.isEmpty()) {
    insert();
    return;
  }
  if (events.beforeEdit) events.beforeEdit(*this);
  buffer_ = rows_[cur_].values;
  // Flags from earlier cached posts are carried along, so a large object changed before stays
  // marked when the record is posted again.
  bufferBlobModified_ = rows_[cur_].blobModified;
  bufferBlobModified_.resize(fieldCount());
  setState(State::Edit);
  if (events.afterEdit) events.afterEdit(*this);
}

// The new row enters rows_ at once, already marked Inserted, so count() includes it before it is
// posted and cancel() has to take it out again.
void DataSet::startInsert(int at) {
  requireActive();
  requireWritable();
  checkBrowseMode();
  if (events.beforeInsert) events.beforeInsert(*this);
  // Taken before the cursor moves, so cancelUpdates() can go back to the record the insert started
  // from.
  const Bookmark from = bookmark();
  Row r;
  r.id = nextId_++;
  r.values = QVector<QVariant>(fieldCount());
  r.old = QVector<QVariant>(fieldCount());
  r.blobModified = QBitArray(fieldCount());
  r.status = UpdateStatus::Inserted;
  rows_.insert(at, r);
  cur_ = at;
  bof_ = eof_ = false;
  buffer_ = r.values;
  bufferBlobModified_ = r.blobModified;
  returnTo_ = from;
  setState(State::Insert);
  if (!controlsDisabled()) {
    emit rowInserted(at);
    emit currentChanged(cur_);
  }
  if (events.afterInsert) events.afterInsert(*this);
}

void DataSet::insert() { startInsert(cur_ < 0 ? 0 : cur_); }
void DataSet::append() { startInsert(static_cast<int>(rows_.size())); }

// An unchanged edit only returns to Browse: no status is set and nothing is sent, though afterPost
// still runs. An insert always counts as changed.
void DataSet::post() {
  if (!isEditing()) return;
  if (events.beforePost) events.beforePost(*this);
  Row& row = rows_[cur_];
  const bool inserting = state_ == State::Insert;
  bool changed = inserting || bufferBlobModified_.count(true) > 0;
  for (int i = 0; i < buffer_.size() && !changed; ++i)
    changed = !sameValue(*fields_[static_cast<size_t>(i)], buffer_[i], row.values[i]) || isNull(buffer_[i]) != isNull(row.values[i]);
  if (changed) {
    // Works on a copy that replaces the row only at the end, so if applyRow() throws, the row
    // keeps its values and status.
    Row next = row;
    next.values = buffer_;
    next.blobModified = bufferBlobModified_;
    if (next.status == UpdateStatus::Unmodified) next.status = UpdateStatus::Modified;
    // The number is given at the first post and kept. A row inserted as change 1 and edited after
    // change 2 is still sent first, as one insert with its latest values.
    if (next.changeSeq == 0) next.changeSeq = nextSeq_++;
    if (!inserting) returnTo_ = next.id;
    if (!cachedUpdates_) {
      // Sent at once (a refusal leaves the record being edited); what no update object
      // sends simply becomes the record's value.
      if (updateObject_) applyRow(next.status, next);
      markApplied(next);
    }
    row = next;
  }
  setState(State::Browse);
  if (!controlsDisabled()) emit rowChanged(cur_);
  if (events.afterPost) events.afterPost(*this);
}

// The state returns to Browse before an inserted row is removed, so listeners to the removal read
// from rows_ and not from the cleared buffer.
void DataSet::cancel() {
  if (!isEditing()) return;
  if (events.beforeCancel) events.beforeCancel(*this);
  const bool inserting = state_ == State::Insert;
  buffer_.clear();
  setState(State::Browse);
  if (inserting) {
    removeCurrentRow();
  } else if (!controlsDisabled()) {
    emit rowChanged(cur_);
  }
  if (events.afterCancel) events.afterCancel(*this);
}

void DataSet::checkBrowseMode() {
  if (isEditing()) post();
}

// On a row still being inserted this is just a cancel. An edit in progress is dropped, not posted.
void DataSet::deleteRecord() {
  requireActive();
  requireWritable();
  if (state_ == State::Insert) {
    cancel();
    return;
  }
  if (rows_.isEmpty())
    throw AppError(QStringLiteral("%1: Operação não permitida em um conjunto de dados vazio.").arg(objectName()));
  if (state_ == State::Edit) cancel();
  if (events.beforeDelete) events.beforeDelete(*this);
  const int at = cur_;
  Row row = rows_[at];
  if (!cachedUpdates_ && updateObject_) {
    // Sent before the row is removed, so a refusal by exception leaves it in place.
    if (row.status != UpdateStatus::Inserted) applyRow(UpdateStatus::Deleted, row);
  } else if (cachedUpdates_ && row.status != UpdateStatus::Inserted) {
    row.status = UpdateStatus::Deleted;
    row.changeSeq = nextSeq_++;
    row.position = at;
    deleted_.append(row);
  }
  rows_.removeAt(at);
  cur_ = std::min(at, static_cast<int>(rows_.size()) - 1);
  // Deleting the last row puts the cursor on the new last one and sets eof_. With rows 0 to 2,
  // deleting row 2 gives cursor 1 and eof_ true; deleting row 1 keeps cursor 1 and eof_ false.
  eof_ = rows_.isEmpty() || at >= rows_.size();
  bof_ = rows_.isEmpty();
  returnTo_ = row.id;
  if (!controlsDisabled()) {
    emit rowRemoved(at);
    emit currentChanged(cur_);
  }
  if (events.afterDelete) events.afterDelete(*this);
  if (events.afterScroll) events.afterScroll(*this);
}

void DataSet::appendRecord(const QVariantList& values) {
  append();
  try {
    for (int i = 0; i < values.size() && i < fieldCount(); ++i) field(i).setValue(values[i]);
    post();
  } catch (...) {
    // Takes the half-filled row out again; if post() had already finished, cancel() does nothing.
    cancel();
    throw;
  }
}

// ---------------------------------------------------------------- cached updates

bool DataSet::updatesPending() const {
  if (!cachedUpdates_ || isWindowed()) return false;
  if (!deleted_.isEmpty()) return true;
  return std::any_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.status != UpdateStatus::Unmodified; });
}

DataSet::UpdateStatus DataSet::updateStatus() const {
  if (state_ == State::Insert) return UpdateStatus::Inserted;
  return updateStatusAt(cur_);
}

void DataSet::applyRow(UpdateStatus, const Row&) {}

// Only the stored side is converted; `value` must already have the field's type.
bool DataSet::storedEquals(const Field& field, const QVariant& stored, const QVariant& value) {
  const QVariant s = convertToFieldType(stored, field.dataType());
  return sameValue(field, s, value) && isNull(s) == isNull(value);
}

void DataSet::refreshCurrent(const QVariantMap& stored) {
  requireActive();
  if (cur_ < 0 || cur_ >= count()) return;
  Row& row = rowAt(cur_);
  for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
    const Field* f = findField(it.key());
    // Names that belong to no field are passed over.
    if (!f || f->index() < 0 || f->index() >= row.values.size()) continue;
    const QVariant v = convertToFieldType(it.value(), f->dataType());
    row.values[f->index()] = v;
    row.old[f->index()] = v;
    if (isEditing() && f->index() < buffer_.size()) buffer_[f->index()] = v;
  }
  // A new record keeps its Inserted status, so it is still sent as an insert.
  if (row.status == UpdateStatus::Modified) {
    row.status = UpdateStatus::Unmodified;
    row.changeSeq = 0;
  }
  if (!controlsDisabled()) emit rowChanged(cur_);
  if (events.afterRefresh) events.afterRefresh(*this);
}

void DataSet::dropCurrent() {
  requireActive();
  requireWritable();
  if (cur_ < 0 || cur_ >= rows_.size()) return;
  if (isEditing()) {
    buffer_.clear();
    setState(State::Browse);
  }
  removeCurrentRow();
  if (events.afterRefresh) events.afterRefresh(*this);
}

// The cursor stays at the same index, now the following row, or goes to the last row. Cancelling
// an append at index 3 leaves rows 0 to 2 and the cursor on 2; with no rows left it becomes -1.
void DataSet::removeCurrentRow() {
  const int at = cur_;
  rows_.removeAt(at);
  cur_ = std::min(at, static_cast<int>(rows_.size()) - 1);
  eof_ = rows_.isEmpty();
  bof_ = rows_.isEmpty();
  if (!controlsDisabled()) {
    emit rowRemoved(at);
    emit currentChanged(cur_);
  }
}

// Gathers changed and deleted rows and sends them by sequence number. It leaves every status as it
// is, so after a failure midway all changes still count as pending until commitUpdates() or
// cancelUpdates().
void DataSet::applyUpdates() {
  requireActive();
  checkBrowseMode();
  QList<const Row*> pending;
  for (const Row& r : rows_)
    if (r.status != UpdateStatus::Unmodified) pending << &r;
  for (const Row& r : deleted_) pending << &r;
  std::sort(pending.begin(), pending.end(), [](const Row* a, const Row* b) { return a->changeSeq < b->changeSeq; });
  for (const Row* r : pending) applyRow(r->status, *r);
}

void DataSet::markApplied(Row& row) {
  row.status = UpdateStatus::Unmodified;
  row.old = row.values;
  row.blobModified.fill(false);
  row.changeSeq = 0;
}

void DataSet::commitUpdates() {
  for (Row& r : rows_) markApplied(r);
  deleted_.clear();
  returnTo_ = 0;
}

// Rebuilds rows_ from the old values: inserted rows are left out, modified ones restored and
// deleted ones put back.
void DataSet::cancelUpdates() {
  if (!isActive() || isWindowed()) return;
  if (isEditing()) cancel();
  // A change that failed to apply leaves the cursor on the record it was made on (a deleted
  // record comes back where it was), so a retry acts on that record and no other.
  const Bookmark here = returnTo_ ? returnTo_ : bookmark();
  returnTo_ = 0;
  QList<Row> kept;
  for (Row& r : rows_) {
    if (r.status == UpdateStatus::Inserted) continue;
    if (r.status == UpdateStatus::Modified) r.values = r.old;
    markApplied(r);
    kept << r;
  }
  // Deleted rows go back where they were, latest deletion first undone last.
  std::sort(deleted_.begin(), deleted_.end(), [](const Row& a, const Row& b) { return a.changeSeq > b.changeSeq; });
  for (Row r : deleted_) {
    // The row may have been modified before it was deleted, so its read values are restored too.
    r.values = r.old;
    markApplied(r);
    // Inserted rows are no longer in `kept`, so a position can lie past its end and is clamped.
    kept.insert(std::clamp(r.position, 0, static_cast<int>(kept.size())), r);
  }
  deleted_.clear();
  rows_ = kept;
  cur_ = -1;
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == here) cur_ = i;
  // The remembered record may itself have been an insert that is now gone; the cursor then goes to
  // the first row.
  if (cur_ < 0 && !rows_.isEmpty()) cur_ = 0;
  eof_ = bof_ = rows_.isEmpty();
  signalReset();
}

// Ordinary fields are compared by text against the old values, not the last posted ones, so while
// editing, earlier cached posts count too. In Browse state only large objects can make this true.
bool DataSet::recordModified() const {
  if (!isActive() || isWindowed() || rows_.isEmpty() || cur_ < 0) return false;
  const Row& row = rows_[cur_];
  for (const auto& f : fields_) {
    const int i = f->index();
    if (f->isLargeObject()) {
      if (f->modified()) return true;
      continue;
    }
    if (state_ == State::Edit) {
      if (f->textOf(buffer_[i]) != f->textOf(row.old[i])) return true;
    } else if (state_ == State::Insert) {
      if (!isNull(buffer_[i])) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- controls

void DataSet::disableControls() { ++disableCount_; }

void DataSet::enableControls() {
  if (disableCount_ == 0) return;
  // Signals held back meanwhile are not replayed; one full refresh of state, rows and current row
  // stands in for them.
  if (--disableCount_ == 0) {
    resetWhileDisabled_ = false;
    emit stateChanged();
    emit rowsReset();
    emit currentChanged(cur_);
  }
}

}  // namespace pi
