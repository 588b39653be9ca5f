/*
 * Brings the program's global state in line with a register image that was just read, first for a
 * recorder and then for one of its measurements. AdoptRidImage copies the RID image over the MID
 * image, and AdoptRecorderFiles draws constants, record version and reports from that same RID
 * image. AdoptMidImage expects the MID image to hold the measurement by then, and
 * AfterMeasurementFilesOpened relies on the MidStatusByteSet flag it may have set. The steps hand
 * results on through the global images, the logger and the main form state, so their order
 * matters.
 */
#include "app/open_file_steps.h"

#include <QFileInfo>

#include "app/main_form_state.h"
#include "app/recorder_image_files.h"
#include "app/recorder_ini_file.h"
#include "app/reconversion_workflow.h"
#include "app/sequence_from_mid.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/interval_features.h"
#include "foundation/interval_decoding.h"
#include "foundation/memory_capacity.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/type_sets.h"
#include "foundation/veltara_utils.h"
#include "recorder_workflows/connect_and_identify.h"
#include "link/identity_flags.h"
#include "link/memory_pointer.h"
#include "memory_reports/calibration_report.h"
#include "memory_reports/clock_record.h"
#include "memory_reports/information_report.h"
#include "memory_reports/register_listings.h"
#include "programming/battery_estimate.h"

namespace {

// Patches a serial-1000 image; true when it changed.
bool Patch1000(TRegisterImage& AImage)
{
    // A change is found by comparing whole images, so a patch that leaves the same values behind
    // counts as no change and causes no file write.
    const TRegisterImage before = AImage;
    PatchSerial1000Image(AImage, CurrentLogger().GetMaxIndSize());
    return !(AImage == before);
}

}  // namespace

bool AdoptRidImage(const QString& AFileName, QString* AError)
{
    bool ok = true;
    // Only a patched image is written back: an unchanged file stays as it was.
    if (Patch1000(RIDImage()) && !RIDImage().WriteFile(AFileName)) {
        // A failed write does not end the adoption: the image in memory stays patched, the steps
        // below still run, and the caller learns of the failure from the result and AError.
        ok = false;
        if (AError)
            *AError = QStringLiteral("Unable to write the RID file\r") + AFileName;
    }
    // Copied after the patch, so that the MID image starts with the patched registers too.
    MIDImage() = RIDImage();
    Mid2NtNms(1, false);
    ResetSalinityReconvertDef();
    ResetPressureReconvertDef();
    ResetDataReconvertDef();
    InitMeasurementTimeTotals();
    SetDefaultDVLimits();
    if (CurrentLogger().TypeNr() == TavikKestoAtHrtNr) {
        // The acoustic heart tag's transmit offset and retransmission
        // interval, as the recorder keeps them.
        THrTxRecorderSettings& tx = HrTxRecorderSettings();
        tx.TransmitOffset = RIDImage()[196];
        tx.RetransmitInterval = RIDImage()[197];
    }
    return ok;
}

bool AdoptRecorderFiles(const QString& ADataPath, const QString& ARecorderName, TOpenStepMessage AMessage)
{
    TCurrentLogger& logger = CurrentLogger();
    ClearImageReferenceValues();
    // Taken back for the new recorder. AdoptMidImage turns it on when register 57 is not 0, and
    // AfterMeasurementFilesOpened then leaves out the choice of a reference value.
    MainFormState().MidStatusByteSet = false;
    SetRecordVersion(RIDImage()[9]);
    LoadRidCalibrationConstants([AMessage](const QString& ACaption, const QString& AText) {
        if (AMessage)
            AMessage(ACaption, AText);
    });
    // No measurement is open yet. The mark is -1 because 0 is a real sequence number:
    // ParseMeasurementFileName gives it to a name without leading digits.
    logger.SetSequenceNumber(-1);
    // A GPS recorder's receive-code format decides how its codes decode.
    if (logger.TypeNr() == TavikGPSNr)
        LoadFPSFromRID();
    EstimateMemoryAndBattery(1, EstimateIntervals(), false);
    SetRecorderFileBases(ADataPath, ARecorderName, -1);
    // The result is kept while the clock report is still made; a clock file that does not read has
    // no effect on what is returned.
    const bool rci = WriteRecorderCalibrationReport();
    if (ReadRIDClockFile())
        WriteRIDClockReport();
    return rci;
}

