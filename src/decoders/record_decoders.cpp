/*
 * Fills the conversion's decoder table by calling the installer of each decoder family in turn;
 * the installers register their own decoders and pass resets.
 */
#include "decoders/record_decoders.h"

#include "conversion/decoder_table.h"
#include "decoders/activity_decoders.h"
#include "decoders/activity_g2_decoders.h"
#include "decoders/heart_activity_decoders.h"
#include "decoders/ctd_decoders.h"
#include "decoders/heart_decoders.h"
#include "decoders/light_tag_decoders.h"
#include "decoders/pitch_roll_decoders.h"
#include "decoders/stationary_decoders.h"
#include "decoders/tdti_decoders.h"
#include "decoders/tilt_tag_decoders.h"
#include "decoders/temperature_decoders.h"

// A new family needs its header included above and its installer called here, otherwise its kinds
// are not registered by this function.
void InstallRecordDecoders()
{
    // Each decoder family adds its kinds here:
    //   SetRecordDecoder(kind, &Decoder);  AddDecoderPassReset(&ResetState);
    InstallTemperatureDecoders();
    InstallHeartDecoders();
    InstallHeartActivityDecoders();
    InstallActivityG2Decoders();
    InstallActivityDecoders();
    InstallCtdDecoders();
    InstallPitchRollDecoders();
    InstallStationaryDecoders();
    InstallTiltTagDecoders();
    InstallLightTagDecoders();
    InstallTDTiDecoders();
}
