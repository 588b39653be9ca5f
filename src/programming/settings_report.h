#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "programming/sequence_record.h"  // TCalcIntervals

class QTextStream;
class TRegisterImage;

// The body of the sequence definition report: the text written as the
// recorder's ".RDT" and the sequence's ".MDT" after a new sequence was
// encoded and estimated (CalculateNmsUsage). It documents who and what was
// programmed, the start and the intervals, the measurement settings, the
// type's special settings and the battery and memory estimate of the
// sequence. Only while the ".RDT" is written (any extension but ".MDT") it
// warns of a low battery or an old recorder.

// The lines of the body, appended to ALines (the file writer ends each with
// CR LF). AImage is the settings image of the new sequence; AImageLast its
// last valid address.
void WriteSettingsReportBody(QStringList& ALines, const QString& AFileName, const TCalcIntervals& AIntervals,
                             const TRegisterImage& AImage, int AImageLast);
// The same lines written to an open text stream, each ended with CR LF.
void WriteSettingsReportBody(QTextStream& F, const QString& AFileName, const TCalcIntervals& AIntervals,
                             const TRegisterImage& AImage, int AImageLast);

// The group block of a radio recorder: the lines that say which group the
// current recorder's next sequence belongs to (none when it belongs to
// none). The group owner installs it; without one no group block is written.
using TSettingsReportGroupLines = std::function<QStringList()>;
void SetSettingsReportGroupLines(TSettingsReportGroupLines ASource);
