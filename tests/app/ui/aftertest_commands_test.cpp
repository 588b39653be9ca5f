// The production menu's calibration and after-test commands, started from
// their menu items in the running program.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <cmath>
#include <deque>
#include <map>
#include <functional>
#include <gtest/gtest.h>

#include "aftertest/calibration_files.h"
#include "aftertest/ui/after_test_dialogs.h"
#include "app/main_form_state.h"
#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "data/ui/tabular_forms.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/text_codec.h"
#include "main_form_test_support.h"
#include "modal_steps.h"
#include "recorded_boxes.h"
#include "test_support.h"

namespace {

// The step matches the prompt by its title and its text. "AfterTest" and "BrakkaTXAfterTest" put
// up the same prompt, so one helper serves both menu items.
ModalSteps::TStep TypeArcID(const QString& id)
{
    return TypeText(QStringLiteral("After test"), QStringLiteral("Please type in the Arc ID"), id);
}

// Copies the matching files of one folder, without its subfolders. QFile::copy refuses to
// overwrite, so the target must not hold the names yet. The assertion ends only this helper: the
// calling test records the failure and goes on. Patterns that match nothing copy nothing and
// report nothing.
void CopyFiles(const QString& from, const QString& to, const QStringList& patterns)
{
    const QDir src(from);
    for (const QString& name : src.entryList(patterns, QDir::Files))
        ASSERT_TRUE(QFile::copy(src.filePath(name), to + QLatin1Char('/') + name)) << name.toStdString();
}

class AfterTestCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
    }
    // Also runs after a failed start, when there is no program or form to close. The order
    // matters: the form closes while the program still exists, and the program goes before the
    // globals are reset.
    void TearDown() override
    {
        if (program && program->MainForm()) {
            // A question put up by the closing window gets Yes, whatever answer the test left
            // behind.
            boxes.Answer = IDYES;
            program->MainForm()->close();
        }
        // The presenter points into this fixture, so it is taken out before the boxes are
        // destroyed.
        SetMessageBoxPresenter(nullptr);
        program.reset();
        ResetGlobals();
    }
    // Starts the program on the temporary home folder and selects the recorder type. On failure it
    // records the error and returns null, so each test asserts the form before using it.
    TMainForm* Start(TLoggerType type)
    {
        QString error;
        program = StartProgram({QStringLiteral("--home"), home, QStringLiteral("--production")}, TestBuildVersion(), &error);
        EXPECT_TRUE(program) << error.toStdString();
        if (!program)
            return nullptr;
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(type);
        // Installed only after the start, so boxes.Shown counts what the menu commands show and
        // nothing from the startup itself.
        SetMessageBoxPresenter(&boxes);
        return program->MainForm();
    }
    // Runs a menu item until every modal step was taken.
    void Run(TMainForm* form, const QString& item, std::deque<ModalSteps::TStep> steps)
    {
        // The driver has to exist before the trigger: a modal dialog keeps trigger() from
        // returning, so nothing after that call could answer it.
        ModalSteps driver(std::move(steps));
        QAction* action = form->Action(item);
        // Triggering a disabled action does nothing, so this names the item that could not run
        // instead of leaving only untaken steps to puzzle over.
        ASSERT_TRUE(action && action->isEnabled()) << item.toStdString();
        action->trigger();
        EXPECT_TRUE(driver.Done()) << item.toStdString();
    }
    QString home;
    std::unique_ptr<TProgram> program;
    TRecordedBoxes boxes;
};

// The independent fit's figures: "item run max M at A avg V" and
// "item run coefs c0 .. c7".
struct Expected {
    double max = 0, at = 0, avg = 0;
    std::vector<double> coefs;
};
// Merges the two lines of a run into one entry under the key "item run", for example "82010123
// KT"; whichever line comes first creates it. With single spaces between the fields, a "max" line
// has M in field 3, A in field 5 and V in field 7, and a "coefs" line has c0 from field 3 on. A
// doubled space would shift these positions.
std::map<QString, Expected> ReadFit()
{
    std::map<QString, Expected> fit;
    for (const QString& line : ReadTextFileLines(FixturePath(QStringLiteral("aftertest/calibration/expected/fit.txt")))) {
        const QStringList f = line.split(QLatin1Char(' '));
        Expected& e = fit[f[0] + QLatin1Char(' ') + f[1]];
        if (f[2] == QLatin1String("max")) {
            e.max = f[3].toDouble();
            e.at = f[5].toDouble();
            e.avg = f[7].toDouble();
        } else {
            for (int i = 3; i < f.size(); ++i)
                e.coefs.push_back(f[i].toDouble());
        }
    }
    return fit;
}

