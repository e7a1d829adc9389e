/*
 * Runs the dataset layer against a real database, from typed reads and parameters to cached
 * updates, transactions and windowed reading. Each test starts from a fixture table of three rows,
 * declares a Query over it and, where it edits, attaches an UpdateSql holding the insert, modify
 * and delete statements. With cached updates, posted changes wait in memory until applyUpdates()
 * sends them inside a transaction; commitUpdates() follows the database commit and clears the
 * pending list. Results are mostly checked by separate statements or a reopened query, so that
 * rows still held in memory cannot pass for stored ones.
 */
#include <QSignalSpy>
#include <QSqlQuery>

#include "platform/dataset/datasetmodel.h"
#include "platform/dataset/datasource.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/query.h"
#include "platform/dataset/transaction.h"
#include "support/dbtest.h"

using namespace pi;
using pi::test::DbTest;

namespace {

// A table of its own with one column of every kind the fields read back.
class QueryDb : public DbTest {
 protected:
  // The base SetUp() may skip the test, but a skip there returns only from the base function.
  // Without the IsSkipped() check the statements below would still run.
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped()) return;
    exec(QStringLiteral("CREATE TABLE velta_ven.pi_teste_ds (id integer PRIMARY KEY, nome varchar(40), "
                        "peso numeric(15,3), fator double precision, data date, momento timestamp, memo text, foto %1)")
             .arg(isPostgres() ? QStringLiteral("bytea") : QStringLiteral("blob")));
    // Row 3 leaves everything but id and name null, which the null checks and the parameter test
    // rely on. Other tests count from these three rows, so adding one here changes their totals.
    exec(QStringLiteral("INSERT INTO velta_ven.pi_teste_ds (id, nome, peso, fator, data, momento) VALUES "
                        "(1, 'UM', 53.5, 0.25, '2024-01-31', '2024-01-31 10:11:12'), "
                        "(2, 'DOIS', 0.642, 1.5, '2024-02-01', '2024-02-01 00:00:00'), "
                        "(3, 'TRES', NULL, NULL, NULL, NULL)"));
  }

  // The list-and-edit shape of a screen: a joined column the update statements never name.
  void declare(Query& q) {
    // APELIDO is computed by the SELECT and is no column of the table, so it can be read but has
    // nowhere to be stored.
    q.setSql(QStringList{QStringLiteral("SELECT T.ID, T.NOME, T.PESO, T.FATOR, T.DATA, T.MOMENTO, T.MEMO, T.FOTO,"),
                         QStringLiteral("       T.NOME || '*' AS APELIDO"),
                         QStringLiteral("  FROM velta_ven.pi_teste_ds T"),
                         QStringLiteral("/* Clausula WHERE */"),
                         QStringLiteral("/* Clausula ORDER BY */"),
                         QStringLiteral("ORDER BY T.ID")});
    q.addField(QStringLiteral("ID"), FieldType::Integer);
    q.addField(QStringLiteral("NOME"), FieldType::String, 40);
    q.addField(QStringLiteral("PESO"), FieldType::Decimal).setDisplayFormat(QStringLiteral("#,##0.000"));
    q.addField(QStringLiteral("FATOR"), FieldType::Float);
    q.addField(QStringLiteral("DATA"), FieldType::Date);
    q.addField(QStringLiteral("MOMENTO"), FieldType::DateTime);
    q.addField(QStringLiteral("MEMO"), FieldType::Clob);
    q.addField(QStringLiteral("FOTO"), FieldType::Blob);
    q.addField(QStringLiteral("APELIDO"), FieldType::String);
  }

  // The modify statement sets id from :ID but finds the row by :OLD_ID, the key before editing;
  // using :ID in the WHERE would miss a row whose key was changed. The query is given the address
  // of u, so the caller keeps u in scope while it posts or applies. Cached mode is switched on
  // here, and a test that wants direct posting turns it off afterwards.
  void withUpdates(Query& q, UpdateSql& u) {
    u.insertSql = {QStringLiteral("INSERT INTO velta_ven.pi_teste_ds (id, nome, peso, fator, data, momento, memo, foto)"),
                   QStringLiteral("VALUES (:ID, :NOME, :PESO, :FATOR, :DATA, :MOMENTO, :MEMO, :FOTO)")};
    u.modifySql = {QStringLiteral("UPDATE velta_ven.pi_teste_ds SET id = :ID, nome = :NOME, peso = :PESO, fator = :FATOR,"),
                   QStringLiteral(" data = :DATA, momento = :MOMENTO, memo = :MEMO, foto = :FOTO WHERE id = :OLD_ID")};
    u.deleteSql = {QStringLiteral("DELETE FROM velta_ven.pi_teste_ds WHERE id = :OLD_ID")};
    q.setCachedUpdates(true);
    q.setUpdateObject(&u);
  }

  QString nameOf(int id) {
    return scalar(QStringLiteral("SELECT nome FROM velta_ven.pi_teste_ds WHERE id = %1").arg(id)).toString();
  }
};

}  // namespace

