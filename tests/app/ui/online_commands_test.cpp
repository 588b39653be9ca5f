// Recorder > Online Measurements and the heart-rate calculation test from
// their menu items in the running program, against the simulated recorder
// through the real serial port. The calibration gives T = -5 + 0.01 x bin.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "app/wizard_definitions.h"
#include "conversion/reconversion_settings.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "gen_dump_lib.h"
#include "link/link_test_support.h"
#include "main_form_test_support.h"
#include "program_on_sim_fixture.h"
#include "online/heart_rate_test.h"
#include "link/link_owner.h"
#include "online/online_state.h"
#include "online/ui/online_frame.h"
#include "online/ui/online_windows.h"
#include "link/connection.h"
#include "link/data_retrieval.h"
#include "foundation/event_log.h"
#include "foundation/memory_capacity.h"
#include "foundation/logger_type.h"
#include "online/ui/pu_calc_form.h"
#include "online/ui/test_hr_calc_form.h"
#include <QApplication>
#include <QTextEdit>
#include <QButtonGroup>
#include <QAbstractButton>
#include "recorded_boxes.h"
#include "test_support.h"

#include <sys/resource.h>
#include <csignal>

namespace {

QStringList FileLines(const QString& APath)
{
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Number and values of the data rows (the date and time left out).
QStringList RowValues(const QString& APath)
{
    QStringList rows;
    bool data = false;
    for (const QString& l : FileLines(APath)) {
        if (data) {
            QStringList f = l.split(QLatin1Char('\t'));
            f.removeAt(1);
            rows << f.join(QLatin1Char(' '));
        } else if (l.startsWith(QStringLiteral("#D"))) {
            data = true;
        }
    }
    return rows;
}

class OnlineCommandsTest : public TProgramOnSimTest {
protected:
    // The program with a recorder of AType on the link, its files in a
    // folder of their own.
    TMainForm* StartWith(TLoggerType AType, std::vector<std::vector<uint16_t>> ASamples, bool AProduction = false,
                         const std::function<void(recsim::RecorderConfig&)>& AConfigure = {})
    {
        TMainForm* form = StartTheProgram(AProduction ? QStringList{QStringLiteral("--production")} : QStringList{});
        if (!form)
            return nullptr;
        gendump::TGenDumpSpec spec;
        spec.Type = AType;
        spec.Start = 45429.5;  // 2024-05-17 12:00
        const TRegisterImage image = gendump::BuildImage(spec, true);
        recsim::RecorderConfig c;
        c.type = AType;
        c.initialMode = recsim::RecorderMode::PcMode;
        c.pacing = false;
        c.handshakeTimeoutMs = 2000;
        c.image = image.ToByteArray();
        c.liveSamples[2] = std::move(ASamples);
        if (AType == TavikZibboNr) {
            // The Zibbo answers its temperature command only once its sensor
            // is awake: the link drops what comes right after that command.
            recsim::Fault late;
            late.kind = recsim::FaultKind::SlowEcho;
            late.command = 2;
            late.times = recsim::Always;
            late.arg = 50;
            c.faults.push_back(late);
        }
        c.heartRateReply = [](const QByteArray& ARecord) {
            // Heart rate: the first group's s1 low byte; quality 5.
            QByteArray r;
            r.append(ARecord.size() > 3 ? ARecord[3] : char(0));
            r.append(static_cast<char>(5 << 2));
            return r;
        };
        if (AConfigure)
            AConfigure(c);
        ResetLinkForTest(AType, 1000);  // generous: the machine may be loaded
        sim = std::make_unique<recsim::RecorderSim>(c);
        QString error;
        EXPECT_TRUE(sim->start(&error)) << error.toStdString();
        ComPortNumber() = sim->slavePath();
        EXPECT_TRUE(ConnectLinkForTest(AType));
        RecorderConnected() = true;
        RIDImage() = AConfigure ? TRegisterImage::FromByteArray(c.image) : image;
        CalibrationSource() = 1;
        TempUnits().FDecimals = 2;
        DatFormatOptions().DecimalPointMode = 1;
        dir = MakeTempDir(QStringLiteral("T0001"));
        CurrentLogger().RecorderName = QStringLiteral("T0001");
        MainFormState().RecorderFileName = dir + QStringLiteral("/T0001.RID");
        MainFormState().DataFileName = dir + QStringLiteral("/T0001_1");
        return form;
    }

    void Trigger(TMainForm* AForm, const QString& AMenu, const QString& AItem)
    {
        AForm->ApplyMenuOpenRules(AMenu);
        QAction* a = AForm->Action(AItem);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isVisible() && a->isEnabled()) << AItem.toStdString();
        a->trigger();
    }

    // The running frame at its fastest, calling AAfter(n) after reading n.
    TOnlBrakka2Frame* FastFrame(std::function<void(TOnlBrakka2Frame*, int)> AAfter)
    {
        TOnlBrakka2Frame* frame = TOnlBrakka2Frame::Current();
        if (!frame)
            return nullptr;
        frame->SpinEdit1->setValue(200);
        auto redraw = frame->Session().RowsAdded;
        frame->Session().RowsAdded = [frame, redraw, AAfter] {
            redraw();
            AAfter(frame, frame->Session().Readings());
        };
        return frame;
    }

    QString File(const QString& AExtension) const { return dir + QStringLiteral("/0T0001.") + AExtension; }

    // The temperature window of a type-0 recorder started from its menu
    // item, reading every 50 ms instead of every second.
    TOnlineTextForm* StartTemperatureWindow(TMainForm* AForm)
    {
        Trigger(AForm, QStringLiteral("Recorder1"), QStringLiteral("OnlineMeasure"));
        TOnlineTextForm& window = OnLMeasForm();
        if (!window.Running())
            return nullptr;
        if (auto* timer = window.findChild<QTimer*>())
            timer->setInterval(50);
        return &window;
    }

    // The readings in the temperature window's file (the lines after its
    // header).
    static QStringList OnlReadings(const QString& APath)
    {
        QStringList rows;
        for (const QString& l : FileLines(APath))
            if (!l.startsWith(QLatin1Char('#')))
                rows << l.split(QLatin1Char('\t')).value(2);
        return rows;
    }

};

// Three readings of a Tarvo, paused, then Exit: the raw file pairs the
// readings into three bytes each (the first with an empty slot), the sets
// hold the bins and 15, 16 and 17 degrees, the Recorder menu comes back.
TEST_F(OnlineCommandsTest, TarvoReadingsFromTheMenuPauseAndExit)
{
    TMainForm* form = StartWith(TavikTarvoNr, {{2000}, {2100}, {2200}});
    ASSERT_NE(form, nullptr);
    // An earlier run, kept under the next number.
    QFile old(File(QStringLiteral("ONL")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier run");
    old.close();

    Trigger(form, QStringLiteral("Recorder1"), QStringLiteral("OnlineMeasure"));
    EXPECT_TRUE(LinkHeld());
    EXPECT_FALSE(form->Menu(QStringLiteral("Recorder1"))->menuAction()->isEnabled());
    TOnlBrakka2Frame* frame = FastFrame([](TOnlBrakka2Frame* f, int n) {
        if (n == 3)
            f->Button1->click();
    });
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->Timer1->isActive(); }, 20000));
    EXPECT_EQ(frame->Button1->text(), QStringLiteral("Continue"));
    EXPECT_EQ(frame->Session().Readings(), 3);
    frame->Clbut->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return TOnlBrakka2Frame::Current() == nullptr; }, 5000));

    EXPECT_EQ(FileLines(File(QStringLiteral("DAD"))), (QStringList{"208", "0", "7", "152", "52", "136"}));
    EXPECT_EQ(RowValues(File(QStringLiteral("ONB"))), (QStringList{"1 2000", "2 2100", "3 2200"}));
    EXPECT_EQ(RowValues(File(QStringLiteral("ONL"))), (QStringList{"1 15.00", "2 16.00", "3 17.00"}));
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/1-0T0001.ONL")), QByteArray("earlier run"));
    EXPECT_EQ(sim->commandCount(9), 1);
    EXPECT_FALSE(LinkHeld());
    EXPECT_TRUE(form->Menu(QStringLiteral("Recorder1"))->menuAction()->isEnabled());
}

