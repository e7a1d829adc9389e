// Decoding of supplier files, field functions, conversions and the inconsistency list:
// the pure parts of the reading, without a database.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "import/layouts/inconsistency.h"
#include "import/layouts/reader.h"
#include "import/layouts/textfile.h"
#include "server/supplierfiles.h"

using namespace pi::import;

namespace {

// An empty file gives an empty list, which differs from a list holding one empty string; the first
// two line break cases rely on that.
QStringList linesOf(const SupplierFile& f) {
  QStringList out;
  for (qsizetype i = 0; i < f.count(); ++i) out << f.linha(i).toString();
  return out;
}

}  // namespace

// LF, CR and CR LF each end one line, and the stored text closes every line with CR LF even where
// the input had no final break. In "a\r\n\nb\rc" the pair ends "a", the LF ends an empty line, the
// CR ends "b" and the end of the file ends "c": four lines.
TEST(IngestText, LineBreaksAndStoredText) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList lines;
    QString arquivo;
  };
  // A single 0x1A at the very end is dropped, so "\n\x1A\x1A" still leaves one on the last line. A
  // file with nothing else has no lines at all, not one empty line.
  const Case cases[] = {
      {"empty file", "", {}, ""},
      {"one break only", "\n", {""}, "\r\n"},
      {"LF", "a\nb\n", {"a", "b"}, "a\r\nb\r\n"},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
      {"CR", "a\rb\r", {"a", "b"}, "a\r\nb\r\n"},
      {"mixed, no final break", "a\r\n\nb\rc", {"a", "", "b", "c"}, "a\r\n\r\nb\r\nc\r\n"},
      {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
      {"empty lines count", "\n\nx", {"", "", "x"}, "\r\n\r\nx\r\n"},
      {"Ctrl-Z after the last break ends the file", "a\r\nb\r\n\x1A", {"a", "b"}, "a\r\nb\r\n"},
      {"Ctrl-Z right after the last line", "a\r\nb\x1A", {"a", "b"}, "a\r\nb\r\n"},
      {"only a Ctrl-Z", "\x1A", {}, ""},
      {"a second Ctrl-Z is text", "a\n\x1A\x1A", {"a", "\x1A"}, "a\r\n\x1A\r\n"},
      {"Ctrl-Z inside is text", "a\x1A\nb\n", {"a\x1A", "b"}, "a\x1A\r\nb\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SupplierFile f(QStringLiteral("F.TXT"), c.bytes, kDefaultCodePage);
    EXPECT_EQ(linesOf(f), c.lines);
    EXPECT_EQ(f.arquivo(), c.arquivo);
  }
}

// The byte array is given its length, 6, because it would otherwise stop at the NUL after three
// bytes.
TEST(IngestText, CodePageMakesEveryByteOneColumn) {
  // 0x80 is the euro sign in Windows-1252 and a control character in Latin-1; 0x81 is
  // unassigned in Windows-1252 and kept as U+0081; a NUL byte is a character too.
  const QByteArray bytes("\xC7\x80\x81\x00z\xE3", 6);
  const SupplierFile cp(QStringLiteral("F"), bytes, QStringLiteral("Windows-1252"));
  ASSERT_EQ(cp.count(), 1);
  // The length is needed here for the same reason: six bytes must give six characters, the NUL
  // included.
  EXPECT_EQ(cp.linha(0).toString(), QString::fromUtf16(u"Ç€\u0081\u0000zã", 6));
  const SupplierFile latin(QStringLiteral("F"), bytes, QStringLiteral("ISO-8859-1"));
  EXPECT_EQ(latin.linha(0).at(1), QChar(0x80));
  // A multi-byte code page counts characters instead: these three bytes make a line of two
  // columns.
  const SupplierFile utf8(QStringLiteral("F"), QByteArray("\xC3\xA7x"), QStringLiteral("UTF-8"));
  EXPECT_EQ(utf8.linha(0).toString(), QStringLiteral("çx"));
  // An unknown code page has to fail on construction, before a line is asked for.
  EXPECT_THROW(SupplierFile(QStringLiteral("F"), bytes, QStringLiteral("no-such-code-page")), pi::AppError);
}

// With a single-byte code page the bytes become the stored UTF-8 text in place, each
// character widened where it is not ASCII and each line break made CR LF.
TEST(IngestText, StoredTextOfSingleByteCodePages) {
  struct Case {
    const char* codePage;
    QByteArray bytes;
    QStringList lines;
    QString arquivo;
  };
  const Case cases[] = {
      {"Windows-1252", QByteArray("a\xE9\nb\x80\rc\x81\r\n\xFF"), {"aé", "b€", "c\u0081", "ÿ"},
       QStringLiteral("aé\r\nb€\r\nc\u0081\r\nÿ\r\n")},
      {"ISO-8859-1", QByteArray("\x80x\n\n\xE3\x1A"), {"\u0080x", "", "ã"}, QStringLiteral("\u0080x\r\n\r\nã\r\n")},
      {"Windows-1252", QByteArray("ab\r\ncd\r\n"), {"ab", "cd"}, QStringLiteral("ab\r\ncd\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.toStdString());
    SupplierFile f(QStringLiteral("F"), c.bytes, QString::fromLatin1(c.codePage));
    EXPECT_EQ(linesOf(f), c.lines);
    EXPECT_EQ(f.arquivo(), c.arquivo);
    // A line read again, or out of order, reads the same.
    EXPECT_EQ(f.linha(1).toString(), c.lines[1]);
    EXPECT_EQ(f.linha(0).toString(), c.lines[0]);
    // Taking the text empties the file, so this comes after every other read, and f cannot be
    // const.
    EXPECT_EQ(QString::fromUtf8(f.takeTextoUtf8()), c.arquivo);
    EXPECT_TRUE(f.isEmpty());
  }
}

// Long lines go through the 16-byte paths: plain runs, breaks of every kind and (every other
// round) high bytes at any offset read and store as a character-by-character decoding does.
TEST(IngestText, LongLinesReadAsDecodedCharacterByCharacter) {
  // A fixed seed makes each run produce the same bytes, so a failing round can be repeated. The
  // unsigned arithmetic wraps at 32 bits by definition, and next() returns 0 to 32767.
  quint32 seed = 12345;
  const auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0x7FFF);
  };
  for (int round = 0; round < 60; ++round) {
    QByteArray bytes;
    // Lengths from 1 to 400 cover inputs shorter than 16 bytes as well as those that leave a
    // remainder after the last full block.
    const int n = 1 + next() % 400;
    for (int i = 0; i < n; ++i) {
      // Of a hundred values three give a CR, three an LF and, in odd rounds, three a high byte;
      // the rest are plain characters from '0' to 'W'. Even rounds therefore stay pure ASCII. A CR
      // that happens to precede an LF forms one break, and 0x1A is never produced.
      const int r = next() % 100;
      if (r < 3) bytes += '\r';
      else if (r < 6) bytes += '\n';
      else if (r < 9 && round % 2) bytes += static_cast<char>(0x80 + next() % 128);
      else bytes += static_cast<char>('0' + next() % 40);
    }
    SCOPED_TRACE(bytes.toStdString());
    // decodeLines is the reference against which both the stored text and the single lines are
    // held.
    const QString decoded = decodeLines(bytes, kDefaultCodePage);
    const SupplierFile f(QStringLiteral("F"), bytes, kDefaultCodePage);
    EXPECT_EQ(f.arquivo(), decoded);
    // The decoded text ends with a break, so the split leaves one empty piece too many:
    // "a\r\nb\r\n" gives "a", "b" and "". Removing it restores the real lines.
    QStringList expected = decoded.split(QStringLiteral("\r\n"));
    expected.removeLast();
    EXPECT_EQ(linesOf(f), expected);
  }
}

// The mark decides the encoding even though another code page is passed in: C3 A7 is stored as one
// ç. It still takes up columns when lines are read, so everything on the first line sits three
// places further right in the UTF-8 case and two in the UTF-16LE case.
TEST(IngestText, ByteOrderMarkCountsInTheLinesButNotInTheStoredText) {
  struct Case {
    const char* name;
    QByteArray bytes;
    int bomColumns;  // characters the mark adds to the first line
    QString arquivo;
  };
  // The UTF-16LE bytes contain NULs, so their length is stated.
  const Case cases[] = {
      {"UTF-8", QByteArray("\xEF\xBB\xBF\xC3\xA7\n"), 3, QStringLiteral("ç\r\n")},
      {"UTF-16LE", QByteArray("\xFF\xFE\xE7\x00\n\x00", 6), 2, QStringLiteral("ç\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SupplierFile f(QStringLiteral("F"), c.bytes, kDefaultCodePage);
    // Latin-1 maps each byte to the character of the same number, 0xEF to U+00EF, which gives the
    // expected columns directly.
    EXPECT_EQ(f.linha(0).left(c.bomColumns).toString(),
              QString::fromLatin1(c.bytes.left(c.bomColumns)));  // the mark's bytes, one column each
    EXPECT_EQ(f.arquivo(), c.arquivo);
  }
}

TEST(IngestText, ReadingAFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("LOTE 1.TXT"));
  ASSERT_TRUE(pi::server::writeFile(path, "x;y\r\nz"));
  const SupplierFile f = readSupplierFile(path);
  EXPECT_EQ(f.nome(), QStringLiteral("LOTE 1.TXT"));
  EXPECT_EQ(linesOf(f), (QStringList{"x;y", "z"}));
  try {
    // FAIL returns from the test instead of throwing under default settings, so the catch below
    // sees only the reader's own error.
    readSupplierFile(dir.filePath(QStringLiteral("missing.txt")));
    FAIL() << "a missing file must not read";
  } catch (const pi::AppError& e) {
    // The message names the file without its folder, and whatever follows this sentence is left
    // open.
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("Não foi possível abrir o arquivo \"missing.txt\".")));
  }
}

