// The Settings menu's dialogs, run from their menu items in the running
// program: what OK keeps, what Cancel leaves, and the files they write.
#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include "app/main_form_messages.h"
#include "app/main_form_state.h"
#include "app/recorder_type_switching.h"
#include "app/type_ini_file.h"
#include "foundation/general_type.h"
#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "conversion/ui/settings_forms.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/memory_capacity.h"
#include "foundation/out_of_range.h"
#include "foundation/recorder_state.h"
#include "recorder_workflows/connect_and_identify.h"
#include "link/connection.h"
#include "link/data_retrieval.h"
#include "recorder_workflows/ui/connect_window.h"
#include "link/ui/connection_wizard.h"
#include "recorder_sim.h"
#include "main_form_test_support.h"
#include "program_road_test_support.h"
#include "test_support.h"

namespace {

// Drives the modal windows the program shows: a dialog by its object name
// gets the test's hands (which end it), a message box is noted and answered.
class ModalDriver {
public:
    // Chooses the answer to a message box from its text. Left unset, or returning NoButton or a
    // button the box lacks, it gives way to the default in Poll(): Ok if the box has it, otherwise
    // Yes.
    std::function<QMessageBox::StandardButton(const QString& AText)> BoxPolicy;
    // One entry per box, in the order shown, as "title: text", so a test can compare a whole box
    // with a single string.
    QStringList Boxes;
    // Object names of the dialogs in the order the poll met them, including those without hands. A
    // dialog that comes back on top after a box has closed can be entered a second time.
    QStringList Dialogs;

    ModalDriver()
    {
        // The connection has no context object, but FTimer is its sender and a member, so it ends
        // together with the driver whose `this` it captured.
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        // A modal dialog blocks the menu command that opened it but spins an event loop of its
        // own, and this timer keeps firing there. That is how the driver reaches a dialog while
        // the test is still waiting in Run().
        FTimer.start(20);
    }
    // Hands set again under the same name replace the earlier ones. Tests use this to treat the
    // next opening of a dialog differently, cancelling first and confirming later.
    void On(const QString& AName, std::function<void(QDialog*)> AHands) { FHands[AName] = std::move(AHands); }

private:
    void Poll()
    {
        // Only the topmost modal window counts. While it is the one handled last, further ticks do
        // nothing, so a dialog that stays open for many ticks gets its hands once.
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == FLast)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            FLast = w;
            // Noted before the click, so the entry is already there when the code that raised the
            // box goes on.
            Boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
            QMessageBox::StandardButton b = BoxPolicy ? BoxPolicy(box->text()) : QMessageBox::NoButton;
            // The policy's choice holds only if the box has such a button. With a policy that
            // answers Yes, a box offering just Ok still gets Ok. A box that gets no usable answer
            // from the policy needs an Ok or a Yes button.
            if (b == QMessageBox::NoButton || !box->button(b))
                b = box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
            box->button(b)->click();
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(w);
        // A modal window that is no dialog is passed over without being remembered, so it is
        // looked at again on each tick.
        if (!dialog)
            return;
        // A message box raised by this dialog takes over FLast. Once the box is gone the dialog
        // differs from FLast again, and its hands are queued anew if a tick finds it on top; hands
        // that must act once have to count their calls.
        FLast = w;
        Dialogs << dialog->objectName();
        // Dialogs the test has no hands for (progress windows) run by themselves.
        // The hands run outside this timer's slot, so that a message box
        // they raise is answered by the next poll.
        auto it = FHands.find(dialog->objectName());
        if (it != FHands.end()) {
            // The dialog may be gone before the queued call runs. As the timer's context object it
            // cancels the call, and the guarded pointer is checked as well. The hands are copied
            // into the call, so a later On() does not change a call already queued.
            QPointer<QDialog> target(dialog);
            QTimer::singleShot(0, dialog, [hands = it->second, target] {
                if (target)
                    hands(target);
            });
        }
    }
    QTimer FTimer;
    // A guarded pointer turns null when its window is destroyed, so a new window that happens to
    // get the same address is not taken for the one already handled.
    QPointer<QWidget> FLast;
    std::map<QString, std::function<void(QDialog*)>> FHands;
};

// click() runs the dialog's slots before it returns, including any message box they raise and its
// answer. On return the dialog has therefore either closed or refused, and isVisible() tells
// which.
void ClickOk(QDialog* ADialog)
{
    ADialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
}

// Finds a child at any depth by type and object name. A missing one fails the test with its name,
// but null is still returned, since gtest's ASSERT macros need a function returning void; callers
// that chain on the result count on the child being there.
template <class T>
T* Child(QDialog* ADialog, const char* AName)
{
    T* child = ADialog->findChild<T*>(QString::fromLatin1(AName));
    EXPECT_NE(child, nullptr) << AName;
    return child;
}

