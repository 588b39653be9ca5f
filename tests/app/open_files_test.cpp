/*
 * Checks how recorder files are recognised by name and how a reconversion start is worked out from
 * a register image. The name tests go from the leading letters to a recorder type, from a
 * measurement name to its sequence number, and from a settings name to a serial number. None of
 * them creates the files that its paths name. The last two tests fill or take a register image in
 * memory and compare the resulting date and time. Table rows are printed with their checks, so
 * that a failure can be traced to its row.
 */
#include <gtest/gtest.h>

#include "app/open_files.h"
#include "foundation/date_time.h"
#include "foundation/interval_decoding.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"

namespace {

// Lists the type numbers in ascending order from 0 up to, but not including, LoggerTypeCount, so a
// type added below that count joins the letter checks by itself.
RArrayOfLoggerType AllTypes()
{
    RArrayOfLoggerType types;
    for (int t = 0; t < LoggerTypeCount; ++t)
        types.push_back(static_cast<TLoggerType>(t));
    return types;
}

// Compared as a whole, including the carriage return between the two sentences, so a change of
// wording fails the refused rows.
const QString WrongTypeText = QStringLiteral("The selected file is not the right recorder type!\rPlease try again");

}  // namespace

TEST(OpenFiles, RecorderFileLetters)
{
    // Letters are taken from the start of the base name up to the first digit and put in upper
    // case: "uhl0042" gives UHL, and the A in "M1A" is not reached.
    EXPECT_EQ(RecorderFileLetters(QStringLiteral("/d/T0125.RID")), QStringLiteral("T"));
    EXPECT_EQ(RecorderFileLetters(QStringLiteral("/d/uhl0042.rid")), QStringLiteral("UHL"));
    EXPECT_EQ(RecorderFileLetters(QStringLiteral("/d/CALX1.INI")), QStringLiteral("CAL"));  // at most three
    EXPECT_EQ(RecorderFileLetters(QStringLiteral("/d/M1A.RID")), QStringLiteral("M"));
}

TEST(OpenFiles, RecorderFileMustBeOfTheCurrentTypeOrSwitchToIt)
{
    // The type is compared only in rows with ok set; the 0 in refused rows is a filler, not an
    // expected type.
    struct Case {
        const char* file;
        TLoggerType current;
        bool switchType;
        bool ok;
        int type;
    };
    const Case cases[] = {
        {"/d/U0042.RID", TavikQuelpNr, false, true, TavikQuelpNr},
        // Browsing while a Quelp (U) is current: a Quelp-HRT file is refused ...
        {"/d/UHL0042.RID", TavikQuelpNr, false, false, 0},
        // ... and selects its own type where switching is allowed.
        {"/d/UHL0042.RID", TavikQuelpNr, true, true, TavikQuelpHRTNr},
        {"/d/V0042.RID", TavikQuelpHRTNr, false, true, TavikQuelpHRTNr},
        {"/d/V0042.INI", TavikTarvoNr, true, true, TavikQuelpHRTNr},
        // Two types with the same letters: the lower type number.
        {"/d/CAL0007.RID", TavikTarvoNr, true, true, TavikKestoHrtActivityNr},
        {"/d/CXL0007.RID", TavikTarvoNr, true, true, TavikKestoActivityNr},
        {"/d/QQ0007.RID", TavikTarvoNr, true, false, 0},
    };
    for (const Case& c : cases) {
        // Without switching, the letters must fit the current type. V0042 passes for
        // TavikQuelpHRTNr, which UHL0042 also selects, so one type can answer to more than one set
        // of letters.
        const TRecorderLettersCheck r =
            CheckRecorderFileLetters(QString::fromLatin1(c.file), c.current, c.switchType, AllTypes());
        EXPECT_EQ(r.Ok, c.ok) << c.file;
        if (c.ok) {
            EXPECT_EQ(int(r.Type), c.type) << c.file;
            EXPECT_EQ(r.SwitchType, c.switchType) << c.file;
        } else {
            EXPECT_EQ(r.Message.Text, WrongTypeText) << c.file;
            // Only the icon bits are compared, so other flags in the message type do not matter
            // here.
            EXPECT_EQ(r.Message.Type & MB_ICONMASK, MB_ICONWARNING);
        }
    }
    // A type this program does not serve is never switched to.
    const TRecorderLettersCheck roder = CheckRecorderFileLetters(QStringLiteral("/d/T0125.RID"), TavikTarvoNr, true,
                                                                 SupportedRecorderTypes());
    // The same kind of call with the narrower list from SupportedRecorderTypes refuses the T file,
    // although switching is allowed.
    EXPECT_FALSE(roder.Ok);
}

