#pragma once
#include <QString>

// The conversion step of a retrieval: the dump just read from the recorder
// is converted with the offsets and estimations the user chose for the next
// retrieval, by the GPS converter or the conversion engine as the recorder
// needs (ConverterForCurrentRecorder), and its conversion report (.CIT) is
// written with the out-of-range counts of that conversion. The retrieval
// sequence reaches them through the services InstallRetrievalServices fills.
// ResetGlobals("decoders") clears the kept counts.

// Converts the dump of ADataFileName (its ".DAD"). False when the conversion
// stopped; AError then holds the first error it reported.
bool ConvertRetrievedDump(const QString& ADataFileName, QString& AError);

// The conversion report of the last ConvertRetrievedDump; AFailure names
// the file and the reason when it cannot be written.
bool WriteRetrievedConversionReport(const QString& ADataFileName, QString& AFailure);
