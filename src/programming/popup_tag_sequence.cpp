/*
 * Keeps the one set of pop-up tag options, which the "programming" reset overwrites in place with
 * defaults.
 */
#include "programming/popup_tag_sequence.h"

#include "foundation/globals_registry.h"

namespace {

TPopUpTagSequence& state()
{
    static TPopUpTagSequence s;
    return s;
}
const GlobalsRegistrar popUpTagReset("programming", [] { state() = TPopUpTagSequence(); });

}  // namespace

TPopUpTagSequence& PopUpTagSequence() { return state(); }