// A Zibbo whose third reading is not answered: the run stops with the
// message and keeps the two readings it had.
TEST_F(OnlineCommandsTest, ZibboReadingThatFailsEndsTheRun)
{
    TMainForm* form = StartWith(TavikZibboNr, {{2500}});
    ASSERT_NE(form, nullptr);
    Trigger(form, QStringLiteral("Recorder1"), QStringLiteral("OnlineMeasure"));
    recsim::RecorderSim* s = sim.get();
    ASSERT_NE(FastFrame([s](TOnlBrakka2Frame*, int n) {
        if (n == 2) {
            recsim::Fault f;
            f.kind = recsim::FaultKind::NoEcho;
            f.command = 2;
            f.times = recsim::Always;
            s->addFault(f);
        }
    }), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TOnlBrakka2Frame::Current() == nullptr; }, 20000));
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0],
              QStringLiteral("|Communication error!\rPlease check the connection\rOnline measurements are discontinued"));
    EXPECT_EQ(RowValues(File(QStringLiteral("ONL"))), (QStringList{"1 20.00", "2 20.00"}));
    EXPECT_EQ(FileLines(File(QStringLiteral("DAD"))), (QStringList{"196", "0", "9"}));
    EXPECT_FALSE(LinkHeld());
}

// A recorder that refuses the set-up: the message, and every earlier file
// as it was.
TEST_F(OnlineCommandsTest, RefusedSetUpLeavesEarlierFiles)
{
    TMainForm* form = StartWith(TavikTarvoNr, {{2000}});
    ASSERT_NE(form, nullptr);
    for (const char* ext : {"DAD", "ONB", "ONL"}) {
        QFile f(File(QString::fromLatin1(ext)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ext);
    }
    recsim::Fault refuse;
    refuse.kind = recsim::FaultKind::Refuse;
    refuse.command = 9;
    sim->addFault(refuse);
    Trigger(form, QStringLiteral("Recorder1"), QStringLiteral("OnlineMeasure"));
    EXPECT_EQ(TOnlBrakka2Frame::Current(), nullptr);
    EXPECT_EQ(boxes.Shown, QStringList{QStringLiteral("|Could not setup logger")});
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), (QStringList{"0T0001.DAD", "0T0001.ONB", "0T0001.ONL"}));
    EXPECT_EQ(ReadAll(File(QStringLiteral("ONB"))), QByteArray("ONB"));
    EXPECT_FALSE(LinkHeld());
    EXPECT_FALSE(OnlineMeasurementActive());
}

