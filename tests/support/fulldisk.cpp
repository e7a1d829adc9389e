/*
 * Makes writes run out of room in one of two ways, and the constructor's mount attempt decides
 * which: if it succeeds, fill() does the work and the limit calls do nothing, otherwise the
 * reverse.
 */
#include "support/fulldisk.h"

#include <QFile>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

namespace pi::test {

FullFolder::FullFolder() {
  const QByteArray where = QFile::encodeName(dir_.path());
  // 256 KiB of tmpfs; fill() takes what is left.
  if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=256k") != 0) return;
  mounted_ = true;
}

void FullFolder::fill() const {
  if (!mounted_) return;
  QFile filler(dir_.filePath(QStringLiteral(".filler")));
  if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    const QByteArray page(4096, 'x');
    while (filler.write(page) == page.size()) {
    }
    filler.close();
    filler.resize(filler.size() - kRoom);
  }
}

FullFolder::~FullFolder() {
  // Runs before `dir_` deletes the folder; MNT_DETACH works even with files still open.
  if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

void FullFolder::limitHere() const {
  if (mounted_) return;
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim{};
  ::getrlimit(RLIMIT_FSIZE, &lim);
  // Only the soft limit is lowered, so unlimitHere() can raise it again without privileges.
  lim.rlim_cur = kRoom;
  ::setrlimit(RLIMIT_FSIZE, &lim);
}

void FullFolder::unlimitHere() const {
  if (mounted_) return;
  rlimit lim{};
  ::getrlimit(RLIMIT_FSIZE, &lim);
  lim.rlim_cur = lim.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &lim);
}

}  // namespace pi::test
