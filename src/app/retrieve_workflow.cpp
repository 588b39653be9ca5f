/*
 * Carries out one data retrieval from a connected recorder, from the questions beforehand to the
 * results afterwards. RetrieveRecorderData checks path and connection, asks at most one question,
 * depending on the identification state and the user's settings, and then runs the retrieval. A
 * run that brought bytes goes on to ShowRetrievalResults, which updates the shared Files fields
 * first and opens reports last. Windows, messages and recorder access go through the context's
 * Seams, while the box texts are built by separate functions without side effects.
 */
#include "app/retrieve_workflow.h"

#include <QFileInfo>

#include "app/file_group_copy.h"
#include "foundation/current_logger.h"
#include "foundation/message_box.h"
#include "foundation/veltara_utils.h"

// The order of the tests decides the text: a recorder already retrieved gets the first one even
// when MeasBytesUsed is 0. RetrieveRecorderData gets past the first test only with a user-defined
// retrieval.
QString RetrieveAgainFirstLine(const TIdentificationState& AId)
{
    if (AId.DataAlreadyRetrieved || AId.DataRetrieved)
        return QStringLiteral("Data is already retrieved");
    if (AId.MeasBytesUsed == 0)
        return QStringLiteral("There is no data to load");
    return QStringLiteral("Data retrieval according to user definition");
}

TWorkflowMessage RetrieveAgainQuestion(const QString& AFirstLine, const QString& ACountText, bool ADatFileExists)
{
    const QString note =
        ADatFileExists ? QStringLiteral("Note that previous data-file will be renamed/numbered and saved") : QString();
    return {QStringLiteral("Retrieve Data"),
            AFirstLine + QStringLiteral("\rDo you want to retrieve data according to\ruser settings, i.e. ") +
                ACountText + QStringLiteral(" data.\r") + note,
            MB_OKCANCEL | MB_ICONQUESTION};
}

TWorkflowMessage NotConvertedMessage(const TRetrievalRun& ARun, const QString& ADataFileName)
{
    // The file named is the data file with its extension replaced by .DAD. The sentence is left
    // open after it, because the ending depends on whether the register images were written.
    QString text = QStringLiteral("The data was retrieved, but it could not be converted:\r") + ARun.ConversionError +
                   QStringLiteral("\rThe retrieved data is kept in ") + ChangeFileExt(ADataFileName, QStringLiteral(".DAD"));
    if (ARun.ImagesNotWritten)
        text += QStringLiteral(".\rConnect to the recorder again first, so that its register images are written;"
                               " then it can be converted again.");
    else
        text += QStringLiteral(" and can be converted again.");
    return {QStringLiteral("Retrieve Data"), text, MB_OK | MB_ICONWARNING};
}

// Recent list, settings file and file group copy are done for every retrieval with bytes, also
// when the conversion failed or no reports are wanted. Only the part after the AShowReports test
// is optional.
void ShowRetrievalResults(TRecorderWorkflowContext& C, bool AShowReports, const TRetrievalRun& ARun)
{
    TRecorderWorkflowSeams& S = C.Seams;
    TWorkflowFiles& F = C.Files;
    const bool converted = ARun.ConversionError.isEmpty();
    if (!converted)
        S.MessageBox(NotConvertedMessage(ARun, F.DataFileName));
    S.ShowRecentItems(UpdateRecentList(F.RecentMeasurements, F.DataFileName, false,
                                       QString::fromLatin1(RecentMeasurementsPrefix)));
    S.WriteRecIniFile();

    // The folder and group names are stored before the copy's Ok is tested, so after a failed copy
    // too they come from this retrieval and not from an earlier one.
    const TFileGroupCopyResult copy = CopyFileGroupToConversionFolder(F.DataPath, F.DataFileName);
    F.ConvDataPath = copy.ConvDataPath;
    F.FileGroupName = copy.FileGroupName;
    F.FileGroupTarget = copy.FileGroupTarget;
    F.FileGroupCopied = false;
    if (!copy.Ok)
        S.MessageBox({QStringLiteral("File Error"), copy.Error, MB_ICONERROR | MB_OK});

    if (!AShowReports)
        return;
    // Not converted: the box said so once; the conversion's files are not
    // there to show.
    const QString report = ChangeFileExt(F.DataFileName, QStringLiteral(".MIT"));
    // Without a conversion only an existing .MIT is loaded. The return also skips .CIT, .GPS, .POS
    // and the chart.
    if (!converted) {
        if (QFileInfo(report).isFile())
            S.LoadTableText(report);
        return;
    }
    S.LoadTableText(report);
    S.LoadTableText(ChangeFileExt(F.DataFileName, QStringLiteral(".CIT")));
    if (CurrentLogger().TypeNr() == TavikGPSNr) {
        S.LoadTableText(ChangeFileExt(F.DataFileName, QStringLiteral(".GPS")));
        S.LoadTableText(ChangeFileExt(F.DataFileName, QStringLiteral(".POS")));
    }
    if (F.AfterDRView)
        S.ViewData(F.DataFileName, 1);
}

