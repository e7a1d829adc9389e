#pragma once

// A place where writing fails as on a full disk: a tiny tmpfs mounted for the test and filled
// up, or, where the test may not mount one, a plain temporary folder and a file size limit
// (RLIMIT_FSIZE: a write past it fails with EFBIG) applied to the process that writes.

#include <QString>
#include <QTemporaryDir>

namespace pi::test {

class FullFolder {
 public:
  FullFolder();
  ~FullFolder();
  FullFolder(const FullFolder&) = delete;
  FullFolder& operator=(const FullFolder&) = delete;

  QString path() const { return dir_.path(); }
  QString filePath(const QString& name) const { return dir_.filePath(name); }
  // Whether the folder is a full filesystem of its own; otherwise the writer needs the limit.
  bool mounted() const { return mounted_; }

  // Fills the mounted filesystem but for kRoom bytes (files put there first keep their place).
  void fill() const;
  // Room left for a file: writes beyond this many bytes fail.
  static constexpr long kRoom = 4096;
  // Limits file sizes in this process (SIGXFSZ ignored, so the write fails instead of the
  // process); for a child, call it from QProcess::setChildProcessModifier. No-op when mounted.
  void limitHere() const;
  // Lifts the limit limitHere() set in this process.
  void unlimitHere() const;

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
};

}  // namespace pi::test