// The tolerance scales with the expected value: 35 at 1e-6 allows 0.000035 either way. The floor
// of 1e-12 keeps it above zero when the expected value is 0.
void ExpectClose(double actual, double expected, double relative, const std::string& what)
{
    EXPECT_NEAR(actual, expected, relative * std::max(std::fabs(expected), 1e-12)) << what;
}

// A conductivity list of two type 5 tags: the load run with the stored
// coefficients and the fit run, every table, report and summary as the
// independent script worked them out.
TEST_F(AfterTestCommandsTest, ConductivityOptimizationFromTheMenu)
{
    TMainForm* form = Start(TavikCTDNr);
    ASSERT_NE(form, nullptr);
    const QString dir = MakeTempDir(QStringLiteral("arc"));
    const QString fixtures = FixturePath(QStringLiteral("aftertest/calibration"));
    CopyFiles(fixtures, dir, {QStringLiteral("CAL.*"), QStringLiteral("*.SCD"), QStringLiteral("*.SCS"), QStringLiteral("*.S11")});

    Run(form, QStringLiteral("ConductivityOptimizationNewCons1"), {ChooseFiles({dir + QStringLiteral("/CAL.SSM")})});
    // This command is expected to finish without a single message box; if one came up, its text is
    // the failure message.
    ASSERT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join(QLatin1Char('\n')).toStdString();

    // Texts the script wrote whole: tables, the load run's report, summaries.
    const QDir expected(fixtures + QStringLiteral("/expected"));
    // The expected folder drives the comparison, so a new expected file matching these patterns is
    // checked without a change here. fit.txt matches neither pattern and is read by ReadFit
    // instead.
    for (const QString& name : expected.entryList({QStringLiteral("8*"), QStringLiteral("CAL.*")}, QDir::Files)) {
        QByteArray want = ReadAll(expected.filePath(name));
        // The expected texts carry a placeholder where the program writes the working folder,
        // which differs from run to run.
        want.replace("@DIR@", dir.toLocal8Bit());
        // Latin-1 maps each byte to one character, so the comparison stays exact to the byte while
        // a failure prints as text.
        EXPECT_EQ(QString::fromLatin1(ReadAll(dir + QLatin1Char('/') + name)), QString::fromLatin1(want)) << name.toStdString();
    }

    const auto fit = ReadFit();
    for (const QString& item : {QStringLiteral("82010123"), QStringLiteral("82020456")}) {
        // at() throws on a missing run; the [] used in ReadFit would add an empty entry here.
        const Expected& e = fit.at(item + QStringLiteral(" KT"));
        TExtendedHC hc{};
        ReadConstantsFile(dir + QLatin1Char('/') + item + QStringLiteral(".SCK"), hc);
        for (int i = 0; i < 8; ++i)
            ExpectClose(static_cast<double>(hc[i]), e.coefs[i], 1e-6, (item + QStringLiteral(" c%1").arg(i)).toStdString());
        // The fit yields eight coefficients; the four constants after them must be exactly zero,
        // hence no tolerance.
        for (int i = 8; i < 12; ++i)
            EXPECT_EQ(hc[i], 0.0L);
        // The fit run's report: c0..c7, then the largest deviation.
        const QStringList report = ReadTextFileLines(dir + QLatin1Char('/') + item + QStringLiteral(".SKT"));
        // Eight coefficient lines, one empty line and the line with the largest deviation.
        ASSERT_EQ(report.size(), 10);
        for (int i = 0; i < 8; ++i) {
            EXPECT_TRUE(report[i].startsWith(QStringLiteral("C%1 = ").arg(i)));
            // "C0 = " takes 5 characters and the number a fixed 23, which is why mid(5) below is
            // the whole number.
            EXPECT_EQ(report[i].size(), 5 + 23);
            ExpectClose(report[i].mid(5).toDouble(), e.coefs[i], 1e-6, report[i].toStdString());
        }
        EXPECT_TRUE(report[8].isEmpty());
        ASSERT_TRUE(report[9].startsWith(QStringLiteral("Max error = ")));
        // "Max error = " is 12 characters long, so the 23 characters of the number fill positions
        // 12 to 34. Four characters of text follow, and the place of the deviation starts at 39.
        ExpectClose(report[9].mid(12, 23).toDouble(), e.max, 1e-6, report[9].toStdString());
        ExpectClose(report[9].mid(39).toDouble(), e.at, 1e-12, report[9].toStdString());
        EXPECT_TRUE(QFileInfo::exists(dir + QLatin1Char('/') + item + QStringLiteral(".DAT_KT")));
        EXPECT_TRUE(QFileInfo::exists(dir + QLatin1Char('/') + item + QStringLiteral(".DAT_KO")));
    }

    // The CTD table: the fit run's (written last) accuracies; the coefficients
    // end one before the last cell, the average overwrites c0 in these rows.
    const QStringList ls1 = ReadTextFileLines(dir + QStringLiteral("/CAL.LS1"));
    ASSERT_EQ(ls1.size(), 3);
    const struct {
        int line;
        const char* serial;
        const char* item;
        const char* accuracy;
        const char* reference;
        const char* average;
        const char* last;
    } rows[] = {{0, "S0123", "82010123", "116", "34.3", "35", "c"}, {2, "S0456", "82020456", "177", "34.6", "65", ""}};
    for (const auto& r : rows) {
        const QStringList cells = ls1[r.line].split(QLatin1Char('\t'));
        ASSERT_EQ(cells.size(), 16) << r.serial;
        EXPECT_EQ(cells[0], QString::fromLatin1(r.serial));
        EXPECT_EQ(cells[5], QString::fromLatin1(r.accuracy));
        EXPECT_EQ(cells[6], QString::fromLatin1(r.reference));
        EXPECT_EQ(cells[7], QString::fromLatin1(r.average));
        EXPECT_EQ(cells[15], QString::fromLatin1(r.last));
        const Expected& e = fit.at(QString::fromLatin1(r.item) + QStringLiteral(" KT"));
        // c1 to c7 stand in cells 8 to 14. The loop leaves out c0, whose cell 7 holds the average
        // checked above.
        for (int i = 1; i < 8; ++i)
            ExpectClose(cells[7 + i].toDouble(), e.coefs[i], 1e-6, cells[7 + i].toStdString());
    }
    // The line between the two tags belongs to neither of them and must keep its content.
    EXPECT_TRUE(ls1[1].startsWith(QStringLiteral("S9999\tkeep\t")));
    EXPECT_GE(GraphWindows().Count(), 1);
    EXPECT_GE(TextWindows().Count(), 1);
}