// The simple online windows (types 0 and 18) whose readings fail: once the
// user quits, the link error is shown, the link closed and the connection
// panel emptied, as after any link failure.
TEST_F(OnlineCommandsTest, FailedOnlineWindowShowsTheLinkErrorAndDisconnects)
{
    for (TLoggerType type : {PelluneRoderNr, TavikBirdNr}) {
        SCOPED_TRACE(static_cast<int>(type));
        TMainForm* form = StartWith(type, {{2000, 100}});
        ASSERT_NE(form, nullptr);
        recsim::Fault silent;
        silent.kind = recsim::FaultKind::NoEcho;
        silent.command = 2;
        silent.times = recsim::Always;
        sim->addFault(silent);
        form->SetStatusPanel(2, QStringLiteral("On-line"));
        Trigger(form, QStringLiteral("Recorder1"), QStringLiteral("OnlineMeasure"));
        TOnlineTextForm& window = type == TavikBirdNr ? static_cast<TOnlineTextForm&>(OnlWMeasForm())
                                                      : static_cast<TOnlineTextForm&>(OnLMeasForm());
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.Run().Faults() >= 1; }, 20000));
        EXPECT_TRUE(boxes.Shown.isEmpty());
        window.CancelBtn->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Running(); }, 20000));
        ASSERT_EQ(boxes.Shown.size(), 1) << boxes.Shown.join('|').toStdString();
        EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("Communication Fault!|"))) << boxes.Shown[0].toStdString();
        EXPECT_FALSE(RecorderConnected());
        EXPECT_FALSE(Form2().ComPort().IsOpen());
        EXPECT_EQ(form->StatusPanelText(2), QString());
        EXPECT_FALSE(LinkHeld());
        EXPECT_FALSE(OnlineMeasurementActive());
        window.Clbut->click();
        // The next round starts the program afresh.
        TearDown();
        boxes.Shown.clear();
    }
}

