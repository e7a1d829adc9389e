#include "import/ingest/ingest.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <climits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "import/store/batchlock.h"
#include "import/store/importstore.h"
#include "platform/dataset/bulkinsert.h"
#include "platform/dataset/database.h"
#include "platform/dataset/sql.h"
#include "platform/dataset/transaction.h"
#include "session/helpers.h"

namespace pi::import {

namespace {

const QString kSeqArquivo = QStringLiteral("VELTA_VEN.SQ_IMPORTACAO_PRODUTO_ARQUIVO");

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
    pendentes_.push_back({busca, mostrada, onde, linha.numero, lista_.size()});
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
    QString busca, mostrada;
    Onde onde;  // its label is written only for a box found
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
          achados_.push_back({p.posicao, p.linha, p.onde.texto(), p.mostrada, *it});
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

}  // namespace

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

namespace {

// One reading of a file, stage by stage: lock, read, structure pass, content pass, then the
// storing (or, for a check, the storing pass without storing), and the outcome. A stage
// fails by throwing a ReadingFailure (the batch then becomes "D"); a stage that ends the
// reading without a failure (a refusal, a duplicate) says so by its outcome.
class Leitura {
 public:
  Leitura(Database& db, BatchRecord& batch, InconsistencyList& lista, const IngestOptions& options,
          Progress& progress, LayoutReader& reader, const QString& caminho)
      : db_(db),
        batch_(batch),
        lista_(lista),
        options_(options),
        progress_(progress),
        reader_(reader),
        caminho_(caminho),
        nome_(QFileInfo(caminho).fileName()),
        offline_(options.mode == ReadingMode::Offline),
        conversor_(options.locale),
        semBanco_(lista) {
    out_.checked = options.mode != ReadingMode::Store;
  }

  IngestOutcome run() {
    try {
      try {
        if (!lock() || !read()) return out_;
        structurePass();
        contentPass();
        if (out_.checked)
          check();
        else
          store();
        return out_;
      } catch (const std::bad_alloc&) {
        throw ReadingFailure{QStringLiteral("Memória insuficiente para ler o arquivo \"%1\".").arg(nome_)};
      } catch (const std::exception& e) {
        throw ReadingFailure{messageOf(e)};
      }
    } catch (const ReadingFailure& f) {
      return failed(f);
    }
  }

 private:
  using Check = void (*)(LayoutReader&, LinhaVerificada&);

  [[noreturn]] void fail(const ReadingFailure& f) {
    if (f.clearsProgress) {
      progress_.setCaption(QString());
      progress_.setValue(0);
    }
    throw f;
  }

  // The end of the reading without a failure; false.
  bool stop(IngestOutcome::Result result, const QString& message) {
    out_.result = result;
    out_.message = message;
    return false;
  }

  // The reading's transaction. Files go only into a pending or divergent batch as stored
  // now: another workstation may have imported or cancelled it since the screen read it. A
  // batch that could not be locked in time is left as it is. A check reads in a transaction
  // too, so that it sees what a reading would see; it never locks or changes a batch, and
  // its transaction is always rolled back.
  bool lock() {
    if (offline_) return true;
    if (out_.checked) {
      transaction_.emplace(db_);
    } else {
      try {
        transaction_.emplace(db_);
        if (!lockBatch(db_, batch_)) return stop(IngestOutcome::Refused, msg::kFalhaImportar + msg::kLoteExcluido);
      } catch (const DbError& e) {
        if (!e.busy()) throw;
        return stop(IngestOutcome::Refused, msg::kFalhaImportar + e.message());
      }
      if (!pendingOrDivergent(batch_.status())) return stop(IngestOutcome::Refused, msg::kFalhaImportar + msg::kInclusaoStatus);
    }
    store_ = ImportStore::open(db_);
    return true;
  }

