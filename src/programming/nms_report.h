#pragma once
#include <QString>
#include <QStringList>
#include <array>

#include "foundation/logger_type.h"
#include "programming/nms_estimate.h"

class TRegisterImage;

// The text of the sequence estimate: the ".NMS" report and the pieces the
// sequence definition report (.RDT/.MDT) shares with it. Lines are given
// without line ends; the file writer ends each with CR LF.

// Types whose measurement counts are shown per kind.
extern const std::array<bool, LoggerTypeCount> PartCountsShown;
// Types that cycle through the 14 slots of the interval sequence.
extern const std::array<bool, LoggerTypeCount> FourteenSlotSequence;

// "16", " (G2)", " (Fenno)", " recharge" or nothing after the type name.
QString EstimateTypeSuffix();

// A percentage as the estimate reports print it: width 5, one decimal, the
// decimal point of the data format.
QString EstimatePercentText(double AValue);

// The count lines of ACounts, with the remaining battery and the memory
// left when asked.
void WriteEstimateCounts(QStringList& F, const TNmsCalcCounts& ACounts, bool AShowRemaining,
                         bool AShowMemoryLeft);

// The two reports print the cycle table with small differences of wording.
enum class TCycleTableStyle { Estimate, Definition };
// The table of NmsCalcResult's rows, with its cycle headings, and a blank
// line after the last row. AIntervals are the rows of the sequence.
void WriteCycleTable(QStringList& F, const TCalcIntervals& AIntervals, TCycleTableStyle AStyle);

// The whole ".NMS" report of the last estimate. AImage is the settings image
// of the sequence the measurement-settings block shows.
QStringList NmsReportLines(const QString& AFileName, const TRegisterImage& AImage);
