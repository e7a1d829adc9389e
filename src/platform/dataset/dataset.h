#pragma once

#include <QBitArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/dataset/field.h"

namespace pi {

class UpdateSql;

// The record set every query and in-memory table shares: rows held in memory, a current
// row, the browse/edit/insert states with an edit buffer, old and new values, cached
// updates and the record events.
//
// Editing: edit()/insert()/append() fill an edit buffer; post() writes it into the row
// (the before-post event may change fields or abort by throwing), cancel() discards it.
// Moving to another row while editing posts first.
//
// Cached updates (cachedUpdates() true): posts and deletes are held in memory;
// applyUpdates() sends them through the update object in the order they were made,
// commitUpdates() marks them applied (old values := new values), cancelUpdates() puts
// every row back as it was read. Without cached updates a post or delete with an update
// object is sent at once; without an update object changes stay in memory.
class DataSet : public QObject {
  Q_OBJECT
 public:
  enum class State { Inactive, Browse, Edit, Insert };
  enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };
  using Bookmark = qint64;
  using Event = std::function<void(DataSet&)>;

  // Record events; a before- event may throw pi::Abort (or any error) to stop the step.
  struct Events {
    Event beforeOpen, afterOpen, beforeClose, afterClose;
    Event beforeInsert, afterInsert, beforeEdit, afterEdit;
    Event beforePost, afterPost, beforeCancel, afterCancel;
    Event beforeDelete, afterDelete, afterScroll;
    // The current record was read anew from the database (refreshCurrent, dropCurrent).
    Event afterRefresh;
  };
  Events events;

  explicit DataSet(QObject* parent = nullptr);
  ~DataSet() override;

  // --- fields
  // Declares a persistent field; allowed while closed. Returns the field for its settings.
  Field& addField(const QString& name, FieldType type, int size = 0);
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  // A const data set hands out its fields read-only.
  Field& field(int index);
  const Field& field(int index) const;
  // FieldByName: case-insensitive; throws AppError when the dataset has no such field.
  Field& field(const QString& name);
  const Field& field(const QString& name) const;
  Field& operator[](const QString& name) { return field(name); }
  const Field& operator[](const QString& name) const { return field(name); }
  Field* findField(const QString& name);
  const Field* findField(const QString& name) const;
  QList<Field*> fields() const;
  QStringList fieldNames() const;

  // --- open / close
  void open();
  void close();
  bool isActive() const { return state_ != State::Inactive; }
  State state() const { return state_; }
  bool isEditing() const { return state_ == State::Edit || state_ == State::Insert; }

  // --- navigation
  bool isEmpty() const { return count() == 0; }
  int recordCount() const { return count(); }
  // Index of the current row, -1 when there is none.
  int recNo() const { return cur_; }
  void first();
  void last();
  void next();
  void prior();
  // Moves to a row index (clamped); posts a pending edit first.
  void moveTo(int row);
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  Bookmark bookmark() const;
  bool bookmarkValid(Bookmark bookmark) const;
  void gotoBookmark(Bookmark bookmark);
  // Moves to the first row whose fields equal the values; false leaves the position.
  bool locate(const QString& fieldName, const QVariant& value, bool caseInsensitive = false);
  bool locate(const QStringList& fieldNames, const QVariantList& values, bool caseInsensitive = false);

  // --- editing
  void edit();
  // Insert puts the new row before the current one, append at the end.
  void insert();
  void append();
  void post();
  void cancel();
  // Delete of the current row (Delphi's Delete).
  void deleteRecord();
  // Posts a pending edit or insert.
  void checkBrowseMode();
  // Appends and posts one row; values by field position.
  void appendRecord(const QVariantList& values);

  // --- cached updates
  bool cachedUpdates() const { return cachedUpdates_; }
  void setCachedUpdates(bool on) { cachedUpdates_ = on; }
  UpdateSql* updateObject() const { return updateObject_; }
  void setUpdateObject(UpdateSql* updateObject) { updateObject_ = updateObject; }
  bool updatesPending() const;
  UpdateStatus updateStatus() const;
  void applyUpdates();
  void commitUpdates();
  void cancelUpdates();

  // The current record takes these stored values (by field name; other fields keep theirs)
  // as both its values and its old values; an edit in progress takes them too. The record
  // then counts as read now, unmodified unless it is a new one.
  void refreshCurrent(const QVariantMap& stored);
  // The current record leaves the data set without any change being sent (it is no longer
  // stored); an edit in progress is dropped.
  void dropCurrent();

  // Whether the current record holds changes not yet saved: a large object assigned, or
  // in edit state a field whose text differs from its old text, or in insert state a
  // field that is not null.
  bool recordModified() const;

  // Bound controls and models stop following the data set until enableControls().
  void disableControls();
  void enableControls();
  bool controlsDisabled() const { return disableCount_ > 0; }