// Opened without the Text flag, so "\r\n" comes through unchanged and the tests can check line
// ends literally. A file that cannot be opened reads as empty, so a check that a key is absent
// also holds when the file was never written.
QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// Each test begins with reset globals, a fresh home folder and reset program settings. The state
// under test is global (units, limits, port, current logger), so tests compare it through the same
// accessor functions before and after a dialog.
class SettingsCommandsTest : public ProgramRoadTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
    }
    // Runs after the test body, so the test's own driver is already gone and a new one has to poll
    // while the window closes. It has no policy, so questions get Ok or Yes. The window is closed
    // before the base class takes down the rest; a test that failed before Start() has no program
    // to close.
    void TearDown() override
    {
        // The closing window may still ask; its boxes are answered.
        if (program && program->MainForm()) {
            ModalDriver ok;
            program->MainForm()->close();
        }
        ProgramRoadTest::TearDown();
    }
    // Reads the file anew on each call, so it shows what has reached the disk rather than what the
    // program holds in memory.
    QString TypeIni() const { return ReadText(MainFormState().TypeIniFileName); }

    // A temperature recorder asleep on a pseudo-terminal; the type's
    // settings name APort (not the recorder's) as the stored port.
    void ServeWithStoredPort(const QString& APort)
    {
        // Call this before Start(): the program takes its recorder type and port from the files
        // written here.
        recsim::RecorderConfig c;
        c.type = TavikTarvoNr;
        c.initialMode = recsim::RecorderMode::Asleep;
        c.pacing = false;
        c.serial = 1234;
        // A fatal failure inside ServeOnPty ends only this function. The tests wrap their call to
        // it in the same macro so that they stop as well.
        ASSERT_NO_FATAL_FAILURE(ServeOnPty(c, 1));
        QFile ini(TypeIniFilePath(home, TavikTarvoNr));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Communication]\r\nPort=%1\r\nRetrys=2\r\nDelBRetrys=20\r\nCommandTout=500\r\n"
                                 "[Def]\r\nAutoDataRetrieve=1\r\n")
                      .arg(APort)
                      .toLatin1());
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        // The setting holds the type's table index plus one. sync() puts it on the disk before the
        // program starts.
        s.setValue(QStringLiteral("Recorder/Nr"), TavikTarvoNr + 1);
        s.sync();
    }
};

}  // namespace

// The same changes are made twice, first cancelled and then confirmed. The first round must leave
// both the global units and the type's file untouched, which shows that the dialog edits a copy
// until OK.
TEST_F(SettingsCommandsTest, UnitsAreKeptOnOkAndLeftOnCancel)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    // The whole value is kept, so the comparison after Cancel covers the decimals as well as the
    // unit.
    const TUnitsT before = TempUnits();
    ModalDriver driver;
    // Cancel after changing everything.
    driver.On(QStringLiteral("UnitsForm"), [](QDialog* d) {
        Child<QButtonGroup>(d, "UnitsTChoice")->button(1)->click();
        Child<QSpinBox>(d, "UnitsTDecimals")->setValue(1);
        d->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    });
    Run(form, QStringLiteral("Preferences1"), QStringLiteral("TemperatureFormat1"));
    EXPECT_EQ(TempUnits(), before);
    EXPECT_FALSE(TypeIni().contains(QStringLiteral("TU=1")));

    // Replaces the cancelling hands for the second opening.
    driver.On(QStringLiteral("UnitsForm"), [](QDialog* d) {
        // A temperature recorder in this program: the temperature dialog.
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Temperature Units"));
        EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("UnitsP")), nullptr);
        Child<QButtonGroup>(d, "UnitsTChoice")->button(1)->click();
        Child<QSpinBox>(d, "UnitsTDecimals")->setValue(1);
        ClickOk(d);
    });
    Run(form, QStringLiteral("Preferences1"), QStringLiteral("TemperatureFormat1"));
    // Button 1 of the choice is Fahrenheit, and its id is also what the file stores as TU=1. The
    // single decimal becomes TD=1 on the line right after it.
    EXPECT_EQ(TempUnits().FType, eFahrenheit);
    EXPECT_EQ(TempUnits().FDecimals, 1);
    const QString ini = TypeIni();
    EXPECT_TRUE(ini.contains(QStringLiteral("TU=1\r\nTD=1\r\n"))) << ini.toStdString();
    // One entry for each of the two runs: no other dialog came up, and no box sent this one back
    // to the top.
    EXPECT_EQ(driver.Dialogs.size(), 2);
}