// Columns count from 1, and Colunas takes a start and a length. In this line "ab" fills columns 3
// and 4, the tab is column 5 and the "x" is column 10, so asking for five columns from 9 yields
// only two.
TEST(IngestFields, FixedWidth) {
  const QString line = QStringLiteral("  ab\t 00 x");
  // Control characters are trimmed along with blanks, the NUL included, but blanks inside the text
  // stay.
  EXPECT_EQ(Apara(QStringLiteral(" \t\x01 a b \r\x00 ")), QStringLiteral("a b"));
  EXPECT_EQ(Apara(QString::fromUtf16(u"\u00A0a\u00A0")), QString::fromUtf16(u"\u00A0a\u00A0"));  // not a blank
  EXPECT_EQ(Colunas(line, 3, 2).toString(), QStringLiteral("ab"));
  EXPECT_EQ(Colunas(line, 9, 5).toString(), QStringLiteral(" x"));  // the part that exists
  EXPECT_TRUE(Colunas(line, 40, 5).isEmpty());
  EXPECT_EQ(CampoAparado(line, 1, 8), QStringLiteral("ab\t 00"));
  EXPECT_EQ(Posicao(182, 206), QStringLiteral("182 a 206"));

  struct Informado {
    QString field;
    QString zeros;
    bool expected;
  };
  const Informado informado[] = {
      {"000000", "000000", false}, {"", "000000", false}, {"      ", "000000", true},  // blanks count
      {"000001", "000000", true},  {"00000", "000000", true},                        // a short field differs
  };
  for (const auto& c : informado) {
    SCOPED_TRACE(c.field.toStdString());
    // The "ab" in front places the field at column 3. With an empty field the line ends before
    // that column, which counts as not informed.
    EXPECT_EQ(CampoInformado(QStringLiteral("ab") + c.field, 3, c.zeros, 6), c.expected);
  }

  // A field of zeros only is kept whole instead of becoming empty, and zeros after the first other
  // character are left alone.
  const std::pair<QString, QString> zeros[] = {
      {"0000012345", "12345"}, {"00000", "00000"}, {"", ""}, {"0012 00", "12 00"}, {"12", "12"}};
  for (const auto& [in, out] : zeros) EXPECT_EQ(RemoveZerosEsquerda(in), out) << in.toStdString();
}

