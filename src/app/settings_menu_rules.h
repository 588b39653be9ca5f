#pragma once
#include <QString>

#include "app/main_menu.h"

// The opening rules of the data-view submenus (View > Data Trend and
// Table, View > Measurement Data) and of Settings > Communication: which
// items each recorder type and state offers. Empty for other menus.
TMenuRules DataMenuOpenRules(const QString& menuName, const TMainMenuState& state);

// The types with a pressure sensor (1 to 17, 21, 26 to 29, 35, 37, 39).
bool IsPressureType(TLoggerType AType);
