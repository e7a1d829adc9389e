// prodimport driven as a script drives it: the real binary, through QProcess, on both
// backends, checking exit codes, stdout, stderr and what the database holds afterwards.
#include "support/paths.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli_support.h"
#include "import/screens/batchdetail.h"
#include "import/screens/batchlist.h"
#include "import/ingest/ingest.h"
#include "import/reception/reception.h"
#include "base/engineerror.h"
#include "import/reception/undo.h"
#include "server/schema.h"
#include "server/supplierfiles.h"
#include "server/tables.h"
#include "server/connection.h"
#include "support/dbtest.h"
#include "support/fulldisk.h"
#include "support/pdf.h"

namespace pi::test {

namespace {

// A PDF file's text in drawing order, one blank between words.
QString pdfText(const QString& pdf) { return pdfPages(pdf, /*drawingOrder=*/true).join(QLatin1Char(' ')).simplified(); }

// ---- The command line alone -------------------------------------------------------------

class CliCommandLine : public ::testing::Test {
 protected:
  Result run(const QStringList& args) {
    return runProgram(kBinary, args, cleanEnvironment(dir_.filePath(QStringLiteral("settings.ini"))));
  }
  QTemporaryDir dir_;
};

TEST_F(CliCommandLine, HelpDescribesTheProgramAndEveryCommand) {
  const Result top = run({QStringLiteral("--help")});
  ASSERT_EQ(top.code, 0) << describe(top);
  EXPECT_TRUE(top.err.isEmpty());
  for (const char* text : {"Usage: prodimport", "Exit codes:", "--db LOCATION", "--format FORMAT"})
    EXPECT_TRUE(top.out.contains(QLatin1String(text))) << text;

  const QList<QStringList> commands = {
      {"init"},          {"batch", "new"}, {"batch", "list"}, {"batch", "show"},   {"batch", "cancel"}, {"batch", "delete"},
      {"file", "add"},   {"file", "list"}, {"file", "remove"}, {"import"},         {"undo"},             {"layout"},
  };
  for (const QStringList& words : commands) {
    const QString name = words.join(QLatin1Char(' '));
    EXPECT_TRUE(top.out.contains(QStringLiteral("  ") + name)) << name.toStdString();
    const Result help = run(words + QStringList{QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0) << describe(help);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: prodimport ") + name)) << describe(help);
  }
  const Result group = run({QStringLiteral("batch"), QStringLiteral("-h")});
  EXPECT_EQ(group.code, 0);
  EXPECT_TRUE(group.out.contains(QStringLiteral("batch cancel ID"))) << describe(group);
  EXPECT_FALSE(group.out.contains(QStringLiteral("file add"))) << describe(group);
}

TEST_F(CliCommandLine, UsageErrorsExitTwoAndSayWhy) {
  const struct {
    QStringList args;
    const char* says;
  } cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"batch"}, "'batch' needs a command"},
      {{"batch", "burn"}, "unknown command 'batch burn'"},
      {{"batch", "new", "--layout", "CSV"}, "option --supplier is required"},
      {{"batch", "new", "--supplier", "100", "--layout", "999"}, "--layout must be 206, CSV, 218 or 251"},
      {{"batch", "new", "--supplier", "cem", "--layout", "CSV"}, "--supplier must be a whole number"},
      {{"batch", "show"}, "missing ID"},
      {{"batch", "show", "12", "13"}, "unexpected argument '13'"},
      {{"batch", "show", "doze"}, "ID must be a whole number"},
      {{"batch", "list", "--status", "PX"}, "--status takes letters among P, D, I and C"},
      {{"batch", "list", "--field", "Peso"}, "--field must be a column caption of the list"},
      {{"batch", "list", "--op", "~"}, "--op must be one of"},
      {{"batch", "list", "--colour"}, "unknown option --colour"},
      {{"--format", "xml", "batch", "list"}, "--format must be text, csv or json"},
      {{"-f", "xml", "batch", "list"}, "--format must be text, csv or json"},
      {{"batch", "list", "-x"}, "unknown option -x"},
      {{"batch", "list", "-f"}, "option -f needs a value"},
      {{"--company", "um", "batch", "list"}, "--company needs a company code"},
      {{"file", "add", "1"}, "missing PATH"},
      {{"file", "remove", "1", "0"}, "FILE_ID must be a whole number greater than 0"},
      {{"import", "1", "--document"}, "option --document needs a value"},
      {{"layout", "999"}, "LAYOUT must be 206, CSV, 218 or 251"},
      {{"layout", "251", "--pdf", "/nenhuma/pasta/leiaute.pdf"}, "does not exist"},
      {{"batch", "show", "1", "--pdf", "itens.pdf"}, "give --items too"},
  };
  for (const auto& c : cases) {
    const Result r = run(QStringList{QStringLiteral("--db"), dir_.filePath(QStringLiteral("none"))} + c.args);
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(r.code, 2) << describe(r);
    EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << describe(r);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--help' for usage."))) << describe(r);
    EXPECT_TRUE(r.out.isEmpty()) << describe(r);
  }
}

// The documentation of a layout needs no database: its table on stdout, or the printed
// pages in a PDF file.
TEST_F(CliCommandLine, LayoutDocumentation) {
  const Result table = run({QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("layout"), QStringLiteral("251")});
  ASSERT_EQ(table.code, 0) << describe(table);
  const QStringList lines = table.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 11) << describe(table);
  EXPECT_EQ(lines[0], QStringLiteral("ordem,inicio,fim,tamanho,campo,tipo,descricao,obrigatorio,observacao"));
  EXPECT_EQ(lines[1], QStringLiteral("1,179,203,25,,Numérico,Número Caixa,true,"));
  // The short forms, as getopt reads them.
  for (const QStringList& args : {QStringList{QStringLiteral("-f"), QStringLiteral("csv"), QStringLiteral("layout"), QStringLiteral("251")},
                                  QStringList{QStringLiteral("layout"), QStringLiteral("251"), QStringLiteral("-fcsv")}})
    EXPECT_EQ(run(args).out, table.out) << args.join(QLatin1Char(' ')).toStdString();

  const QString pdf = dir_.filePath(QStringLiteral("leiaute.pdf"));
  const Result erp = run({QStringLiteral("layout"), QStringLiteral("206"), QStringLiteral("--pdf"), pdf});
  ASSERT_EQ(erp.code, 0) << describe(erp);
  EXPECT_TRUE(erp.out.isEmpty());
  EXPECT_EQ(pdfInfo(pdf).pages, 3);
  const QString text = pdfText(pdf);
  for (const char* piece : {"Leiaute Importação de Produtos", "Preencger com TMV", "Campos obrigatórios na caso o registro",
                            "Lay-Out Importação de Produtos - Padrão CSV"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(piece))) << piece;
}

// A file prodimport writes is written whole or not at all: a FIFO, a folder or a device is
// refused at once (nothing waits), a full disk fails with its reason and leaves the old file
// as it was, and stdout that cannot be written is a failure too.
TEST_F(CliCommandLine, WritesThatFailSayWhyAndKeepTheOldFile) {
  const QString fifo = dir_.filePath(QStringLiteral("relatorio.pdf"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& target : {fifo, QStringLiteral("/dev/full"), dir_.path()}) {
    const Result r = run({QStringLiteral("layout"), QStringLiteral("206"), QStringLiteral("--pdf"), target});
    EXPECT_NE(r.code, 0) << describe(r);
    EXPECT_FALSE(r.err.isEmpty()) << describe(r);
  }

  test::FullFolder full;
  const QString pdf = full.filePath(QStringLiteral("leiaute.pdf"));
  ASSERT_EQ(run({QStringLiteral("layout"), QStringLiteral("251"), QStringLiteral("--pdf"), pdf}).code, 0);
  QFile before(pdf);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray old = before.readAll();
  before.close();
  full.fill();
  QProcess p;
  p.setProcessEnvironment(cleanEnvironment(dir_.filePath(QStringLiteral("settings.ini"))));
  p.setChildProcessModifier([&full] { full.limitHere(); });
  p.start(kBinary, {QStringLiteral("layout"), QStringLiteral("206"), QStringLiteral("--pdf"), pdf});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString err = QString::fromUtf8(p.readAllStandardError());
  EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("Could not write the file"))) << err.toStdString();
  EXPECT_FALSE(err.contains(QStringLiteral("page(s)"))) << err.toStdString();
  QFile after(pdf);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), old);

  // Rows to a stdout that takes nothing.
  QProcess full2;
  full2.setProcessEnvironment(cleanEnvironment(dir_.filePath(QStringLiteral("settings.ini"))));
  full2.setStandardOutputFile(QStringLiteral("/dev/full"));
  full2.start(kBinary, {QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("layout"), QStringLiteral("251")});
  ASSERT_TRUE(full2.waitForFinished(60000));
  EXPECT_EQ(full2.exitCode(), 1) << full2.readAllStandardError().toStdString();
}

// A location is never echoed with its password, whatever the case of its scheme; a
// malformed server URL is an error about the URL, not a missing folder.
TEST_F(CliCommandLine, LocationsAreNeverEchoedWithTheirPassword) {
  for (const char* location : {"POSTGRESQL://u:Segredo1@127.0.0.1:1/erp", "postgresql:/u:Segredo1@127.0.0.1/erp",
                               "mysql://u:Segredo1@127.0.0.1/erp"}) {
    const Result r = run({QStringLiteral("--db"), QString::fromUtf8(location), QStringLiteral("batch"), QStringLiteral("list")});
    EXPECT_NE(r.code, 0) << describe(r);
    EXPECT_FALSE(r.err.contains(QStringLiteral("Segredo1"))) << describe(r);
    EXPECT_FALSE(r.out.contains(QStringLiteral("Segredo1"))) << describe(r);
  }
  const Result malformed = run({QStringLiteral("--db"), QStringLiteral("postgresql:/u:Segredo1@127.0.0.1/erp"),
                                QStringLiteral("batch"), QStringLiteral("list")});
  EXPECT_TRUE(malformed.err.contains(QStringLiteral("Invalid PostgreSQL address"))) << describe(malformed);
}

// One line of 16 MB without a delimiter: one problem of that line, exit 3.
TEST_F(CliCommandLine, LineTooLongIsOneProblem) {
  const QString path = dir_.filePath(QStringLiteral("uma_linha.csv"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(QByteArray(16 * 1024 * 1024, 'A')), 16 * 1024 * 1024);
  f.close();
  const Result r = run({QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("check"), QStringLiteral("--offline"),
                        QStringLiteral("--layout"), QStringLiteral("CSV"), path});
  EXPECT_EQ(r.code, 3) << describe(r).substr(0, 2000);
  const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << r.out.left(2000).toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral("Linha muito longa"))) << lines[1].left(300).toStdString();
  EXPECT_LT(r.out.size(), 2000);
}

// The program's own texts speak the active language: Portuguese by default, Spanish or
// English by --language or the environment; the module's messages stay Portuguese.
TEST_F(CliCommandLine, SpeaksTheActiveLanguage) {
  const struct {
    QStringList args;
    const char* lang;  // LANG; LC_MESSAGES is left unset
    const char* says;
  } cases[] = {
      {{"--help"}, "", "Opções globais:"},
      {{"--help"}, "C.UTF-8", "Opções globais:"},
      {{"--help"}, "fr_FR.UTF-8", "Opções globais:"},
      {{"--help"}, "es_ES.UTF-8", "Opciones globales:"},
      {{"--help"}, "en_US.UTF-8", "Global options:"},
      {{"--language", "2", "--help"}, "en_US.UTF-8", "Opciones globales:"},
      {{"--help", "--language=3"}, "es_ES.UTF-8", "Global options:"},
      {{"--language", "1", "batch", "new", "--help"}, "en_US.UTF-8", "Cria um lote de importação"},
      {{"batch", "burn"}, "", "comando desconhecido 'batch burn'"},
      {{"batch", "burn"}, "es_AR.UTF-8", "comando desconocido 'batch burn'"},
      {{"--language", "9", "layout", "206"}, "", "--language deve ser 1 (português)"},
      {{"-f", "text", "layout", "251"}, "", "Leiaute Importação de Produtos"},
      // A database that cannot be opened: the sentence in the active language, the engine's
      // own text after it.
      {{"--db", "/nonexistent-pi/db", "batch", "list"}, "en_US.UTF-8", "Database not found: the folder"},
      {{"--language", "2", "--db", "/nonexistent-pi/db", "batch", "list"}, "", "Base de datos no encontrada"},
      {{"--db", "/nonexistent-pi/db", "batch", "list"}, "", "Banco de dados não encontrado"},
      {{"--db", "postgresql://u@127.0.0.1:1/erp", "batch", "list"}, "en_US.UTF-8",
       "Could not connect to the PostgreSQL server 127.0.0.1/erp as \"u\".\nCheck the URL"},
      {{"--db", "postgresql://u@127.0.0.1:1/erp", "batch", "list"}, "en_US.UTF-8", "\nTechnical message: connection to server"},
  };
  for (const auto& c : cases) {
    QProcessEnvironment env = cleanEnvironment(dir_.filePath(QStringLiteral("settings.ini")));
    env.remove(QStringLiteral("LANG"));
    if (*c.lang) env.insert(QStringLiteral("LANG"), QLatin1String(c.lang));
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString() + " LANG=" + c.lang);
    const Result r = runProgram(kBinary, c.args, env);
    EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.says))) << describe(r);
  }
  QProcessEnvironment env = cleanEnvironment(dir_.filePath(QStringLiteral("settings.ini")));
  env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("es_ES.UTF-8"));
  EXPECT_TRUE(runProgram(kBinary, {QStringLiteral("--help")}, env).out.contains(QStringLiteral("Opciones globales:")))
      << "LC_MESSAGES before LANG";
  // The manual page in each language.
  for (const auto& [language, heading] : {std::pair{"1", "SINOPSE"}, std::pair{"2", "SINOPSIS"}, std::pair{"3", "SYNOPSIS"}})
    EXPECT_TRUE(run({QStringLiteral("--man-page"), QStringLiteral("--language"), QLatin1String(language)})
                    .out.contains(QLatin1String(heading)))
        << heading;
}

