#pragma once
// The start of the tests that connect and identify a simulated recorder as
// the program does: the recorder on its pty, the current type among the
// program's types, and the connect's retries and waits short enough for tests.
#include <QString>

#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "link/connection.h"
#include "recorder_workflows/connect_and_identify.h"
#include "link/link_test_support.h"

class ConnectSimTest : public SimLinkTest {
protected:
    // The recorder of AConfig on its pty, AType current among ATypes.
    void StartForConnect(const recsim::RecorderConfig& AConfig, const RArrayOfLoggerType& ATypes, TLoggerType AType)
    {
        StartSim(AConfig);
        CreateCurrentLogger(ATypes);
        CurrentLogger().SetTypeNr(AType);
        DelBRetrys() = 5;
        Retrys() = 2;
        TConnectTiming& t = ConnectTiming();
        t.RamReadWait = 5;
        t.ClockCommandGap = 5;
        t.SettingsWriteWait = 5;
    }

    // Connect and identify without questions, the recorder's folder below
    // ADataRoot.
    static TConnectResult ConnectQuietly(const QString& ADataRoot)
    {
        TConnectRequest request;
        request.DataRoot = ADataRoot;
        request.Quiet = 1;
        return ConnectAndIdentify(request, TConnectProgressSink());
    }
};
