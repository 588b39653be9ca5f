#pragma once
#include <QString>
#include <QStringList>

#include "foundation/general_type.h"
#include "foundation/logger_type.h"

class TRegisterImage;

// Which file each of the smaller View and File items of the main window
// reads: the earlier conversions of a sequence, the register listings, the
// text-file browser, the logs, the screenshots and the data-file import.
// Nothing here opens a window.

// The sequence's conversion folder: the data folder + the sequence number
// + "/", where every retrieval and reconversion keeps its numbered copies.
QString SequenceConversionFolder(const QString& ADataPath, int ASequenceNumber);

// The mask of a "Previous" item: "*." + the chart kind's extension, or "*"
// + the text view's extension (with its dot).
QString PreviousChartMask(int AKind);
QString PreviousTextMask(const QString& AExtension);

// The base of the register listings: the current measurement, or when none
// is open the recorder's folder + its sequence number (RID registers 43-44;
// 1 when 0) + the recorder name + ".MID".
QString RegisterListingBase(const QString& ADataFileName, const QString& ARecorderFileName,
                            const TRegisterImage& ARidImage, const QString& ARecorderName);

// One register listing of a measurement: the listing, the image it is made
// from, and whether it is the comparison listing (.DMD).
struct TRegisterListing {
    QString Listing;  // .MET, .MRT, .MDR, .DMD
    QString Source;   // .MED, .MRD, .MDD
};
QList<TRegisterListing> RegisterListings(const QString& ABase);

// Registers > Select: the MED files of the recorder, from the data folder
// while the recorder uses the user's own data folder, else the type folder.
QString MedFileFilter(const QString& ARecorderName);

// View > Text files.
inline constexpr const char* TextBrowseTitle =
    "View a TXT, INI, NMS, CCT, LMT, DAD, CAT, NCT, FPS, RQI, CQI or CCD file";
QString TextBrowseFilter();
// The files the text view shows (by extension, any case).
bool IsBrowsableTextFile(const QString& AFileName);

// View > Screenshots.
inline constexpr const char* ScreenshotsTitle = "Select screenshots to view";
QString ScreenshotFolder(const QString& AProgramFolder);

// File > Import Data File: the dialog's filter by application type.
inline constexpr const char* ImportDataTitle = "Select a Data file";
QString ImportDataFileFilter(TApplicationType AApplication);
