/*
 * Fixes the behaviour of the in-memory table: typed fields, cursor, edit states with their events,
 * cached updates and the signals that controls listen to. A change runs from edit, insert or
 * append through field assignments to post, or back through cancel. With cached updates on, posted
 * changes stay pending until commitUpdates accepts them or cancelUpdates takes them back. The last
 * tests cover convertToFieldType, which turns database or typed text into a field's type and
 * throws AppError on text it cannot read.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

#include "platform/dataset/memtable.h"
#include "base/apperror.h"

using namespace pi;

namespace {

// A small table: CODIGO integer, NOME text, PESO exact, DATA date, MEMO clob.
struct MemFixture : ::testing::Test {
  MemTable t;
  QStringList log;

  void SetUp() override {
    t.setObjectName(QStringLiteral("T"));
    t.addField(QStringLiteral("CODIGO"), FieldType::Integer);
    t.addField(QStringLiteral("NOME"), FieldType::String, 30);
    t.addField(QStringLiteral("PESO"), FieldType::Decimal);
    t.addField(QStringLiteral("DATA"), FieldType::Date);
    t.addField(QStringLiteral("MEMO"), FieldType::Clob);
    t.open();
    // Record i holds CODIGO i, NOME "N" plus i, PESO i.5 and day i of January 2024. MEMO gets no
    // value and stays null. Rows count from 0, so CODIGO is the row plus one, which later checks
    // rely on.
    for (int i = 1; i <= 3; ++i)
      t.appendRecord({i, QStringLiteral("N%1").arg(i), QStringLiteral("%1.5").arg(i), QDate(2024, 1, i)});
    t.first();
  }

  // Called after SetUp has filled the table, so the log holds the test's own steps and not the
  // first three inserts.
  void trace() {
    auto add = [this](const char* name) { return [this, name](DataSet&) { log << QString::fromLatin1(name); }; };
    t.events.beforeInsert = add("beforeInsert");
    t.events.afterInsert = add("afterInsert");
    t.events.beforeEdit = add("beforeEdit");
    t.events.afterEdit = add("afterEdit");
    t.events.beforePost = add("beforePost");
    t.events.afterPost = add("afterPost");
    t.events.beforeDelete = add("beforeDelete");
    t.events.afterDelete = add("afterDelete");
    t.events.afterCancel = add("afterCancel");
  }
};

}  // namespace

TEST_F(MemFixture, ValuesComeBackInTheFieldTypes) {
  EXPECT_EQ(t.recordCount(), 3);
  // Field names are found whatever their case, and an integer given as int is held as a 64-bit
  // value.
  EXPECT_EQ(t[QStringLiteral("codigo")].value().userType(), QMetaType::LongLong);
  EXPECT_EQ(t[QStringLiteral("PESO")].asDecimal(), Decimal3::fromMilli(1500));
  EXPECT_EQ(t[QStringLiteral("DATA")].asDate(), QDate(2024, 1, 1));
  EXPECT_EQ(t[QStringLiteral("PESO")].asString(), QStringLiteral("1,5"));
  EXPECT_TRUE(t[QStringLiteral("MEMO")].isNull());
  EXPECT_THROW(t.field(QStringLiteral("NADA")), AppError);
}

TEST_F(MemFixture, NavigationEofBofAndBookmarks) {
  int seen = 0;
  for (t.first(); !t.eof(); t.next()) ++seen;
  EXPECT_EQ(seen, 3);
  // Running past the end sets eof but leaves the cursor on the last record, row 2.
  EXPECT_EQ(t.recNo(), 2);
  t.moveTo(1);
  const auto mark = t.bookmark();
  t.first();
  t.gotoBookmark(mark);
  EXPECT_EQ(t[QStringLiteral("CODIGO")].asInteger(), 2);
  // From row 1 the first step reaches row 0; the second has nowhere to go and raises bof.
  t.prior();
  t.prior();
  EXPECT_TRUE(t.bof());
  // The last argument makes the comparison ignore case, so n3 finds N3.
  EXPECT_TRUE(t.locate(QStringLiteral("nome"), QStringLiteral("n3"), true));
  EXPECT_EQ(t.recNo(), 2);
  // Text that is no number is simply not found in an integer field; locate does not throw.
  EXPECT_FALSE(t.locate(QStringLiteral("CODIGO"), QStringLiteral("x")));
  // Both fields have to match, and the double 1.5 matches the exact decimal 1.500.
  EXPECT_TRUE(t.locate(QStringList{QStringLiteral("CODIGO"), QStringLiteral("PESO")}, QVariantList{1, 1.5}));
  EXPECT_EQ(t.recNo(), 0);
}

TEST_F(MemFixture, EditPostCancelAndTheEventOrder) {
  trace();
  t.edit();
  EXPECT_EQ(t.state(), DataSet::State::Edit);
  t[QStringLiteral("NOME")].setAsString(QStringLiteral("Novo"));
  EXPECT_EQ(t[QStringLiteral("NOME")].oldValue().toString(), QStringLiteral("N1"));
  t.cancel();
  EXPECT_EQ(t[QStringLiteral("NOME")].asString(), QStringLiteral("N1"));
  t.edit();
  t[QStringLiteral("NOME")].setAsString(QStringLiteral("Novo"));
  t.next();  // moving posts
  t.first();
  EXPECT_EQ(t[QStringLiteral("NOME")].asString(), QStringLiteral("Novo"));
  t.append();
  t[QStringLiteral("CODIGO")].setAsInteger(9);
  t.post();
  t.deleteRecord();
  // The post made by next() fires the same two events as the explicit one. The cancelled edit logs
  // no post.
  EXPECT_EQ(log, (QStringList{QStringLiteral("beforeEdit"), QStringLiteral("afterEdit"), QStringLiteral("afterCancel"),
                              QStringLiteral("beforeEdit"), QStringLiteral("afterEdit"), QStringLiteral("beforePost"),
                              QStringLiteral("afterPost"), QStringLiteral("beforeInsert"), QStringLiteral("afterInsert"),
                              QStringLiteral("beforePost"), QStringLiteral("afterPost"), QStringLiteral("beforeDelete"),
                              QStringLiteral("afterDelete")}));
  // One record appended and one deleted leave the count at 3.
  EXPECT_EQ(t.recordCount(), 3);
}

TEST_F(MemFixture, CancelledInsertLeavesNoRowAndSettingOutsideEditIsRefused) {
  t.moveTo(1);
  // The new record takes the cursor's row and pushes CODIGO 2 down; cancel removes it and lands on
  // CODIGO 2 again.
  t.insert();
  EXPECT_EQ(t.recNo(), 1);
  EXPECT_EQ(t.recordCount(), 4);
  t.cancel();
  EXPECT_EQ(t.recordCount(), 3);
  EXPECT_EQ(t[QStringLiteral("CODIGO")].asInteger(), 2);
  EXPECT_THROW(t[QStringLiteral("NOME")].setAsString(QStringLiteral("x")), AppError);
  // The refusal comes at the assignment, not at post, and the edit is still open afterwards, hence
  // the cancel below.
  EXPECT_THROW(
      {
        t.edit();
        t[QStringLiteral("PESO")].setAsString(QStringLiteral("abc"));
      },
      AppError);
  t.cancel();
}

TEST_F(MemFixture, BeforeEventsThatThrowStopTheStep) {
  t.events.beforeDelete = [](DataSet&) { throw Abort(); };
  EXPECT_THROW(t.deleteRecord(), Abort);
  EXPECT_EQ(t.recordCount(), 3);
  t.events.beforePost = [](DataSet&) { throw AppError(QStringLiteral("não")); };
  t.edit();
  t[QStringLiteral("NOME")].setAsString(QStringLiteral("x"));
  EXPECT_THROW(t.post(), AppError);
  // A refused post keeps the record in editing, so the input can be corrected or cancelled.
  EXPECT_EQ(t.state(), DataSet::State::Edit);
  t.cancel();
}

TEST_F(MemFixture, CachedUpdatesCancelPutsEveryRowBack) {
  t.setCachedUpdates(true);
  EXPECT_FALSE(t.updatesPending());
  // One edit, one delete and one append are pending together, so the cancel has to undo the three
  // kinds and restore the original order.
  t.moveTo(0);
  t.edit();
  t[QStringLiteral("NOME")].setAsString(QStringLiteral("Mudado"));
  t.post();
  t.moveTo(1);
  t.deleteRecord();
  t.append();
  t[QStringLiteral("CODIGO")].setAsInteger(7);
  t.post();
  EXPECT_TRUE(t.updatesPending());
  t.cancelUpdates();
  EXPECT_FALSE(t.updatesPending());
  QStringList names;
  for (t.first(); !t.eof(); t.next()) names << t[QStringLiteral("NOME")].asString();
  EXPECT_EQ(names, (QStringList{QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N3")}));
}

// Changes that could not be applied are cancelled with the cursor on the record they were
// made on, however it moved since: a retry acts on that record and no other.
TEST_F(MemFixture, CancelledChangesLeaveTheCursorOnTheirRecord) {
  // row is where the change is made and expectedRow where the cursor must end. An inserted or
  // appended record vanishes on cancel, so for those it is the record that was current before.
  const struct {
    const char* change;
    int row;
    std::function<void(MemTable&)> make;
    int expectedRow;
  } cases[] = {
      {"delete", 0, [](MemTable& m) { m.deleteRecord(); }, 0},
      {"delete", 1, [](MemTable& m) { m.deleteRecord(); }, 1},
      {"delete last", 2, [](MemTable& m) { m.deleteRecord(); }, 2},
      {"edit", 1, [](MemTable& m) { m.edit(); m[QStringLiteral("NOME")].setAsString(QStringLiteral("x")); m.post(); }, 1},
      {"insert", 1, [](MemTable& m) { m.insert(); m[QStringLiteral("CODIGO")].setAsInteger(9); m.post(); }, 1},
      {"append", 0, [](MemTable& m) { m.append(); m[QStringLiteral("CODIGO")].setAsInteger(9); m.post(); }, 0},
      {"delete, then moved", 1, [](MemTable& m) { m.deleteRecord(); m.last(); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // The cases share one table: each cancel restores the three records the next case starts from.
    t.setCachedUpdates(true);
    t.moveTo(c.row);
    c.make(t);
    // Created after the change, so it hears only the signals of cancelUpdates; the last of them
    // must name the final row, or controls would show another record.
    QSignalSpy moved(&t, &DataSet::currentChanged);
    t.cancelUpdates();
    EXPECT_EQ(t.recordCount(), 3);
    EXPECT_EQ(t.recNo(), c.expectedRow);
    EXPECT_EQ(t[QStringLiteral("CODIGO")].asInteger(), c.expectedRow + 1);
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_EQ(moved.last().at(0).toInt(), c.expectedRow);
  }
}

TEST_F(MemFixture, CommitUpdatesMakesNewValuesTheOldOnes) {
  t.setCachedUpdates(true);
  t.edit();
  t[QStringLiteral("NOME")].setAsString(QStringLiteral("Mudado"));
  t.post();
  EXPECT_EQ(t.updateStatus(), DataSet::UpdateStatus::Modified);
  t.commitUpdates();
  EXPECT_FALSE(t.updatesPending());
  // Committing sets a new baseline, so a later cancel has nothing of this change to take back.
  EXPECT_EQ(t[QStringLiteral("NOME")].oldValue().toString(), QStringLiteral("Mudado"));
}

TEST_F(MemFixture, RecordModifiedFollowsTheRulesOfEachState) {
  EXPECT_FALSE(t.recordModified());
  t.edit();
  EXPECT_FALSE(t.recordModified());
  t[QStringLiteral("NOME")].setAsString(QStringLiteral("Outro"));
  EXPECT_TRUE(t.recordModified());
  // The test is on values, not on assignments: typing N1 back makes the record unmodified again.
  t[QStringLiteral("NOME")].setAsString(QStringLiteral("N1"));
  EXPECT_FALSE(t.recordModified());
  t.cancel();
  t.append();
  // A fresh record does not count as modified until a field gets a value.
  EXPECT_FALSE(t.recordModified());
  t[QStringLiteral("PESO")].setAsString(QStringLiteral("0,5"));
  EXPECT_TRUE(t.recordModified());
  t.cancel();
  // A large object counts once it was assigned, in any state, until the change is applied.
  t.setCachedUpdates(true);
  t.edit();
  t[QStringLiteral("MEMO")].setAsString(QStringLiteral("texto"));
  t.post();
  EXPECT_TRUE(t.recordModified());
  t.commitUpdates();
  EXPECT_FALSE(t.recordModified());
  MemTable closed;
  // A table that was never opened answers false and does not throw.
  EXPECT_FALSE(closed.recordModified());
}

TEST_F(MemFixture, SignalsTellControlsWhatMovedAndDisableControlsHoldsThem) {
  QSignalSpy current(&t, &DataSet::currentChanged);
  QSignalSpy reset(&t, &DataSet::rowsReset);
  t.next();
  EXPECT_EQ(current.count(), 1);
  t.disableControls();
  t.next();
  t.first();
  EXPECT_EQ(current.count(), 1);
  t.enableControls();
  // The two moves made while controls were disabled reach them as one currentChanged, 1 + 1 = 2,
  // together with one rowsReset.
  EXPECT_EQ(current.count(), 2);
  EXPECT_EQ(reset.count(), 1);
}

TEST_F(MemFixture, EmptyTableAndReopenStartEmptyWithTheSameFields) {
  // Whoever keeps a pointer to a field can go on using it after the table is closed and opened
  // again.
  Field* nome = &t[QStringLiteral("NOME")];
  t.emptyTable();
  EXPECT_TRUE(t.isEmpty());
  t.close();
  t.open();
  EXPECT_TRUE(t.isEmpty());
  EXPECT_EQ(&t[QStringLiteral("NOME")], nome);  // persistent fields survive
  EXPECT_THROW(t.deleteRecord(), AppError);
}

TEST(FieldConversion, DateTimeTextsStoredOrTypedReadTheSame) {
  // sameDate is off for the day-first text with a time, which is checked as a DateTime alone.
  struct Case {
    const char* text;
    QDateTime expected;
    bool sameDate = true;  // read as a date too
  };
  const QDate day(2024, 2, 29);
  // A missing time means midnight and .007 becomes 7 milliseconds. For the text ending in +00 the
  // expected value is the whole second, with the hour not shifted by the offset.
  const Case cases[] = {
      {"2024-02-29", day.startOfDay()},
      {"2024-02-29 13:14", QDateTime(day, QTime(13, 14))},
      {"2024-02-29 13:14:15", QDateTime(day, QTime(13, 14, 15))},
      {"2024-02-29T13:14:15", QDateTime(day, QTime(13, 14, 15))},
      {"2024-02-29 13:14:15.007", QDateTime(day, QTime(13, 14, 15, 7))},
      {" 2024-02-29 13:14:15 ", QDateTime(day, QTime(13, 14, 15))},
      {"2024-02-29 13:14:15.123456+00", QDateTime(day, QTime(13, 14, 15))},
      {"29/02/2024 13:14:15", QDateTime(day, QTime(13, 14, 15)), false},
      {"29/02/2024", day.startOfDay()},
  };
  for (const Case& c : cases) {
    const QVariant v = convertToFieldType(QString::fromLatin1(c.text), FieldType::DateTime);
    EXPECT_EQ(v.toDateTime(), c.expected) << c.text;
    EXPECT_EQ(v.toDateTime().timeSpec(), Qt::LocalTime) << c.text;
    if (c.sameDate) {
      EXPECT_EQ(convertToFieldType(QString::fromLatin1(c.text), FieldType::Date).toDate(), day) << c.text;
    }
  }
  // An impossible day or month is refused and not rolled over: 30 February does not become 1
  // March.
  for (const char* bad : {"2024-02-30 10:00:00", "2024-13-01", "2024-0a-01 10:00:00", "ontem"}) {
    EXPECT_THROW(convertToFieldType(QString::fromLatin1(bad), FieldType::DateTime), AppError) << bad;
    EXPECT_THROW(convertToFieldType(QString::fromLatin1(bad), FieldType::Date), AppError) << bad;
  }
}

TEST(FieldConversion, BackendTextFormsBecomeTypedValues) {
  EXPECT_EQ(convertToFieldType(QStringLiteral("2024-02-29"), FieldType::Date).toDate(), QDate(2024, 2, 29));
  EXPECT_EQ(convertToFieldType(QStringLiteral("2024-02-29 13:14:15"), FieldType::DateTime).toDateTime(),
            QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15)));
  EXPECT_EQ(convertToFieldType(QStringLiteral("2024-02-29T13:14:15.123"), FieldType::DateTime).toDateTime().time(),
            QTime(13, 14, 15, 123));
  // A date field drops the time part without complaint.
  EXPECT_EQ(convertToFieldType(QStringLiteral("2024-02-29 13:14:15"), FieldType::Date).toDate(), QDate(2024, 2, 29));
  // The long tail is how a binary double prints 0.642; as thousandths it is exactly 642.
  EXPECT_EQ(convertToFieldType(QStringLiteral("0.64200000000000002"), FieldType::Decimal).value<Decimal3>(),
            Decimal3::fromMilli(642));
  // A numeric column may deliver a whole number with zero decimals, and an integer field has to
  // accept it.
  EXPECT_EQ(convertToFieldType(QStringLiteral("12.000"), FieldType::Integer).toLongLong(), 12);
  EXPECT_DOUBLE_EQ(convertToFieldType(QStringLiteral("53.5"), FieldType::Float).toDouble(), 53.5);
  // Null is not an error: it stays an invalid variant, while unreadable text throws.
  EXPECT_FALSE(convertToFieldType(QVariant(), FieldType::Date).isValid());
  EXPECT_THROW(convertToFieldType(QStringLiteral("ontem"), FieldType::Date), AppError);
}