// First a refused pair of limits that must change nothing, then an accepted limit that leads on to
// a second dialog, where the correction is chosen.
TEST_F(SettingsCommandsTest, OutOfRangeLimitsRefuseAMinAboveItsMaxThenAskForTheCorrection)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    const TDvLimits before = TemperatureDvLimits();
    ModalDriver driver;
    int okClicks = 0;
    driver.On(QStringLiteral("DefOorForm"), [&okClicks](QDialog* d) {
        QSpinBox* min = Child<QSpinBox>(d, "TempDvMin");
        QSpinBox* max = Child<QSpinBox>(d, "TempDvMax");
        // Min and Max are both set to 3000. The message asks for a Max bigger than Min, so equal
        // limits are expected to be refused as well.
        min->setValue(3000);
        max->setValue(3000);
        ClickOk(d);
        // Reached only after the refusal box has been answered, because the box runs inside the
        // click. A final count of 1 shows that the hands got past that point exactly once.
        ++okClicks;
        // Refused: the Min is back at the full-scale minimum and the dialog open.
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(min->value(), 0);
        d->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    });
    Run(form, QStringLiteral("OORSettings"), QStringLiteral("OORUserDef"));
    EXPECT_EQ(okClicks, 1);
    EXPECT_TRUE(driver.Boxes.join(' ').contains(QStringLiteral("Max values must be bigger then Min values")))
        << driver.Boxes.join('\n').toStdString();
    EXPECT_EQ(TemperatureDvLimits(), before);
    // The correction is asked for only once the limits are accepted, so a refused round must not
    // have opened its dialog.
    EXPECT_FALSE(driver.Dialogs.contains(QStringLiteral("DefOorCorrForm")));

    driver.On(QStringLiteral("DefOorForm"), [](QDialog* d) {
        // Only one limit is changed here; the others keep the values the dialog opened with.
        Child<QSpinBox>(d, "TempUvMax")->setValue(45);
        ClickOk(d);
    });
    driver.On(QStringLiteral("DefOorCorrForm"), [](QDialog* d) {
        Child<QButtonGroup>(d, "UvCorrection")->button(2)->click();
        ClickOk(d);
    });
    Run(form, QStringLiteral("OORSettings"), QStringLiteral("OORUserDef"));
    EXPECT_EQ(TemperatureUvLimits().Max, 45);
    // The id of the chosen button is the mode that is kept: button 2 gives mode 2.
    EXPECT_EQ(UvCorrectionMode(), 2);
    EXPECT_TRUE(driver.Dialogs.contains(QStringLiteral("DefOorCorrForm")));
}

// The menu item must be hidden for the default type and shown after the switch to a type that has
// the trim. The trim is then set once with OK and left alone by Cancel.
TEST_F(SettingsCommandsTest, BaudTrimIsOfferedFromTheFirmwareAndSetsTheRate)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    // The default type has no trim.
    form->ApplyMenuOpenRules(QStringLiteral("Communication1"));
    EXPECT_FALSE(form->Action(QStringLiteral("BaudTrim1"))->isVisible());
    ASSERT_TRUE(form->SwitchRecorderType(TavikQuelpHRTNr, true));
    // The untrimmed rate from the type table. The expectations below are relative to it, so they
    // do not depend on the figure in the table.
    const int baud = static_cast<int>(LoggerTypeTable[TavikQuelpHRTNr].Baud);
    ModalDriver driver;
    driver.On(QStringLiteral("FormTuneBaudrate"), [](QDialog* d) {
        QButtonGroup* steps = Child<QButtonGroup>(d, "RadioGroupBaudrateOptions");
        // Step 3 is the untrimmed rate and is preselected as long as no trim has been set.
        EXPECT_EQ(steps->checkedId(), 3);
        EXPECT_EQ(steps->button(3)->text(), QStringLiteral("Normal "));
        steps->button(0)->click();
        ClickOk(d);
    });
    Run(form, QStringLiteral("Communication1"), QStringLiteral("BaudTrim1"));
    EXPECT_EQ(BaudTrimIndex(), 0);
    EXPECT_TRUE(BaudTrimOn());
    // Step 0 lies three steps below the normal one and lowers the rate by 300: a table rate of
    // 9600 would become 9300.
    EXPECT_EQ(BaudRate(), baud - 300);
    // Cancel leaves the step as it is.
    driver.On(QStringLiteral("FormTuneBaudrate"), [](QDialog* d) {
        // The dialog opens on the step kept by the last OK. Another step is clicked before
        // rejecting, so that a Cancel which stored its choice would show up in the checks below.
        EXPECT_EQ(Child<QButtonGroup>(d, "RadioGroupBaudrateOptions")->checkedId(), 0);
        Child<QButtonGroup>(d, "RadioGroupBaudrateOptions")->button(5)->click();
        d->reject();
    });
    Run(form, QStringLiteral("Communication1"), QStringLiteral("BaudTrim1"));
    EXPECT_EQ(BaudTrimIndex(), 0);
    EXPECT_EQ(BaudRate(), baud - 300);
}

