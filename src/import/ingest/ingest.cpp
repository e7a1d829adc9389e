#include "import/ingest/ingest.h"

#include <QDir>
#include <QFile>
#include <QLocale>


#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <climits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "base/savefile.h"
#include "import/reception/batchlock.h"
#include "import/reception/reception.h"
#include "import/reception/reception_values.h"
#include "platform/dataset/bulkinsert.h"
#include "platform/dataset/database.h"
#include "platform/dataset/sql.h"
#include "platform/dataset/transaction.h"
#include "session/helpers.h"

namespace pi::import {

namespace msg {
QString falhaGravarArquivo(const QString& databaseMessage) {
  return QStringLiteral("Falha ao gravar o arquivo.\rErro: ") + databaseMessage +
         QStringLiteral("\rProcessamento Cancelado !");
}
QString falhaGravarItens(const QString& databaseMessage) {
  return QStringLiteral("Falha ao gravar os itens do arquivo.\rErro: ") + databaseMessage +
         QStringLiteral("\rProcessamento Cancelado !");
}
QString arquivoComNulo(const QString& nome, qsizetype linha) {
  return QStringLiteral(
             "O arquivo \"%1\" contém caracteres nulos (linha %2) e não é um arquivo texto. Por favor "
             "verifique.")
      .arg(nome)
      .arg(linha);
}
QString arquivoNaoLegivel(const QString& caminho) {
  if (!QFileInfo::exists(caminho)) return kArquivoNaoExiste;
  const QString what = notRegularFile(caminho);
  if (what.isEmpty()) return {};
  return QStringLiteral("ATENÇÃO! \"%1\" %2, não um arquivo do fornecedor. Por favor verifique.")
      .arg(QDir::toNativeSeparators(caminho), what);
}
QString linhaMuitoLonga(qsizetype caracteres, qsizetype maximo) {
  const QLocale br(QLocale::Portuguese, QLocale::Brazil);
  return QStringLiteral(
             "Linha muito longa: %1 caracteres, mais que os %2 que o leiaute admite. A linha não foi lida; verifique "
             "se o arquivo é do leiaute escolhido.")
      .arg(br.toString(caracteres), br.toString(maximo));
}
QString falhaRemover(const QString& databaseMessage) {
  return QStringLiteral("Falha ao remover o arquivo selecionado. ") + databaseMessage;
}
QString arquivoJaCarregadoAntes(qint64 lote, const QString& arquivo, const QDateTime& quando) {
  return QStringLiteral("Este arquivo já foi carregado no lote %1 (arquivo %2, %3).")
      .arg(lote)
      .arg(arquivo, quando.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}
QString arquivoJaCarregado(qint64 lote, const QString& arquivo, const QDateTime& quando) {
  return arquivoJaCarregadoAntes(lote, arquivo, quando) + QStringLiteral(" Deseja carregar novamente?");
}
}  // namespace msg

namespace {

const QString kSeqArquivo = QStringLiteral("VELTA_VEN.SQ_IMPORTACAO_PRODUTO_ARQUIVO");

// Where a file with the same bytes was stored before.
struct CargaAnterior {
  qint64 lote = 0;
  QString arquivo;
  QDateTime quando;
};

// The first file stored with these bytes in a batch that is not cancelled. With `lock` the
// storing's lock on the digest is taken first and held until it commits (PostgreSQL; on
// SQLite the storing's transaction holds the database's write lock already): of two
// workstations storing the same file at once, the second sees the first one's.
std::optional<CargaAnterior> cargaAnterior(Database& db, const QString& sha256, bool lock) {
  if (sha256.isEmpty()) return std::nullopt;
  if (lock && db.dialect().isPostgres())
    Sql(db, QStringLiteral("SELECT pg_advisory_xact_lock(4242003, CAST(:CHAVE AS INTEGER))"))
        .bind(QStringLiteral(":CHAVE"), static_cast<qint32>(sha256.left(8).toUInt(nullptr, 16)))
        .exec();
  Sql q(db, QStringList{
                QStringLiteral("SELECT IPA.ID_IMPORTACAO_PRODUTO, IPA.NOME_ARQUIVO, IPA.DATA_INCLUSAO"),
                QStringLiteral("  FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO IPA"),
                QStringLiteral("  JOIN VELTA_VEN.IMPORTACAO_PRODUTO IP ON IP.ID_IMPORTACAO_PRODUTO = IPA.ID_IMPORTACAO_PRODUTO"),
                QStringLiteral(" WHERE IPA.SHA256_ARQUIVO = :SHA256_ARQUIVO AND COALESCE(IP.STATUS, 'P') <> 'C'"),
                QStringLiteral(" ORDER BY IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO"),
            });
  q.bind(QStringLiteral(":SHA256_ARQUIVO"), sha256);
  if (!q.first()) return std::nullopt;
  CargaAnterior anterior{q.value(0).toLongLong(), q.value(1).toString(), values::readDateTime(q.value(2))};
  q.query().finish();
  return anterior;
}
const QString kSeqItem = QStringLiteral("VELTA_VEN.SQ_IMPORTACAO_PRODUTO_ITEM");

class NoProgress final : public Progress {
 public:
  void setCaption(const QString&) override {}
  void setMaximum(int) override {}
  void setValue(int) override {}
};

// A failure of the reading with the text the user reads. `clearsProgress`: the caption is
// emptied and the bar set to 0 (inconsistencies, failed inserts); other failures keep the
// caption of their pass.
struct ReadingFailure {
  QString message;
  bool clearsProgress = false;
};

// Reads one row of a prepared SELECT and lets the statement go, so nothing stays open on
// the connection between lines.
bool firstRow(Sql& q, QVariant* value = nullptr) {
  const bool found = q.first();
  if (found && value) *value = q.value(0);
  q.query().finish();
  return found;
}

// Boxes asked about in one statement of the duplicate-box check.
constexpr int kCaixasPorConsulta = 500;
// Checks of the content pass held before they are answered together.
constexpr qsizetype kCaixasPendentes = 20000;

QString caixasImportadasSql() {
  QStringList marcadores;
  for (int i = 0; i < kCaixasPorConsulta; ++i) marcadores << QStringLiteral(":C%1").arg(i);
  return QStringLiteral(
             "SELECT IPI.NUMERO_CAIXA, IPA.NOME_ARQUIVO\n"
             "  FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM IPI, VELTA_PCP.LOTE_ENTRADA L, VELTA_MAT.ALMOXARIFADO A,\n"
             "       VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO IPA, VELTA_VEN.IMPORTACAO_PRODUTO IP\n"
             " WHERE IPI.ID_IMPORTACAO_PRODUTO_ARQUIVO = IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO\n"
             "   AND IP.ID_IMPORTACAO_PRODUTO = IPA.ID_IMPORTACAO_PRODUTO\n"
             "   AND L.NUMERO_CAIXA = IPI.NUMERO_CAIXA\n"
             "   AND ((L.EXPEDIDO = 0) and (L.CANCELADO = 0))\n"
             "   AND A.CODIGO_ALMOXARIFADO = L.CODIGO_ALMOXARIFADO\n"
             "   AND IP.STATUS <> 'C'\n"
             "   AND IPI.NUMERO_CAIXA IN (%1)\n"
             "   AND A.CODIGO_EMPRESA = :CODIGO_EMPRESA")
      .arg(marcadores.join(QStringLiteral(", ")));
}

// The questions of a reading with what the pipeline asks of them between lines and passes.
class ConsultasDaLeitura : public Consultas {
 public:
  // Whether the list is full (the reading stops checking lines).
  virtual bool listaCheia() = 0;
  // At the end of the content pass: the problems of checks held until then go into the list.
  virtual void concluiCaixas() = 0;
  // At the start of the storing pass.
  virtual void novaPassagem() = 0;
  // The storing pass's codes resolved together, before its lines ask for them one by one.
  virtual void resolveProdutos(const QStringList& codigos) = 0;
};

// The content pass's questions, each statement prepared once per reading. The duplicate-box
// rule is answered for many lines at once (one statement per few hundred boxes); each problem
// found goes into the list where the line's own check would have put it.
class DbConsultas final : public ConsultasDaLeitura {
 public:
  DbConsultas(Database& db, InconsistencyList& lista, const QString& arquivo, const QVariant& empresa,
              const QVariant& fornecedor)
      : db_(db),
        lista_(lista),
        arquivo_(arquivo),
        empresa_(empresa),
        produto_(db,
                 QStringLiteral("SELECT /*PRG# 0000*/ PR.SEQUENCIAL_PRODUTO\n"
                                "  FROM VELTA_VEN.PRODUTO PR, VELTA_MAT.MATERIAL M, VELTA_MAT.MATERIAL_FORNECEDOR MF\n"
                                " WHERE PR.CODIGO_MATERIAL = M.CODIGO_MATERIAL\n"
                                "   AND M.CODIGO_MATERIAL = MF.CODIGO_MATERIAL\n"
                                "   AND MF.CODIGO_FORNECEDOR = :CODIGO_FORNECEDOR\n"
                                "   AND MF.CODIGO_MATERIAL_FORNECEDOR = :CODIGO_MATERIAL_FORNECEDOR")) {
    produto_.bind(QStringLiteral(":CODIGO_FORNECEDOR"), fornecedor);
    fornecedor_codigo_ = fornecedor;
  }

