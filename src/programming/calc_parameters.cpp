/*
 * Turns the facts known about the current recorder type into the state of a parameter form, and
 * turns the confirmed form back into the globals an estimate reads. DefCalcView fills a plain
 * struct, DefCalcMemoryItems and DefCalcMemoryItemChosen work on that struct while the form is
 * open, and StoreDefCalcChoice writes the result. What ties the steps together is the index of the
 * memory item: its place in the lists of ItemsOf must match its place in the size and version
 * lists of StoreDefCalcChoice. Each step reads type and application anew, so both must stay the
 * same from the view to the store.
 */
#include "programming/calc_parameters.h"

#include <algorithm>

#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/recorder_state.h"
#include "foundation/type_sets.h"
#include "link/identity_flags.h"
#include "programming/nms_estimate.h"

namespace {

using TItems = std::vector<TDefCalcMemory>;

// The type's "Memory size" items and the item chosen before the user
// confirmed the form once.
struct TTypeItems {
    TItems Items;
    // An index into Items, not a size. DefCalcView limits it to the last item before use.
    int Default = 0;
};

// The order of the items is a contract: StoreDefCalcChoice looks up the exact byte size and the
// firmware by the same index, so a new or moved item needs the same change there. A type without a
// case gets an empty list, which DefCalcView shows as "none selected".
TTypeItems ItemsOf(int AType, TApplicationType AApplication)
{
    switch (AType) {
    case 0: return {{{130, 87, 87}, {260, 175, 175}, {525, 349, 260}, {790, 524, 393}, {1050, 700, 525}}, 2};
    case 2:
        if (AApplication == atGastrel)
            return {{{130, 43, 86}}, 0};
        return {{{65, 22, 44}, {130, 43, 86}, {260, 87, 174}}, 0};
    case 3:
        if (AApplication == atOrbanel)
            return {{{65, 21, 43}, {131, 65, 65}, {262, 131, 131}}, 0};
        return {{{65, 21, 43}, {130, 43, 87}}, 0};
    case 4: return {{{130, 43, 86}, {260, 87, 174}, {390, 130, 260}, {790, 262, 524}}, 1};
    case 5:
    case 8: return {{{200, 43, 86}, {390, 87, 174}}, 1};
    case 6: return {{{130, 30, 60}, {260, 54, 108}}, 1};
    case 7: return {{{390, 125, 250}, {790, 251, 502}}, 1};
    case 9:
    case 11: return {{{260, 43, 86}, {525, 87, 174}}, 1};
    case 10: return {{{260, 43, 86}, {525, 87, 174}}, 0};
    case 12: return {{{1050, 350, 700}, {2100, 700, 1400}}, 1};
    case 13: return {{{16, 5, 10}, {65, 21, 43}, {131, 43, 87}}, 1};
    case 14: return {{{260, 29, 87}, {390, 43, 130}}, 1};
    case 16: return {{{260, 17, 87}, {390, 26, 130}}, 1};
    case 18: return {{{65, 26, 52}}, 0};
    case 19: return {{{65, 21, 43}, {130, 43, 86}, {262, 87, 174}}, 2};
    case 21: return {{{33000, 5590, 4125}, {66000, 11185, 8250}}, 1};
    case 22: return {{{65, 43, 43}, {130, 86, 86}}, 1};
    case 25: return {{{65, 21, 43}, {130, 43, 86}, {2048, 699, 1398}}, 3};
    case 27: return {{{33000, 8389, 8389}, {66000, 16777, 16777}}, 0};
    case 42: return {{{33000, 16777, 8389}, {66000, 33556, 16777}}, 0};
    case 29: return {{{131, 32, 65}}, 0};
    case 32:
    case 33:
    case 44:
    case 34: return {{{2048, 699, 1398}}, 0};
    case 35: return {{{33000, 3355, 6710}, {66000, 6710, 6710}}, 0};
    case 36:
    case 43: return {{{2048, 105, 1398}}, 0};
    case 37: return {{{131, 32, 65}}, 0};
    case 38:
    case 41: return {{{2048, 100, 1398}, {16777, 799, 1398}}, 0};
    case 39: return {{{33000, 1118, 1118}, {66000, 2236, 2236}}, 1};
    case 40: return {{{1048, 52, 524}}, 0};
    default: return {};
    }
}

// Firmware of the big heart-rate buffer, and the firmware the heart types
// assume without it.
uint8_t LongEcgVersion(int AType)
{
    // For types 33 and 44 the long-buffer firmware (31 and 1) has a lower number than the plain
    // one (32 and 36), so the two can only be told apart by equality, not by "at least".
    return AType == 44 ? 1 : 31;
}
uint8_t PlainEcgVersion(int AType)
{
    switch (AType) {
    case 32: return 9;
    case 33: return 32;
    case 44: return 36;
    default: return 31;
    }
}

int32_t CatalogueSize(int AType)
{
    // The type number indexes the table unchecked, so it must be a valid type.
    return LoggerTypeTable[static_cast<size_t>(AType)].MaxData;
}

void SetVersion(uint8_t AVersion)
{
    SetRecordVersion(AVersion);
}

}  // namespace

