#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

#include "data/logger_group.h"
#include "foundation/general_type.h"

// Handing a group (or a data file) to a sibling application of the maker.
// A running sibling listens on a local socket of its own that only this
// user can reach (in the user's runtime folder); a group travels there as
// one message: the number 51 and the length of the group file's path (two
// little-endian 32-bit numbers), then the path in UTF-8. The sibling
// answers with one byte when it has taken it. A sibling that does not run
// is started only from the executable path the user's settings hold for it
// (settings "Veltara"/<application>, key "Directory"), with no arguments.

// Results of SendGroupToApplication.
enum TGroupSendResult {
    gsOK = 0,             // sent, or handed to the Trendsift window
    gsNoGroup = 1,
    gsInvalidPath = 2,    // the sibling's executable path is missing or no executable
    gsLaunchFailed = 3,
    gsNoConnection = 4,   // the sibling's socket was not found
    gsNoAnswer = 5,       // the message was not answered in time
};
// The message shown for a result.
QString SendResultMessage(int AResult);

// A message to a sibling: AId and the length of APayload (two
// little-endian 32-bit numbers), then APayload.
QByteArray SiblingMessage(uint32_t AId, const QByteArray& APayload);

constexpr uint32_t GroupMessageId = 51;
// The message of a group file path.
QByteArray GroupMessage(const QString& APath);

// A local socket of the maker's programs: AName in the user's runtime
// folder (the temporary folder when there is none), after "veltara-".
QString UserLocalServerName(const QString& AName);
// The local socket a sibling listens on.
QString SiblingServerName(TApplicationType AAppType);
// The executable the user's settings give for a sibling (empty when none).
QString SiblingExecutablePath(TApplicationType AAppType);
// A path that may be started: an existing executable file.
bool IsStartableExecutable(const QString& APath);

// Waits of the hand-over (the sibling's answer, the look-ups after a start).
struct TGroupSendTiming {
    int AnswerMs = 2000;
    int RetryWaitMs = 100;
    int Retries = 2;
};
TGroupSendTiming& GroupSendTiming();

// Sends the group's file path to a sibling, starting it when it does not
// run. Trendsift gets the path through its own window (installed by the
// viewer; without it the result is gsNoConnection).
int SendGroupToApplication(TLoggerGroup* AGroup, TApplicationType AAppType);
using TTrendsiftHandOver = std::function<void(const QString& APath)>;
void SetTrendsiftHandOver(TTrendsiftHandOver AHandOver);

// Trendsift's executable as the user's settings give it, and whether it
// is one: an existing executable file named "Trendsift" (".exe" allowed),
// without regard to case.
QString TrendsiftExecutablePath();
void SetTrendsiftExecutablePath(const QString& APath);
bool IsTrendsiftExecutable(const QString& APath);
// Hands a file to Trendsift: through its socket when it runs, else by
// starting AExecutable with the file as its one argument, in the
// executable's folder. False when neither worked.
bool HandFileToTrendsift(const QString& AExecutable, const QString& APath);

// Hands the open group to Orvik as soon as one of its radio recorders
// (types 20, 22, 23) has been started; the result is not shown.
class TRFLoggerAddedListener : public IGroupListener {
public:
    void OnGroupChanged(TLoggerGroup* pGroup, eGroupField pField) override;
    void OnLoggerChanged(rLogger* ALogger, eLoggerField AField) override;
};
IGroupListener* GetRFLoggerAddedListener();
