/*
 * Connects to a recorder step by step and fills the shared state a later retrieve works from:
 * identity, image, version flags, memory counts and file bases. The order matters, as each stage
 * uses what the earlier ones stored. A failed exchange stops the sequence with an error text,
 * leaving what was already set in place, and no return path here closes the link.
 */
#include "link_session_temp_connect.h"

#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"
#include "foundation/interval_decoding.h"
#include "foundation/memory_capacity.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/image_transfer.h"
#include "link/memory_pointer.h"
#include "link/wake_up.h"
#include "memory_reports/clock_record.h"
#include "memory_reports/information_report.h"

bool TemporaryConnectForRetrieve(const TRetrieveCommandOptions& AOptions, QString& AError)
{
    const auto type = static_cast<TLoggerType>(AOptions.Type);
    TCurrentLogger& logger = CurrentLogger();
    logger.SetTypeNr(type);
    ComPortNumber() = AOptions.Port;
    // The type is used directly as a table index, so AOptions.Type must be a valid entry before
    // the call.
    BaudRate() = LoggerTypeTable[type].Baud;
    auto fail = [&](const QString& AText) {
        AError = ComErrorText(LastComError(), AText);
        return false;
    };
    if (!WakeRecorder(type))
        return fail(QStringLiteral("No answer from the recorder"));
    // These five types are asked for their ID through the variant without acknowledge; the others
    // use the normal exchange.
    const bool withAck = type != 0 && type != 1 && type != 24 && type != 26 && type != 31;
    if (!(withAck ? SendCommandReadReply(10, 4) : SendCommandReadReplyNoAck(10, 4)))
        return fail(QStringLiteral("Fault retrieving recorder ID"));
    // The serial number arrives low byte first: 0xD2 followed by 0x04 gives 0x04D2, which is 1234.
    const uint16_t serial = static_cast<uint16_t>(DataBuffer()[3] | (DataBuffer()[4] << 8));
    logger.SetSerialNumber(serial);
    SetRecordVersion(DataBuffer()[2]);
    logger.SetRecorderName();
    if (!SendCommandReadReply(6, logger.GetMaxIndSize()))
        return fail(QStringLiteral("Fault reading the recorder image"));
    CopyBufferToImage(RIDImage());
    // Both images start out equal; the flags below are derived from RIDImage, while
    // ReadImageExtras is given MIDImage.
    MIDImage() = RIDImage();
    SetSubTypeMode(RIDImage());
    SetVariantFlags(RIDImage());
    SetRoderEepromFlags();
    SetMagneticVersionFlags();
    SetOldFirmwareFlags(type);
    SetImageSequenceNumber(ImageWordOrZero(RIDImage(), 43));
    logger.SetSequenceNumber(ImageSequenceNumber());
    if (!ReadRecorderRam())
        return fail(QStringLiteral("Fault reading the recorder RAM"));
    DecodeRamMemoryCounts();
    CheckMeasBytesUsed(true, false, true);
    ReadImageExtras(MIDImage());
    SelectCalibrationSource();
    // Needs the recorder name and the sequence number, so it comes after both have been set from
    // the replies.
    SetRecorderFileBases(AOptions.Out, logger.RecorderName, ImageSequenceNumber());
    RitConnectionFacts().ConnectionTimeText =
        FormatDateTime(QStringLiteral("ddddd tt"), Now(), SystemFormatSettings());
    return true;
}