// The temperature window of a type-0 recorder while its run goes on:
// Escape and a close leave it open and the run reading, holding the link;
// Quit ends the run and frees the link, the window stays until Escape or
// Close.
TEST_F(OnlineCommandsTest, TemperatureWindowStaysOnEscapeWhileItsRunGoesOn)
{
    TMainForm* form = StartWith(PelluneRoderNr, {{2000}, {2100}});
    ASSERT_NE(form, nullptr);
    TOnlineTextForm* window = StartTemperatureWindow(form);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Run().Count() >= 1; }, 20000));
    QTest::keyClick(window, Qt::Key_Escape);
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Running());
    EXPECT_EQ(LinkHolder(), TLinkJob::OnlineRun);
    EXPECT_FALSE(window->Clbut->isEnabled());
    const int before = window->Run().Count();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Run().Count() > before + 1; }, 20000));

    window->CancelBtn->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, 20000));
    EXPECT_FALSE(LinkHeld());
    EXPECT_FALSE(OnlineMeasurementActive());
    EXPECT_TRUE(form->Menu(QStringLiteral("Recorder1"))->menuAction()->isEnabled());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Clbut->isEnabled());
    EXPECT_EQ(OnlReadings(dir + QStringLiteral("/T0001_1.ONL")).size(), window->Run().Count());
    EXPECT_EQ(OnlReadings(dir + QStringLiteral("/T0001_1.ONL")).value(0), QStringLiteral("  15.00"));
    EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join('|').toStdString();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// The temperature window's file stops taking lines mid-run (a file size
// limit, as on a full device: root writes past permissions): the run stops
// and says so naming the file, the lines written before stay, and the link
// is free.
TEST_F(OnlineCommandsTest, TemperatureWindowStopsWhenItsFileFails)
{
    TMainForm* form = StartWith(PelluneRoderNr, {{2000}, {2100}});
    ASSERT_NE(form, nullptr);
    TOnlineTextForm* window = StartTemperatureWindow(form);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Run().Count() >= 2; }, 20000));
    const QString onl = dir + QStringLiteral("/T0001_1.ONL");
    const QStringList written = OnlReadings(onl);
    ASSERT_EQ(written.size(), window->Run().Count());
    const qint64 full = QFileInfo(onl).size();

    // The limit holds until the run has said why it stopped.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct TLiftLimit : TRecordedBoxes {
        rlimit Saved{};
        int ShowMessageBox(const QString& caption, const QString& text, int type) override
        {
            setrlimit(RLIMIT_FSIZE, &Saved);
            return TRecordedBoxes::ShowMessageBox(caption, text, type);
        }
    } lift;
    lift.Saved = saved;
    SetMessageBoxPresenter(&lift);
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = static_cast<rlim_t>(full);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool stopped = QTest::qWaitFor([&] { return !window->Running(); }, 20000);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    SetMessageBoxPresenter(&boxes);
    ASSERT_TRUE(stopped);

    ASSERT_EQ(lift.Shown.size(), 1) << lift.Shown.join('|').toStdString();
    EXPECT_TRUE(lift.Shown[0].startsWith(QStringLiteral("IO Error|Could not write ") + QDir::toNativeSeparators(onl) +
                                         QLatin1Char('\r')))
        << lift.Shown[0].toStdString();
    EXPECT_TRUE(lift.Shown[0].endsWith(QStringLiteral("\rOnline measurements are discontinued")));
    EXPECT_EQ(QFileInfo(onl).size(), full);
    EXPECT_EQ(OnlReadings(onl), written);
    EXPECT_EQ(window->Run().Count(), written.size());
    EXPECT_FALSE(LinkHeld());
    EXPECT_FALSE(ShowComErrors());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Clbut->isEnabled());
}