// Follows one confirmed dialog to both places it must reach: the global format used for data, and
// the keys in the type's file.
TEST_F(SettingsCommandsTest, DataFileFormatReachesTheSettingsFileAndTheDataFiles)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    ModalDriver driver;
    driver.On(QStringLiteral("DatDefForm"), [](QDialog* d) {
        // Space between fields makes date and time separate columns.
        Child<QButtonGroup>(d, "FieldSeparation")->button(1)->click();
        // Nobody clicked this group: the choice made in FieldSeparation moved it to 1.
        EXPECT_EQ(Child<QButtonGroup>(d, "DateTimeColumns")->checkedId(), 1);
        Child<QButtonGroup>(d, "DecimalPoint")->button(1)->click();
        ClickOk(d);
    });
    Run(form, QStringLiteral("Preferences1"), QStringLiteral("DataFileFormat1"));
    EXPECT_EQ(FieldSeparatorChar(), QLatin1Char(' '));
    EXPECT_EQ(DataFormatSettings().DecimalSeparator, QLatin1Char('.'));
    const QString ini = TypeIni();
    // The file stores button ids, not the characters: DP=1 stands for the point and FS=1 for the
    // space checked above.
    EXPECT_TRUE(ini.contains(QStringLiteral("DP=1\r\n"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("FS=1\r\n"))) << ini.toStdString();
}

// Covers two dialogs. The second part shows that the options dialog stores a page only if
// something on it was clicked, so an untouched page leaves its keys out of the settings.
TEST_F(SettingsCommandsTest, RetrieveOptionsAndTheOptionsDialogKeepWhatWasConfirmed)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    ModalDriver driver;
    driver.On(QStringLiteral("UplDefForm"), [](QDialog* d) {
        // isVisibleTo() asks whether the box would show within the dialog, so the answer does not
        // depend on the dialog itself being on the screen yet.
        EXPECT_FALSE(Child<QSpinBox>(d, "PageNr")->isVisibleTo(d));
        Child<QRadioButton>(d, "MaxRbtn")->click();
        ClickOk(d);
    });
    Run(form, QStringLiteral("Preferences1"), QStringLiteral("UploadDefinition1"));
    // Both values are filled by reference. Only the byte count is used: choosing the maximum must
    // set the user's byte count to the full capacity.
    int32_t measurements = 0, bytes = 0;
    GetMemoryCapacity(measurements, bytes);
    EXPECT_TRUE(UserDefinedRetrieval());
    EXPECT_EQ(UserByteCount(), bytes);

    QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    // Stored before the dialog opens, so that it comes up with the manual choice ticked.
    s.setValue(QStringLiteral("Update/Check"), 0);
    s.sync();
    driver.On(QStringLiteral("SettingsGUI"), [](QDialog* d) {
        EXPECT_TRUE(Child<QRadioButton>(d, "UpdateManuallyRdo")->isChecked());
        // Read through the property system, which works for any widget class that has a text and
        // spares the test from knowing which one this is.
        EXPECT_EQ(Child<QWidget>(d, "UpdateLastLbl")->property("text").toString(),
                  QStringLiteral("Never checked for update"));
        // The only click in this round. It belongs to another page than the update choice, which
        // therefore stays unconfirmed.
        Child<QCheckBox>(d, "ShortPresentationChk")->click();
        ClickOk(d);
    });
    Run(form, QStringLiteral("Settings1"), QStringLiteral("Update1"));
    EXPECT_TRUE(TypeIniOptions().Simple);
    EXPECT_TRUE(TypeIni().contains(QStringLiteral("Simple=1"))) << TypeIni().toStdString();
    s.sync();
    // Update/Check reads 0 whether or not the page was stored. Update/Days is the key that tells
    // the difference: absent here, present after the next round.
    EXPECT_EQ(s.value(QStringLiteral("Update/Check")).toInt(), 0);
    EXPECT_FALSE(s.contains(QStringLiteral("Update/Days")));

    // A click on the radio button already chosen changes nothing, yet
    // confirms its page as any click does: OK stores it.
    driver.On(QStringLiteral("SettingsGUI"), [](QDialog* d) {
        auto* manually = Child<QRadioButton>(d, "UpdateManuallyRdo");
        EXPECT_TRUE(manually->isChecked());
        manually->click();
        ClickOk(d);
    });
    Run(form, QStringLiteral("Settings1"), QStringLiteral("Update1"));
    s.sync();
    EXPECT_EQ(s.value(QStringLiteral("Update/Check")).toInt(), 0);
    EXPECT_TRUE(s.contains(QStringLiteral("Update/Days")));
}

