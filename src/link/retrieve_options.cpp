/*
 * Moves the retrieval settings between program-wide values, reached through accessor functions,
 * and a plain view struct that a dialog can show and edit. Loading fills the view with used bytes,
 * capacity and start page; storing takes the edited view and writes the mode, byte count and page
 * back. Both directions ask the same rule whether a start page applies, so a hidden page is not
 * read and is stored as 1.
 */
#include "link/retrieve_options.h"

#include <algorithm>

#include "foundation/memory_capacity.h"
#include "link/data_retrieval.h"

bool RetrievePageOffered(TLoggerType AType, bool AProductionMode)
{
    const int t = static_cast<int>(AType);
    return AProductionMode && (t == 21 || t == 27 || t == 32 || (t >= 34 && t <= 43));
}

TRetrieveOptionsView LoadRetrieveOptions(TLoggerType AType, bool AProductionMode, const QString& AMeasurementCountText)
{
    TRetrieveOptionsView v;
    v.UserBytes = UserByteCount();
    if (MeasBytesUsed() == 0) {
        v.SavedBytesText = QStringLiteral("0");
        v.SavedMeasurementsText = QStringLiteral("0");
    } else {
        v.SavedBytesText = QString::number(MeasBytesUsed());
        v.SavedMeasurementsText = AMeasurementCountText;
    }
    // Whole memory is not kept as a mode of its own: it is stored as a user-defined count equal to
    // the capacity, and so loads as raUserDefined.
    v.Amount = UserDefinedRetrieval() ? raUserDefined : raLastSaved;
    int32_t measurements = 0, bytes = 0;
    GetMemoryCapacity(measurements, bytes);
    v.CapacityBytes = bytes;
    v.CapacityMeasurements = measurements;
    v.PageShown = RetrievePageOffered(AType, AProductionMode);
    if (v.PageShown)
        v.Page = RetrieveStartPage();
    return v;
}

void StoreRetrieveOptions(const TRetrieveOptionsView& AView, TLoggerType AType, bool AProductionMode,
                          const TRetrieveOptionsPrompts& APrompts)
{
    const int64_t v = AView.UserBytes;
    switch (AView.Amount) {
    case raUserDefined:
        UserDefinedRetrieval() = true;
        // With a capacity of 1000, a count of 800 is stored silently. For 1500 the user is asked:
        // yes stores 1500, while no, or no KeepOverCapacity function, stores 1000.
        if (v <= AView.CapacityBytes) {
            UserByteCount() = static_cast<int32_t>(v);
        } else if (APrompts.KeepOverCapacity && APrompts.KeepOverCapacity()) {
            if (APrompts.ShowMessage)
                APrompts.ShowMessage(QStringLiteral("Using ") + QString::number(v));
            UserByteCount() = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
        } else {
            if (APrompts.ShowMessage)
                APrompts.ShowMessage(QStringLiteral("Number of data changed to ") + QString::number(AView.CapacityBytes));
            UserByteCount() = static_cast<int32_t>(AView.CapacityBytes);
        }
        break;
    case raWholeMemory:
        UserDefinedRetrieval() = true;
        UserByteCount() = static_cast<int32_t>(AView.CapacityBytes);
        break;
    default:
        UserDefinedRetrieval() = false;
        break;
    }
    RetrieveStartPage() = RetrievePageOffered(AType, AProductionMode) ? std::max<int64_t>(AView.Page, 0) : 1;
}