// A line error of the port during an online run (the simulated recorder's
// answer overruns the PC's UART, or overflows its driver's buffer) is shown
// in its box; once the run has ended the boxes are off again.
TEST_F(OnlineCommandsTest, ALineErrorDuringAnOnlineRunIsShown)
{
    const struct {
        TLoggerType type;
        recsim::FaultKind fault;
        const char* text;
    } cases[] = {
        {PelluneRoderNr, recsim::FaultKind::Overrun, "An overrun has occured"},
        {TavikTarvoNr, recsim::FaultKind::InputOverflow, "An Input buffer overflow has occured"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        TMainForm* form = StartWith(c.type, {{2000}, {2100}, {2200}});
        ASSERT_NE(form, nullptr);
        EXPECT_FALSE(ShowComErrors());
        TOnlineTextForm* window = nullptr;
        TOnlBrakka2Frame* frame = nullptr;
        if (c.type == PelluneRoderNr) {
            window = StartTemperatureWindow(form);
            ASSERT_NE(window, nullptr);
        } else {
            Trigger(form, QStringLiteral("Recorder1"), QStringLiteral("OnlineMeasure"));
            frame = FastFrame([](TOnlBrakka2Frame*, int) {});
            ASSERT_NE(frame, nullptr);
        }
        EXPECT_TRUE(ShowComErrors());
        recsim::Fault line;
        line.kind = c.fault;
        line.command = 2;
        sim->addFault(line);
        const QString shown = QStringLiteral("Communication device error|") + QLatin1String(c.text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.Shown.contains(shown); }, 20000))
            << boxes.Shown.join('|').toStdString();
        EXPECT_EQ(boxes.Shown, QStringList{shown});
        if (window) {
            window->CancelBtn->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, 20000));
            window->Clbut->click();
        } else {
            frame->Clbut->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return TOnlBrakka2Frame::Current() == nullptr; }, 5000));
        }
        EXPECT_FALSE(ShowComErrors());
        EXPECT_FALSE(LinkHeld());
        // The next round starts the program afresh.
        TearDown();
        boxes.Shown.clear();
    }
}

// File > Reconvert Data while an online run converts its readings:
// refused, naming the run; the run keeps its online conversion (no
// out-of-range tests, the chart rescaling) and its later readings come
// converted as before.
TEST_F(OnlineCommandsTest, ReconvertDataWaitsForTheOnlineRun)
{
    TMainForm* form = StartWith(TavikTarvoNr, {{2000}, {2100}, {2200}});
    ASSERT_NE(form, nullptr);
    Trigger(form, QStringLiteral("Recorder1"), QStringLiteral("OnlineMeasure"));
    TOnlBrakka2Frame* frame = FastFrame([](TOnlBrakka2Frame* f, int n) {
        if (n == 1 || n == 3)
            f->Button1->click();  // pause
    });
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->Timer1->isActive(); }, 20000));
    ASSERT_EQ(frame->Session().Readings(), 1);

    for (const char* item : {"Current16", "Previous16"}) {
        QAction* a = form->Action(QString::fromLatin1(item));
        ASSERT_TRUE(a->isEnabled()) << item;
        a->trigger();
    }
    const QString refusal = QStringLiteral(
        "Reconvert Data|Not possible while an online measurement runs.\rTry again when it has ended.");
    EXPECT_EQ(boxes.Shown, (QStringList{refusal, refusal}));
    EXPECT_TRUE(OnlineMeasurementActive());
    form->ApplyMenuOpenRules(QStringLiteral("File1"));
    EXPECT_FALSE(form->Action(QStringLiteral("ExportData1"))->isEnabled());

    frame->Button1->click();  // continue
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Session().Readings() == 3 && !frame->Timer1->isActive(); }, 20000));
    EXPECT_TRUE(OnlineMeasurementActive());
    frame->Clbut->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return TOnlBrakka2Frame::Current() == nullptr; }, 5000));
    EXPECT_EQ(RowValues(File(QStringLiteral("ONL"))), (QStringList{"1 15.00", "2 16.00", "3 17.00"}));
    EXPECT_EQ(boxes.Shown.size(), 2) << boxes.Shown.join('|').toStdString();
    EXPECT_FALSE(LinkHeld());
}