  std::optional<QString> caixaImportada(const QString& numeroCaixa) override {
    const QHash<QString, QString> found = anteriores({numeroCaixa});
    if (found.isEmpty()) return std::nullopt;
    return found.constBegin().value();
  }

  std::optional<qint64> produto(const QString& codigo) override {
    const auto known = produtos_.constFind(codigo);
    if (known != produtos_.constEnd()) return *known;
    produto_.bind(QStringLiteral(":CODIGO_MATERIAL_FORNECEDOR"), codigo);
    QVariant seq;
    const std::optional<qint64> found =
        firstRow(produto_, &seq) ? std::optional<qint64>(seq.toLongLong()) : std::nullopt;
    produtos_.insert(codigo, found);
    return found;
  }

  void verificaCaixa(LinhaVerificada& linha, const Onde& onde, const QString& mostrada, const QString& busca) override {
    pendentes_.push_back({busca, mostrada, onde.texto(), linha.numero, lista_.size()});
    if (static_cast<qsizetype>(pendentes_.size()) >= kCaixasPendentes) respondePendentes();
  }

  // Whether the list reached its limit counting the problems of the held checks too: the
  // reading stops checking lines where a list filled line by line would have stopped.
  bool listaCheia() override {
    if (lista_.cheia()) return true;
    const auto total = [&] { return lista_.size() + static_cast<qsizetype>(achados_.size()); };
    if (total() + static_cast<qsizetype>(pendentes_.size()) < InconsistencyList::kLimite) return false;
    respondePendentes();
    return total() >= InconsistencyList::kLimite;
  }

