#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "foundation/logger_type.h"

// "Retrieve Data Options": how many memory bytes the next retrieval asks
// for, and (production mode, stationary recorders) from which memory page.
// The dialog shows what LoadRetrieveOptions gives; StoreRetrieveOptions
// holds the rules of its OK.

enum TRetrieveAmount { raLastSaved = 0, raUserDefined = 1, raWholeMemory = 2 };

struct TRetrieveOptionsView {
    QString SavedBytesText;         // "Last saved number of byte: "
    QString SavedMeasurementsText;  // "Equivalent number of measurements"
    int Amount = raLastSaved;
    int64_t UserBytes = 0;          // the user-defined count (0..99999999)
    int64_t CapacityBytes = 0;
    int32_t CapacityMeasurements = 0;
    bool PageShown = false;
    int64_t Page = 1;
    bool operator==(const TRetrieveOptionsView&) const = default;
};

// The page entry shows for types 21, 27, 32 and 34 to 43 in production mode.
bool RetrievePageOffered(TLoggerType AType, bool AProductionMode);

// From the retrieval globals, the bytes the recorder reports as used, the
// estimate's measurement count text and CurrentLogger's capacity.
TRetrieveOptionsView LoadRetrieveOptions(TLoggerType AType, bool AProductionMode, const QString& AMeasurementCountText);

// The question when a user count exceeds the memory: true keeps the count.
inline constexpr const char* RetrieveOverCapacityCaption = "User data definition > max defined data";
inline constexpr const char* RetrieveOverCapacityText = "Do you want to use your definition";

struct TRetrieveOptionsPrompts {
    std::function<bool()> KeepOverCapacity;           // Yes/No question above
    std::function<void(const QString&)> ShowMessage;  // a notice with OK
};
// Stores the confirmed options into the retrieval globals.
void StoreRetrieveOptions(const TRetrieveOptionsView& AView, TLoggerType AType, bool AProductionMode,
                          const TRetrieveOptionsPrompts& APrompts);
