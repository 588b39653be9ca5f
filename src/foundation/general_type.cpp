/*
 * Keeps the running application's type in one global, which the registered reset puts back to
 * atOrbanel, and maps types to their names.
 */
#include "foundation/general_type.h"

#include <array>

#include "foundation/globals_registry.h"

namespace {
// Indexed by the enum value, so the order must follow TApplicationType.
constexpr std::array<const char*, ApplicationTypeCount> kApplicationNames = {
    "",        "Marivox",  "Gastrel", "Orbanel", "Orvik",     "Trendsift",
    "Brannok", "Scalder", "Altivox", "Marivox-CP", "Kestrova",
};

TApplicationType g_applicationType = atOrbanel;
const GlobalsRegistrar resetApplicationType("foundation", [] { g_applicationType = atOrbanel; });
}  // namespace

QString ApplicationName(TApplicationType type)
{
    const auto i = static_cast<size_t>(type);
    // A byte cast to the enum may exceed the table.
    if (i >= kApplicationNames.size())
        return QString();
    return QString::fromLatin1(kApplicationNames[i]);
}

TApplicationType ApplicationType()
{
    return g_applicationType;
}

void SetApplicationType(TApplicationType type)
{
    g_applicationType = type;
}