  // Answers the held duplicate-box checks and puts the problems found in their places.
  // Runs at the end of the content pass (and when it fails, so the list holds what was found).
  void concluiCaixas() override {
    respondePendentes();
    if (achados_.empty()) return;
    QList<Inconsistencia> rows = lista_.rows();
    // The closing row of a full list is written again where the limit now falls.
    if (lista_.cheia()) rows.removeLast();
    lista_.clear();
    auto achado = achados_.cbegin();
    auto registraAchados = [&](qsizetype ate) {
      for (; achado != achados_.cend() && achado->posicao <= ate; ++achado)
        lista_.RegistraInconsistencia(0, achado->linha, arquivo_, achado->onde, achado->mostrada,
                                      msg::caixaImportada(achado->mostrada, achado->anterior));
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
      registraAchados(i);
      const Inconsistencia& r = rows[i];
      lista_.RegistraInconsistencia(r.idArquivo, r.linha, r.arquivo, r.posicao, r.conteudo, r.erro);
    }
    registraAchados(rows.size());
    achados_.clear();
  }

  // A file names few products many times: each pass resolves a code once and remembers it
  // for that pass only, so the storing pass still sees a cross-reference changed since the
  // content pass.
  void novaPassagem() override { produtos_.clear(); }

  void resolveProdutos(const QStringList& codigos) override {
    QStringList faltam;
    for (const QString& c : codigos)
      if (!produtos_.contains(c)) faltam << c;
    if (faltam.isEmpty()) return;
    if (!produtos_em_lote_) {
      QStringList marcadores;
      for (int i = 0; i < kCaixasPorConsulta; ++i) marcadores << QStringLiteral(":P%1").arg(i);
      produtos_em_lote_ = std::make_unique<Sql>(
          db_, QStringLiteral("SELECT /*PRG# 0000*/ MF.CODIGO_MATERIAL_FORNECEDOR, PR.SEQUENCIAL_PRODUTO\n"
                              "  FROM VELTA_VEN.PRODUTO PR, VELTA_MAT.MATERIAL M, VELTA_MAT.MATERIAL_FORNECEDOR MF\n"
                              " WHERE MF.CODIGO_MATERIAL_FORNECEDOR IN (%1)\n"
                              "   AND PR.CODIGO_MATERIAL = M.CODIGO_MATERIAL\n"
                              "   AND M.CODIGO_MATERIAL = MF.CODIGO_MATERIAL\n"
                              "   AND MF.CODIGO_FORNECEDOR = :CODIGO_FORNECEDOR")
                   .arg(marcadores.join(QStringLiteral(", "))));
      produtos_em_lote_->bind(QStringLiteral(":CODIGO_FORNECEDOR"), fornecedor_codigo_);
    }
    Sql& q = *produtos_em_lote_;
    for (qsizetype from = 0; from < faltam.size(); from += kCaixasPorConsulta) {
      for (int i = 0; i < kCaixasPorConsulta; ++i)
        // The last group repeats its last code in the unused places.
        q.query().bindValue(i, faltam[std::min<qsizetype>(from + i, faltam.size() - 1)]);
      q.exec();
      while (q.next()) {
        const QString codigo = q.value(0).toString();
        // The first row of a code, as a lookup of that code alone.
        if (!produtos_.contains(codigo)) produtos_.insert(codigo, q.value(1).toLongLong());
      }
      q.query().finish();
    }
    for (const QString& c : faltam)
      if (!produtos_.contains(c)) produtos_.insert(c, std::nullopt);
  }

  bool fornecedorIntegracao(const QString& cnpj) override {
    if (!fornecedor_)
      fornecedor_ = std::make_unique<Sql>(
          db_, QStringLiteral("select f.codigo_fornecedor, f.razao_social\n"
                              "  from velta_ven.fornecedor_integracao fi, velta_mat.fornecedor f\n"
                              " where fi.cnpj = f.cgc\n"
                              "   and f.cgc = :cnpj"));
    fornecedor_->bind(QStringLiteral(":cnpj"), cnpj);
    return firstRow(*fornecedor_);
  }

  bool especieIntegracao(const QString& cnpj, Decimal3 especie) override {
    if (!especie_) especie_ = mapping(QStringLiteral("especie_gado_integra"), QStringLiteral("id_especie_gado_origem"));
    especie_->bind(QStringLiteral(":cnpj"), cnpj)
        .bind(QStringLiteral(":id_especie_gado_origem"), QVariant::fromValue(especie));
    return firstRow(*especie_);
  }

  bool idadeIntegracao(const QString& cnpj, Decimal3 idade) override {
    if (!idade_) idade_ = mapping(QStringLiteral("idade_integra"), QStringLiteral("id_idade_origem"));
    idade_->bind(QStringLiteral(":cnpj"), cnpj).bind(QStringLiteral(":id_idade_origem"), QVariant::fromValue(idade));
    return firstRow(*idade_);
  }

 private:
  struct Pendente {
    QString busca, mostrada, onde;
    int linha;
    qsizetype posicao;  // size of the list when the line asked
  };
  struct Achado {
    qsizetype posicao;
    int linha;
    QString onde, mostrada, anterior;
  };

