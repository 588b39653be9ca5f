/*
 * Keeps one process-wide table of function pointers, filled by setters and read back by kind.
 * Lookups give null until an entry is set, so installation must come before use.
 */
#include "conversion/decoder_table.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Installed code, not conversion state: ResetGlobals leaves it alone.
struct TDecoderTable {
    std::array<TRecordDecoder, MaxDecoderKind + 1> Decoders{};
    std::vector<TDecoderPassReset> Resets;
    TRamTailConductivityStep RamTailConductivity = nullptr;
};

TDecoderTable& table()
{
    static TDecoderTable t;
    return t;
}

}  // namespace

void SetRecordDecoder(uint8_t AKind, TRecordDecoder ADecoder)
{
    if (AKind < MinDecoderKind || AKind > MaxDecoderKind)
        return;
    table().Decoders[AKind] = ADecoder;
}

TRecordDecoder RecordDecoder(uint8_t AKind)
{
    // Shared kinds are redirected before the bounds check, so 5 reads slot 20 and slot 0 is never
    // read.
    if (AKind == 0 || AKind == 5 || AKind == 8)
        AKind = 20;
    else if (AKind == 27)
        AKind = 24;
    if (AKind > MaxDecoderKind)
        return nullptr;
    return table().Decoders[AKind];
}

void AddDecoderPassReset(TDecoderPassReset AReset)
{
    auto& resets = table().Resets;
    // Dropping null here lets RunDecoderPassResets call each entry untested.
    if (AReset && std::find(resets.begin(), resets.end(), AReset) == resets.end())
        resets.push_back(AReset);
}

void RunDecoderPassResets()
{
    for (TDecoderPassReset reset : table().Resets)
        reset();
}

void ClearRecordDecoders()
{
    // Assigning a fresh table also clears the RAM tail conductivity step, which must then be set
    // again.
    table() = TDecoderTable();
}

void SetRamTailConductivityStep(TRamTailConductivityStep AStep)
{
    table().RamTailConductivity = AStep;
}

TRamTailConductivityStep RamTailConductivityStep()
{
    return table().RamTailConductivity;
}
