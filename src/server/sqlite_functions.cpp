/*
 * Gives an SQLite connection the functions that the ERP's statements call on the server, written
 * as SQLite callbacks. Registration hands the callbacks one shared session state, which holds the
 * user and the current company and lives as long as the connection. Callbacks that need a table
 * read it through lookup() on the same connection, and pass a failed read on to the calling
 * statement through failWith(). Registration has to come before the first statement that uses one
 * of the functions.
 */
#include "server/sqlite_functions.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QVariant>

#include "server/connection.h"

namespace pi::server {

namespace {
// A count and not a flag, so that when a nested scope ends the outer one still holds. Being per
// thread, it does not mark statements that another thread runs meanwhile.
thread_local int serverFunctionDepth = 0;
}  // namespace

ServerFunctionScope::ServerFunctionScope() { ++serverFunctionDepth; }
ServerFunctionScope::~ServerFunctionScope() { --serverFunctionDepth; }
bool insideServerFunction() { return serverFunctionDepth > 0; }

namespace {

// empresaSet tells "no company chosen" apart from a company numbered 0.
struct SessionState {
  QByteArray user;
  sqlite3_int64 empresa = 0;
  bool empresaSet = false;
};

SessionState* state(sqlite3_context* ctx) { return static_cast<SessionState*>(sqlite3_user_data(ctx)); }

// The text is fetched before its length, because sqlite3_value_bytes() then counts the bytes of
// that UTF-8 form. SQL NULL gives a null QString.
QString argText(sqlite3_value* v) {
  const unsigned char* t = sqlite3_value_text(v);
  return t ? QString::fromUtf8(reinterpret_cast<const char*>(t), sqlite3_value_bytes(v)) : QString();
}

// SQLITE_TRANSIENT makes SQLite take its own copy, needed because the byte array dies on return.
void resultText(sqlite3_context* ctx, const QString& s) {
  const QByteArray b = s.toUtf8();
  sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

// One read on the same connection from inside a function: the first column of the first
// row (null when there is none), or the engine's failure.
struct Lookup {
  // Stays invalid both when there is no row and when the column is NULL, so callers cannot tell
  // the two apart.
  QVariant value;
  int rc = SQLITE_OK;
  QByteArray error;
  bool failed() const { return rc != SQLITE_OK; }
};

Lookup lookup(sqlite3* db, const char* sql, const QVariantList& args) {
  // Lives until the function returns, so the prepare, the step and the finalize all count as
  // inside.
  const ServerFunctionScope inside;
  Lookup out;
  sqlite3_stmt* st = nullptr;
  if ((out.rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr)) != SQLITE_OK) {
    out.error = sqlite3_errmsg(db);
    return out;
  }
  for (int i = 0; i < args.size(); ++i) {
    const QVariant& a = args[i];
    // Integers are bound as integers and other values as text; args[0] becomes ?1, as SQLite
    // numbers parameters from 1.
    if (a.typeId() == QMetaType::LongLong || a.typeId() == QMetaType::Int)
      sqlite3_bind_int64(st, i + 1, a.toLongLong());
    else {
      const QByteArray b = a.toString().toUtf8();
      sqlite3_bind_text(st, i + 1, b.constData(), b.size(), SQLITE_TRANSIENT);
    }
  }
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    switch (sqlite3_column_type(st, 0)) {
      case SQLITE_INTEGER: out.value = QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, 0))); break;
      case SQLITE_FLOAT: out.value = sqlite3_column_double(st, 0); break;
      case SQLITE_NULL: break;
      default: out.value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))); break;
    }
  } else if (rc != SQLITE_DONE) {
    out.rc = rc;
    // Copied before the finalize, since a later call on the connection may replace the engine's
    // message.
    out.error = sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  return out;
}

// A lookup that could not read (another workstation's lock, above all) fails the calling
// statement with the engine's own code: never an answer made up from a missing row.
bool failWith(sqlite3_context* ctx, const Lookup& l) {
  // True means the error is already set as the function's result, and the caller must return
  // without setting another.
  if (!l.failed()) return false;
  sqlite3_result_error(ctx, l.error.constData(), l.error.size());
  // Must follow sqlite3_result_error(), which resets the code to SQLITE_ERROR.
  sqlite3_result_error_code(ctx, l.rc);
  return true;
}