  // The file, once, and what makes it no file to read: empty, not text, or (unless the
  // operator says so) a delivery loaded before.
  bool read() {
    file_.emplace(readSupplierFile(caminho_, options_.codePage, !offline_));
    out_.linhas = file_->count();
    count_ = static_cast<int>(std::min<qsizetype>(file_->count(), INT_MAX));
    progress_.setMaximum(count_);
    progress_.setCaption(msg::kCaptionEstrutura);
    if (file_->isEmpty()) fail({msg::kArquivoVazio});
    // NUL bytes mean a binary or damaged file: the server cannot hold them in a text and
    // a box number with one is never what the plant meant.
    if (const qsizetype nul = file_->linhaComNulo(); nul >= 0) fail({msg::arquivoComNulo(nome_, nul + 1)});
    if (offline_) return true;
    // A check lists a delivery loaded before as a problem of the file. The lock taken here
    // is held until the file is stored.
    std::optional<PreviousLoad> anterior;
    try {
      anterior = store_->previousLoad(file_->sha256(), !out_.checked);
    } catch (const DbError& e) {
      if (!e.busy() || out_.checked) throw;
      return stop(IngestOutcome::Refused, msg::kFalhaImportar + e.message());
    }
    if (anterior && out_.checked) {
      lista_.RegistraInconsistencia(0, 0, nome_, QStringLiteral("Arquivo"), QString(),
                                    msg::arquivoJaCarregadoAntes(anterior->lote, anterior->arquivo, anterior->quando));
    } else if (anterior && !options_.allowDuplicate) {
      return stop(IngestOutcome::Duplicate,
                  msg::arquivoJaCarregado(anterior->lote, anterior->arquivo, anterior->quando));
    }
    banco_.emplace(db_, lista_, nome_, batch_.empresa(), batch_.fornecedor());
    return true;
  }

  ConsultasDaLeitura& consultas() { return banco_ ? static_cast<ConsultasDaLeitura&>(*banco_) : semBanco_; }

  // Every line through `check`.
  void pass(Check check, bool estrutura) {
    const qsizetype maxima = reader_.linhaMaxima();
    progress_.setValue(0);
    // A full list ends the checks: the file is refused anyway.
    for (int i = 0; i < count_ && !consultas().listaCheia(); ++i) {
      LinhaVerificada linha(file_->linha(i), i + 1, nome_, lista_, consultas(), conversor_);
      // A line past the layout's length is one problem, never split into fields (each
      // field of a line without delimiters would be a copy of the whole line).
      if (maxima > 0 && linha.texto.size() > maxima) {
        if (estrutura)
          linha.registra(QStringLiteral("Linha"), Citacao(linha.texto), msg::linhaMuitoLonga(linha.texto.size(), maxima));
      } else {
        check(reader_, linha);
      }
      progress_.setValue(i + 1);
    }
  }

  void structurePass() {
    pass([](LayoutReader& r, LinhaVerificada& l) { r.verificaEstrutura(l); }, true);
    // The codes of a well-formed file are asked together, not line by line.
    if (!offline_ && !lista_.gerouInconsistencia()) {
      codigos_ = codigosDoArquivo(reader_, *file_, count_);
      consultas().resolveProdutos(codigos_);
    }
  }

  void contentPass() {
    progress_.setCaption(msg::kCaptionConteudo);
    try {
      pass([](LayoutReader& r, LinhaVerificada& l) { r.verificaConteudo(l); }, false);
    } catch (...) {
      // The list shows every problem found before the failure, duplicate boxes included.
      try {
        consultas().concluiCaixas();
      } catch (...) {
      }
      throw;
    }
    consultas().concluiCaixas();
    if (lista_.gerouInconsistencia()) {
      out_.enableInconsistencies = true;
      fail({msg::kExistemInconsistencias, true});
    }
  }

  // The storing pass's codes resolved anew: the cross-reference may have changed since the
  // content pass.
  void resolveAgain() {
    consultas().novaPassagem();
    if (codigos_.isEmpty()) codigos_ = codigosDoArquivo(reader_, *file_, count_);
    consultas().resolveProdutos(codigos_);
  }

  // A code that no longer resolves would store a box without its product: the reading fails.
  qint64 produto(const QString& codigo, int numero) {
    const std::optional<qint64> produto = consultas().produto(codigo);
    if (!produto) fail({msg::falhaGravarItens(msg::produtoNaoConfigurado(codigo, numero)), true});
    return *produto;
  }

