#pragma once

#include <QList>
#include <QString>

namespace pi::import {

// One problem found in a supplier file, cut to the widths of the inconsistency list.
struct Inconsistencia {
  qint64 idArquivo = 0;  // always 0: the file has no id while it is checked
  QString arquivo;       // file name without folder, at most 60 characters
  int linha = 0;         // 1-based line number
  QString posicao;       // column range or CSV field name, at most 10 characters
  QString conteudo;      // trimmed text found there, at most 30 characters
  QString erro;          // message, at most 500 characters

  friend bool operator==(const Inconsistencia&, const Inconsistencia&) = default;
};

// The inconsistency list of the detail window (Q_Inconsistencia): rows in the order they
// were added, and the flag a reading tests after its content pass.
class InconsistencyList {
 public:
  static constexpr int kArquivoWidth = 60;
  static constexpr int kPosicaoWidth = 10;
  static constexpr int kConteudoWidth = 30;
  static constexpr int kErroWidth = 500;
  // Problems listed at most: a file whose every line is wrong needs no list longer than a
  // person reads, and its reading must not take the workstation's memory.
  static constexpr int kLimite = 10000;

  // Appends a row, each text cut to its column's width, and sets gerouInconsistencia. The
  // kLimite-th problem is followed by a row saying the checks stopped there; later ones
  // are not listed.
  void RegistraInconsistencia(qint64 idArquivo, int linha, const QString& arquivo, const QString& posicao,
                              const QString& conteudo, const QString& erro);
  // Whether the limit was reached: a reading stops checking further lines.
  bool cheia() const { return rows_.size() > kLimite; }
  // Empties the list; the flag is left as it is.
  void clear() { rows_.clear(); }
  bool gerouInconsistencia() const { return gerou_; }
  void setGerouInconsistencia(bool value) { gerou_ = value; }

  const QList<Inconsistencia>& rows() const { return rows_; }
  qsizetype size() const { return rows_.size(); }
  bool isEmpty() const { return rows_.isEmpty(); }

 private:
  QList<Inconsistencia> rows_;
  bool gerou_ = false;
};

}  // namespace pi::import