// TempOnlyPanel is settled in two passes: a general rule first, then lists of types that overrule
// it. With AOnlineOnly the general rule gives false on each path and the function returns before
// the second pass, so storing that view leaves the temperature-only globals alone.
TDefCalcView DefCalcView(bool AOnlineOnly)
{
    const TCurrentLogger& logger = CurrentLogger();
    const int type = logger.TypeNr();
    const TApplicationType application = ApplicationType();
    const uint8_t version = logger.RecVersion();
    const TCD_SET& settings = BatteryCalcSettings();
    TDefCalcView v;

    // Step 1: "Temp. only" and the hidden option box.
    if (application == atOrbanel)
        v.TempOnlyPanel = false;
    else if ((!SubTypeSupported[static_cast<size_t>(type)] || type == TavikCTDNr) && !In(type, {0, 14, 16}))
        v.TempOnlyPanel = false;
    else
        v.TempOnlyPanel = !AOnlineOnly && type != PelluneCTDnr;
    v.TempOnlyVisible = true;
    v.TempOnlyChecked = logger.TempOnly || logger.GetSubTypeActive();

    // Here every type but the GPS one gets the logic pair, while the full form below gives it to
    // types 7, 8 and 11 only. Memory stays empty and Selected stays -1.
    if (AOnlineOnly) {
        v.DeploymentPanel = true;
        v.GpsPair = type == TavikGPSNr;
        v.LogicPair = !v.GpsPair;
        v.Gps = settings.NGPS;
        v.Logic = settings.LTP;
        return v;
    }

    v.MemoryPanel = true;
    v.GpsPair = type == TavikGPSNr;
    v.LogicPair = In(type, {7, 8, 11});
    v.DeploymentPanel = v.GpsPair || v.LogicPair;
    v.Gps = settings.NGPS;
    v.Logic = settings.LTP;
    v.FennoPanel = type == TavikFennoNr;
    v.FennoTemperature = FennoTemperature();

    const TTypeItems items = ItemsOf(type, application);
    v.Memory = items.Items;
    // -1 means that no choice has been stored yet, so the type's own default applies. Once
    // StoreDefCalcChoice has run, the stored index is used instead.
    int selected = MemorySizeChoice() == -1 ? items.Default : MemorySizeChoice();
    if (selected < -1)
        selected = -1;
    // The remembered index is not tied to a type and may exceed this list: a remembered 4 with a
    // list of two items becomes 1. Type 25, with default 3 and three items, starts at 2 in the
    // same way.
    if (!v.Memory.empty() && selected >= static_cast<int>(v.Memory.size()))
        selected = static_cast<int>(v.Memory.size()) - 1;
    v.Selected = v.Memory.empty() ? -1 : selected;

    // Overrules the general rule, even for atOrbanel. For several of these types the switch below
    // hides the box itself, but the panel flag still counts: StoreDefCalcChoice tests
    // TempOnlyPanel, not TempOnlyVisible, and needs it to store the option of type 35.
    if (In(type, {3, 19, 22, 25, 32, 33, 35, 44}))
        v.TempOnlyPanel = true;
    if (In(type, {34, 36, 38, 40, 41, 43}))
        v.TempOnlyPanel = false;

    // Only types that call this show the option box; the others keep the hidden default of
    // TDefCalcView.
    auto option = [&](const char* ACaption, bool AEnabled, bool AChecked) {
        v.OptionVisible = true;
        v.OptionEnabled = AEnabled;
        v.OptionChecked = AChecked;
        v.OptionCaption = QString::fromLatin1(ACaption);
    };
    switch (type) {
    case 0:
        option("High Res type", true, RoderFirmware22Up());
        v.TempOnlyVisible = false;
        break;
    case 2:
        if (application == atGastrel)
            option("High Temp. Batt.", true, version > 20);
        break;
    case 3:
        if (application == atOrbanel) {
            // Disabled because the memory item decides it; DefCalcMemoryItemChosen keeps the tick
            // in step.
            option("T16 type", false, QuelpSubType2());
            v.TempOnlyVisible = false;
            // The item is found back from the firmware that StoreDefCalcChoice wrote for it: 40
            // belongs to item 2, 31 to item 1. This replaces the remembered index.
            if (QuelpSubType2())
                v.Selected = version == 40 ? 2 : 1;
        }
        break;
    // The limit lies between the two versions StoreDefCalcChoice writes for this box, 14 ticked
    // and 12 not, so a stored choice shows up again. Types 2 (21 or 19, limit 20) and 14 (5 or 4,
    // limit 4) work alike.
    case 4: option("Burst Option", true, version > 13); break;
    case 5:
        v.CtVisible = true;
        // Sub type 3 stands for the CT choice of type 5, sub type 4 for that of type 21.
        // StoreDefCalcChoice writes the same numbers, and 0 when the box is not ticked.
        v.CtChecked = logger.GetSubTypeActive() && SubTypeIndex() == 3;
        // Switches the panel on although neither the GPS nor the logic pair is set for this type.
        v.DeploymentPanel = true;
        break;
    case 8: v.DeploymentPanel = true; break;
    case 14:
        option("Burst Option", true, version > 4);
        v.TempOnlyVisible = false;
        break;
    case 16:
        option("New Mag-chip(V8)", true, MagneticAbove7());
        v.TempOnlyVisible = false;
        break;
    case 19:
        // Only mirrors the item: the last one, index 2, is the one StoreDefCalcChoice stores as
        // version 30.
        option("Long ECG option", false, v.Selected == 2);
        v.TempOnlyVisible = false;
        break;
    case 21:
        v.CtVisible = true;
        v.CtChecked = logger.GetSubTypeActive() && SubTypeIndex() == 4;
        v.DeploymentPanel = true;
        break;
    case 22:
        option("Long ECG option", false, false);
        v.TempOnlyVisible = false;
        break;
    case 25:
        option("Long ECG option", true, version == BigHrBufferMinVersion[static_cast<size_t>(type)]);
        v.TempOnlyVisible = false;
        break;
    case 32:
    case 33:
    case 44:
        option("Long ECG option", true, version == BigHrBufferMinVersion[static_cast<size_t>(type)]);
        v.TempOnlyVisible = false;
        break;
    case 34:
        v.OptionVisible = false;
        v.OptionEnabled = false;
        v.TempOnlyVisible = false;
        break;
    case 35:
        option("Extended Burst", true, PelluneTiltAbove22());
        v.TempOnlyVisible = false;
        break;
    default: break;
    }
    return v;
}

