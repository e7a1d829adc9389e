#pragma once

namespace pi::cli {

// What a run of prodimport ended with; scripts branch on these.
enum ExitCode : int {
  ExitDone = 0,
  ExitFailure = 1,       // any other failure (the reading's own failures included)
  ExitUsage = 2,         // the command line is wrong; nothing was done
  ExitInconsistent = 3,  // a file was rejected for inconsistencies; the list is on stdout
  ExitRefused = 4,       // a rule or precondition refused the operation; nothing changed
  ExitBusy = 75,         // the database was busy past the configured wait; nothing changed, try again
                         // (EX_TEMPFAIL of sysexits.h)
};

}  // namespace pi::cli