// ExtraiCampo counts fields from 1, CampoCSV from 0. Neither fails on a number out of range; they
// fall back to a neighbouring field, and the cases fix which one.
TEST(IngestFields, Delimited) {
  const QChar d = QLatin1Char(';');
  struct Case {
    int n;
    QString line;
    QString field;
  };
  // A number below 1 gives the first field and one past the end gives the last. "a;b;c;" has a
  // fourth field, which is empty, so asking for field 4 does not fall back to "c".
  const Case fields[] = {
      {1, "a;b;c", "a"}, {0, "a;b;c", "a"},   {-3, "a;b;c", "a"}, {2, "a;b;c", "b"}, {3, "a;b;c", "c"},
      {2, "a;;c", ""},   {1, ";b", ""},       {5, "a;b;c", "c"},   // fewer delimiters: the last field
      {4, "a;b;c;", ""}, {3, "abc", "abc"}, {1, "", ""},
  };
  for (const Case& c : fields) EXPECT_EQ(ExtraiCampo(c.n, c.line, d), c.field) << c.n << " " << c.line.toStdString();

  const QString ten = QStringLiteral("0;1;2;3;4;5;6;7;8;9");
  for (int i = 0; i <= 9; ++i) EXPECT_EQ(CampoCSV(i, ten), QString::number(i));
  // Outside 0 to 9 the first field is returned, unlike ExtraiCampo, where too high a number gives
  // the last.
  EXPECT_EQ(CampoCSV(10, ten), QStringLiteral("0"));
  EXPECT_EQ(CampoCSV(-1, ten), QStringLiteral("0"));
  // Eight delimiters: the missing tenth field reads as the ninth.
  EXPECT_EQ(CampoCSV(9, QStringLiteral("0;1;2;3;4;5;6;7;8")), QStringLiteral("8"));

  struct Locate {
    int n;
    QString line;
    int position;
  };
  // The result is counted from the previous delimiter, not from the start of the line: in "ab;c;d"
  // the delimiters stand at 3 and 5, so the second gives 5 - 3 = 2. Zero means the line has fewer
  // delimiters than asked for.
  const Locate locate[] = {
      {1, "ab;c", 3},       {2, "ab;c;d", 2},     {2, "ab;;d", 1},   {3, "a;b", 0},
      {9, ten, 2},          {10, ten, 0},         {10, ten + ";", 2}, {1, "abc", 0},
      {9, "0;1;2;3;4;5;6;7;8", 0},
  };
  for (const Locate& c : locate)
    EXPECT_EQ(LocalizaDelimitador(c.n, c.line, d), c.position) << c.n << " " << c.line.toStdString();
}

