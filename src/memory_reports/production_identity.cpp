/*
 * Turns the production and calibration bytes of the register image into the texts the reports
 * print. FillUOIData reads RIDImage() and overwrites its fields of the one shared record, which
 * UOIData() hands out by reference. The image has to be loaded first, and fields that are not
 * assigned here keep their content.
 */
#include "memory_reports/production_identity.h"

#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/register_image.h"

namespace {

struct TProductionIdentityState {
    TUOIData UOIData;
};

TProductionIdentityState& state()
{
    static TProductionIdentityState s;
    return s;
}

const GlobalsRegistrar productionIdentityReset("memory_reports", [] { state() = TProductionIdentityState(); });

}  // namespace

TUOIData& UOIData() { return state().UOIData; }

QString ByteToHexText(uint8_t AByte) { return QStringLiteral("%1").arg(AByte, 2, 16, QLatin1Char('0')).toUpper(); }

void FillUOIData()
{
    const TRegisterImage& rid = RIDImage();
    // Registers beyond the image read 0.
    auto at = [&](int address) -> uint8_t { return rid.Contains(address) ? rid[address] : 0; };
    // Years are not padded: a byte of 5 gives "5", while 255 gives "0".
    auto year = [&](int address) { return at(address) <= 99 ? QString::number(at(address)) : QStringLiteral("0"); };
    auto within = [&](int address, int high) {
        const uint8_t v = at(address);
        return v >= 1 && v <= high ? QString::number(v) : QStringLiteral("01");
    };

    TUOIData& d = state().UOIData;
    d.ORDER = ByteToHexText(at(3));
    d.SW_Ver = QString::number(at(9));
    d.DateY = year(8);
    d.DateM = within(7, 12);
    d.DateD = within(6, 31);
    d.CDateY = year(14);
    d.CDateM = within(13, 12);
    d.CDateD = within(12, 31);
    // Keeps the leading digit: a count of 12 gives "1".
    d.Cnum = QString::number(at(15)).left(1);
}
