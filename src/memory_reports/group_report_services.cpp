/*
 * Hooks the recorder groups into the reports and the retrieval by handing over callbacks. The two
 * helpers reach a recorder's group entry through ApplyToGroupLogger and work on it in a lambda.
 * Both turn an EFileError into an event log line, so trouble with the group file does not stop the
 * report or the retrieval.
 */
#include "memory_reports/group_report_services.h"

#include "data/group_operations.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/text_codec.h"
#include "link/data_retrieval.h"
#include "memory_reports/information_report.h"
#include "programming/settings_report.h"

namespace {

// A report is still written when the group file is unreadable: without
// the group block, and with a line in the event log.
bool FindGroupMember(int ASequence, int ASerial, TLoggerType AType, TRitGroupMember& AMember)
{
    try {
        // The casts keep the low 8 bits of the sequence and the low 16 bits of the serial number.
        // AMember is filled only inside the lambda, so callers read it only after a true result.
        return ApplyToGroupLogger(static_cast<uint8_t>(ASequence), static_cast<uint16_t>(ASerial), AType, 0, nullptr,
                                  [&AMember](rLogger& L, void*, int) {
                                      AMember.GroupName = L.FGroup->GetName();
                                      AMember.MemberIndex = L.FIndex;
                                      AMember.Alias = L.FAlias;
                                      AMember.RFInterval = L.F_RFinterval;
                                      AMember.MinutesIntervalOn = L.FGroup->FG_MscrON;
                                      AMember.MinutesShift = L.F_Mshift;
                                      AMember.SecondsShift = L.F_Sshift;
                                  });
    } catch (const EFileError& e) {
        EventLog::RegisterEvent(e.Message());
        return false;
    }
}

void CopyRetrievedDabToGroup(const QString& ADataFileName)
{
    const TCurrentLogger& logger = CurrentLogger();
    try {
        ApplyToGroupLogger(static_cast<uint8_t>(logger.SequenceNumber()), static_cast<uint16_t>(logger.SerialNumber()),
                           logger.TypeNr(), 0, nullptr,
                           [&ADataFileName](rLogger& L, void*, int) { CopyDabFileToGroup(L, ADataFileName); });
    } catch (const EFileError& e) {
        // Nothing is returned to the retrieval, so this log line is the only trace that the copy
        // failed.
        EventLog::RegisterEvent(QStringLiteral("Group copy of the DAB file failed: ") + e.Message());
    }
}

}  // namespace

void InstallGroupServices()
{
    SetRitGroupMemberFinder(&FindGroupMember);
    // The settings report of a new sequence names the group of that
    // sequence, the one after the recorder's current sequence.
    SetSettingsReportGroupLines([] {
        const TCurrentLogger& logger = CurrentLogger();
        TRitGroupMember member;
        QStringList lines;
        // With current sequence 7 this looks up sequence 8. Without a member the list stays empty
        // and the settings report gets no group lines from here.
        if (FindGroupMember(logger.SequenceNumber() + 1, logger.SerialNumber(), logger.TypeNr(), member))
            WriteGroupMemberLines(member, lines);
        return lines;
    });
    RetrievalServices().CopyToGroup = &CopyRetrievedDabToGroup;
}