// The command-line tool and the core tests run where no GUI library is installed: neither
// links the widget or print libraries, and a run (plain, or drawing a PDF) loads neither.
TEST_F(CliCommandLine, LoadsNoWidgetLibrary) {
  const auto gui = [](const QString& text) {
    return text.contains(QLatin1String("libQt6Widgets")) || text.contains(QLatin1String("libQt6PrintSupport"));
  };
  QStringList binaries{kBinary};
  for (const char* core : {"test_server", "test_platform", "test_session", "test_forms", "test_lookup", "test_import",
                           "test_cli"})
    binaries << QStringLiteral(PI_BINARY_DIR "/tests/") + QLatin1String(core);
  for (const QString& binary : binaries) {
    if (!QFileInfo::exists(binary)) continue;
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {binary});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString needed = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(needed.contains(QLatin1String("libQt6Core"))) << needed.toStdString();
    EXPECT_FALSE(gui(needed)) << binary.toStdString() << "\n" << needed.toStdString();
  }

  QProcessEnvironment env = cleanEnvironment(dir_.filePath(QStringLiteral("settings.ini")));
  env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
  const QString pdf = dir_.filePath(QStringLiteral("leiaute.pdf"));
  for (const QStringList& args : {QStringList{QStringLiteral("layout"), QStringLiteral("251")},
                                  QStringList{QStringLiteral("layout"), QStringLiteral("251"), QStringLiteral("--pdf"), pdf}}) {
    const Result r = runProgram(kBinary, args, env);
    ASSERT_EQ(r.code, 0) << describe(r);
    ASSERT_TRUE(r.err.contains(QLatin1String("libQt6Core"))) << "the loader's trace is missing";
    EXPECT_FALSE(gui(r.err)) << args.join(QLatin1Char(' ')).toStdString();
  }
  EXPECT_TRUE(QFileInfo::exists(pdf));
}

TEST_F(CliCommandLine, MissingDatabaseFailsWithWhatToDo) {
  const QString missing = dir_.filePath(QStringLiteral("nowhere"));
  const Result r = run({QStringLiteral("--db"), missing, QStringLiteral("batch"), QStringLiteral("list")});
  EXPECT_EQ(r.code, 1) << describe(r);
  EXPECT_TRUE(r.err.contains(QStringLiteral("Database not found"))) << describe(r);
  EXPECT_TRUE(r.err.contains(QStringLiteral("init"))) << describe(r);
  EXPECT_FALSE(QDir(missing).exists()) << "only init creates a database";
}

// Only a database that is not there is one to create: a damaged or a locked one says so.
TEST_F(CliCommandLine, OpeningFailuresSayWhatIsWrong) {
  const QString db = dir_.filePath(QStringLiteral("data"));
  ASSERT_EQ(run({QStringLiteral("--db"), db, QStringLiteral("init")}).code, 0);

  {
    // Another program holds the database's write lock.
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    holder.setDatabaseName(QDir(db).filePath(QStringLiteral("main.db")));
    ASSERT_TRUE(holder.open());
    QSqlQuery lock(holder);
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    const Result r = run({QStringLiteral("--db"), db, QStringLiteral("batch"), QStringLiteral("list")});
    EXPECT_EQ(r.code, 75) << describe(r);
    // Either the opening's own hint or the busy message of a writer that waited.
    EXPECT_TRUE(r.err.contains(QStringLiteral("locked by another program")) ||
                r.err.contains(QStringLiteral("The database is busy:")))
        << describe(r);
    EXPECT_FALSE(r.err.contains(QStringLiteral("init"))) << describe(r);
    lock.exec(QStringLiteral("ROLLBACK"));
    lock = QSqlQuery();
    holder.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("holder"));

  // A schema file that is no database.
  QFile damaged(QDir(db).filePath(QStringLiteral("velta_ven.db")));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write(QByteArray(4096, 'x'));
  damaged.close();
  const Result r = run({QStringLiteral("--db"), db, QStringLiteral("batch"), QStringLiteral("list")});
  EXPECT_EQ(r.code, 1) << describe(r);
  EXPECT_TRUE(r.err.contains(QStringLiteral("does not hold a readable database"))) << describe(r);
  EXPECT_FALSE(r.err.contains(QStringLiteral("init"))) << describe(r);
}

TEST_F(CliCommandLine, InitBuildsTheDemoDatabaseOnce) {
  const QString db = dir_.filePath(QStringLiteral("data"));
  for (int round = 0; round < 2; ++round) {
    const Result r = run({QStringLiteral("--db"), db, QStringLiteral("init"), QStringLiteral("--demo")});
    ASSERT_EQ(r.code, 0) << describe(r);
    EXPECT_TRUE(r.out.isEmpty()) << describe(r);
  }
  EXPECT_TRUE(QFile::exists(QDir(db).filePath(QStringLiteral("samples/bomgado_ok.csv"))));
  // The demo user (the default) sees the demo's imported batch, once.
  const Result listed = run({QStringLiteral("--db"), db, QStringLiteral("--format"), QStringLiteral("csv"),
                             QStringLiteral("batch"), QStringLiteral("list"), QStringLiteral("--status"), QStringLiteral("I")});
  ASSERT_EQ(listed.code, 0) << describe(listed);
  EXPECT_EQ(listed.out.count(QStringLiteral("\n900001,")), 1) << describe(listed);
}

TEST_F(CliCommandLine, OfflineCheckNeedsNoDatabase) {
  const QString missing = dir_.filePath(QStringLiteral("nowhere"));
  const QString samples = dir_.filePath(QStringLiteral("samples"));
  server::writeSampleFiles(samples);
  auto check = [&](const QStringList& args) {
    return run(QStringList{QStringLiteral("--db"), missing, QStringLiteral("check")} + args);
  };
  const Result faulty = check({QStringLiteral("--layout"), QStringLiteral("csv"), QStringLiteral("--offline"),
                               QDir(samples).filePath(QStringLiteral("bomgado_inconsistente.csv")),
                               QDir(samples).filePath(QStringLiteral("bomgado_ok.csv"))});
  EXPECT_EQ(faulty.code, 3) << describe(faulty);
  EXPECT_TRUE(faulty.out.startsWith(QStringLiteral("bomgado_inconsistente.csv: "))) << describe(faulty);
  EXPECT_TRUE(faulty.out.contains(QStringLiteral("\nbomgado_ok.csv: no inconsistencies in 5 lines\n"))) << describe(faulty);
  EXPECT_FALSE(faulty.out.contains(QStringLiteral("não configurado para o fornecedor"))) << describe(faulty);
  EXPECT_TRUE(faulty.err.isEmpty()) << describe(faulty);
  EXPECT_FALSE(QDir(missing).exists()) << "an offline check opens no database";

  const Result clean = check({QStringLiteral("--layout"), QStringLiteral("251"), QStringLiteral("--offline"),
                              QDir(samples).filePath(QStringLiteral("bomgado_251_ok.txt"))});
  EXPECT_EQ(clean.code, 0) << describe(clean);

  const Result help = check({QStringLiteral("--help")});
  EXPECT_EQ(help.code, 0);
  for (const char* text : {"FILE...", "--offline", "Skipped: the product cross-reference", "stock", "integration"})
    EXPECT_TRUE(help.out.contains(QLatin1String(text))) << text << describe(help);

  const struct {
    QStringList args;
    const char* says;
  } usage[] = {
      {{"--layout", "CSV", "a.csv"}, "option --supplier is required (unless --offline)"},
      {{"--layout", "CSV", "--offline"}, "missing FILE..."},
      {{"--offline", "a.csv"}, "option --layout is required"},
      {{"--layout", "206", "--offline", "--document", "1", "a.txt"}, "--document and --series do not apply"},
  };
  for (const auto& u : usage) {
    const Result r = check(u.args);
    EXPECT_EQ(r.code, 2) << describe(r);
    EXPECT_TRUE(r.err.contains(QLatin1String(u.says))) << describe(r);
  }
}

// ---- Against a demo database, on both backends -------------------------------------------

class CliTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    installDemo();
    ASSERT_TRUE(dir_.isValid());
    server::writeSampleFiles(samples());
    env_ = cleanEnvironment(dir_.filePath(QStringLiteral("settings.ini")));
  }

  QString samples() const { return dir_.filePath(QStringLiteral("samples")); }
  QString sample(const char* name) const { return QDir(samples()).filePath(QLatin1String(name)); }

  Result run(const QStringList& args) {
    return runProgram(kBinary, QStringList{QStringLiteral("--db"), location(), QStringLiteral("--user"), user()} + args,
                      env_);
  }

  // `batch new`: the id alone on stdout.
  qint64 newBatch(const QString& layout = QStringLiteral("CSV"), int supplier = 100, int company = -1) {
    QStringList args{QStringLiteral("batch"), QStringLiteral("new"), QStringLiteral("--supplier"),
                     QString::number(supplier), QStringLiteral("--layout"), layout};
    if (company >= 0) args << QStringLiteral("--company") << QString::number(company);
    const Result r = run(args);
    EXPECT_EQ(r.code, 0) << describe(r);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\n$")).match(r.out).hasMatch()) << describe(r);
    return r.out.trimmed().toLongLong();
  }

  Result addFile(qint64 id, const QString& path, const QStringList& extra = {}) {
    return run(QStringList{QStringLiteral("file"), QStringLiteral("add"), QString::number(id), path} + extra);
  }

  QString status(qint64 id) {
    return scalar(QStringLiteral("SELECT status FROM velta_ven.importacao_produto WHERE id_importacao_produto = %1").arg(id))
        .toString();
  }
  qint64 files(qint64 id) {
    return count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto_arquivo WHERE id_importacao_produto = %1").arg(id));
  }
  qint64 items(qint64 id) {
    return count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto_item i "
                                "JOIN velta_ven.importacao_produto_arquivo a "
                                "ON a.id_importacao_produto_arquivo = i.id_importacao_produto_arquivo "
                                "WHERE a.id_importacao_produto = %1")
                     .arg(id));
  }
  qint64 consistencyRows(qint64 id) {
    return count(QStringLiteral("SELECT 1 FROM velta_ven.consistencia_item_recepcao c "
                                "JOIN velta_ven.importacao_produto p ON p.sequencial_romaneio = c.sequencial_romaneio "
                                "WHERE p.id_importacao_produto = %1")
                     .arg(id));
  }

  // Makes the database refuse `event` on velta_ven.`table` while `condition` (on NEW or OLD)
  // holds, until allowAgain().
  void failWhen(const QString& event, const QString& table, const QString& condition) {
    if (isPostgres()) {
      exec(QStringLiteral("CREATE OR REPLACE FUNCTION velta_ven.falha_cli() RETURNS trigger LANGUAGE plpgsql AS $f$ "
                          "BEGIN IF %1 THEN RAISE EXCEPTION 'falha simulada'; END IF; "
                          "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $f$")
               .arg(condition));
      exec(QStringLiteral("CREATE TRIGGER falha_cli BEFORE %1 ON velta_ven.%2 FOR EACH ROW EXECUTE FUNCTION "
                          "velta_ven.falha_cli()")
               .arg(event, table));
    } else {
      exec(QStringLiteral("CREATE TRIGGER velta_ven.falha_cli BEFORE %1 ON %2 WHEN %3 BEGIN "
                          "SELECT RAISE(ABORT, 'falha simulada'); END")
               .arg(event, table, condition));
    }
    failing_ = table;
  }
  void allowAgain() {
    exec(isPostgres() ? QStringLiteral("DROP TRIGGER falha_cli ON velta_ven.%1").arg(failing_)
                      : QStringLiteral("DROP TRIGGER velta_ven.falha_cli"));
  }

  // A new CSV batch of supplier 100 holding the clean sample file (loaded again if another
  // batch holds it).
  qint64 batchWithFile(int company = -1) {
    const qint64 id = newBatch(QStringLiteral("CSV"), 100, company);
    const Result r = addFile(id, sample("bomgado_ok.csv"), {QStringLiteral("--allow-duplicate")});
    EXPECT_EQ(r.code, 0) << describe(r);
    return id;
  }

  QTemporaryDir dir_;
  QProcessEnvironment env_;
  QString failing_;
};