  // The file of an earlier import of each box still in stock at the batch's company, for the
  // boxes that have one.
  QHash<QString, QString> anteriores(const QStringList& chaves) {
    if (!caixas_) {
      caixas_ = std::make_unique<Sql>(db_, caixasImportadasSql());
      caixas_->bind(QStringLiteral(":CODIGO_EMPRESA"), empresa_);
    }
    QHash<QString, QString> found;
    for (qsizetype from = 0; from < chaves.size(); from += kCaixasPorConsulta) {
      for (int i = 0; i < kCaixasPorConsulta; ++i) {
        // The last group repeats its last box in the unused places.
        const qsizetype k = std::min<qsizetype>(from + i, chaves.size() - 1);
        caixas_->query().bindValue(i, chaves[k]);
      }
      caixas_->exec();
      while (caixas_->next()) {
        const QString caixa = caixas_->value(0).toString();
        // The first file found for a box is the one named, as a lookup of that box alone.
        if (!found.contains(caixa)) found.insert(caixa, caixas_->value(1).toString());
      }
      caixas_->query().finish();
    }
    return found;
  }

  void respondePendentes() {
    if (pendentes_.empty()) return;
    QStringList chaves;
    {
      QSet<QString> vistas;
      for (const Pendente& p : pendentes_)
        if (!vistas.contains(p.busca)) {
          vistas.insert(p.busca);
          chaves << p.busca;
        }
    }
    const QHash<QString, QString> found = anteriores(chaves);
    if (!found.isEmpty())
      for (const Pendente& p : pendentes_)
        if (const auto it = found.constFind(p.busca); it != found.constEnd())
          achados_.push_back({p.posicao, p.linha, p.onde, p.mostrada, *it});
    pendentes_.clear();
  }

  // The species and age mappings differ only in their table and origin column.
  std::unique_ptr<Sql> mapping(const QString& table, const QString& column) {
    return std::make_unique<Sql>(
        db_, QStringLiteral("select f.codigo_fornecedor, f.razao_social\n"
                            "  from velta_pec.%1 ei, velta_ven.fornecedor_integracao fi, velta_mat.fornecedor f\n"
                            " where ei.id_fornecedor_integracao = fi.id_fornecedor_integracao\n"
                            "   and fi.cnpj = f.cgc\n"
                            "   and f.cgc = :cnpj\n"
                            "   and ei.%2 = :%2")
                 .arg(table, column));
  }

  Database& db_;
  InconsistencyList& lista_;
  const QString& arquivo_;
  QVariant empresa_;
  std::unique_ptr<Sql> caixas_;
  std::vector<Pendente> pendentes_;
  std::vector<Achado> achados_;
  Sql produto_;
  std::unique_ptr<Sql> produtos_em_lote_;
  QVariant fornecedor_codigo_;
  std::unique_ptr<Sql> fornecedor_;
  std::unique_ptr<Sql> especie_;
  std::unique_ptr<Sql> idade_;
  QHash<QString, std::optional<qint64>> produtos_;
};

// The questions of a check without a database: not asked, so they find nothing wrong. A box
// repeated within the file stands in for the box against stock.
class SemConsultas final : public ConsultasDaLeitura {
 public:
  explicit SemConsultas(const InconsistencyList& lista) : lista_(lista) {}
  bool listaCheia() override { return lista_.cheia(); }
  void concluiCaixas() override {}
  void novaPassagem() override {}
  void resolveProdutos(const QStringList&) override {}
  std::optional<QString> caixaImportada(const QString&) override { return std::nullopt; }
  void verificaCaixa(LinhaVerificada& linha, const Onde& onde, const QString& mostrada, const QString& busca) override {
    const auto anterior = caixas_.constFind(busca);
    if (anterior == caixas_.constEnd())
      caixas_.insert(busca, linha.numero);
    else
      linha.registra(onde, mostrada, msg::caixaRepetida(mostrada, *anterior));
  }
  std::optional<qint64> produto(const QString&) override { return 0; }
  bool fornecedorIntegracao(const QString&) override { return true; }
  bool especieIntegracao(const QString&, Decimal3) override { return true; }
  bool idadeIntegracao(const QString&, Decimal3) override { return true; }

