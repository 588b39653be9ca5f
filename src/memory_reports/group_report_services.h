#pragma once

// The recorder-group steps of the recorder roads: the group block of the
// .RIT and .MIT reports (the group member of a radio recorder), and the
// .DAB copy of a retrieval into the group folder. InstallRetrievalServices
// installs them.
void InstallGroupServices();
