#pragma once

// The texts of the reading of a file into a batch and of a file's removal.
// Texts the user reads, shown word for word.

#include <QDateTime>
#include <QString>

namespace pi::import::msg {

inline const QString kConfirmaImportar = QStringLiteral("Deseja importar o arquivo?");
inline const QString kConfirmaRemover = QStringLiteral("Deseja remover o arquivo selecionado?");
// Prefix of the failures of "+" that no reading handled (preconditions, a typed path that
// does not exist, a failed save before the reading).
inline const QString kFalhaImportar = QStringLiteral("Falha ao importar o arquivo.\r");
// The same prefix for a check ("Verificar", prodimport check).
inline const QString kFalhaVerificar = QStringLiteral("Falha ao verificar o arquivo.\r");
inline const QString kArquivoNaoLocalizado = QStringLiteral("Arquivo informado não localizado. Por favor verifique.");
inline const QString kInformeEmpresa = QStringLiteral("ATENÇÃO! É necessário informar a empresa. Por favor verifique.");
inline const QString kInformeFornecedor =
    QStringLiteral("ATENÇÃO! É necessário informar o fornecedor. Por favor verifique.");
inline const QString kArquivoNaoExiste = QStringLiteral("ATENÇÃO! Aquivo informado não existe. Por favor verifique.");
// Why `caminho` names no file to read: it does not exist (kArquivoNaoExiste), or what it is
// instead (a folder, a FIFO, a device); empty for a regular file or a link to one.
QString arquivoNaoLegivel(const QString& caminho);
// Not reachable from the window (its "+" is disabled then); guards the CLI.
inline const QString kInclusaoStatus = QStringLiteral(
    "ATENÇÃO! A inclusão de arquivos poderá ser feita somente para registros \"Pendentes\" e \"Divergentes\". Por "
    "favor verifique.");
inline const QString kArquivoVazio = QStringLiteral("ERRO! O arquivo está vazio. Por favor verifique.");
inline const QString kExistemInconsistencias =
    QStringLiteral("Existem inconsistências no arquivo. Por favor verifique.\rProcessamento Cancelado !");
// A file with NUL bytes is not a text file: the reading fails with this.
QString arquivoComNulo(const QString& nome, qsizetype linha);
// A line longer than its layout reads: one problem of that line, which is read no further.
QString linhaMuitoLonga(qsizetype caracteres, qsizetype maximo);
QString falhaGravarArquivo(const QString& databaseMessage);
inline const QString kRemocaoStatus = QStringLiteral(
    "ATENÇÃO! A remoção de arquivos poderá ser feita somente para registros \"Pendentes\" e \"Divergentes\". Por "
    "favor verifique.");
// Not reachable from the window (its search lists the batch's files only); guards the CLI.
inline const QString kArquivoDeOutroLote =
    QStringLiteral("ATENÇÃO! O arquivo informado não pertence a esta importação. Por favor verifique.");
QString falhaRemover(const QString& databaseMessage);
// A delivery loaded before: the file with the same bytes stored in batch `lote` as `arquivo`
// at `quando`. The question "+" asks (Não by default) and the refusal of the command line.
QString arquivoJaCarregado(qint64 lote, const QString& arquivo, const QDateTime& quando);
// The same as the problem a check lists for the file.
QString arquivoJaCarregadoAntes(qint64 lote, const QString& arquivo, const QDateTime& quando);

// Captions of the progress panel.
inline const QString kCaptionEstrutura = QStringLiteral("Verificando integridade da estrutura do arquivo...");
inline const QString kCaptionConteudo = QStringLiteral("Verificando integridade do conteúdo do arquivo...");
inline const QString kCaptionImportando = QStringLiteral("Importando Arquivo...");
inline const QString kCaptionConcluida = QStringLiteral("Importação do Arquivo Concluída!");
// A check's third pass (the storing pass's lookups and conversions, nothing stored) and its end.
inline const QString kCaptionConferindo = QStringLiteral("Verificando valores do arquivo...");
inline const QString kCaptionVerificada = QStringLiteral("Verificação do Arquivo Concluída!");

}  // namespace pi::import::msg
