#pragma once

// A command timed in a child process of its own: wall time, peak resident memory, exit code.
// A benchmark that uses it calls childMain() first thing in main() when argv[1] is kChild.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace pi::bench {

struct Run {
  double seconds = 0;
  double peakMb = 0;
  int exitCode = -1;
  QByteArray errors;
};

// The command is started by this benchmark run anew as a small go-between (`--child`): a
// process forked straight from the benchmark would count the benchmark's own memory in its
// peak, which survives fork and exec.
constexpr const char* kChild = "--child";

// The go-between: runs argv[3..] with stdout to /dev/null and stderr to argv[2], and writes
// "seconds peak_kb exit_code" to argv[1].
inline int childMain(int argc, char** argv) {
  if (argc < 4) return 2;
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* out = std::freopen("/dev/null", "w", stdout);
    FILE* e = std::freopen(argv[2], "w", stderr);
    (void)out;
    (void)e;
    execv(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  clock_gettime(CLOCK_MONOTONIC, &end);
  FILE* result = std::fopen(argv[1], "w");
  if (!result) return 2;
  std::fprintf(result, "%.6f %ld %d\n", double(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9,
               usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128);
  std::fclose(result);
  return 0;
}

inline Run runProcess(const QString& program, const QStringList& args, const QString& errFile) {
  const QString resultFile = errFile + QStringLiteral(".result");
  QStringList all{QLatin1String(kChild), resultFile, errFile, program};
  all << args;
  std::vector<QByteArray> storage;
  storage.push_back(QFile::encodeName(QCoreApplication::applicationFilePath()));
  for (const QString& a : all) storage.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  // What the parent has not written yet would be written again by the child.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Run r;
  QFile result(resultFile);
  if (result.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> parts = result.readAll().simplified().split(' ');
    if (parts.size() == 3) {
      r.seconds = parts[0].toDouble();
      r.peakMb = parts[1].toDouble() / 1024.0;
      r.exitCode = parts[2].toInt();
    }
  }
  QFile f(errFile);
  if (f.open(QIODevice::ReadOnly)) r.errors = f.readAll();
  return r;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace pi::bench
