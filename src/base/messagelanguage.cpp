/*
 * Keeps the language in one atomic shared by all threads; any number but 2 or 3 selects
 * Portuguese.
 */
#include "base/messagelanguage.h"

#include <atomic>

namespace pi {

namespace {
std::atomic<int> active{1};
}

void setMessageLanguage(int language) { active = language == 2 || language == 3 ? language : 1; }

int messageLanguage() { return active; }

QString said(const char* pt, const char* es, const char* en) {
  const int l = active;
  return QString::fromUtf8(l == 2 ? es : l == 3 ? en : pt);
}

}  // namespace pi