  // --- rows read as they are looked at
  // A windowed data set knows how many rows are stored but holds only a few pages of them:
  // a row not held is read with its page when it is looked at (valueAt, moving to it), so a
  // view can reach any row at once. Its rows cannot be edited, inserted or deleted.
  bool isWindowed() const { return windowRows_ > 0; }
  // Pages a windowed data set holds at most.
  static constexpr int kWindowPages = 8;
  // When set, a field's total over every stored row (the row count for an empty name),
  // for footers of a windowed data set.
  std::function<QVariant(const QString& fieldName)> totals;
  // The totals are being computed elsewhere: footers show that they wait, and read them when
  // they are no longer pending (totalsChanged tells them).
  bool totalsPending() const { return totalsPending_; }
  void setTotalsPending(bool pending);

  // Value of any row (the edit buffer for the row being edited), for models and grids.
  QVariant valueAt(int row, int column) const;
  UpdateStatus updateStatusAt(int row) const;

 signals:
  void stateChanged();
  void currentChanged(int row);
  // Rows replaced wholesale (open, close, cancelUpdates, enableControls).
  void rowsReset();
  void rowInserted(int row);
  void rowRemoved(int row);
  // Values of a row changed (posted, cancelled, or a field of the buffer assigned).
  void rowChanged(int row);
  void fieldChanged(pi::Field* field);
  // The totals hook answers anew.
  void totalsChanged();

 protected:
  struct Row {
    Bookmark id = 0;
    QVector<QVariant> values;
    QVector<QVariant> old;
    QBitArray blobModified;
    UpdateStatus status = UpdateStatus::Unmodified;
    qint64 changeSeq = 0;
    int position = 0;  // index at deletion, for cancelUpdates
  };

  // The subclass fills the rows on open: it calls setColumns() once, then addRow() per row.
  virtual void doOpen() = 0;
  virtual void doClose() {}
  // Sends one change through the update object; the default sends nothing.
  virtual void applyRow(UpdateStatus kind, const Row& row);
  // Whether a stored value equals a value of the field (types converted, nulls equal).
  static bool storedEquals(const Field& field, const QVariant& stored, const QVariant& value);
  const Row* currentRow() const { return cur_ >= 0 && cur_ < count() ? &rowAt(cur_) : nullptr; }

  // Column list of the opened data: matched against persistent fields by name.
  // `types` gives a type for columns nobody declared.
  void setColumns(const QStringList& names, const QList<FieldType>& types);
  void addRow(QVector<QVariant> values);  // converted to the field types
  // Windowed open: instead of addRow(), the subclass gives the number of rows stored, the
  // rows of a page, and the first page's rows (read with the columns).
  void openWindow(int rowCount, int pageRows, QList<QVector<QVariant>> firstPage);
  // Reads `count` rows from row `first` for a windowed data set; `previous` holds the values
  // of the row before `first` when that row is held (to read on from its key), else null.
  virtual QList<QVector<QVariant>> readWindow(int first, int count, const QVector<QVariant>* previous);

 private:
  friend class Field;
  void setState(State s);
  void requireActive() const;
  void startInsert(int at);
  // Takes the current row out of the rows without sending anything.
  void removeCurrentRow();
  void finishScroll(int oldRow);
  void markApplied(Row& row);
  const QVector<QVariant>* currentValues() const;
  void assign(Field& f, const QVariant& value);
  void signalReset();
  // Rows as the data set counts them: held, or stored for a windowed one.
  int count() const { return isWindowed() ? windowCount_ : static_cast<int>(rows_.size()); }
  // Row `i` (0 <= i < count()); a windowed data set reads its page when it is not held. The
  // reference stays valid until another page is read.
  const Row& rowAt(int i) const;
  Row& rowAt(int i) { return const_cast<Row&>(std::as_const(*this).rowAt(i)); }
  Row makeRow(QVector<QVariant> values, Bookmark id) const;
  // Throws for a change to a windowed data set.
  void requireWritable() const;
  void clearWindow();

  std::vector<std::unique_ptr<Field>> fields_;
  QList<Row> rows_;
  QList<Row> deleted_;
  QVector<QVariant> buffer_;
  QBitArray bufferBlobModified_;
  State state_ = State::Inactive;
  int cur_ = -1;
  bool eof_ = true;
  bool bof_ = true;
  Bookmark nextId_ = 1;
  qint64 nextSeq_ = 1;
  bool cachedUpdates_ = false;
  UpdateSql* updateObject_ = nullptr;
  int disableCount_ = 0;
  bool resetWhileDisabled_ = false;
  bool totalsPending_ = false;
  // Windowed: rows stored, rows per page, the pages held by number with their last use.
  int windowCount_ = 0;
  int windowRows_ = 0;
  struct WindowPage {
    QList<Row> rows;
    quint64 used = 0;
  };
  mutable std::map<int, WindowPage> pages_;
  mutable quint64 pageClock_ = 0;
  // The record the cursor goes back to when the pending changes are cancelled: the deleted
  // one, the one edited, or the one an insert started from (of the latest change). Forgotten
  // when the changes are applied or cancelled.
  Bookmark returnTo_ = 0;
};

}  // namespace pi