// A refused address keeps the dialog open for a correction. The corrected values must then reach
// the program-wide settings and be shown when the dialog opens again.
TEST_F(SettingsCommandsTest, TheServersAreSetOnTheUpdatePageOfTheOptions)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    ModalDriver driver;
    // Both variables outlive the hands, which run while Run() is waiting, so what the hands saw
    // can be checked after the dialog has closed.
    int shown = 0;
    bool stayedOpen = false;
    driver.On(QStringLiteral("SettingsGUI"), [&](QDialog* d) {
        if (++shown > 1)
            return;  // back on top after the error box: the first hands go on
        auto* update = Child<QLineEdit>(d, "UpdateServerEdt");
        EXPECT_TRUE(update->text().isEmpty());
        EXPECT_EQ(Child<QSpinBox>(d, "TicketPortSpn")->value(), 9060);
        // A host without the scheme is refused, and the dialog stays.
        QTest::keyClicks(update, QStringLiteral("updates.example.com"));
        ClickOk(d);
        // Noted between the two OK clicks, because by the end of Run() the dialog has closed in
        // any case.
        stayedOpen = d->isVisible();
        update->clear();
        QTest::keyClicks(update, QStringLiteral("https://updates.example.com"));
        QTest::keyClicks(Child<QLineEdit>(d, "TicketServerEdt"), QStringLiteral("tickets.example.com"));
        Child<QSpinBox>(d, "TicketPortSpn")->setValue(9061);
        ClickOk(d);
    });
    Run(form, QStringLiteral("Settings1"), QStringLiteral("Update1"));
    EXPECT_TRUE(stayedOpen);
    // Compared as a whole list, so a second box, such as a refusal of the corrected address, would
    // fail the test too.
    EXPECT_EQ(driver.Boxes, QStringList({"Settings: The update server \"updates.example.com\" is not an http or https "
                                         "address, such as https://updates.example.com."}));
    // The keys the update check, the downloads and the ticket read.
    QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    s.sync();
    EXPECT_EQ(s.value(QStringLiteral("Updates/Server")).toString(), QStringLiteral("https://updates.example.com"));
    EXPECT_EQ(s.value(QStringLiteral("Support/Server")).toString(), QStringLiteral("tickets.example.com"));
    EXPECT_EQ(s.value(QStringLiteral("Support/Port")).toInt(), 9061);

    // Shown again as stored.
    driver.On(QStringLiteral("SettingsGUI"), [](QDialog* d) {
        EXPECT_EQ(Child<QLineEdit>(d, "UpdateServerEdt")->text(), QStringLiteral("https://updates.example.com"));
        EXPECT_EQ(Child<QLineEdit>(d, "TicketServerEdt")->text(), QStringLiteral("tickets.example.com"));
        EXPECT_EQ(Child<QSpinBox>(d, "TicketPortSpn")->value(), 9061);
        // Rejected so that this look at the stored values changes nothing.
        d->reject();
    });
    Run(form, QStringLiteral("Settings1"), QStringLiteral("Update1"));
}

// A change made without a click, as a screen reader makes it through the
// accessibility tree (a box's toggle, a field's text), counts as a click
// does: OK stores it, each the only change of its page.
TEST_F(SettingsCommandsTest, ChangesMadeThroughTheAccessibilityTreeAreStoredOnOk)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    const bool copyRecon = ReconvCopy();
    // The toggle further down must turn this option on, which is only true if it starts off.
    ASSERT_FALSE(TypeIniOptions().Simple);
    ModalDriver driver;
    driver.On(QStringLiteral("SettingsGUI"), [](QDialog* d) {
        EXPECT_EQ(Child<QCheckBox>(d, "Startup_RunSimpleWizard")->checkState(), Qt::PartiallyChecked);
        for (const char* box : {"Startup_RunSimpleWizard", "CopyReconChk", "ShortPresentationChk"}) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(Child<QWidget>(d, box));
            ASSERT_TRUE(a && a->actionInterface()) << box;
            // The toggle goes through the action interface, with no mouse or key event, so a
            // dialog that listened only for clicks would miss the change.
            a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        }
        QAccessibleInterface* server = QAccessible::queryAccessibleInterface(Child<QWidget>(d, "UpdateServerEdt"));
        ASSERT_TRUE(server && server->editableTextInterface());
        // Inserted at position 0 of a field that has to be empty for the text check that follows
        // to hold.
        server->editableTextInterface()->insertText(0, QStringLiteral("https://updates.example.com"));
        EXPECT_EQ(Child<QLineEdit>(d, "UpdateServerEdt")->text(), QStringLiteral("https://updates.example.com"));
        ClickOk(d);
    });
    Run(form, QStringLiteral("Settings1"), QStringLiteral("Update1"));
    QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    s.sync();
    // The toggle of the grayed box unticks it: grayed counts as ticked.
    EXPECT_EQ(s.value(QStringLiteral("Connection Wizard/Startup")).toInt(), 1);
    // Checked against the value taken before the dialog, so the test holds whatever the default
    // is.
    EXPECT_EQ(ReconvCopy(), !copyRecon);
    EXPECT_TRUE(TypeIniOptions().Simple);
    EXPECT_EQ(s.value(QStringLiteral("Updates/Server")).toString(), QStringLiteral("https://updates.example.com"));
}

