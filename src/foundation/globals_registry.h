#pragma once

// The program's named globals (CurrentLogger, RIDImage, GlobalDelay,
// LastComError, the unit settings ...) live in one owner object per unit.
// Each owner registers a reset routine here, so a test can put every global
// of a subsystem (or of the whole program) back to its start values.
//
//   static TFooState& fooState() { static TFooState s; return s; }
//   static const GlobalsRegistrar fooReset("foundation", [] { fooState() = TFooState(); });

using GlobalResetFn = void (*)();

struct GlobalsRegistrar {
    GlobalsRegistrar(const char* subsystem, GlobalResetFn reset);
};

// Resets the globals of one subsystem ("foundation", "link", ...), or of all
// subsystems when subsystem is null. Runs the reset routines in registration order.
void ResetGlobals(const char* subsystem = nullptr);
