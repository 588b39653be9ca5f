#pragma once
// Shared set-up of the tests that program a simulated recorder: the boxes
// the procedure shows, its progress lines as the form shows them, and a
// recorder connected and identified as the program does before a new
// sequence is started through its entry.
#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/program_folder.h"
#include "recorder_workflows/connect_and_identify.h"
#include "recorder_workflows/sleep_mode.h"
#include "recorder_workflows/connect_sim_test_support.h"
#include "programming/memory_erase.h"
#include "recorded_boxes.h"
#include "programming/nms_progress.h"
#include "programming/sequence_record.h"
#include "recorder_workflows/snms_procedure.h"
#include "programming/start_time.h"

// The procedure's progress lines into ALines while AReceiver lives; a
// replaced line takes the place of the last one.
inline void RecordNmsLines(QObject& AReceiver, QStringList& ALines)
{
    QObject::connect(&NmsProgress(), &TNmsProgress::lineAdded, &AReceiver,
                     [&ALines](const QString& l) { ALines << l; });
    QObject::connect(&NmsProgress(), &TNmsProgress::lastLineReplaced, &AReceiver, [&ALines](const QString& l) {
        if (ALines.isEmpty())
            ALines << l;
        else
            ALines.last() = l;
    });
}

// A new sequence against the simulated recorder, in a program folder of
// its own (AHomeName names the temporary folder).
class NewSequenceSimTest : public ConnectSimTest {
protected:
    explicit NewSequenceSimTest(const char* AHomeName) : homeName(QString::fromLatin1(AHomeName)) {}

    void SetUp() override
    {
        ASSERT_TRUE(dataRoot.isValid());
        ResetGlobals("memory_reports");
        ResetGlobals("programming");
        ResetGlobals("foundation");
        SetApplicationType(atOrbanel);
        SetMessageBoxPresenter(&boxes);
        home = MakeTempDir(homeName);
        SetProgramFolder(home);
        SleepTiming().ClockCommandWait = 5;
        SnmsPostEraseTest() = false;
        RecordNmsLines(receiver, lines);
    }
    void TearDown() override
    {
        QObject::disconnect(&NmsProgress(), nullptr, &receiver, nullptr);
        SetMessageBoxPresenter(nullptr);
        ConnectSimTest::TearDown();
        ResetGlobals("programming");
        ResetGlobals("foundation");
        ResetGlobals("memory_reports");
    }

    // The recorder of AConfig on its pty, AType current among ATypes,
    // connected and identified with short waits.
    void ConnectForSequence(const recsim::RecorderConfig& AConfig, const RArrayOfLoggerType& ATypes, TLoggerType AType)
    {
        StartForConnect(AConfig, ATypes, AType);
        connected = ConnectQuietly(dataRoot.path());
        ASSERT_TRUE(connected.Success()) << connected.ErrorText.toStdString();
        boxes.Shown.clear();
        sim->clearLog();
        NmsCommDelay() = 0;
    }

    // The new sequence starts AStartSeconds from now.
    static void StartSequenceIn(double AStartSeconds)
    {
        const TDateTime start = Now() + AStartSeconds / 86400.0;
        NewSequenceRecord().SequenceStartDate = DateOf(start);
        NewSequenceRecord().SequenceStartTime = start - DateOf(start);
    }

    // The procedure through its entry, as the form starts it.
    bool Run()
    {
        TSnmsRequest r;
        r.DataPath = connected.DataPath;
        r.LastUplMeasNr = connected.LastUplMeasNr;
        const bool ok = StartNewMeasurementSequence(r);
        QCoreApplication::processEvents();
        return ok;
    }

    const QString homeName;
    QTemporaryDir dataRoot;
    QString home;
    TConnectResult connected;
    TRecordedBoxes boxes;
    QObject receiver;
    QStringList lines;
};