// The stored list offers one folder that is missing and one that exists. Choosing the first must
// raise a box that names it and keep the dialog open; choosing the second must switch the data
// path.
TEST_F(SettingsCommandsTest, AUserDataFolderThatDoesNotExistIsRefusedByName)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    const QString missing = home + QStringLiteral("/no-such-folder");
    const QString good = MakeTempDir(QStringLiteral("survey"));
    QFile ini(home + QStringLiteral("/UserPath.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Entries are numbered from 1 up to Number, each with a path and a description. The
    // two-argument arg() fills both places in one pass, so a percent sign in the first path cannot
    // be taken for a placeholder.
    ini.write(QStringLiteral("[Count]\r\nNumber=2\r\n[UserPaths]\r\n1 Path=%1\r\n1 DeSc=Gone\r\n2 Path=%2\r\n2 DeSc=Survey\r\n")
                  .arg(missing, good)
                  .toLatin1());
    // Closing flushes the text to the disk before the dialog reads the file.
    ini.close();
    const QString dataPathBefore = form->DataPath();
    ModalDriver driver;
    driver.On(QStringLiteral("SetDirDlg"), [&](QDialog* d) {
        Child<QRadioButton>(d, "UserPaths")->click();
        QComboBox* paths = Child<QComboBox>(d, "DataDirectory");
        paths->setCurrentIndex(paths->findText(missing));
        ClickOk(d);
        EXPECT_TRUE(d->isVisible());
        paths->setCurrentIndex(paths->findText(good));
        // Nobody set the description: it follows the path chosen in the other box, here the second
        // entry.
        EXPECT_EQ(Child<QComboBox>(d, "Description")->currentText(), QStringLiteral("Survey"));
        ClickOk(d);
    });
    Run(form, QStringLiteral("Settings1"), QStringLiteral("Directories1"));
    ASSERT_EQ(driver.Boxes.size(), 1) << driver.Boxes.join('\n').toStdString();
    EXPECT_TRUE(driver.Boxes[0].contains(missing)) << driver.Boxes[0].toStdString();
    EXPECT_NE(form->DataPath(), dataPathBefore);
    // The path is kept with a trailing slash, though the list holds it without one.
    EXPECT_EQ(form->DataPath(), good + QLatin1Char('/'));
    EXPECT_TRUE(CurrentLogger().UserDefOn());
    EXPECT_TRUE(ReadText(home + QStringLiteral("/UserPath.INI")).contains(QStringLiteral("LastPath=") + good));
    EXPECT_TRUE(TypeIni().contains(QStringLiteral("UserDef=1")));
}

TEST_F(SettingsCommandsTest, DataMenusHideWhatTheRecorderDoesNotProduce)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    // Items are shown or hidden by rules that run when a menu opens. The test applies the rules
    // itself, so it can check the items without opening the menu.
    form->ApplyMenuOpenRules(QStringLiteral("MeasurementData1"));
    EXPECT_FALSE(form->Action(QStringLiteral("Registers1"))->isVisible());
    EXPECT_FALSE(form->Action(QStringLiteral("DAC1"))->isVisible());
    EXPECT_FALSE(form->Action(QStringLiteral("Acceleration1"))->isVisible());
    EXPECT_FALSE(form->Action(QStringLiteral("ViewGPS1"))->isVisible());
    // The second half takes a type that does record activity and acceleration, so items hidden for
    // one type are seen to appear for another.
    ASSERT_TRUE(form->SwitchRecorderType(TavikTarvoActNr, true));
    form->ApplyMenuOpenRules(QStringLiteral("DataTrend1"));
    EXPECT_TRUE(form->Action(QStringLiteral("ActivityACT1"))->isVisible());
    EXPECT_TRUE(form->Action(QStringLiteral("ViewAccel"))->isVisible());
}

