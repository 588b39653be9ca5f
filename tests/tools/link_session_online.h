#pragma once
#include "link_session.h"

// The "online" subcommand of link_session:
//
//   link_session --port DEV --type N [--home DIR] online --out DIR
//                --readings N [--interval MS]
//
// connects (the recorder's files go to DIR), then runs the online
// measurement of the recorder's type as the chart frame runs it, without a
// window: N readings MS milliseconds apart (default 200), each printed as
// "Reading k:" and the raw values, then the run's end. The run's files
// ("0" + the recorder's name, .DAD and the two data sets) lie in DIR.
// Exit 0 when all readings were taken, 1 with the error on stderr.
int RunOnlineCommand(const TLinkSessionOptions& AOptions);