QStringList DefCalcMemoryItems(const TDefCalcView& AView)
{
    const int type = CurrentLogger().TypeNr();
    // TempOnlyChecked is filled in even when its box is hidden, so panel and visibility must be
    // tested too. Example: the first item of type 5 reads "200 kB / 43 kmeas", and "200 kB / 86
    // kmeas" with CT ticked.
    const bool perTemperature =
        (AView.TempOnlyPanel && AView.TempOnlyVisible && AView.TempOnlyChecked) || (AView.CtVisible && AView.CtChecked)
        || (type == PelluneRoderNr && AView.OptionChecked);
    QStringList items;
    for (size_t i = 0; i < AView.Memory.size(); ++i) {
        const TDefCalcMemory& m = AView.Memory[i];
        QString item = QString::number(m.Kb) + QStringLiteral(" kB / ")
                       + QString::number(perTemperature ? m.KMeasT : m.KMeas) + QStringLiteral(" kmeas");
        // The suffix changes the text only; the position in the list still identifies the item.
        if (type == TavikQuelpHRTNr && i == 2)
            item += QStringLiteral(" (G2)");
        if (type == TavikKestoHrtActG2Nr && i == 1)
            item += QStringLiteral(" (Fenno)");
        items << item;
    }
    return items;
}

void DefCalcMemoryItemChosen(TDefCalcView& AView, int AItem)
{
    // Taken over for every application; the ties between item and box below hold for atOrbanel
    // only.
    AView.Selected = AItem;
    if (ApplicationType() != atOrbanel)
        return;
    const int type = CurrentLogger().TypeNr();
    if (type == TavikQuelpNr) {
        AView.OptionChecked = AItem > 0;
        AView.OptionEnabled = false;
    } else if (type == TavikQuelpHRTNr) {
        AView.OptionChecked = AItem > 1;
        AView.OptionEnabled = false;
    }
}