// A recorder without measurements: asked for older data, the user gets the
// retrieve options; Cancel there retrieves nothing, the whole memory is
// then downloaded.
TEST_F(SettingsCommandsTest, OlderDataOpensTheRetrieveOptions)
{
    recsim::RecorderConfig c;
    c.type = TavikTarvoNr;
    c.initialMode = recsim::RecorderMode::Asleep;
    c.pacing = false;
    c.serial = 1234;
    QByteArray image = recsim::RecorderSim::BuildImage(c);
    image[45 - 1] = 2;  // data retrieved before
    // The simulator is given the finished image instead of building its own. One byte was changed
    // after BuildImage(), so the checksum has to be made to fit again.
    c.image = image;
    c.fixImageCrc = true;
    c.ram = QByteArray(LoggerTypeTable[TavikTarvoNr].MaxRam, '\0');
    // Started before the type's file is written, because that file names the simulator's own
    // terminal as the port.
    sim = std::make_unique<recsim::RecorderSim>(c);
    QString error;
    ASSERT_TRUE(sim->start(&error)) << error.toStdString();
    {
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.setValue(QStringLiteral("Recorder/Nr"), TavikTarvoNr + 1);
        s.sync();
        // The file object ends with this block, which closes and flushes it before Start() reads
        // the settings.
        QFile ini(TypeIniFilePath(home, TavikTarvoNr));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Communication]\r\nPort=%1\r\nRetrys=2\r\nDelBRetrys=20\r\nCommandTout=500\r\n"
                                 "[Def]\r\nAutoDataRetrieve=1\r\n")
                      .arg(sim->slavePath())
                      .toLatin1());
    }
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    ModalDriver driver;
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(RecorderConnected()) << driver.Boxes.join('\n').toStdString();
    // The battery panel shows the connect's estimate of what is left.
    EXPECT_EQ(form->StatusPanelText(spBattery),
              QStringLiteral("Battery Remaining: ") + QString::number(BatteryCalcResult().BNP / 10) + QLatin1Char('%'));

    // Answers only the question about older data by name. NoButton hands each other box to the
    // driver's default.
    driver.BoxPolicy = [](const QString& text) {
        return text.contains(QStringLiteral("retrieve older data")) ? QMessageBox::Yes : QMessageBox::NoButton;
    };
    driver.On(QStringLiteral("UplDefForm"), [](QDialog* d) { d->reject(); });
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("RetrieveData1"));
    EXPECT_TRUE(driver.Dialogs.contains(QStringLiteral("UplDefForm"))) << driver.Boxes.join('\n').toStdString();
    // Command 7 is the one this test takes as the sign of a download. Its count must still be 0
    // after Cancel.
    EXPECT_EQ(sim->commandCount(7), 0);

    driver.On(QStringLiteral("UplDefForm"), [](QDialog* d) {
        Child<QRadioButton>(d, "MaxRbtn")->click();
        ClickOk(d);
    });
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("RetrieveData1"));
    // The simulator may see the command only after Run() has returned, so the test waits for it,
    // up to 30 seconds.
    EXPECT_TRUE(sim->waitForCommandCount(7, 1, 30000)) << driver.Boxes.join('\n').toStdString();
    EXPECT_TRUE(UserDefinedRetrieval());
}

// The ports as the system names them, with their descriptions; OK without a
// choice keeps the port; a chosen pseudo-terminal is the link Connect uses.
TEST_F(SettingsCommandsTest, SerialPortsOfferTheSystemsPortsAndKeepThePortWithoutAChoice)
{
    ASSERT_NO_FATAL_FAILURE(ServeWithStoredPort(QStringLiteral("ttyUSB0")));
    const QString simPort = sim->slavePath();
    // A flat list of pairs, a port name followed by its description, so four strings make two
    // ports. It is set before Start(), and the terminal's name is captured by value.
    ConnectionWizardActions().ComPorts = [simPort] {
        return QStringList{QStringLiteral("ttyUSB0"), QStringLiteral("FT232R USB UART"), simPort,
                           QStringLiteral("pseudo-terminal")};
    };
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(ComPortNumber(), QStringLiteral("ttyUSB0"));

    ModalDriver driver;
    QStringList items;
    driver.On(QStringLiteral("ComForm"), [&items](QDialog* d) {
        auto* list = Child<QListWidget>(d, "AvailablePorts");
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        // Row 0 is preselected because it is the stored port. Setting the row to -1 takes that
        // choice away, to show that OK without a choice does not clear the port.
        EXPECT_EQ(list->currentRow(), 0);
        list->setCurrentRow(-1);
        ClickOk(d);
    });
    Run(form, QStringLiteral("Preferences1"), QStringLiteral("SerialPorts1"));
    // Each pair becomes one row, joined by " - ", in the order the system gave them.
    EXPECT_EQ(items, (QStringList{QStringLiteral("ttyUSB0 - FT232R USB UART"), simPort + QStringLiteral(" - pseudo-terminal")}));
    EXPECT_EQ(ComPortNumber(), QStringLiteral("ttyUSB0"));
    EXPECT_TRUE(TypeIni().contains(QStringLiteral("Port=ttyUSB0\r\n"))) << TypeIni().toStdString();

    driver.On(QStringLiteral("ComForm"), [](QDialog* d) {
        // Row 1 is the simulator's terminal, so the stored name and the connect below both depend
        // on this row being mapped back to its bare port name without the description.
        Child<QListWidget>(d, "AvailablePorts")->setCurrentRow(1);
        Child<QRadioButton>(d, "RbPOFF")->setChecked(true);
        ClickOk(d);
    });
    Run(form, QStringLiteral("Preferences1"), QStringLiteral("SerialPorts1"));
    EXPECT_EQ(ComPortNumber(), simPort);
    EXPECT_TRUE(TypeIni().contains(QStringLiteral("Port=") + simPort + QStringLiteral("\r\n")));

    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    EXPECT_TRUE(RecorderConnected()) << driver.Boxes.join('\n').toStdString();
    // The name is the type's letter followed by the serial number 1234 given to the simulator,
    // which shows that this very recorder answered.
    EXPECT_EQ(CurrentLogger().RecorderName, QString::fromLatin1(LoggerTypeTable[TavikTarvoNr].Letter) + "1234");
}