// Local time shifted by the stored number of seconds: 3600 runs an hour ahead, and a missing or
// non-numeric value shifts nothing. On false the error is already reported and *now is untouched.
bool serverNow(sqlite3_context* ctx, QDateTime* now) {
  const Lookup offset = lookup(sqlite3_context_db_handle(ctx),
                               "SELECT valor FROM velta.parametro_servidor WHERE nome = 'CLOCK_OFFSET_SECONDS'", {});
  if (failWith(ctx, offset)) return false;
  *now = QDateTime::currentDateTime().addSecs(offset.value.toString().trimmed().toLongLong());
  return true;
}

// Answers 1 or 0, with 0 for a NULL company. The number is read as a double and cut to an integer,
// so 2, 2.0 and '2' look up the same company.
void fnPermissaoEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_int(ctx, 0);
  const Lookup hit = lookup(sqlite3_context_db_handle(ctx),
                            "SELECT 1 FROM velta.usuario_empresa WHERE upper(usuario) = upper(?1) AND codigo_empresa = ?2",
                            {QString::fromUtf8(state(ctx)->user), static_cast<qlonglong>(sqlite3_value_double(argv[0]))});
  if (failWith(ctx, hit)) return;
  sqlite3_result_int(ctx, hit.value.isValid() ? 1 : 0);
}

void fnGetEmpresa(sqlite3_context* ctx, int, sqlite3_value**) {
  SessionState* s = state(ctx);
  if (!s->empresaSet) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, s->empresa);
}

// A NULL argument clears the company: the call itself returns 0, but velta_get_empresa then
// returns NULL.
void fnSetEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv) {
  SessionState* s = state(ctx);
  s->empresa = static_cast<sqlite3_int64>(sqlite3_value_double(argv[0]));
  s->empresaSet = sqlite3_value_type(argv[0]) != SQLITE_NULL;
  sqlite3_result_int64(ctx, s->empresa);
}

// Column picks the statement by position: 0 insert, 1 update, 2 delete. A user without a row gets
// NULL and not 0.
template <int Column>
void fnRestricao(sqlite3_context* ctx, int, sqlite3_value**) {
  static const char* sql[] = {
      "SELECT no_insert FROM velta.usuario_restricao WHERE upper(usuario) = upper(?1)",
      "SELECT no_update FROM velta.usuario_restricao WHERE upper(usuario) = upper(?1)",
      "SELECT no_delete FROM velta.usuario_restricao WHERE upper(usuario) = upper(?1)",
  };
  const Lookup l = lookup(sqlite3_context_db_handle(ctx), sql[Column], {QString::fromUtf8(state(ctx)->user)});
  if (failWith(ctx, l)) return;
  const QVariant& v = l.value;
  if (!v.isValid() || v.isNull()) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, v.toLongLong());
}

// Swaps an error text for the stored message whose pattern occurs in it. When several match, the
// lowest id wins; when none does, the text comes back unchanged.
void fnMensagemErro(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const QString message = argText(argv[0]);
  const Lookup hit = lookup(sqlite3_context_db_handle(ctx),
                            "SELECT mensagem FROM velta.mensagem_erro WHERE instr(?1, padrao) > 0 "
                            "ORDER BY id_mensagem_erro LIMIT 1",
                            {message});
  if (failWith(ctx, hit)) return;
  resultText(ctx, hit.value.isValid() && !hit.value.isNull() ? hit.value.toString() : message);
}

void fnNoop(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 1); }

// Compares the SHA-256 of salt followed by password, as lower-case hex, with the stored hash, so
// the hash must be stored in that same form. An unknown role has no hash and ends in the same
// error as a wrong password. Success returns 1 and changes no session state.
void fnSetRole(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const QString role = argText(argv[0]).trimmed();
  const QString password = argText(argv[1]);
  sqlite3* db = sqlite3_context_db_handle(ctx);
  const Lookup saltRow = lookup(db, "SELECT salt FROM velta.role_senha WHERE upper(role) = upper(?1)", {role});
  if (failWith(ctx, saltRow)) return;
  const Lookup hashRow = lookup(db, "SELECT hash FROM velta.role_senha WHERE upper(role) = upper(?1)", {role});
  if (failWith(ctx, hashRow)) return;
  const QVariant& salt = saltRow.value;
  const QVariant& hash = hashRow.value;
  const QByteArray given =
      QCryptographicHash::hash((salt.toString() + password).toUtf8(), QCryptographicHash::Sha256).toHex();
  if (!hash.isValid() || hash.isNull() || given != hash.toString().toLatin1()) {
    const QByteArray msg = QStringLiteral("invalid password for role %1").arg(role.toUpper()).toUtf8();
    return sqlite3_result_error(ctx, msg.constData(), msg.size());
  }
  sqlite3_result_int(ctx, 1);
}

