#pragma once
#include <functional>

#include "foundation/logger_type.h"
#include "link/link_owner.h"

// The shared state of a live measurement of the connected recorder: which
// types measure online and how, and the two flags of the stationary compass
// recorder. A run holds the link (TLinkJob::OnlineRun, link/link_owner.h)
// from its start to its end, which keeps a second start and every other use
// of the link away. The online-active flag itself is the data
// set's OnlineMeasurementActive(); the chart's rescaling period is
// OnlineRescalePeriod(). ResetGlobals("online") restores the start values.

// Types that offer online measurement.
bool OnlineTypes(TLoggerType AType);
// Types that need command 9 (image to RAM) and command 12 (PC mode) first.
bool OnlineSetupTypes(TLoggerType AType);
// Types with a pressure sensor, as the online set-up reads them.
bool PressureTypes(TLoggerType AType);

// The stationary tilt or compass recorder runs the tilt frame (true) or the
// compass heading frame (false).
bool& OnlineTiltMode();
// The stationary compass was prepared for horizontal mounting.
bool& CompassHorizontal();

// How long the continuous heart measurement waits for the recorder's
// count: 22000 ms, the time its firmware needs (tests shorten it).
int& ContinuousHeartWaitMs();

// The kinds whose data set files are written row by row while they run:
// types 5, 27, 35, 42, and 39 in tilt mode.
bool IsStreamingOnlineType(TLoggerType AType, bool ATiltMode);

// An online run or an online tool (a test controller) takes the link as
// AJob; while it holds it the port's line errors (overrun, input overflow)
// are shown (ShowComErrors). False when another job holds the link.
bool TakeOnlineLink(TLinkJob AJob = TLinkJob::OnlineRun);
// AJob gives the link back and the line errors go unshown again; nothing
// when AJob does not hold it.
void FreeOnlineLink(TLinkJob AJob = TLinkJob::OnlineRun);
