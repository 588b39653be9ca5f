#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "data/data_set.h"
#include "foundation/logger_type.h"

// One kind of online measurement: the recorder's online command, the layout
// of its reply, the conversion of the raw values into engineering units and
// the bytes the run keeps in its raw file. TOnlineSession runs a kind; the
// chart frame shows it. A new kind is a subclass with its own Execute (and,
// where it needs them, its own set-up and tear-down steps and files).

// A set-up the recorder refused; the message is the user's.
class TOnlineSetupError : public std::runtime_error {
public:
    TOnlineSetupError() : std::runtime_error("Could not setup logger") {}
    explicit TOnlineSetupError(const char* AMessage) : std::runtime_error(AMessage) {}
};

// What one reading gives.
struct TOnlineReading {
    std::vector<TRowValue> Raw;   // raw set row (empty: the kind fills no raw set)
    std::vector<TRowValue> Unit;  // unit set row
    QByteArray RawFile;           // raw file lines, one byte value each
    TRowNumber UnitNumber;        // number of the unit row; unset: row count + 1
    std::optional<TDateTime> UnitTime;  // time of the unit row; unset: the reading's time
    bool Redraw = true;           // the chart is redrawn after the reading
    // A line for a text file of the kind's own (an echo log), appended as
    // the other files of the run are written: a file that cannot be written
    // ends the run.
    QString EchoFile;
    QByteArray EchoLine;
};

class TOnlineKind {
public:
    virtual ~TOnlineKind() = default;

    // The kind's file extensions without the dot: the raw file, the raw data
    // set, the unit data set, then any files the kind writes itself.
    virtual QStringList Extensions() const;
    // Recorder commands the kind needs after the common set-up commands
    // and before any file of the run is touched. Throws TOnlineSetupError.
    virtual void SetUpRecorder() {}
    // The kind's own state at the start of a run.
    virtual void SetUp() {}
    // One reading. AUnitRows: the unit set's rows so far. False when the
    // recorder did not answer: the run ends, unless the kind keeps going.
    virtual bool Execute(TOnlineReading& AReading, int AUnitRows) = 0;
    // A reading that failed ends the run (true), or the next tick tries
    // again (false; the chart is redrawn when the reading asks for it).
    virtual bool EndsRunOnFailure() const { return true; }
    // The rows go to the sets with their null flags (Add2Graph) rather than
    // as plain conversion rows (Add).
    virtual bool AddsToGraph() const { return false; }
    // The kind's own end, after the common one (results not checked).
    virtual void TearDown() {}
    // The series of the raw (ARaw) or unit set, one axis each, for a
    // recorder whose templates have no layout for the run's files.
    virtual QStringList DefaultSeries(bool) const { return {}; }
    // The readings hold the quantities of the recorder's stored raw and
    // converted files, in their order, so that layout serves where the
    // templates have none for the run's files; false: DefaultSeries does.
    virtual bool StoredLayout() const { return true; }
};

// The kind of the tag and stationary recorders for a recorder type
// (the compass heading kind when ACompassHeading and the type is the
// stationary compass); null for a type without one of these kinds.
std::unique_ptr<TOnlineKind> CreateTagOnlineKind(TLoggerType AType, bool ACompassHeading = false);