// A streamed run whose data set file cannot be opened (a folder took its
// name): the run stops with the message naming the file; the raw file keeps
// the reading.
TEST_F(OnlineCommandsTest, StreamedRunStopsWhenItsDataFileFails)
{
    TMainForm* form = StartWith(PelluneTDNr, {}, false,
                                [](recsim::RecorderConfig& c) { c.liveSamples[1] = {{2000, 100}}; });
    ASSERT_NE(form, nullptr);
    Trigger(form, QStringLiteral("Recorder1"), QStringLiteral("OnlineMeasure"));
    ASSERT_NE(TOnlBrakka2Frame::Current(), nullptr) << boxes.Shown.join('|').toStdString();
    ASSERT_TRUE(QFile::remove(File(QStringLiteral("ONL"))));
    ASSERT_TRUE(QDir().mkdir(File(QStringLiteral("ONL"))));
    ASSERT_NE(FastFrame([](TOnlBrakka2Frame*, int) {}), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TOnlBrakka2Frame::Current() == nullptr; }, 20000));
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("IO Error|Could not write ") +
                                          QDir::toNativeSeparators(File(QStringLiteral("ONL")))))
        << boxes.Shown[0].toStdString();
    EXPECT_EQ(FileLines(File(QStringLiteral("DAD"))), (QStringList{"208", "7", "100", "0"}));
    EXPECT_FALSE(LinkHeld());
    EXPECT_TRUE(form->Menu(QStringLiteral("Recorder1"))->menuAction()->isEnabled());
}

// Recorder > Online Continuous Heart Measurements (production mode): 41
// with 0, 43, 0x16, the recorder's count after the wait, then the
// retrieval of what it measured.
TEST_F(OnlineCommandsTest, ContinuousHeartMeasurementsRetrieveWhatTheRecorderMeasured)
{
    gendump::TGenDumpSpec spec;
    spec.Type = TavikKestoHrtNr;
    spec.Version = 20;
    spec.Start = 45429.5;
    for (int k = 0; k < 20; ++k)
        spec.Records.push_back(gendump::TGenRecord::Heart(static_cast<uint16_t>(1800 + k), 60, 2));
    const gendump::TGenDump dump = gendump::BuildDump(spec);
    const QByteArray measured(reinterpret_cast<const char*>(dump.Values.data()),
                              static_cast<qsizetype>(dump.Values.size()));
    TMainForm* form = StartWith(TavikKestoHrtNr, {}, true, [&](recsim::RecorderConfig& c) {
        c.version = spec.Version;
        c.image = gendump::BuildImage(spec, true).ToByteArray();
        c.continuousBytes = measured;
        // The memory pointer: the heart tags count data bytes.
        const int n = static_cast<int>(measured.size());
        c.ram = QByteArray(LoggerTypeTable[TavikKestoHrtNr].MaxRam, '\0');
        c.ram[48 - 1] = static_cast<char>(n >> 16);
        c.ram[49 - 1] = static_cast<char>(n >> 8);
        c.ram[50 - 1] = static_cast<char>(n);
    });
    ASSERT_NE(form, nullptr);
    CurrentLogger().SetRecVersion(spec.Version);
    // The retrieval checks that the recorder on the link is the one selected.
    CurrentLogger().RecorderName =
        TCurrentLogger::GetRecorderLetter(TavikKestoHrtNr, static_cast<uint16_t>(CurrentLogger().SerialNumber()))
            .toUpper() +
        TCurrentLogger::GetRecorderSerial(1000);
    // What a connect found in the recorder's RAM: the bytes it will have measured.
    MeasBytesUsed() = static_cast<int32_t>(measured.size());
    RetrievalTiming().AfterConversionMs = 0;
    EXPECT_EQ(ContinuousHeartWaitMs(), 22000);
    ContinuousHeartWaitMs() = 300;  // the recorder here answers at once
    Trigger(form, QStringLiteral("Recorder1"), QStringLiteral("ContinuousHeartMeasurements"));
    EXPECT_EQ(sim->state().continuousStarts, 1);
    EXPECT_EQ(MainFormState().LastUplNrByte, measured.size());
    const QString log = QString::fromLatin1(ReadAll(EventLog::LogFileName()));
    EXPECT_TRUE(log.contains(QStringLiteral("Recorder data retrieved: %1 of %1 bytes").arg(measured.size())))
        << log.toStdString() << boxes.Shown.join('|').toStdString();
    QByteArray retrieved;
    for (const QString& line : FileLines(dir + QStringLiteral("/T0001_1.DAD")))
        retrieved.append(static_cast<char>(line.toInt()));
    EXPECT_EQ(retrieved, measured);
}

