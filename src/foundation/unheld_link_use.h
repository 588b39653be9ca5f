#pragma once
#include <QString>
#include <QStringList>

// Uses of the recorder link (a byte written, a port line changed, the port
// opened or closed, its baud changed) made while no job held the link. The
// link reports each one here; it never stops or delays the use itself.
//
// The program writes each to the event log at its Debug level. The test
// build keeps them as well, so that the test during which one happened fails
// naming it.

// Any thread.
void ReportUnheldLinkUse(const QString& AWhat);

// Keep the reports for TakeUnheldLinkUses (the test main turns this on).
void SetUnheldLinkUsesKept(bool AKept);
// The reports kept since the last call, oldest first; the record is empty
// afterwards.
QStringList TakeUnheldLinkUses();

// A hold for one job taken while another job held the link, the first not
// a step of the second (AWhat names both). Reported and kept as above.
void ReportNestedLinkHold(const QString& AWhat);
QStringList TakeNestedLinkHolds();
