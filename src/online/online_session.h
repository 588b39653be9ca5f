#pragma once
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "data/data_set.h"
#include "foundation/format_settings.h"
#include "online/online_kind.h"

// One online measurement run of the connected recorder, without a window:
// the recorder's set-up, the run's files, one reading per Tick, and the
// orderly end. The chart frame drives it from its timer; the headless tool
// from a loop.
//
// Files of a run lie in the recorder's folder, named "0" + the recorder's
// file name with each of the kind's extensions. The previous run's files
// get the next free number and "-" in front once the recorder has accepted
// the set-up, so a refused set-up leaves them as they were.
class TOnlineSession {
public:
    // ARecorderFile: the recorder's file base (its folder, name and ".RID").
    // Prepares the two data sets from the recorder type's templates.
    TOnlineSession(std::unique_ptr<TOnlineKind> AKind, const QString& ARecorderFile);
    // Ends the run (TearDown) if it is still going.
    ~TOnlineSession();
    TOnlineSession(const TOnlineSession&) = delete;
    TOnlineSession& operator=(const TOnlineSession&) = delete;

    // Prepares recorder and files. Throws TOnlineSetupError when the recorder
    // refuses; nothing of the previous run is touched then.
    void SetUp();
    // One reading: the rows, the raw file lines and the streamed rows. False
    // when the recorder did not answer (nothing is added then), or when a
    // file of the run could not be opened or written (FileError says which;
    // what the files hold so far stays). A call made while a reading runs
    // (from a nested event loop) does nothing.
    bool Tick();
    // Ends the run once: closes the files or writes the data sets, clears the
    // busy state, takes the recorder out of its online mode where the type
    // needs it. Safe to call again.
    void TearDown();

    TOnlineKind& Kind() const { return *FKind; }
    bool Streaming() const { return FStreaming; }
    bool Running() const { return FSetUpDone && !FTornDown; }
    int Readings() const { return FReadings; }
    // What the mounting label shows: "Horizontal", "Vertical" or nothing.
    QString TextInfo() const { return FTextInfo; }
    // Why the run's files stopped taking rows, naming the file; empty while
    // they take them.
    QString FileError() const { return FFileError; }
    QStringList Extensions() const { return FExtensions; }  // with the leading dot
    // Path of the run's file with extension k of the kind.
    QString FilePath(int AIndex) const;

    TData& Bin() const { return *FBin; }
    TData& Unit() const { return *FUnit; }
    // Hands the shown set to its chart window (which then owns it); the
    // session keeps using it until ForgetShownSet.
    std::unique_ptr<TData> TakeShownSet(bool ABinary);
    // Called after every row (the chart's redraw).
    std::function<void()> RowsAdded;

private:
    // A data set of the run from the type's template for AExtension, else
    // from its template for AStoredKind ("DAB", "DAT").
    void InitOnlineSet(TData& AData, const QString& AExtension, const QString& AStoredKind);
    bool WriteStreamedRow(QFile& AFile, const TData& AData, bool ARaw);
    // Writes ABytes to AFile at once; false, with FileError set, when the
    // file does not take them.
    bool WriteNow(QFile& AFile, const QByteArray& ABytes);
    bool OpenForAppending(QFile& AFile, const QString& APath);
    bool FileFailed(const QFile& AFile);
    void LeaveOnlineMode();

    std::unique_ptr<TOnlineKind> FKind;
    QStringList FExtensions;
    QString FDirectory;
    QString FFileName;
    QString FPath;
    TData* FBin = nullptr;
    TData* FUnit = nullptr;
    std::unique_ptr<TData> FOwnedBin;
    std::unique_ptr<TData> FOwnedUnit;
    QFile FDad;
    QFile FBinFile;
    QFile FUnitFile;
    TFormatSettings FStreamFormat;
    QString FTextInfo;
    QString FFileError;
    bool FStreaming = false;
    bool FSetUpDone = false;
    bool FTornDown = false;
    bool FInTick = false;
    int FReadings = 0;
};

// The text of the message of a reading that failed.
QString OnlineCommunicationErrorText();
// The text of the message of a run whose file APath stopped taking its
// rows (AReason: what the system said).
QString OnlineFileErrorText(const QString& APath, const QString& AReason);
