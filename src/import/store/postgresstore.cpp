// PostgreSQL: rows go out as binary COPYs; the pairs' trigger keeps them on every change of a box,
// and stands aside for a change that moves none; a digest is locked for its transaction.

#include <libpq-fe.h>

#include <QDate>
#include <QLocale>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "import/store/backends.h"
#include "platform/dataset/database.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/field.h"
#include "platform/dataset/decimal.h"
#include "platform/dataset/nativehandle.h"
#include "platform/dataset/sql.h"

namespace pi::import {

namespace {

// A file's text up to this size goes in its row's INSERT; a larger one's row is a one-row copy.
constexpr qsizetype kTextoNaLinha = 256 * 1024;

// One COPY in PostgreSQL's binary form on the driver's connection. A value goes out as its
// bytes: a whole file's text is neither escaped here nor unescaped by the server, and a long
// one is sent a piece at a time from the caller's own bytes, never copied whole.
class BinaryCopy {
 public:
  BinaryCopy(PGconn* conn, const QString& table, const QStringList& columns) : conn_(conn) {
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN (FORMAT binary)")
                               .arg(table, columns.join(QStringLiteral(", ")))
                               .toUtf8();
    PGresult* r = PQexec(conn_, sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
    const QString code = ok ? QString() : QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
    PQclear(r);
    if (!ok) throw DbError::fromEngine(QString::fromUtf8(PQerrorMessage(conn_)).trimmed(), code);
    copying_ = true;
    buffer_.reserve(kPiece + 64 * 1024);
    // Signature, flags, no header extension.
    buffer_.append("PGCOPY\n\377\r\n\0", 11);
    int32(0);
    int32(0);
  }
  ~BinaryCopy() {
    // A copy left unfinished (a failure of the caller) is abandoned; the caller rolls back.
    if (copying_) {
      PQputCopyEnd(conn_, "abandonada");
      drain();
    }
  }
  BinaryCopy(const BinaryCopy&) = delete;
  BinaryCopy& operator=(const BinaryCopy&) = delete;

  void row(qint16 fields) { int16(fields); }
  void int8(qint64 v) {
    int32(8);
    char b[8];
    qToBigEndian(v, b);
    buffer_.append(b, 8);
  }
  void null() { int32(-1); }
  // A date: days since 2000-01-01.
  void date(const QDate& d) {
    int32(4);
    int32(static_cast<qint32>(d.toJulianDay() - kJulian2000));
  }
  // A numeric of `digits` base-10000 groups (most significant first, none of them leading
  // zeros), `weight` the power of 10000 of the first, with `scale` decimals shown.
  void numeric(bool negative, const quint16* groups, int count, int weight, int scale) {
    int32(8 + 2 * count);
    int16(static_cast<qint16>(count));
    int16(static_cast<qint16>(count ? weight : 0));
    int16(static_cast<qint16>(negative && count ? 0x4000 : 0));
    int16(static_cast<qint16>(scale));
    for (int i = 0; i < count; ++i) int16(static_cast<qint16>(groups[i]));
  }
  // An exact number in thousandths, shown with the decimals its text form has ("53.5" one,
  // "22" none), as the same number bound as text would be stored.
  void numeric(qint64 milli, bool wholeOnly = false) {
    const bool negative = milli < 0;
    quint64 a = negative ? 0ULL - static_cast<quint64>(milli) : static_cast<quint64>(milli);
    unsigned frac = 0;
    if (!wholeOnly) {
      frac = static_cast<unsigned>(a % 1000);
      a /= 1000;
    }
    quint16 whole[5];
    int n = 0;
    for (; a; a /= 10000) whole[n++] = static_cast<quint16>(a % 10000);
    quint16 groups[6];
    int count = 0;
    for (int i = n - 1; i >= 0; --i) groups[count++] = whole[i];
    int scale = 0;
    if (frac) {
      groups[count++] = static_cast<quint16>(frac * 10);
      scale = frac % 100 == 0 ? 1 : frac % 10 == 0 ? 2 : 3;
    }
    numeric(negative, groups, count, n ? n - 1 : -1, scale);
  }
  // A number written as "[-]digits[.digits]"; false when `t` is not one.
  bool numeric(QStringView t) {
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
      negative = t.front() == u'-';
      t = t.sliced(1);
    }
    const qsizetype dot = t.indexOf(u'.');
    QStringView whole = dot < 0 ? t : t.first(dot), frac = dot < 0 ? QStringView() : t.sliced(dot + 1);
    const auto digits = [](QStringView d) {
      return std::all_of(d.begin(), d.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if ((whole.isEmpty() && frac.isEmpty()) || !digits(whole) || !digits(frac) || frac.size() > 1000) return false;
    while (!whole.isEmpty() && whole.front() == u'0') whole = whole.sliced(1);
    std::vector<quint16> groups;
    // The whole part from its last digit back, four at a time, then the decimals forward.
    for (qsizetype end = whole.size(); end > 0; end -= 4) {
      quint16 g = 0;
      for (qsizetype i = std::max<qsizetype>(0, end - 4); i < end; ++i) g = static_cast<quint16>(g * 10 + (whole[i].unicode() - '0'));
      groups.insert(groups.begin(), g);
    }
    const int weight = static_cast<int>(groups.size()) - 1;
    for (qsizetype from = 0; from < frac.size(); from += 4) {
      quint16 g = 0;
      for (qsizetype i = from; i < from + 4; ++i) g = static_cast<quint16>(g * 10 + (i < frac.size() ? frac[i].unicode() - '0' : 0));
      groups.push_back(g);
    }
    // Leading zero groups of a number below one shift its weight down.
    qsizetype lead = 0;
    while (lead < static_cast<qsizetype>(groups.size()) && groups[static_cast<size_t>(lead)] == 0) ++lead;
    while (!groups.empty() && groups.back() == 0) groups.pop_back();
    const int count = static_cast<int>(groups.size() - std::min(groups.size(), static_cast<size_t>(lead)));
    numeric(negative, groups.data() + lead, count, weight - static_cast<int>(lead), static_cast<int>(frac.size()));
    return true;
  }
  // A text's UTF-8 bytes (the server checks them as it checks any text).
  void text(const QByteArray& utf8) {
    int32(static_cast<qint32>(utf8.size()));
    if (utf8.size() < kPiece) {
      buffer_ += utf8;
      return;
    }
    flush();
    for (qsizetype from = 0; from < utf8.size(); from += kPiece)
      put(utf8.constData() + from, std::min(kPiece, utf8.size() - from));
  }
  void text(const QString& s) {
    if (s.isNull()) return null();
    // Plain ASCII (nearly every text of a file) written byte by byte.
    if (s.size() < kPiece && std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
      int32(static_cast<qint32>(s.size()));
      const qsizetype at = buffer_.size();
      buffer_.resize(at + s.size());
      char* o = buffer_.data() + at;
      for (const QChar c : s) *o++ = static_cast<char>(c.unicode());
      return;
    }
    text(s.toUtf8());
  }
  // The end of a row: what is held goes out once it is large enough.
  void endRow() {
    if (buffer_.size() >= kPiece) flush();
  }

  void finish() {
    int16(-1);
    flush();
    if (PQputCopyEnd(conn_, nullptr) != 1) fail();
    QString code;
    const QString error = drain(&code);
    if (!error.isEmpty()) throw DbError::fromEngine(error, code);
  }

 private:
  static constexpr qsizetype kPiece = 1 << 20;
  static constexpr qint64 kJulian2000 = 2451545;

  void int16(qint16 v) {
    char b[2];
    qToBigEndian(v, b);
    buffer_.append(b, 2);
  }
  void int32(qint32 v) {
    char b[4];
    qToBigEndian(v, b);
    buffer_.append(b, 4);
  }
  void put(const char* data, qsizetype n) {
    if (PQputCopyData(conn_, data, static_cast<int>(n)) != 1) fail();
  }
  void flush() {
    if (buffer_.isEmpty()) return;
    put(buffer_.constData(), buffer_.size());
    buffer_.clear();
  }
  // The results of the copy: the message of a failure (its SQLSTATE in `code`), empty when it
  // went through.
  QString drain(QString* code = nullptr) {
    QString error;
    while (PGresult* r = PQgetResult(conn_)) {
      if (PQresultStatus(r) != PGRES_COMMAND_OK && error.isEmpty()) {
        error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        if (error.isEmpty()) error = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        if (code) *code = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
      }
      PQclear(r);
    }
    copying_ = false;
    return error;
  }
  [[noreturn]] void fail() {
    // The server refused something already sent: end the copy to learn why.
    PQputCopyEnd(conn_, nullptr);
    QString code;
    const QString error = drain(&code);
    throw DbError::fromEngine(error.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : error, code);
  }

  PGconn* conn_;
  QByteArray buffer_;
  bool copying_ = false;
};

// How an item column is typed on the server, for its binary form.
enum class Tipo : quint8 { Texto, Data, Numero };

Tipo tipoDe(Coluna c) {
  switch (c) {
    case Coluna::NumeroCaixa:
    case Coluna::CodigoSif:
    case Coluna::Sexo:
    case Coluna::Dia:
    case Coluna::CnpjFornecedor: return Tipo::Texto;
    case Coluna::DataProducao:
    case Coluna::DataValidade:
    case Coluna::DataAbate: return Tipo::Data;
    default: return Tipo::Numero;
  }
}


// The item rows of a file as one binary copy: each value goes out in the form the server
// keeps it (a number's groups of digits, a date's day count), so the server parses no text;
// each is stored as the same value bound as text would be.
class PostgresItems final : public ItemWriter {
 public:
  PostgresItems(Database& db, qint64 idArquivo, const std::vector<Coluna>& colunas)
      : idArquivo_(idArquivo), colunas_(colunas), copy_(postgresHandle(db), QStringLiteral("VELTA_VEN.IMPORTACAO_PRODUTO_ITEM"), names(colunas)) {
    for (Coluna c : colunas_) tipos_.push_back(tipoDe(c));
  }

  void add(qint64 id, const QString& codigo, qint64 produto, const ItemRow& row) override {
    copy_.row(static_cast<qint16>(4 + colunas_.size()));
    copy_.int8(id);
    copy_.int8(idArquivo_);
    codigo.isEmpty() ? copy_.null() : copy_.text(codigo);
    copy_.int8(produto);
    for (size_t i = 0; i < colunas_.size(); ++i) value(tipos_[i], row[colunas_[i]]);
    copy_.endRow();
  }
  void finish() override { copy_.finish(); }

 private:
  static QStringList names(const std::vector<Coluna>& colunas) {
    QStringList n{QStringLiteral("ID_IMPORTACAO_PRODUTO_ITEM"), QStringLiteral("ID_IMPORTACAO_PRODUTO_ARQUIVO"),
                  QStringLiteral("CODIGO_PRODUTO_ARQUIVO"), QStringLiteral("SEQUENCIAL_PRODUTO")};
    for (Coluna c : colunas) n << nomeColuna(c);
    return n;
  }

  void value(Tipo tipo, const QVariant& v) {
    const int type = v.userType();
    if (!v.isValid() || v.isNull() || (type == QMetaType::QString && static_cast<const QString*>(v.constData())->isNull()) ||
        (type == QMetaType::QDate && !static_cast<const QDate*>(v.constData())->isValid()))
      return copy_.null();
    const bool decimal = type == qMetaTypeId<Decimal3>();
    switch (tipo) {
      case Tipo::Numero:
        if (decimal) return copy_.numeric(static_cast<const Decimal3*>(v.constData())->milli());
        if (isWholeNumberType(type)) return copy_.numeric(v.toLongLong(), true);
        if (type == QMetaType::Bool) return copy_.numeric(v.toBool() ? 1 : 0, true);
        if (type == QMetaType::Double || type == QMetaType::Float) {
          if (copy_.numeric(QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest))) return;
        } else if (copy_.numeric(v.toString().trimmed())) {
          return;
        }
        // What the server says of a number it cannot read.
        throw DbError::fromEngine(QStringLiteral("ERROR:  invalid input syntax for type numeric: \"%1\"").arg(v.toString()),
                                  QStringLiteral("22P02"));
      case Tipo::Data:
        if (type == QMetaType::QDate) return copy_.date(*static_cast<const QDate*>(v.constData()));
        if (type == QMetaType::QDateTime) return copy_.date(v.toDateTime().date());
        if (const QDate d = QDate::fromString(v.toString().trimmed().left(10), Qt::ISODate); d.isValid())
          return copy_.date(d);
        throw DbError::fromEngine(QStringLiteral("ERROR:  invalid input syntax for type date: \"%1\"").arg(v.toString()),
                                  QStringLiteral("22007"));
      case Tipo::Texto:
        if (type == QMetaType::QString) return copy_.text(*static_cast<const QString*>(v.constData()));
        if (type == QMetaType::QByteArray) return copy_.text(*static_cast<const QByteArray*>(v.constData()));
        if (decimal) return copy_.text(static_cast<const Decimal3*>(v.constData())->toString());
        if (type == QMetaType::QDate) return copy_.text(v.toDate().toString(Qt::ISODate));
        return copy_.text(v.toString());
    }
  }

  qint64 idArquivo_;
  const std::vector<Coluna>& colunas_;
  std::vector<Tipo> tipos_;
  BinaryCopy copy_;
};

class PostgresStore final : public ImportStore {
 public:
  explicit PostgresStore(Database& db) : ImportStore(db) {}