void AdoptMidImage(const QString& AFileName, int ASequence)
{
    TCurrentLogger& logger = CurrentLogger();
    TMainFormState& mf = MainFormState();
    ApplyMidIdentity();
    SetRecorderFileBases(mf.DataPath, logger.RecorderName, ASequence);
    DecodeMemoryCounts(MIDImage(), false, false);
    DecodeStartTimeAndIntervals(true);
    StoreReconversionStartFromMid();
    if (Patch1000(MIDImage()))
        MIDImage().WriteFile(ChangeFileExt(AFileName, QStringLiteral(".MID")));
    Mid2NtNms(2, false);
    ClearImageReferenceValues();

    // The first matching test picks the reader, and at most one runs. Subtype 1 of TavikQuelpNr
    // takes reference A up to record version 30; at version 31 the first test turns it away and
    // the later ones decide. Without a readable .MRD file no reference is taken.
    if (MIDImage()[57] != 0) {
        mf.MidStatusByteSet = true;
    } else if (ReadRAMFile(ChangeFileExt(AFileName, QStringLiteral(".MRD")))) {
        const int type = static_cast<int>(logger.TypeNr());
        const bool sub = logger.SubTypeActive();
        if (type == PelluneRoderNr || (sub && SubTypeIndex() == 1 && !(type == TavikQuelpNr && logger.RecVersion() > 30)))
            ReadTempReferenceA();
        else if (sub && SubTypeIndex() == 2)
            ReadTempReferenceB();
        else if (ApplicationType() == atMarivox && In(type, {2, 3, 4, 12, 13}))
            ReadTempReferenceB();
        else if ((type == TavikCTDNr && !sub) || type == TavikLogicCTDNr)
            ReadConductivityReference();
    }
    ReadSeqRecIniFile(ASequence);
}

QStringList MeasurementOpenedReports(const QString& AFileName)
{
    // These are names derived from AFileName; whether the files exist is not tested here.
    QStringList files{ChangeFileExt(AFileName, QStringLiteral(".MIT"))};
    if (CurrentLogger().TypeNr() == TavikGPSNr)
        files << ChangeFileExt(AFileName, QStringLiteral(".GPS")) << ChangeFileExt(AFileName, QStringLiteral(".POS"));
    return files;
}

void AfterMeasurementFilesOpened(const QString& AFileName, bool AFromOpenMeasurement)
{
    const TCurrentLogger& logger = CurrentLogger();
    ReadMeasurementClock();
    const int type = static_cast<int>(logger.TypeNr());
    // The GPS conversion of this measurement takes its receive code from the
    // measurement's own image.
    if (AFromOpenMeasurement && type == TavikGPSNr)
        LoadFPSFromMID();
    // RstMinVersion is also the limit from which MID2ReConTime decodes the start time directly.
    // TavikQuelpNr has a second limit: below version 30 it gets the choice even when the table
    // would not ask for it.
    if (AFromOpenMeasurement && !MainFormState().MidStatusByteSet &&
        (logger.RecVersion() < RstMinVersion[static_cast<size_t>(type)] ||
         (type == TavikQuelpNr && logger.RecVersion() < 30)))
        SelectImageReferenceValue();
    if (!ProductionMode())
        return;
    // A listing counts as missing only when its source is there to make it from, so an existing
    // listing is not written again and an absent source is passed over.
    auto missing = [&](const char* AListing, const char* ASource) {
        return !QFileInfo(ChangeFileExt(AFileName, QLatin1String(AListing))).isFile() &&
               QFileInfo(ChangeFileExt(AFileName, QLatin1String(ASource))).isFile();
    };
    if (missing(".MET", ".MED"))
        WriteMETFile(AFileName);
    if (missing(".MRT", ".MRD"))
        WriteMRTFile(AFileName);
    if (missing(".MDR", ".MDD"))
        WriteMDRFile(AFileName);
}
