#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

#include "foundation/logger_type.h"
#include "foundation/register_image_ops.h"

// The recorder information report (.RIT): the text summary of a recorder as
// found at a connection (identity, capacity, mode and run status, memory use,
// battery estimate, power-downs, CRC state, group membership, measurement
// settings and, for the GPS recorder, its receive-code settings). The
// connection writes it from what it just read; the main window rebuilds it
// from a stored RID image. Also here: the copy of the RAM state bytes into
// the RID image, and the GPS receive-code settings of a stored image.

// --- Per-type tables of the report, indexed by TLoggerType
// First firmware version with the "DM" memory layout; 255 = never.
extern const TPerTypeBytes DmMinVersion;

// --- What the connection found besides the images and the estimate. The
// connect sequence fills it; a rebuild from a stored RID image leaves it.
// One owner; ResetGlobals("memory_reports") restores the start values.
struct TRitConnectionFacts {
    QString ConnectionTimeText;            // PC time of this connection
    QString SequenceNrText = QStringLiteral("0");  // sequence number (RID 43..44)
    bool CrcTestOnRid = true;              // "Perform CRC test when retrieving RID"
    bool RidComparedAfterCrcFault = false; // CRC failed twice, the two reads were equal
    bool MddFound = false;                 // the sequence's .MDD was found
};
TRitConnectionFacts& RitConnectionFacts();


// One member of a recorder group, as the group block of a radio recorder
// prints it.
struct TRitGroupMember {
    QString GroupName;
    int MemberIndex = 0;  // from 0
    QString Alias;
    int RFInterval = 0;   // minutes
    bool MinutesIntervalOn = false;
    int MinutesShift = 0;
    int SecondsShift = 0;
};
// Finds the group member of the recorder (sequence number, serial number,
// type); false when it is in no group. Installed by the recorder groups;
// without it no group block is written.
using TRitGroupMemberFinder = std::function<bool(int ASequence, int ASerial, TLoggerType AType, TRitGroupMember& AMember)>;
void SetRitGroupMemberFinder(TRitGroupMemberFinder AFinder);
// The installed finder (empty when none); the measurement report uses it too.
const TRitGroupMemberFinder& RitGroupMemberFinder();

// The lines of a group member: an empty line, then "\tIn Group : " ... .
void WriteGroupMemberLines(const TRitGroupMember& AMember, QStringList& ALines);

// Writes <RecorderFileBase>.RIT for CurrentLogger from RIDImage and
// BatteryCalcResult. AFromFile: the report is rebuilt from a stored RID
// image (connection time from the RID file, the battery at connection
// time, and the last known settings). True when the file was written; else
// "<file>: <reason>" is added to AFailures when given (the earlier file stays).
bool WriteRITFile(bool AFromFile, QStringList* AFailures = nullptr);

// The rebuild of a missing .RIT after the main window opened a stored RID
// image (and the user agreed): the memory and battery estimate for the RID
// image, the identity texts, for type 6 the GPS receive code, then
// WriteRITFile(true).
bool MakeRITFileFromRid();

// GpsReceiveFormat (foundation/register_image_ops.h) from bytes 25..29 of
// RIDImage, respectively MIDImage, when the serial number is above 645 and
// byte 29 is below 4; otherwise the defaults (NS 1, EW 0, BK 60, LK 20,
// PRC 0). GpsCodeFormat, the next sequence's, is left alone;
// GpsFormatFromRecord is cleared.
void LoadFPSFromRID();
void LoadFPSFromMID();

// After the RAM was read (DataBuffer holds it): RID 48..50 := the memory
// write address of the memory-count decoding, RID 53 := RAM 53 and, except
// for types 0, 1, 26 and 31, RID 51, 52, 54 := RAM 51, 52, 54.
void CopyRamStateToRid();
