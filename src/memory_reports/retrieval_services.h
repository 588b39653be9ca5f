#pragma once

// Installs the engine's steps of a retrieval into the link's retrieval
// sequence (link/data_retrieval.h): the conversion of the dump with the
// record decoders and its conversion report (.CIT), both from
// decoders/retrieval_conversion.h, the measurement information report
// (.MIT) and the creation of a missing .MID. Whoever runs a retrieval (the
// program at start-up, the command-line tools) calls it once before;
// calling it again changes nothing. The main window adds its own steps
// (AfterConversion, AfterRetrieval) afterwards.
void InstallRetrievalServices();
