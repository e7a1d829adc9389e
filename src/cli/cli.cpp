/*
 * Holds the command table of the program and runs one command line from raw arguments to exit
 * code. The table pairs each command's description with its handler; a CommandLine built from it
 * parses the arguments and prints the help. Language and message form are taken from the raw
 * arguments first, so that even a parse error comes out in the right form. Then the line is
 * parsed, the settings are loaded, the handler runs, and exceptions become a message on stderr and
 * an exit code. Pending output is flushed last, as that can still turn success into failure.
 */
#include "cli/cli.h"

#include <QElapsedTimer>
#include <QHash>

#include "base/backend.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/docs.h"
#include "cli/exitcode.h"
#include "cli/texts.h"
#include "base/apperror.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/sql.h"
#include "platform/ui/dialogs.h"
#include "program/language.h"
#include "program/version.h"
#include "server/connection.h"

namespace pi::cli {

namespace {

// The program name shown in usage lines, the version line and the hint after a usage error.
const QString kProgram = QStringLiteral("prodimport");

// The parameters follow the field order of OptionSpec. valueName and help are both strings, so
// swapping them compiles and yields an option with a sentence for its value name. An empty
// valueName makes a flag, for which parse() refuses "--quiet=1". To give a letter, required must
// be spelled out before it, as --db does with false and "d".
OptionSpec opt(const QString& name, const QString& valueName, const QString& help, bool required = false,
               const QString& shortName = {}) {
  return OptionSpec{name, valueName, help, required, shortName};
}

// Shared by file add, import and check, so the three show the same row in their help. It is not
// marked required: by the help texts the need depends on the layout, and file add and import take
// that from the batch, which the parser does not know.
const OptionSpec& documentOption() {
  static const OptionSpec o = opt(QStringLiteral("document"), QStringLiteral("N"),
                                  L("número do documento do cabeçalho (Documento), como digitado na tela",
                                    "número del documento de la cabecera (Documento), como se digita en la pantalla",
                                    "header document number (Documento), as typed on the screen"));
  return o;
}
// The companion of documentOption(), used by the same three commands and optional for the same
// reason. In their help the pair is asked for together.
const OptionSpec& seriesOption() {
  static const OptionSpec o = opt(QStringLiteral("series"), QStringLiteral("S"),
                                  L("série do cabeçalho (Série), como digitada na tela",
                                    "serie de la cabecera (Série), como se digita en la pantalla",
                                    "header series (Série), as typed on the screen"));
  return o;
}

// Help text for the two --layout options, of batch new and check. The parser does not compare a
// value with this list, so adding a name here changes what the help says and not what a handler
// accepts.
QString layoutChoices() {
  return L("206 (Tervanox ERP), CSV, 218 (TXT - 218 Posições) ou 251 (TXT - 251 Posições)",
           "206 (Tervanox ERP), CSV, 218 (TXT - 218 Posições) o 251 (TXT - 251 Posições)",
           "206 (Tervanox ERP), CSV, 218 (TXT - 218 Posições) or 251 (TXT - 251 Posições)");
}

// One row of the table: what the parser and the help need, and the function that does the work.
// Keeping the two together means that a command cannot be listed without a place for its handler.
struct Entry {
  // Copied into commandLine(), so a parsed command points at the copy and not at this one.
  // runCommand() therefore finds its row by comparing the words.
  CommandSpec command;
  // Called with the Context of the run; the number it returns is the exit code, apart from the
  // busy rule in runCommand().
  Handler handler;
};

// The rows appear in the program's help in this order. A new command needs just a row here, with
// its handler. Its first word must not be both a command by itself and a group: if "file" alone
// were a command, parse() would select it at once and take the "add" of "file add" for a
// positional argument.
const QList<Entry>& entries() {
  // Each row gives words, positional arguments, summary, description and options, then the
  // handler. Empty arguments mean none are taken: "batch new 5" ends in "unexpected argument '5'".
  // An option named like a global one hides it after the command word, so in "--company 2 batch
  // list --company 0" the session gets 2 and the list filter 0. The --supplier of check is not
  // marked required because --offline does without it, a condition the parser cannot express.
  static const QList<Entry> list{
      {{{QStringLiteral("init")},
        {},
        L("cria o esquema do ERP (idempotente); --demo acrescenta os dados e arquivos de demonstração",
          "crea el esquema del ERP (idempotente); --demo agrega los datos y archivos de demostración",
          "create the ERP schema (idempotent); --demo adds demo data and sample files"),
        L("Cria todas as tabelas, sequências e funções de servidor do esquema do ERP com que o módulo\n"
          "trabalha. Executá-lo de novo num banco instalado não muda nada. Para o banco embutido a pasta\n"
          "é criada quando falta; um banco PostgreSQL já deve existir.\n"
          "Com --demo instala também as empresas, fornecedores, produtos, estoque e parâmetros de\n"
          "demonstração (concedendo todas as empresas ao usuário conectado) e grava os arquivos de exemplo.",
          "Crea todas las tablas, secuencias y funciones de servidor del esquema del ERP con que trabaja\n"
          "el módulo. Ejecutarlo de nuevo en una base instalada no cambia nada. Para la base embebida la\n"
          "carpeta se crea cuando falta; una base PostgreSQL ya debe existir.\n"
          "Con --demo instala también las empresas, proveedores, productos, stock y parámetros de\n"
          "demostración (otorgando todas las empresas al usuario conectado) y graba los archivos de ejemplo.",
          "Creates every table, sequence and server function of the ERP schema the module works on.\n"
          "Running it again on an installed database changes nothing. For the embedded database the\n"
          "folder is created when missing; a PostgreSQL database must exist already.\n"
          "With --demo also installs the demo companies, suppliers, products, stock and parameters\n"
          "(granting every company to the connecting user) and writes the sample supplier files."),
        {opt(QStringLiteral("demo"), {},
             L("instala também os dados de demonstração e grava os arquivos de exemplo",
               "instala también los datos de demostración y graba los archivos de ejemplo",
               "also install the demo data and write the sample files")),
         opt(QStringLiteral("samples"), QStringLiteral("DIR"),
             L("pasta dos arquivos de exemplo (padrão: LOCAL/samples, ou ./prodimport-samples para um servidor)",
               "carpeta de los archivos de ejemplo (por defecto: UBICACIÓN/samples, o ./prodimport-samples para un "
               "servidor)",
               "folder for the sample files (default: LOCATION/samples, or ./prodimport-samples for a server)"))}},
       cmdInit},
      {{{QStringLiteral("batch"), QStringLiteral("new")},
        {},
        L("cria um lote; imprime o seu código", "crea un lote; imprime su código", "create a batch; prints its id"),
        L("Cria um lote de importação como Novo e Grava na lista de lotes: código da sequência, data e\n"
          "usuário de criação, situação P, a empresa de --company (o filtro de empresa da lista; 0 ou\n"
          "ausente usa a empresa atual da sessão), o fornecedor e o leiaute.\n"
          "Em texto imprime só o código do novo lote no stdout; em csv e json o registro criado.",
          "Crea un lote de importación como Novo y Grava en la lista de lotes: código de la secuencia,\n"
          "fecha y usuario de creación, situación P, la empresa de --company (el filtro de empresa de la\n"
          "lista; 0 o ausente usa la empresa actual de la sesión), el proveedor y el formato.\n"
          "En texto imprime solo el código del nuevo lote en stdout; en csv y json el registro creado.",
          "Creates an import batch as Novo then Grava on the batch list: id from the sequence,\n"
          "creation date and user, status P, the company of --company (the list's company filter;\n"
          "0 or absent takes the session's current company), the supplier and the layout.\n"
          "In text prints the new batch's id alone on stdout; in csv and json the record made."),
        {opt(QStringLiteral("supplier"), QStringLiteral("CODE"),
             L("código do fornecedor (Fornecedor)", "código del proveedor (Fornecedor)", "supplier code (Fornecedor)"),
             true),
         opt(QStringLiteral("layout"), QStringLiteral("LAYOUT"), layoutChoices(), true),
         opt(QStringLiteral("company"), QStringLiteral("CODE"),
             L("filtro de empresa da lista (padrão: a empresa atual da sessão)",
               "filtro de empresa de la lista (por defecto: la empresa actual de la sesión)",
               "company filter of the list (default: the session's current company)"))}},
       cmdBatchNew},
      {{{QStringLiteral("batch"), QStringLiteral("list")},
        {},
        L("pesquisa os lotes como a tela da lista", "busca los lotes como la pantalla de la lista",
          "search the batches as the list screen does"),
        L("A pesquisa da lista de lotes: lotes das empresas permitidas, por empresa, situação e uma\n"
          "condição de coluna, ordenados pelo código. Um lote aparece uma vez por documento e série das\n"
          "suas caixas. Sem --value não há condição de coluna.",
          "La búsqueda de la lista de lotes: lotes de las empresas permitidas, por empresa, situación y\n"
          "una condición de columna, ordenados por código. Un lote aparece una vez por documento y serie\n"
          "de sus cajas. Sin --value no hay condición de columna.",
          "The batch list's search: batches of the permitted companies, by company, status and one\n"
          "column condition, ordered by id. A batch is listed once per document and series of its\n"
          "boxes. Without --value there is no column condition."),
        {opt(QStringLiteral("company"), QStringLiteral("CODE"),
             L("empresa (padrão: a empresa atual da sessão; 0 = todas as empresas permitidas)",
               "empresa (por defecto: la empresa actual de la sesión; 0 = todas las empresas permitidas)",
               "company (default: the session's current company; 0 = every permitted company)")),
         opt(QStringLiteral("status"), QStringLiteral("PDIC"),
             L("situações listadas: P (Pendentes), D (Divergente), I (Importado), C (Cancelados); padrão PD",
               "situaciones listadas: P (Pendentes), D (Divergente), I (Importado), C (Cancelados); por defecto PD",
               "statuses to list: any of P (Pendentes), D (Divergente), I (Importado), C (Cancelados); default PD")),
         opt(QStringLiteral("field"), QStringLiteral("CAPTION"),
             L("coluna pesquisada, pelo seu título na lista (padrão Documento)",
               "columna buscada, por su título en la lista (por defecto Documento)",
               "column to search, by its caption on the list (default Documento)")),
         opt(QStringLiteral("op"), QStringLiteral("OPERATOR"),
             L("Contendo, Iniciado, Finalizado, =, <, <=, >, >= ou <> (padrão Contendo)",
               "Contendo, Iniciado, Finalizado, =, <, <=, >, >= o <> (por defecto Contendo)",
               "Contendo, Iniciado, Finalizado, =, <, <=, >, >= or <> (default Contendo)")),
         opt(QStringLiteral("value"), QStringLiteral("TEXT"),
             L("valor pesquisado (comparado em maiúsculas)", "valor buscado (comparado en mayúsculas)",
               "value searched (compared in upper case)")),
         opt(QStringLiteral("pdf"), QStringLiteral("FILE"),
             L("grava a listagem impressa da lista (Ctrl+P na tela) em FILE em vez das linhas (- a saída padrão)",
               "graba el listado impreso de la lista (Ctrl+P en la pantalla) en FILE en lugar de las filas (- la "
               "salida estándar)",
               "write the list's printed listing (Ctrl+P on the screen) to FILE instead of the rows (- standard "
               "output)"))}},
       cmdBatchList},
      {{{QStringLiteral("batch"), QStringLiteral("show")},
        {QStringLiteral("ID")},
        L("mostra um lote (e as suas caixas)", "muestra un lote (y sus cajas)", "show a batch (and its boxes)"),
        L("Mostra o lote como a lista o tem; com --items também as suas caixas como a grade de itens da\n"
          "tela de detalhe as lista (com --format csv só as caixas são impressas).",
          "Muestra el lote como lo tiene la lista; con --items también sus cajas como las lista la grilla\n"
          "de ítems de la pantalla de detalle (con --format csv solo se imprimen las cajas).",
          "Shows the batch as the list has it; with --items also its boxes as the detail screen's\n"
          "items grid lists them (with --format csv only the boxes are printed)."),
        {opt(QStringLiteral("items"), {},
             L("lista também as caixas do lote", "lista también las cajas del lote", "also list the batch's boxes")),
         opt(QStringLiteral("pdf"), QStringLiteral("FILE"),
             L("com --items: grava a impressão dos itens (Imprimir) neste arquivo PDF (- a saída padrão)",
               "con --items: graba la impresión de los ítems (Imprimir) en este archivo PDF (- la salida estándar)",
               "with --items: write the item printout (Imprimir) to this PDF file instead (- standard output)"))}},
       cmdBatchShow},
      {{{QStringLiteral("batch"), QStringLiteral("cancel")},
        {QStringLiteral("ID")},
        L("cancela um lote pendente ou divergente", "cancela un lote pendiente o divergente",
          "cancel a pending or divergent batch"),
        L("Cancelar na lista: o lote passa a C, o número do seu romaneio é limpo e esse romaneio\n"
          "excluído. Recusado (saída 4) a menos que o lote seja P ou D.",
          "Cancelar en la lista: el lote pasa a C, el número de su romaneio se borra y ese romaneio se\n"
          "elimina. Rechazado (salida 4) salvo que el lote sea P o D.",
          "Cancelar on the list: the batch becomes C, its manifest number is cleared and that\n"
          "manifest deleted. Refused (exit 4) unless the batch is P or D."),
        {}},
       cmdBatchCancel},
      {{{QStringLiteral("batch"), QStringLiteral("delete")},
        {QStringLiteral("ID")},
        L("exclui um lote pendente ou divergente", "elimina un lote pendiente o divergente",
          "delete a pending or divergent batch"),
        L("Exclui na lista: exclui o lote com os seus arquivos, caixas e romaneio. Recusado (saída 4)\n"
          "a menos que o lote seja P ou D, ou enquanto uma recepção de produtos usa o seu romaneio.",
          "Exclui en la lista: elimina el lote con sus archivos, cajas y romaneio. Rechazado (salida 4)\n"
          "salvo que el lote sea P o D, o mientras una recepción de productos usa su romaneio.",
          "Exclui on the list: deletes the batch with its files, boxes and manifest. Refused (exit 4)\n"
          "unless the batch is P or D, or while a product reception uses its manifest."),
        {}},
       cmdBatchDelete},
      {{{QStringLiteral("file"), QStringLiteral("add")},
        {QStringLiteral("ID"), QStringLiteral("PATH")},
        L("lê um arquivo do fornecedor num lote", "lee un archivo del proveedor en un lote",
          "read a supplier file into a batch"),
        L("O \"+\" da tela de detalhe: lê o arquivo com o leiaute do lote, verifica cada linha e grava\n"
          "o arquivo inteiro ou nada. Um arquivo com inconsistências é rejeitado (saída 3): a lista dos\n"
          "problemas sai no stdout e o lote passa a D. Qualquer outra falha da leitura também deixa o\n"
          "lote D (saída 1); uma falha ao gravar o lote antes da leitura não lê nada (saída 1).\n"
          "O leiaute de 218 posições toma o documento e a série das caixas de --document e --series.\n"
          "Um arquivo cujos próprios bytes um lote não cancelado já tem é recusado (saída 4, dizendo\n"
          "qual lote e arquivo) a menos que --allow-duplicate seja dado. PATH - lê a entrada padrão.",
          "El \"+\" de la pantalla de detalle: lee el archivo con el formato del lote, verifica cada línea\n"
          "y graba el archivo entero o nada. Un archivo con inconsistencias se rechaza (salida 3): la lista\n"
          "de problemas sale en stdout y el lote pasa a D. Cualquier otra falla de la lectura también deja\n"
          "el lote D (salida 1); una falla al grabar el lote antes de la lectura no lee nada (salida 1).\n"
          "El formato de 218 posiciones toma el documento y la serie de las cajas de --document y --series.\n"
          "Un archivo cuyos mismos bytes ya tiene un lote no cancelado se rechaza (salida 4, diciendo qué\n"
          "lote y archivo) salvo que se dé --allow-duplicate. PATH - lee la entrada estándar.",
          "The \"+\" of the detail screen: reads the file with the batch's layout, checks every line\n"
          "and stores the file whole or nothing at all. A file with\n"
          "inconsistencies is rejected (exit 3): the list of problems is printed on stdout and the\n"
          "batch becomes D. Any other failure of the reading also leaves the batch D (exit 1); a\n"
          "failed save of the batch before the reading reads nothing (exit 1).\n"
          "The 218-position layout takes the header document and series of the boxes from\n"
          "--document and --series. A file whose very bytes a batch that is not cancelled already\n"
          "holds is refused (exit 4, saying which batch and file) unless --allow-duplicate is given.\n"
          "PATH - reads standard input."),
        {documentOption(), seriesOption(),
         opt(QStringLiteral("allow-duplicate"), {},
             L("grava o arquivo mesmo quando um lote não cancelado tem o mesmo arquivo",
               "graba el archivo aun cuando un lote no cancelado tiene el mismo archivo",
               "store the file even when a batch that is not cancelled holds the same file")),
         opt(QStringLiteral("report"), QStringLiteral("FILE.pdf"),
             L("quando o arquivo é rejeitado, grava também o relatório de inconsistências neste arquivo PDF (- a "
               "saída padrão, que então leva só o relatório)",
               "cuando el archivo se rechaza, graba también el informe de inconsistencias en este archivo PDF (- la "
               "salida estándar, que entonces lleva solo el informe)",
               "when the file is rejected, also write the inconsistency report (Inconsistências) to this PDF "
               "file (- standard output, which then carries the report alone)"))}},
       cmdFileAdd},
      {{{QStringLiteral("file"), QStringLiteral("list")},
        {QStringLiteral("ID")},
        L("lista os arquivos de um lote", "lista los archivos de un lote", "list the files of a batch"),
        L("Os arquivos do lote, como a pesquisa do \"-\" da tela de detalhe os oferece.",
          "Los archivos del lote, como los ofrece la búsqueda del \"-\" de la pantalla de detalle.",
          "The files of the batch, as the search of the detail screen's \"-\" offers them."),
        {}},
       cmdFileList},
      {{{QStringLiteral("file"), QStringLiteral("remove")},
        {QStringLiteral("ID"), QStringLiteral("FILE_ID")},
        L("remove um arquivo gravado e as suas caixas", "quita un archivo grabado y sus cajas",
          "remove a stored file and its boxes"),
        L("O \"-\" da tela de detalhe: exclui o arquivo e as suas caixas juntos. Recusado (saída 4) a\n"
          "menos que o lote seja P ou D.",
          "El \"-\" de la pantalla de detalle: elimina el archivo y sus cajas juntos. Rechazado (salida 4)\n"
          "salvo que el lote sea P o D.",
          "The \"-\" of the detail screen: deletes the file and its boxes together. Refused (exit 4)\n"
          "unless the batch is P or D."),
        {}},
       cmdFileRemove},
      {{{QStringLiteral("import")},
        {QStringLiteral("ID")},
        L("importa um lote (romaneio e linhas de consistência da recepção)",
          "importa un lote (romaneio y filas de consistencia de la recepción)",
          "import a batch (manifest and reception-consistency rows)"),
        L("Importar na tela de detalhe: grava o romaneio (quando o lote ainda não tem) e uma linha de\n"
          "consistência da recepção por caixa, e passa o lote a I. Os leiautes que não são Tervanox ERP\n"
          "precisam de --document e --series. Recusado (saída 4) quando o lote não é P ou D, não tem\n"
          "caixas, ou falta o documento ou a série; qualquer falha posterior deixa o lote D (saída 1).",
          "Importar en la pantalla de detalle: graba el romaneio (cuando el lote aún no lo tiene) y una\n"
          "fila de consistencia de la recepción por caja, y pasa el lote a I. Los formatos que no son\n"
          "Tervanox ERP necesitan --document y --series. Rechazado (salida 4) cuando el lote no es P o D,\n"
          "no tiene cajas, o falta el documento o la serie; cualquier falla posterior deja el lote D\n"
          "(salida 1).",
          "Importar on the detail screen: writes the shipping manifest (when the batch has none yet)\n"
          "and one reception-consistency row per box, and sets the batch to I. Layouts other than\n"
          "Tervanox ERP need --document and --series. Refused (exit 4) when the batch is not P or D,\n"
          "has no boxes, or lacks the document or series; any later failure leaves the batch D\n"
          "(exit 1)."),
        {documentOption(), seriesOption()}},
       cmdImport},
      {{{QStringLiteral("undo")},
        {QStringLiteral("ID")},
        L("desfaz a importação de um lote", "deshace la importación de un lote", "undo the import of a batch"),
        L("Desfaz Importação na tela de detalhe: exclui as linhas de consistência da recepção do lote\n"
          "e o devolve a P, mantendo o seu romaneio. Recusado (saída 4) quando o lote não é I ou\n"
          "enquanto uma recepção de produtos usa o seu romaneio; uma falha do banco não muda nada (saída 1).",
          "Desfaz Importação en la pantalla de detalle: elimina las filas de consistencia de la recepción\n"
          "del lote y lo devuelve a P, manteniendo su romaneio. Rechazado (salida 4) cuando el lote no es I\n"
          "o mientras una recepción de productos usa su romaneio; una falla de la base no cambia nada\n"
          "(salida 1).",
          "Desfaz Importação on the detail screen: deletes the batch's reception-consistency rows\n"
          "and sets it back to P, keeping its manifest. Refused (exit 4) when the batch is not I or\n"
          "while a product reception uses its manifest; a database failure changes nothing (exit 1)."),
        {}},
       cmdUndo},
      {{{QStringLiteral("layout")},
        {QStringLiteral("LAYOUT")},
        L("a documentação de um leiaute de arquivo (Leiaute)", "la documentación de un formato de archivo (Leiaute)",
          "the documentation of a file layout (Leiaute)"),
        L("A documentação entregue aos fornecedores para um leiaute: 206 (Tervanox ERP, três páginas, a\n"
          "terceira documentando o CSV), CSV, 218 ou 251. Imprime a tabela dos campos; com --pdf grava\n"
          "a documentação impressa num arquivo PDF.",
          "La documentación entregada a los proveedores para un formato: 206 (Tervanox ERP, tres páginas,\n"
          "la tercera documentando el CSV), CSV, 218 o 251. Imprime la tabla de los campos; con --pdf graba\n"
          "la documentación impresa en un archivo PDF.",
          "The documentation handed to suppliers for a layout: 206 (Tervanox ERP, three pages, the\n"
          "third documenting CSV), CSV, 218 or 251. Prints the table of fields; with --pdf writes\n"
          "the printed documentation to a PDF file instead."),
        {opt(QStringLiteral("pdf"), QStringLiteral("FILE"),
             L("grava a documentação neste arquivo PDF (- a saída padrão)",
               "graba la documentación en este archivo PDF (- la salida estándar)",
               "write the documentation to this PDF file (- standard output)"))}},
       cmdLayout},
      {{{QStringLiteral("check")},
        {QStringLiteral("FILE...")},
        L("verifica arquivos do fornecedor sem gravar nada (--offline: sem banco de dados)",
          "verifica archivos del proveedor sin grabar nada (--offline: sin base de datos)",
          "check supplier files without storing anything (--offline: without a database)"),
        L("Executa a própria leitura do \"+\" em cada FILE com o leiaute dado: a estrutura de cada linha,\n"
          "as verificações de conteúdo, a referência cruzada de produtos de --supplier, as caixas contra o\n"
          "estoque da empresa da sessão (--company) e as conversões da gravação. Nada é gravado: a leitura\n"
          "roda numa transação sempre desfeita, não toma valor de sequência e nenhum lote é criado ou\n"
          "alterado. Cada arquivo é listado com o seu nome: em texto um título e as suas inconsistências,\n"
          "em csv as inconsistências de todos os arquivos numa tabela, em json um objeto por arquivo.\n"
          "Saída 0 quando todo arquivo está limpo, 3 quando um arquivo tem inconsistências, 4 quando um\n"
          "arquivo, a empresa ou o fornecedor não é encontrado, 1 quando uma leitura falha (a sua mensagem\n"
          "no stderr, como o \"+\" a mostra); o pior arquivo decide. FILE - lê a entrada padrão.\n"
          "\n"
          "Com --offline nenhum banco é aberto, para que uma planta verifique os arquivos que gera.\n"
          "Verificados: tamanhos de linha e delimitadores, campos obrigatórios (brancos e zeros), números,\n"
          "datas, taras e pesos, e uma caixa repetida no arquivo. Não verificados: a referência cruzada de\n"
          "produtos (\"Produto ... não configurado para o fornecedor\"), a caixa já importada e ainda em\n"
          "estoque (\"A Caixa número ... já foi importada\") e, no leiaute 206 com 447 colunas, a integração\n"
          "do fornecedor de CNPJ, espécie e idade. Uma caixa repetida no arquivo só é apontada offline:\n"
          "com o banco, como no \"+\", a mesma caixa em duas linhas é gravada duas vezes.",
          "Ejecuta la misma lectura del \"+\" en cada FILE con el formato dado: la estructura de cada línea,\n"
          "las verificaciones de contenido, la referencia cruzada de productos de --supplier, las cajas\n"
          "contra el stock de la empresa de la sesión (--company) y las conversiones de la grabación. Nada\n"
          "se graba: la lectura corre en una transacción siempre deshecha, no toma valor de secuencia y\n"
          "ningún lote se crea o modifica. Cada archivo se lista con su nombre: en texto un título y sus\n"
          "inconsistencias, en csv las inconsistencias de todos los archivos en una tabla, en json un\n"
          "objeto por archivo. Salida 0 cuando todo archivo está limpio, 3 cuando un archivo tiene\n"
          "inconsistencias, 4 cuando no se encuentra un archivo, la empresa o el proveedor, 1 cuando una\n"
          "lectura falla (su mensaje en stderr, como lo muestra el \"+\"); decide el peor archivo.\n"
          "FILE - lee la entrada estándar.\n"
          "\n"
          "Con --offline no se abre ninguna base, para que una planta verifique los archivos que genera.\n"
          "Verificados: largos de línea y delimitadores, campos obligatorios (blancos y ceros), números,\n"
          "fechas, taras y pesos, y una caja repetida en el archivo. No verificados: la referencia cruzada\n"
          "de productos (\"Produto ... não configurado para o fornecedor\"), la caja ya importada y aún en\n"
          "stock (\"A Caixa número ... já foi importada\") y, en el formato 206 con 447 columnas, la\n"
          "integración del proveedor de CNPJ, especie y edad. Una caja repetida en el archivo solo se\n"
          "señala offline: con la base, como en el \"+\", la misma caja en dos líneas se graba dos veces.",
          "Runs the very reading of \"+\" on each FILE with the layout given: the structure of every line,\n"
          "the content checks, the product cross-reference of --supplier, the boxes against the stock of\n"
          "the session's company (--company), and the conversions of the storing pass. Nothing is stored:\n"
          "the reading runs in a transaction that is always rolled back, takes no sequence value, and no\n"
          "batch is created or changed. Each file is listed under its own name: with --format text a\n"
          "heading and its inconsistencies, csv the inconsistencies of every file in one table, json one\n"
          "object per file. Exit 0 when every file is clean, 3 when a file has inconsistencies, 4 when a\n"
          "file, the company or the supplier is not found, 1 when a reading fails (its message on\n"
          "stderr, as \"+\" shows it); the worst file decides. FILE - reads standard input.\n"
          "\n"
          "With --offline no database is opened, so a plant can check the files it generates. Checked:\n"
          "line lengths and delimiters, required fields (blanks and zeros), numbers, dates, tares and\n"
          "weights, and a box number repeated within the file. Skipped: the product cross-reference\n"
          "(\"Produto ... não configurado para o fornecedor\"), the box already imported and still in\n"
          "stock (\"A Caixa número ... já foi importada\"), and, for layout 206 at 447 columns, the\n"
          "supplier integration of CNPJ, species and age. A box repeated within the file is reported only\n"
          "offline: with the database, as \"+\", the same box on two lines is stored twice."),
        {opt(QStringLiteral("layout"), QStringLiteral("LAYOUT"), layoutChoices(), true),
         opt(QStringLiteral("supplier"), QStringLiteral("CODE"),
             L("código do fornecedor cuja referência cruzada de produtos é usada (obrigatório sem --offline)",
               "código del proveedor cuya referencia cruzada de productos se usa (obligatorio sin --offline)",
               "supplier code whose product cross-reference is used (required unless --offline)")),
         opt(QStringLiteral("offline"), {},
             L("sem banco de dados: só as verificações que não precisam dele",
               "sin base de datos: solo las verificaciones que no la necesitan",
               "no database: only the checks that need none")),
         documentOption(), seriesOption()}},
       cmdCheck},
  };
  // The list lives until the process ends, so callers may keep the reference.
  return list;
}

}  // namespace

// Built on the first call and unchanged afterwards, so its texts stay as they were made at that
// moment; run() sets the language before it gets here. Since the object lives as long as the
// process, the command pointer in an Invocation stays valid after the parse.
const CommandLine& commandLine() {
  // The lambda is called on the spot so that the command list can be gathered inside the
  // initialiser of the static. The language guarantees that this runs once, even if two threads
  // arrive together.
  static const CommandLine line = [] {
    QList<CommandSpec> commands;
    // Only the descriptions are handed over, in table order. The handlers stay behind in
    // entries(), as CommandLine has no use for them.
    for (const Entry& e : entries()) commands << e.command;
    // The arguments are program, description, global options, commands and epilogue. The letters h
    // and V must not be given to a global option, because parse() takes "-h" and "-V" for help and
    // version before it looks at the table. --language and --format are also read from the raw
    // arguments before any parse, so renaming either here means changing that early reading as
    // well. The exit codes in the epilogue are a promise to scripts and have to agree with what
    // runCommand() returns.
    return CommandLine(
        kProgram,
        L("Executa as operações do módulo de importação de produtos sem tela, com o comportamento das\n"
          "telas: lotes, arquivos de fornecedor, importação e desfazer.",
          "Ejecuta las operaciones del módulo de importación de productos sin pantalla, con el\n"
          "comportamiento de las pantallas: lotes, archivos de proveedor, importación y deshacer.",
          "Runs the product-import module's operations without a screen, with the behaviour of the\n"
          "screens: batches, supplier files, import and undo."),
        {opt(QStringLiteral("db"), QStringLiteral("LOCATION"),
             L("pasta do banco embutido ou URL postgresql:// (padrão: $PRODIMPORT_DB, o alias de servidor das "
               "configurações, ./prodimport-data)",
               "carpeta de la base embebida o URL postgresql:// (por defecto: $PRODIMPORT_DB, el alias de servidor "
               "de la configuración, ./prodimport-data)",
               "embedded database folder or postgresql:// URL (default: $PRODIMPORT_DB, the settings' server "
               "alias, ./prodimport-data)"),
             false, QStringLiteral("d")),
         opt(QStringLiteral("user"), QStringLiteral("NAME"),
             L("usuário do banco (padrão: o usuário das configurações, senão DEMO); no PostgreSQL o login, com a "
               "senha das configurações ou PGPASSWORD",
               "usuario de la base (por defecto: el usuario de la configuración, si no DEMO); en PostgreSQL el "
               "login, con la contraseña de la configuración o PGPASSWORD",
               "database user (default: the settings' user, else DEMO); on PostgreSQL the login, with the "
               "password of the settings or PGPASSWORD")),
         opt(QStringLiteral("company"), QStringLiteral("CODE"),
             L("a empresa atual da sessão (padrão: DEFAULT COMPANY das configurações, senão 1)",
               "la empresa actual de la sesión (por defecto: DEFAULT COMPANY de la configuración, si no 1)",
               "the session's current company (default: DEFAULT COMPANY of the settings, else 1)")),
         opt(QStringLiteral("format"), QStringLiteral("FORMAT"),
             L("text, csv ou json para os comandos que imprimem linhas (padrão text)",
               "text, csv o json para los comandos que imprimen filas (por defecto text)",
               "text, csv or json for commands that print rows (default text)"),
             false, QStringLiteral("f")),
         opt(QStringLiteral("language"), QStringLiteral("N"),
             L("idioma dos textos do programa: 1 português, 2 espanhol, 3 inglês (padrão: LC_MESSAGES/LANG)",
               "idioma de los textos del programa: 1 portugués, 2 español, 3 inglés (por defecto: LC_MESSAGES/LANG)",
               "language of the program's texts: 1 Portuguese, 2 Spanish, 3 English (default: LC_MESSAGES/LANG)")),
         opt(QStringLiteral("quiet"), {},
             L("no stderr só falhas e recusas; sem progresso", "en stderr solo fallas y rechazos; sin progreso",
               "only failures and refusals on stderr; no progress"),
             false, QStringLiteral("q")),
         opt(QStringLiteral("verbose"), {},
             L("diz também no stderr com o que a execução trabalha e quanto demorou",
               "dice también en stderr con qué trabaja la ejecución y cuánto tardó",
               "also say on stderr what the run works on and how long it took"),
             false, QStringLiteral("v"))},
        commands,
        L("As mensagens que as telas mostrariam vão para o stderr palavra por palavra (em português,\n"
          "como na tela); as perguntas das telas são respondidas Sim (o comando é a confirmação). O\n"
          "stdout leva só dados. Com --format json o stderr leva um objeto JSON:\n"
          "{\"erro\": ..., \"codigo_saida\": N}.\n"
          "\n"
          "Ambiente:\n"
          "  PRODIMPORT_DB        local do banco, quando --db não é dado\n"
          "  PRODIMPORT_USER      usuário do banco, quando --user não é dado\n"
          "  PGPASSWORD           a senha do usuário no PostgreSQL\n"
          "  PRODIMPORT_COMPANY   empresa atual, quando --company não é dado\n"
          "  PRODIMPORT_CODEPAGE  página de código dos arquivos do fornecedor (padrão Windows-1252)\n"
          "  PRODIMPORT_LOCALE    números e datas dos arquivos do fornecedor e da saída em texto\n"
          "                       (padrão pt_BR: 21,358 e 01/12/2024)\n"
          "  PRODIMPORT_SETTINGS  o arquivo de configurações (padrão ~/.config/prodimport/prodimport.ini)\n"
          "  LC_MESSAGES, LANG    idioma dos textos do programa (pt, es, en), quando --language não é dado\n"
          "\n"
          "Códigos de saída:\n"
          "  0  feito\n"
          "  1  qualquer outra falha (uma leitura que falha deixa o lote D e não grava nada)\n"
          "  2  erro de uso: nada foi feito\n"
          "  3  arquivo rejeitado por inconsistências: a lista está no stdout, o lote é D\n"
          "  4  recusado por uma regra ou condição (situação, empresa, fornecedor, usuário, documento ou\n"
          "     série ausentes, arquivo ou lote não encontrado): nada mudou\n"
          "  75 o banco de dados está ocupado: outra estação reteve os dados além da espera configurada;\n"
          "     nada foi alterado, tente de novo mais tarde\n",
          "Los mensajes que mostrarían las pantallas van a stderr palabra por palabra (en portugués,\n"
          "como en la pantalla); las preguntas de las pantallas se responden Sí (el comando es la\n"
          "confirmación). El stdout lleva solo datos. Con --format json el stderr lleva un objeto JSON:\n"
          "{\"erro\": ..., \"codigo_saida\": N}.\n"
          "\n"
          "Entorno:\n"
          "  PRODIMPORT_DB        ubicación de la base, cuando no se da --db\n"
          "  PRODIMPORT_USER      usuario de la base, cuando no se da --user\n"
          "  PGPASSWORD           la contraseña del usuario en PostgreSQL\n"
          "  PRODIMPORT_COMPANY   empresa actual, cuando no se da --company\n"
          "  PRODIMPORT_CODEPAGE  página de códigos de los archivos del proveedor (por defecto Windows-1252)\n"
          "  PRODIMPORT_LOCALE    números y fechas de los archivos del proveedor y de la salida en texto\n"
          "                       (por defecto pt_BR: 21,358 y 01/12/2024)\n"
          "  PRODIMPORT_SETTINGS  el archivo de configuración (por defecto ~/.config/prodimport/prodimport.ini)\n"
          "  LC_MESSAGES, LANG    idioma de los textos del programa (pt, es, en), cuando no se da --language\n"
          "\n"
          "Códigos de salida:\n"
          "  0  hecho\n"
          "  1  cualquier otra falla (una lectura que falla deja el lote D y no graba nada)\n"
          "  2  error de uso: no se hizo nada\n"
          "  3  archivo rechazado por inconsistencias: la lista está en stdout, el lote es D\n"
          "  4  rechazado por una regla o condición (situación, empresa, proveedor, usuario, documento o\n"
          "     serie ausentes, archivo o lote no encontrado): nada cambió\n"
          "  75 la base de datos está ocupada: otra estación retuvo los datos más allá de la espera\n"
          "     configurada; no se cambió nada, intente de nuevo más tarde\n",
          "Messages the screens would show go to stderr word for word (in Portuguese, as on screen);\n"
          "questions the screens ask are answered Yes (the command is the confirmation). stdout carries\n"
          "data only. With --format json stderr carries one JSON object:\n"
          "{\"erro\": ..., \"codigo_saida\": N}.\n"
          "\n"
          "Environment:\n"
          "  PRODIMPORT_DB        database location, when --db is not given\n"
          "  PRODIMPORT_USER      database user, when --user is not given\n"
          "  PGPASSWORD           the user's password on PostgreSQL\n"
          "  PRODIMPORT_COMPANY   current company, when --company is not given\n"
          "  PRODIMPORT_CODEPAGE  code page of supplier files (default Windows-1252)\n"
          "  PRODIMPORT_LOCALE    numbers and dates of supplier files and of the text output\n"
          "                       (default pt_BR: 21,358 and 01/12/2024)\n"
          "  PRODIMPORT_SETTINGS  the settings file (default ~/.config/prodimport/prodimport.ini)\n"
          "  LC_MESSAGES, LANG    language of the program's texts (pt, es, en), when --language is not given\n"
          "\n"
          "Exit codes:\n"
          "  0  done\n"
          "  1  any other failure (a reading that fails leaves the batch D and stores nothing)\n"
          "  2  usage error: nothing was done\n"
          "  3  file rejected for inconsistencies: the list is on stdout, the batch is D\n"
          "  4  refused by a rule or precondition (status, missing company, supplier, user, document or\n"
          "     series, file or batch not found): nothing changed\n"
          "  75 the database is busy: another workstation held the data past the configured wait;\n"
          "     nothing was changed, try again later\n"));
  }();
  return line;
}

// Tells before the run whether the command line asks for a PDF, by parsing it without running
// anything. The options looked for are the command's own: --pdf of batch list, batch show and
// layout, and --report of file add. The answer concerns the request only: file add writes its
// report just when the file is rejected, which is not known yet.
bool drawsReports(const QStringList& arguments) {
  try {
    // A full parse rather than a search for the text "--pdf", because that text may be the value
    // of another option: in "batch list --value --pdf" it is what is searched for, and the answer
    // is false.
    const Invocation inv = commandLine().parse(arguments);
    // Help and version win over the command, so "layout 206 --pdf a.pdf --help" prints text and
    // draws nothing.
    return !inv.help && !inv.version && (inv.has(QStringLiteral("pdf")) || inv.has(QStringLiteral("report")));
  } catch (const UsageError&) {
    // A line that does not parse draws nothing. The error is not lost: runCommand() parses the
    // same arguments again and reports it there. "--man-page" ends here too, as it is not in the
    // option table.
    return false;
  }
}

namespace {

// The ERP's message for a database's text, as the server's translation gives it; empty when
// the server cannot answer.
QString serverMessage(Database& db, const QString& message) {
  // The caller is already handling a DbError, and an exception leaving this function would take
  // its place. So every standard exception ends as an empty text, and the caller goes on with the
  // error it had.
  try {
    Sql q(db, QStringLiteral("select velta_mensagem_erro(:1) mensagem from dual"));
    // The text is bound as a parameter and not pasted into the statement, since database messages
    // often contain quotes that would break it.
    q.bind(QStringLiteral("1"), message);
    // No row counts as no answer, the same as a failure.
    return q.first() ? q.value(0).toString() : QString();
  } catch (const std::exception&) {
    return {};
  }
}

// Runs one command line and gives its exit code. After the two build outputs come parse, help,
// version, checks between global options, settings and handler, in that order, so a usage error is
// found before the settings are read or a database is touched. The catch clauses run from the
// specific to the general; UsageError is a std::runtime_error, so the clause for std::exception
// has to stay last.
int runCommand(const QStringList& arguments) {
  // Declared before the scope that refers to it, so it is destroyed after it.
  ConsoleDialogs console;
  // Stands outside the try block, so it is still in place while the catch clauses below write
  // their messages.
  DialogsScope scope(console);
  const CommandLine& line = commandLine();
  // Kept outside the try block because inv no longer exists in the catch clauses. It stays empty
  // until the parse succeeds; an error from the parse itself brings its own words.
  QStringList words;
  // The build writes the manual page (in each language, --language N) and the bash
  // completion from the help texts.
  if (arguments.value(0) == QLatin1String("--man-page")) {
    writeOut(program::manPage(programDoc(), program::commitDate(), program::versionLine(kProgram)));
    return ExitDone;
  }
  // The list must hold this one argument and nothing else; with a second one the line goes on to
  // the parser, which does not know the option.
  if (arguments == QStringList{QStringLiteral("--bash-completion")}) {
    writeOut(program::bashCompletion(programDoc()));
    return ExitDone;
  }
  try {
    // Once this returns without help or version set, inv.command is not null: parse() throws when
    // no complete command was given. The lookup of the handler below relies on that.
    const Invocation inv = line.parse(arguments);
    // Saved for the hint after a UsageError thrown further down without words of its own.
    words = inv.words;
    // Tested before version, so a line with both prints the help. The parser skips its checks for
    // missing arguments in this case, so nothing else in inv may be relied on as complete.
    if (inv.help) {
      // inv.words selects the help: none for the program, "batch" for the group, "batch new" for
      // the command.
      writeOut(line.help(inv.words));
      return ExitDone;
    }
    // Like help, this returns before the settings are loaded, so it works whatever state they or
    // the database are in.
    if (inv.version) {
      writeOut(program::versionLine(kProgram) + QLatin1Char('\n'));
      return ExitDone;
    }
    // The language was already chosen from the raw arguments by run(); this only refuses a value
    // that parseLanguage() answers with 0. Standing after help and version, it does not stop
    // "--language 9 --help" from printing the help.
    if (inv.hasGlobal(QStringLiteral("language")) && parseLanguage(inv.global(QStringLiteral("language"))) == 0)
      throw UsageError(L("--language deve ser 1 (português), 2 (espanhol) ou 3 (inglês), não '%1'",
                         "--language debe ser 1 (portugués), 2 (español) o 3 (inglés), no '%1'",
                         "--language must be 1 (Portuguese), 2 (Spanish) or 3 (English), not '%1'")
                           .arg(inv.global(QStringLiteral("language"))),
                       inv.words);
    // The parser knows nothing of options that exclude each other, so the pair is checked here.
    // With both ruled out, the order of the tests in the next statement does not matter.
    if (inv.hasGlobal(QStringLiteral("quiet")) && inv.hasGlobal(QStringLiteral("verbose")))
      throw UsageError(L("--quiet e --verbose se excluem", "--quiet y --verbose se excluyen",
                         "--quiet and --verbose exclude each other"),
                       inv.words);
    // Gives -1 for quiet, 1 for verbose and 0 for neither. Set before the settings are loaded and
    // the handler runs, so the level holds for all that they report.
    setVerbosity(inv.hasGlobal(QStringLiteral("quiet")) ? -1 : inv.hasGlobal(QStringLiteral("verbose")) ? 1 : 0);
    // Stays null only if no row matches, which cannot happen here: the commands of the parser are
    // copies of the rows in entries().
    Handler handler = nullptr;
    // Compared by words because inv.command points into the copy held by commandLine(), so its
    // address matches no row. Two rows with the same words would make the last handler win here,
    // while the parser finds the first description.
    for (const Entry& e : entries())
      if (e.command.words == inv.command->words) handler = e.handler;
    QElapsedTimer clock;
    // Started before the settings are loaded, so the time reported covers them as well as the
    // command.
    clock.start();
    // Made inside the outer try block, so a failure to load the settings gets a message and an
    // exit code like any other. It is also destroyed when an exception leaves that block, before
    // the outer catch clauses run; whatever needs the session after a failure must be done in the
    // inner block.
    Context context(inv, ModuleSettings::load());
    int code = ExitFailure;
    // The inner block exists for the translation alone: here the context is still alive and its
    // database can be asked, which the outer clauses can no longer do.
    try {
      // The handler either returns the exit code or throws.
      code = handler(context);
    } catch (const DbError& e) {
      // As the error dialog does: the server turns a database's own text into the ERP's
      // message, and the text it was made from follows it.
      if (e.technical().isEmpty() && context.hasSession()) {
        // Asked only when the error has no technical text yet, since one that has it already
        // carries both a message and its source. hasSession() comes first because some runs, such
        // as check --offline, open no database to ask.
        const QString shown = serverMessage(context.db(), e.message());
        // An empty answer or the same text back means there is no translation, and the first error
        // goes on. Otherwise the new error shows the translated text, keeps the kind, and takes
        // the database's own text as its technical part, which the DbError clause below hands to
        // writeErr(). Thrown from inside a catch clause, it skips the sibling clauses and goes to
        // the outer block.
        if (!shown.isEmpty() && shown != e.message()) throw DbError(shown, e.kind(), e.message());
      }
      // Throws the same object on, not a copy, so a type derived from DbError would keep its
      // identity.
      throw;
    }
    // Refused or failed because a lock was held past the wait: the one code to retry on.
    const int exit = (code == ExitFailure || code == ExitRefused) && busyErrorsSeen() > 0 ? int(ExitBusy) : code;
    // Reports the exit code after the busy rule, not the one the handler returned. With one busy
    // error seen, a returned refusal becomes the busy code, while success and a rejected file keep
    // theirs. The time is in seconds with two decimals, 1534 ms giving 1.53. A handler that throws
    // never gets here, so such a run has no closing line.
    writeVerbose(L("%1: saída %2 após %3 s\n", "%1: salida %2 después de %3 s\n", "%1: exit %2 after %3 s\n")
                     .arg(inv.words.join(QLatin1Char(' ')))
                     .arg(exit)
                     .arg(QString::number(clock.elapsed() / 1000.0, 'f', 2)));
    return exit;
  } catch (const UsageError& e) {
    // Words carried by the error win, as they name what the parser had recognised. For "batch foo"
    // they are {"batch"} and the hint reads "prodimport batch --help". For "foo" alone both lists
    // are empty, and the hint points to the help of the program.
    const QStringList hintWords = e.words().isEmpty() ? words : e.words();
    // The third value brings its own trailing blank, so that "--help" follows directly when there
    // are no words. All three are put in by a single arg() call, so a "%1" typed by the user
    // inside the message is not replaced in turn.
    writeErr(L("%1: %2\nExecute '%1 %3--help' para ver o uso.\n", "%1: %2\nEjecute '%1 %3--help' para ver el uso.\n",
               "%1: %2\nRun '%1 %3--help' for usage.\n")
                 .arg(kProgram, e.message(),
                      hintWords.isEmpty() ? QString() : hintWords.join(QLatin1Char(' ')) + QLatin1Char(' ')));
    // By the exit codes in the help, this one tells a script that nothing was done.
    return ExitUsage;
  } catch (const RefusedError& e) {
    // A rule or precondition said no. The message goes out alone, with no technical part, and gets
    // the code that scripts can tell from a failure.
    writeErr(terminalText(e.message()) + QLatin1Char('\n'));
    return ExitRefused;
  } catch (const server::ConnectionError& e) {
    // The technical text goes along as a second argument, apart from the message meant for the
    // operator.
    writeErr(terminalText(e.message()) + QLatin1Char('\n'), e.technical());
    // Busy counts when this error says so or when one was seen earlier in the run: a lock held too
    // long may surface later as a different failure, and the caller should still learn that a
    // retry can help.
    return e.busy() || busyErrorsSeen() > 0 ? ExitBusy : ExitFailure;
  } catch (const Abort&) {
    // No message is written by this clause; it only settles the code, by the same busy rule as its
    // neighbours.
    return busyErrorsSeen() > 0 ? ExitBusy : ExitFailure;
  } catch (const DbError& e) {
    // Gets both the errors passed on unchanged and those rebuilt with the server's message. For
    // the latter the technical part is the text the database gave.
    writeErr(terminalText(e.message()) + QLatin1Char('\n'), e.technical());
    return e.busy() || busyErrorsSeen() > 0 ? ExitBusy : ExitFailure;
  } catch (const std::exception& e) {
    // The last clause, for whatever standard exception has no clause of its own above, a failure
    // to load the settings for one.
    writeErr(terminalText(messageOf(e)) + QLatin1Char('\n'));
    return busyErrorsSeen() > 0 ? ExitBusy : ExitFailure;
  }
}

// Whether the command line asks for JSON, read before it is parsed so that a usage error
// is JSON too: --format json, --format=json, -f json, -fjson, in any case.
bool asksJson(const QStringList& arguments) {
  // Stays false when no format is given. Each later format option overwrites it, so "--format json
  // --format text" ends as false, in step with the parser, where the last value also replaces the
  // earlier one.
  bool json = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments.at(i);
    // After "--" the parser takes everything as positional, so a "--format" there is not an
    // option.
    if (a == QLatin1String("--")) break;
    QString value;
    // The value is the next argument, and value() gives an empty string when there is none, so a
    // trailing "-f" does not read past the end. i is not moved on: the value is looked at in the
    // next round, where a plain "json" matches no form and is skipped. In the joined forms the
    // prefix is cut off, nine characters for "--format=" and two for "-f", so "-fjson" leaves
    // "json".
    if (a == QLatin1String("--format") || a == QLatin1String("-f"))
      value = arguments.value(i + 1);
    else if (a.startsWith(QLatin1String("--format=")))
      value = a.mid(9);
    else if (a.startsWith(QLatin1String("-f")) && !a.startsWith(QLatin1String("--")))
      value = a.mid(2);
    else
      continue;
    // The same parseFormat() decides here for every spelling, so upper and lower case need no care
    // in this loop. Anything it does not take for JSON leaves the messages as plain text.
    json = parseFormat(value) == Format::Json;
  }
  return json;
}

}  // namespace