TEST_P(QueryDb, TypedFieldsReadBackTheSameOnBothBackends) {
  // The database name is written in another letter case here than in the ExecSql test, and both
  // must open.
  Query q(nullptr, QStringLiteral("data_BASE"));
  declare(q);
  q.open();
  ASSERT_EQ(q.recordCount(), 3);
  // Types are checked as well as values: an integer must arrive as LongLong and a date as QDate
  // whatever the driver returned, since SQLite has no date type of its own.
  EXPECT_EQ(q[QStringLiteral("ID")].value().userType(), QMetaType::LongLong);
  EXPECT_EQ(q[QStringLiteral("PESO")].asDecimal(), Decimal3::fromMilli(53500));
  EXPECT_EQ(q[QStringLiteral("PESO")].displayText(), QStringLiteral("53,500"));
  EXPECT_DOUBLE_EQ(q[QStringLiteral("FATOR")].asFloat(), 0.25);
  EXPECT_EQ(q[QStringLiteral("DATA")].value().userType(), QMetaType::QDate);
  EXPECT_EQ(q[QStringLiteral("DATA")].asDate(), QDate(2024, 1, 31));
  EXPECT_EQ(q[QStringLiteral("MOMENTO")].asDateTime(), QDateTime(QDate(2024, 1, 31), QTime(10, 11, 12)));
  EXPECT_EQ(q[QStringLiteral("APELIDO")].asString(), QStringLiteral("UM*"));
  q.next();
  EXPECT_EQ(q[QStringLiteral("PESO")].asDecimal(), Decimal3::fromMilli(642));
  q.next();
  EXPECT_TRUE(q[QStringLiteral("PESO")].isNull());
  EXPECT_TRUE(q[QStringLiteral("DATA")].isNull());
  // The column name as the backend gives it, for a quoted ordering.
  EXPECT_EQ(q[QStringLiteral("NOME")].columnName().toUpper(), QStringLiteral("NOME"));
}

TEST_P(QueryDb, TypedParametersAndStatementEditsKeepTheirValues) {
  Query q;
  q.setSql(QStringLiteral("SELECT id FROM velta_ven.pi_teste_ds WHERE data >= :DESDE AND peso > :PESO\nORDER BY id"));
  // The statement names :DESDE, so this lookup in lower case shows that parameter names ignore
  // case.
  q.param(QStringLiteral("desde")).setAsDate(QDate(2024, 1, 1));
  q.param(QStringLiteral("PESO")).setAsFloat(1.0);
  q.open();
  // Just row 1 passes: row 2 weighs 0.642, not above 1.0, and the nulls of row 3 meet neither
  // condition.
  EXPECT_EQ(q.recordCount(), 1);
  // Rewriting a line closes the query; values of parameters still named survive.
  q.setSqlLine(1, QStringLiteral("ORDER BY id DESC"));
  EXPECT_FALSE(q.isActive());
  // Lowering the limit to 0.5 lets in rows 1 and 2. DESDE is not set again, so finding two rows
  // proves its value outlived the rewritten line, and id 2 coming first proves the new ordering
  // was used.
  q.param(QStringLiteral("PESO")).setAsDecimal(Decimal3::fromMilli(500));
  q.open();
  ASSERT_EQ(q.recordCount(), 2);
  EXPECT_EQ(q.field(0).asInteger(), 2);
  EXPECT_THROW(q.param(QStringLiteral("NAO_EXISTE")), DbError);
  // A parameter never given a value is null, so the condition holds for no row.
  Query empty;
  empty.setSql(QStringLiteral("SELECT id FROM velta_ven.pi_teste_ds WHERE (:P = 1 AND id = 1)"));
  empty.open();
  EXPECT_TRUE(empty.isEmpty());
}

