#pragma once

// Opens /dev/null on each of the standard descriptors (input, output,
// error) the program was started without (as "orbanel 2>&-" from a script
// starts it). Left closed, the next file the program opens takes its
// number: the display's connection on descriptor 2 would get Qt's warnings
// written into it. Called first thing at the start of the program.
void OpenClosedStandardDescriptors();
