#pragma once
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/out_of_range.h"
#include "gen_dump_lib.h"

// Runs the conversion the way a retrieval does: the dump and images of a
// generated recorder are written to a fresh folder, the recorder is
// identified from its images, the dump is converted (Convert) and the
// conversion report is written. The outputs are then read back as text.
struct TConversionRun {
    // Set before Run.
    bool Reconvert = false;
    bool WriteReport = true;
    // Convert and report through the retrieval's own step (the one a
    // retrieval runs once the dump is written) instead of the engine.
    bool ThroughRetrieval = false;
    QString BaseName = QStringLiteral("1A0001");
    // The light offset switch the caller passes to the conversion.
    bool OffsetAdjustLight = false;
    // The user cancels once the conversion reports this many measurements
    // (0: never).
    int CancelAtProgress = 0;
    // Runs after the dump is written to Dir, before the conversion.
    std::function<void()> BeforeConvert;
    // The conversion is expected to raise: its message goes to Raised
    // instead of failing the test.
    bool ExpectRaise = false;
    // After a conversion that stood, every file of the converted data text
    // format in Dir is read back (ExpectDataFilesReadBackWhole).
    bool ReadBack = true;

    // Results.
    QString Dir;
    bool Converted = false;
    bool ReportWritten = false;
    QStringList Errors;
    QStringList Messages;
    QString Raised;
    TOOR Temp, Press, Ti, Cond, Light;
    TOORArray Angle;

    // Generates, identifies, converts, and reads the results back.
    // Exceptions of the conversion fail the calling test unless ExpectRaise
    // is set (and leave Converted false).
    void Run(const gendump::TGenDumpSpec& ASpec);
    // The files of Dir in the converted data text format (by extension).
    QStringList DataFiles() const;
    // Each of them is read by the data reader with all its rows (the
    // non-blank lines after its header) and nothing said.
    void ExpectDataFilesReadBackWhole() const;

    QString Path(const QString& AExtension) const;
    // The file as text (Windows-1252 or UTF-8 with BOM); empty when missing.
    QString Text(const QString& AExtension) const;
    // Its lines without line ends.
    QStringList Lines(const QString& AExtension) const;
    // The data rows: lines that are neither header (#) nor empty.
    QStringList Rows(const QString& AExtension) const;
    // The TAB-separated fields of data row ARow (0-based).
    QStringList Fields(const QString& AExtension, int ARow) const;

private:
    void ConvertDump(const gendump::TGenDumpSpec& ASpec);
};

// Conversion settings every test starts from: decimal point, day-first
// dates with "." and ":" separators, TAB fields, date and time in one
// field, three temperature and two pressure decimals, the PC clock fixed at
// 2026-03-20 09:15:30.
void ResetConversionSettings();

// Compares AActual with a golden text. Each golden line matches the actual
// line at the same place; "{*}" inside a golden line matches any text; a
// golden line "{skip N}" passes over N actual lines. Returns an empty text
// when they match, else what differs first.
QString CompareWithGolden(const QString& AActual, const QString& AGolden);
// The golden file tests/fixtures/conversion/e2e/ANAME as text.
QString GoldenText(const QString& AName);

// The fixture of the conversion tests: every recorder type served and the
// settings of ResetConversionSettings; the clock override and the globals
// cleared afterwards.
class ConversionRunTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A recorder of AType with firmware AVersion, serial 1, sequence 7, its
    // first measurement on 01.03.2026 at 12:00.
    static gendump::TGenDumpSpec BaseSpec(TLoggerType AType, uint8_t AVersion);
};
