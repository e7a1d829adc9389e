/*
 * Holds the bulk insert to the result of an ordinary bound INSERT and checks how it fails. One
 * test writes the same rows both ways and compares what the database stored, the other adds a
 * duplicate key and then uses the connection again. The transaction belongs to the caller: a
 * BulkInsert is created after startTransaction, filled with add, closed with finish and destroyed
 * before the commit or rollback.
 */
#include <QDate>
#include <QDateTime>
#include <QSqlQuery>

#include "platform/dataset/bulkinsert.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/decimal.h"
#include "platform/dataset/sql.h"
#include "support/dbtest.h"

using namespace pi;
using pi::test::DbTest;

namespace {

class BulkInsertDb : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped()) return;
    // On PostgreSQL peso is held to three places while n keeps the scale it is given, so 22
    // written in place of 22.000 would show up in n.
    exec(QStringLiteral("CREATE TABLE velta_ven.pi_teste_bulk (id integer PRIMARY KEY, nome varchar(60), "
                        "peso numeric(15,3), n numeric, data date, momento timestamp(0), chave integer)"));
  }

  // Each column as the database holds it: its storage class and literal on SQLite, its
  // text on PostgreSQL.
  QStringList stored(qint64 id) {
    QStringList out;
    for (const char* c : {"nome", "peso", "n", "data", "momento", "chave"}) {
      const QString col = QLatin1String(c);
      // A null must not look like an empty text: PostgreSQL gets the marker '<null>', and SQLite's
      // quote gives NULL against ''. The first arg fills both %1 places of the SQLite text.
      out << scalar(isPostgres() ? QStringLiteral("SELECT COALESCE(%1::text, '<null>') FROM velta_ven.pi_teste_bulk "
                                                  "WHERE id = %2")
                                       .arg(col)
                                       .arg(id)
                                 : QStringLiteral("SELECT typeof(%1) || ':' || quote(%1) FROM velta_ven.pi_teste_bulk "
                                                  "WHERE id = %2")
                                       .arg(col)
                                       .arg(id))
                 .toString();
    }
    return out;
  }
};

// The bulk path stores every kind of value exactly as a bound INSERT of it does: nulls of
// each kind, empty and escaped texts, exact decimals, dates.
TEST_P(BulkInsertDb, StoresWhatABoundInsertStores) {
  // A null that still carries a type, unlike QVariant(), which has none; a binding can treat the
  // two differently.
  const QVariant nullDouble(QMetaType::fromType<double>());
  // Values follow the column list without the ID. QString() is a null text and QStringLiteral("")
  // an empty one, so both appear.
  const std::vector<std::vector<QVariant>> rows = {
      {QStringLiteral("CAIXA 1"), QVariant::fromValue(Decimal3::fromMilli(53500)), QVariant::fromValue(Decimal3::fromMilli(22000)),
       QDate(2024, 2, 1), QDateTime(QDate(2024, 3, 14), QTime(10, 15)), qint64(7)},
      {QString(), QVariant::fromValue(Decimal3::fromMilli(-642)), nullDouble, QDate(), QDateTime(), QVariant()},
      {QStringLiteral(""), QVariant(), qint64(12345678901LL), QVariant(), QVariant(), 0},
      {QStringLiteral("tab\there, line\nbreak, back\\slash, r\r, ção"), QVariant::fromValue(Decimal3::fromMilli(1)),
       QVariant::fromValue(Decimal3::fromMilli(-1000)), QDate(1899, 12, 30), QStringLiteral("1899-12-30 00:00:00"),
       qint64(-5)},
      {QStringLiteral("x"), QVariant::fromValue(Decimal3::fromMilli(50)), QVariant::fromValue(Decimal3::fromMilli(-120)),
       QVariant(), QVariant(), qint64(-2147483647)},
  };
  const QStringList columns{QStringLiteral("ID"),   QStringLiteral("NOME"),    QStringLiteral("PESO"), QStringLiteral("N"),
                            QStringLiteral("DATA"), QStringLiteral("MOMENTO"), QStringLiteral("CHAVE")};
  db().startTransaction();
  Sql insert(db(), QStringLiteral("INSERT INTO velta_ven.pi_teste_bulk (id, nome, peso, n, data, momento, chave) "
                                  "VALUES (:ID, :NOME, :PESO, :N, :DATA, :MOMENTO, :CHAVE)"));
  for (size_t r = 0; r < rows.size(); ++r) {
    insert.bind(QStringLiteral("ID"), qint64(r + 1));
    // columns[0] is ID, so value c belongs to columns[c + 1].
    for (int c = 0; c < 6; ++c) insert.bind(columns[c + 1], rows[r][size_t(c)]);
    insert.exec();
  }
  {
    BulkInsert bulk(db(), QStringLiteral("velta_ven.pi_teste_bulk"), columns);
    for (size_t r = 0; r < rows.size(); ++r) {
      // The bulk copy of row r gets id r + 101 against r + 1 for the bound one, so the pairs are 1
      // and 101 up to 5 and 105.
      std::vector<QVariant> v{qint64(r + 101)};
      v.insert(v.end(), rows[r].begin(), rows[r].end());
      bulk.add(v.data());
    }
    // Rows may reach the database as late as this call, so it has to come before the commit.
    bulk.finish();
  }
  db().commit();
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(stored(qint64(r + 101)), stored(qint64(r + 1)));
  }
  // Comparing the two paths would miss a mistake they share, so the text with tab, line break and
  // backslash, rows[3] under id 104, is also held against its source.
  EXPECT_EQ(scalar(QStringLiteral("SELECT nome FROM velta_ven.pi_teste_bulk WHERE id = 104")).toString(),
            rows[3][0].toString());
}

// A row the database refuses fails with its own message, at the latest when the rows are
// finished, and the caller's rollback leaves nothing; the connection goes on working.
TEST_P(BulkInsertDb, ARefusedRowFailsWithTheDatabaseMessage) {
  // Inserted before the transaction starts, so it survives the rollback; it collides with the
  // third of the five rows below.
  exec(QStringLiteral("INSERT INTO velta_ven.pi_teste_bulk (id) VALUES (3)"));
  db().startTransaction();
  QString message;
  // The refusal may come out of add or finish, so both stand inside the try. Unwinding destroys
  // the BulkInsert before the rollback.
  try {
    BulkInsert bulk(db(), QStringLiteral("velta_ven.pi_teste_bulk"), {QStringLiteral("ID"), QStringLiteral("NOME")});
    for (qint64 id = 1; id <= 5; ++id) {
      const QVariant v[] = {id, QStringLiteral("X")};
      bulk.add(v);
    }
    bulk.finish();
  } catch (const DbError& e) {
    message = e.message();
  }
  db().rollback();
  EXPECT_FALSE(message.isEmpty());
  EXPECT_TRUE(message.contains(isPostgres() ? QStringLiteral("duplicate key") : QStringLiteral("UNIQUE")))
      << message.toStdString();
  EXPECT_EQ(count(QStringLiteral("velta_ven.pi_teste_bulk")), 1);
  db().startTransaction();
  {
    BulkInsert bulk(db(), QStringLiteral("velta_ven.pi_teste_bulk"), {QStringLiteral("ID")});
    const QVariant v[] = {qint64(4)};
    bulk.add(v);
    bulk.finish();
  }
  db().commit();
  EXPECT_EQ(count(QStringLiteral("velta_ven.pi_teste_bulk")), 2);
}

PI_DB_TEST_SUITE(BulkInsertDb);

}  // namespace
