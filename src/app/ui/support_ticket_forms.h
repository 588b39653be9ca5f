#pragma once
#include <QDialog>
#include <QStringList>

#include "app/support_ticket.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;

// "Submit Ticket": who writes, about what, and what goes with it. The list
// "Files that will be sent" shows every entry of the package as it stands.
class TComposeTicketForm : public QDialog {
    Q_OBJECT
public:
    explicit TComposeTicketForm(QWidget* parent = nullptr);

    // True on OK, with the ticket filled. False at once while the dialog is
    // already showing (F1 pressed inside it).
    static bool Execute(TTicket* pTicket, int pDataOptions, QWidget* parent = nullptr);

    // Adds chosen files to a list, each once (what "Add Images" and "Add
    // Files" do with the files picked).
    void AddImageFiles(const QStringList& paths);
    void AddOtherFiles(const QStringList& paths);
    // The ticket as the dialog stands.
    TTicket Ticket() const;

    QLineEdit* NameTxt;
    QLineEdit* EmailTxt;
    QComboBox* CategoryCbo;
    QRadioButton* RecorderDataRdo[3];
    QTabWidget* PageControl;
    QLineEdit* MessageSubjectTxt;
    QPlainTextEdit* MessageDescriptionTxt;
    QListWidget* ImagesFileLst;
    QListWidget* OtherFilesLst;
    QCheckBox* IncludeLogChk;
    QCheckBox* IncludeSSChk;
    QCheckBox* IncludeInfoChk;
    QCheckBox* IncludeIniChk;
    QListWidget* AttachmentsLst;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

private:
    void Reset(int dataOptions);
    void OkBtnClick();
    void RefreshAttachments();
    void AddFiles(QListWidget* list, const QStringList& paths);

    QString FImageFolder;
};

// "Submitting Ticket": the progress of the ticket thread, with Cancel.
class TStatusDebugForm : public QDialog {
    Q_OBJECT
public:
    explicit TStatusDebugForm(QWidget* parent = nullptr);

    // Runs the thread behind the window; the modal result: 1 sent, -1 not
    // sent, -2 failed, 2 cancelled (the thread is then told to stop).
    static int Execute(TTicketThread* pThread, QWidget* parent = nullptr);

    // Closing the window (Escape, its close box, the program's end) cancels
    // the send as Cancel does: nothing waits on an unseen send.
    void reject() override;

    void HandleSignal(int signal, qint64 value);

    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QPushButton* Button1;
};

// Help > Submit Ticket and F1: the whole flow, on the main thread.
void RunSupportTicket(QWidget* parent);

// The whole screen as a JPEG (the window's own picture when no screen can
// be read).
QByteArray CaptureScreenJpeg(QWidget* fallback);