// The demo's imported batch, whose manifest a product reception uses.
const qint64 kDemoImported = 900001;

TEST_P(CliTest, ScriptedSessionInitNewAddImportUndo) {
  // init on an installed database changes nothing.
  const qint64 companies = count(QStringLiteral("velta_fis.empresa"));
  const Result init = run({QStringLiteral("init")});
  ASSERT_EQ(init.code, 0) << describe(init);
  EXPECT_EQ(count(QStringLiteral("velta_fis.empresa")), companies);

  const qint64 id = newBatch(QStringLiteral("CSV"));
  EXPECT_EQ(status(id), QStringLiteral("P"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT layout FROM velta_ven.importacao_produto WHERE id_importacao_produto = %1")
                       .arg(id))
                .toString(),
            QStringLiteral("CSV"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT codigo_empresa FROM velta_ven.importacao_produto WHERE id_importacao_produto = %1")
                       .arg(id))
                .toInt(),
            1);

  const Result add = addFile(id, sample("bomgado_ok.csv"));
  ASSERT_EQ(add.code, 0) << describe(add);
  // What was stored, on stdout.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^bomgado_ok.csv: stored as file \\d+ of batch %1: 5 lines, 5 boxes\n$").arg(id))
                  .match(add.out)
                  .hasMatch())
      << describe(add);
  EXPECT_TRUE(add.err.isEmpty()) << "a reading on a pipe shows no progress: " << describe(add);
  EXPECT_EQ(files(id), 1);
  EXPECT_EQ(items(id), 5);

  const Result imported = run({QStringLiteral("import"), QString::number(id), QStringLiteral("--document"),
                               QStringLiteral("123"), QStringLiteral("--series"), QStringLiteral("1")});
  ASSERT_EQ(imported.code, 0) << describe(imported);
  EXPECT_EQ(status(id), QStringLiteral("I"));
  EXPECT_EQ(consistencyRows(id), 5);
  EXPECT_EQ(count(QStringLiteral("SELECT 1 FROM velta_ven.consistencia_item_recepcao WHERE numero_documento = 123 "
                                 "AND serie = 1 AND id_consistencia_item_recepcao IN (SELECT id_consistencia_item_recepcao "
                                 "FROM velta_ven.importacao_produto_item)")),
            5);

  const QVariant manifest = scalar(
      QStringLiteral("SELECT sequencial_romaneio FROM velta_ven.importacao_produto WHERE id_importacao_produto = %1").arg(id));
  const Result undone = run({QStringLiteral("undo"), QString::number(id)});
  ASSERT_EQ(undone.code, 0) << describe(undone);
  EXPECT_EQ(status(id), QStringLiteral("P"));
  EXPECT_EQ(consistencyRows(id), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT sequencial_romaneio FROM velta_ven.importacao_produto "
                                  "WHERE id_importacao_produto = %1")
                       .arg(id)),
            manifest)
      << "the manifest stays with the batch";

  // What the list and the detail show of it, as JSON.
  const Result shown = run({QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("batch"),
                            QStringLiteral("show"), QString::number(id), QStringLiteral("--items")});
  ASSERT_EQ(shown.code, 0) << describe(shown);
  const QJsonObject doc = QJsonDocument::fromJson(shown.out.toUtf8()).object();
  ASSERT_EQ(doc.value(QStringLiteral("importacao")).toArray().size(), 1) << describe(shown);
  const QJsonObject batch = doc.value(QStringLiteral("importacao")).toArray().first().toObject();
  EXPECT_EQ(batch.value(QStringLiteral("id_importacao_produto")).toInteger(), id);
  EXPECT_EQ(batch.value(QStringLiteral("status")).toString(), QStringLiteral("P"));
  EXPECT_EQ(batch.value(QStringLiteral("numero_documento")).toInteger(), 123) << "a number, as in the boxes";
  const QJsonArray boxes = doc.value(QStringLiteral("itens")).toArray();
  ASSERT_EQ(boxes.size(), 5);
  EXPECT_EQ(boxes.first().toObject().value(QStringLiteral("peso_liquido")).toDouble(), 21.358);
  EXPECT_EQ(boxes.first().toObject().value(QStringLiteral("nome_arquivo")).toString(), QStringLiteral("bomgado_ok.csv"));
}

// What a command asks of the database, as a traced connection sees it once the session is
// open: its statements (a bulk path's rows once), and its transactions, none of them empty.
TEST_P(CliTest, FileAddAndImportRunFewStatementsInOneTransaction) {
  const qint64 id = newBatch(QStringLiteral("CSV"));
  const QString log = dir_.filePath(QStringLiteral("trace.log"));
  auto traced = [&](const QStringList& args) {
    QFile::remove(log);
    QProcessEnvironment env = env_;
    env.insert(QStringLiteral("PRODIMPORT_TRACE_SQL"), QStringLiteral("1"));
    env.insert(QStringLiteral("PRODIMPORT_DEBUG_LOG"), log);
    const Result r =
        runProgram(kBinary, QStringList{QStringLiteral("--db"), location(), QStringLiteral("--user"), user()} + args, env);
    EXPECT_EQ(r.code, 0) << describe(r);
    QFile f(log);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << log.toStdString();
    QStringList statements;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (line.startsWith("sql: ")) statements << QString::fromUtf8(line.mid(5));
    return statements;
  };
  struct Figures {
    int statements = -1, transactions = -1;
  };
  auto figures = [](const QStringList& lines) {
    Figures f;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+) statements, \\d+ more rows of bulk paths, (\\d+) transactions$"))
            .match(lines.value(lines.size() - 1));
    if (m.hasMatch()) f = {m.captured(1).toInt(), m.captured(2).toInt()};
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
      if (lines[i - 1].startsWith(QLatin1String("BEGIN"), Qt::CaseInsensitive) &&
          lines[i].startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive))
        ADD_FAILURE() << "an empty transaction";
    return f;
  };

  const QStringList add = traced({QStringLiteral("file"), QStringLiteral("add"), QString::number(id), sample("bomgado_ok.csv")});
  const Figures added = figures(add);
  EXPECT_EQ(items(id), 5);
  EXPECT_LE(added.statements, 15) << add.join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(added.statements, 0) << add.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(added.transactions, 1) << add.join(QLatin1Char('\n')).toStdString();

  const QStringList import = traced({QStringLiteral("import"), QString::number(id), QStringLiteral("--document"),
                                     QStringLiteral("123"), QStringLiteral("--series"), QStringLiteral("1")});
  const Figures imported = figures(import);
  EXPECT_EQ(status(id), QStringLiteral("I"));
  EXPECT_LE(imported.statements, 25) << import.join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(imported.statements, 0) << import.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(imported.transactions, 1) << import.join(QLatin1Char('\n')).toStdString();
}

// A database the user may only read serves the listing commands; a change fails. Embedded: files without write permission (run as an unprivileged
// user when the tests run as root, who writes anyway). Server: read-only transactions.
TEST_P(CliTest, ReadOnlyDatabaseServesTheListingCommands) {
  QProcessEnvironment env = env_;
  QString program = kBinary;
  QStringList prefix;
  if (isPostgres()) {
    env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c default_transaction_read_only=on"));
  } else {
    QDir folder(location());
    for (const QString& f : folder.entryList(QDir::Files))
      QFile::setPermissions(folder.filePath(f), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QFile::setPermissions(location(), readable);
    if (::getuid() == 0) {
      if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) GTEST_SKIP() << "no setpriv";
      // The nobody user reaches the database folder and the settings through their parents.
      for (QString d = QFileInfo(location()).path(); d.startsWith(QDir::tempPath() + QLatin1Char('/'));
           d = QFileInfo(d).path())
        QFile::setPermissions(d, QFile::permissions(d) | readable);
      QFile::setPermissions(dir_.path(), QFile::permissions(dir_.path()) | readable);
      program = QStringLiteral("setpriv");
      prefix = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"), kBinary};
      env.insert(QStringLiteral("HOME"), dir_.path());
    }
  }
  auto runAs = [&](const QStringList& args) {
    return runProgram(program, prefix + QStringList{QStringLiteral("--db"), location(), QStringLiteral("--user"), user()} + args, env);
  };
  const QString demo = QString::number(kDemoImported);
  for (const QStringList& args : {QStringList{QStringLiteral("batch"), QStringLiteral("list"), QStringLiteral("--status"), QStringLiteral("PDIC")},
                                  QStringList{QStringLiteral("batch"), QStringLiteral("show"), demo, QStringLiteral("--items")},
                                  QStringList{QStringLiteral("file"), QStringLiteral("list"), demo}}) {
    const Result r = runAs(args);
    EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << "\n" << describe(r);
    EXPECT_FALSE(r.out.isEmpty()) << describe(r);
    EXPECT_TRUE(r.err.isEmpty()) << describe(r);
  }
  // A change is refused in the operator's words, in the active language (Portuguese: the
  // error dialog's sentence), with the engine's own text after it.
  const QString engine = isPostgres() ? QStringLiteral("read-only transaction") : QStringLiteral("readonly database");
  const struct {
    const char* language;
    QString sentence;
    const char* technical;
  } languages[] = {
      {"1", kSomenteLeitura, "Mensagem técnica: "},
      {"2", QStringLiteral("La base de datos está disponible solo para lectura: no se cambió nada."), "Mensaje técnico: "},
      {"3", QStringLiteral("The database is available for reading only: nothing was changed."), "Technical message: "},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    const Result changed = runAs({QStringLiteral("--language"), QLatin1String(l.language), QStringLiteral("batch"),
                                  QStringLiteral("new"), QStringLiteral("--supplier"), QStringLiteral("100"),
                                  QStringLiteral("--layout"), QStringLiteral("CSV")});
    EXPECT_EQ(changed.code, 1) << describe(changed);
    EXPECT_TRUE(changed.out.isEmpty()) << describe(changed);
    EXPECT_FALSE(changed.err.contains(QStringLiteral("init"))) << describe(changed);
    const qsizetype said = changed.err.indexOf(l.sentence);
    const qsizetype technical = changed.err.indexOf(QString::fromUtf8(l.technical));
    EXPECT_GE(said, 0) << describe(changed);
    EXPECT_GT(technical, said) << describe(changed);
    EXPECT_GT(changed.err.indexOf(engine), technical) << describe(changed);
  }
  // A job reads the two apart.
  const Result json = runAs({QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("batch"), QStringLiteral("new"),
                             QStringLiteral("--supplier"), QStringLiteral("100"), QStringLiteral("--layout"),
                             QStringLiteral("CSV")});
  EXPECT_EQ(json.code, 1) << describe(json);
  const QJsonObject error = QJsonDocument::fromJson(json.err.toUtf8()).object();
  EXPECT_TRUE(error.value(QStringLiteral("mensagem_tecnica")).toString().contains(engine)) << describe(json);
  EXPECT_FALSE(error.value(QStringLiteral("erro")).toString().contains(engine)) << describe(json);
  if (!isPostgres()) {
    QFile::setPermissions(location(), QFile::permissions(location()) | QFileDevice::WriteOwner);
    for (const QString& f : QDir(location()).entryList(QDir::Files))
      QFile::setPermissions(QDir(location()).filePath(f), QFile::permissions(QDir(location()).filePath(f)) | QFileDevice::WriteOwner);
  }
}

// A second init changes nothing and says one line: none of the server's notices about what
// already exists.
TEST_P(CliTest, SecondInitSaysOneLine) {
  const Result r = run({QStringLiteral("init")});
  ASSERT_EQ(r.code, 0) << describe(r);
  EXPECT_TRUE(r.err.startsWith(QStringLiteral("ERP schema ready at "))) << describe(r);
  EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << describe(r);
  EXPECT_TRUE(r.out.isEmpty()) << describe(r);
}