void fnSysdate(sqlite3_context* ctx, int, sqlite3_value**) {
  QDateTime now;
  if (serverNow(ctx, &now)) resultText(ctx, now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void fnSysdateTrunc(sqlite3_context* ctx, int, sqlite3_value**) {
  QDateTime now;
  if (serverNow(ctx, &now)) resultText(ctx, now.date().toString(Qt::ISODate));
}

void fnUser(sqlite3_context* ctx, int, sqlite3_value**) { resultText(ctx, QString::fromUtf8(state(ctx)->user)); }

// Dates are ISO text on SQLite; the server's text form is dd/mm/yyyy with the time when
// there is one.
void fnDataTexto(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const QString v = argText(argv[0]).trimmed();
  // Only the first 19 characters count, which drops fractions of a second: "2024-02-01T10:30:00.5"
  // gives "01/02/2024 10:30:00".
  const QDateTime dt = QDateTime::fromString(v.left(19).replace(QLatin1Char('T'), QLatin1Char(' ')),
                                             QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // A date-time at midnight reads as a date, as the server's text form gives it.
  if (dt.isValid())
    return resultText(ctx, dt.toString(dt.time() == QTime(0, 0) ? QStringLiteral("dd/MM/yyyy")
                                                                 : QStringLiteral("dd/MM/yyyy HH:mm:ss")));
  // Reached by plain dates and by times without seconds, which lose the time: "2024-02-01 10:30"
  // gives "01/02/2024". Text that is no date either comes back trimmed but otherwise as it was.
  const QDate d = QDate::fromString(v.left(10), Qt::ISODate);
  if (d.isValid()) return resultText(ctx, d.toString(QStringLiteral("dd/MM/yyyy")));
  resultText(ctx, v);
}

// TO_DATE(text, mask) as the server reads it: the mask's DD, MM, YYYY (and HH24, HH, MI,
// SS, read and dropped: the result is a date), any separator of the mask matching any one
// separator of the text; the result is the date as ISO text, like the DATE columns.
void fnToDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  const QString text = argText(argv[0]);
  const QString mask = argText(argv[1]).toUpper();
  auto fail = [&](const QString& why) {
    const QByteArray msg = QStringLiteral("invalid value for TO_DATE(\"%1\", \"%2\"): %3").arg(text, mask, why).toUtf8();
    sqlite3_result_error(ctx, msg.constData(), msg.size());
  };
  // The first match wins, so HH24 and HH12 must stand before HH; otherwise HH would match and
  // leave "24" in the mask to be refused as unsupported.
  static const struct {
    const char* token;
    int digits;
  } tokens[] = {{"YYYY", 4}, {"HH24", 2}, {"HH12", 2}, {"DD", 2}, {"MM", 2}, {"HH", 2}, {"MI", 2}, {"SS", 2}};
  // -1 marks a part the mask does not name. It becomes 1 at the end, so "02/2024" with "MM/YYYY"
  // gives 2024-02-01.
  int day = -1, month = -1, year = -1;
  qsizetype t = 0;
  qsizetype m = 0;
  while (m < mask.size()) {
    bool matched = false;
    for (const auto& tok : tokens) {
      const QLatin1String name(tok.token);
      if (!QStringView(mask).mid(m).startsWith(name)) continue;
      while (t < text.size() && text[t] == QLatin1Char(' ')) ++t;
      // Takes up to the token's digits, but fewer will do: "1/2/2024" with "DD/MM/YYYY" gives
      // 2024-02-01. The width limit also splits text without separators, such as "01022024" with
      // "DDMMYYYY".
      qsizetype end = t;
      while (end < text.size() && end - t < tok.digits && text[end].isDigit()) ++end;
      if (end == t) return fail(QStringLiteral("\"%1\" expects digits").arg(name));
      const int value = QStringView(text).mid(t, end - t).toInt();
      if (name == QLatin1String("DD")) day = value;
      if (name == QLatin1String("MM")) month = value;
      if (name == QLatin1String("YYYY")) year = value;
      t = end;
      m += name.size();
      matched = true;
      break;
    }
    if (matched) continue;
    // A letter or digit that starts no token is refused, as with the M of "MON".
    if (mask[m].isLetterOrNumber()) return fail(QStringLiteral("unsupported mask"));
    // A separator of the mask takes one separator of the text, or none.
    if (t < text.size() && !text[t].isLetterOrNumber()) ++t;
    ++m;
  }
  // The text must be used up, trailing blanks aside: "01/02/2024 10:30" fails with the mask
  // "DD/MM/YYYY".
  if (QStringView(text).mid(t).trimmed().size() > 0) return fail(QStringLiteral("trailing characters"));
  const QDate d(year < 0 ? 1 : year, month < 0 ? 1 : month, day < 0 ? 1 : day);
  // Digits alone do not make a date: 31/02/2024 gets this far and is refused here.
  if (!d.isValid()) return fail(QStringLiteral("date/time field value out of range"));
  resultText(ctx, d.toString(Qt::ISODate));
}

void fnGravaInconsistencia(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3* db = sqlite3_context_db_handle(ctx);
  char* err = nullptr;
  // sqlite3_exec() stops at the first statement that fails, so the pending rows are not deleted
  // when their copy fails. SELECT * pairs columns by position, so both tables must keep the same
  // columns in the same order.
  if (sqlite3_exec(db,
                   "INSERT INTO velta_fis.inconsistencia_contabilizacao "
                   "SELECT * FROM velta_fis.inconsistencia_contabil_pendente; "
                   "DELETE FROM velta_fis.inconsistencia_contabil_pendente;",
                   nullptr, nullptr, &err) != SQLITE_OK) {
    sqlite3_result_error(ctx, err ? err : "grava_inconsistencia", -1);
    // The message belongs to SQLite's allocator; it can be freed here because
    // sqlite3_result_error() has made its own copy.
    sqlite3_free(err);
    return;
  }
  sqlite3_result_int(ctx, 1);
}

// Unicode-aware case mapping, as the server does it (SQLite's own maps ASCII only).
template <bool Upper>
void fnCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const QString s = argText(argv[0]);
  resultText(ctx, Upper ? s.toUpper() : s.toLower());
}

void destroyState(void* p) { delete static_cast<SessionState*>(p); }

}  // namespace

