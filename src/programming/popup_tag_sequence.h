#pragma once
#include <cstdint>

// The satellite pop-up tag's options of the next sequence besides those its
// register image also carries back (run mode, release time, limits and the
// saltwater start live in PopUpTagSettings of the foundation). The tag's
// sequence dialog sets them; the settings image reads them.
// ResetGlobals("programming") restores the values below.
struct TPopUpTagSequence {
    uint8_t TransmitMode = 0;        // 0 Tx only on release, 1 Tx on surfacing
    uint8_t TimeSlot = 0;            // 0 3 h, 1 6 h, 2 12 h, 3 24 h
    uint16_t BulkStorageCount = 0;
    float Latitude = 0;              // degrees, south negative
    float Longitude = 0;             // degrees, west negative
    uint8_t GoodPass = 5;            // degrees
    bool Blink = false;
};
TPopUpTagSequence& PopUpTagSequence();