// A file's name and content can hold terminal escapes: the text output and the messages show
// them escaped; CSV and JSON keep the exact data.
TEST_P(CliTest, ControlCharactersOfAFileNeverReachTheTerminalRaw) {
  const QString esc = QStringLiteral("\x1b[2J");
  server::BoxCsv box;
  box.caixa = QStringLiteral("ESC0000001");
  box.produto = QStringLiteral("99") + esc + QStringLiteral("99");
  const QString path = dir_.filePath(QStringLiteral("ruim") + esc + QStringLiteral(".csv"));
  ASSERT_TRUE(server::writeFile(path, server::fileBytes({server::lineCsv(box)})));
  for (const QString& format : {QStringLiteral("text"), QStringLiteral("json"), QStringLiteral("csv")}) {
    SCOPED_TRACE(format.toStdString());
    const Result r = addFile(newBatch(), path, {QStringLiteral("--format"), format});
    ASSERT_EQ(r.code, 3) << describe(r);
    EXPECT_FALSE(r.err.contains(QChar(0x1b))) << describe(r);
    if (format == QLatin1String("text")) {
      EXPECT_FALSE(r.out.contains(QChar(0x1b))) << describe(r);
      EXPECT_TRUE(r.out.contains(QStringLiteral("ruim\\x1b[2J.csv"))) << describe(r);
      EXPECT_TRUE(r.out.contains(QStringLiteral("99\\x1b[2J99"))) << describe(r);
    } else if (format == QLatin1String("json")) {
      const QJsonArray rows =
          QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("inconsistencias")).toArray();
      ASSERT_EQ(rows.size(), 1) << describe(r);
      EXPECT_EQ(rows.first()[QStringLiteral("arquivo")].toString(), QFileInfo(path).fileName()) << describe(r);
      EXPECT_EQ(rows.first()[QStringLiteral("conteudo")].toString(), box.produto) << describe(r);
    } else {
      EXPECT_TRUE(r.out.contains(box.produto)) << describe(r);
    }
  }
}

TEST_P(CliTest, RejectedFilePrintsTheListInTheChosenFormat) {
  const QString path = sample("bomgado_inconsistente.csv");
  QList<QStringList> rowsByFormat;
  for (const QString& format : {QStringLiteral("json"), QStringLiteral("csv"), QStringLiteral("text")}) {
    SCOPED_TRACE(format.toStdString());
    const qint64 id = newBatch();
    const Result r = addFile(id, path, {QStringLiteral("--format"), format});
    ASSERT_EQ(r.code, 3) << describe(r);
    EXPECT_EQ(status(id), QStringLiteral("D"));
    EXPECT_EQ(files(id), 0);
    EXPECT_EQ(items(id), 0);
    const QString err = format == QLatin1String("json")
                            ? QJsonDocument::fromJson(r.err.toUtf8()).object().value(QStringLiteral("erro")).toString()
                            : r.err;
    EXPECT_TRUE(err.contains(lf(import::msg::kExistemInconsistencias))) << describe(r);

    QStringList errors;
    if (format == QLatin1String("json")) {
      const QJsonObject file = QJsonDocument::fromJson(r.out.toUtf8()).object();
      EXPECT_EQ(file.value(QStringLiteral("resultado")).toString(), QStringLiteral("inconsistente")) << describe(r);
      const QJsonArray rows = file.value(QStringLiteral("inconsistencias")).toArray();
      ASSERT_FALSE(rows.isEmpty()) << describe(r);
      for (const QJsonValue& v : rows) {
        const QJsonObject o = v.toObject();
        EXPECT_EQ(o.keys(), (QStringList{"arquivo", "conteudo", "erro", "linha", "posicao"}));
        EXPECT_EQ(o.value(QStringLiteral("arquivo")).toString(), QStringLiteral("bomgado_inconsistente.csv"));
        EXPECT_TRUE(o.value(QStringLiteral("linha")).isDouble());
        EXPECT_LE(o.value(QStringLiteral("posicao")).toString().size(), import::InconsistencyList::kPosicaoWidth);
        EXPECT_LE(o.value(QStringLiteral("conteudo")).toString().size(), import::InconsistencyList::kConteudoWidth);
        errors << o.value(QStringLiteral("erro")).toString();
      }
    } else if (format == QLatin1String("csv")) {
      QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
      ASSERT_FALSE(lines.isEmpty());
      EXPECT_EQ(lines.takeFirst(), QStringLiteral("arquivo,linha,posicao,conteudo,erro"));
      for (const QString& l : lines) errors << l.section(QLatin1Char(','), 0, 0);
    } else {
      QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
      ASSERT_GE(lines.size(), 2);
      EXPECT_TRUE(lines.takeFirst().startsWith(QStringLiteral("bomgado_inconsistente.csv: "))) << describe(r);
      EXPECT_TRUE(lines.takeFirst().startsWith(QStringLiteral("Arquivo"))) << describe(r);
      // The table's closing line counts its rows.
      const QString count = lines.takeLast();
      EXPECT_EQ(count, QStringLiteral("(%1 inconsistencies)").arg(lines.size())) << describe(r);
      errors = lines;
    }
    rowsByFormat << errors;
  }
  EXPECT_EQ(rowsByFormat.at(0).size(), rowsByFormat.at(1).size());
  EXPECT_EQ(rowsByFormat.at(0).size(), rowsByFormat.at(2).size());
}

// With the program's texts in English or Spanish, the module's own messages stay as the
// screens show them, in Portuguese.
TEST_P(CliTest, ModuleMessagesStayPortugueseInEveryLanguage) {
  for (const char* language : {"1", "2", "3"}) {
    const Result r = run({QStringLiteral("--language"), QLatin1String(language), QStringLiteral("batch"),
                          QStringLiteral("cancel"), QString::number(kDemoImported)});
    EXPECT_EQ(r.code, 4) << describe(r);
    EXPECT_TRUE(r.err.contains(lf(import::msg::kCancelamentoStatus))) << language << describe(r);
  }
}

