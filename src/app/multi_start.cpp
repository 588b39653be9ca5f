/*
 * Passes the multi-start flag through to the new-sequence record and builds the start time and
 * interval text afresh on each call, keeping no copy of its own.
 */
#include "app/multi_start.h"

#include "foundation/current_logger.h"
#include "foundation/interval_decoding.h"
#include "foundation/sequence_settings.h"
#include "foundation/type_sets.h"
#include "foundation/utc.h"
#include "programming/sequence_record.h"

bool MultiStartModeOn() { return NewSequenceRecord().MultiStartMode; }

void SetMultiStartMode(bool AOn) { NewSequenceRecord().MultiStartMode = AOn; }

QString MultiStartSettingsText()
{
    const TNewSequenceRecord& r = NewSequenceRecord();
    QString text = TUtc::DateTimeToString(r.SequenceStartDate + r.SequenceStartTime);
    // With a single interval the text ends here, with one line after the start time and no table.
    // The branches below share the table heading and differ only in their rows.
    if (!MultipleIntervals())
        return text + QStringLiteral("\rMeasurement interval [hms]: ") + SingleInterval().Text;
    text += QStringLiteral("\r  Recorder settings    : [hh:mm:ss] x  number\r") + QString(45, QLatin1Char('-')) +
            QStringLiteral("\r");
    // The two-interval recorders alternate two intervals; the others use the
    // seven rows in the order of the sequence.
    if (In(CurrentLogger().TypeNr(), {0, 1, 26, 31}))
        return text + MeasIntervalLine(1) + MeasIntervalLine(2);
    for (int row = 1; row <= 7; ++row)
        text += MeasITLine(row);
    return text + QStringLiteral("\r\rMeasurement interval sequence: ") + IntSeqText();
}
