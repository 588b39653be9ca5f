#pragma once

class QWidget;

// Lets the user pick a heart filter file (*.FLT) from the "Filters" folder
// and puts it into the import slot (row 12). True when a file was read and
// applied; a file that cannot be used is reported in an error box and the
// previous import stays in use.
bool ImportHeartFilter(QWidget* AParent = nullptr);