void registerSqliteServerFunctions(QSqlDatabase& qdb, const QString& user) {
  const QVariant handle = qdb.driver()->handle();
  // The variant holds a pointer to the driver's sqlite3*, hence the second dereference. It gives a
  // handle only once the connection is open.
  sqlite3* db = handle.isValid() ? *static_cast<sqlite3* const*>(handle.data()) : nullptr;
  if (!db) throw ConnectionError(QStringLiteral("Conexão SQLite sem handle nativo."));
  // SQLite owns this from the first registration on and runs the destructor even if that call
  // fails, so the throw below needs no delete. Replacing only the first function on a live
  // connection would free the state the others still use.
  auto* st = new SessionState;
  st->user = user.toUtf8();

  struct Fn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    // True only where the result depends on the arguments alone. A function that reads a table,
    // the clock or the session must stay false, or SQLite could reuse an outdated result.
    bool deterministic;
  };
  // SQLite checks the argument count given here, so the callbacks index argv without testing it.
  // upper and lower take the place of the built-in ones on this connection, also inside the
  // lookups above.
  const Fn fns[] = {
      {"velta_permissao_empresa", 1, fnPermissaoEmpresa, false},
      {"velta_get_empresa", 0, fnGetEmpresa, false},
      {"velta_set_empresa", 1, fnSetEmpresa, false},
      {"velta_get_no_insert", 0, fnRestricao<0>, false},
      {"velta_get_no_update", 0, fnRestricao<1>, false},
      {"velta_get_no_delete", 0, fnRestricao<2>, false},
      {"velta_mensagem_erro", 1, fnMensagemErro, false},
      {"velta_set_nls_parameters", 0, fnNoop, false},
      {"velta_set_role", 2, fnSetRole, false},
      {"velta_sysdate", 0, fnSysdate, false},
      {"velta_sysdate_trunc", 0, fnSysdateTrunc, false},
      {"velta_user", 0, fnUser, false},
      {"velta_data_texto", 1, fnDataTexto, true},
      {"to_date", 2, fnToDate, true},
      {"velta_fis_grava_inconsistencia", 0, fnGravaInconsistencia, false},
      {"velta_fis_zera_inconsistencia", 0, fnNoop, false},
      {"upper", 1, fnCase<true>, true},
      {"lower", 1, fnCase<false>, true},
  };
  bool first = true;
  for (const Fn& f : fns) {
    const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    // The session state goes with the connection: freed by the first function's destructor.
    const int rc = sqlite3_create_function_v2(db, f.name, f.args, flags, st, f.fn, nullptr, nullptr,
                                              first ? destroyState : nullptr);
    first = false;
    if (rc != SQLITE_OK) throw ConnectionError(QStringLiteral("Falha ao registrar a função %1.").arg(QLatin1String(f.name)));
  }
}

}  // namespace pi::server