TEST(IngestConversions, Numbers) {
  const Conversor br(QStringLiteral("pt_BR"));
  const Conversor us(QStringLiteral("en_US"));
  EXPECT_EQ(br.separadorDecimal(), QLatin1Char(','));
  EXPECT_EQ(us.separadorDecimal(), QLatin1Char('.'));

  struct Case {
    QString text;
    const Conversor* c;
    const char* value;  // nullptr: fails
  };
  // Only the locale's decimal separator is accepted. A grouping point is refused, so "1.500" fails
  // under pt_BR instead of being read as 1500 or 1.5. More than three decimals are rounded:
  // "1,2345" becomes 1.235.
  const Case cases[] = {
      {"053500", &br, "53500"}, {" 12,5 ", &br, "12.5"}, {"-0,642", &br, "-0.642"}, {"1,2345", &br, "1.235"},
      {"12.5", &us, "12.5"},    {"12.5", &br, nullptr},  {"1.500", &br, nullptr},   {"1.500,25", &br, nullptr},
      {"", &br, nullptr},       {"abc", &br, nullptr},   {"1e3", &br, nullptr},     {"12,5", &us, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    if (c.value) {
      EXPECT_EQ(c.c->numero(c.text, 1, QStringLiteral("x")).toString(), QLatin1String(c.value));
    } else {
      EXPECT_THROW(c.c->numero(c.text, 1, QStringLiteral("x")), ConversionError);
    }
  }

  // Implied decimals are exact: 22000 − 21358 thousandths is 0.642.
  const pi::Decimal3 bruto = br.milesimos(QStringLiteral("022000"), 1, QStringLiteral("p"));
  const pi::Decimal3 liquido = br.milesimos(QStringLiteral("021358"), 1, QStringLiteral("p"));
  EXPECT_EQ((bruto - liquido).milli(), 642);
  EXPECT_EQ((bruto - liquido).toString(), QStringLiteral("0.642"));
  // milesimos takes the digits as thousandths, so 53500 becomes 53.5, while numero reads the same
  // text as 53500.
  EXPECT_EQ(br.milesimos(QStringLiteral("053500"), 1, QStringLiteral("p")).toString(), QStringLiteral("53.5"));
  EXPECT_EQ(br.milesimos(QStringLiteral("002"), 1, QStringLiteral("p")).toString(), QStringLiteral("0.002"));

  EXPECT_EQ(br.inteiro(QStringLiteral(" 21358 "), 1, QStringLiteral("p")), 21358);
  EXPECT_THROW(br.inteiro(QStringLiteral("21,3"), 1, QStringLiteral("p")), ConversionError);
  EXPECT_THROW(br.inteiro(QString(), 1, QStringLiteral("p")), ConversionError);

  struct Message {
    std::function<void()> convert;
    QString text;
  };
  const Message messages[] = {
      {[&] { br.numero(QStringLiteral(" abc "), 12, QStringLiteral("85 a 90")); },
       QStringLiteral("'abc' não é um número válido (linha 12, posição 85 a 90).")},
      {[&] { br.numero(QStringLiteral("99999999999999999999"), 3, QStringLiteral("333 a 352")); },
       QStringLiteral("'99999999999999999999' excede o maior número aceito (linha 3, posição 333 a 352).")},
      {[&] { br.inteiro(QStringLiteral(""), 2, QStringLiteral("158 a 162")); },
       QStringLiteral("'' não é um número inteiro válido (linha 2, posição 158 a 162).")},
      {[&] { br.numero(QStringLiteral("x"), 0, QStringLiteral("Série")); },
       QStringLiteral("'x' não é um número válido (Série).")},
      {[&] { br.data(QStringLiteral("31022024"), 4, QStringLiteral("Data Produção")); },
       QStringLiteral("'31022024' não é uma data válida (linha 4, posição Data Produção).")},
  };
  for (const Message& m : messages) {
    try {
      m.convert();
      // ADD_FAILURE lets the loop go on to the remaining messages, where FAIL would leave the
      // test.
      ADD_FAILURE() << "no failure for " << m.text.toStdString();
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.message(), m.text);
    }
  }
}

