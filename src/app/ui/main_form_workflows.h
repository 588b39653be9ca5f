#pragma once
#include <QObject>
#include <QString>
#include <optional>

#include "app/connect_workflow.h"
#include "app/open_files.h"

class TMainForm;

// The recorder workflows on the main window's menu: Recorder > Connect and
// Retrieve Data, the View commands of the current recorder and measurement,
// File > Open and Select Measurement with their recent lists, File > Print.
// The workflow engine decides; this binds each of its seams to the link,
// the settings files, the connect and retrieval windows and the chart and
// text windows, and keeps the engine's view of the current recorder
// (TWorkflowFiles) in step with MainFormState(), the one store the settings
// files and the main window read.
//
// Lives as long as the main window (a child of it); StartProgram installs it.
class TMainFormWorkflows : public QObject {
public:
    explicit TMainFormWorkflows(TMainForm* AForm);
    ~TMainFormWorkflows() override;

    // Recorder > Connect (the menu passes false).
    bool Connect(std::optional<bool> AArg, bool ARetrievalFollows = false);
    // Recorder > Retrieve Data (the menu passes true).
    bool Retrieve(std::optional<bool> AArg);

    // A stored measurement opened as File > Open and Select Measurement open
    // it, without questions and without showing its data (the folder
    // conversion): the recorder file of the current type, then the
    // measurement. False when either was refused.
    bool OpenStoredMeasurement(const QString& ARidFile, const QString& AMidFile);

    // The connection wizard has set the link up for the device it found.
    void SetWizardDeviceChosen(bool AChosen) { FWizardDeviceChosen = AChosen; }

    TWorkflowFiles& Files() { return FFiles; }
    TRecorderWorkflowSeams& Seams() { return FSeams; }
    TOpenFilesSeams& OpenSeams() { return FOpenSeams; }

    // Text window of a report; a missing file is a message naming it.
    void LoadTableText(const QString& AFileName);
    // Chart and table window of a measurement's data file of a chart kind;
    // a missing file is a message naming it, and AWhy when one is known.
    void ViewData(const QString& ADataFileName, int AKind, const QString& AWhy = QString());

private:
    void BindRecorderSeams();
    void BindOpenSeams();
    void BindMenuItems();
    void BindConnectHooks();
    // MainFormState() -> FFiles before a workflow, FFiles -> MainFormState()
    // (and the window's copies) where a workflow changed them.
    void PullFiles();
    void PushFiles();
    void ShowRecentItems(const std::vector<TRecentMenuItem>& AItems);
    QString Browse(const TBrowseRequest& ARequest);
    bool RunConnectWindow();

    TMainForm* FForm;
    TWorkflowFiles FFiles;
    TRecorderWorkflowSeams FSeams;
    TOpenFilesSeams FOpenSeams;
    bool FWizardDeviceChosen = false;
    // The last connect's files not written (its closing box named them).
    QStringList FConnectFilesNotWritten;
};

// Creates the workflows of the main window (StartProgram).
TMainFormWorkflows* InstallMainFormWorkflows(TMainForm* AForm);
// The installed workflows, or null.
TMainFormWorkflows* MainFormWorkflows();
