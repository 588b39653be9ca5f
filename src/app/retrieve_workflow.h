#pragma once
#include <optional>

#include "app/connect_workflow.h"

// Recorder > Retrieve Data: AArg std::nullopt from a wizard, else whether
// the reports and the chart are shown afterwards (the menu passes true).
// True means the wizard goes on.
bool RetrieveRecorderData(TRecorderWorkflowContext& AContext, std::optional<bool> AArg);

// The steps after a retrieval that brought bytes (also the automatic one of
// a connect): the measurement first in the recent list, the recorder's
// settings file written, the file group copied into the sequence's
// conversion folder, and with AShowReports the .MIT and .CIT reports (type
// 6: also .GPS and .POS) and, when After DR View is set, the chart of the
// .DAT. A copy that fails is a message; the retrieved files stay as they are
// and the reports are still shown. Data that could not be converted is
// told in one box (NotConvertedMessage); the files of the conversion are
// then not shown, and the .MIT only when it is there.
void ShowRetrievalResults(TRecorderWorkflowContext& AContext, bool AShowReports, const TRetrievalRun& ARun);

// The box of data retrieved but not converted: why, where the retrieved
// data is kept, and what it takes to convert it again.
TWorkflowMessage NotConvertedMessage(const TRetrievalRun& ARun, const QString& ADataFileName);

// The question before retrieving again (OK/Cancel): the first line, the
// count text and the note about the earlier data file.
TWorkflowMessage RetrieveAgainQuestion(const QString& AFirstLine, const QString& ACountText, bool ADatFileExists);

// The first line of that question.
QString RetrieveAgainFirstLine(const TIdentificationState& AIdentification);

inline constexpr const char* NoMeasurementsLogLine = "No measurements to retrieve";
inline constexpr const char* RetrievalCanceledLogLine = "Data retrieval canceled by user";
