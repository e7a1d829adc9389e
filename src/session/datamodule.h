#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/dataset/database.h"
#include "session/settings.h"

namespace pi {

// The module's one non-visual container: the connection every query runs on, the language
// dispatcher's start language and the grid texts' translation.
class TDataModule_Library : public QObject {
  Q_OBJECT
 public:
  // `hostExecutableDir` is where the grid translation file is looked for.
  explicit TDataModule_Library(const ModuleSettings& settings, const QString& hostExecutableDir,
                               QObject* parent = nullptr);
  ~TDataModule_Library() override;

  Database* Database1;

  // Reads the *BDE* rows the host left in the session table, deletes them and returns
  // the parameter text ("NAME=VALUE" lines, each ended by CR LF).
  QString SincronizaParametrosSessao();
  // Prepares a connection the module opened by itself: role, national settings, company.
  void Database1AfterConnect(Database& sender);
  void SetEmpresa(double codigoEmpresa);
  void DataModuleCreate();

  // The default parameter list: in force until the host's parameters replace it.
  static QStringList defaultParams(const ModuleSettings& settings);
  // Grid translation texts loaded by DataModuleCreate (language index 1 of the file).
  const QHash<QString, QString>& gridTexts() const { return gridTexts_; }
  bool gridLocalizerActive() const { return gridLocalizerActive_; }

 private:
  ModuleSettings settings_;
  QString hostDir_;
  QHash<QString, QString> gridTexts_;
  bool gridLocalizerActive_ = false;
};

extern TDataModule_Library* DataModule_Library;

}  // namespace pi
