#pragma once
#include "link_session.h"

// The "sleep" subcommand of link_session:
//
//   link_session --port DEV --type N [--home DIR] sleep --out DIR
//                [--state 1|2|3] [--clock-test] [--clear-sequence]
//
// connects (the recorder's files go to DIR), then runs the sleep sequence
// with the given state (default 2, data retrieved), printing its lines and
// its boxes as "caption: text". Exit 0 when the recorder sleeps, 1 with the
// error on stderr, 2 on bad arguments.
int RunSleepCommand(const TLinkSessionOptions& AOptions);
