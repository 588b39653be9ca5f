// The reconversion's progress window: shown only when the thread outlasts
// the first wait, closed by the thread's completion signal, and its Cancel
// stops the conversion with the earlier results in place.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/reconversion_workflow.h"
#include "conversion/reconversion_thread.h"
#include "conversion/ui/convert_working_form.h"
#include "decoders/record_decoders.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/register_image_ops.h"
#include "foundation/veltara_utils.h"
#include "gen_dump_lib.h"
#include "link/identity_flags.h"
#include "test_support.h"

namespace {

class ConvertWorkingFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        Dir = MakeTempDir(QStringLiteral("working"));
        gendump::TGenDumpSpec spec;
        spec.Type = TavikQuelpRFNr;
        spec.Version = 5;
        spec.Serial = 1;
        spec.SequenceNumber = 7;
        spec.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
        for (int k = 0; k < 10819; ++k)
            spec.Records.push_back(gendump::TGenRecord::TempPair(1000, 2000));
        gendump::GenerateDump(spec, Dir, QStringLiteral("7R0001"));
        CurrentLogger().SetTypeNr(spec.Type);
        int count = 0;
        ASSERT_TRUE(TVLFile::ReadBinaryFileToBufferStartingFromIndex1(Dir + QStringLiteral("/7R0001.MID"), MIDImage(), count));
        ASSERT_TRUE(TVLFile::ReadBinaryFileToBufferStartingFromIndex1(Dir + QStringLiteral("/7R0001.RID"), RIDImage(), count));
        ApplyRidIdentity();
        CurrentLogger().SetRecorderName();
        ApplyMidIdentity();
        CurrentLogger().SetSequenceNumber(ImageSequenceNumber());
        StoreReconversionStartFromMid();
        InstallRecordDecoders();
    }
    void TearDown() override { ResetGlobals(); }
    QString Dir;
};

TEST_F(ConvertWorkingFormTest, CancelInTheWindowStopsTheConversion)
{
    QFile earlier(Dir + QStringLiteral("/7R0001.DAT"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();

    TReconversionOOR o;
    TConvertThread thread(ReconversionParameters(Dir + QStringLiteral("/7R0001.MID"), QString()), o.Temp, o.Press,
                          o.Ti, o.Cond, o.Light, o.Angle);
    // Hold the conversion at its first progress until the window is up.
    std::atomic<bool> release{false};
    std::atomic<int> lastCount{0};
    QObject::connect(&thread, &TConvertThread::Progress, &thread, [&](int ACount) {
        lastCount = ACount;
        while (!release.load())
            QThread::msleep(1);
    }, Qt::DirectConnection);
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFormConvertWorking* form = TFormConvertWorking::Current();
        if (!form || !form->isVisible() || shown)
            return;
        shown = true;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Please Wait!"));
        EXPECT_EQ(form->LabelHeader->text(), QStringLiteral("Converting data (DAD->DAT)"));
        form->CancelButton->click();
        release = true;
    });
    poll.start(10);
    TFormConvertWorking::Run(thread, 21638, nullptr, 0);
    poll.stop();
    ASSERT_TRUE(shown);
    // Stopped on the way: a conversion run to its end reports its last count.
    EXPECT_LT(lastCount.load(), 21638);
    EXPECT_TRUE(thread.ConvertFinished());
    EXPECT_FALSE(thread.ConvertOK());
    EXPECT_EQ(ReadAll(Dir + QStringLiteral("/7R0001.DAT")), QByteArray("earlier"));
    EXPECT_EQ(TFormConvertWorking::Current(), nullptr);
}

TEST_F(ConvertWorkingFormTest, AFastConversionNeverShowsTheWindow)
{
    TReconversionOOR o;
    TConvertThread thread(ReconversionParameters(Dir + QStringLiteral("/7R0001.MID"), QString()), o.Temp, o.Press,
                          o.Ti, o.Cond, o.Light, o.Angle);
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (TFormConvertWorking::Current() && TFormConvertWorking::Current()->isVisible())
            shown = true;
    });
    poll.start(5);
    TFormConvertWorking::Run(thread, 21638, nullptr, 60000);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(thread.ConvertOK());
}

}  // namespace
