#pragma once
#include <QString>

#include "app/main_menu.h"

// The opening rules of the data-view submenus (View > Data Trend and
// Table, View > Measurement Data) and of Settings > Communication: which
// items each recorder type and state offers. Empty for other menus.
TMenuRules DataMenuOpenRules(const QString& menuName, const TMainMenuState& state);