// Help > PU-Calc: 10 minutes at 70 degrees give 275 PU, and from there the
// temperature and the time back.
TEST_F(OnlineCommandsTest, PasteurisationCalculatorFromItsMenuItem)
{
    QString error;
    program = StartProgram({QStringLiteral("--home"), home}, TestBuildVersion(), &error);
    ASSERT_TRUE(program);
    QTimer::singleShot(0, [] {
        TCalcForm* f = TCalcForm::Instance();
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(f->PU->isReadOnly());
        f->Time->setValue(10);
        f->Temp->setValue(70);
        f->CalcBtn->click();
        EXPECT_EQ(f->PU->value(), 275);
        f->CrgButtons->button(puTemperature)->click();
        EXPECT_TRUE(f->Temp->isReadOnly());
        f->CalcBtn->click();
        EXPECT_EQ(f->Temp->value(), 69);
        f->CrgButtons->button(puTime)->click();
        f->Temp->setValue(70);
        f->CalcBtn->click();
        EXPECT_EQ(f->Time->value(), 9);
        f->OkBtn->click();
    });
    program->MainForm()->Action(QStringLiteral("PUCalc1"))->trigger();
}

// Picks AFile in the next open dialog that shows.
void AnswerFileDialog(const QString& AFile)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, AFile] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            // Typed as a user would: selectFile waits for the dialog's file
            // model, which a loaded machine may not have filled yet.
            if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(QFileInfo(AFile).absoluteFilePath());
            else
                d->selectFile(AFile);
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        }
    });
    poll->start(20);
}

// Wizards > Test HR calculations on a connected heart tag: a .HAT of 600
// samples goes in as one record, the tag's result comes into the .CQI; a
// .HAT with a sample of 1024 is refused naming its line, and nothing is sent.
TEST_F(OnlineCommandsTest, HeartRateCalculationTestFromTheWizardsMenu)
{
    TMainForm* form = StartWith(TavikQuelpHRTNr, {}, true);
    ASSERT_NE(form, nullptr);
    FieldSeparatorChar() = QLatin1Char('\t');
    // The recorder is on the link already: the wizard's connection step
    // finds it so.
    WizardSteps().ConnectToRecorder = [] { return RecorderConnected(); };
    auto hat = [this](const QString& AName, int ABad) {
        const QString path = dir + QLatin1Char('/') + AName;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#0\tDate-time:\t17.05.2024 12:00:00\r\n");
        for (int i = 1; i <= 600; ++i)
            f.write(QStringLiteral("%1\t17.05.2024 12:00:00\t%2\r\n").arg(i).arg(i == ABad ? 1024 : i % 200).toLatin1());
        return path;
    };

    AnswerFileDialog(hat(QStringLiteral("H1.HAT"), 0));
    Trigger(form, QStringLiteral("Wizards1"), QStringLiteral("Wizard_TestHRcalculations"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir + QStringLiteral("/H1.CQI")) &&
                                 FileLines(dir + QStringLiteral("/H1.CQI")).size() == 3; }, 60000));
    EXPECT_EQ(FileLines(dir + QStringLiteral("/H1.CQI")),
              (QStringList{"Rnr\tHR\tQI", "---------------------------------", "  600\t   1\t   5"}));
    ASSERT_EQ(sim->state().heartRecords.size(), 1u);
    EXPECT_EQ(sim->state().heartRecords[0].left(5), QByteArray("\x04\x03\x02\x01\x00", 5));
    ASSERT_NE(TTestHRcalc::Instance(), nullptr);
    EXPECT_TRUE(TTestHRcalc::Instance()->HRW->toPlainText().contains(QStringLiteral("HR=    1 QI=    5")));

    AnswerFileDialog(hat(QStringLiteral("H2.HAT"), 7));
    Trigger(form, QStringLiteral("Wizards1"), QStringLiteral("Wizard_TestHRcalculations"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return TTestHRcalc::Instance() &&
                                 TTestHRcalc::Instance()->HRW->toPlainText().contains(QStringLiteral(", line 8:")); }, 60000));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/H2.CQI")));
    EXPECT_EQ(sim->state().heartRecords.size(), 1u);
}

}  // namespace
