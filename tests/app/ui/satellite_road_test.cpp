// The satellite tag (type 28) through the running program against the
// simulated tag: connected from the Recorder menu, a section retrieved whose
// last packet is short, with the tag's own bulk interval; and the BootLoader
// wizard from its Wizards item, all seven steps, flashing the tag and
// reading it back, or ending with the tag's refusal, the link its own
// during the flash.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/main_form_state.h"
#include "app/rf_wizard.h"
#include "app/recorder_type_switching.h"
#include "app/ui/settings_forms.h"
#include "app/ui/wizard_handler_form.h"
#include "data/data_set.h"
#include "foundation/current_logger.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/ui/connection_wizard.h"
#include "program_road_test_support.h"
#include "satellite/pthverix_bootloader.h"
#include "satellite/pthverix_buffers.h"
#include "test_support.h"

namespace {

using recsim::RecorderConfig;

class SatelliteRoadTest : public ProgramRoadTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(1);  // no connection wizard at start
    }

    // A satellite tag asleep on the cable; the program's type, port and
    // production mode point at it.
    static RecorderConfig Tag()
    {
        RecorderConfig c;
        c.type = PTHverixNr;
        c.initialMode = recsim::RecorderMode::Asleep;
        c.pacing = false;
        c.serial = 1234;
        c.recorderBaud = LoggerTypeTable[PTHverixNr].Baud;  // its bootloader talks at 38400 too
        return c;
    }
    void Serve(RecorderConfig c)
    {
        if (c.image.isEmpty()) {
            c.image = recsim::RecorderSim::BuildImage(c);
            c.fixImageCrc = true;
        }
        ASSERT_NO_FATAL_FAILURE(ServeOnPty(c, 2));
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.setValue(QLatin1String(ProductionModeSettingKey), true);
        s.sync();
    }
    static QMessageBox::StandardButton NoToQuestions(const BoxAnswerer::Box& b)
    {
        return b.Text == QLatin1String("Retrieve recorder data?") || b.Title == QLatin1String("Repeat wizard")
                   ? QMessageBox::No
                   : QMessageBox::NoButton;
    }
    // The program started, the tag's type chosen as in the type dialog (the
    // program offers it to no user, so the test lets every type be chosen).
    TMainForm* StartTag()
    {
        TMainForm* form = Start();
        if (!form)
            return nullptr;
        UseAllRecorderTypes();
        QString error;
        EXPECT_TRUE(SwitchRecorderType(PTHverixNr, false, &error)) << error.toStdString();
        form->ApplyTypeMenuRules(TTypeRuleMoment::NewTypeCommand);
        EXPECT_EQ(ComPortNumber(), sim->slavePath());
        // The firmware's waits, short: the tag waits before every byte.
        LinkTiming().CommandDelay = 5;
        LinkTiming().EchoDelay = 2;
        LinkTiming().ByteDelay = 1;
        LinkTiming().StatusCommandWait = 5;
        return form;
    }
    QString Base() const
    {
        const QString name = CurrentLogger().RecorderName;
        return MainFormState().DataPath + QStringLiteral("1") + name;
    }
};

