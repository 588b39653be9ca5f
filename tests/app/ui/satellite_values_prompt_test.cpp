// The satellite tag's per-user values asked for where a command needs them:
// File > Import Argos data without the Argos identifiers, and the Test
// Controller's downlink tests without the tag's downlink address. Answered,
// the values are stored and the command goes on; cancelled, nothing is
// stored and nothing runs.
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "data/data_set.h"
#include "foundation/current_logger.h"
#include "foundation/recorder_state.h"
#include "foundation/text_codec.h"
#include "link/link_test_support.h"
#include "modal_steps.h"
#include "program_on_sim_fixture.h"
#include "satellite/argos_import.h"
#include "satellite/pthverix_commands.h"
#include "satellite/tag_user_values.h"
#include "satellite/ui/argos_controller_frame.h"
#include "satellite/ui/tag_values_form.h"

namespace {

using V = TTagUserValue;

const std::vector<V> AllValues = {V::ArgosProgramNumber, V::ArgosPlatformId, V::DownlinkAddress,
                                  V::ReferenceLatitude, V::ReferenceLongitude};

// Fills the asked values (exactly those of AAsked, in order) with ATexts and
// presses OK; AStaysOpen: an entry is wrong, the dialog must stay.
ModalSteps::TStep AnswerValues(const std::vector<V>& AAsked, const QStringList& ATexts, bool AStaysOpen = false)
{
    return [=](QWidget* w) {
        auto* form = qobject_cast<TTagValuesForm*>(w);
        if (!form)
            return false;
        EXPECT_EQ(form->findChildren<QLineEdit*>().size(), static_cast<qsizetype>(AAsked.size()));
        for (size_t i = 0; i < AAsked.size(); ++i) {
            QLineEdit* edit = form->Edit(AAsked[i]);
            EXPECT_NE(edit, nullptr) << TagUserValueCaption(AAsked[i]).toStdString();
            if (edit)
                edit->setText(ATexts.value(static_cast<int>(i)));
        }
        form->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(form->isVisible(), AStaysOpen);
        return true;
    };
}

ModalSteps::TStep CancelValues(const std::vector<V>& AAsked, const QStringList& AShown)
{
    return [=](QWidget* w) {
        auto* form = qobject_cast<TTagValuesForm*>(w);
        if (!form)
            return false;
        for (size_t i = 0; i < AAsked.size(); ++i) {
            QLineEdit* edit = form->Edit(AAsked[i]);
            EXPECT_NE(edit, nullptr);
            if (edit) {
                EXPECT_EQ(edit->text(), AShown.value(static_cast<int>(i)));  // a stored entry shown for correction
                edit->setText(QStringLiteral("999999"));
            }
        }
        form->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        return true;
    };
}

class SatelliteValuesPromptTest : public TProgramOnSimTest {
protected:
    void SetUp() override
    {
        TProgramOnSimTest::SetUp();
        for (V v : AllValues)
            SetTagUserValueText(v, QString());
    }
    void TearDown() override
    {
        TProgramOnSimTest::TearDown();
        for (V v : AllValues)
            SetTagUserValueText(v, QString());
    }
    TMainForm* StartProgramOnly()
    {
        QString error;
        program = StartProgram({QStringLiteral("--home"), home}, TestBuildVersion(), &error);
        EXPECT_TRUE(program) << error.toStdString();
        TMainForm* form = program ? program->MainForm() : nullptr;
        SetMessageBoxPresenter(&boxes);
        return form;
    }
    // Runs a menu item; AAllSteps: every step must have been taken (else
    // the last one is a guard against dialogs that must not come).
    void Run(TMainForm* form, const QString& menu, const QString& item, std::deque<ModalSteps::TStep> steps,
             bool AAllSteps = true)
    {
        ModalSteps driver(std::move(steps));
        form->ApplyMenuOpenRules(menu);
        QAction* action = form->Action(item);
        ASSERT_NE(action, nullptr) << item.toStdString();
        ASSERT_TRUE(action->isVisible() && action->isEnabled()) << item.toStdString();
        action->trigger();
        EXPECT_EQ(driver.Done(), AAllSteps) << item.toStdString();
    }
    // Any further modal dialog is a step too many: noted and closed.
    ModalSteps::TStep Unexpected()
    {
        return [this](QWidget* w) {
            unexpected << w->windowTitle();
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
            return true;
        };
    }
    QStringList unexpected;
};

TEST_F(SatelliteValuesPromptTest, ArgosImportAsksForItsIdentifiers)
{
    TMainForm* form = StartProgramOnly();
    ASSERT_NE(form, nullptr);
    UseAllRecorderTypes();
    CurrentLogger().SetTypeNr(PTHverixNr);
    form->ApplyTypeMenuRules(TTypeRuleMoment::NewTypeCommand);
    dir = MakeTempDir(QStringLiteral("data")) + QLatin1Char('/');

    // Cancel: the malformed entry stays as it was, the valid one too; the
    // import does not start (no tag question, no folder, no message).
    SetTagUserValueText(V::ArgosProgramNumber, QStringLiteral("654321"));
    SetTagUserValueText(V::ArgosPlatformId, QStringLiteral("1A2B3C4G"));
    Run(form, QStringLiteral("File1"), QStringLiteral("ImportArgosdata1"),
        {CancelValues({V::ArgosPlatformId}, {QStringLiteral("1A2B3C4G")}), Unexpected()}, false);
    EXPECT_EQ(unexpected, QStringList{}) << "the import went on";
    EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join('\n').toStdString();
    EXPECT_EQ(ArgosProgramNumber(), QStringLiteral("654321"));
    EXPECT_EQ(ArgosPlatformId(), QStringLiteral("1A2B3C4G"));
    EXPECT_FALSE(QFileInfo::exists(PtHverixFolder()));

    // Answered: a short program number is named and the dialog stays; the
    // corrected entries are stored and the import runs on them. One light
    // message whose frame check was worked out apart for these identifiers.
    SetTagUserValueText(V::ArgosProgramNumber, QString());
    SetTagUserValueText(V::ArgosPlatformId, QString());
    QStringList f(63, QStringLiteral("x"));
    f[0] = QStringLiteral("123456");
    f[4] = QStringLiteral("2014-03-05 09:00:00");
    f[5] = QStringLiteral("SR");
    f[6] = QStringLiteral("N");
    f[32] = QStringLiteral("1E");
    f[33] = QStringLiteral("C5");
    const QStringList bytes = QStringList{"71", "FF", "9C", "02"} + QStringList(25, QStringLiteral("00"));
    for (int i = 0; i < 29; ++i)
        f[34 + i] = bytes[i];
    const QString file = dir + QStringLiteral("ArgosData_2014.csv");
    WriteTextFileLines(file, {QStringLiteral("header"), f.join(QLatin1Char(';'))});
    const std::vector<V> ids = {V::ArgosProgramNumber, V::ArgosPlatformId};
    Run(form, QStringLiteral("File1"), QStringLiteral("ImportArgosdata1"),
        {AnswerValues(ids, {QStringLiteral("12345"), QStringLiteral("1A2B3C4D")}, true),
         AnswerValues(ids, {QStringLiteral("123456"), QStringLiteral(" 1A2B3C4D ")}),
         TypeText(QStringLiteral("Argos data"), QStringLiteral("Please type in tag ID"), QStringLiteral("t1")),
         ChooseFiles({file})});
    ASSERT_EQ(boxes.Shown.size(), 1) << boxes.Shown.join('\n').toStdString();
    EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("Argos data|Argos program number: \"12345\" is not valid (six decimal digits).")))
        << boxes.Shown[0].toStdString();
    EXPECT_EQ(ArgosProgramNumber(), QStringLiteral("123456"));
    EXPECT_EQ(ArgosPlatformId(), QStringLiteral("1A2B3C4D"));
    const QString base = PtHverixFolder() + QStringLiteral("/T1/T1_123456");
    ASSERT_TRUE(QFileInfo::exists(base + QStringLiteral("_LID.LIT")));
    EXPECT_EQ(TData::CreateFromFile(base + QStringLiteral("_LID.LIT"))->DataCount2(), 20);

    // Set: not asked again.
    boxes.Shown.clear();
    Run(form, QStringLiteral("File1"), QStringLiteral("ImportArgosdata1"),
        {TypeText(QStringLiteral("Argos data"), QStringLiteral("Please type in tag ID"), QStringLiteral("t2")),
         ChooseFiles({file})});
    EXPECT_TRUE(QFileInfo::exists(PtHverixFolder() + QStringLiteral("/T2/T2_123456_LID.LIT")));
}

