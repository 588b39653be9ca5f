#pragma once
#include <QString>

// The line error counters of the PC's serial driver for the simulator's
// terminal. A UART driver counts the overruns and input-buffer overflows
// of its line and reports them to the port's owner (TIOCGICOUNT); a
// pseudo-terminal counts none. For a terminal registered here the process
// answers that request as a UART driver would, with the counts the
// simulated recorder caused (its Overrun and InputOverflow faults).

// From start() to stop() of a simulator: its terminal's counters, at zero.
void RegisterSimulatedLine(const QString& ASlavePath);
void UnregisterSimulatedLine(const QString& ASlavePath);
// One line error on the terminal: an overrun, else an input overflow.
void CountSimulatedLineError(const QString& ASlavePath, bool AOverrun);
