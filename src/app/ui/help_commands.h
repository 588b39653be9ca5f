#pragma once
#include <QDialog>

class QLabel;
class TMainForm;
class TOnlineDownloads;

// The small window shown while the manuals download.
class TFormDownloadingHelpFiles : public QDialog {
    Q_OBJECT
public:
    explicit TFormDownloadingHelpFiles(QWidget* parent = nullptr);
    QLabel* Label1;
};

// Help > Download Help Files: fetches and unpacks the manuals behind the
// waiting window; a failure is shown and the manuals stay as they were.
// Null (after telling the user) when no update server is set.
TOnlineDownloads* DownloadHelpFiles(QWidget* parent);

// Opens a manual with the desktop's viewer; a missing one is reported and
// the download of the manuals offered.
void OpenHelpManual(const QString& path, QWidget* parent);

// The Help menu: the manuals, Check for Updates, Download Help Files and
// Submit Ticket (also F1).
void BindHelpCommands(TMainForm& AForm);