  // The storing pass without storing: the products looked up again and every value
  // converted, with the storing pass's failures; no file id, no item id, no insert.
  void check() {
    progress_.setCaption(msg::kCaptionConferindo);
    progress_.setValue(0);
    resolveAgain();
    ItemRow row;
    for (int i = 0; i < count_; ++i) {
      produto(reader_.codigoProduto(file_->linha(i)), i + 1);
      reader_.valores(file_->linha(i), i + 1, conversor_, row);
      progress_.setValue(i + 1);
    }
    transaction_.reset();
    progress_.setValue(0);
    progress_.setCaption(msg::kCaptionVerificada);
    out_.result = IngestOutcome::Clean;
  }

  void store() {
    progress_.setCaption(msg::kCaptionImportando);
    progress_.setValue(0);
    consultas().novaPassagem();
    const qint64 idArquivo = static_cast<qint64>(ProximoSequencial(db_, kSeqArquivo));
    try {
      store_->insertFile({idArquivo, batch_.id(), nome_, file_->sha256(), reader_.layoutArquivo()}, file_->textoUtf8());
    } catch (const DbError& e) {
      fail({msg::falhaGravarArquivo(e.message()), true});
    }
    // Every code is resolved before the rows go out: a PostgreSQL copy takes no other
    // statement until it ends.
    resolveAgain();
    SequenceBlock sequence(db_, kSeqItem, count_);
    std::unique_ptr<ItemWriter> items;
    try {
      items = store_->writeItems(idArquivo, reader_.colunas(), count_);
    } catch (const DbError& e) {
      fail({msg::falhaGravarItens(e.message()), true});
    }
    ItemRow row;
    for (int i = 0; i < count_; ++i) {
      const QStringView linha = file_->linha(i);
      const QString codigo = reader_.codigoProduto(linha);
      const qint64 seq = produto(codigo, i + 1);
      const qint64 id = sequence.nextId();
      row.clear();
      reader_.valores(linha, i + 1, conversor_, row);
      try {
        items->add(id, codigo, seq, row);
      } catch (const DbError& e) {
        fail({msg::falhaGravarItens(e.message()), true});
      }
      progress_.setValue(i + 1);
    }
    try {
      items->finish();
    } catch (const DbError& e) {
      fail({msg::falhaGravarItens(e.message()), true});
    }
    if (store_->textFollowsItems(file_->textoUtf8())) {
      try {
        store_->storeFileText(idArquivo, file_->takeTextoUtf8());
      } catch (const DbError& e) {
        fail({msg::falhaGravarArquivo(e.message()), true});
      }
    }
    transaction_->commit();
    progress_.setValue(0);
    progress_.setCaption(msg::kCaptionConcluida);
    out_.result = IngestOutcome::Stored;
    out_.idArquivo = idArquivo;
  }

  // Nothing of the reading stays; a reading that stores saves the batch "D" in a transaction
  // of its own.
  IngestOutcome failed(const ReadingFailure& f) {
    banco_.reset();
    transaction_.reset();
    out_.result = out_.enableInconsistencies ? IngestOutcome::Inconsistent : IngestOutcome::Failed;
    out_.message = f.message;
    if (out_.checked) return out_;
    try {
      markDivergent(db_, batch_);
    } catch (const std::exception& e) {
      out_.statusSaveError = messageOf(e);
    }
    return out_;
  }

  Database& db_;
  BatchRecord& batch_;
  InconsistencyList& lista_;
  const IngestOptions& options_;
  Progress& progress_;
  LayoutReader& reader_;
  const QString& caminho_;
  const QString nome_;
  const bool offline_;
  const Conversor conversor_;
  IngestOutcome out_;
  std::optional<Transaction> transaction_;
  std::unique_ptr<ImportStore> store_;
  std::optional<SupplierFile> file_;
  int count_ = 0;
  std::optional<DbConsultas> banco_;
  SemConsultas semBanco_;
  QStringList codigos_;
};

}  // namespace

IngestOutcome FileIngestion::lerArquivo(const QString& caminho, LayoutReader& reader) {
  keepHeapForBulkWork();
  NoProgress silent;
  lista_.setGerouInconsistencia(false);
  reader.inicia();
  return Leitura(db_, batch_, lista_, options_, progress_ ? *progress_ : silent, reader, caminho).run();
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
    ImportStore::open(db)->deleteFile(idArquivo);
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