// Bulk section of 269 bytes: nine whole records (the ninth crossing into
// the second packet) and an 8-byte last record; the tag sends the 13 bytes
// of its last packet alone. Its register image says 3 measurements per
// bulk value: values one minute apart.
TEST_F(SatelliteRoadTest, BulkSectionEndingInAShortPacketFollowsTheTagsInterval)
{
    RecorderConfig c = Tag();
    c.shortLastPacket = true;
    c.image = recsim::RecorderSim::BuildImage(c);
    c.image[135 - 1] = 3;  // bulk storage count
    c.fixImageCrc = true;
    QByteArray ram(LoggerTypeTable[PTHverixNr].MaxRam, '\0');
    ram[52] = static_cast<char>(269 & 0xFF);  // section table: bulk bytes
    ram[53] = static_cast<char>(269 >> 8);
    c.ram = ram;
    // Record k at k x 600 s; record 0: temperature 0 raw 230, depth 0 raw
    // 110; record 8: depth 6 raw 2047 (bits 188-198, bytes 23 and 24, the
    // second packet's first byte); the last record: temperatures 30, 130,
    // 511 in its four bytes after the time word (0x07FD041E).
    QByteArray bulk(269, '\0');
    for (int k = 0; k < 10; ++k) {
        const uint32_t w = static_cast<uint32_t>(k * 600) << 3;
        for (int i = 0; i < 4; ++i)
            bulk[29 * k + i] = static_cast<char>(w >> (8 * i));
    }
    bulk[4] = static_cast<char>(0xE6);
    bulk[15] = static_cast<char>(0xB8);
    bulk[16] = 0x01;
    bulk[29 * 8 + 23] = static_cast<char>(0xF0);
    bulk[29 * 8 + 24] = 0x7F;
    const QByteArray last = QByteArray::fromHex("1E04FD07");
    bulk.replace(29 * 9 + 4, 4, last);
    ASSERT_EQ(bulk.size(), 269);
    Serve(c);
    sim->editState([&](recsim::RecorderState& s) { s.bulkSection = bulk; });

    TMainForm* form = StartTag();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(CurrentLogger().TypeNr(), PTHverixNr);
    BoxAnswerer boxes;
    boxes.Policy = NoToQuestions;
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(RecorderConnected()) << boxes.All().toStdString();
    EXPECT_EQ(PtHverixIntervalFactor(), 3);
    EXPECT_EQ(PtHverixSectionSizes().Bulk(), 269u);

    const int seen = boxes.Seen.size();
    sim->clearLog();
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("RetrieveBulkSection"));
    EXPECT_EQ(boxes.Seen.size(), seen) << boxes.All().toStdString();

    QByteArray dump;
    ASSERT_TRUE(ReadByteListFile(Base() + QStringLiteral(".BUT.DAD"), dump));
    EXPECT_EQ(dump, bulk);
    // Both packets taken at once; the short one closes the download.
    ASSERT_TRUE(sim->waitForCommandCount(0x35, 1, 30000));
    const recsim::RecorderState s = sim->state();
    ASSERT_EQ(s.packetAnswers.size(), 2u);
    EXPECT_EQ(s.packetAnswers[0].answer, recsim::AckByte);
    EXPECT_EQ(s.packetAnswers[1].answer, recsim::StopByte);

    // 9 x 10 rows one minute apart, then the last record's three
    // temperatures without depths.
    std::unique_ptr<TData> d = TData::CreateFromFile(Base() + QStringLiteral(".BUT"));
    ASSERT_EQ(d->DataCount2(), 93);
    for (int r = 0; r < 93; ++r) {
        SCOPED_TRACE(r);
        EXPECT_NEAR((d->ReadDate(r) - d->ReadDate(0)) * 86400, 60.0 * r, 0.5);
        double temperature = -3.0;
        std::optional<double> depth = -10.0;
        if (r == 0) {
            temperature = 20.0;
            depth = 100.0;
        } else if (r == 86) {
            depth = 2037.0;
        } else if (r >= 90) {
            temperature = std::vector<double>{0.0, 10.0, 48.1}[static_cast<size_t>(r - 90)];
            depth.reset();
        }
        EXPECT_NEAR(d->ReadMeas(0, r), temperature, 1e-6);
        ASSERT_EQ(d->IsNull(1, r), !depth.has_value());
        if (depth) {
            EXPECT_NEAR(d->ReadMeas(1, r), *depth, 1e-6);
        }
    }
}