// Three backups, one too short for the block at byte 529: two copies with
// the fitted block there and every other byte as it was; the short one is
// listed as failed and named with its reason in the closing box, no "OK".
// Once that backup is whole, the run writes all three and says "OK".
TEST_F(AfterTestCommandsTest, NewRbdFromTheMenu)
{
    TMainForm* form = Start(TavikCTDNr);
    ASSERT_NE(form, nullptr);
    const QString dir = MakeTempDir(QStringLiteral("rbd"));
    QDir().mkpath(dir + QStringLiteral("/RBD"));
    QFile list(dir + QStringLiteral("/N.SSM"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("001A0  82010001\r\n001A0  82010002\r\n001A0  82010003\r\n");
    list.close();
    QByteArray image(731, '\0');
    // The values run from 255 down to 5 and repeat every 251 bytes, so a block written a few bytes
    // off, or a shifted tail, shows in the comparison.
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(255 - i % 251);
    for (int n = 1; n <= 3; ++n) {
        QFile rbd(dir + QStringLiteral("/RBD/S%1.RBD").arg(n));
        ASSERT_TRUE(rbd.open(QIODevice::WriteOnly));
        // The block needs bytes 529 to 648, that is 649 bytes. The full image of 731 has room for
        // it and 82 bytes to spare; 600 ends inside it.
        rbd.write(n == 2 ? image.left(600) : image);
        QFile ck(dir + QStringLiteral("/8201000%1.SCK").arg(n));
        ASSERT_TRUE(ck.open(QIODevice::WriteOnly));
        // Each tag's block is filled with its own digit, so a block written into the wrong tag's
        // backup is noticed.
        ck.write(QByteArray(120, static_cast<char>('0' + n)));
    }
    boxes.Answer = IDYES;  // the production command's question
    Run(form, QStringLiteral("ARCNewRBD1"), {ChooseFiles({dir + QStringLiteral("/N.SSM")})});

    for (int n : {1, 3}) {
        QByteArray want = image;
        // Replaces 120 bytes by 120, so the expected copy keeps its length of 731.
        want.replace(529, 120, QByteArray(120, static_cast<char>('0' + n)));
        EXPECT_EQ(ReadAll(dir + QStringLiteral("/RBD_New/S%1.RBD").arg(n)), want) << n;
        // The command writes to RBD_New; the backups it reads from stay untouched.
        EXPECT_EQ(ReadAll(dir + QStringLiteral("/RBD/S%1.RBD").arg(n)), image);
    }
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/RBD_New/S2.RBD")));
    const QStringList result = ReadTextFileLines(dir + QStringLiteral("/N.SSM.txt"));
    ASSERT_EQ(result.size(), 6);
    EXPECT_EQ(result.mid(1, 4), (QStringList{QString(), QStringLiteral("S1.RBD"), QStringLiteral("S3.RBD"), QString()}));
    EXPECT_TRUE(result[5].startsWith(QStringLiteral("Failed S2.RBD: ")) && result[5].contains(QStringLiteral("600 bytes")));
    // The first box is the question answered with Yes, the second the closing message.
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_TRUE(boxes.Shown[1].contains(QStringLiteral("Not every backup file was written")));
    EXPECT_TRUE(boxes.Shown[1].contains(QStringLiteral("N.SSM:\nFailed S2.RBD: ")));
    EXPECT_TRUE(boxes.Shown[1].contains(QStringLiteral("600 bytes"))) << boxes.Shown[1].toStdString();
    EXPECT_FALSE(boxes.Shown[1].contains(QStringLiteral("S1.RBD")) || boxes.Shown[1].contains(QStringLiteral("S3.RBD")));
    EXPECT_FALSE(boxes.Shown[1].endsWith(QStringLiteral("|OK")));
    EXPECT_GE(TextWindows().Count(), 1);

    QFile whole(dir + QStringLiteral("/RBD/S2.RBD"));
    // WriteOnly truncates, so the short backup is replaced rather than extended.
    ASSERT_TRUE(whole.open(QIODevice::WriteOnly));
    whole.write(image);
    whole.close();
    boxes.Shown.clear();
    Run(form, QStringLiteral("ARCNewRBD1"), {ChooseFiles({dir + QStringLiteral("/N.SSM")})});
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_TRUE(boxes.Shown[1].endsWith(QStringLiteral("|OK"))) << boxes.Shown[1].toStdString();
    // Five lines after the six of the first run: the list is written anew, not appended to.
    EXPECT_EQ(ReadTextFileLines(dir + QStringLiteral("/N.SSM.txt")).size(), 5);
}

// "After test" on an acoustic transmitter and "BrakkaTX AfterTest" with any
// recorder: the dialog with its defaults, the report created and appended,
// the reference file shared; the served types have no after-test.
TEST_F(AfterTestCommandsTest, AfterTestFromTheMenu)
{
    // Set before the start so that the dialog's default date is known, here 15.12.2026.
    SetFixedClock(EncodeDateTime(2026, 12, 15, 8, 0, 0, 0));
    TMainForm* form = Start(BrakkaTxNr);
    ASSERT_NE(form, nullptr);
    const QString dir = MakeTempDir(QStringLiteral("batch"));
    CopyFiles(FixturePath(QStringLiteral("aftertest/transmitter")), dir, {QStringLiteral("*.DAT")});
    MainFormState().UserDataPath = dir + QLatin1Char('/');

    // Serves both runs below. It returns false for a window that is not the transmitter dialog.
    // Each run must offer today's date again, although 14.12.2026 was typed in the run before.
    auto fillTransmitter = [](QWidget* w) {
        auto* d = qobject_cast<TformBrakkaTxAfterTest*>(w);
        if (!d)
            return false;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("BrakkaTXAftertTest"));
        auto* date = d->findChild<QLineEdit*>(QStringLiteral("editDate"));
        EXPECT_EQ(date->text(), QStringLiteral("15.12.2026"));  // today
        EXPECT_EQ(d->findChild<QSpinBox*>(QStringLiteral("editPressHours"))->value(), 11);
        EXPECT_EQ(d->findChild<QSpinBox*>(QStringLiteral("editPressMinutes"))->value(), 27);
        date->setText(QStringLiteral("14.12.2026"));
        d->findChild<QLineEdit*>(QStringLiteral("editRefTemp"))->setText(QStringLiteral("24,777"));
        d->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        return true;
    };
    Run(form, QStringLiteral("AfterTest"), {TypeArcID(QStringLiteral("LOT7")), fillTransmitter});
    // Another recorder type is selected now, yet "BrakkaTXAfterTest" must still open the
    // transmitter dialog. The same Arc ID makes this run append to the first run's report.
    CurrentLogger().SetTypeNr(TavikQuelpNr);
    Run(form, QStringLiteral("BrakkaTXAfterTest"), {TypeArcID(QStringLiteral("LOT7")), fillTransmitter});

    QByteArray want = ReadAll(FixturePath(QStringLiteral("aftertest/transmitter/LOT7.SPT.golden")));
    want.replace("@DIR@", dir.toLocal8Bit());
    EXPECT_EQ(QString::fromLatin1(ReadAll(dir + QStringLiteral("/LOT7.SPT"))), QString::fromLatin1(want));
    EXPECT_GE(TextWindows().Count(), 1);
    const QString ini = ReadTextFile(dir + QStringLiteral("/lastTest.ini"));
    // The temperature is stored as typed, with its decimal comma. The date is the fixed clock's
    // day and not the 14.12.2026 typed into the dialog.
    EXPECT_TRUE(ini.contains(QStringLiteral("Temp=24,777")) && ini.contains(QStringLiteral("Date=15.12.2026"))) << ini.toStdString();
    EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join(QLatin1Char('\n')).toStdString();

    // A served type: no after-test; an Arc ID with a path in it: refused.
    Run(form, QStringLiteral("AfterTest"), {TypeArcID(QStringLiteral("LOT8"))});
    Run(form, QStringLiteral("BrakkaTXAfterTest"), {TypeArcID(QStringLiteral("../LOT9"))});
    // No box had been shown up to the check above, so these two belong to the two refused runs, in
    // order.
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_TRUE(boxes.Shown[0].endsWith(QStringLiteral("|This logger does not have a after test feature")));
    EXPECT_TRUE(boxes.Shown[1].contains(QStringLiteral("not a valid Arc ID")));

    // The tilt dialog takes the transmitter's values from the shared file;
    // Cancel evaluates nothing and stores them back.
    CurrentLogger().SetTypeNr(PelluneTiltNr);
    Run(form, QStringLiteral("AfterTest"), {TypeArcID(QStringLiteral("LOT9")), [](QWidget* w) {
                                                auto* d = qobject_cast<TTiltAfterTest*>(w);
                                                if (!d)
                                                    return false;
                                                EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("editRefTemp"))->text(),
                                                          QStringLiteral("24,777"));
                                                EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("editRefX"))->text(),
                                                          QStringLiteral("-83"));
                                                // Changed just before Cancel, so that the -80 found
                                                // in the shared file at the end can only come from a
                                                // cancelled dialog.
                                                d->findChild<QLineEdit*>(QStringLiteral("editRefX"))->setText(QStringLiteral("-80"));
                                                d->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
                                                return true;
                                            }});
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/LOT9.SPT")));

    // The pop-up tag's dialog and its fixed defaults.
    CurrentLogger().SetTypeNr(PTHverixNr);
    Run(form, QStringLiteral("AfterTest"), {TypeArcID(QStringLiteral("LOT9")), [](QWidget* w) {
                                                auto* d = qobject_cast<TPTHverixAfterTestGui*>(w);
                                                if (!d)
                                                    return false;
                                                EXPECT_EQ(d->windowTitle(), QStringLiteral("PTHverixAfterTestSetup"));
                                                // A fixed date, unlike the transmitter dialog's: the
                                                // clock still stands at 15.12.2026.
                                                EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("editDate"))->text(),
                                                          QStringLiteral("05.05.2018"));
                                                EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("editRefLight"))->text(),
                                                          QStringLiteral("255,666"));
                                                d->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
                                                return true;
                                            }});
    // Read after the pop-up tag's dialog too, so that dialog must leave the tilt value in place.
    EXPECT_TRUE(ReadTextFile(dir + QStringLiteral("/lastTest.ini")).contains(QStringLiteral("X=-80")));
    // Removes the fixed clock, which would otherwise stay in force for the tests that follow in
    // this process.
    SetClockOverride(nullptr);
}

}  // namespace