// Makes one change of each kind before anything is sent: row 1 gets key 10, row 2 is deleted and
// row 4 is added. After applying, the query is reopened and the values are read back from the
// database.
TEST_P(QueryDb, CachedUpdatesApplyInsertModifyDeleteWithOldValues) {
  Query q;
  UpdateSql u;
  declare(q);
  withUpdates(q, u);
  q.open();
  q.edit();
  q[QStringLiteral("ID")].setAsInteger(10);  // key change: the update finds the row by :OLD_ID
  q[QStringLiteral("NOME")].setAsString(QStringLiteral("DEZ"));
  // No update statement names this field, so the text lives in memory only; after the reopen it is
  // computed again as DEZ*.
  q[QStringLiteral("APELIDO")].setAsString(QStringLiteral("só na memória"));
  q.post();
  // Positions count from zero, so this is the second row, id 2.
  q.moveTo(1);
  q.deleteRecord();
  q.append();
  q[QStringLiteral("ID")].setAsInteger(4);
  q[QStringLiteral("NOME")].setAsString(QStringLiteral("QUATRO"));
  q[QStringLiteral("PESO")].setAsDecimal(Decimal3::fromMilli(642));
  q[QStringLiteral("DATA")].setAsDate(QDate(2024, 12, 31));
  q[QStringLiteral("MOMENTO")].setAsDateTime(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)));
  q[QStringLiteral("MEMO")].setAsString(QString(5000, QLatin1Char('x')));
  // The length is given because the first byte is zero; read as a C string the data would be
  // empty.
  q[QStringLiteral("FOTO")].setAsBytes(QByteArray("\x00\x01\xff", 3));
  q.post();
  EXPECT_EQ(nameOf(1), QStringLiteral("UM"));  // nothing sent yet
  db().startTransaction();
  // commitUpdates() comes after the database commit on purpose. Clearing the pending changes
  // earlier would lose them if the commit failed.
  q.applyUpdates();
  db().commit();
  q.commitUpdates();
  EXPECT_FALSE(q.updatesPending());
  EXPECT_EQ(nameOf(10), QStringLiteral("DEZ"));
  EXPECT_EQ(count(QStringLiteral("SELECT id FROM velta_ven.pi_teste_ds WHERE id IN (1, 2)")), 0);
  // Reopening drops the rows held in memory, so the checks below see what the database stored.
  q.close();
  q.open();
  ASSERT_TRUE(q.locate(QStringLiteral("ID"), 4));
  EXPECT_EQ(q[QStringLiteral("PESO")].asDecimal(), Decimal3::fromMilli(642));
  EXPECT_EQ(q[QStringLiteral("DATA")].asDate(), QDate(2024, 12, 31));
  EXPECT_EQ(q[QStringLiteral("MOMENTO")].asDateTime(), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)));
  EXPECT_EQ(q[QStringLiteral("MEMO")].asString().size(), 5000);
  EXPECT_EQ(q[QStringLiteral("FOTO")].asBytes(), QByteArray("\x00\x01\xff", 3));
  ASSERT_TRUE(q.locate(QStringLiteral("ID"), 10));
  EXPECT_EQ(q[QStringLiteral("APELIDO")].asString(), QStringLiteral("DEZ*"));
}

// The new row takes key 1, which exists, so the insert is refused. The rollback ends the failed
// transaction, which PostgreSQL would otherwise keep refusing statements in, while the query still
// holds its change for a second try.
TEST_P(QueryDb, AFailedApplyKeepsThePendingChangesForAnotherTry) {
  Query q;
  UpdateSql u;
  declare(q);
  withUpdates(q, u);
  q.open();
  q.append();
  q[QStringLiteral("ID")].setAsInteger(1);  // duplicate key
  q.post();
  db().startTransaction();
  EXPECT_THROW(q.applyUpdates(), DbError);
  db().rollback();
  EXPECT_TRUE(q.updatesPending());
  // The cursor is still on the unsent new row. Editing it must keep it an insert, now with key 5:
  // an UPDATE would find no such row, and the final count would stay at 3 instead of 4.
  q.edit();
  q[QStringLiteral("ID")].setAsInteger(5);
  q.post();
  db().startTransaction();
  q.applyUpdates();
  db().commit();
  q.commitUpdates();
  EXPECT_EQ(count(QStringLiteral("velta_ven.pi_teste_ds")), 4);
}