// The BootLoader from its item, against the tag: the question, the data
// folder, the port search, the connect, the copy of PTH.hex from the
// program folder, the bootloader, the flash and its read-back, then the
// repeat question. A record the tag keeps refusing ends the wizard there
// with the abort message.
TEST_F(SatelliteRoadTest, BootLoaderFromItsMenuItem)
{
    // Two data records and the end record; each record's byte sum is 0.
    const QByteArray hex = ":0400100001020304E2\r\n"
                           ":03002000FF0010CE\r\n"
                           ":00000001FF\r\n";
    const std::vector<QByteArray> records = {QByteArray::fromHex("0400100001020304E2"),
                                             QByteArray::fromHex("03002000FF0010CE"),
                                             QByteArray::fromHex("00000001FF")};
    struct Case {
        const char* Name;
        std::vector<recsim::Fault> Faults;
        QStringList Boxes;  // "title: text" of the wizard's own boxes, in order
        bool Flashed;
    };
    const Case cases[] = {
        {"flashed", {}, {"BootLoader: Ended", "Repeat wizard: Would you like to repeat the wizard for another logger?"}, true},
        {"a record refused 11 times",
         {recsim::Fault{recsim::FaultKind::Refuse, 203, 11, -1}},
         {"HEX-> Flash: Exit: N > 10"},
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        RecorderConfig c = Tag();
        c.faults = k.Faults;
        Serve(c);
        {
            QFile f(home + QStringLiteral("/PTH.hex"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(hex);
        }
        TMainForm* form = StartTag();
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(CurrentLogger().TypeNr(), PTHverixNr);
        BootloaderTiming() = {10, 50};
        const QString port = sim->slavePath();
        ConnectionWizardActions().ComPorts = [port] { return QStringList{port, QStringLiteral("serial")}; };

        BoxAnswerer boxes;
        boxes.Policy = NoToQuestions;
        QStringList dialogs;
        boxes.OtherModal = [&dialogs](QWidget* w) {
            auto* dirs = qobject_cast<TSetDirDlg*>(w);
            if (!dirs)
                return false;
            dialogs << w->windowTitle();
            dirs->OkClick();
            return true;
        };
        // While the flash holds the link (its progress lets the program's
        // timers and requests run): Connect and F11 are refused, naming it,
        // and another program's request for the RF wizard is answered busy.
        bool walked = false;
        int rfAnswer = 0;
        QTimer walk;
        QObject::connect(&walk, &QTimer::timeout, [&] {
            if (walked || LinkHolder() != TLinkJob::Bootloader)
                return;
            walked = true;
            rfAnswer = RfWizardRequestHandler();
            form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
            for (const char* item : {"Connect1", "SimpleWizardKey"})
                form->Action(QString::fromLatin1(item))->trigger();
        });
        walk.start(5);
        Run(form, QStringLiteral("Wizards1"), QStringLiteral("Wizard_BootLoader"));
        walk.stop();
        EXPECT_TRUE(walked);
        EXPECT_EQ(rfAnswer, 60);
        EXPECT_FALSE(LinkHeld());
        for (const char* caption : {"Connect", "Connection Wizard"}) {
            bool refused = false;
            for (const BoxAnswerer::Box& b : boxes.Seen)
                refused = refused || (b.Title == QLatin1String(caption)
                                      && b.Text == QStringLiteral("The recorder link is in use by the bootloader.\n"
                                                                  "Try again when it has ended."));
            EXPECT_TRUE(refused) << caption << ": " << boxes.All().toStdString();
        }

        ASSERT_FALSE(boxes.Seen.isEmpty());
        EXPECT_EQ(boxes.Seen[0].Title, QStringLiteral("Run BootLoader"));
        EXPECT_EQ(dialogs.size(), 1) << boxes.All().toStdString();
        EXPECT_TRUE(boxes.SawText(port + QStringLiteral("\n"))) << boxes.All().toStdString();
        EXPECT_EQ(CurrentLogger().RecorderName, QStringLiteral("Z1234")) << boxes.All().toStdString();
        // The wizard's own boxes close the run; nothing after them.
        QStringList seen;
        for (const BoxAnswerer::Box& b : boxes.Seen)
            seen << b.Title + QStringLiteral(": ") + b.Text;
        EXPECT_EQ(seen.mid(seen.size() - k.Boxes.size()), k.Boxes) << boxes.All().toStdString();
        EXPECT_EQ(boxes.SawText(QStringLiteral("Ended")), k.Flashed);
        EXPECT_TRUE(WizardHandlerForm()->WizardPnl->isHidden() || !WizardHandlerForm()->WizardPnl->isVisible());

        // The firmware went to the data folder; the tag was erased.
        const QString data = MainFormState().DataPath;
        QFile copy(data + QStringLiteral("PTH.hex"));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << copy.fileName().toStdString();
        EXPECT_EQ(copy.readAll(), hex);
        const recsim::RecorderState s = sim->state();
        EXPECT_TRUE(s.flashErased);
        QStringList lines;
        for (const QByteArray& r : records)
            lines << HxiLine(r);
        if (k.Flashed) {
            EXPECT_EQ(s.flash, records);
            // Read back into the data folder, the record bytes in decimal.
            EXPECT_EQ(ReadTextFileLines(data + QStringLiteral("PTH.HXI")), lines);
            EXPECT_EQ(lines[1], QStringLiteral("  3   0  32   0 255   0  16 206"));
            // Out of the bootloader, the register image written back.
            EXPECT_FALSE(s.bootloader);
            EXPECT_EQ(BaudRate(), LoggerTypeTable[PTHverixNr].Baud);
            EXPECT_TRUE(sim->waitForCommandCount(8, 1, 30000));
        } else {
            EXPECT_TRUE(s.flash.empty());
            EXPECT_EQ(s.recordRefusals, MaxRecordSendings);
            EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("PTH.HXI")));
            EXPECT_EQ(sim->commandCount(202), 0);
            EXPECT_EQ(sim->commandCount(8), 0);
        }
        TearDown();
        SetUp();
    }
}

}  // namespace
