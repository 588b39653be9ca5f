/*
 * Exercises the process-wide current logger: which types it accepts, how it builds names and file
 * paths, and how type, firmware version and global switches decide its sizes, features and burst
 * lists. Most tests set type, version and serial on the shared object and then query it. A type
 * outside the object's list is replaced by the first entry of that list, so tests of types not
 * served by default first create a logger with an unrestricted list. The fixture resets the
 * globals around each test because the switches would otherwise carry over.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_state.h"

namespace {

// Resetting on both sides protects a test from what ran before it, and later tests from what it
// leaves behind.
class CurrentLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGlobals("foundation"); }
    void TearDown() override { ResetGlobals("foundation"); }

    // Prepares the shared logger, not a new one, so a reference from an earlier call shows the new
    // values too. Other state, such as the sub-type switch and RecorderName, is not set here.
    TCurrentLogger& Logger(TLoggerType type, int version = 1, int serial = 0)
    {
        TCurrentLogger& l = CurrentLogger();
        l.SetTypeNr(type);
        l.SetRecVersion(static_cast<uint8_t>(version));
        l.SetSerialNumber(serial);
        return l;
    }
};

TEST_F(CurrentLoggerTest, FreshObject)
{
    // A separate object, so the start values come from the constructor and not from earlier use of
    // the shared logger.
    TCurrentLogger l(SupportedRecorderTypes());
    EXPECT_EQ(l.TypeNr(), 0);
    EXPECT_EQ(l.RecVersion(), 1);
    EXPECT_EQ(l.SerialNumber(), 0);
    EXPECT_EQ(l.SequenceNumber(), 0);
    EXPECT_TRUE(l.SequenceSelected());
    // Sequence 0 counts as selected; -1 means that none is.
    l.SetSequenceNumber(-1);
    EXPECT_FALSE(l.SequenceSelected());
    EXPECT_FALSE(l.UserDefOn());
    EXPECT_TRUE(l.RecorderName.isEmpty());
}

TEST_F(CurrentLoggerTest, SupportedTypesAndFallback)
{
    TCurrentLogger& l = CurrentLogger();
    // Stops the test on a wrong count, since the loop below asks for entries 0 to 18.
    ASSERT_EQ(l.ValidTypeCount(), 19);
    // The order matters as well as the content, because the first entry is the fallback for types
    // that are not in the list.
    const int order[] = {13, 3, 2, 12, 4, 19, 25, 33, 23, 20, 22, 40, 36, 34, 43, 38, 32, 41, 44};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(l.ValidType(i), order[i]) << i;

    for (int t = 0; t < LoggerTypeCount; ++t) {
        const auto type = static_cast<TLoggerType>(t);
        const bool supported = std::find(std::begin(order), std::end(order), t) != std::end(order);
        EXPECT_EQ(l.IsValidType(type), supported) << t;
        // Start from a type other than the fallback. Otherwise a call that merely ignored an
        // unsupported type could pass, with the fallback still set from the round before.
        l.SetTypeNr(TavikKestoNr);
        l.SetTypeNr(type);
        EXPECT_EQ(l.TypeNr(), supported ? type : TavikZibboNr) << t;
    }

    // The start-up may hand another list; its first entry is then the fallback.
    CreateCurrentLogger({TavikQuelpNr, PTHverixNr});
    CurrentLogger().SetTypeNr(PTHverixNr);
    EXPECT_EQ(CurrentLogger().TypeNr(), PTHverixNr);
    // Zibbo was the fallback under the default list, but this list lacks it, so its own first
    // entry, Quelp, is taken.
    CurrentLogger().SetTypeNr(TavikZibboNr);
    EXPECT_EQ(CurrentLogger().TypeNr(), TavikQuelpNr);

    ResetGlobals("foundation");
    EXPECT_EQ(CurrentLogger().ValidTypeCount(), 19);
}

// A recorder name is a letter code chosen by type, followed by the serial padded to at least four
// digits; 12345 keeps all five. For TavikQuelpHRTNr the code also depends on the serial: 107 gives
// V and 108 gives UHL.
TEST_F(CurrentLoggerTest, RecorderNames)
{
    const struct {
        TLoggerType type;
        int serial;
        const char* name;
    } cases[] = {
        {TavikKestoNr, 815, "C0815"},         {TavikQuelpHRTNr, 120, "UHL0120"},
        {TavikQuelpHRTNr, 107, "V0107"},      {TavikQuelpHRTNr, 108, "UHL0108"},
        {TavikZibboNr, 7, "N0007"},           {TavikTarvoNr, 12345, "M12345"},
        {TavikKestoActG2Nr, 42, "CXL0042"},   {TavikKestoActivityNr, 42, "CXL0042"},
        {TavikKestoHrtActG2Nr, 1, "CAL0001"}, {TavikKestoAtHrtNr, 9999, "CHA9999"},
        // Names use the serial's low 16 bits.
        {TavikZibboNr, 65536 + 12, "N0012"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCurrentLogger& l = Logger(c.type, 1, c.serial);
        l.SetRecorderName();
        EXPECT_EQ(l.RecorderName, QLatin1String(c.name));
        // The static function must agree with the member. The cast turns 65548 into 12, matching
        // the name N0012.
        EXPECT_EQ(TCurrentLogger::GetRecorderLetterAndSerial(c.type, static_cast<uint16_t>(c.serial)),
                  QLatin1String(c.name));
        // Emptied so that the next case cannot pass on a name left over from this one.
        l.RecorderName.clear();
    }
    EXPECT_EQ(TCurrentLogger::GetRecorderSerial(7), QStringLiteral("0007"));
    EXPECT_EQ(TCurrentLogger::GetRecorderSerial(12345), QStringLiteral("12345"));
    EXPECT_EQ(TCurrentLogger::GetRecorderLetter(TavikQuelpHRTNr, 107), QStringLiteral("V"));
    EXPECT_EQ(TCurrentLogger::GetRecorderLetter(TavikQuelpHRTNr, 108), QStringLiteral("UHL"));

    // Changing type or serial does not rename by itself.
    TCurrentLogger& l = Logger(TavikKestoNr, 1, 815);
    l.SetRecorderName();
    // RecorderName keeps the text of the last SetRecorderName call, while SerialNrString follows
    // the serial at once.
    l.SetSerialNumber(816);
    EXPECT_EQ(l.RecorderName, QStringLiteral("C0815"));
    EXPECT_EQ(l.SerialNrString(), QStringLiteral("0816"));
}

// Serials below 10000 are printed with four digits. Above that a letter stands for the thousands,
// counted from A at 10: for 12345, 12 - 10 = 2 gives C, followed by 345. Z covers 35000 to 35999,
// the last block a single letter can hold.
TEST_F(CurrentLoggerTest, ProductionNumbers)
{
    const struct {
        int serial;
        const char* number;
    } cases[] = {
        {7, "0007"},     {815, "0815"},   {9999, "9999"},  {10000, "A000"},
        {10999, "A999"}, {11000, "B000"}, {12345, "C345"}, {35999, "Z999"},
    };
    for (const auto& c : cases) {
        Logger(TavikZibboNr, 1, c.serial);
        EXPECT_EQ(CurrentLogger().ProductionNumber(), QLatin1String(c.number)) << c.serial;
    }
}

// The path is TypePath, a slash, the recorder name and .INI. The static form works out the name
// from the type and serial it is given, here V0107, but uses the same TypePath.
TEST_F(CurrentLoggerTest, RecIniFileName)
{
    TypePath() = QStringLiteral("/data/Tavik Kesto");
    TCurrentLogger& l = Logger(TavikKestoNr, 1, 815);
    l.SetRecorderName();
    EXPECT_EQ(l.RecIniFileName(), QStringLiteral("/data/Tavik Kesto/C0815.INI"));
    EXPECT_EQ(TCurrentLogger::RecIniFileName(TavikQuelpHRTNr, 107),
              QStringLiteral("/data/Tavik Kesto/V0107.INI"));
}

TEST_F(CurrentLoggerTest, SubTypeSwitch)
{
    // No sub-type on a type without one, whatever the switch says.
    TCurrentLogger& l = Logger(TavikQuelpHRTNr, 40);
    l.SetSubTypeActive(true);
    EXPECT_FALSE(l.SubTypeActive());

    Logger(TavikKestoNr, 1);
    // Kesto has a sub-type, so here the switch alone decides.
    l.SetSubTypeActive(false);
    EXPECT_FALSE(l.SubTypeActive());
    l.SetSubTypeActive(true);
    EXPECT_TRUE(l.SubTypeActive());
    l.SetSubTypeActive(false);

    // Type chosen without a recorder, temperature-only variant.
    l.RecorderNotSelected = true;
    // With no recorder connected, these two fields together make the sub-type active although the
    // switch was turned off just above.
    l.TempOnly = true;
    EXPECT_TRUE(l.SubTypeActive());
    // A connected recorder overrides the temperature-only choice.
    RecorderConnected() = true;
    EXPECT_FALSE(l.SubTypeActive());
    RecorderConnected() = false;
    // Both fields are cleared so that the Quelp checks below depend on the firmware version alone.
    l.RecorderNotSelected = false;
    l.TempOnly = false;

    // Quelp from firmware 17 on runs its sub-type in this application.
    Logger(TavikQuelpNr, 16);
    EXPECT_FALSE(l.SubTypeActive());
    l.SetRecVersion(17);
    EXPECT_TRUE(l.SubTypeActive());
    // The same type and version lose the sub-type once the application is another one.
    SetApplicationType(atGastrel);
    EXPECT_FALSE(l.SubTypeActive());
}

TEST_F(CurrentLoggerTest, LoggerTypeName)
{
    // Entries are picked by SubTypeIndex. Some are endings added to the type name, others are
    // complete names that take its place.
    SubTypeNames() = {QString(), QStringLiteral("-T"), QStringLiteral(" P only"),
                      QStringLiteral("Tavik CT"), QStringLiteral("Pellune CT")};
    TCurrentLogger& l = Logger(TavikTarvoNr);
    EXPECT_EQ(l.LoggerTypeName(), QStringLiteral("Tavik Tarvo"));
    l.SetSubTypeActive(true);
    SubTypeIndex() = 1;
    EXPECT_EQ(l.LoggerTypeName(), QStringLiteral("Tavik Tarvo-T"));
    // The variant mark goes after the sub-type ending, not between it and the type name.
    TarvoVariant11() = true;
    EXPECT_EQ(l.LoggerTypeName(), QStringLiteral("Tavik Tarvo-T-ex"));
    TarvoVariant11() = false;

    // The conductivity variants are named by the sub-type alone. Built with
    // an unrestricted type list, as these types are not served here.
    RArrayOfLoggerType all;
    for (int t = 0; t < LoggerTypeCount; ++t)
        all.push_back(static_cast<TLoggerType>(t));
    CreateCurrentLogger(all);
    TCurrentLogger& a = CurrentLogger();
    a.SetTypeNr(TavikCTDNr);
    a.SetSubTypeActive(true);
    SubTypeIndex() = 3;
    EXPECT_EQ(a.LoggerTypeName(), QStringLiteral("Tavik CT"));
    // Same type, different index: entry 2 is appended to Tavik CTD, while entry 3 above replaced
    // the name.
    SubTypeIndex() = 2;
    EXPECT_EQ(a.LoggerTypeName(), QStringLiteral("Tavik CTD P only"));
    a.SetTypeNr(PelluneCTDnr);
    SubTypeIndex() = 4;
    EXPECT_EQ(a.LoggerTypeName(), QStringLiteral("Pellune CT"));
    // The mark is also added when the sub-type has replaced the whole name.
    PelluneCtdVariant2() = true;
    EXPECT_EQ(a.LoggerTypeName(), QStringLiteral("Pellune CT-ex"));
    PelluneCtdVariant2() = false;

    // PelluneVariant2 marks every type but the Pellune compass.
    a.SetSubTypeActive(false);
    PelluneVariant2() = true;
    a.SetTypeNr(PelluneCompassNr);
    EXPECT_EQ(a.LoggerTypeName(), QStringLiteral("Pellune compass"));
    a.SetTypeNr(PelluneTiltNr);
    EXPECT_EQ(a.LoggerTypeName(), QStringLiteral("Pellune tilt-ex"));
    PelluneVariant2() = false;

    a.SetTypeNr(TavikKestoNr);
    KestoVariant11() = true;
    EXPECT_EQ(a.LoggerTypeName(), QStringLiteral("Tavik Kesto-ex"));
    KestoVariant11() = false;

    // Roder: EEPROM size and the freeze variants from register 1.
    a.SetTypeNr(PelluneRoderNr);
    // Register 1 has to exist before it can be written below.
    RIDImage().Resize(209);
    // The EEPROM size decides which value of register 1 means freeze: 32 with this flag set, 16
    // without it. The name shows freeze in both cases, but IsPelluneRoderFreeze reports only the
    // second.
    RoderEepromSize2() = true;
    RIDImage()[1] = 32;
    EXPECT_EQ(a.LoggerTypeName(), QStringLiteral("Pellune Roder-ex freeze"));
    EXPECT_FALSE(a.IsPelluneRoderFreeze());
    RoderEepromSize2() = false;
    RIDImage()[1] = 16;
    EXPECT_TRUE(a.IsPelluneRoderFreeze());
    EXPECT_EQ(a.LoggerTypeName(), QStringLiteral("Pellune Roder freeze"));
    RIDImage().Clear();  // no image loaded: no freeze, no fault
    EXPECT_FALSE(a.IsPelluneRoderFreeze());
    EXPECT_EQ(a.LoggerTypeName(), QStringLiteral("Pellune Roder"));
}

// The second argument asks for the temperature-only name. Kesto gains -T from it, while QuelpRF
// and Quelp-HRT keep their plain names. For Tarvo under the Gastrel application the result ends in
// PU.
TEST_F(CurrentLoggerTest, ApplicationTypeName)
{
    EXPECT_EQ(TCurrentLogger::ApplicationTypeName(TavikKestoNr, true), QStringLiteral("Tavik Kesto-T"));
    EXPECT_EQ(TCurrentLogger::ApplicationTypeName(TavikKestoNr, false), QStringLiteral("Tavik Kesto"));
    EXPECT_EQ(TCurrentLogger::ApplicationTypeName(TavikQuelpRFNr, true), QStringLiteral("Tavik QuelpRF"));
    EXPECT_EQ(TCurrentLogger::ApplicationTypeName(TavikQuelpHRTNr, true),
              QStringLiteral("Tavik Quelp-HRT"));
    SetApplicationType(atGastrel);
    ApplyApplicationTypeNames(atGastrel);
    EXPECT_EQ(TCurrentLogger::ApplicationTypeName(TavikTarvoNr, true), QStringLiteral("Tavik Tarvo PU"));
}

TEST_F(CurrentLoggerTest, Sizes)
{
    RArrayOfLoggerType all;
    for (int t = 0; t < LoggerTypeCount; ++t)
        all.push_back(static_cast<TLoggerType>(t));
    // With the default list several of these types would be replaced by the fallback, and its
    // sizes would be measured instead.
    CreateCurrentLogger(all);
    TCurrentLogger& l = CurrentLogger();
    TavikCtdOldIndON() = TavikMagneticOldIndON() = TavikQuelpHrtOldIndON() = PelluneGtOldIndON() = true;
    // For types with an old layout the two sizes differ, for example 475 and 731 for TavikCTDNr,
    // the same ends as in the CRC range table. The last three rows must ignore the flags.
    const struct {
        TLoggerType type;
        int oldLayout, current;
    } cases[] = {
        {TavikCTDNr, 475, 731},       {TavikMagneticNr, 575, 831}, {TavikQuelpHRTNr, 200, 231},
        {PelluneGTnr, 397, 475},      {TavikLogicCTDNr, 731, 731}, {TavikTarvoHRTnr, 231, 231},
        {PelluneCompassNr, 1156, 1156},
    };
    for (const auto& c : cases) {
        l.SetTypeNr(c.type);
        // Set again in every round, because the previous round ended with all four flags cleared.
        // All four change together, so this shows that a type reacts to the flags, not which one
        // it reads.
        TavikCtdOldIndON() = TavikMagneticOldIndON() = TavikQuelpHrtOldIndON() = PelluneGtOldIndON() = true;
        EXPECT_EQ(l.GetMaxIndSize(), c.oldLayout) << int(c.type);
        TavikCtdOldIndON() = TavikMagneticOldIndON() = TavikQuelpHrtOldIndON() = PelluneGtOldIndON() = false;
        EXPECT_EQ(l.GetMaxIndSize(), c.current) << int(c.type);
    }
    l.SetTypeNr(PelluneCompassNr);
    EXPECT_EQ(l.GetHIndSize(), 117);
    EXPECT_EQ(l.GetRAMSize(), 476);
}

TEST_F(CurrentLoggerTest, TypeQueries)
{
    RArrayOfLoggerType all;
    for (int t = 0; t < LoggerTypeCount; ++t)
        all.push_back(static_cast<TLoggerType>(t));
    CreateCurrentLogger(all);
    TCurrentLogger& l = CurrentLogger();

    using Query = bool (TCurrentLogger::*)() const;
    // Each row names a query and the complete set of type numbers that answer true; every other
    // type must answer false. IsPuType has an empty set because it depends on the application,
    // which is switched at the end of the test.
    const struct {
        const char* name;
        Query query;
        std::vector<int> types;
    } cases[] = {
        {"IsHeartType", &TCurrentLogger::IsHeartType, {19, 22, 25, 32, 33, 38, 41, 44}},
        {"IsReChargeableType", &TCurrentLogger::IsReChargeableType, {27, 35, 39, 42}},
        {"IsBatteryReplaceable", &TCurrentLogger::IsBatteryReplaceable, {0, 21, 27, 35, 39, 42}},
        {"IsRFType", &TCurrentLogger::IsRFType, {20, 22, 23}},
        {"MustBeStartedInAGroup", &TCurrentLogger::MustBeStartedInAGroup, {20, 22, 23}},
        {"IsTiltCompType", &TCurrentLogger::IsTiltCompType, {14, 15, 16, 17}},
        {"IsSalinityType", &TCurrentLogger::IsSalinityType, {5, 8, 21}},
        {"IsATType", &TCurrentLogger::IsATType, {44}},
        {"IsPuType", &TCurrentLogger::IsPuType, {}},
        {"HasTiSensor", &TCurrentLogger::HasTiSensor, {1, 21, 26, 28}},
        {"HasPressureSensor", &TCurrentLogger::HasPressureSensor, {28}},
        {"HasLightSensor", &TCurrentLogger::HasLightSensor, {18, 28}},
        {"HasLoadCellSensor", &TCurrentLogger::HasLoadCellSensor, {31}},
        {"HasCompassSensor", &TCurrentLogger::HasCompassSensor, {28}},
    };
    for (const auto& c : cases) {
        for (int t = 0; t < LoggerTypeCount; ++t) {
            l.SetTypeNr(static_cast<TLoggerType>(t));
            const bool expected = std::find(c.types.begin(), c.types.end(), t) != c.types.end();
            // The inner parentheses are required, since the call operator binds tighter than the
            // member pointer operator.
            EXPECT_EQ((l.*c.query)(), expected) << c.name << " type " << t;
        }
    }
    for (int t = 0; t < LoggerTypeCount; ++t) {
        l.SetTypeNr(static_cast<TLoggerType>(t));
        // Type 31 is the exception, the same type that alone has the load cell sensor.
        EXPECT_EQ(l.HasTemperatureSensor(), t != 31) << t;
    }
    // The type list has not changed, only the application, and that is enough to make Tarvo a PU
    // type.
    SetApplicationType(atGastrel);
    l.SetTypeNr(TavikTarvoNr);
    EXPECT_TRUE(l.IsPuType());
}

TEST_F(CurrentLoggerTest, FirmwareThresholds)
{
    // Versions on either side of a limit form pairs: Quelp gains the first feature between 10 and
    // 11, and TavikQuelpRfHrtNr gains the null interval between 19 and 20. Tarvo has none of the
    // three even at 254.
    const struct {
        TLoggerType type;
        int version;
        bool mso, rst, nullInterval;
    } cases[] = {
        {TavikQuelpNr, 10, false, false, false}, {TavikQuelpNr, 11, true, false, false},
        {TavikQuelpNr, 17, true, true, false},   {TavikQuelpNr, 31, true, true, true},
        {TavikZibboNr, 3, true, false, false},   {TavikQuelpRfHrtNr, 19, true, true, false},
        {TavikQuelpRfHrtNr, 20, true, true, true}, {TavikTarvoNr, 254, false, false, false},
        {TavikQuelpActNr, 1, true, true, true},
    };
    for (const auto& c : cases) {
        // Type and version are packed into one number for the failure message: type 3 at version
        // 17 prints as 3017. A version fits in one byte, so three digits are enough.
        SCOPED_TRACE(static_cast<int>(c.type) * 1000 + c.version);
        TCurrentLogger& l = Logger(c.type, c.version);
        EXPECT_EQ(l.IsMsoType(), c.mso);
        EXPECT_EQ(l.IsRstType(), c.rst);
        EXPECT_EQ(l.SupportsNullInterval(), c.nullInterval);
    }
}

// The count list and the ITC list are read by the same burst index, with entry 0 standing for no
// burst on the types that have ITC values. An index beyond the list gives 0 instead of failing.
TEST_F(CurrentLoggerTest, BurstLists)
{
    RArrayOfLoggerType all;
    for (int t = 0; t < LoggerTypeCount; ++t)
        all.push_back(static_cast<TLoggerType>(t));
    CreateCurrentLogger(all);
    TCurrentLogger& l = CurrentLogger();
    using Bytes = std::vector<uint8_t>;

    l.SetTypeNr(TavikKestoNr);
    // Version 13 is the last Kesto firmware without burst, so the list is empty and index 1
    // already gives 0.
    l.SetRecVersion(13);
    EXPECT_EQ(l.GetBurstCountList(), Bytes{});
    EXPECT_FALSE(l.SupportsBurst());
    EXPECT_EQ(l.GetBurstITC(1), 0);
    l.SetRecVersion(14);
    EXPECT_EQ(l.GetBurstCountList(), (Bytes{0, 10}));
    // Index 1 pairs ten measurements with ITC 32; index 2 is past the end of both lists.
    EXPECT_EQ(l.GetBurstITC(1), 32);
    EXPECT_EQ(l.GetBurstITC(2), 0);
    EXPECT_EQ(l.GetBurstIndexToMeasurements(1), 10);
    EXPECT_EQ(l.GetBurstIndexToMeasurements(2), 0);
    // An active sub-type turns burst off even though version 14 supports it.
    l.SetSubTypeActive(true);
    EXPECT_FALSE(l.SupportsBurst());
    l.SetSubTypeActive(false);

    l.SetTypeNr(TavikTarvoFNr);
    l.SetRecVersion(15);
    EXPECT_EQ(l.GetBurstITCList(), (Bytes{0, 32, 64}));
    EXPECT_TRUE(l.SupportsBurst());
    l.SetTypeNr(TavikTiltNr);
    l.SetRecVersion(5);
    EXPECT_EQ(l.GetBurstCountList(), (Bytes{0, 5}));
    EXPECT_EQ(l.GetBurstITCList(), (Bytes{0, 64}));
    l.SetTypeNr(PelluneRoderUsbNr);
    EXPECT_EQ(l.GetBurstCountList(), (Bytes{0, 5, 10, 20}));
    EXPECT_EQ(l.GetBurstITCList(), (Bytes{0, 16, 32, 48}));

    l.SetTypeNr(PelluneTiltNr);
    EXPECT_EQ(l.GetBurstCountList(), (Bytes{0, 5, 10, 20, 50, 100}));
    // In these rows the index is the value divided by 16, held at the last index: 48 gives 3, 80
    // gives 5, and 112 would give 7 but stays at 5.
    const struct {
        int itcv, index;
    } fromItcv[] = {{48, 3}, {80, 5}, {112, 5}, {0, 0}, {16, 1}, {64, 4}};
    for (const auto& c : fromItcv)
        EXPECT_EQ(l.GetBurstIndexFromITCV(static_cast<uint8_t>(c.itcv)), c.index) << c.itcv;

    // Activity types: burst counts but no ITC entries.
    for (TLoggerType t : {TavikTarvoActNr, TavikTarvoHrtActNr, TavikQuelpActNr, TavikKestoHrtActG2Nr,
                          TavikKestoActG2Nr}) {
        SCOPED_TRACE(static_cast<int>(t));
        l.SetTypeNr(t);
        // Set explicitly because the previous type left production mode on.
        ProductionMode() = false;
        EXPECT_EQ(l.GetBurstCountList(), (Bytes{2, 4, 6, 12, 30, 60, 120, 240, 30, 60}));
        // Production mode keeps the ten normal entries in place and adds six after them, so
        // existing indexes keep their meaning.
        ProductionMode() = true;
        EXPECT_EQ(l.GetBurstCountList(),
                  (Bytes{2, 4, 6, 12, 30, 60, 120, 240, 30, 60, 96, 120, 144, 180, 240, 30}));
        // Burst support therefore cannot depend on ITC entries, which these types lack.
        EXPECT_TRUE(l.SupportsBurst());
        // Runs past the 16 count entries, so indexes beyond the list are checked as well.
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(l.GetBurstITC(static_cast<uint8_t>(i)), 0);
        EXPECT_EQ(l.GetBurstIndexFromITCV(48), 0);
        // Index 15 is the last entry and exists only in production mode.
        EXPECT_EQ(l.GetBurstIndexToMeasurements(15), 30);
    }
    // Despite its name this type does not share the burst list of the activity types above.
    l.SetTypeNr(TavikKestoActivityNr);
    EXPECT_FALSE(l.SupportsBurst());
}

TEST_F(CurrentLoggerTest, UserDefOnLogsChangesOnly)
{
    const QString log = EventLog::LogFileName();
    // Lines from earlier runs would spoil the counts below.
    QFile::remove(log);
    // Reads the file anew on each call and keeps only the lines about this setting, so other log
    // entries do not matter. A missing file counts as no lines.
    auto lines = [&] {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return QStringList();
        return QString::fromLatin1(f.readAll())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .filter(QStringLiteral("user directory definition"));
    };
    TCurrentLogger& l = CurrentLogger();
    // The setting is already off after the reset, so this is no change and must not be logged.
    l.SetUserDefOn(false);
    EXPECT_EQ(lines().size(), 0);
    l.SetUserDefOn(true);
    // The repeated call adds nothing: four calls in all, but only two changes.
    l.SetUserDefOn(true);
    l.SetUserDefOn(false);
    const QStringList got = lines();
    // Stops here on a wrong count, because the next lines index both entries.
    ASSERT_EQ(got.size(), 2);
    // Only the end of the line is compared, which leaves room for whatever the log puts in front
    // of the message.
    EXPECT_TRUE(got[0].trimmed().endsWith(QStringLiteral("Enabled user directory definition")));
    EXPECT_TRUE(got[1].trimmed().endsWith(QStringLiteral("Disabled user directory definition")));
}

TEST_F(CurrentLoggerTest, Disconnect)
{
    int calls = 0;
    RecorderConnected() = true;
    // Without a handler the call must still clear the connected flag.
    TLogger::Disconnect();  // no handler installed yet
    EXPECT_FALSE(RecorderConnected());
    TLogger::SetDisconnectHandler([&] { ++calls; });
    RecorderConnected() = true;
    TLogger::Disconnect();
    EXPECT_FALSE(RecorderConnected());
    // The handler ran once, for the second Disconnect only; installing it does not make up for the
    // earlier call.
    EXPECT_EQ(calls, 1);
}

}  // namespace