// Connect with a stored port that is gone: the message names the device and
// why, then the port search finds the recorder and the connect goes on.
TEST_F(SettingsCommandsTest, ConnectWithAPortThatIsGoneSearchesForTheRecordersPort)
{
    const QString gone = home + QStringLiteral("/ttyGone");
    ASSERT_NO_FATAL_FAILURE(ServeWithStoredPort(gone));
    const QString simPort = sim->slavePath();
    // The first port offered does not exist either, so the search has to get past a port that
    // cannot be opened before it reaches the simulator's.
    ConnectionWizardActions().ComPorts = [simPort, this] {
        return QStringList{home + QStringLiteral("/ttyMissing"), QStringLiteral("serial"), simPort,
                           QStringLiteral("serial")};
    };
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);

    ModalDriver driver;
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    // At least two, since further boxes may follow the connect. It is fatal because the checks
    // below index the first two entries.
    ASSERT_GE(driver.Boxes.size(), 2) << driver.Boxes.join('\n').toStdString();
    EXPECT_EQ(driver.Boxes[0], QStringLiteral("Connect to Recorder: The serial port ") + gone +
                                   QStringLiteral(" cannot be opened: No such file or directory.\n"
                                                  "The port is chosen under Settings > Preferences > Communication > "
                                                  "Serial Ports."));
    // The test sets no policy, so the driver's default answer confirms the light, and the search
    // settles on this port.
    EXPECT_EQ(driver.Boxes[1], QStringLiteral("Com Port Wizard: ") + simPort +
                                   QStringLiteral("\nDid the yellow PC-com light turn on?"));
    EXPECT_TRUE(RecorderConnected()) << driver.Boxes.join('\n').toStdString();
    // The port that was found replaces the stored one, in memory and in the type's file, so the
    // next connect need not search.
    EXPECT_EQ(ComPortNumber(), simPort);
    EXPECT_TRUE(TypeIni().contains(QStringLiteral("Port=") + simPort + QStringLiteral("\r\n")));
}

// The menu item depends on the application type as well as on the recorder: it is hidden at first
// for this type and can be run once the application is set.
TEST_F(SettingsCommandsTest, PasteurisationLimitIsOfferedToTheTarvoOfThePasteurisationApplicationAndKeptOnOk)
{
    QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    s.setValue(QStringLiteral("Recorder/Nr"), TavikTarvoNr + 1);
    s.sync();
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    form->ApplyMenuOpenRules(QStringLiteral("Preferences1"));
    EXPECT_FALSE(form->Action(QStringLiteral("Pasteurisation1"))->isVisible());

    SetApplicationType(atGastrel);
    ModalDriver driver;
    driver.On(QStringLiteral("SetCovForm"), [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Pasteurisation Definition"));
        EXPECT_EQ(Child<QSpinBox>(d, "LimitSpin")->value(), 60);
        Child<QSpinBox>(d, "LimitSpin")->setValue(72);
        // Rejected after the value was changed, so the limit must still be the 60 the dialog
        // opened with, and the file must not have gained a [PU] section.
        d->reject();
    });
    Run(form, QStringLiteral("Preferences1"), QStringLiteral("Pasteurisation1"));
    EXPECT_EQ(TypeIniOptions().PuLimit, 60);
    EXPECT_FALSE(TypeIni().contains(QStringLiteral("[PU]")));

    driver.On(QStringLiteral("SetCovForm"), [](QDialog* d) {
        Child<QSpinBox>(d, "LimitSpin")->setValue(72);
        d->accept();
    });
    Run(form, QStringLiteral("Preferences1"), QStringLiteral("Pasteurisation1"));
    EXPECT_EQ(TypeIniOptions().PuLimit, 72);
    // The limit is held both as a number and as text, and OK has to keep the two in step.
    EXPECT_EQ(TypeIniOptions().PuLimitText, QStringLiteral("72"));
    EXPECT_TRUE(TypeIni().contains(QStringLiteral("[PU]\r\nLimit=72\r\n"))) << TypeIni().toStdString();
    EXPECT_EQ(driver.Dialogs, QStringList({QStringLiteral("SetCovForm"), QStringLiteral("SetCovForm")}));
}
