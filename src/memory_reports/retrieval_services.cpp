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

namespace {

QString WithExtension(const QString& AFileName, const QString& AExtension)
{
    const QFileInfo info(AFileName);
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + AExtension);
}

// The measurement's image is the recorder's as it was read at this connection.
bool CreateMidFromRid(const QString& AMidFileName)
{
    MIDImage() = RIDImage();
    return RIDImage().WriteFile(AMidFileName);
}

}  // namespace

void InstallRetrievalServices()
{
    InstallRecordDecoders();
    TRetrievalServices& s = RetrievalServices();
    s.Convert = &ConvertRetrievedDump;
    s.WriteConversionReport = &WriteRetrievedConversionReport;
    s.WriteMITFile = [](const QString& ADataFileName) { return WriteMITFile(WithExtension(ADataFileName, QStringLiteral("MIT"))); };
    s.CreateMidFile = &CreateMidFromRid;
    InstallGroupServices();
}
