#pragma once
#include <QElapsedTimer>
#include <QString>

#include "foundation/ui/master_form.h"
#include "link/data_retrieval.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

// The window "Retrieve Data from Recorder": the step lines of a retrieval,
// the bytes, packets, resends, errors, times and rate of its download, and
// the button that stops it. The retrieval runs on a worker thread and
// reports through the window's IRetrieveStatus operations, which may be
// called from any thread: each change is carried to the main thread. The
// worker ends the window by its result (1 retrieved, 3 not).
class TRDform : public TMasterForm, public IRetrieveStatus {
    Q_OBJECT
public:
    // Idle before a retrieval, Working while it runs, Cancelling after the
    // user stopped it, then Done (data retrieved) or Failed.
    enum class TState { Idle, Working, Cancelling, Failed, Done };
    Q_ENUM(TState)

    explicit TRDform(QWidget* parent = nullptr);

    // Runs a retrieval of the current recorder on a worker thread behind the
    // modal window, logs its result ("Recorder data retrieved: n of m
    // bytes" or "Failed to retrieve recorder data") and returns Result
    // (bytes retrieved; 0 when the retrieval failed).
    // AConversionError: set to the conversion's message when the data was
    // retrieved but could not be converted.
    static int RunDataRetrieval(bool Recon, bool F9ON, const QString& ADataFileName, QWidget* parent = nullptr,
                                QString* AConversionError = nullptr);
    // The same on this window, with the request filled by the caller.
    int Execute(RRetrieveData& AData);

    TState State() const { return state_; }

    // IRetrieveStatus
    void SetTByte(const QString& Value) override;
    void SetRByte(const QString& Value) override;
    void SetTPacks(const QString& Value) override;
    void SetErrors(const QString& Value) override;
    void SetResent(const QString& Value) override;
    void SetRPacks(const QString& Value) override;
    void SetRTime(const QString& Value) override;
    void SetTTime(const QString& Value) override;
    int GetMaxValue() override;
    void SetMaxValue(int Value) override;
    void SetProgress(int Value) override;
    int GetProgress() override;
    void AddLine(const QString& ALine) override;
    void LastLine(const QString& ALine) override;
    void EnablePacketTexts(bool AEnable) override;

    QTextEdit* RDG;
    QPushButton* RDCancelBtn;
    QProgressBar* RDProgress;
    QLabel *L1, *RByteTxt, *L2, *TByteTxt;
    QLabel *L3, *RPacksTxt, *L4, *TpacksTxt;
    QLabel *L5, *ResentPacksTxt;
    QLabel *L6, *RTimeTxt, *L7, *TTimetxt;
    QLabel *L8, *RErrorsTxt;
    QLabel *L9, *RateTxt;

protected:
    // Escape or closing the window while the retrieval runs does nothing:
    // only the Cancel button stops it.
    void reject() override;

signals:
    void StateChanged(TRDform::TState AState);

private:
    void RDCancelBtnClick();
    void SetState(TState AState);
    void Post(std::function<void()> AChange);
    void Finish(int AResult);

    TState state_ = TState::Idle;
    QStringList lines_;
    QElapsedTimer rateClock_;
};
