#pragma once
#include "recorder_workflows/sleep_mode.h"

class TRegisterImage;

// The sleep sequence of the oldest generation (type 0 with the old
// identity): the image read back and compared before the sleep command.
// It shows its lines in a window of its own ("Sleep Mode", TSMForm).
TSleepWindowHooks& OldSleepWindowHooks();

// The sleep image's own registers: connection state 1 (asleep, nothing to
// retrieve), run status, options and counters cleared, and the old
// generation's fixed registers 59-65.
void PrepareOldSleepImage(TRegisterImage& AImage);

// The sequence on AImage (ParameterImage): identity, the sleep image with
// the PC time and the battery estimate, RAM cleared (13), image written (8),
// PC clock (22), image read back (6) and compared, sleep (28). True when the
// recorder now sleeps; the link is then closed.
bool ActivateSleepModeOld(TRegisterImage& AImage);