TEST(OpenFiles, SequenceNumberAndRecorderFromTheMeasurementFileName)
{
    struct Case {
        const char* file;
        bool ok;
        int sequence;
        const char* message;
    };
    const Case cases[] = {
        {"/d/T0125/3T0125.MID", true, 3, ""},
        {"/d/T0125/12t0125.mid", true, 12, ""},
        {"/d/T0125/T0125.MID", true, 0, ""},
        {"/d/T0125/3T0126.MID", false, 0, "MID-file does not belong to recorder: T0125"},
        {"/d/T0125/3T0125X.MID", false, 0, "MID-file does not belong to recorder: T0125"},
        {"/d/T0125/3M0125.MID", false, 0, "MID-file does not belong to recorder: T0125"},
        {"/d/T0125/A3T0125.MID", false, 0,
         "The name of /d/T0125/A3T0125.MID does not begin with a measurement sequence number"},
        {"/d/T0125/3-T0125.MID", false, 0,
         "The name of /d/T0125/3-T0125.MID does not begin with a measurement sequence number"},
    };
    for (const Case& c : cases) {
        // The digits in front are the sequence number and the rest must equal the given recorder
        // name, whatever its case. "12t0125" splits into 12 and T0125, a name without leading
        // digits counts as 0, and "3T0125X" fails on the extra X.
        const TMeasurementNameParse r =
            ParseMeasurementFileName(QString::fromLatin1(c.file), PelluneRoderNr, QStringLiteral("T0125"));
        EXPECT_EQ(r.Ok, c.ok) << c.file;
        if (c.ok) {
            EXPECT_EQ(r.SequenceNumber, c.sequence) << c.file;
            EXPECT_EQ(r.RecorderName, QStringLiteral("T0125"));
        } else {
            EXPECT_EQ(r.Message.Text, QString::fromLatin1(c.message)) << c.file;
            EXPECT_EQ(r.Message.Type & MB_ICONMASK, MB_ICONERROR);
        }
    }
}

TEST(OpenFiles, SerialNumberFromTheRecorderSettingsFileName)
{
    TRecorderNameParse r = ParseRecorderFileName(QStringLiteral("/t/m0125.ini"));
    // Stops the test on a failed parse, since the name and number below mean something only after
    // a successful one.
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.RecorderName, QStringLiteral("M0125"));
    EXPECT_EQ(r.SerialNumber, 125);
    // One row for each way to miss the pattern of letters followed by digits: no digits after the
    // letters, no letters, a letter among the digits, and a letter alone.
    for (const char* bad : {"/t/MXYZ.INI", "/t/0125.INI", "/t/M01A5.INI", "/t/M.INI"}) {
        r = ParseRecorderFileName(QString::fromLatin1(bad));
        EXPECT_FALSE(r.Ok) << bad;
        EXPECT_TRUE(r.Message.Text.contains(QString::fromLatin1(bad))) << r.Message.Text.toStdString();
    }
}

