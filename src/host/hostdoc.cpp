/*
 * Builds the description of erp-host in one language: name, synopsis, option list, extra help
 * sections and manual headings. hostDoc keeps no state of its own. parseOptions in main.cpp calls
 * it before an application object exists, then hands the result to the manual page or completion
 * printers, or to declareOptions and the help printer. The option names here are thus the parser's
 * vocabulary as well as help text, and main.cpp looks them up again by the same spelling.
 */
#include "host/hostdoc.h"

#include "program/language.h"

namespace erphost {

using pi::program::Completion;
using pi::program::DocOption;

// The document is built anew on each call and returned by value. parseOptions gets the number from
// languageOf, which is given the raw arguments, because the help texts must be chosen before the
// parser that knows --language can be set up. The number selects wording only: option names, value
// names and completion choices are the same in the three languages.
pi::program::ProgramDoc hostDoc(int language) {
  // Binds the language once, so a text below is a single call with its three wordings side by
  // side. The order is Portuguese, Spanish, English, for the numbers 1, 2 and 3: with language 2,
  // L("Ambiente", "Entorno", "Environment") gives "Entorno". Swapped arguments would still
  // compile, since the three have the same type.
  const auto L = [language](const char* pt, const char* es, const char* en) {
    return pi::program::inLanguage(language, pt, es, en);
  };
  pi::program::ProgramDoc doc;
  // Kept out of L because it is the command's name, not prose. It is also the input of versionLine
  // for --version and the manual page.
  doc.name = QStringLiteral("erp-host");
  doc.summary = L("o ERP hospedeiro de demonstração que abre o módulo de importação de produtos",
                  "el ERP anfitrión de demostración que abre el módulo de importación de productos",
                  "the host ERP stand-in that opens the product-import module");
  // The first form is translated because its placeholder is a word; the other two are literal
  // options and stay the same. Brackets and dots have their usual meaning: optional, and
  // repeatable.
  doc.synopsis = {L("[OPÇÃO]...", "[OPCIÓN]...", "[OPTION]..."), QStringLiteral("--help"), QStringLiteral("--version")};
  // The line breaks are part of the text, and the compiler joins adjacent literals, so a source
  // line without \n runs on into the next. The last paragraph rests on main.cpp, which answers
  // --help and --version before it creates QApplication, and sets the offscreen platform for
  // --smoke-test, and for --no-gui when QT_QPA_PLATFORM is empty.
  doc.description = L(
      "ERP hospedeiro de demonstração: abre o banco de dados do ERP, deixa os parâmetros de conexão na tabela de\n"
      "sessão, carrega o módulo de importação de produtos (libprodimport.so) e abre a sua lista de lotes, como o\n"
      "ERP faz.\n"
      "\n"
      "--help, --version, --no-gui e --smoke-test não precisam de tela.",
      "ERP anfitrión de demostración: abre la base de datos del ERP, deja los parámetros de conexión en la tabla de\n"
      "sesión, carga el módulo de importación de productos (libprodimport.so) y abre su lista de lotes, como lo\n"
      "hace el ERP.\n"
      "\n"
      "--help, --version, --no-gui y --smoke-test no necesitan pantalla.",
      "Host ERP stand-in: opens the ERP database, leaves the connection parameters in the session table,\n"
      "loads the product-import module (libprodimport.so) and opens its batch list, as the ERP does.\n"
      "\n"
      "--help, --version, --no-gui and --smoke-test need no display.");
  // An entry gives the long name, short name, value name, help text, completion kind and choices,
  // in that order. An empty value name makes a plain switch: --init-demo takes nothing, while --db
  // expects a LOCATION. main.cpp reads the options by these long names, so a rename has to be made
  // in both places. The defaults quoted in the help are words only: --language gets its default in
  // declareOptions, and the fallbacks for the database, user, company and module are worked out in
  // main.cpp.
  doc.options = {
      {QStringLiteral("db"), {}, QStringLiteral("LOCATION"),
       L("pasta do banco embutido ou URL postgresql:// (padrão: $PRODIMPORT_DB, o alias de servidor das "
         "configurações, ./prodimport-data)",
         "carpeta de la base embebida o URL postgresql:// (por defecto: $PRODIMPORT_DB, el alias de servidor de la "
         "configuración, ./prodimport-data)",
         "embedded database folder or postgresql:// URL (default: $PRODIMPORT_DB, the settings' server "
         "alias, ./prodimport-data)"),
       Completion::Folders, {}},
      {QStringLiteral("init-demo"), {}, {},
       L("cria antes o esquema do ERP, os dados de demonstração e os arquivos de exemplo (em LOCATION/samples, para "
         "um servidor em ./prodimport-samples; com --no-gui: só isso)",
         "crea antes el esquema del ERP, los datos de demostración y los archivos de ejemplo (en LOCATION/samples, "
         "para un servidor en ./prodimport-samples; con --no-gui: solo eso)",
         "create the ERP schema, the demo data and the sample supplier files first (in LOCATION/samples, "
         "for a server in ./prodimport-samples; with --no-gui: only that)"),
       Completion::None, {}},
      {QStringLiteral("user"), {}, QStringLiteral("NAME"),
       L("usuário do banco (USER NAME; padrão: o usuário das configurações, senão DEMO)",
         "usuario de la base (USER NAME; por defecto: el usuario de la configuración, si no DEMO)",
         "database user (USER NAME; default: the settings' user, else DEMO)"),
       Completion::None, {}},
      {QStringLiteral("company"), {}, QStringLiteral("CODE"),
       L("empresa atual (DEFAULT COMPANY; padrão: a empresa das configurações, senão 1)",
         "empresa actual (DEFAULT COMPANY; por defecto: la empresa de la configuración, si no 1)",
         "current company (DEFAULT COMPANY; default: the settings' company, else 1)"),
       Completion::None, {}},
      {QStringLiteral("language"), {}, QStringLiteral("N"),
       L("1 português, 2 espanhol, 3 inglês: o idioma do módulo (padrão 1) e desta ajuda (padrão: "
         "LC_MESSAGES/LANG)",
         "1 portugués, 2 español, 3 inglés: el idioma del módulo (por defecto 1) y de esta ayuda (por defecto: "
         "LC_MESSAGES/LANG)",
         "1 Portuguese, 2 Spanish, 3 English: the module's language (default 1) and this help's (default: "
         "LC_MESSAGES/LANG)"),
       Completion::Choices, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}},
      {QStringLiteral("modeless"), {}, {},
       L("abre a tela não modal e roda o laço de eventos do hospedeiro, com a janela de ferramentas do hospedeiro",
         "abre la pantalla no modal y ejecuta el bucle de eventos del anfitrión, con la ventana de herramientas del "
         "anfitrión",
         "open the screen modeless and run the host's event loop, with the host's own tools window"),
       Completion::None, {}},
      {QStringLiteral("no-gui"), {}, {},
       L("sem janelas: os erros vão para o stderr; com --init-demo cria o banco e sai, senão entrega a conexão ao "
         "módulo (DBSync) e sai sem a tela",
         "sin ventanas: los errores van a stderr; con --init-demo crea la base y sale, si no entrega la conexión al "
         "módulo (DBSync) y sale sin la pantalla",
         "no windows: errors go to stderr; with --init-demo build the database and exit, otherwise hand "
         "the connection to the module (DBSync) and exit without the screen"),
       Completion::None, {}},
      {QStringLiteral("smoke-test"), {}, {},
       L("abre a janela da lista do módulo numa tela fora da vista, fecha-a e sai (verifica que uma primeira "
         "execução funciona numa máquina sem tela)",
         "abre la ventana de la lista del módulo en una pantalla fuera de la vista, la cierra y sale (verifica que "
         "una primera ejecución funciona en una máquina sin pantalla)",
         "open the module's list window on an offscreen display, close it and exit (checks that a first "
         "run works on a machine without a screen)"),
       Completion::None, {}},
      {QStringLiteral("tour"), {}, QStringLiteral("FOLDER"),
       L("faz um curto passeio roteirizado pelas janelas do módulo no banco de demonstração (a lista, o lote "
         "divergente, um arquivo de exemplo rejeitado e um limpo, o relatório de inconsistências, a impressão dos "
         "itens, Importar), gravando uma imagem de cada passo e os relatórios em PDF em FOLDER e imprimindo os seus "
         "caminhos; ele altera o banco, então dê um novo (--init-demo)",
         "hace un breve recorrido guionizado por las ventanas del módulo en la base de demostración (la lista, el "
         "lote divergente, un archivo de ejemplo rechazado y uno limpio, el informe de inconsistencias, la "
         "impresión de los ítems, Importar), grabando una imagen de cada paso y los informes en PDF en FOLDER e "
         "imprimiendo sus rutas; cambia la base, así que dé una nueva (--init-demo)",
         "run a short scripted tour through the module's windows on the demo database (the list, the "
         "divergent batch, a rejected and a clean sample file, the inconsistency report, the item "
         "printout, Importar), saving a picture of each step and the reports as PDF into FOLDER and "
         "printing their paths; it changes the database, so give it a fresh one (--init-demo)"),
       Completion::Folders, {}},
      {QStringLiteral("module"), {}, QStringLiteral("PATH"),
       L("o módulo a carregar (padrão: libprodimport.so ao lado do erp-host, senão na pasta de bibliotecas com que "
         "foi instalado)",
         "el módulo a cargar (por defecto: libprodimport.so junto a erp-host, si no en la carpeta de bibliotecas con "
         "que se instaló)",
         "the module to load (default: libprodimport.so beside erp-host, else in the library folder it "
         "was installed with)"),
       Completion::Files, {}},
      {QStringLiteral("help"), QStringLiteral("h"), {},
       L("mostra esta ajuda e sai", "muestra esta ayuda y sale", "show this help and exit"), Completion::None, {}},
      {QStringLiteral("version"), QStringLiteral("V"), {},
       L("mostra a versão e sai", "muestra la versión y sale", "show the version and exit"), Completion::None, {}},
  };
  // Pairs of title and body. The bodies are laid out by hand, with two leading spaces and names
  // padded to a common column, so a longer variable name means realigning the three languages. The
  // exit codes describe what main.cpp returns: 1 comes from fail(), from a smoke test that finds
  // no list window, or from a tour that timed out on a step or could not write a picture.
  doc.sections = {
      {L("Ambiente", "Entorno", "Environment"),
       L("  PRODIMPORT_DB        local do banco, quando --db não é dado\n"
         "  PRODIMPORT_USER      usuário do banco, quando --user não é dado\n"
         "  PGPASSWORD           a senha do usuário no PostgreSQL\n"
         "  PRODIMPORT_COMPANY   empresa atual, quando --company não é dado\n"
         "  PRODIMPORT_SETTINGS  o arquivo de configurações (padrão ~/.config/prodimport/prodimport.ini)\n"
         "  LC_MESSAGES, LANG    idioma desta ajuda (pt, es, en), quando --language não é dado",
         "  PRODIMPORT_DB        ubicación de la base, cuando no se da --db\n"
         "  PRODIMPORT_USER      usuario de la base, cuando no se da --user\n"
         "  PGPASSWORD           la contraseña del usuario en PostgreSQL\n"
         "  PRODIMPORT_COMPANY   empresa actual, cuando no se da --company\n"
         "  PRODIMPORT_SETTINGS  el archivo de configuración (por defecto ~/.config/prodimport/prodimport.ini)\n"
         "  LC_MESSAGES, LANG    idioma de esta ayuda (pt, es, en), cuando no se da --language",
         "  PRODIMPORT_DB        database location, when --db is not given\n"
         "  PRODIMPORT_USER      database user, when --user is not given\n"
         "  PGPASSWORD           the user's password on PostgreSQL\n"
         "  PRODIMPORT_COMPANY   current company, when --company is not given\n"
         "  PRODIMPORT_SETTINGS  the settings file (default ~/.config/prodimport/prodimport.ini)\n"
         "  LC_MESSAGES, LANG    language of this help (pt, es, en), when --language is not given")},
      {L("Códigos de saída", "Códigos de salida", "Exit codes"),
       L("  0  feito (com --smoke-test: a janela da lista abriu; com --tour: cada passo foi visto)\n"
         "  1  o banco de dados ou o módulo não puderam ser abertos, a janela não abriu, ou um passo do passeio não "
         "veio",
         "  0  hecho (con --smoke-test: la ventana de la lista se abrió; con --tour: se vio cada paso)\n"
         "  1  la base de datos o el módulo no se pudieron abrir, la ventana no se abrió, o un paso del recorrido no "
         "llegó",
         "  0  done (with --smoke-test: the list window opened; with --tour: every step was seen)\n"
         "  1  the database or the module could not be opened, the window did not open, or a step of "
         "the tour did not come")},
      {L("Veja também", "Vea también", "See also"), QStringLiteral("  prodimport(1)")},
  };
  // The titles come from the same language number as the text, so a Spanish page gets Spanish
  // headings. They are stored in the document because the printers receive the document, not the
  // language number.
  doc.headings = pi::program::manHeadings(language);
  return doc;
}

}  // namespace erphost