TEST(IngestConversions, DatesAreDayMonthYearWhateverTheLocale) {
  for (const char* locale : {"pt_BR", "en_US", "de_DE"}) {
    const Conversor c{QString::fromLatin1(locale)};
    struct Case {
      QString text;
      QDate date;  // invalid: fails
    };
    // Day, month and year are columns 1-2, 3-4 and 5-8. In "01 22024" the month " 2" is trimmed to
    // 2, while " 1022024" fails because its day begins with a blank. In "3112 2024" the year
    // columns hold " 202", which is not a four-digit year.
    const Case cases[] = {
        {"01022024", QDate(2024, 2, 1)}, {"29022024", QDate(2024, 2, 29)}, {"3112 2024", QDate()},
        {"0102202412:00", QDate(2024, 2, 1)},  // only the first eight characters count
        {"01 22024", QDate(2024, 2, 1)},        // month and year are trimmed, the day is not
        {"0102 024", QDate()},  {"31022024", QDate()}, {"00000000", QDate()}, {"29022023", QDate()},
        {" 1022024", QDate()},  {"", QDate()},          {"0102202", QDate()},  {"ab022024", QDate()},
    };
    for (const Case& d : cases) {
      SCOPED_TRACE(std::string(locale) + " " + d.text.toStdString());
      if (d.date.isValid()) {
        EXPECT_EQ(c.data(d.text, 1, QStringLiteral("p")), d.date);
      } else {
        EXPECT_THROW(c.data(d.text, 1, QStringLiteral("p")), ConversionError);
      }
    }
  }
}

// The widths are 60 for the file name, 10 for the position, 30 for the content and 500 for the
// message. Expected rows elsewhere must use the cut form.
TEST(IngestInconsistencies, RowsAreCutToTheirWidthsInOrder) {
  InconsistencyList list;
  EXPECT_FALSE(list.gerouInconsistencia());
  const QString longName = QString(70, QLatin1Char('N'));
  list.RegistraInconsistencia(0, 7, longName, QStringLiteral("91 a 96 e 97 a 102"), QString(40, QLatin1Char('c')),
                              QString(600, QLatin1Char('e')));
  list.RegistraInconsistencia(0, 8, QStringLiteral("A.TXT"), QStringLiteral("Quantidade Peças"), QString(), QStringLiteral("m"));
  ASSERT_EQ(list.size(), 2);
  const Inconsistencia& a = list.rows()[0];
  EXPECT_EQ(a.arquivo, longName.left(60));
  EXPECT_EQ(a.linha, 7);
  // The cut is by length alone and does not trim, so the blank in tenth place stays.
  EXPECT_EQ(a.posicao, QStringLiteral("91 a 96 e "));
  EXPECT_EQ(a.conteudo.size(), 30);
  EXPECT_EQ(a.erro.size(), 500);
  EXPECT_EQ(list.rows()[1].posicao, QStringLiteral("Quantidade"));
  EXPECT_TRUE(list.gerouInconsistencia());
  list.clear();
  EXPECT_TRUE(list.isEmpty());
}