TEST_F(SatelliteValuesPromptTest, DownlinkTestAsksForTheTagsAddress)
{
    TMainForm* form = StartProgramOnly();
    ASSERT_NE(form, nullptr);
    recsim::RecorderConfig c;
    c.type = PTHverixNr;
    c.initialMode = recsim::RecorderMode::PcMode;
    c.pacing = false;
    c.handshakeTimeoutMs = 2000;
    ResetLinkForTest(PTHverixNr, 1000);
    sim = std::make_unique<recsim::RecorderSim>(c);
    QString error;
    ASSERT_TRUE(sim->start(&error)) << error.toStdString();
    ComPortNumber() = sim->slavePath();
    ASSERT_TRUE(ConnectRecorder(PTHverixNr));
    RecorderConnected() = true;
    dir = MakeTempDir(QStringLiteral("T0001"));
    MainFormState().RecorderFileName = dir + QStringLiteral("/T0001.RID");
    PtHverixTiming().WaitPercent = 5;

    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    form->Action(QStringLiteral("TestControler"))->trigger();
    TArgosControllerFrame* frame = TArgosControllerFrame::Current();
    ASSERT_NE(frame, nullptr);
    auto* memo1 = frame->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    ASSERT_TRUE(QTest::qWaitFor([memo1] { return memo1->toPlainText().contains("********Done********"); }, 10000));

    struct {
        const char* Button;
        bool Answer;
    } const cases[] = {{"Test45Btn", false}, {"Test5Btn", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Button);
        constexpr uint32_t own = 0x0123456;
        // The tag hears a message for another tag, then one for itself.
        QByteArray other(27, '\0'), mine(27, '\0');
        for (QByteArray* m : {&other, &mine}) {
            const uint32_t a = m == &mine ? own : own + 1;
            (*m)[2] = char(7 * 8);
            (*m)[3] = char(a >> 20);
            (*m)[4] = char(a >> 12);
            (*m)[5] = char(a >> 4);
            (*m)[6] = char(((a & 0x0F) << 4) | 0x05);
            (*m)[7] = char(1);  // acknowledgement
        }
        sim->editState([&](recsim::RecorderState& st) { st.artic.sky.downlink = {other, mine}; });
        sim->waitForIdle();
        sim->clearLog();
        auto* button = frame->findChild<QPushButton*>(QString::fromLatin1(k.Button));
        ASSERT_NE(button, nullptr);
        const ModalSteps::TStep answer = k.Answer ? AnswerValues({V::DownlinkAddress}, {QStringLiteral("0x0123456")})
                                                  : CancelValues({V::DownlinkAddress}, {QString()});
        int asked = 0;
        ModalSteps driver({[&](QWidget* w) { return answer(w) && ++asked; }, Unexpected()});
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(asked, 1);
        if (!k.Answer) {
            // Nothing stored, nothing sent, the worker still idle.
            EXPECT_TRUE(TagUserValueText(V::DownlinkAddress).isEmpty());
            sim->waitForIdle();
            EXPECT_TRUE(sim->receivedBytes().isEmpty());
            EXPECT_TRUE(frame->Controller().IsDone());
            continue;
        }
        EXPECT_EQ(TagUserValueText(V::DownlinkAddress), QStringLiteral("0x0123456"));
        EXPECT_EQ(ReadPtHverixSettings().DownlinkAddress, std::optional<uint32_t>(own));
        // The test runs on the stored address: it transmits, then reads the
        // tag's messages, both of them.
        EXPECT_TRUE(QTest::qWaitFor([this] { return sim->state().artic.sky.downlink.empty(); }, 60000));
        EXPECT_FALSE(sim->state().artic.standardTx.empty());
    }
    EXPECT_EQ(unexpected, QStringList{});
    EXPECT_FALSE(memo1->toPlainText().contains(QStringLiteral("downlink address is not set")));
}

}  // namespace