TEST(OpenFiles, ReconversionStartFromTheInitiationTimeAndDelay)
{
    // Zibbo: start delay in hours, minutes and seconds before firmware 3, in
    // minutes (stored + 1) from 3 on; no stored start time.
    struct Case {
        uint8_t version;
        int day, month, year, hour, minute, second;  // registers 18..23 as a date
        int delayWord, delayMinutes, delaySeconds;    // registers 62/63, 64, 65
        int eYear, eMonth, eDay, eHour, eMinute, eSecond;
    };
    const Case cases[] = {
        // 31 January 23:59:30 with a delay of 45 seconds.
        {1, 31, 1, 2010, 23, 59, 30, 0, 0, 45, 2010, 2, 1, 0, 0, 15},
        // 31 December 22:00 with 2 hours: into the next year.
        {1, 31, 12, 2012, 22, 0, 0, 2, 0, 0, 2013, 1, 1, 0, 0, 0},
        // 26 hours are a day and 2 hours.
        {1, 27, 2, 2011, 23, 0, 0, 26, 0, 0, 2011, 3, 1, 1, 0, 0},
        // Impossible fields: day 0 and month 13 become 1, hour 24 and second 60 become 0.
        {1, 0, 13, 2010, 24, 10, 60, 0, 0, 0, 2010, 1, 1, 0, 10, 0},
        // Minutes from firmware 3: stored 1442 is 1441 minutes, a day and a minute.
        {3, 28, 2, 2011, 23, 59, 0, 1442, 0, 0, 2011, 3, 2, 0, 0, 0},
        // A stored 0 stays 0.
        {3, 5, 6, 2015, 12, 0, 0, 0, 0, 0, 2015, 6, 5, 12, 0, 0},
    };
    for (const Case& c : cases) {
        // Each row gets its own image, so no register set for one row carries over into the next.
        TRegisterImage mid(512);
        mid[18] = uint8_t(c.day);
        mid[19] = uint8_t(c.month);
        mid[20] = uint8_t(c.year - 2000);
        // The time is stored with the seconds first: 21 holds seconds, 22 minutes and 23 hours,
        // unlike the order of the fields in Case.
        mid[21] = uint8_t(c.second);
        mid[22] = uint8_t(c.minute);
        mid[23] = uint8_t(c.hour);
        // The delay word fills registers 62 and 63, which is why the delay minutes follow at 64.
        mid.SetWord(62, uint16_t(c.delayWord));
        mid[64] = uint8_t(c.delayMinutes);
        mid[65] = uint8_t(c.delaySeconds);
        // The delay is added to the initiation time and the carry runs on into the date. 31
        // January 23:59:30 plus 45 seconds gives 1 February 00:00:15, and 28 February 2011 23:59
        // plus 1441 minutes gives 2 March 00:00.
        const TReconStart r = MID2ReConTime(mid, TavikZibboNr, c.version, false);
        EXPECT_TRUE(r.Errors.isEmpty());
        EXPECT_DOUBLE_EQ(r.ReconStartDate, EncodeDate(c.eYear, c.eMonth, c.eDay)) << c.day << "." << c.month;
        // Times are fractions of a day, so the tolerance of 1e-9 is under a tenth of a
        // millisecond; it absorbs rounding from adding the delay.
        EXPECT_NEAR(r.ReconStartTime, EncodeTime(c.eHour, c.eMinute, c.eSecond, 0), 1e-9) << c.day << "." << c.month;
    }
}

TEST(OpenFiles, ReconversionStartFromTheStoredStartTime)
{
    // From the start-time firmware on the stored start is taken as it is.
    TRegisterImage mid(512);
    // The expected start is decoded from the same image, so the test shows that this value is
    // handed on and split, whatever date the registers give.
    const TDateTime start = DecodeStartTime(mid, false);
    const TReconStart r = MID2ReConTime(mid, TavikQuelpHRTNr, 32, false);
    EXPECT_DOUBLE_EQ(r.ReconStartDate + r.ReconStartTime, start);
    // The date part must be the whole day; together with the sum above, this leaves the time of
    // day for ReconStartTime.
    EXPECT_DOUBLE_EQ(r.ReconStartDate, DateOf(start));
}