 private:
  const InconsistencyList& lista_;
  QHash<QString, int> caixas_;
};

// A file of up to this many boxes keeps its pairs through SQLite's triggers.
constexpr int kParesPorGatilho = 100;

// SQLite: the text of a file up to this size goes into its row with it; a larger one's
// follows its boxes (storeFileText), so that its lines and its UTF-8 form are not held at once.
constexpr qsizetype kTextoNaLinha = 256 * 1024;
bool textoNaLinha(const QByteArray& arquivo) { return arquivo.size() <= kTextoNaLinha; }

// The product codes of the file's lines, each once.
QStringList codigosDoArquivo(const LayoutReader& reader, const SupplierFile& file, int count) {
  QStringList codigos;
  QSet<QString> vistos;
  for (int i = 0; i < count; ++i) {
    QString codigo = reader.codigoProduto(file.linha(i));
    if (!vistos.contains(codigo)) {
      vistos.insert(codigo);
      codigos << std::move(codigo);
    }
  }
  return codigos;
}

QString insertFileSql(const LayoutReader& reader) {
  QString columns = QStringLiteral(
      "ID_IMPORTACAO_PRODUTO_ARQUIVO, ID_IMPORTACAO_PRODUTO, NOME_ARQUIVO, ARQUIVO, SHA256_ARQUIVO, DATA_INCLUSAO");
  // When it was stored, for the question a second loading of the same file asks.
  QString values = QStringLiteral(
      ":ID_IMPORTACAO_PRODUTO_ARQUIVO, :ID_IMPORTACAO_PRODUTO, :NOME_ARQUIVO, :ARQUIVO, :SHA256_ARQUIVO, velta_sysdate()");
  if (!reader.layoutArquivo().isEmpty()) {
    columns += QStringLiteral(", LAYOUT");
    values += QStringLiteral(", :LAYOUT");
  }
  return QStringLiteral("INSERT INTO VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO (%1) VALUES (%2)").arg(columns, values);
}

// The item rows of a layout through the backend's bulk path; a line gives its values by
// position in the layout's column list.
class ItemInsert {
 public:
  ItemInsert(Database& db, const LayoutReader& reader) : colunas_(reader.colunas()) {
    QStringList names = {QStringLiteral("ID_IMPORTACAO_PRODUTO_ITEM"), QStringLiteral("ID_IMPORTACAO_PRODUTO_ARQUIVO"),
                         QStringLiteral("CODIGO_PRODUTO_ARQUIVO"), QStringLiteral("SEQUENCIAL_PRODUTO")};
    for (Coluna c : colunas_) names << nomeColuna(c);
    values_.resize(static_cast<size_t>(names.size()));
    bulk_ = std::make_unique<BulkInsert>(db, QStringLiteral("VELTA_VEN.IMPORTACAO_PRODUTO_ITEM"), names);
  }

  void exec(qint64 id, qint64 idArquivo, const QString& codigo, qint64 produto, const ItemRow& row) {
    values_[0] = id;
    values_[1] = idArquivo;
    values_[2] = codigo.isEmpty() ? QVariant() : QVariant(codigo);
    values_[3] = produto;
    for (size_t i = 0; i < colunas_.size(); ++i) values_[i + 4] = row[colunas_[i]];
    bulk_->add(values_.data());
  }

  void finish() { bulk_->finish(); }

