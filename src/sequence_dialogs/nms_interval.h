#pragma once
#include <array>
#include <cstdint>
#include <vector>

// The features of one measurement interval of the heart-rate recorders that
// exclude each other: saving the ECG, continuous ECG measurement and a
// primary/secondary choice. Switching one on disables (and the view
// unticks) the others; switching it off enables them again. The view is
// told through IIntervalSettingsView.

enum TFeatureSetting { ifsNotSupported, ifsContinuous, ifsECG, ifsPrimarySecondary, ifsBigHrBuffer };
constexpr int FeatureSettingCount = 5;

class IIntervalSettingsView {
public:
    virtual ~IIntervalSettingsView() = default;
    virtual void SetFeatureChecked(int AIndex, TFeatureSetting AFeatureSetting, bool AActive) = 0;
    virtual void SetFeatureEnabled(int AIndex, TFeatureSetting AFeatureSetting, bool AEnabled) = 0;
};

class TNmsInterval {
public:
    // No constraints, nothing blocked, nothing active. AListener may be null.
    TNmsInterval(int AIndex, IIntervalSettingsView* AListener);
    // With the default constraints: ECG, continuous measurement and the
    // primary/secondary choice exclude each other (for the features the
    // current recorder supports).
    static TNmsInterval CreateDefault(int AIndex, IIntervalSettingsView* AListener);

    // Stored only for a supported feature.
    void AddConstraint(TFeatureSetting AFeatureSetting, const std::vector<TFeatureSetting>& AConnectedFeatures);
    bool IsEnabled(TFeatureSetting AFeatureSetting) const;
    // Nothing when the feature is blocked.
    void SetActive(TFeatureSetting AFeatureSetting, bool AActive);
    bool IsActive(TFeatureSetting AFeatureSetting) const;
    static bool IsFeatureSupported(TFeatureSetting AFeatureSetting);

private:
    IIntervalSettingsView* FListener;
    int FIndex;
    std::array<std::vector<TFeatureSetting>, FeatureSettingCount> FConstraints{};
    // The active features blocking each feature (bit f: feature f).
    std::array<uint8_t, FeatureSettingCount> FBlockers{};
    std::array<bool, FeatureSettingCount> FActive{};
};