// The first Transaction on a connection starts it and owns its end; one created while it is open
// joins it and decides nothing. The first half lets the owner go without a commit, the second half
// commits.
TEST_P(QueryDb, OnlyTheOutermostTransactionHoldCommitsOrRollsBack) {
  auto insert = [&](int id) { exec(QStringLiteral("INSERT INTO velta_ven.pi_teste_ds (id, nome) VALUES (%1, 'N')").arg(id)); };
  {
    Transaction outer(db());
    insert(10);
    {
      Transaction joined(db());
      EXPECT_FALSE(joined.started());
      insert(11);
      joined.commit();  // inert: the owner decides
      EXPECT_TRUE(db().inTransaction());
    }
    {
      Transaction joined(db());
      insert(12);
    }  // a joined scope left without a commit ends nothing
    EXPECT_TRUE(db().inTransaction());
    insert(13);  // still inside the one transaction
  }  // the owner goes uncommitted: everything is rolled back
  EXPECT_FALSE(db().inTransaction());
  // Rows 10 to 13 are gone, including 11, whose joined scope did call commit().
  EXPECT_EQ(count(QStringLiteral("velta_ven.pi_teste_ds")), 3);
  {
    Transaction outer(db());
    EXPECT_TRUE(outer.started());
    {
      Transaction joined(db());
      // This scope ends without a commit, yet row 14 is kept because the owner commits later: 3 +
      // 2 = 5 rows.
      insert(14);
    }
    insert(15);
    outer.commit();
  }
  EXPECT_FALSE(db().inTransaction());
  EXPECT_EQ(count(QStringLiteral("velta_ven.pi_teste_ds")), 5);
}

// Direct mode: each post() or deleteRecord() sends its statement immediately, with no
// applyUpdates() and no transaction opened by the test.
TEST_P(QueryDb, WithoutCachedUpdatesAPostIsSentAtOnceAndARefusalKeepsEditing) {
  Query q;
  UpdateSql u;
  declare(q);
  withUpdates(q, u);
  q.setCachedUpdates(false);
  q.open();
  q.edit();
  q[QStringLiteral("NOME")].setAsString(QStringLiteral("UNO"));
  q.post();
  EXPECT_EQ(nameOf(1), QStringLiteral("UNO"));
  q.edit();
  // Key 2 belongs to another row, so the database refuses the post. The record stays in Edit with
  // the user's input, to be corrected or cancelled.
  q[QStringLiteral("ID")].setAsInteger(2);
  EXPECT_THROW(q.post(), DbError);
  EXPECT_EQ(q.state(), DataSet::State::Edit);
  q.cancel();
  // After the cancel the cursor is on row 1 again with its stored key, so the delete reaches the
  // table and leaves 2 rows.
  q.deleteRecord();
  EXPECT_EQ(count(QStringLiteral("velta_ven.pi_teste_ds")), 2);
}

// A statement holding nothing but a comment counts as nothing to send, and applying it is no
// error. The deleted row leaves the query, which shows 2, while the table keeps 3.
TEST_P(QueryDb, CommentOnlyUpdateStatementsKeepChangesInMemory) {
  Query q;
  UpdateSql u;
  declare(q);
  u.insertSql = {QStringLiteral("/* inserido para permitir inserir */")};
  u.modifySql = {QStringLiteral("/* inserido para permitir alterar */")};
  u.deleteSql = {QStringLiteral("/* inserido para permitir excluir */")};
  q.setCachedUpdates(true);
  q.setUpdateObject(&u);
  q.open();
  q.deleteRecord();
  q.applyUpdates();
  q.commitUpdates();
  EXPECT_EQ(count(QStringLiteral("velta_ven.pi_teste_ds")), 3);
  EXPECT_EQ(q.recordCount(), 2);
}

TEST_P(QueryDb, ExecSqlAndDatabaseErrors) {
  Query q(nullptr, QStringLiteral("Data_base"));
  q.setSql(QStringLiteral("UPDATE velta_ven.pi_teste_ds SET nome = :NOME WHERE id = :ID"));
  // The value is bound and not pasted into the SQL, so its apostrophe needs no doubling.
  q.param(QStringLiteral("NOME")).setAsString(QStringLiteral("O'Brien"));
  // A floating-point value must still match the integer key; execSQL() returns the number of rows
  // changed, here 1.
  q.param(QStringLiteral("ID")).setAsFloat(3);
  EXPECT_EQ(q.execSQL(), 1);
  EXPECT_EQ(nameOf(3), QStringLiteral("O'Brien"));
  Query bad;
  bad.setSql(QStringLiteral("SELECT nada FROM velta_ven.pi_teste_ds"));
  EXPECT_THROW(bad.open(), DbError);
  EXPECT_FALSE(bad.isActive());
  // An unknown database name is accepted at construction and reported only when the query opens.
  Query lost(nullptr, QStringLiteral("Outra_Base"));
  lost.setSql(QStringLiteral("SELECT 1 FROM dual"));
  EXPECT_THROW(lost.open(), DbError);
  // A declared field the statement does not give is an error, not a silent null.
  Query missing;
  missing.setSql(QStringLiteral("SELECT id FROM velta_ven.pi_teste_ds"));
  missing.addField(QStringLiteral("NOME"), FieldType::String);
  EXPECT_THROW(missing.open(), DbError);
}

