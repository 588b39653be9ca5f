#pragma once
#include "link_session.h"

// The "start" subcommand of link_session:
//
//   link_session --port DEV --type N [--home DIR] start --out DIR
//                [--start-in MINUTES] [--interval HH:MM:SS] [--no-compare]
//
// connects (the recorder's files go to DIR), then runs the new-sequence
// procedure with the default sequence of the type, starting MINUTES from
// now (default 5) with the single interval given (default that of the
// type), printing its lines and its boxes as "caption: text". Exit 0 when
// the recorder measures, 1 with the error on stderr, 2 on bad arguments.
int RunStartCommand(const TLinkSessionOptions& AOptions);