  void insertFile(const FileRow& row, const QByteArray& texto) override {
    if (texto.size() <= kTextoNaLinha) {
      insertFileRow(row, QString::fromUtf8(texto));
      return;
    }
    // One statement: when it was stored (for the question a second loading of the same file
    // asks), in the binary copy's form (microseconds since 2000), and the text's compression
    // for this transaction: lz4, where the server has it, takes a large file's text several
    // times faster than the default and gives it back as fast.
    Sql q(db_, QStringLiteral(
                   "SELECT CAST(EXTRACT(EPOCH FROM velta_sysdate() - TIMESTAMP '2000-01-01 00:00:00') AS bigint),\n"
                   "       (SELECT set_config('default_toast_compression', 'lz4', true) FROM pg_settings\n"
                   "         WHERE name = 'default_toast_compression' AND 'lz4' = ANY (enumvals))"));
    q.first();
    const qint64 inclusao = q.value(0).toLongLong() * 1000000;
    q.query().finish();
    QStringList columns{QStringLiteral("ID_IMPORTACAO_PRODUTO_ARQUIVO"), QStringLiteral("ID_IMPORTACAO_PRODUTO"),
                        QStringLiteral("NOME_ARQUIVO"), QStringLiteral("ARQUIVO"), QStringLiteral("SHA256_ARQUIVO"),
                        QStringLiteral("DATA_INCLUSAO")};
    if (!row.layout.isEmpty()) columns << QStringLiteral("LAYOUT");
    BinaryCopy copy(postgresHandle(db_), QStringLiteral("VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO"), columns);
    copy.row(static_cast<qint16>(columns.size()));
    copy.int8(row.id);
    copy.int8(row.lote);
    copy.text(row.nome);
    copy.text(texto);
    copy.text(row.sha256);
    copy.int8(inclusao);
    if (!row.layout.isEmpty()) copy.text(row.layout);
    copy.finish();
  }

