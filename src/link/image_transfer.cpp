/*
 * Moves register bytes between the one shared DataBuffer and the register images, and judges an
 * identity reply lying in that buffer. Whole-image copies keep address and index equal, while
 * settings and clock bytes are packed from index 1. SendSettingsByte alone sends something; for
 * the rest the caller must have read the reply before a check or a copy out, and must send a
 * filled buffer before another step overwrites it. CurrentLogger's type and version choose the
 * lengths and layouts, so they have to be set first.
 */
#include "link/image_transfer.h"

#include <initializer_list>

#include "foundation/bcd.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/logger_type.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"
#include "foundation/utc.h"
#include "link/command_primitives.h"
#include "link/connection.h"

namespace {

constexpr uint8_t SettingsByteCommand = 14;
// Below this serial number a recorder carries the old identity generation.
constexpr uint16_t NewIdentityMinSerial = 550;

uint8_t ImageByte(const TRegisterImage& image, int address)
{
    return image.Contains(address) ? image[address] : 0;
}

// Low byte at the lower address: 0x26 at 4 and 0x02 at 5 give 0x0226, serial 550.
uint16_t ImageWord(const TRegisterImage& image, int address)
{
    return static_cast<uint16_t>(ImageByte(image, address) | (ImageByte(image, address + 1) << 8));
}

uint16_t ReplySerial()
{
    const std::vector<uint8_t>& buffer = DataBuffer();
    return static_cast<uint16_t>(buffer[3] | (buffer[4] << 8));
}

// The type has the capability from firmware version AMin on (NeverVersion: never).
bool VersionReaches(uint8_t AMin)
{
    return AMin != NeverVersion && CurrentLogger().RecVersion() >= AMin;
}

}  // namespace

void CopyBufferToImage(TRegisterImage& AImage)
{
    const int last = CurrentLogger().GetMaxIndSize();
    // The image only grows here; in a larger one the bytes above last keep their old values.
    if (AImage.Size() < last)
        AImage.Resize(last);
    const std::vector<uint8_t>& buffer = DataBuffer();
    for (int a = 1; a <= last; ++a)
        AImage[a] = buffer[static_cast<size_t>(a)];
    AImage.SetFileName(QString());  // the recorder's bytes now, not a file's
}

void CopyParameterImageToBuffer()
{
    const int last = CurrentLogger().GetMaxIndSize();
    const TRegisterImage& image = ParameterImage();
    std::vector<uint8_t>& buffer = DataBuffer();
    for (int a = 1; a <= last; ++a)
        buffer[static_cast<size_t>(a)] = ImageByte(image, a);
}

int CopySettingsToBuffer()
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const int base = type == PTHverixNr ? 14 : 15;
    const TRegisterImage& image = ParameterImage();
    std::vector<uint8_t>& buffer = DataBuffer();

    // These types have a second settings block from register 201, which the plain copy below would
    // not reach.
    const bool heartBlocks = (type == TavikQuelpHRTNr || type == TavikQuelpRfHrtNr || type == TavikTarvoHRTnr ||
                              type == TavikKestoHrtNr) &&
                             !TavikQuelpHrtOldIndON();
    if (heartBlocks) {
        for (int i = 1; i <= HeartSettingsLength; ++i)
            buffer[static_cast<size_t>(i)] = ImageByte(image, base + i);
        const int last = logger.GetMaxIndSize();
        // Packs the second block directly behind the first, leaving out the registers between
        // them: register 201 goes to index HeartSettingsLength + 1. With last at 210 the count
        // returned is HeartSettingsLength + 10.
        for (int a = 201; a <= last; ++a)
            buffer[static_cast<size_t>(HeartSettingsLength + a - 200)] = ImageByte(image, a);
        // Without the test, a last address below 200 would make the count smaller than the first
        // block already filled.
        return last >= 201 ? HeartSettingsLength + last - 200 : HeartSettingsLength;
    }

    const int count = logger.GetHIndSize();
    for (int i = 1; i <= count; ++i)
        buffer[static_cast<size_t>(i)] = ImageByte(image, base + i);
    return count;
}

bool CheckRecorderIdentity()
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const uint16_t serial = ReplySerial();
    const QString serialText = TCurrentLogger::GetRecorderSerial(serial);

    const uint8_t code = DataBuffer()[1];
    // Either of the type's two codes will do; the serial is compared only after the type fits.
    if (code != TypeCodes[type] && code != TypeCodesAlt[type])
        return false;

    if (RecorderConnected()) {
        // The letter is derived from the serial CurrentLogger holds, the rest of the name from the
        // serial in the reply, so a different recorder of the same type fails here.
        const QString name =
            TCurrentLogger::GetRecorderLetter(type, static_cast<uint16_t>(logger.SerialNumber())).toUpper() +
            serialText;
        return name == logger.RecorderName;
    }
    return ImageWord(ParameterImage(), 4) == serial;
}

bool CheckIdGeneration(QString& AMessage)
{
    AMessage.clear();
    // On a mismatch OldIdentity follows the image, not the recorder: image serial 600 against
    // reply 549 clears it, image 549 against reply 600 sets it. When both are of one generation it
    // stays as it was.
    const bool imageOld = ImageWord(ParameterImage(), 4) < NewIdentityMinSerial;
    const bool recorderOld = ReplySerial() < NewIdentityMinSerial;
    if (recorderOld && !imageOld) {
        AMessage = QString::fromLatin1(IdGenerationNewOldMessage);
        OldIdentity() = false;
        return false;
    }
    if (!recorderOld && imageOld) {
        AMessage = QString::fromLatin1(IdGenerationOldNewMessage);
        OldIdentity() = true;
        return false;
    }
    return true;
}

void PutPcTimeInBuffer()
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const uint8_t version = logger.RecVersion();

    // The shift to UTC comes before the decoding because it can also change the day, month or
    // year.
    TDateTime time = Now();
    if (TUtc::Supported(logger))
        time = TUtc::LocalTimeToUtcTime(time);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDateTime(time, year, month, day, hour, minute, second, msec);

    uint8_t yearByte = ByteToBcd(static_cast<uint16_t>(year));
    // These firmware versions take a fixed year byte.
    if (VersionReaches(RstMinVersion[type]) &&
        ((type == TavikQuelpRFNr && version < 8) || (type == TavikQuelpNr && version == 17) ||
         (type == TavikZibboRFnr && version < 10)))
        yearByte = 0x02;

    uint16_t hourValue = static_cast<uint16_t>(hour);
    // Converted in place before the BCD packing, which needs the final hour. A type whose entry is
    // NeverVersion gets the 12-hour form at every version.
    if (!VersionReaches(MsoMinVersion[type]) || (type == TavikBirdNr && version < 7))
        HourTo12HourClock(hourValue);

    std::vector<uint8_t>& buffer = DataBuffer();
    buffer[1] = ByteToBcd(static_cast<uint16_t>(day));
    buffer[2] = ByteToBcd(static_cast<uint16_t>(month));
    buffer[3] = yearByte;
    buffer[4] = ByteToBcd(static_cast<uint16_t>(second));
    buffer[5] = ByteToBcd(static_cast<uint16_t>(minute));
    buffer[6] = ByteToBcd(hourValue);
}

bool SendSettingsByte(uint8_t AValue)
{
    // Tested before the buffer is touched, so a refusal leaves DataBuffer intact. A false result
    // can mean this refusal or a failed write.
    if (!VersionReaches(SettingsByteMinVersion[CurrentLogger().TypeNr()]))
        return false;
    DataBuffer()[1] = AValue;
    return SendCommandWriteAcked(SettingsByteCommand, 1, 1);
}
