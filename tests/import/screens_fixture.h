#pragma once

// Batch list and detail controllers on the demo database, with scripted dialogs and a
// scripted search dialog.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <deque>
#include <memory>

#include "import/screens/batchdetail.h"
#include "import/screens/batchlist.h"
#include "platform/dataset/query.h"
#include "platform/ui/dialogs.h"
#include "server/supplierfiles.h"
#include "support/dbtest.h"

namespace pi::test {

class ScreensTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    installDemo();
    exec(QStringLiteral("SELECT velta_set_empresa(1) FROM dual"));
    scope_ = std::make_unique<DialogsScope>(dialogs_);
    list_ = std::make_unique<import::BatchListController>(db());
    detail_ = std::make_unique<import::BatchDetailController>(db(), list_->mainTable());
    list_->setDetail(detail_.get());
    detail_->setLookup([this](const import::LookupRequest& r) {
      lookups_.push_back(r);
      if (answers_.empty()) return QVariant();
      QVariant v = answers_.front();
      answers_.pop_front();
      return v;
    });
  }

  void TearDown() override {
    detail_.reset();
    list_.reset();
    scope_.reset();
    DbTest::TearDown();
  }

  // A batch row as the tests need it; `items` are (document, series) pairs of one file.
  void batch(qint64 id, int empresa, int fornecedor, const QString& status, const QString& usuario,
             const QString& criacao, const QList<std::pair<int, int>>& items = {}, const QVariant& romaneio = {},
             const QString& origem = QStringLiteral("P")) {
    QSqlQuery q(conn());
    q.prepare(QStringLiteral(
        "INSERT INTO velta_ven.importacao_produto (id_importacao_produto, data_criacao, usuario_criacao, "
        "codigo_empresa, codigo_fornecedor, sequencial_romaneio, status, layout, origem) "
        "VALUES (:id, :dc, :u, :e, :f, :r, :s, '206', :o)"));
    q.bindValue(QStringLiteral(":id"), id);
    q.bindValue(QStringLiteral(":dc"), criacao);
    q.bindValue(QStringLiteral(":u"), usuario);
    q.bindValue(QStringLiteral(":e"), empresa);
    q.bindValue(QStringLiteral(":f"), fornecedor);
    q.bindValue(QStringLiteral(":r"), romaneio);
    q.bindValue(QStringLiteral(":s"), status);
    q.bindValue(QStringLiteral(":o"), origem);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    if (items.isEmpty()) return;
    exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_arquivo (id_importacao_produto_arquivo, "
                        "id_importacao_produto, nome_arquivo) VALUES (%1, %1, 'lote%1.txt')")
             .arg(id));
    int n = 0;
    for (const auto& [documento, serie] : items)
      exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                          "id_importacao_produto_arquivo, codigo_produto_arquivo, sequencial_produto, numero_caixa, "
                          "numero_documento, serie) VALUES (%1, %2, '10001', 1, 'CX%1', %3, %4)")
               .arg(id * 100 + ++n)
               .arg(id)
               .arg(documento)
               .arg(serie));
  }

  void manifest(qint64 romaneio) {
    exec(QStringLiteral("INSERT INTO velta_ven.romaneio (sequencial_romaneio, codigo_empresa) VALUES (%1, 1)")
             .arg(romaneio));
  }

  // The ids of the listed rows, in list order.
  QList<qint64> listed() {
    QList<qint64> ids;
    Query& t = list_->mainTable();
    for (t.first(); !t.eof(); t.next()) ids << t.field(QStringLiteral("ID_IMPORTACAO_PRODUTO")).asInteger();
    return ids;
  }

  // Moves the list to the first row of batch `id`.
  void select(qint64 id) {
    ASSERT_TRUE(list_->mainTable().locate(QStringLiteral("ID_IMPORTACAO_PRODUTO"), id)) << id;
  }

  // Lists every batch of every company.
  void searchAll() {
    list_->filter() = import::ListFilter{0, true, true, true, true, {}, {}, {}};
    list_->B_LocalizaClick();
  }

  // A new batch of `empresa` for `fornecedor`, as Novo leaves it in the detail window.
  void newBatch(int fornecedor = 100, int layout = import::LayoutERP) {
    list_->filter().empresa = 1;
    Query& t = list_->mainTable();
    if (!t.isActive()) list_->B_LocalizaClick();
    t.insert();
    detail_->FormShow();
    t.field(QStringLiteral("CODIGO_FORNECEDOR")).setAsInteger(fornecedor);
    detail_->edtFornecedorExit();
    detail_->setLayoutIndex(layout);
  }

  // A supplier file with `lines` in the temporary folder.
  QString file(const QString& name, const QStringList& lines) {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(server::writeFile(path, server::fileBytes(lines)));
    return path;
  }

  // "+" with a typed path, answering `answer` to the confirmation.
  void addFile(const QString& path, Dialogs::Answer answer = Dialogs::Answer::Yes) {
    detail_->setCaminhoArquivo(path);
    if (QFileInfo::exists(path)) dialogs_.queue(answer);
    (void)detail_->btnAdicionaArquivoClick();
  }

  // A stored column of a batch as text; empty when null.
  QString stored(qint64 id, const QString& column) {
    const QVariant v = scalar(
        QStringLiteral("SELECT %1 FROM velta_ven.importacao_produto WHERE id_importacao_produto = %2").arg(column).arg(id));
    return v.isNull() ? QString() : v.toString();
  }

  ScriptedDialogs dialogs_;
  std::unique_ptr<DialogsScope> scope_;
  std::unique_ptr<import::BatchListController> list_;
  std::unique_ptr<import::BatchDetailController> detail_;
  std::deque<QVariant> answers_;
  QList<import::LookupRequest> lookups_;
  QTemporaryDir dir_;
};

}  // namespace pi::test