 private:
  const std::vector<Coluna>& colunas_;
  std::vector<QVariant> values_;
  std::unique_ptr<BulkInsert> bulk_;
};

}  // namespace

void FileIngestion::insertFile(const LayoutReader& reader, qint64 idArquivo, const QString& nome,
                               const QByteArray& arquivo, const QString& sha256) {
  if (db_.dialect().isPostgres() && !textoNaLinha(arquivo)) {
    // When it was stored, for the question a second loading of the same file asks.
    const QVariant inclusao = values::dateTimeParam(DataHoraServidor(db_));
    // A large file's row goes out as a one-row copy, its text streamed a piece at a time:
    // the server writes the text once, and no whole second copy of it is held here.
    QStringList columns{QStringLiteral("ID_IMPORTACAO_PRODUTO_ARQUIVO"), QStringLiteral("ID_IMPORTACAO_PRODUTO"),
                        QStringLiteral("NOME_ARQUIVO"), QStringLiteral("ARQUIVO"), QStringLiteral("SHA256_ARQUIVO"),
                        QStringLiteral("DATA_INCLUSAO")};
    QVariant values[7] = {idArquivo, batch_.id(), nome, arquivo, sha256, inclusao, reader.layoutArquivo()};
    if (!reader.layoutArquivo().isEmpty()) columns << QStringLiteral("LAYOUT");
    BulkInsert row(db_, QStringLiteral("VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO"), columns);
    row.add(values);
    row.finish();
    return;
  }
  // One statement, the server's clock read in it. SQLite: a large file's text follows the
  // boxes (storeFileText()).
  Sql insert(db_, insertFileSql(reader));
  insert.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO_ARQUIVO"), idArquivo)
      .bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO"), batch_.id())
      .bind(QStringLiteral(":NOME_ARQUIVO"), nome)
      .bind(QStringLiteral(":ARQUIVO"), textoNaLinha(arquivo) ? QString::fromUtf8(arquivo) : QStringLiteral(""))
      .bind(QStringLiteral(":SHA256_ARQUIVO"), sha256);
  if (!reader.layoutArquivo().isEmpty()) insert.bind(QStringLiteral(":LAYOUT"), reader.layoutArquivo());
  insert.exec();
}

void FileIngestion::storeFileText(qint64 idArquivo, const QByteArray& arquivo) {
  // The text goes as the UTF-8 the file was turned into: no second form of it is made here.
  const std::unique_ptr<BulkInsert> update = BulkInsert::sqliteStatement(
      db_, QStringLiteral("UPDATE VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO SET ARQUIVO = ?"
                          " WHERE ID_IMPORTACAO_PRODUTO_ARQUIVO = ?"),
      2);
  const QVariant values[2] = {arquivo, idArquivo};
  update->add(values);
  update->finish();
}

void LoteVerificado::save(const QVariantMap&) { throw std::logic_error("a check saves no batch"); }

FileIngestion::FileIngestion(Database& db, BatchRecord& batch, InconsistencyList& lista, IngestOptions options,
                             Progress* progress)
    : db_(db), batch_(batch), lista_(lista), options_(std::move(options)), progress_(progress) {}

IngestOutcome FileIngestion::ImportaArquivo(const QString& caminho, int leiaute) {
  lista_.clear();
  IngestOutcome out;
  out.checked = options_.mode != ReadingMode::Store;
  auto refuse = [&](const QString& reason) {
    out.result = IngestOutcome::Refused;
    out.message = (out.checked ? msg::kFalhaVerificar : msg::kFalhaImportar) + reason;
    return out;
  };
  const BatchStatus status = batch_.status();
  if (status == BatchStatus::Importado || status == BatchStatus::Cancelado) return refuse(msg::kInclusaoStatus);
  // A check without a database asks nothing of the company or the supplier.
  const bool banco = options_.mode != ReadingMode::Offline;
  if (banco && (batch_.empresa().isNull() || batch_.empresa().toLongLong() == 0)) return refuse(msg::kInformeEmpresa);
  if (banco && (batch_.fornecedor().isNull() || batch_.fornecedor().toLongLong() == 0))
    return refuse(msg::kInformeFornecedor);
  // A folder, a FIFO (whose reading would wait for a writer) or a device is said to be one.
  if (const QString naoLegivel = msg::arquivoNaoLegivel(caminho); !naoLegivel.isEmpty()) return refuse(naoLegivel);
  const std::unique_ptr<LayoutReader> reader = readerFor(leiaute, options_.cabecalho);
  return reader ? lerArquivo(caminho, *reader) : out;
}

IngestOutcome FileIngestion::LerArquivoLayoutERP(const QString& caminho) {
  return lerArquivo(caminho, *readerFor(LayoutERP, options_.cabecalho));
}
IngestOutcome FileIngestion::LerArquivoLayout218(const QString& caminho) {
  return lerArquivo(caminho, *readerFor(Layout218, options_.cabecalho));
}
IngestOutcome FileIngestion::LerArquivoLayout251(const QString& caminho) {
  return lerArquivo(caminho, *readerFor(Layout251, options_.cabecalho));
}
IngestOutcome FileIngestion::LerArquivoLayoutCSV(const QString& caminho) {
  return lerArquivo(caminho, *readerFor(LayoutCSV, options_.cabecalho));
}

IngestOutcome FileIngestion::VerificaSemBanco(const QString& caminho, int leiaute, InconsistencyList& lista,
                                              IngestOptions options, Progress* progress) {
  // Offline the reading never uses its database: an unconnected one stands in.
  Database semBanco(QStringLiteral("Offline check"));
  LoteVerificado lote;
  options.mode = ReadingMode::Offline;
  return FileIngestion(semBanco, lote, lista, std::move(options), progress).ImportaArquivo(caminho, leiaute);
}

IngestOutcome FileIngestion::lerArquivo(const QString& caminho, LayoutReader& reader) {
  keepHeapForBulkWork();
  NoProgress silent;
  Progress& progress = progress_ ? *progress_ : silent;
  IngestOutcome out;
  out.checked = options_.mode != ReadingMode::Store;
  const bool offline = options_.mode == ReadingMode::Offline;
  lista_.setGerouInconsistencia(false);
  reader.inicia();
  const Conversor conversor(options_.locale);
  const QString nome = QFileInfo(caminho).fileName();

  auto fail = [&](const ReadingFailure& f) {
    if (f.clearsProgress) {
      progress.setCaption(QString());
      progress.setValue(0);
    }
    throw f;
  };

  // The reading's transaction; the "D" save after a failure runs in one of its own.
  std::optional<Transaction> transaction;
  try {
    try {
      if (!out.checked) {
        // Files go only into a pending or divergent batch as stored now: another workstation
        // may have imported or cancelled it since the screen read it. A batch that could not
        // be locked in time is left as it is.
        auto refuse = [&](const QString& reason) {
          out.result = IngestOutcome::Refused;
          out.message = msg::kFalhaImportar + reason;
          return out;
        };
        try {
          transaction.emplace(db_);
          if (!lockBatch(db_, batch_)) return refuse(msg::kLoteExcluido);
        } catch (const DbError& e) {
          if (!e.busy()) throw;
          return refuse(e.message());
        }
        if (!pendingOrDivergent(batch_.status())) return refuse(msg::kInclusaoStatus);
      } else if (!offline) {
        // A check reads in a transaction too, so that it sees what a reading would see; it
        // never locks or changes a batch, and its transaction is always rolled back.
        transaction.emplace(db_);
      }
      SupplierFile file = readSupplierFile(caminho, options_.codePage, !offline);
      out.linhas = file.count();
      const int count = static_cast<int>(std::min<qsizetype>(file.count(), INT_MAX));
      progress.setMaximum(count);
      progress.setCaption(msg::kCaptionEstrutura);
      if (file.isEmpty()) fail({msg::kArquivoVazio});
      // NUL bytes mean a binary or damaged file: the server cannot hold them in a text and
      // a box number with one is never what the plant meant.
      if (const qsizetype nul = file.linhaComNulo(); nul >= 0) fail({msg::arquivoComNulo(nome, nul + 1)});
      // A delivery loaded before is stored again only when the operator says so; a check lists
      // it as a problem of the file. The lock taken here is held until the file is stored.
      if (!offline) {
        std::optional<CargaAnterior> anterior;
        try {
          anterior = cargaAnterior(db_, file.sha256(), !out.checked);
        } catch (const DbError& e) {
          if (!e.busy() || out.checked) throw;
          out.result = IngestOutcome::Refused;
          out.message = msg::kFalhaImportar + e.message();
          return out;
        }
        if (anterior && out.checked) {
          lista_.RegistraInconsistencia(0, 0, nome, QStringLiteral("Arquivo"), QString(),
                                        msg::arquivoJaCarregadoAntes(anterior->lote, anterior->arquivo, anterior->quando));
        } else if (anterior && !options_.allowDuplicate) {
          out.result = IngestOutcome::Duplicate;
          out.message = msg::arquivoJaCarregado(anterior->lote, anterior->arquivo, anterior->quando);
          return out;
        }
      }

      std::optional<DbConsultas> banco;
      SemConsultas semBanco(lista_);
      if (!offline) banco.emplace(db_, lista_, nome, batch_.empresa(), batch_.fornecedor());
      ConsultasDaLeitura& consultas = banco ? static_cast<ConsultasDaLeitura&>(*banco) : semBanco;
      using Check = void (*)(LayoutReader&, LinhaVerificada&);
      const qsizetype maxima = reader.linhaMaxima();
      auto pass = [&](Check check, bool estrutura) {
        progress.setValue(0);
        // A full list ends the checks: the file is refused anyway.
        for (int i = 0; i < count && !consultas.listaCheia(); ++i) {
          LinhaVerificada linha(file.linha(i), i + 1, nome, lista_, consultas, conversor);
          // A line past the layout's length is one problem, never split into fields (each
          // field of a line without delimiters would be a copy of the whole line).
          if (maxima > 0 && linha.texto.size() > maxima) {
            if (estrutura)
              linha.registra(QStringLiteral("Linha"), Citacao(linha.texto), msg::linhaMuitoLonga(linha.texto.size(), maxima));
          } else {
            check(reader, linha);
          }
          progress.setValue(i + 1);
        }
      };
      pass([](LayoutReader& r, LinhaVerificada& l) { r.verificaEstrutura(l); }, true);
      // The codes of a well-formed file are asked together, not line by line.
      QStringList codigos;
      if (!offline && !lista_.gerouInconsistencia()) {
        codigos = codigosDoArquivo(reader, file, count);
        consultas.resolveProdutos(codigos);
      }
      progress.setCaption(msg::kCaptionConteudo);
      try {
        pass([](LayoutReader& r, LinhaVerificada& l) { r.verificaConteudo(l); }, false);
      } catch (...) {
        // The list shows every problem found before the failure, duplicate boxes included.
        try {
          consultas.concluiCaixas();
        } catch (...) {
        }
        throw;
      }
      consultas.concluiCaixas();
      if (lista_.gerouInconsistencia()) {
        out.enableInconsistencies = true;
        fail({msg::kExistemInconsistencias, true});
      }

      if (out.checked) {
        // The storing pass without storing: the products looked up again and every value
        // converted, with the storing pass's failures; no file id, no item id, no insert.
        progress.setCaption(msg::kCaptionConferindo);
        progress.setValue(0);
        consultas.novaPassagem();
        if (codigos.isEmpty()) codigos = codigosDoArquivo(reader, file, count);
        consultas.resolveProdutos(codigos);
        ItemRow row;
        for (int i = 0; i < count; ++i) {
          const QString codigo = reader.codigoProduto(file.linha(i));
          if (!consultas.produto(codigo)) fail({msg::falhaGravarItens(msg::produtoNaoConfigurado(codigo, i + 1)), true});
          reader.valores(file.linha(i), i + 1, conversor, row);
          progress.setValue(i + 1);
        }
        transaction.reset();
        progress.setValue(0);
        progress.setCaption(msg::kCaptionVerificada);
        out.result = IngestOutcome::Clean;
        return out;
      }

      progress.setCaption(msg::kCaptionImportando);
      progress.setValue(0);
      consultas.novaPassagem();
      const qint64 idArquivo = static_cast<qint64>(ProximoSequencial(db_, kSeqArquivo));
      try {
        insertFile(reader, idArquivo, nome, file.textoUtf8(), file.sha256());
      } catch (const DbError& e) {
        fail({msg::falhaGravarArquivo(e.message()), true});
      }

      // Every code is resolved before the rows go out: a PostgreSQL copy takes no other
      // statement until it ends.
      if (codigos.isEmpty()) codigos = codigosDoArquivo(reader, file, count);
      consultas.resolveProdutos(codigos);
      SequenceBlock sequence(db_, kSeqItem, count);
      // SQLite's triggers would move the pairs of a file of many boxes box by box: they are
      // counted once after. Those of a few boxes the triggers keep.
      const bool pairs = !db_.dialect().isPostgres() && count > kParesPorGatilho;
      if (pairs) movePairsByApplication(db_, true);
      std::unique_ptr<ItemInsert> items;
      try {
        items = std::make_unique<ItemInsert>(db_, reader);
      } catch (const DbError& e) {
        fail({msg::falhaGravarItens(e.message()), true});
      }
      ItemRow row;
      for (int i = 0; i < count; ++i) {
        const QStringView linha = file.linha(i);
        const QString codigo = reader.codigoProduto(linha);
        // The cross-reference may have changed since the content pass: a code that no longer
        // resolves would store a box without its product, so the reading fails instead.
        const std::optional<qint64> produto = consultas.produto(codigo);
        if (!produto) fail({msg::falhaGravarItens(msg::produtoNaoConfigurado(codigo, i + 1)), true});
        const qint64 id = sequence.nextId();
        row.clear();
        reader.valores(linha, i + 1, conversor, row);
        try {
          items->exec(id, idArquivo, codigo, *produto, row);
        } catch (const DbError& e) {
          fail({msg::falhaGravarItens(e.message()), true});
        }
        progress.setValue(i + 1);
      }
      try {
        items->finish();
        if (pairs) {
          Sql count(db_, QStringLiteral(
                             "INSERT INTO VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO_DOC\n"
                             "       (ID_IMPORTACAO_PRODUTO_ARQUIVO, NUMERO_DOCUMENTO, SERIE, QUANTIDADE)\n"
                             "SELECT ID_IMPORTACAO_PRODUTO_ARQUIVO, NUMERO_DOCUMENTO, SERIE, COUNT(*)\n"
                             "  FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM\n"
                             " WHERE ID_IMPORTACAO_PRODUTO_ARQUIVO = :ID_IMPORTACAO_PRODUTO_ARQUIVO\n"
                             " GROUP BY ID_IMPORTACAO_PRODUTO_ARQUIVO, NUMERO_DOCUMENTO, SERIE"));
          count.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO_ARQUIVO"), idArquivo).exec();
          movePairsByApplication(db_, false);
        }
      } catch (const DbError& e) {
        fail({msg::falhaGravarItens(e.message()), true});
      }
      if (!db_.dialect().isPostgres() && !textoNaLinha(file.textoUtf8())) {
        try {
          storeFileText(idArquivo, file.takeTextoUtf8());
        } catch (const DbError& e) {
          fail({msg::falhaGravarArquivo(e.message()), true});
        }
      }
      transaction->commit();
      progress.setValue(0);
      progress.setCaption(msg::kCaptionConcluida);
      out.result = IngestOutcome::Stored;
      out.idArquivo = idArquivo;
      return out;
    } catch (const std::bad_alloc&) {
      throw ReadingFailure{QStringLiteral("Memória insuficiente para ler o arquivo \"%1\".").arg(nome)};
    } catch (const std::exception& e) {
      throw ReadingFailure{messageOf(e)};
    }
  } catch (const ReadingFailure& f) {
    transaction.reset();
    out.result = out.enableInconsistencies ? IngestOutcome::Inconsistent : IngestOutcome::Failed;
    out.message = f.message;
    if (out.checked) return out;
    try {
      markDivergent(db_, batch_);
    } catch (const std::exception& e) {
      out.statusSaveError = messageOf(e);
    }
    return out;
  }
}

RemovalOutcome RemoveArquivo(Database& db, BatchRecord& batch, qint64 idArquivo) {
  if (!pendingOrDivergent(batch.status())) return {RemovalOutcome::Refused, msg::kRemocaoStatus};
  try {
    Transaction transaction(db);
    // The rule applies to the batch as stored now: the boxes of a batch another workstation
    // imported meanwhile stay.
    if (!lockBatch(db, batch)) return {RemovalOutcome::Refused, msg::kLoteExcluido};
    if (!pendingOrDivergent(batch.status())) return {RemovalOutcome::Refused, msg::kRemocaoStatus};
    Sql owner(db, QStringLiteral("SELECT ID_IMPORTACAO_PRODUTO FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO\n"
                                 " WHERE ID_IMPORTACAO_PRODUTO_ARQUIVO = :ID_IMPORTACAO_PRODUTO_ARQUIVO"));
    owner.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO_ARQUIVO"), idArquivo);
    QVariant lote;
    if (!firstRow(owner, &lote)) return {RemovalOutcome::Missing, QString()};
    if (lote.toLongLong() != batch.id()) return {RemovalOutcome::Refused, msg::kArquivoDeOutroLote};
    // SQLite's triggers would take the file's pairs down box by box: they go at once.
    const bool pairs = !db.dialect().isPostgres();
    if (pairs) movePairsByApplication(db, true);
    QStringList tables{QStringLiteral("IMPORTACAO_PRODUTO_ITEM"), QStringLiteral("IMPORTACAO_PRODUTO_ARQUIVO")};
    if (pairs) tables << QStringLiteral("IMPORTACAO_PRODUTO_ARQUIVO_DOC");
    for (const QString& table : tables) {
      Sql del(db, QStringLiteral(
                      "DELETE FROM VELTA_VEN.%1 WHERE ID_IMPORTACAO_PRODUTO_ARQUIVO = :ID_IMPORTACAO_PRODUTO_ARQUIVO")
                      .arg(table));
      del.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO_ARQUIVO"), idArquivo).exec();
    }
    if (pairs) movePairsByApplication(db, false);
    transaction.commit();
  } catch (const std::exception& e) {
    return {RemovalOutcome::Failed, msg::falhaRemover(messageOf(e))};
  }
  return {};
}

QString sqlPesquisaArquivos(qint64 idImportacao) {
  return QStringLiteral(
             "SELECT ID_IMPORTACAO_PRODUTO_ARQUIVO \"Código\",        NOME_ARQUIVO \"Arquivo\"                    FROM "
             "VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO     WHERE ID_IMPORTACAO_PRODUTO = ") +
         QString::number(idImportacao);
}

}  // namespace pi::import
