/*
 * Checks the wording of the correction notices, the message box that shows one of them, and the
 * progress window used without a display. The texts are compared whole, with a carriage return
 * between lines. The box goes to a presenter that records it instead of showing it.
 */
#include <gtest/gtest.h>

#include "foundation/message_box.h"
#include "foundation/progress.h"

namespace {
// Answers IDOK at once, so the code under test does not wait for a user. The type starts at -1 so
// that a box that was not shown cannot pass for one of type 0.
class CapturingPresenter : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int type) override
    {
        this->caption = caption;
        this->text = text;
        this->type = type;
        return IDOK;
    }
    void ShowTimedNotice(const QString&, int) override {}
    QString caption;
    QString text;
    int type = -1;
};

// 5 March and 14:07 show the zero padding: 05.03.2024 and 14:07:00.
const TDateTime kDate = EncodeDate(2024, 3, 5);
const TDateTime kTime = EncodeTime(14, 7, 0, 0);
}  // namespace

TEST(CorrectionNotice, Texts)
{
    const QString head = QStringLiteral("L1\rL2\r------------------------\rStart date: 05.03.2024\rStart time: 14:07:00");
    EXPECT_EQ(CorrectionNoticeText(QStringLiteral("L1"), QStringLiteral("L2"), kDate, kTime), head);
    EXPECT_EQ(IntervalCorrectionNoticeText(QStringLiteral("L1"), QStringLiteral("L2"), kDate, kTime, 1, 2, 3),
              head + QStringLiteral("\rMeas. interval: 01:02:03"));
    // Each list is hours, minutes, seconds and number: {12, 0, 5, 300} reads 12:00:05 and 300.
    EXPECT_EQ(TwoIntervalCorrectionNoticeText(QStringLiteral("L1"), QStringLiteral("L2"), kDate, kTime,
                                              {0, 10, 0, 25}, {12, 0, 5, 300}),
              head + QStringLiteral("\r1. Meas. interval: 00:10:00  Numb.: 25\r2. Meas. interval: 12:00:05  Numb.: 300"));
    // The rows bring their own closing carriage return and one more follows, which leaves an empty
    // line before the sequence.
    EXPECT_EQ(SequenceCorrectionNoticeText(QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("row1\rrow2\r"),
                                           QStringLiteral("1-2-0"), kDate, kTime),
              QStringLiteral("L1\rL2\r------------------------\r  Start date: 05.03.2024\r  Start time: 14:07:00\r"
                             "  Recorder settings    : [hh:mm:ss] x  number\r"
                             "---------------------------------------------\r"
                             "row1\rrow2\r\r  Measurement interval sequence: 1-2-0"));
}

TEST(CorrectionNotice, ShownAsForegroundInformationBox)
{
    CapturingPresenter presenter;
    SetMessageBoxPresenter(&presenter);
    ShowIntervalCorrectionNotice(QStringLiteral("Interval correction"), QStringLiteral("a"), QStringLiteral("b"),
                                 kDate, kTime, 0, 0, 30);
    // The presenter lives on this test's stack, so it has to be unregistered before the test
    // returns.
    SetMessageBoxPresenter(nullptr);
    EXPECT_EQ(presenter.caption, QStringLiteral("Interval correction"));
    // 65600 is 65536 + 64, the Win32 flags MB_SETFOREGROUND and MB_ICONINFORMATION.
    EXPECT_EQ(presenter.type, 65600);
    EXPECT_TRUE(presenter.text.endsWith(QStringLiteral("\rMeas. interval: 00:00:30")));
}

TEST(ProgressWindow, WithoutDisplayEveryOperationIsHarmless)
{
    IProgressWindow& mf = MF();
    mf.SetNumberOfMeasurements(1200);
    mf.ExecuteShowConMes(QStringLiteral("Converting"));
    mf.ExecuteUpdLine(7);
    mf.ExecuteCloseMes();
    mf.ExecuteClose();
    // The number is read through a second MF() call, so it has to survive the close calls above.
    EXPECT_EQ(MF().NumberOfMeasurements(), 1200);
    EXPECT_NE(dynamic_cast<TNullProgressWindow*>(&MF()), nullptr);
}
