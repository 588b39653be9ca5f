#pragma once
#include <QString>
#include <cstdint>

#include "satellite/pthverix_buffers.h"

// Recorder > Retrieve Section of the satellite pop-up tag: one memory
// section read from the connected tag into its raw dump and decoded into
// the section's files beside the current measurement.

enum TTagSection : int {
    tsBulk = 0,
    tsConvert = 1,
    tsCTilt = 2,
    tsLight = 3,
    tsLog = 4,
    tsStatistics = 5,
};

// "BUT", "COT", "CTT", "LIT", "LOG", "STT"; empty for another kind.
QString TagSectionExtension(int AKind);

// Bytes of the log section: 36 a record, or the whole section (655360
// bytes) from 18205 records on.
int LogSectionBytes(uint16_t ARecords);

// Earlier results of the section are moved into the sequence's folder under
// the next number, then the section is read (ADownload: how; unset, the
// link's packet download) and decoded. False, with the reason in AError,
// when the download failed or a file could not be read or written.
bool RetrieveTagSection(int AKind, const TSectionDownload& ADownload = {}, QString* AError = nullptr);

// The "1024" items: only the first part of the section (bulk 10240,
// convert 40960, light and statistics 1024 bytes); the table's size comes
// back afterwards. Other kinds do nothing and return false.
bool RetrieveTagSectionPart(int AKind, const TSectionDownload& ADownload = {}, QString* AError = nullptr);
