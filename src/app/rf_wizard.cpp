/*
 * Provides the four steps of the RF-Wizard and a local socket server through which another program
 * can start it. The steps reach the window through the functions in RfWizardSteps and WizardSteps,
 * and an unbound function that a step depends on aborts it. A request passes from Serve to
 * RfWizardRequestHandler, which answers at once and only queues the run. RfWizardRunHandler then
 * starts the wizard from the event loop, after checking the recorder link again.
 */
#include "app/rf_wizard.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>

#include "link/link_owner.h"
#include "app/wizard_definitions.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/globals_registry.h"

namespace {

// Limits both the bytes a client may send without a line end and the part of a bad request that
// goes to the log.
constexpr int RequestMaxBytes = 64;
const QByteArray RequestLine = QByteArrayLiteral("0x8000");
constexpr int AnswerBusy = 60;
constexpr int AnswerPosted = 30;

struct TRfState {
    TRfWizardSteps Steps;
    QString ServerName;
};
// Built on first use, so it is ready even when another static object asks for it during program
// start.
TRfState& State()
{
    static TRfState s;
    return s;
}
QString DefaultServerName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QStringLiteral("user");
    return QStringLiteral("orbanel-rf-wizard-") + user;
}
// The registered reset drops all bound window functions, so they must be bound again before the
// wizard can run.
const GlobalsRegistrar rfReset("app", [] {
    State().Steps = TRfWizardSteps();
    State().ServerName = DefaultServerName();
});

void Log(const QString& AText) { EventLog::RegisterEvent(QStringLiteral("RF-Wizard request: ") + AText); }

}  // namespace

TRfWizardSteps& RfWizardSteps() { return State().Steps; }

QString& RfWizardServerName()
{
    // An empty name is filled in on every call, so a caller that clears it gets the default back
    // the next time.
    if (State().ServerName.isEmpty())
        State().ServerName = DefaultServerName();
    return State().ServerName;
}

// Keeps the order of ValidTypes. The list is empty when the program supports none of the three
// types.
RArrayOfLoggerType RfWizardTypes()
{
    RArrayOfLoggerType types;
    for (TLoggerType t : CurrentLogger().ValidTypes())
        if (t == 20 || t == 22 || t == 23)
            types.push_back(t);
    return types;
}

TWizardActionResult RfWizardStepRecorderType()
{
    const TRfWizardSteps& s = RfWizardSteps();
    if (!s.ChooseType)
        return wrAbort;
    const TLoggerType current = CurrentLogger().TypeNr();
    const std::optional<TLoggerType> chosen = s.ChooseType(RfWizardTypes(), current);
    if (!chosen)
        return wrAbort;
    // Choosing the current type again skips the switch, so the work with that type is not reset.
    if (*chosen != current && s.SwitchRecorderType)
        s.SwitchRecorderType(*chosen);
    return wrOK;
}

TWizardActionResult RfWizardStepCreateGroup()
{
    const TRfWizardSteps& s = RfWizardSteps();
    // The && binds before the ?:, so an unbound function and a false result both abort.
    return s.CreateNewGroup && s.CreateNewGroup() ? wrOK : wrAbort;
}

// Insert, connect and start must succeed in this order, and the first failure aborts. Success
// gives wrRepeatStep, never wrOK.
TWizardActionResult RfWizardStepStartRecorder()
{
    if (WizardStepInsertRecorder() != wrOK)
        return wrAbort;
    const TWizardSteps& w = WizardSteps();
    if (!w.ConnectToRecorder || !w.ConnectToRecorder())
        return wrAbort;
    if (!w.ConfirmAndStartSequence || !w.ConfirmAndStartSequence())
        return wrAbort;
    // The same step for the group's next recorder.
    return wrRepeatStep;
}

TWizardHandler& RegisterRFWizard(const QString& AMenuItem)
{
    // The functions and the captions are two lists of four in the same order; a step added to one
    // needs its entry at the same place in the other.
    return RegisterWizard(AMenuItem,
                          {RfWizardStepRecorderType, RfWizardStepCreateGroup,
                           [] {
                               const TWizardSteps& w = WizardSteps();
                               return w.DefineMeasurementSequence && w.DefineMeasurementSequence() ? wrOK : wrAbort;
                           },
                           RfWizardStepStartRecorder},
                          {QStringLiteral("Recorder Type"), QStringLiteral("Create Group"),
                           QStringLiteral("Define Measurement Sequence"), QStringLiteral("Start Recorder")},
                          QStringLiteral("RF-Wizard"));
}

