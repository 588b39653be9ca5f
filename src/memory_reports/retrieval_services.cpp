/*
 * Fills the hooks of the link's retrieval sequence with the conversion and report functions. Each
 * hook that writes a file gathers its failures in a list and hands the first one back as text,
 * with false as its result.
 */
#include "memory_reports/retrieval_services.h"

#include <QDir>
#include <QFileInfo>

#include "decoders/record_decoders.h"
#include "decoders/retrieval_conversion.h"
#include "foundation/global_variables.h"
#include "foundation/register_image.h"
#include "link/data_retrieval.h"
#include "memory_reports/group_report_services.h"
#include "memory_reports/measurement_report.h"
#include "memory_reports/report_lines.h"

namespace {

QString WithExtension(const QString& AFileName, const QString& AExtension)
{
    // Only the last extension is replaced: "a.b.dat" becomes "a.b.MIT" in the same folder.
    const QFileInfo info(AFileName);
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + AExtension);
}

// The first of AFailures, for the one file a service writes.
bool Written(bool AWritten, const QStringList& AFailures, QString& AFailure)
{
    // An empty list gives an empty text; on success AFailure is left as it was.
    if (!AWritten)
        AFailure = AFailures.value(0);
    return AWritten;
}

// The measurement's image is the recorder's as it was read at this connection.
bool CreateMidFromRid(const QString& AMidFileName, QString& AFailure)
{
    // The image in memory is set before the file is written, so it holds the copy even when
    // writing fails.
    MIDImage() = RIDImage();
    QStringList failures;
    const TRegisterImage& image = RIDImage();
    return Written(WriteReportBytes(AMidFileName,
                                    QByteArray(reinterpret_cast<const char*>(image.Data()), image.Size()), &failures),
                   failures, AFailure);
}

}  // namespace

void InstallRetrievalServices()
{
    InstallRecordDecoders();
    TRetrievalServices& s = RetrievalServices();
    s.Convert = &ConvertRetrievedDump;
    s.WriteConversionReport = &WriteRetrievedConversionReport;
    s.WriteMITFile = [](const QString& ADataFileName, QString& AFailure) {
        QStringList failures;
        return Written(WriteMITFile(WithExtension(ADataFileName, QStringLiteral("MIT")), &failures), failures, AFailure);
    };
    s.CreateMidFile = &CreateMidFromRid;
    InstallGroupServices();
}
