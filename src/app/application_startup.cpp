/*
 * Runs the engine part of the start-up in one pass and keeps its outcome for later readers. A
 * failed machine or catalogue check returns early with Error set, before the application type,
 * registry path or current recorder is touched; a path that could not be registered or a refused
 * filter row is reported without stopping the run. Version, build kind and title go into the
 * returned result and also into one shared state object, which the accessors read, so they give
 * empty texts and false until a start-up has succeeded.
 */
#include "app/application_startup.h"

#include "app/program_services.h"

#include <bit>
#include <cstdio>

#include "app/application_version.h"
#include "foundation/application_constants.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/format_helpers.h"
#include "foundation/heart_filter.h"
#include "foundation/globals_registry.h"
#include "foundation/global_variables.h"
#include "foundation/veltara_utils.h"
#include "foundation/windows_utils.h"
#include "memory_reports/retrieval_services.h"

namespace {
struct TStartupState {
    QString ApplicationVersion;
    bool IsLtsBuild = false;
    QString Title;
};
// The state is built at the first call, so it can be used during static initialization, whatever
// the order of the source files.
TStartupState& startupState()
{
    static TStartupState s;
    return s;
}
// Assigns defaults to the same object rather than replacing it: references handed out by the
// accessors stay valid but then read empty text.
const GlobalsRegistrar startupReset("app", [] { startupState() = TStartupState(); });
}  // namespace

const QString& ApplicationVersion() { return startupState().ApplicationVersion; }
bool IsLtsBuild() { return startupState().IsLtsBuild; }
const QString& ApplicationTitleText() { return startupState().Title; }

bool IsLittleEndianMachine()
{
    return std::endian::native == std::endian::little;
}

QString HeartFilterTableRefusalText(const QStringList& ARefused)
{
    // With 12 refused rows the text lists ten and ends the list with "... and 2 more"; with
    // exactly ten there is no such line.
    constexpr int shown = 10;
    QString text = QStringLiteral("Some rows of the heart filter table file were not used:");
    for (const QString& line : ARefused.mid(0, shown))
        text += QLatin1Char('\r') + line;
    if (ARefused.size() > shown)
        text += QStringLiteral("\r... and %1 more (see the event log)").arg(ARefused.size() - shown);
    text += QStringLiteral("\rThe filters of these rows cannot be programmed until the file is corrected.");
    return text;
}

void SetDefaultPressureUnit(TApplicationType applicationType)
{
    switch (applicationType) {
    case atMarivox:
    case atGastrel:
    case atOrbanel:
    case atKestrova:
        PressureUnits().FType = eBar;
        break;
    default:
        break;
    }
}

TStartupResult ApplicationStartup(const RArrayOfLoggerType& validTypes, TApplicationType applicationType,
                                  const TBuildVersion& build)
{
    TStartupResult result;
    if (!IsLittleEndianMachine()) {
        result.Error = QStringLiteral("Unsupported machine architecture, Big-Endian");
        return result;
    }
    // The catalogue check reports by throwing; the exception text becomes the Error the caller
    // shows, with Ok still false.
    try {
        CheckMaxIndSizes();
    } catch (const std::exception& e) {
        result.Error = QString::fromLocal8Bit(e.what());
        return result;
    }

    SetDefaultPressureUnit(applicationType);
    // Publishing the path is a courtesy to sibling programs; a failure must
    // not stop us, but is told as the other settings writes are: in the
    // event log and on standard error.
    QString pathNotKept;
    // A failure that comes without a reason text is passed over silently, as there would be
    // nothing to log.
    if (!TWindowsUtils::AddApplicationPathToRegistry(applicationType, &pathNotKept) && !pathNotKept.isEmpty()) {
        EventLog::RegisterEvent(pathNotKept);
        std::fprintf(stderr, "%s\n", pathNotKept.toLocal8Bit().constData());
    }
    SetApplicationType(applicationType);
    // This application's names, bytes per measurement and consumption figures.
    ApplyApplicationTypeConstants(applicationType);
    CreateCurrentLogger(validTypes);
    // The record decoders and the steps of a retrieval above the link
    // (conversion, reports).
    InstallRetrievalServices();
    InstallProgramServices();
    // The default of the heart filter import slot, and the filter bytes of
    // the built-in rows from the table file of the program folder.
    InitFormatHelpers();
    const THeartFilterTableLoad filters = LoadInstalledHeartFilterTable();
    for (const QString& refused : filters.Refused)
        EventLog::RegisterEvent(refused);
    // The caller gets the full list; the shortening to ten lines happens only in
    // HeartFilterTableRefusalText.
    result.HeartFilterTableRefusals = filters.Refused;

    TExeVersionData data;
    data.ProductName = ApplicationName(applicationType);
    data.CompanyName = QStringLiteral("Veltara");
    data.FileVersion = build.FileVersion;
    data.ProductVersion = build.FileVersion;
    data.SpecialBuild = build.SpecialBuild;
    SetExeVersionData(data);

    result.IsLtsBuild = build.SpecialBuild == QLatin1String("LTS");
    result.ApplicationVersion = FormatApplicationVersion(build.Major, build.Minor, result.IsLtsBuild, build.FileVersion);
    result.Title = ApplicationTitle(ApplicationName(applicationType), result.ApplicationVersion);
    result.AboutText = (result.IsLtsBuild ? QStringLiteral("LTS ") : QStringLiteral("Version ")) + result.ApplicationVersion;
    startupState().ApplicationVersion = result.ApplicationVersion;
    startupState().IsLtsBuild = result.IsLtsBuild;
    startupState().Title = result.Title;
    result.Ok = true;
    return result;
}