// Works on the raw arguments because the language is needed before the parse: usage errors and
// help are texts too. An invalid value is not reported here; runCommand() refuses it after the
// parse.
void chooseLanguage(const QStringList& arguments) { setLanguage(program::languageOf(arguments)); }

// The entry point for a whole run. The order matters: language and message form first, as
// everything after may write a message; then the command; then the flush, which may still change
// the code; and the closing of the messages last, when the code is final.
int run(const QStringList& arguments) {
  chooseLanguage(arguments);
  // Decided before the parse, so that a line the parser refuses still gets its error in the form
  // the caller asked for.
  setJsonMessages(asksJson(arguments));
  // Standard exceptions from the parse and the handler have become codes by the time this returns,
  // so the flush below follows a failed command as well as a successful one.
  int code = runCommand(arguments);
  // Rows not yet written go now; output that could not be written is a failure.
  try {
    // Done here and not left to the end of the process, where a full disk or a closed pipe could
    // no longer change the exit code.
    Out::standard().flush();
  } catch (const std::exception& e) {
    writeErr(terminalText(messageOf(e)) + QLatin1Char('\n'));
    // Only success is turned into failure. A code such as 3 for a rejected file already says that
    // something went wrong, and says it more exactly, so it is kept.
    if (code == ExitDone) code = ExitFailure;
  }
  // Called with the final code and after the last possible writeErr(). The help promises a single
  // JSON object on stderr that includes the exit code, and neither its text nor its code is
  // settled any earlier.
  finishMessages(code);
  return code;
}

}  // namespace pi::cli