// Each refusal: exit 4, the screen's message on stderr, nothing changed.
TEST_P(CliTest, RefusalsExitFourWithTheScreensMessage) {
  struct Case {
    const char* name;
    std::function<QStringList()> args;  // prepares what the case needs
    QString says;
    std::function<void()> unchanged;
    bool whole = false;  // `says` is all of stderr
  };
  qint64 id = 0;
  qint64 batches = 0;
  auto statusStays = [&](qint64 batch, const char* s) { return [=, this] { EXPECT_EQ(status(batch), QLatin1String(s)); }; };
  auto demoStaysImported = statusStays(kDemoImported, "I");
  // The user's denial flags, as the base forms read them.
  auto deny = [&](const char* flag) {
    exec(QStringLiteral("DELETE FROM velta.usuario_restricao WHERE usuario = '%1'").arg(user()));
    exec(QStringLiteral("INSERT INTO velta.usuario_restricao (usuario, no_insert, no_update, no_delete) "
                        "VALUES ('%1', %2, %3, %4)")
             .arg(user())
             .arg(QLatin1String(flag) == QLatin1String("insert"))
             .arg(QLatin1String(flag) == QLatin1String("update"))
             .arg(QLatin1String(flag) == QLatin1String("delete")));
  };
  auto allow = [&] { exec(QStringLiteral("DELETE FROM velta.usuario_restricao WHERE usuario = '%1'").arg(user())); };
  const QString demo = QString::number(kDemoImported);
  const QList<Case> cases = {
      {"cancel an imported batch", [&] { return QStringList{"batch", "cancel", demo}; },
       import::msg::kCancelamentoStatus, demoStaysImported},
      {"cancel a cancelled batch",
       [&] {
         id = newBatch();
         EXPECT_EQ(run({"batch", "cancel", QString::number(id)}).code, 0);
         return QStringList{"batch", "cancel", QString::number(id)};
       },
       import::msg::kCancelamentoStatus, [&] { EXPECT_EQ(status(id), QStringLiteral("C")); }},
      {"delete an imported batch", [&] { return QStringList{"batch", "delete", demo}; }, import::msg::kExclusaoStatus,
       demoStaysImported},
      {"import an imported batch", [&] { return QStringList{"import", demo}; }, import::msg::kStatusImportar,
       demoStaysImported},
      {"import without the header document",
       [&] {
         id = batchWithFile();
         return QStringList{"import", QString::number(id), "--series", "1"};
       },
       import::msg::kDocumentoObrigatorio, [&] { EXPECT_EQ(status(id), QStringLiteral("P")); }},
      {"import without the header series",
       [&] {
         id = batchWithFile();
         return QStringList{"import", QString::number(id), "--document", "77"};
       },
       import::msg::kSerieObrigatoria, [&] { EXPECT_EQ(status(id), QStringLiteral("P")); }},
      {"import a batch without boxes",
       [&] {
         id = newBatch();
         return QStringList{"import", QString::number(id), "--document", "1", "--series", "1"};
       },
       import::msg::kSemItens, [&] { EXPECT_EQ(status(id), QStringLiteral("P")); }},
      {"undo a pending batch",
       [&] {
         id = batchWithFile();
         return QStringList{"undo", QString::number(id)};
       },
       import::msg::kDesfazerSomenteImportado, [&] { EXPECT_EQ(status(id), QStringLiteral("P")); }},
      {"undo while a product reception uses the manifest", [&] { return QStringList{"undo", demo}; },
       QStringLiteral("Não será possivel desfazer a importação, pois o romaneio \"900001\" já está sendo utilizado na "
                      "recepção de produtos \"1\" - Data \"15/03/2024\".\r\n Processo Cancelado!"),
       [&] {
         EXPECT_EQ(status(kDemoImported), QStringLiteral("I"));
         EXPECT_EQ(consistencyRows(kDemoImported), 4);
       },
       true},
      {"add a folder for a file: it is said to be one",
       [&] {
         id = newBatch();
         return QStringList{"file", "add", QString::number(id), samples()};
       },
       import::msg::kFalhaImportar + import::msg::arquivoNaoLegivel(samples()),
       [&] {
         EXPECT_EQ(status(id), QStringLiteral("P"));
         EXPECT_EQ(files(id), 0);
       },
       true},
      {"add a file that does not exist",
       [&] {
         id = newBatch();
         return QStringList{"file", "add", QString::number(id), sample("nao_existe.csv")};
       },
       import::msg::kArquivoNaoLocalizado, [&] { EXPECT_EQ(status(id), QStringLiteral("P")); }},
      {"add a file to a cancelled batch",
       [&] {
         id = newBatch();
         EXPECT_EQ(run({"batch", "cancel", QString::number(id)}).code, 0);
         return QStringList{"file", "add", QString::number(id), sample("bomgado_ok.csv")};
       },
       import::msg::kInclusaoStatus, [&] { EXPECT_EQ(files(id), 0); }},
      {"remove a file of an imported batch", [&] { return QStringList{"file", "remove", demo, "900001"}; },
       import::msg::kRemocaoStatus, [&] { EXPECT_EQ(items(kDemoImported), 4); }},
      {"remove a file of another batch",
       [&] {
         id = batchWithFile();
         return QStringList{"file", "remove", QString::number(id), "900001"};
       },
       import::msg::kArquivoDeOutroLote, [&] { EXPECT_EQ(items(kDemoImported), 4); }},
      {"remove a file that does not exist",
       [&] {
         id = batchWithFile();
         return QStringList{"file", "remove", QString::number(id), "424242"};
       },
       QStringLiteral("File 424242 not found"), [&] { EXPECT_EQ(files(id), 1); }},
      {"a batch that does not exist", [&] { return QStringList{"batch", "show", "424242"}; },
       QStringLiteral("Batch 424242 not found"), [] {}},
      {"a supplier that does not exist",
       [&] { return QStringList{"batch", "new", "--supplier", "999", "--layout", "206"}; },
       import::msg::kFornecedorNaoLocalizado,
       [&] { EXPECT_EQ(count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto WHERE codigo_fornecedor = 999")), 0); }},
      {"a user denied inserts creates no batch",
       [&] {
         batches = count(QStringLiteral("velta_ven.importacao_produto"));
         deny("insert");
         return QStringList{"batch", "new", "--supplier", "100", "--layout", "206"};
       },
       QStringLiteral("may not create batches"),
       [&] {
         allow();
         EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto")), batches);
       }},
      {"a user denied updates adds no file",
       [&] {
         id = newBatch();
         deny("update");
         return QStringList{"file", "add", QString::number(id), sample("bomgado_ok.csv")};
       },
       QStringLiteral("may not change batches"),
       [&] {
         allow();
         EXPECT_EQ(files(id), 0);
       }},
      {"a user denied deletes deletes nothing",
       [&] {
         id = newBatch();
         deny("delete");
         return QStringList{"batch", "delete", QString::number(id)};
       },
       QStringLiteral("may not delete batches"),
       [&] {
         allow();
         EXPECT_EQ(status(id), QStringLiteral("P"));
       }},
      {"a FIFO as the supplier file",
       [&] {
         id = newBatch();
         const QString fifo = dir_.filePath(QStringLiteral("entrega.csv"));
         QFile::remove(fifo);
         EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
         return QStringList{"file", "add", QString::number(id), fifo};
       },
       QStringLiteral("é um pipe (FIFO), não um arquivo do fornecedor"), [&] { EXPECT_EQ(files(id), 0); }},
      {"a company that does not exist",
       [&] { return QStringList{"batch", "new", "--supplier", "100", "--layout", "206", "--company", "77"}; },
       import::msg::kEmpresaNaoLocalizada,
       [&] { EXPECT_EQ(count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto WHERE codigo_empresa = 77")), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList args = c.args();
    const Result r = run(args);
    EXPECT_EQ(r.code, 4) << describe(r);
    if (c.whole)
      EXPECT_EQ(r.err, lf(c.says) + QLatin1Char('\n')) << describe(r);
    else
      EXPECT_TRUE(r.err.contains(lf(c.says))) << describe(r);
    EXPECT_TRUE(r.out.isEmpty()) << describe(r);
    c.unchanged();
  }
}

// Each failure of another kind than a refusal: exit 1, the screen's message on stderr, and
// nothing stored (a failed reading or import leaves the batch "D").
TEST_P(CliTest, FailuresExitOne) {
  struct Case {
    const char* name;
    std::function<QStringList()> args;  // prepares what the case needs
    QStringList says;  // each is on stderr
    std::function<void()> after;
  };
  qint64 id = 0;
  const QString empty = dir_.filePath(QStringLiteral("vazio.csv"));
  QFile(empty).open(QIODevice::WriteOnly);
  const QList<Case> cases = {
      {"a reading's own failure",
       [&] {
         id = newBatch();
         return QStringList{"file", "add", QString::number(id), empty};
       },
       {import::msg::kArquivoVazio},
       [&] {
         EXPECT_EQ(status(id), QStringLiteral("D"));
         EXPECT_EQ(files(id), 0);
       }},
      // Company 3 has no movement type for the reception of imported products.
      {"an import that fails",
       [&] {
         id = batchWithFile(3);
         return QStringList{"import", QString::number(id), "--document", "5", "--series", "1"};
       },
       {import::msg::kSemTipoMovimentacao},
       [&] {
         EXPECT_EQ(status(id), QStringLiteral("D"));
         EXPECT_EQ(consistencyRows(id), 0);
       }},
      {"storing the file's row",
       [&] {
         id = newBatch();
         failWhen(QStringLiteral("INSERT"), QStringLiteral("importacao_produto_arquivo"),
                  QStringLiteral("NEW.id_importacao_produto = %1").arg(id));
         return QStringList{"file", "add", QString::number(id), sample("bomgado_ok.csv"), "--allow-duplicate"};
       },
       {QStringLiteral("Falha ao gravar o arquivo."), QStringLiteral("falha simulada")},
       [&] {
         allowAgain();
         EXPECT_EQ(status(id), QStringLiteral("D"));
         EXPECT_EQ(files(id), 0);
       }},
      {"an undo the database refuses",
       [&] {
         id = batchWithFile();
         EXPECT_EQ(run({"import", QString::number(id), "--document", "5", "--series", "1"}).code, 0);
         failWhen(QStringLiteral("DELETE"), QStringLiteral("consistencia_item_recepcao"), QStringLiteral("1 = 1"));
         return QStringList{"undo", QString::number(id)};
       },
       {import::msg::kFalhaDesfazer, QStringLiteral("falha simulada")},
       [&] {
         allowAgain();
         EXPECT_EQ(status(id), QStringLiteral("I"));
         EXPECT_EQ(consistencyRows(id), 5);
       }},
      {"a removal the database refuses",
       [&] {
         id = batchWithFile();
         const qint64 file = scalar(QStringLiteral("SELECT id_importacao_produto_arquivo FROM "
                                                   "velta_ven.importacao_produto_arquivo WHERE id_importacao_produto = %1")
                                        .arg(id))
                                 .toLongLong();
         failWhen(QStringLiteral("DELETE"), QStringLiteral("importacao_produto_item"), QStringLiteral("1 = 1"));
         return QStringList{"file", "remove", QString::number(id), QString::number(file)};
       },
       {import::msg::falhaRemover(QString()), QStringLiteral("falha simulada")},
       [&] {
         allowAgain();
         EXPECT_EQ(files(id), 1);
         EXPECT_EQ(items(id), 5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.args());
    EXPECT_EQ(r.code, 1) << describe(r);
    for (const QString& text : c.says) EXPECT_TRUE(r.err.contains(lf(text))) << describe(r);
    // The screens' message only: no driver warning about statements of the failed transaction.
    for (const char* noise : {"QSqlQuery", "QPSQL", "Unable to", "NOTICE", "WARNING"})
      EXPECT_FALSE(r.err.contains(QLatin1String(noise))) << describe(r);
    EXPECT_TRUE(r.out.isEmpty()) << "no inconsistency list for a failure of another kind: " << describe(r);
    c.after();
  }
}

// A database's message that escapes a command is what the error dialog makes of it: the
// server's translation, then the database's own text.
TEST_P(CliTest, DatabaseMessagesTakeTheServersTranslation) {
  const QString translated = QStringLiteral("ATENÇÃO! Falha simulada pelo teste. Por favor verifique.");
  exec(QStringLiteral("INSERT INTO velta.mensagem_erro (id_mensagem_erro, padrao, mensagem) VALUES (90, "
                      "'falha simulada', '%1')")
           .arg(translated));
  failWhen(QStringLiteral("INSERT"), QStringLiteral("importacao_produto"), QStringLiteral("1 = 1"));
  const Result r = run({QStringLiteral("batch"), QStringLiteral("new"), QStringLiteral("--supplier"),
                        QStringLiteral("100"), QStringLiteral("--layout"), QStringLiteral("CSV")});
  allowAgain();
  EXPECT_EQ(r.code, 1) << describe(r);
  EXPECT_TRUE(r.err.startsWith(translated + QStringLiteral("\nTechnical message: "))) << describe(r);
  EXPECT_TRUE(r.err.contains(QStringLiteral("falha simulada"))) << describe(r);
  EXPECT_EQ(r.err.count(QLatin1Char('\n')), 2) << "the database's text on one line: " << describe(r);
}

TEST_P(CliTest, CancelClearsTheManifestAndDeleteRemovesTheBatch) {
  const qint64 id = batchWithFile();
  ASSERT_EQ(run({QStringLiteral("import"), QString::number(id), QStringLiteral("--document"), QStringLiteral("9"),
                 QStringLiteral("--series"), QStringLiteral("2")})
                .code,
            0);
  ASSERT_EQ(run({QStringLiteral("undo"), QString::number(id)}).code, 0);
  const QVariant manifest = scalar(
      QStringLiteral("SELECT sequencial_romaneio FROM velta_ven.importacao_produto WHERE id_importacao_produto = %1").arg(id));
  ASSERT_FALSE(manifest.isNull());

  const Result cancelled = run({QStringLiteral("batch"), QStringLiteral("cancel"), QString::number(id)});
  EXPECT_EQ(cancelled.code, 0) << describe(cancelled);
  EXPECT_EQ(status(id), QStringLiteral("C"));
  EXPECT_EQ(count(QStringLiteral("SELECT 1 FROM velta_ven.romaneio WHERE sequencial_romaneio = %1").arg(manifest.toLongLong())),
            0);

  const qint64 other = newBatch();
  const Result deleted = run({QStringLiteral("batch"), QStringLiteral("delete"), QString::number(other)});
  EXPECT_EQ(deleted.code, 0) << describe(deleted);
  EXPECT_EQ(count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto WHERE id_importacao_produto = %1").arg(other)),
            0);
}

// Deleting a batch takes its files, boxes, pairs and manifest with it, in the database's own
// statement; while a product reception uses the manifest it is refused, naming the reception,
// by the command and by the database itself.
TEST_P(CliTest, DeleteTakesEveryRowOfTheBatch) {
  const auto undoneBatch = [&] {
    const qint64 id = batchWithFile();
    EXPECT_EQ(run({QStringLiteral("import"), QString::number(id), QStringLiteral("--document"), QStringLiteral("9"),
                   QStringLiteral("--series"), QStringLiteral("2")})
                  .code,
              0);
    EXPECT_EQ(run({QStringLiteral("undo"), QString::number(id)}).code, 0);
    return id;
  };
  // Every row that belongs to the batch, wherever it is.
  const auto rowsOf = [&](qint64 id, qint64 manifest, const QString& files) {
    return QStringList{
        QString::number(count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto WHERE id_importacao_produto = %1").arg(id))),
        QString::number(files.isEmpty() ? 0 : count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto_arquivo WHERE id_importacao_produto_arquivo IN (%1)").arg(files))),
        QString::number(files.isEmpty() ? 0 : count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto_item WHERE id_importacao_produto_arquivo IN (%1)").arg(files))),
        QString::number(files.isEmpty() ? 0 : count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto_arquivo_doc WHERE id_importacao_produto_arquivo IN (%1)").arg(files))),
        QString::number(count(QStringLiteral("SELECT 1 FROM velta_ven.romaneio WHERE sequencial_romaneio = %1").arg(manifest))),
        QString::number(count(QStringLiteral("SELECT 1 FROM velta_ven.consistencia_item_recepcao WHERE sequencial_romaneio = %1").arg(manifest))),
    }.join(QLatin1Char(' '));
  };
  const auto filesOf = [&](qint64 id) {
    QStringList ids;
    QSqlQuery q(conn());
    q.exec(QStringLiteral("SELECT id_importacao_produto_arquivo FROM velta_ven.importacao_produto_arquivo "
                          "WHERE id_importacao_produto = %1").arg(id));
    while (q.next()) ids << q.value(0).toString();
    return ids.join(QLatin1Char(','));
  };
  const auto manifestOf = [&](qint64 id) {
    return scalar(QStringLiteral("SELECT sequencial_romaneio FROM velta_ven.importacao_produto WHERE id_importacao_produto = %1")
                      .arg(id))
        .toLongLong();
  };

  const qint64 id = undoneBatch();
  const qint64 manifest = manifestOf(id);
  const QString files = filesOf(id);
  ASSERT_FALSE(files.isEmpty());
  EXPECT_EQ(rowsOf(id, manifest, files).toStdString(), "1 1 5 1 1 0");
  const Result deleted = run({QStringLiteral("batch"), QStringLiteral("delete"), QString::number(id)});
  EXPECT_EQ(deleted.code, 0) << describe(deleted);
  EXPECT_EQ(rowsOf(id, manifest, files).toStdString(), "0 0 0 0 0 0");

  const qint64 used = undoneBatch();
  const qint64 usedManifest = manifestOf(used);
  const QString usedFiles = filesOf(used);
  exec(QStringLiteral("INSERT INTO velta_ven.recepcao_produto (id_recepcao_produto, data_recepcao, numero_romaneio) "
                      "VALUES (77, '2024-03-15 10:00:00', %1)").arg(usedManifest));
  const Result refused = run({QStringLiteral("batch"), QStringLiteral("delete"), QString::number(used)});
  EXPECT_EQ(refused.code, 4) << describe(refused);
  EXPECT_EQ(refused.err, QStringLiteral("Não será possível excluir a importação, pois o romaneio \"%1\" já está sendo "
                                        "utilizado na recepção de produtos \"77\" - Data \"15/03/2024\". Por favor "
                                        "verifique.\n").arg(usedManifest))
      << describe(refused);
  EXPECT_EQ(rowsOf(used, usedManifest, usedFiles).toStdString(), "1 1 5 1 1 0");
  QSqlQuery direct(conn());
  EXPECT_FALSE(direct.exec(QStringLiteral("DELETE FROM velta_ven.importacao_produto WHERE id_importacao_produto = %1").arg(used)));
  EXPECT_EQ(rowsOf(used, usedManifest, usedFiles).toStdString(), "1 1 5 1 1 0");
}

// The same delivery loaded twice: refused with the batch and file that hold it (exit 4), stored
// with --allow-duplicate, stored again once every batch holding it is cancelled; `check` lists
// it as a problem of the file.
TEST_P(CliTest, SameDeliveryIsNotLoadedTwiceUnlessAsked) {
  const QString path = sample("bomgado_ok.csv");
  const qint64 first = newBatch();
  ASSERT_EQ(addFile(first, path).code, 0);
  const QDateTime stored = QDateTime::fromString(
      scalar(QStringLiteral("SELECT %1 FROM velta_ven.importacao_produto_arquivo WHERE id_importacao_produto = %2")
                 .arg(isPostgres() ? QStringLiteral("to_char(data_inclusao, 'YYYY-MM-DD HH24:MI:SS')")
                                   : QStringLiteral("data_inclusao"))
                 .arg(first))
          .toString(),
      QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  ASSERT_TRUE(stored.isValid());
  const QString earlier = QStringLiteral("Este arquivo já foi carregado no lote %1 (arquivo bomgado_ok.csv, %2).")
                              .arg(first)
                              .arg(stored.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
  const QString copy = dir_.filePath(QStringLiteral("entrega_de_novo.csv"));
  ASSERT_TRUE(QFile::copy(path, copy));

  const qint64 second = newBatch();
  for (const auto& [batch, file] : {std::pair{second, path}, std::pair{first, path}, std::pair{second, copy}}) {
    const Result again = addFile(batch, file);
    EXPECT_EQ(again.code, 4) << describe(again);
    EXPECT_EQ(again.err, earlier + QStringLiteral(" Deseja carregar novamente?\n")) << describe(again);
    EXPECT_TRUE(again.out.isEmpty()) << describe(again);
  }
  EXPECT_EQ(files(first), 1);
  EXPECT_EQ(files(second), 0);
  EXPECT_EQ(status(second), QStringLiteral("P"));

  const Result check = run({QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("check"),
                            QStringLiteral("--layout"), QStringLiteral("CSV"), QStringLiteral("--supplier"),
                            QStringLiteral("100"), copy});
  EXPECT_EQ(check.code, 3) << describe(check);
  const QJsonArray problems =
      QJsonDocument::fromJson(check.out.toUtf8()).array().first().toObject().value(QStringLiteral("inconsistencias")).toArray();
  ASSERT_FALSE(problems.isEmpty()) << describe(check);
  EXPECT_EQ(problems.first().toObject().value(QStringLiteral("erro")).toString(), earlier) << describe(check);

  const Result allowed = addFile(second, copy, {QStringLiteral("--allow-duplicate")});
  EXPECT_EQ(allowed.code, 0) << describe(allowed);
  EXPECT_EQ(files(second), 1);

  for (qint64 id : {first, second})
    ASSERT_EQ(run({QStringLiteral("batch"), QStringLiteral("cancel"), QString::number(id)}).code, 0);
  const qint64 third = newBatch();
  const Result afterCancel = addFile(third, path);
  EXPECT_EQ(afterCancel.code, 0) << describe(afterCancel);
}

// A search value past what the list searches is refused with its length, alike on both
// databases; the longest one taken still searches (with LIKE's escapes doubled).
TEST_P(CliTest, SearchValueLengthIsBounded) {
  newBatch();
  const auto list = [&](const QString& value) {
    return run({QStringLiteral("batch"), QStringLiteral("list"), QStringLiteral("--op"), QStringLiteral("Contendo"),
                QStringLiteral("--value"), value});
  };
  const Result longest = list(QString(1000, QLatin1Char('%')));
  EXPECT_EQ(longest.code, 0) << describe(longest);
  const Result tooLong = list(QString(100000, QLatin1Char('x')));
  EXPECT_EQ(tooLong.code, 1) << describe(tooLong).substr(0, 2000);
  EXPECT_TRUE(tooLong.err.contains(QStringLiteral("O valor pesquisado tem 100.000 caracteres; o máximo é 1.000")))
      << describe(tooLong).substr(0, 2000);
  EXPECT_FALSE(tooLong.err.contains(QStringLiteral("LIKE"))) << describe(tooLong).substr(0, 2000);
}

TEST_P(CliTest, ListSearchesAsTheScreenDoes) {
  const qint64 mine = newBatch(QStringLiteral("206"), 100);
  const qint64 poultry = newBatch(QStringLiteral("CSV"), 200);
  const qint64 elsewhere = newBatch(QStringLiteral("CSV"), 100, 2);
  auto ids = [&](const QStringList& args) {
    const Result r = run(QStringList{QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("batch"),
                                     QStringLiteral("list")} +
                         args);
    EXPECT_EQ(r.code, 0) << describe(r);
    QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(!lines.isEmpty() && lines.takeFirst().startsWith(QStringLiteral("id_importacao_produto,")));
    QList<qint64> found;
    for (const QString& l : lines) found << l.section(QLatin1Char(','), 0, 0).toLongLong();
    return found;
  };
  // Default: pending and divergent batches of the current company.
  EXPECT_EQ(ids({}), (QList<qint64>{mine, poultry}));
  EXPECT_EQ(ids({QStringLiteral("--company"), QStringLiteral("2")}), QList<qint64>{elsewhere});
  EXPECT_EQ(ids({QStringLiteral("--status"), QStringLiteral("I")}), QList<qint64>{kDemoImported});
  EXPECT_EQ(ids({QStringLiteral("--company"), QStringLiteral("0"), QStringLiteral("--status"), QStringLiteral("pdic")}),
            (QList<qint64>{mine, poultry, elsewhere, kDemoImported}));
  EXPECT_EQ(ids({QStringLiteral("--field"), QStringLiteral("Fornecedor"), QStringLiteral("--op"), QStringLiteral("="),
                 QStringLiteral("--value"), QStringLiteral("200")}),
            QList<qint64>{poultry});
  // The first "Descrição" is the company's; a quote in the value is matched literally.
  EXPECT_EQ(ids({QStringLiteral("--company"), QStringLiteral("0"), QStringLiteral("--field"), QStringLiteral("Descrição"),
                 QStringLiteral("--value"), QStringLiteral("frigosul")}),
            QList<qint64>{elsewhere});
  EXPECT_EQ(ids({QStringLiteral("--value"), QStringLiteral("x' OR '1'='1")}), QList<qint64>{});

  const Result text = run({QStringLiteral("batch"), QStringLiteral("list")});
  ASSERT_EQ(text.code, 0);
  EXPECT_TRUE(text.out.startsWith(QStringLiteral("Código"))) << describe(text);
  EXPECT_TRUE(text.out.contains(QStringLiteral("FRIGORIFICO BOM GADO LTDA"))) << describe(text);
}

// `batch show --items` writes each box as it reads it: a batch larger than a read's part and
// than the text table keeps in memory comes out whole and alike in every format, numbers as
// numbers in JSON and CSV and as the grid shows them in text.
TEST_P(CliTest, BatchShowPrintsEveryBoxInEveryFormat) {
  constexpr int kBoxes = 5000;
  QStringList lines;
  for (int i = 0; i < kBoxes; ++i) {
    server::BoxCsv b;
    b.caixa = QString::number(7600000000LL + i);
    b.produto = QStringList{QStringLiteral("10001"), QStringLiteral("10002"), QStringLiteral("10003")}.at(i % 3);
    b.pesoLiquido = QStringLiteral("%1,%2").arg(20 + i % 5).arg(i % 1000, 3, 10, QLatin1Char('0'));
    lines << server::lineCsv(b);
  }
  const QString path = dir_.filePath(QStringLiteral("muitas.csv"));
  ASSERT_TRUE(server::writeFile(path, server::fileBytes(lines)));
  const qint64 id = newBatch();
  ASSERT_EQ(addFile(id, path).code, 0);
  const QStringList show{QStringLiteral("batch"), QStringLiteral("show"), QString::number(id), QStringLiteral("--items")};

  const Result json = run(QStringList{QStringLiteral("-f"), QStringLiteral("json")} + show);
  ASSERT_EQ(json.code, 0) << describe(json).substr(0, 2000);
  const QJsonObject doc = QJsonDocument::fromJson(json.out.toUtf8()).object();
  const QJsonArray itens = doc.value(QStringLiteral("itens")).toArray();
  ASSERT_EQ(itens.size(), kBoxes);
  EXPECT_EQ(doc.value(QStringLiteral("importacao")).toArray().size(), 1);
  const Result csv = run(QStringList{QStringLiteral("-f"), QStringLiteral("csv")} + show);
  ASSERT_EQ(csv.code, 0);
  const QStringList csvLines = csv.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(csvLines.size(), kBoxes + 1);
  const QStringList keys = csvLines.first().split(QLatin1Char(','));
  const Result text = run(show);
  ASSERT_EQ(text.code, 0);
  const QStringList textLines = text.out.section(QStringLiteral("\n\n"), 1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(textLines.size(), kBoxes + 2) << "header, boxes, count";
  EXPECT_EQ(textLines.last(), QStringLiteral("(%1 boxes)").arg(kBoxes));

  for (const int i : {0, 1, 1999, 2000, 2001, 4321, kBoxes - 1}) {
    SCOPED_TRACE(i);
    const QJsonObject box = itens.at(i).toObject();
    const QString caixa = QString::number(7600000000LL + i);
    const QString peso = QStringLiteral("%1.%2").arg(20 + i % 5).arg(i % 1000, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(box.value(QStringLiteral("numero_caixa")).toString(), caixa);
    EXPECT_TRUE(box.value(QStringLiteral("peso_liquido")).isDouble());
    EXPECT_EQ(box.value(QStringLiteral("peso_liquido")).toDouble(), peso.toDouble());
    EXPECT_EQ(box.value(QStringLiteral("data_producao")).toString(), QStringLiteral("2024-02-01"));
    const QStringList cells = csvLines.at(i + 1).split(QLatin1Char(','));
    EXPECT_EQ(cells.at(keys.indexOf(QStringLiteral("numero_caixa"))), caixa);
    EXPECT_EQ(cells.at(keys.indexOf(QStringLiteral("peso_liquido"))).toDouble(), peso.toDouble());
    const QString row = textLines.at(i + 1);
    EXPECT_TRUE(row.contains(QStringLiteral("  ") + caixa + QStringLiteral("  "))) << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral(" ") + QString(peso).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" ")))
        << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral(" 01/02/2024 "))) << row.toStdString();
    EXPECT_EQ(row.size(), textLines.at(1).size()) << "aligned";
  }
}

// The text table: every row as wide as the header says, codes right-aligned, the status last
// without trailing blanks, and a closing line that counts the rows, as psql's does.
TEST_P(CliTest, ListTextIsOneAlignedTable) {
  for (int i = 0; i < 3; ++i) newBatch();
  const QStringList args{QStringLiteral("batch"), QStringLiteral("list"), QStringLiteral("--company"), QStringLiteral("0"),
                         QStringLiteral("--status"), QStringLiteral("PDIC")};
  const Result csv = run(QStringList{QStringLiteral("--format"), QStringLiteral("csv")} + args);
  const Result text = run(args);
  ASSERT_EQ(csv.code, 0) << describe(csv);
  ASSERT_EQ(text.code, 0) << describe(text);
  QStringList ids;
  for (const QString& l : csv.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1)) ids << l.section(QLatin1Char(','), 0, 0);
  ASSERT_EQ(ids.size(), 4);
  ASSERT_TRUE(text.out.endsWith(QLatin1Char('\n')));
  QStringList lines = text.out.chopped(1).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), ids.size() + 2) << describe(text);
  EXPECT_EQ(lines.takeLast(), QStringLiteral("(4 batches)"));
  const QString& header = lines.first();
  const qsizetype status = header.indexOf(QStringLiteral("Situação"));
  const qsizetype idWidth = header.indexOf(QStringLiteral("Documento")) - 2;
  ASSERT_TRUE(header.startsWith(QStringLiteral("Código")) && status > 0 && idWidth >= 6) << describe(text);
  EXPECT_TRUE(header.endsWith(QStringLiteral("Situação")));
  for (qsizetype r = 1; r < lines.size(); ++r) {
    const QString& line = lines.at(r);
    EXPECT_EQ(line.size(), status + 1) << line.toStdString();
    EXPECT_TRUE(QStringLiteral("PDIC").contains(line.back())) << line.toStdString();
    EXPECT_EQ(line.left(idWidth), ids.at(r - 1).rightJustified(idWidth)) << line.toStdString();
  }
}

TEST_P(CliTest, ListPdfWritesTheListingCtrlPPrints) {
  const qint64 mine = newBatch(QStringLiteral("206"), 100);
  const QString pdf = dir_.filePath(QStringLiteral("lista.pdf"));
  const Result r = run({QStringLiteral("batch"), QStringLiteral("list"), QStringLiteral("--company"), QStringLiteral("0"),
                        QStringLiteral("--status"), QStringLiteral("PDIC"), QStringLiteral("--pdf"), pdf});
  ASSERT_EQ(r.code, 0) << describe(r);
  EXPECT_TRUE(r.out.isEmpty()) << describe(r);
  const test::PdfInfo info = test::pdfInfo(pdf);
  EXPECT_EQ(info.pages, 1);
  EXPECT_TRUE(info.landscape());  // the list's columns do not fit in portrait
  const QString page = test::pdfPages(pdf).value(0);
  EXPECT_TRUE(test::inOrder(page, {QStringLiteral("Listagem Importação de Produtos"), QStringLiteral("Código"),
                                   QStringLiteral("Documento"), QStringLiteral("Data Criação"), QString::number(mine),
                                   QString::number(kDemoImported), QStringLiteral("Emissão:"), QStringLiteral("Página:")}))
      << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("Usuário Processamento")));  // every visible column, as on the screen

  const Result bad = run({QStringLiteral("batch"), QStringLiteral("list"), QStringLiteral("--pdf"),
                          dir_.filePath(QStringLiteral("no/such/folder/x.pdf"))});
  EXPECT_EQ(bad.code, 2) << "refused before the search runs: " << describe(bad);
  EXPECT_TRUE(bad.err.contains(QStringLiteral("x.pdf"))) << describe(bad);
}

TEST_P(CliTest, FileListNamesTheFileThatRemoveTakes) {
  const qint64 id = batchWithFile();
  const Result listed =
      run({QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("file"), QStringLiteral("list"), QString::number(id)});
  ASSERT_EQ(listed.code, 0) << describe(listed);
  const QJsonArray rows = QJsonDocument::fromJson(listed.out.toUtf8()).array();
  ASSERT_EQ(rows.size(), 1) << describe(listed);
  EXPECT_EQ(rows.first().toObject().value(QStringLiteral("nome_arquivo")).toString(), QStringLiteral("bomgado_ok.csv"));
  const qint64 fileId = rows.first().toObject().value(QStringLiteral("id_importacao_produto_arquivo")).toInteger();

  const Result removed = run({QStringLiteral("file"), QStringLiteral("remove"), QString::number(id), QString::number(fileId)});
  EXPECT_EQ(removed.code, 0) << describe(removed);
  EXPECT_EQ(files(id), 0);
  EXPECT_EQ(items(id), 0);
  EXPECT_EQ(status(id), QStringLiteral("P"));
}

// The reading's progress goes to stderr only when stderr is a terminal.
TEST_P(CliTest, ProgressOnlyOnATerminal) {
  const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
  if (script.isEmpty()) GTEST_SKIP() << "script(1) is not installed";
  const qint64 id = newBatch();
  QStringList command{kBinary, QStringLiteral("--db"), location(), QStringLiteral("--user"), user(),
                      QStringLiteral("file"), QStringLiteral("add"), QString::number(id), sample("bomgado_ok.csv")};
  for (QString& a : command) a = QLatin1Char('\'') + a.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
  const Result r = runProgram(script, {QStringLiteral("-qec"), command.join(QLatin1Char(' ')), QStringLiteral("/dev/null")}, env_);
  EXPECT_EQ(r.code, 0) << describe(r);
  EXPECT_TRUE(r.out.contains(import::msg::kCaptionEstrutura)) << describe(r);
  EXPECT_EQ(files(id), 1);
  // A new pass starts at 0 %, never at the last pass's 100 %; and each pass is drawn at its end.
  const QStringList draws = r.out.split(QLatin1Char('\r'));
  const auto content = std::find_if(draws.begin(), draws.end(),
                                    [](const QString& d) { return d.contains(import::msg::kCaptionConteudo); });
  ASSERT_NE(content, draws.end()) << describe(r);
  EXPECT_TRUE(content->contains(QStringLiteral(" 0% (0/5)"))) << content->toStdString();
  EXPECT_TRUE(r.out.contains(import::msg::kCaptionConteudo + QStringLiteral(" 100% (5/5)"))) << describe(r);

  // TERM=dumb: the line is rewritten without escape sequences.
  QProcessEnvironment dumb = env_;
  dumb.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
  command[command.size() - 2] = QLatin1Char('\'') + QString::number(newBatch()) + QLatin1Char('\'');
  command << QStringLiteral("--allow-duplicate");
  const Result plain = runProgram(script, {QStringLiteral("-qec"), command.join(QLatin1Char(' ')), QStringLiteral("/dev/null")}, dumb);
  EXPECT_EQ(plain.code, 0) << describe(plain);
  EXPECT_TRUE(plain.out.contains(import::msg::kCaptionEstrutura)) << describe(plain);
  EXPECT_FALSE(plain.out.contains(QChar(0x1b))) << describe(plain);
}

// The plain conventions of a command line: "-" for standard input, --quiet and --verbose,
// names that match nothing refused, an unknown locale refused, a bad PDF folder refused
// before the work, empty results that say so.
TEST_P(CliTest, PlainConventions) {
  const Result fromStdin = runProgram(kBinary,
                                      {QStringLiteral("--db"), location(), QStringLiteral("--user"), user(),
                                       QStringLiteral("check"), QStringLiteral("--layout"), QStringLiteral("CSV"),
                                       QStringLiteral("--supplier"), QStringLiteral("100"), QStringLiteral("-")},
                                      env_, sample("bomgado_ok.csv"));
  EXPECT_EQ(fromStdin.code, 0) << describe(fromStdin);
  EXPECT_EQ(fromStdin.out, QStringLiteral("stdin: no inconsistencies in 5 lines\n\n")) << describe(fromStdin);
  const qint64 id = newBatch();
  const Result added = runProgram(kBinary,
                                  {QStringLiteral("--db"), location(), QStringLiteral("--user"), user(), QStringLiteral("-fjson"),
                                   QStringLiteral("file"), QStringLiteral("add"), QString::number(id), QStringLiteral("-"),
                                   QStringLiteral("--allow-duplicate")},
                                  env_, sample("bomgado_ok.csv"));
  ASSERT_EQ(added.code, 0) << describe(added);
  EXPECT_EQ(QJsonDocument::fromJson(added.out.toUtf8()).object().value(QStringLiteral("caixas")).toInt(), 5) << describe(added);
  EXPECT_EQ(items(id), 5);

  const struct {
    QStringList args;
    int code;
    const char* says;  // on stderr
  } cases[] = {
      {{"--user", "NINGUEM", "batch", "list"}, 4, "The user NINGUEM has no company"},
      {{"--company", "999", "batch", "list"}, 4, "Empresa não localizada"},
      {{"batch", "list", "--pdf", "/nenhuma/pasta/lista.pdf"}, 2, "does not exist"},
      {{"batch", "list", "--value", "nada"}, 0, ""},
      {{"--quiet", "layout", "251", "--pdf", "QUIET"}, 0, ""},
      {{"--verbose", "batch", "list", "--value", "nada"}, 0, "exit 0 after"},
      {{"-q", "-v", "batch", "list"}, 2, "exclude each other"},
  };
  for (const auto& c : cases) {
    QStringList args = c.args;
    args.replaceInStrings(QStringLiteral("QUIET"), dir_.filePath(QStringLiteral("quieto.pdf")));
    // On PostgreSQL the URL's login is the user.
    if (isPostgres() && args.first() == QLatin1String("--user")) continue;
    SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
    const Result r = run(args);
    EXPECT_EQ(r.code, c.code) << describe(r);
    if (*c.says) {
      EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << describe(r);
    } else {
      EXPECT_TRUE(r.err.isEmpty()) << describe(r);
    }
  }
  EXPECT_TRUE(run({QStringLiteral("batch"), QStringLiteral("list"), QStringLiteral("--value"), QStringLiteral("nada")})
                  .out.endsWith(QStringLiteral("(0 batches)\n")));

  QProcessEnvironment badLocale = env_;
  badLocale.insert(QStringLiteral("PRODIMPORT_LOCALE"), QStringLiteral("xx_YY"));
  const Result locale = runProgram(kBinary, {QStringLiteral("--db"), location(), QStringLiteral("batch"), QStringLiteral("list")},
                                   badLocale);
  EXPECT_EQ(locale.code, 4) << describe(locale);
  EXPECT_TRUE(locale.err.contains(QStringLiteral("Unknown locale 'xx_YY'"))) << describe(locale);
}

// "-" names standard output for --pdf and --report: the PDF alone goes down the pipe; an
// output that is full or closed fails (exit 1) saying so, never a success.
TEST_P(CliTest, PdfToStandardOutput) {
  const qint64 rejected = newBatch();
  const QString demo = QString::number(kDemoImported);
  const QStringList common{QStringLiteral("--db"), location(), QStringLiteral("--user"), user()};
  const struct {
    const char* name;
    QStringList args;
    int code;
    const char* says;  // in the PDF
  } cases[] = {
      {"layout", {"layout", "CSV", "--pdf", "-"}, 0, "Padrão CSV"},
      {"item printout", {"batch", "show", demo, "--items", "--pdf", "-"}, 0, "Caixa"},
      {"listing", {"batch", "list", "--status", "PDIC", "--pdf", "-"}, 0, "Código"},
      {"inconsistency report", {"-f", "json", "file", "add", QString::number(rejected), sample("bomgado_inconsistente.csv"), "--report", "-"},
       3, "bomgado_inconsistente.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(kBinary, common + c.args);
    ASSERT_TRUE(p.waitForFinished(180000));
    const QByteArray out = p.readAllStandardOutput();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), c.code) << err.toStdString();
    // Nothing but the PDF: the rows or the problem list stay off standard output.
    EXPECT_TRUE(out.startsWith("%PDF-")) << out.left(200).toStdString();
    EXPECT_TRUE(out.trimmed().endsWith("%%EOF")) << out.right(200).toStdString();
    const QString pdf = dir_.filePath(QStringLiteral("stdout.pdf"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(out);
    f.close();
    EXPECT_TRUE(pdfText(pdf).contains(QString::fromUtf8(c.says))) << pdfText(pdf).left(300).toStdString();
    if (c.code == 0) {
      EXPECT_TRUE(err.contains(QStringLiteral("standard output: "))) << err.toStdString();
    }
  }

  // A full or closed output: the rows of a listing and a PDF alike.
  const struct {
    const char* redirect;
    const char* says;
  } outputs[] = {
      {"> /dev/full", "Could not write to standard output: there is no free space on the disk."},
      {">&-", "Could not write to standard output: standard output is closed."},
  };
  for (const auto& o : outputs) {
    for (const QStringList& args : {QStringList{"batch", "show", demo, "--items", "--pdf", "-"},
                                    QStringList{"batch", "show", demo, "--items"}}) {
      SCOPED_TRACE(std::string(o.redirect) + " " + args.join(' ').toStdString());
      const Result r = runProgram(QStringLiteral("/bin/sh"),
                                  QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" %1").arg(QLatin1String(o.redirect)),
                                              kBinary} + common + args,
                                  env_);
      EXPECT_EQ(r.code, 1) << describe(r);
      EXPECT_TRUE(r.err.contains(QString::fromUtf8(o.says))) << describe(r);
    }
  }
}

// The printed reports as PDF files: the inconsistency report of a rejected file and the
// item printout of a batch.
TEST_P(CliTest, ReportsAsPdfFiles) {
  const qint64 rejected = newBatch();
  const QString report = dir_.filePath(QStringLiteral("inconsistencias.pdf"));
  const Result r = addFile(rejected, sample("bomgado_inconsistente.csv"),
                           {QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--report"), report});
  ASSERT_EQ(r.code, 3) << describe(r);
  EXPECT_EQ(status(rejected), QStringLiteral("D"));
  const QString printed = pdfText(report);
  EXPECT_TRUE(printed.contains(QStringLiteral("Importação de Produtos"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("Arquivo: bomgado_inconsistente.csv"))) << printed.toStdString();
  // Every row of the list on stdout, in its order, in the printed report.
  const QJsonArray rows =
      QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("inconsistencias")).toArray();
  ASSERT_FALSE(rows.isEmpty()) << describe(r);
  qsizetype at = 0;
  for (const QJsonValue& v : rows) {
    const QString erro = v.toObject().value(QStringLiteral("erro")).toString().simplified();
    const qsizetype found = printed.indexOf(erro, at);
    EXPECT_GE(found, 0) << erro.toStdString() << " after " << at << " in " << printed.toStdString();
    if (found >= 0) at = found + erro.size();
  }
  // A clean file writes no report.
  const QString none = dir_.filePath(QStringLiteral("nenhum.pdf"));
  const qint64 clean = newBatch();
  ASSERT_EQ(addFile(clean, sample("bomgado_ok.csv"), {QStringLiteral("--report"), none}).code, 0);
  EXPECT_FALSE(QFile::exists(none));

  // The item printout: the grid's visible columns, the boxes and the footer sums.
  const QString itens = dir_.filePath(QStringLiteral("itens.pdf"));
  const Result shown = run({QStringLiteral("batch"), QStringLiteral("show"), QString::number(clean), QStringLiteral("--items"),
                            QStringLiteral("--pdf"), itens});
  ASSERT_EQ(shown.code, 0) << describe(shown);
  EXPECT_TRUE(shown.out.isEmpty()) << describe(shown);
  const QString boxes = pdfText(itens);
  qsizetype from = 0;
  for (const import::ItemColumn& c : import::itemColumns()) {
    if (!c.visible) continue;
    from = boxes.indexOf(c.caption, from);
    EXPECT_GE(from, 0) << c.caption.toStdString() << " in " << boxes.toStdString();
  }
  EXPECT_TRUE(boxes.contains(QStringLiteral("bomgado_ok.csv"))) << boxes.toStdString();
  const Result csv = run({QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("batch"), QStringLiteral("show"),
                          QString::number(clean), QStringLiteral("--items")});
  ASSERT_EQ(csv.code, 0);
  EXPECT_EQ(csv.out.count(QLatin1Char('\n')) - 1, 5);
  const QString pesoLiquido =
      scalar(QStringLiteral("SELECT SUM(i.peso_liquido) FROM velta_ven.importacao_produto_item i JOIN "
                            "velta_ven.importacao_produto_arquivo a ON a.id_importacao_produto_arquivo = "
                            "i.id_importacao_produto_arquivo WHERE a.id_importacao_produto = %1")
                 .arg(clean))
          .toString();
  EXPECT_TRUE(boxes.contains(QLocale(QStringLiteral("pt_BR")).toString(pesoLiquido.toDouble(), 'f', 3)))
      << pesoLiquido.toStdString() << " in " << boxes.toStdString();
}

// check lists what file add lists, in every format, and changes nothing at all.
TEST_P(CliTest, CheckListsWhatFileAddListsAndChangesNothing) {
  auto snapshot = [&] {
    QStringList s;
    for (const server::TableDef& t : server::erpTables())
      s << QString::number(count(QStringLiteral("%1.%2").arg(QLatin1String(t.schema), QLatin1String(t.name))));
    for (const QString& seq : server::erpSequences())
      s << scalar(QStringLiteral("SELECT last_value%1 FROM %2")
                      .arg(isPostgres() ? QStringLiteral(" || '/' || is_called") : QString(), seq))
               .toString();
    return s;
  };
  const qint64 id = newBatch();
  const QStringList before = snapshot();
  const QString faulty = sample("bomgado_inconsistente.csv");
  const Result checked = run({QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("check"),
                              QStringLiteral("--layout"), QStringLiteral("CSV"), QStringLiteral("--supplier"),
                              QStringLiteral("100"), faulty, sample("bomgado_ok.csv")});
  ASSERT_EQ(checked.code, 3) << describe(checked);
  EXPECT_EQ(QJsonDocument::fromJson(checked.err.toUtf8()).object().value(QStringLiteral("codigo_saida")).toInt(), 3)
      << describe(checked);
  const Result text = run({QStringLiteral("check"), QStringLiteral("--layout"), QStringLiteral("CSV"),
                           QStringLiteral("--supplier"), QStringLiteral("100"), sample("bomgado_ok.csv")});
  EXPECT_EQ(text.code, 0) << describe(text);
  EXPECT_EQ(text.out, QStringLiteral("bomgado_ok.csv: no inconsistencies in 5 lines\n\n"));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(status(id), QStringLiteral("P"));

  const QJsonArray files = QJsonDocument::fromJson(checked.out.toUtf8()).array();
  ASSERT_EQ(files.size(), 2) << describe(checked);
  const QJsonObject first = files.at(0).toObject();
  EXPECT_EQ(first.value(QStringLiteral("arquivo")).toString(), QStringLiteral("bomgado_inconsistente.csv"));
  EXPECT_EQ(first.value(QStringLiteral("resultado")).toString(), QStringLiteral("inconsistente"));
  EXPECT_EQ(files.at(1).toObject().value(QStringLiteral("resultado")).toString(), QStringLiteral("ok"));
  EXPECT_TRUE(files.at(1).toObject().value(QStringLiteral("inconsistencias")).toArray().isEmpty());

  const Result added = addFile(id, faulty, {QStringLiteral("--format"), QStringLiteral("json")});
  ASSERT_EQ(added.code, 3) << describe(added);
  QJsonObject addedFile = QJsonDocument::fromJson(added.out.toUtf8()).object();
  EXPECT_EQ(addedFile.keys(), first.keys()) << "one shape for a file read by check and by file add";
  EXPECT_EQ(first.value(QStringLiteral("inconsistencias")).toArray(), addedFile.value(QStringLiteral("inconsistencias")).toArray());

  // CSV: one header, every file's rows.
  const Result csv = run({QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("check"),
                          QStringLiteral("--layout"), QStringLiteral("CSV"), QStringLiteral("--supplier"),
                          QStringLiteral("100"), faulty, faulty});
  EXPECT_EQ(csv.code, 3) << describe(csv);
  EXPECT_EQ(csv.out.count(QStringLiteral("arquivo,linha,posicao,conteudo,erro\n")), 1) << describe(csv);
  EXPECT_EQ(csv.out.count(QLatin1Char('\n')) - 1,
            2 * first.value(QStringLiteral("inconsistencias")).toArray().size())
      << describe(csv);
}

TEST_P(CliTest, CheckRefusalsAndFailures) {
  auto check = [&](const QStringList& args) {
    return run(QStringList{QStringLiteral("check"), QStringLiteral("--layout"), QStringLiteral("CSV")} + args);
  };
  const Result supplier = check({QStringLiteral("--supplier"), QStringLiteral("999"), sample("bomgado_ok.csv")});
  EXPECT_EQ(supplier.code, 4) << describe(supplier);
  EXPECT_TRUE(supplier.err.contains(import::msg::kFornecedorNaoLocalizado)) << describe(supplier);

  const Result company = run({QStringLiteral("--company"), QStringLiteral("77"), QStringLiteral("check"),
                              QStringLiteral("--layout"), QStringLiteral("CSV"), QStringLiteral("--supplier"),
                              QStringLiteral("100"), sample("bomgado_ok.csv")});
  EXPECT_EQ(company.code, 4) << describe(company);
  EXPECT_TRUE(company.err.contains(import::msg::kEmpresaNaoLocalizada)) << describe(company);

  // The worst file decides: a missing file (4), a reading that fails (1).
  const QString missing = dir_.filePath(QStringLiteral("nada.csv"));
  const Result notFound = check({QStringLiteral("--supplier"), QStringLiteral("100"), sample("bomgado_inconsistente.csv"), missing});
  EXPECT_EQ(notFound.code, 4) << describe(notFound);
  EXPECT_TRUE(notFound.err.contains(QStringLiteral("nada.csv: Falha ao verificar o arquivo.\n"))) << describe(notFound);
  const QString empty = dir_.filePath(QStringLiteral("vazio.csv"));
  ASSERT_TRUE(server::writeFile(empty, {}));
  const Result failed = check({QStringLiteral("--supplier"), QStringLiteral("100"), missing, empty});
  EXPECT_EQ(failed.code, 1) << describe(failed);
  EXPECT_TRUE(failed.err.contains(import::msg::kArquivoVazio)) << describe(failed);
  EXPECT_TRUE(failed.out.contains(QStringLiteral("vazio.csv: the reading failed"))) << describe(failed);
}

// Every key, number, date and message of the JSON contract, in an object and what it nests.
void expectContract(const QJsonObject& o, const std::string& where) {
  static const QRegularExpression key(QStringLiteral("^[a-z][a-z0-9_]*$"));
  static const QRegularExpression number(
      QStringLiteral("^(id_.*|codigo_.*|linhas?|caixas|numero_documento|serie|sequencial_.*|ordem|inicio|fim|tamanho|"
                     "peso_.*|tara_.*|quantidade|codigo_saida)$"));
  static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}(T\\d{2}:\\d{2}:\\d{2})?$"));
  for (auto it = o.begin(); it != o.end(); ++it) {
    const QString k = it.key();
    const std::string at = where + " ." + k.toStdString();
    EXPECT_TRUE(key.match(k).hasMatch()) << at;
    const QJsonValue v = it.value();
    if (number.match(k).hasMatch()) {
      EXPECT_TRUE(v.isDouble() || v.isNull()) << at << " is " << v.type();
    }
    if (k.startsWith(QLatin1String("data_")) && v.isString()) {
      EXPECT_TRUE(date.match(v.toString()).hasMatch()) << at;
    }
    if (v.isString()) {
      EXPECT_FALSE(v.toString().contains(QLatin1Char('\r'))) << at;
    }
    if (v.isObject()) expectContract(v.toObject(), at);
    if (v.isArray())
      for (const QJsonValue& e : v.toArray()) {
        EXPECT_TRUE(e.isObject()) << at << ": one object per row";
        expectContract(e.toObject(), at);
      }
  }
}

// One JSON and CSV contract for every command: JSON parses (never 0 bytes), keys without
// accents, numbers as numbers, ISO dates, no bare CR; CSV has the same keys as its header.
TEST_P(CliTest, EveryCommandKeepsOneOutputContract) {
  struct Case {
    const char* name;
    std::function<QStringList()> args;  // fresh state for each format
    bool array;                         // a JSON array; an object otherwise
    int code = 0;
    bool csvSameKeys = true;  // the CSV header is the JSON object's keys
  };
  const QString id = QString::number(batchWithFile());
  auto withFile = [&] { return QString::number(batchWithFile()); };
  auto fileOf = [&](const QString& batch) {
    return scalar(QStringLiteral("SELECT MIN(id_importacao_produto_arquivo) FROM velta_ven.importacao_produto_arquivo "
                                 "WHERE id_importacao_produto = %1")
                      .arg(batch))
        .toString();
  };
  const QList<Case> cases{
      {"batch new", [] { return QStringList{"batch", "new", "--supplier", "100", "--layout", "csv"}; }, false},
      {"batch list", [] { return QStringList{"batch", "list", "--company", "0", "--status", "PDIC"}; }, true},
      {"batch list, nothing found", [] { return QStringList{"batch", "list", "--value", "nada"}; }, true},
      {"batch show", [&] { return QStringList{"batch", "show", id}; }, true},
      {"file list", [&] { return QStringList{"file", "list", id}; }, true},
      {"layout 206", [] { return QStringList{"layout", "206"}; }, true},
      {"layout CSV", [] { return QStringList{"layout", "CSV"}; }, true},
      {"check", [&] { return QStringList{"check", "--layout", "CSV", "--offline", sample("bomgado_ok.csv")}; }, true, 0,
       false},
      {"file add, clean",
       [&] { return QStringList{"file", "add", QString::number(newBatch()), sample("bomgado_ok.csv"), "--allow-duplicate"}; },
       false},
      {"file add, rejected",
       [&] { return QStringList{"file", "add", QString::number(newBatch()), sample("bomgado_inconsistente.csv")}; }, false, 3,
       false},
      {"import", [&] { return QStringList{"import", withFile(), "--document", "7", "--series", "1"}; }, false},
      {"batch cancel", [&] { return QStringList{"batch", "cancel", QString::number(newBatch())}; }, false},
      {"batch delete", [&] { return QStringList{"batch", "delete", QString::number(newBatch())}; }, false},
      {"file remove",
       [&] {
         const QString b = withFile();
         return QStringList{"file", "remove", b, fileOf(b)};
       },
       false},
  };
  for (const Case& c : cases) {
    QStringList jsonKeys;
    for (const QString& format : {QStringLiteral("json"), QStringLiteral("csv")}) {
      const QStringList args = c.args();
      const std::string where = std::string(c.name) + " " + format.toStdString();
      const Result r = run(QStringList{QStringLiteral("--format"), format} + args);
      ASSERT_EQ(r.code, c.code) << where << "\n" << describe(r);
      ASSERT_FALSE(r.out.isEmpty()) << where;
      EXPECT_FALSE(r.out.contains(QLatin1Char('\r'))) << where;
      QStringList keys;
      if (format == QLatin1String("json")) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << where << "\n" << describe(r);
        ASSERT_EQ(doc.isArray(), c.array) << where << "\n" << describe(r);
        if (c.array) {
          for (const QJsonValue& v : doc.array()) expectContract(v.toObject(), where);
          if (!doc.array().isEmpty()) keys = doc.array().first().toObject().keys();
        } else {
          expectContract(doc.object(), where);
          keys = doc.object().keys();
        }
        keys.removeAll(QStringLiteral("inconsistencias"));
        jsonKeys = keys;
        if (c.code != 0) {
          const QJsonObject err = QJsonDocument::fromJson(r.err.toUtf8()).object();
          EXPECT_EQ(err.value(QStringLiteral("codigo_saida")).toInt(), c.code) << where << "\n" << describe(r);
          EXPECT_FALSE(err.value(QStringLiteral("erro")).toString().isEmpty()) << where;
        }
      } else if (c.csvSameKeys) {
        QStringList header = r.out.section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(','));
        std::sort(header.begin(), header.end());
        if (!jsonKeys.isEmpty()) {
          EXPECT_EQ(header, jsonKeys) << where << "\n" << describe(r);
        }
      }
    }
  }
  // A failure with --format json: the error is a JSON object on stderr, stdout is empty.
  const Result refused = run({QStringLiteral("-f"), QStringLiteral("JSON"), QStringLiteral("batch"),
                              QStringLiteral("cancel"), QString::number(kDemoImported)});
  ASSERT_EQ(refused.code, 4) << describe(refused);
  EXPECT_TRUE(refused.out.isEmpty()) << describe(refused);
  const QJsonObject err = QJsonDocument::fromJson(refused.err.toUtf8()).object();
  EXPECT_EQ(err.keys(), (QStringList{"codigo_saida", "erro"})) << describe(refused);
  EXPECT_EQ(err.value(QStringLiteral("codigo_saida")).toInt(), 4);
  const Result usage = run({QStringLiteral("--format=json"), QStringLiteral("batch"), QStringLiteral("nada")});
  EXPECT_EQ(usage.code, 2);
  EXPECT_EQ(QJsonDocument::fromJson(usage.err.toUtf8()).object().value(QStringLiteral("codigo_saida")).toInt(), 2)
      << describe(usage);
}

PI_DB_TEST_SUITE(CliTest);

}  // namespace

}  // namespace pi::test
