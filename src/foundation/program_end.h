#pragma once

// The program ends with nobody left to answer: by a signal (TERM, HUP, INT)
// or at a desktop session's end that lets nothing be asked. From then on a
// box or dialog that closes was closed by that end, not answered: its
// caller remembers, starts and sends nothing because of it (a "Remember
// this setting" stays unticked, a "No" that would open the port opens
// nothing, a send behind a progress box is cancelled).
//
// Set once the end has begun; never cleared while the program runs. Any
// thread may ask.
void SetProgramEndUnderWay();
bool ProgramEndUnderWay();
