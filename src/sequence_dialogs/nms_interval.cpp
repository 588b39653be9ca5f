/*
 * Keeps the active and blocked state of one interval's features. Each feature has a bit set of its
 * blockers and is enabled while that set is empty. SetActive changes the sets along the
 * constraints and passes the result to the view. Constraints belong before the first SetActive,
 * since adding one does not block anything for a feature already active.
 */
#include "sequence_dialogs/nms_interval.h"

#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/type_sets.h"

TNmsInterval::TNmsInterval(int AIndex, IIntervalSettingsView* AListener) : FListener(AListener), FIndex(AIndex) {}

// Each exclusion is entered from every side, because SetActive follows just the list of the
// feature being switched.
TNmsInterval TNmsInterval::CreateDefault(int AIndex, IIntervalSettingsView* AListener)
{
    TNmsInterval i(AIndex, AListener);
    i.AddConstraint(ifsECG, {ifsContinuous, ifsPrimarySecondary});
    i.AddConstraint(ifsContinuous, {ifsECG, ifsPrimarySecondary});
    i.AddConstraint(ifsPrimarySecondary, {ifsECG, ifsContinuous});
    return i;
}

void TNmsInterval::AddConstraint(TFeatureSetting AFeatureSetting, const std::vector<TFeatureSetting>& AConnectedFeatures)
{
    if (IsFeatureSupported(AFeatureSetting))
        FConstraints[AFeatureSetting] = AConnectedFeatures;
}

bool TNmsInterval::IsEnabled(TFeatureSetting AFeatureSetting) const { return FBlockers[AFeatureSetting] == 0; }

bool TNmsInterval::IsActive(TFeatureSetting AFeatureSetting) const { return FActive[AFeatureSetting]; }

bool TNmsInterval::IsFeatureSupported(TFeatureSetting AFeatureSetting)
{
    const TCurrentLogger& l = CurrentLogger();
    switch (AFeatureSetting) {
    case ifsContinuous: return FeatureClass<TFeatureContinuous>().Supported(l);
    case ifsECG: return FeatureClass<TFeatureSaveBuffer>().Supported(l);
    case ifsPrimarySecondary: return true;
    case ifsBigHrBuffer: return FeatureClass<TFeatureBigHrBuffer>().Supported(l);
    default: return false;
    }
}

void TNmsInterval::SetActive(TFeatureSetting f, bool AActive)
{
    // A blocked feature can be switched neither on nor off, and the view is not told.
    if (!IsEnabled(f))
        return;
    FActive[f] = AActive;
    if (FListener)
        FListener->SetFeatureChecked(FIndex, f, AActive);
    // The activity heart-rate recorders measure these together.
    if (In(CurrentLogger().TypeNr(), {38, 41}))
        return;
    // ifsECG is 2, so its bit is 4: switching ECG on sets 4 in FBlockers of the other two, and
    // switching it off clears it. Repeating a call changes nothing, which a plain counter would
    // not give.
    const uint8_t bit = static_cast<uint8_t>(1u << f);
    for (const TFeatureSetting g : FConstraints[f]) {
        const bool wasEnabled = IsEnabled(g);
        if (AActive)
            FBlockers[g] |= bit;
        else
            FBlockers[g] &= static_cast<uint8_t>(~bit);
        const bool enabled = IsEnabled(g);
        if (FListener && wasEnabled != enabled)
            FListener->SetFeatureEnabled(FIndex, g, enabled);
    }
}
