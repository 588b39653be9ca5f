// The connection wizard as the user meets it: the start-up question, the
// tiles of the serial ports, the simulated recorder's tile turning green,
// the connect, the Recorder Wizard page and the disconnect.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "app/main_form_messages.h"
#include "app/type_ini_file.h"
#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "app/ui/wizard_handler_form.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_state.h"
#include "recorder_workflows/sleep_mode.h"
#include "link/connection.h"
#include "recorder_workflows/ui/connect_window.h"
#include "link/ui/connection_wizard.h"
#include "recorder_sim.h"
#include "main_form_test_support.h"
#include "test_support.h"

namespace {

void ProcessUntil(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class ConnectionWizardRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.clear();
        s.setValue(QStringLiteral("Connection Wizard/Startup"), 0);
        s.setValue(QStringLiteral("Recorder/Nr"), TavikTarvoNr + 1);
        s.sync();
    }
    void TearDown() override
    {
        if (program && program->MainForm()) {
            QTimer ok;
            QObject::connect(&ok, &QTimer::timeout, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click()
                                                 : box->buttons().first()->click();
            });
            ok.start(10);
            program->MainForm()->close();
        }
        program.reset();
        DestroyF10Form();
        if (sim)
            sim->stop();
        ResetGlobals();
    }

    QString home;
    std::unique_ptr<TProgram> program;
    std::unique_ptr<recsim::RecorderSim> sim;
};

}  // namespace

TEST_F(ConnectionWizardRoadTest, StartUpWizardConnectsTheGreenTileAndDisconnects)
{
    recsim::RecorderConfig c;
    c.type = TavikTarvoNr;
    c.serial = 1234;
    c.initialMode = recsim::RecorderMode::Asleep;
    c.pacing = true;  // the scanner finds the recorder by its line rate
    c.handshakeTimeoutMs = 1000;  // a loaded machine may answer late
    sim = std::make_unique<recsim::RecorderSim>(c);
    QString error;
    ASSERT_TRUE(sim->start(&error)) << error.toStdString();
    {
        // The port of the settings file is not the recorder's: the wizard's
        // choice is what connects.
        QFile ini(TypeIniFilePath(home, TavikTarvoNr));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Communication]\r\nPort=%1/no-port\r\nRetrys=2\r\nDelBRetrys=20\r\n"
                                 "CommandTout=500\r\n[Def]\r\nAutoDataRetrieve=1\r\n")
                      .arg(home)
                      .toLatin1());
    }
    // A pseudo-terminal is in no port list: the simulated recorder's port is
    // listed beside a port that cannot be opened.
    const QString simPort = sim->slavePath();
    ConnectionWizardActions().ComPorts = [simPort, this] {
        return QStringList{home + QStringLiteral("/ttyMissing"), QStringLiteral("serial"), simPort,
                           QStringLiteral("serial")};
    };
    ConnectionWizardActions().SettleMs = 50;

    // Every modal window, as the user answers it.
    QStringList boxes;
    QString prompt;
    QString pageTitle, typeText, serialText;
    bool picked = false, disconnected = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (box->text() == QLatin1String("Run recorder connection wizard?")) {
                prompt = box->text();
                box->button(QMessageBox::Yes)->click();
                return;
            }
            boxes << box->text();
            for (auto b : {QMessageBox::Ok, QMessageBox::Yes})
                if (QAbstractButton* button = box->button(b)) {
                    button->click();
                    return;
                }
            box->buttons().first()->click();
            return;
        }
        auto* wizard = qobject_cast<TForm1*>(modal);
        if (!wizard)
            return;
        if (!picked && wizard->PageControl1->currentWidget() == wizard->ConnectSht) {
            for (TWizSimpleDeviceCOM* tile : wizard->ComDevices())
                if (tile->Port() == simPort && tile->Panel1->property("green").toBool()) {
                    picked = true;
                    QTest::mouseClick(tile, Qt::LeftButton);
                    // Next runs the connect, outside this poll.
                    QMetaObject::invokeMethod(wizard->NextBtn, &QPushButton::click, Qt::QueuedConnection);
                }
            return;
        }
        if (!disconnected && wizard->PageControl1->currentWidget() == wizard->ActionsSht) {
            disconnected = true;
            pageTitle = wizard->windowTitle();
            typeText = wizard->RecorderTypeLbl->text();
            serialText = wizard->RecorderSerialLbl->text();
            QMetaObject::invokeMethod(wizard->DisconnectRecorder, &QPushButton::click, Qt::QueuedConnection);
        }
    });
    driver.start(20);

    program = StartProgram(QStringList{QStringLiteral("--home"), home}, TestBuildVersion(), &error);
    ASSERT_TRUE(program) << error.toStdString();
    TMainForm* form = program->MainForm();
    ASSERT_NE(program->WizardHandlerForm(), nullptr);
    ProcessUntil([&] { return disconnected && TForm1::Current() == nullptr; }, 60000);
    driver.stop();

    EXPECT_EQ(prompt.toStdString(), "Run recorder connection wizard?");
    EXPECT_TRUE(picked);
    ASSERT_TRUE(disconnected) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(pageTitle.toStdString(), "Recorder Wizard");
    EXPECT_EQ(typeText, QStringLiteral("Type: ") + CurrentLogger().LoggerTypeName());
    EXPECT_EQ(serialText, QStringLiteral("Serial: ") + TCurrentLogger::GetRecorderLetterAndSerial(TavikTarvoNr, 1234));
    // Connected through the picked port, then put to sleep.
    EXPECT_EQ(ComPortNumber(), simPort);
    EXPECT_GT(sim->commandCount(6), 0);
    // The disconnect released the recorder (found asleep, in the box).
    EXPECT_TRUE(boxes.filter(QStringLiteral("The recorder is now off-line!")).size() == 1)
        << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(RecorderConnected());
    // After the wizard the link is open on the port it found.
    EXPECT_TRUE(Form2().ComPort().IsOpen());
    EXPECT_EQ(SerialPortDeviceName(ComPortNumber()), simPort);
    EXPECT_TRUE(form->isVisible());
}