// Writes in a fixed order: deployment values, item index, memory size, the settings of the type,
// and last the "Temp. only" choice. Later steps overwrite earlier ones on purpose of that order,
// so they cannot be swapped freely.
void StoreDefCalcChoice(const TDefCalcView& AView, bool AOnlineOnly)
{
    TCurrentLogger& logger = CurrentLogger();
    const int type = logger.TypeNr();
    const TApplicationType application = ApplicationType();
    TCD_SET& settings = BatteryCalcSettings();
    const bool tempOnly = AView.TempOnlyChecked;
    const bool box = AView.OptionChecked;

    if (AOnlineOnly) {
        if (type == TavikGPSNr)
            settings.NGPS = static_cast<uint16_t>(AView.Gps);
        else
            settings.LTP = static_cast<uint8_t>(std::clamp(AView.Logic, 0, 100));
    } else {
        if (type == TavikGPSNr)
            settings.NGPS = static_cast<uint16_t>(AView.Gps);
        if (In(type, {7, 8, 11}))
            settings.LTP = static_cast<uint8_t>(std::clamp(AView.Logic, 0, 100));
        // "None" (-1) is stored as item 0, so after this the type's default no longer applies.
        const int item = std::max(AView.Selected, 0);
        MemorySizeChoice() = item;
        int32_t& size = SelectedMemorySize();
        // The catalogue size is the fallback for types that set no size below and for an item
        // beyond a type's list. As size refers to the global, each later assignment takes effect
        // at once.
        size = CatalogueSize(type);
        auto sizes = [&](std::initializer_list<int32_t> ASizes) {
            if (item < static_cast<int>(ASizes.size()))
                size = *(ASizes.begin() + item);
        };
        // The sizes are 32 and 64 times 1024 x 1024 bytes, shown in the form as 33000 and 66000
        // kB. The second item also marks the variant.
        auto bigMemory = [&] {
            sizes({33554432, 67108864});
            PelluneVariant2() = item == 1;
        };
        switch (type) {
        case 0:
            RoderFirmware22Up() = box;
            SetVersion(box ? 23 : 17);
            sizes({130859, 261927, 524063, 786199, 1048335});
            // The two smallest memories have a firmware of their own and overrule the box: item 1
            // with the box ticked first gets version 23, then ends with 14 and the flag cleared.
            if (item == 0 || item == 1) {
                SetVersion(item == 0 ? 11 : 14);
                RoderFirmware22Up() = false;
            }
            break;
        case 2:
            if (application == atGastrel) {
                SetVersion(box ? 21 : 19);
                size = 130751;
            } else {
                sizes({65214, 130751, 261821});
            }
            break;
        case 3:
            if (application == atOrbanel) {
                static constexpr uint8_t versions[] = {18, 31, 40};
                sizes({65215, 131070, 262144});
                SetVersion(versions[std::min(item, 2)]);
                QuelpSubType2() = item > 0;
                if (box && item > 0)
                    QuelpSubType2() = true;
            } else {
                sizes({65215, 130751, 262144});
            }
            break;
        case 4:
            sizes({130746, 261821, 392874, 786101});
            SetVersion(box ? 14 : 12);
            break;
        case 5:
        case 8:
            sizes({195864, 392478});
            // Type 8 shares the sizes but leaves the sub type untouched.
            if (type == 5) {
                logger.SetSubTypeActive(AView.CtChecked);
                SubTypeIndex() = AView.CtChecked ? 3 : 0;
            }
            break;
        case 6: sizes({130749, 261741}); break;
        case 7: sizes({392874, 786101}); break;
        case 9:
        case 10:
        case 11: sizes({261561, 523705}); break;
        case 12:
            sizes({1048064, 2096640});
            SetVersion(item == 0 ? 13 : 15);
            break;
        case 13: {
            // For atOrbanel the temperature-only form is taken whatever the box says. Item 2
            // exists only in that form; without it the catalogue size stays.
            const bool x = application == atOrbanel || tempOnly;
            if (item == 0) {
                ZibboV11Sub() = false;
                SubTypeIndex() = application == atOrbanel ? 1 : 0;
                SetVersion(8);
                size = 16064;
            } else if (item == 1) {
                ZibboV11Sub() = false;
                SubTypeIndex() = x ? 1 : 0;
                SetVersion(x ? 10 : 9);
                logger.SetSubTypeActive(x);
                size = 65216;
            } else if (x) {
                ZibboV11Sub() = true;
                size = 130749;
                SubTypeIndex() = 1;
                SetVersion(11);
                logger.SetSubTypeActive(true);
            }
            break;
        }
        case 14:
            sizes({261575, 392379});
            SetVersion(box ? 5 : 4);
            break;
        case 16:
            sizes({261575, 392379});
            // The box counts for the larger memory only. Item 0 always means version 4 and leaves
            // MagneticAbove7 as it was.
            if (item == 0) {
                SetVersion(4);
                TavikMagneticOldIndON() = true;
            } else {
                TavikMagneticOldIndON() = false;
                MagneticAbove7() = box;
                SetVersion(box ? 8 : 5);
            }
            break;
        case 18: size = 65215; break;
        case 19: {
            static constexpr uint8_t versions[] = {16, 17, 30};
            sizes({CatalogueSize(type), 131070, 262144});
            SetVersion(versions[std::min(item, 2)]);
            QuelpHrtV30() = item >= 2;
            break;
        }
        case 21:
            bigMemory();
            logger.SetSubTypeActive(AView.CtChecked);
            SubTypeIndex() = AView.CtChecked ? 4 : 0;
            break;
        case 22:
            sizes({CatalogueSize(type), 131070});
            if (box) {
                SetVersion(30);
                MemorySizeChoice() = 1;
                size = 131070;
            } else {
                SetVersion(19);
            }
            break;
        case 25: {
            static constexpr uint8_t versions[] = {4, 5, 7};
            sizes({65535, CatalogueSize(type), 2097152});
            SetVersion(versions[std::min(item, 2)]);
            // The box outranks the item: ticking it with item 0 still stores index 2, 2097152
            // bytes and version 31, so index, size and firmware agree.
            if (box) {
                SetVersion(31);
                MemorySizeChoice() = 2;
                size = 2097152;
            }
            break;
        }
        case 27:
        case 42:
        case 39: bigMemory(); break;
        case 32:
        case 33:
        // No size is set here, so these types keep the catalogue size.
        case 44: SetVersion(box ? LongEcgVersion(type) : PlainEcgVersion(type)); break;
        case 35:
            bigMemory();
            if (AView.TempOnlyPanel)
                PelluneTiltAbove22() = box;
            break;
        case 37:
            FennoTemperature() = AView.FennoTemperature;
            logger.SetSubTypeActive(tempOnly);
            SubTypeIndex() = tempOnly ? 1 : 0;
            break;
        case 41:
            // Only the larger item sets a size, 16 x 1024 x 1024 bytes; the other keeps the
            // catalogue size. The flag is written both ways so that an earlier choice does not
            // linger.
            if (item == 1) {
                SetVersion(37);
                size = 16777216;
                KestoHrtActG2V37() = true;
            } else {
                SetVersion(36);
                KestoHrtActG2V37() = false;
            }
            break;
        default: break;
        }
    }

    // "Temp. only", in both modes.
    if (AView.TempOnlyPanel) {
        // Runs after the switch, so the sub type and version set here replace those chosen there.
        // The item index must already be stored, as it decides between versions 11 and 10.
        if (type == TavikZibboNr) {
            if (tempOnly) {
                SubTypeIndex() = 1;
                SetVersion(MemorySizeChoice() == 2 ? 11 : 10);
            } else {
                SubTypeIndex() = 0;
                SetVersion(9);
            }
        } else {
            logger.TempOnly = tempOnly;
            SubTypeIndex() = 1;
        }
    }
}