// True after a retrieval with bytes, and also when the user answers No to fetching older data.
// Cancel, a missing connection, a failed path test or a run without bytes give false.
bool RetrieveRecorderData(TRecorderWorkflowContext& C, std::optional<bool> AArg)
{
    TRecorderWorkflowSeams& S = C.Seams;
    TWorkflowFiles& F = C.Files;

    if (!S.TestPath(F.TypePath))
        return false;
    // A snapshot from before the retrieval; the questions below rely on it. The connection is read
    // anew after the run.
    TIdentificationState id = S.Identification();
    if (!id.RecorderConnected) {
        S.MessageBox({QStringLiteral("Retrieve Data"),
                      QStringLiteral("The recorder is not on-line!\rStart by connecting to the recorder"),
                      MB_ICONINFORMATION | MB_OK});
        return false;
    }
    S.LogEvent(QStringLiteral("Retrieving data from recorder (") + CurrentLogger().RecorderName + QLatin1Char(')'));

    const bool userDefined = S.UserDefinedRetrieval();
    // Cleared once the question about older data was put, so that the user does not get a second
    // question for the same retrieval.
    bool askAgain = true;
    if (!userDefined && id.MeasurementsTaken <= 0) {
        askAgain = false;
        const int answer = S.MessageBox(
            {QStringLiteral("Retrieve Data"),
             QStringLiteral("There are no measurements to retrieve\rDo you want to retrieve older data?"),
             MB_YESNOCANCEL | MB_ICONQUESTION});
        if (answer == IDCANCEL) {
            S.LogEvent(QString::fromLatin1(NoMeasurementsLogLine));
            return false;
        }
        if (answer == IDNO) {
            // Nothing to fetch is not a failure: a wizard goes on.
            S.LogEvent(QString::fromLatin1(NoMeasurementsLogLine));
            return true;
        }
        // Yes leads to the options dialog first. Only when that is accepted does control reach the
        // retrieval below.
        if (answer == IDYES && !S.ShowRetrieveDataOptions()) {
            S.LogEvent(QString::fromLatin1(NoMeasurementsLogLine));
            return false;
        }
    }

    if (askAgain && (id.DataAlreadyRetrieved || id.DataRetrieved || userDefined)) {
        QString countText;
        if (userDefined) {
            // A byte count of 0 or less is replaced by 100 and stored, so the question shows the
            // same number that the setting now holds.
            if (S.UserByteCount() <= 0)
                S.SetUserByteCount(100);
            countText = QString::number(S.UserByteCount());
        } else {
            countText = S.MeasurementCountText();
        }
        const bool datExists = QFileInfo(ChangeFileExt(F.DataFileName, QStringLiteral(".DAT"))).isFile();
        const int answer = S.MessageBox(RetrieveAgainQuestion(RetrieveAgainFirstLine(id), countText, datExists));
        if (answer != IDOK) {
            S.LogEvent(QString::fromLatin1(RetrievalCanceledLogLine));
            return false;
        }
        // Reached only after OK, so a canceled question causes no rebuild.
        if (!id.MeasurementsInRecorder)
            S.RebuildMidFromRid();
    }

    // Communication errors are shown only during the retrieval and its results. No return stands
    // between this call and the one that turns them off; an early return added here would leave
    // them on.
    S.SetShowComErrors(true);
    bool result = false;
    // Bytes alone decide success: data that arrived but could not be converted still gives true.
    // Without AArg the reports are shown, with AArg false they are not.
    if (const TRetrievalRun run = S.RunDataRetrieval(true, false); run.Bytes > 0) {
        ShowRetrievalResults(C, !AArg.has_value() || *AArg, run);
        result = true;
    } else if (!S.Identification().RecorderConnected) {
        S.EnableNewTypeAndOpen(true);
    }
    S.SetShowComErrors(false);
    return result;
}