// The busy test comes before the posting, so an answer of 60 leaves nothing queued. The queued
// call cannot run inside this function, which lets Serve write its answer before the wizard opens
// windows.
int RfWizardRequestHandler()
{
    const TRfWizardSteps& s = RfWizardSteps();
    // Busy as well while a job holds the recorder link.
    if ((s.ModalWindowOpen && s.ModalWindowOpen()) || LinkHeld())
        return AnswerBusy;
    // Posted: the wizard runs once the request has been answered.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { RfWizardRunHandler(); }, Qt::QueuedConnection);
    return AnswerPosted;
}

int RfWizardRunHandler()
{
    // A job may have taken the link between the answer and this run.
    if (LinkHeld()) {
        Log(QStringLiteral("run refused: ") + LinkHeldText());
        return AnswerBusy;
    }
    if (RfWizardSteps().RunWizard)
        RfWizardSteps().RunWizard();
    return 1;
}

TRfWizardRequestServer::TRfWizardRequestServer(QObject* parent) : QObject(parent), FServer(new QLocalServer(this))
{
    // The access option has to be set before listen, since it takes effect when the socket is
    // created.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting clients, so the queue is emptied each time.
        while (QLocalSocket* socket = FServer->nextPendingConnection())
            Serve(socket);
    });
}

TRfWizardRequestServer::~TRfWizardRequestServer() = default;

// A name in use is probed for up to 500 ms, during which the caller waits. If the probe connects,
// the other server keeps the name and the result is false. Otherwise the leftover socket file is
// removed and listen is tried once more.
bool TRfWizardRequestServer::Listen(const QString& AName)
{
    if (FServer->listen(AName))
        return true;
    if (FServer->serverError() == QAbstractSocket::AddressInUseError) {
        // A socket file left by a program that ended without closing it:
        // taken over unless another instance still answers on it.
        QLocalSocket probe;
        probe.connectToServer(AName);
        if (!probe.waitForConnected(500)) {
            QLocalServer::removeServer(AName);
            if (FServer->listen(AName))
                return true;
        }
    }
    Log(QStringLiteral("cannot listen on ") + AName + QStringLiteral(": ") + FServer->errorString());
    return false;
}

QString TRfWizardRequestServer::FullServerName() const { return FServer->fullServerName(); }

void TRfWizardRequestServer::Serve(QLocalSocket* ASocket)
{
    // Both abort and a normal close end in disconnected, so the socket is deleted on every path.
    // Its connections go with it.
    connect(ASocket, &QLocalSocket::disconnected, ASocket, &QObject::deleteLater);
    connect(ASocket, &QLocalSocket::readyRead, ASocket, [ASocket] {
        // A request may arrive in pieces. Up to 64 bytes without a line end the function just
        // waits for the next readyRead; beyond that the client is dropped.
        if (!ASocket->canReadLine()) {
            if (ASocket->bytesAvailable() > RequestMaxBytes) {
                Log(QStringLiteral("ill-formed request ignored (no line end)"));
                ASocket->abort();
            }
            return;
        }
        // Room for 64 bytes and the line end. A longer line is cut here and fails the comparison,
        // and trimming lets a line ending in CR LF pass.
        const QByteArray line = ASocket->readLine(RequestMaxBytes + 1).trimmed();
        if (line != RequestLine) {
            // Written as hex so that control bytes cannot disturb the log: "0x80" appears as "30
            // 78 38 30".
            Log(QStringLiteral("ill-formed request ignored: ") + QString::fromLatin1(line.left(RequestMaxBytes).toHex(' ')));
            ASocket->abort();
            return;
        }
        const int answer = RfWizardRequestHandler();
        ASocket->write(QByteArray::number(answer) + '\n');
        ASocket->flush();
        // Unlike abort, this closes only after the pending answer has been written.
        ASocket->disconnectFromServer();
    });
}
