#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "foundation/date_time.h"
#include "foundation/logger_type.h"
#include "foundation/register_image.h"

// Lines the recorder information report (.RIT, from the RID image) and the
// measurement report (.MIT, from the MID image) write alike. Where the two
// differ only in their wording or column, the caller passes its own.

// A date and time as the reports print it.
QString ReportDateTimeText(TDateTime AValue);

// A row of the measurement table: name, count, memory per cent.
QString ReportTableRow(const QString& AName, qint64 ACount, qint64 APerCent);

// The firmware line: AVersion, then "DM/" from ADmMinVersion on, the CRC kind,
// the baud rate and the firmware options of CurrentLogger.
QString ReportVersionText(const QString& AVersion, const TPerTypeBytes& ADmMinVersion);

// The wording of the power-down lines of a report.
struct TPowerDownTexts {
    QString CausedBy;       // "...Possibly caused by   : "
    QString OccurredOnce;   // the measurement of a single power-down
    QString OccurredFirst;  // of the first of several
    QString OccurredLast;   // of the last of several
};
// The power-down count of AImage (byte 57) and its likely cause, where the
// recorder keeps it the measurements it occurred at, and a power-down when
// the box was connected (byte 39).
void AppendPowerDownLines(QStringList& ALines, const TRegisterImage& AImage, const TPowerDownTexts& ATexts);

// The recorder mode of AImage (byte 45), the labels padded to ALabelWidth.
void AppendRecorderModeLines(QStringList& ALines, const TRegisterImage& AImage, TDateTime AInitiation,
                             int ALabelWidth);

// The measurement time and memory use of BatteryCalcResult.
void AppendMemoryUseLines(QStringList& ALines);

// The battery estimate of BatteryCalcResult; the value at connection time
// after AAtConnectionLabel, none when it is empty.
void AppendBatteryLines(QStringList& ALines, const QString& AAtConnectionLabel);

// The suffix of the recorder type's name for its variants (G2, Fenno,
// recharge ...); AWithQuelpRfG2: the radio heart tag's G2 too.
QString ReportTypeSuffix(bool AWithQuelpRfG2);

// The text of a run status (byte 47); nullptr for a status without one.
const char* RunStatusText(uint8_t AStatus);

// The counts of a logic-level recorder (types 7, 8, 11) from AImage: taken,
// saved, the pressure limit and, for the CTD, its salinity switch.
void AppendLogicRecorderCounts(QStringList& ALines, const TRegisterImage& AImage);

// The receive code format of the GPS recorder in AImage (bytes 25..29,
// digital filter byte 59), after the filter line AFilterHead.
void AppendGpsReceiveLines(QStringList& ALines, const TRegisterImage& AImage, const QString& AFilterHead);

// Whether the image (AImageName: "RID", "MID") was CRC-tested, else how it
// compared with the sequence's .MDD; AWithCompareLine: the line of a CRC
// fault passed by two equal reads.
struct TRitConnectionFacts;
void AppendCrcTestLines(QStringList& ALines, const TRitConnectionFacts& AFacts, const QString& AImageName,
                        bool AWithCompareLine);

// --- Writing the files of a connection or retrieval

// Writes ABytes to AFileName whole through the checked writer; the earlier
// file stays when it cannot. False then, with "<file>: <reason>" (the
// system's reason) appended to AFailures when given.
bool WriteReportBytes(const QString& AFileName, const QByteArray& ABytes, QStringList* AFailures);
// The same for a report's lines: Windows-1252 text, CR LF after each line.
bool WriteReportText(const QString& AFileName, const QStringList& ALines, QStringList* AFailures);
