/*
 * Keeps the filter settings in one static object and hands out references to its fields, so
 * callers read and write through the same accessor; a reset assigns fresh start values in place,
 * and references taken earlier stay valid.
 */
#include "conversion/heart_rate_filter_settings.h"

#include "foundation/globals_registry.h"

namespace {

struct THeartRateFilterSettings {
    bool HRFilterOn = false;
    uint16_t HRFilterQILevel = 0;
    uint16_t HRFilterOutput = 0;
    uint16_t HRFilterLimitMode = 0;
    uint16_t HRFilterHigh = 1000;
    uint16_t HRFilterLow = 0;
};

// Built on first use, so it is ready whatever the order of static initialisation.
THeartRateFilterSettings& settings()
{
    static THeartRateFilterSettings s;
    return s;
}

const GlobalsRegistrar heartRateFilterSettingsReset("conversion", [] { settings() = THeartRateFilterSettings(); });

}  // namespace

bool& HRFilterOn() { return settings().HRFilterOn; }
uint16_t& HRFilterQILevel() { return settings().HRFilterQILevel; }
uint16_t& HRFilterOutput() { return settings().HRFilterOutput; }
uint16_t& HRFilterLimitMode() { return settings().HRFilterLimitMode; }
uint16_t& HRFilterHigh() { return settings().HRFilterHigh; }
uint16_t& HRFilterLow() { return settings().HRFilterLow; }
