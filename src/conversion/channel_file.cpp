/*
 * Builds a tab-separated text file of measurement channels: "#n" key lines first, then numbered
 * rows. A derived constructor fills the channel list, NextRow appends a zeroed row, and SetValue
 * or SetValues fill that newest row. Write2File then sends the header and the stored rows to disk.
 * The channel list sizes each row and bounds each access, so it has to be complete before the
 * first NextRow.
 */
#include "conversion/channel_file.h"

#include <QFileInfo>

#include "conversion/conversion_text_file.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/format_helpers.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"

namespace {

constexpr int RowsPerBlock = 1024;

// The position in this table is the channel index; the key numbers have gaps, so they can't be
// computed from it.
const char* const ChannelKeys[MaxChannelFileChannels] = {"#9\tChannel 1:",  "#10\tChannel 2:", "#14\tChannel 3:",
                                                          "#18\tChannel 4:", "#22\tChannel 5:", "#23\tChannel 6:",
                                                          "#24\tChannel 7:", "#25\tChannel 8:", "#32\tChannel 9:"};

QString FixedText(double AValue, int ADecimals)
{
    QString text = FloatToStrWidth(0, ADecimals, DatFormatOptions().DecimalPointMode, AValue);
    // At zero decimals a small negative value such as -0.3 can round to "-0"; the sign is dropped
    // so that the column shows a plain zero.
    if (ADecimals == 0 && text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

}  // namespace

TChannelFile::TChannelFile(const QString& ARecorder, const QString& APath) : FRecorder(ARecorder), FPath(APath)
{
    // Reserves slots for 1024 block pointers, not rows, so the outer vector needn't regrow before
    // 1024 * 1024 = 1048576 rows.
    FData.reserve(RowsPerBlock);
}

QStringList TChannelFile::HeaderLines() const
{
    const bool together = DatHeader().DateAndTimeTogether;
    const TFormatSettings& format = DataFormatSettings();
    const int channels = static_cast<int>(FChannels.size());
    QStringList h;
    h << QStringLiteral("#0\tDate-time:\t") + FormatDateTime(QStringLiteral("ddddd tt"), Now(), SystemFormatSettings());
    h << QStringLiteral("#1\tRecorder:\t") + FRecorder;
    h << QStringLiteral("#2\tFile type:\t") + (together ? QStringLiteral("1") : QStringLiteral("0"));
    // The extra columns are the row number plus one date-time column or separate date and time
    // columns: 8 channels give 10 or 11. Rows write FTime unchanged, so with separate columns the
    // caller's text must already contain the tab.
    h << QStringLiteral("#3\tColumns:\t") + QString::number(channels + (together ? 2 : 3));
    h << QStringLiteral("#4\tChannels:\t") + QString::number(channels);
    h << QStringLiteral("#5\tField separation:\t0");
    h << QStringLiteral("#6\tDecimal point:\t") + format.DecimalSeparator;
    h << QStringLiteral("#7\tDate def.:\t") + format.DateSeparator;
    h << QStringLiteral("#8\tTime def.:\t") + format.TimeSeparator;
    // The second limit keeps the index inside ChannelKeys.
    for (int i = 0; i < channels && i < MaxChannelFileChannels; ++i) {
        const TChannelDescription& c = FChannels[static_cast<size_t>(i)];
        h << QString::fromLatin1(ChannelKeys[i]) + QLatin1Char('\t') + c.FAxis + QLatin1Char('\t') + c.FHeader +
                 QLatin1Char('\t') + QString::number(c.FDecimals) + QLatin1Char('\t') +
                 (c.FInverted ? QStringLiteral("2") : QStringLiteral("1"));
    }
    h << QStringLiteral("#19\tLine color:\t1\t2\t3\t4");
    h << QStringLiteral("#30\tTrend Type Number:\t") + QString::number(FTrendTypeNr);
    return h;
}

void TChannelFile::WriteHeader(TConversionTextFile& AFile) const
{
    for (const QString& line : HeaderLines())
        AFile.WriteLn(line);
}

void TChannelFile::NextRow(const QString& ATime)
{
    ++FIndex;
    const size_t block = static_cast<size_t>(FIndex / RowsPerBlock);
    // Row index 1024 gives block 1 while one block exists, so a new block is added. Full blocks
    // are never moved or copied as the data grows.
    if (block >= FData.size()) {
        FData.push_back(std::make_unique<std::vector<TChannelRow>>());
        FData.back()->reserve(RowsPerBlock);
    }
    FData[block]->push_back(TChannelRow{ATime, std::vector<double>(FChannels.size(), 0.0)});
}

void TChannelFile::SetValue(int AChannel, double AValue)
{
    // Before the first NextRow FIndex is -1 and there is no row to write to, so the value is
    // dropped.
    if (FIndex < 0 || AChannel < 0 || AChannel >= static_cast<int>(FChannels.size()))
        return;
    FData[static_cast<size_t>(FIndex / RowsPerBlock)]->back().FData[static_cast<size_t>(AChannel)] = AValue;
}

// Surplus values are ignored by SetValue's range check; channels without a value keep what they
// had, 0 in a fresh row.
void TChannelFile::SetValues(const std::vector<double>& AValues)
{
    for (size_t i = 0; i < AValues.size(); ++i)
        SetValue(static_cast<int>(i), AValues[i]);
}

double TChannelFile::GetValue(int AIndex, int AChannel) const
{
    // An index out of range reads as 0, which a caller can't tell from a stored zero.
    if (AIndex < 0 || AIndex > FIndex || AChannel < 0 || AChannel >= static_cast<int>(FChannels.size()))
        return 0;
    // Index 1500 is found in block 1 at position 476.
    return (*FData[static_cast<size_t>(AIndex / RowsPerBlock)])[static_cast<size_t>(AIndex % RowsPerBlock)]
        .FData[static_cast<size_t>(AChannel)];
}

void TChannelFile::Write2File(int AFirstMeasurement) const
{
    TConversionTextFile file;
    if (!file.Create(FPath))
        throw EFileError(QStringLiteral("Cannot create the file %1").arg(FPath));
    WriteHeader(file);
    const QChar tab = QLatin1Char('\t');
    // With no rows FIndex is -1, the loop is skipped and the file holds only the header.
    for (int64_t i = 0; i <= FIndex; ++i) {
        const TChannelRow& r = (*FData[static_cast<size_t>(i / RowsPerBlock)])[static_cast<size_t>(i % RowsPerBlock)];
        QString line = QString::number(i + AFirstMeasurement) + tab + r.FTime;
        for (size_t c = 0; c < FChannels.size(); ++c)
            line += tab + FixedText(r.FData[c], FChannels[c].FDecimals);
        file.WriteLn(line);
    }
    // Comes after the last row, so an exception while writing leaves without committing.
    file.Commit();
}

std::unique_ptr<TChannelFile> TChannelFile::LoadFromFile(const QString& APath)
{
    if (!QFileInfo::exists(APath))
        throw EFileError(QStringLiteral("File not found\r") + APath);
    return nullptr;
}

TA90File::TA90File(const QString& ARecorder, const QString& APath) : TChannelFile(ARecorder, APath)
{
    Aukastafir = 0;
    const char* const names[8][2] = {{"X(\xB0)", "XYZ(\xB0)"},    {"Y(\xB0)", "XYZ(\xB0)"},   {"Z(\xB0)", "XYZ(\xB0)"},
                                     {"Xc(\xB0)", "XYZc(\xB0)"},  {"Yc(\xB0)", "XYZc(\xB0)"}, {"Zc(\xB0)", "XYZc(\xB0)"},
                                     {"Sum(\xB0)", "Sum(\xB0)"},  {"SumCor(\xB0)", "Sum(\xB0)"}};
    // The array order fixes the channel indexes, X at 0 up to SumCor at 7. The names need
    // fromLatin1 because the single byte B0 is the degree sign in Latin-1 but not valid UTF-8.
    for (const auto& n : names)
        FChannels.push_back({QString::fromLatin1(n[0]), QString::fromLatin1(n[1]), Aukastafir, false});
    FTrendTypeNr = 90;
}
