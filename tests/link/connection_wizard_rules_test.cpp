// The decisions of the connection wizard, without its window.
#include <gtest/gtest.h>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "link/connection_wizard_rules.h"

// Checks the wizard's rules as plain functions: each test feeds a table of inputs to them and
// compares the returned texts, flags and numbers, with no window or port involved. The tables
// follow the wizard's course, from naming the port tiles and colouring them after a scan, through
// the page for the connected recorder, to the start time and baud rate used afterwards. Each row
// stands alone, and a trace or message names the failing row.
TEST(ConnectionWizardRules, PortTilesAndTheirPortSetting)
{
    struct Case {
        const char* port;
        const char* device;
        const char* caption;
        const char* setting;
    };
    // A setting loses its COM prefix only when something follows it: COM12 becomes 12, while a
    // bare COM and names such as ttyS0 stay whole. The USB mark depends on the device text and not
    // on the port name, so ttyUSB0 gets it from its adapter text.
    const Case cases[] = {
        {"COM3", "\\Device\\Serial0", "COM3", "3"},
        {"COM12", "ProlificSerial0", "COM12 (USB)", "12"},
        {"ttyUSB0", "ProlificSerial-ish adapter", "ttyUSB0 (USB)", "ttyUSB0"},
        {"ttyS0", "Prolific", "ttyS0", "ttyS0"},  // only the full driver prefix marks a cable
        {"/dev/pts/4", "", "/dev/pts/4", "/dev/pts/4"},
        {"COM", "", "COM", "COM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(ComTileCaption(QString::fromLatin1(c.port), QString::fromLatin1(c.device)).toStdString(), c.caption);
        EXPECT_EQ(ComPortSettingForPort(QString::fromLatin1(c.port)).toStdString(), c.setting);
    }
}

TEST(ConnectionWizardRules, TileFollowsTheScan)
{
    ResetGlobals();
    struct Case {
        TScanResult status;
        uint8_t code;
        bool green, typeVisible;
        QString type, serial;
    };
    // Green needs rOK, even for a type code nobody knows, which then shows as Unknown without a
    // serial. An rError tile stays visible as Unavailable, while the remaining results hide the
    // type; the last row does so although its type code is valid.
    const Case cases[] = {
        {rOK, TypeCodes[TavikQuelpNr], true, true, TypeName(TavikQuelpNr),
         TCurrentLogger::GetRecorderLetterAndSerial(TavikQuelpNr, 1234)},
        {rOK, 0xEE, true, true, QStringLiteral("Unknown"), QString()},  // no such type code
        {rError, 0, false, true, QStringLiteral("Unavailable"), QString()},
        {rFailed, 0, false, false, QString(), QString()},
        {rUnknown, 0, false, false, QString(), QString()},
        {r12104Ok6Error, TypeCodes[TavikQuelpNr], false, false, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // The serial 1234 is passed for every row, so an empty serial text means the rule held it
        // back.
        const TComTileView v = ComTileView(c.status, c.code, 1234);
        EXPECT_EQ(v.Green, c.green);
        EXPECT_EQ(v.TypeVisible, c.typeVisible);
        EXPECT_EQ(v.TypeText, c.type);
        EXPECT_EQ(v.SerialText, c.serial);
    }
    EXPECT_EQ(ConnectStatusText(true).toStdString(), "Select a green com port");
    // Only the opening is compared, because the text goes on after the carriage return.
    EXPECT_TRUE(ConnectStatusText(false).startsWith(QStringLiteral("If using a communication box:\r")));
}

TEST(ConnectionWizardRules, RecorderPageFromTheConnectedRecorder)
{
    struct Case {
        int state45, status47;
        bool box, por;
        bool sleep, warning, ok;
        const char* disconnect;
        const char* hint;
        QStringList log;
    };
    // State 0 means measuring, which shows the disconnect warning; the other states listed count
    // as sleep mode. The box flag picks the warning's wording: state 0 without a box speaks of the
    // cable. The log starts with the mode line and adds the status text if there is one, so status
    // 7 logs a single line. In the last row the log keeps both the memory message and the fault,
    // while the hint shows only the fault.
    const Case cases[] = {
        {1, 7, false, false, true, false, true, "", "", {QStringLiteral("Recorder was in sleep mode")}},
        {0, 1, false, false, false, true, true, "If disconnect function used or cable unplugged",
         "Started but no measurements taken",
         {QStringLiteral("Recorder was in measurement mode"), QStringLiteral("Started but no measurements taken")}},
        {0, 9, true, false, false, true, false, "If disconnected or removed from the Harnel",
         "Initiation fault in SNMS",
         {QStringLiteral("Recorder was in measurement mode"), QStringLiteral("Initiation fault in SNMS")}},
        {2, 0, false, false, true, false, false, "", "Initiated without starting",
         {QStringLiteral("Recorder was in sleep mode"), QStringLiteral("Initiated without starting")}},
        {2, 42, false, false, true, false, false, "", "Unknown RID error: 42",
         {QStringLiteral("Recorder was in sleep mode"), QStringLiteral("Unknown RID error: 42")}},
        // A power-on reset fault overrides a good status.
        {3, 2, false, true, true, false, false, "", "POR Fault",
         {QStringLiteral("Recorder was in sleep mode"), QStringLiteral("Data memory full"),
          QStringLiteral("POR Fault")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status47);
        TRecorderWizardFacts f;
        f.TypeName = QStringLiteral("Tavik Quelp");
        f.RecorderName = QStringLiteral("U1234");
        f.BatteryTenthsOfPercent = 809;
        f.MemoryUsedPercent = 37;
        f.PcConnectionState = c.state45;
        f.RunStatus = c.status47;
        f.BoxConnected = c.box;
        f.PowerOnResetFault = c.por;
        const TRecorderWizardInfo i = RecorderWizardInfo(f);
        EXPECT_EQ(i.TypeText.toStdString(), "Type: Tavik Quelp");
        EXPECT_EQ(i.SerialText.toStdString(), "Serial: U1234");
        // 809 tenths are 80.9 percent; the fraction is dropped, since rounding would give 81.
        EXPECT_EQ(i.BatteryPercent, 80);
        EXPECT_EQ(i.BatteryText.toStdString(), "Battery Remaining: 80%");
        EXPECT_EQ(i.MemoryText.toStdString(), "Memory Used: 37%");
        EXPECT_EQ(i.SleepMode, c.sleep);
        EXPECT_EQ(i.WarningVisible, c.warning);
        EXPECT_EQ(i.DisconnectText.toStdString(), c.disconnect);
        EXPECT_EQ(i.StatusOk, c.ok);
        EXPECT_EQ(i.StatusHint.toStdString(), c.hint);
        EXPECT_EQ(i.Log, c.log);
    }
}

TEST(ConnectionWizardRules, IntervalsStartTimeAndBaudAfterwards)
{
    for (int t = 0; t < LoggerTypeCount; ++t) {
        // Goes through every type number, so a type added to the rule without being listed here
        // fails too.
        const bool single = t == 20 || t == 22 || t == 23 || t == 28 || t == 44;
        EXPECT_EQ(SingleIntervalOnlyType(static_cast<TLoggerType>(t)), single) << t;
    }
    // Six minutes: 6 / 1440 of a day.
    EXPECT_DOUBLE_EQ(RestartStartTime(45000.5), 45000.5 + 6.0 / 1440.0);

    struct Case {
        int baud;
        bool trimOn;
        int expected;
    };
    const Case cases[] = {
        {4800, true, 4700},   // between 2400 and 9600 with the trim: the trimmed rate
        {4800, false, 4800},  // no trim: the type's rate
        {2400, true, 4800},   // the bounds themselves are outside
        {9600, true, 4800},
        {19200, false, 4800},
    };
    // The trimmed rate 4700 and the type's rate 4800 stay fixed, and the result is one of the two,
    // not the current rate: 19200 comes back as 4800.
    for (const Case& c : cases)
        EXPECT_EQ(BaudRateAfterWizard(c.baud, c.trimOn, 4700, 4800), c.expected) << c.baud << ' ' << c.trimOn;
}
