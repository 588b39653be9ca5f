#pragma once
#include <QString>
#include <QStringList>

#include "foundation/date_time.h"

class TDataOld;

// Writing the rows a chart shows to files: the copy of the data file that
// keeps only the rows of the visible time window ("Save Window Data"), the
// CSV file of those rows, and the row choice both use.
//
// Rows are chosen by their time stamp: a data row is in the window when its
// time lies within the bottom axis' range. The data file's rows are matched
// to the data set's rows the way the reader reads them (blank lines are no
// rows), so blank lines in a file cannot shift the choice.

// True when ATime lies within [AMin, AMax].
inline bool InTimeWindow(TDateTime ATime, double AMin, double AMax)
{
    return ATime >= AMin && ATime <= AMax;
}

// The file "Save Window Data" proposes for a data file: its name cleaned of
// a "$" or "-" prefix (copies saved from a window and renumbered online
// files carry one), or, when it had neither and starts with a number, put
// in the sub-folder of that number (created here, with its parents); then
// the smallest n >= 1 for which n + "$" + name + "." + extension does not
// exist yet. Paths use '/'.
QString ProposeWindowDataPath(const QString& ADataFile);

// Copies the data file ASource to ATarget (replaced atomically): every
// leading line that starts with "#" unchanged, except that a line holding
// "#0<tab>" becomes "#0<tab>Date-time:<tab>" + ANow formatted "ddddd tt" and
// the row count line ("#D<tab>Data:<tab>") states the copy's rows: their
// count and, when there are any, the date and time of the first and the
// last as those rows give them; then the data rows whose time stamp (row k
// of AData) lies in the window.
// Throws EFileError naming the file when a file cannot be read or written.
void SaveWindowData(const QString& ASource, const TDataOld& AData, double AMin, double AMax,
                    const QString& ATarget, TDateTime ANow);

// The CSV name proposed for a data file: its path with the dot of its
// extension removed and ".CSV" appended (5abc.DAT gives 5abcDAT.CSV).
QString ProposeCsvPath(const QString& ADataFile);

// Writes the window's rows of the data file ASource as ";"-separated text
// to ATarget (replaced atomically). The first line is the column header
// ("Number;Date;Time" or "Number;Date-Time", from the file's date and time
// line) followed by ";" and each of ACaptions; each row follows with its
// field separators turned into ";" and its null text removed (an empty
// field). Throws EFileError naming the file on a read or write error.
void ExportWindowCsv(const QString& ASource, const TDataOld& AData, double AMin, double AMax,
                     const QStringList& ACaptions, const QString& ATarget);