  bool textFollowsItems(const QByteArray&) const override { return false; }
  void storeFileText(qint64, const QByteArray&) override {
    throw std::logic_error("the file's text is stored with its row");
  }

  std::unique_ptr<ItemWriter> writeItems(qint64 idArquivo, const std::vector<Coluna>& colunas, int) override {
    return std::make_unique<PostgresItems>(db_, idArquivo, colunas);
  }

  void deleteFile(qint64 idArquivo) override {
    for (const char* table : {"IMPORTACAO_PRODUTO_ITEM", "IMPORTACAO_PRODUTO_ARQUIVO"}) {
      Sql del(db_, QStringLiteral(
                       "DELETE FROM VELTA_VEN.%1 WHERE ID_IMPORTACAO_PRODUTO_ARQUIVO = :ID_IMPORTACAO_PRODUTO_ARQUIVO")
                       .arg(QLatin1String(table)));
      del.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO_ARQUIVO"), idArquivo).exec();
    }
  }

  // One statement sorts the batch's boxes; the batch's cursor is fetched a part at a time.
  std::vector<BoxQuery> boxQueries(qint64 idLote, const QString& columns) override {
    return {joinedBoxQuery(idLote, columns)};
  }

 protected:
  void movePairsByApplication(bool on) override {
    Sql::run(db_, QStringLiteral("SELECT set_config('velta.pares_documento', '%1', true)")
                      .arg(on ? QStringLiteral("aplicacao") : QString()));
  }
  bool pairTriggerOnEveryChange() const override { return true; }
  void lockDigest(const QString& sha256) override {
    Sql(db_, QStringLiteral("SELECT pg_advisory_xact_lock(4242003, CAST(:CHAVE AS INTEGER))"))
        .bind(QStringLiteral(":CHAVE"), static_cast<qint32>(sha256.left(8).toUInt(nullptr, 16)))
        .exec();
  }
  void createLinkTable() override {
    Sql::run(db_, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PI_VINCULO_RECEPCAO "
                                 "(ID_ITEM bigint PRIMARY KEY, ID_CONSISTENCIA bigint)"));
  }
  bool linkByIdRange() const override { return true; }
};

}  // namespace

std::unique_ptr<ImportStore> postgresImportStore(Database& db) { return std::make_unique<PostgresStore>(db); }

}  // namespace pi::import
