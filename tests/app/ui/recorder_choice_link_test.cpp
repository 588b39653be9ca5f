// File > New Recorder Type and File > Open choose the recorder the program
// works with; a change of type drops the link and closes its port. While a
// job holds the link (here a command script waiting for its answer from
// the simulated recorder) they refuse, naming the holder: no dialog opens,
// the type stays, the port stays open and the script runs to its end.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/ui/main_form.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "gen_dump_lib.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/link_test_support.h"
#include "link/ui/recorder_command_form.h"
#include "program_on_sim_fixture.h"
#include "test_support.h"

namespace {

// Answered with itself and 'U' only once the test opens the gate.
constexpr uint8_t GatedCommand = 231;

class RecorderChoiceLinkTest : public TProgramOnSimTest {};

TEST_F(RecorderChoiceLinkTest, NewRecorderTypeAndOpenRefuseWhileAScriptHoldsTheLink)
{
    TMainForm* form = StartTheProgram({QStringLiteral("--production")});
    ASSERT_NE(form, nullptr);
    gendump::TGenDumpSpec spec;
    spec.Type = TavikTarvoNr;
    spec.Start = 45429.5;
    recsim::RecorderConfig c;
    c.type = TavikTarvoNr;
    c.initialMode = recsim::RecorderMode::PcMode;
    c.pacing = false;
    c.handshakeTimeoutMs = 2000;
    c.image = gendump::BuildImage(spec, true).ToByteArray();
    ResetLinkForTest(TavikTarvoNr, 1000);
    sim = std::make_unique<recsim::RecorderSim>(c);
    QString error;
    ASSERT_TRUE(sim->start(&error)) << error.toStdString();
    std::atomic<bool> gateOpen{false};
    std::atomic<bool> gateReached{false};
    sim->setCommand(GatedCommand, [&gateOpen, &gateReached](recsim::Session& s) {
        gateReached = true;
        while (!gateOpen && !s.stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        s.send(static_cast<uint8_t>('U'));
    });
    ComPortNumber() = sim->slavePath();
    ASSERT_TRUE(ConnectLinkForTest(TavikTarvoNr));
    ASSERT_TRUE(PortLinesOn());
    // The script waits for its answer as long as the gate is shut.
    TSerialTimeouts t = Form2().ComPort().Timeouts();
    t.ReadConstantMs = 120000;
    t.ReadIntervalMs = 120000;
    Form2().ComPort().SetTimeouts(t);

    boxes.Answer = IDYES;  // the production command's confirmation
    form->Action(QStringLiteral("Script1"))->trigger();
    boxes.Answer = IDOK;
    QPointer<TRecorderCommandForm> window = form->findChild<TRecorderCommandForm*>();
    ASSERT_NE(window, nullptr);
    QSignalSpy ended(window.data(), &TRecorderCommandForm::ScriptEnded);
    window->InputMemo->setPlainText(QStringLiteral("Write 231\nRead 2\nVerify 231, 85"));
    window->RunBtn->click();
    ASSERT_TRUE(window->Running());
    ASSERT_EQ(LinkHolder(), TLinkJob::CommandScript);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gateReached.load(); }, 20000));

    // A dialog that opens anyway (the type list, the file browser) is
    // counted and closed, so that the test ends either way.
    int dialogs = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&dialogs] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++dialogs;
            d->done(qobject_cast<QFileDialog*>(d) ? QDialog::Rejected : QDialog::Accepted);
        }
    });
    closer.start(20);
    boxes.Shown.clear();
    const TLoggerType type = CurrentLogger().TypeNr();
    for (const char* item : {"NewType1", "BrowseforrecorderinformationfileRID1"})
        form->Action(QString::fromLatin1(item))->trigger();
    closer.stop();

    // The box's caption is the item's, without its "&".
    const QString refusal =
        QStringLiteral("|The recorder link is in use by a command script.\rTry again when it has ended.");
    EXPECT_EQ(boxes.Shown.join(QLatin1Char('\n')).toStdString(),
              (QStringList{QStringLiteral("New Recorder Type") + refusal,
                           QStringLiteral("Browse for Recorder Information Files (*.INI  *.RID )") + refusal})
                  .join(QLatin1Char('\n'))
                  .toStdString());
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(CurrentLogger().TypeNr(), type);
    EXPECT_TRUE(Form2().ComPort().IsOpen());
    EXPECT_TRUE(PortLinesOn());

    gateOpen = true;
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_EQ(window->OutputMemo->toPlainText().split(QLatin1Char('\n')),
              (QStringList{"Write (1/1), 231", "Read (2/2), 231, 85", "Verify OK"}));
    EXPECT_FALSE(LinkHeld());
    window->close();
}

}  // namespace
