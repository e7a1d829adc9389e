#include "server/debuglog.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace pi::server {

namespace {

void toDebugLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return;
  }
  static const QString path = qEnvironmentVariable("PRODIMPORT_DEBUG_LOG");
  if (path.isEmpty()) return;
  QFile log(path);
  if (!log.open(QIODevice::Append | QIODevice::Text)) return;
  const QString category = context.category ? QString::fromLatin1(context.category) : QString();
  log.write((QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + category +
             QStringLiteral(": ") + text + QLatin1Char('\n'))
                .toUtf8());
}

}  // namespace

void routeQtDiagnostics() { qInstallMessageHandler(toDebugLog); }

}  // namespace pi::server