// A windowed query counts its rows at open and reads a row's page when it is looked at: a
// model shows every row at once, the last one included, and walking the rows, last(),
// locate() and bookmarks see every stored row in order. Its rows are not edited.
TEST_P(QueryDb, WindowedQueryReadsThePagesLookedAt) {
  // Adds ids 4 to 1203, which with the fixture's three makes 1203 rows without a gap. The row at
  // position r therefore has id r + 1, and the checks below are built on that.
  exec(QStringLiteral("INSERT INTO velta_ven.pi_teste_ds (id, nome) WITH RECURSIVE s(i) AS "
                      "(SELECT 4 UNION ALL SELECT i + 1 FROM s WHERE i < 1203) SELECT i, 'N' FROM s"));
  Query q;
  // A page can be reached in two ways: by the last key already read, through :PAGE_AFTER, or by
  // skipping rows through :PAGE_SKIP. A null :PAGE_AFTER becomes -1, below every id here, so
  // reading starts at the first row. The ordering must be on the same unique column as the
  // comparison, or pages would repeat or miss rows.
  q.setSql(QStringList{QStringLiteral("SELECT T.ID, T.NOME FROM velta_ven.pi_teste_ds T"),
                       QStringLiteral(" WHERE T.ID > COALESCE(CAST(:PAGE_AFTER AS BIGINT), -1)"),
                       QStringLiteral(" ORDER BY T.ID LIMIT CAST(:PAGE_ROWS AS INTEGER) OFFSET CAST(:PAGE_SKIP AS INTEGER)")});
  q.addField(QStringLiteral("ID"), FieldType::Integer);
  q.addField(QStringLiteral("NOME"), FieldType::String, 40);
  // Pages of 100 rows keyed by ID. The count statement has to cover the same rows as the SELECT,
  // since it supplies the record count before the pages are read.
  q.setWindow(100, QStringLiteral("ID"), QStringLiteral("SELECT COUNT(*) FROM velta_ven.pi_teste_ds"));
  q.open();
  EXPECT_TRUE(q.isWindowed());
  EXPECT_EQ(q.recordCount(), 1203);

  DataSource source(nullptr, &q);
  DataSetModel model(&source);
  EXPECT_EQ(model.rowCount(), 1203);
  // The rows are asked for out of order, last, middle, first, so that each is fetched by its
  // position and not by reading on from the one before.
  EXPECT_EQ(model.data(model.index(1202, 0)).toString(), QStringLiteral("1203"));
  EXPECT_EQ(model.data(model.index(650, 0)).toString(), QStringLiteral("651"));
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("1"));

  q.last();
  EXPECT_EQ(q.recNo(), 1202);
  EXPECT_EQ(q.field(QStringLiteral("ID")).asInteger(), 1203);
  qint64 expected = 1;
  int rows = 0;
  // Walks forward over all pages; a row repeated or lost at a page boundary breaks the run of ids
  // at once.
  for (q.first(); !q.eof(); q.next(), ++rows) ASSERT_EQ(q.field(QStringLiteral("ID")).asInteger(), expected++);
  EXPECT_EQ(rows, 1203);
  // Backwards, every page read anew by skipping to it.
  for (int r = 1202; r >= 0; r -= 97) ASSERT_EQ(q.valueAt(r, 0).toLongLong(), r + 1);

  EXPECT_TRUE(q.locate(QStringLiteral("ID"), 1100));
  // recNo() counts from zero, so id 1100 sits at 1099.
  EXPECT_EQ(q.recNo(), 1099);
  const DataSet::Bookmark mark = q.bookmark();
  q.first();
  q.gotoBookmark(mark);
  EXPECT_EQ(q.field(QStringLiteral("ID")).asInteger(), 1100);
  // The refusal comes as an AppError, and the count afterwards shows that no row was added or
  // removed.
  EXPECT_THROW(q.edit(), AppError);
  EXPECT_THROW(q.append(), AppError);
  EXPECT_THROW(q.deleteRecord(), AppError);
  EXPECT_EQ(q.recordCount(), 1203);

  // Unwindowed, a statement reads every row at open.
  Query all;
  all.setSql(QStringLiteral("SELECT T.ID FROM velta_ven.pi_teste_ds T ORDER BY T.ID"));
  all.open();
  EXPECT_FALSE(all.isWindowed());
  EXPECT_EQ(all.recordCount(), 1203);
}

// TEST_P bodies run only once their suite is instantiated with parameters, which this line does
// for the fixture.
PI_DB_TEST_SUITE(QueryDb);
