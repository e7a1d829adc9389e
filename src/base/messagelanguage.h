#pragma once

// The language of the messages the lower layers write themselves (a file that cannot be
// saved, a database that cannot be opened): 1 Portuguese, 2 Spanish, 3 English. Portuguese
// unless a front end chooses another, as the command line does from its --language.

#include <QString>

namespace pi {

void setMessageLanguage(int language);
int messageLanguage();

// The text in the message language; the arguments are UTF-8.
QString said(const char* pt, const char* es, const char* en);

}  // namespace pi
