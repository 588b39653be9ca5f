#pragma once
// The base of the tests that drive the whole program through its main
// window against the simulated recorder: the program started as main()
// starts it, its recorder on a pseudo-terminal named in the type's settings
// file, the menu used as the user uses it.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

#include "app/type_ini_file.h"
#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "data/ui/tabular_forms.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/globals_registry.h"
#include "foundation/logger_type.h"
#include "gen_dump_lib.h"
#include "recorder_workflows/ui/connect_window.h"
#include "main_form_test_support.h"
#include "recorder_sim.h"

// Answers every message box the program shows while it is alive, in the
// order they come, and keeps what they said. Other modal dialogs go to
// OtherModal, which answers them (and returns true) or leaves them.
class BoxAnswerer {
public:
    struct Box {
        QString Title;
        QString Text;
    };
    // The button for a box; Ok (or Yes) when it returns NoButton.
    std::function<QMessageBox::StandardButton(const Box&)> Policy;
    std::function<bool(QWidget*)> OtherModal;
    QList<Box> Seen;

    BoxAnswerer()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start(20);
    }
    bool SawText(const QString& part) const
    {
        for (const Box& b : Seen)
            if (b.Text.contains(part))
                return true;
        return false;
    }
    QString All() const
    {
        QStringList lines;
        for (const Box& b : Seen)
            lines << b.Title + QStringLiteral(": ") + b.Text;
        return lines.join(QLatin1Char('\n'));
    }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            if (modal && modal != FLastOther && OtherModal && OtherModal(modal))
                FLastOther = modal;
            return;
        }
        if (box == FLast)
            return;
        FLast = box;
        const Box seen{box->windowTitle(), box->text()};
        Seen << seen;
        QMessageBox::StandardButton button = Policy ? Policy(seen) : QMessageBox::NoButton;
        if (button == QMessageBox::NoButton || !box->button(button))
            button = box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
        if (QAbstractButton* b = box->button(button))
            b->click();
    }
    QTimer FTimer;
    QPointer<QMessageBox> FLast;
    QPointer<QWidget> FLastOther;
};

class ProgramRoadTest : public ::testing::Test {
protected:
    // A Tarvo temperature tag (firmware 21, serial 1234), its measurement 1
    // begun on 02.11.2026 at 08:00; no records yet.
    static gendump::TGenDumpSpec TarvoSpec()
    {
        gendump::TGenDumpSpec spec;
        spec.Type = TavikTarvoNr;
        spec.Version = 21;
        spec.Serial = 1234;
        spec.SequenceNumber = 1;
        spec.SubTypeIndex = 1;
        spec.Start = EncodeDateTime(2026, 11, 2, 8, 0, 0, 0);
        return spec;
    }
    // A recorder asleep on the cable, measuring since its start and not yet
    // connected, its memory holding the dump of ASpec.
    static recsim::RecorderConfig MeasuringWithDump(const gendump::TGenDumpSpec& ASpec)
    {
        const gendump::TGenDump dump = gendump::BuildDump(ASpec);
        const QByteArray memory(reinterpret_cast<const char*>(dump.Values.data()),
                                static_cast<qsizetype>(dump.Values.size()));
        recsim::RecorderConfig config;
        config.type = ASpec.Type;
        config.version = ASpec.Version;
        config.serial = 1234;
        config.initialMode = recsim::RecorderMode::Asleep;
        config.pacing = false;
        config.memory = memory;
        config.image = gendump::BuildImage(ASpec, true).ToByteArray();
        config.image[45 - 1] = 0;  // measuring, not yet connected
        config.image[47 - 1] = 7;
        config.fixImageCrc = true;
        // The memory pointer: the heart tags count data bytes; the others
        // point into their first bank, past its register area.
        int n = static_cast<int>(memory.size());
        if (ASpec.Type != TavikKestoHrtNr) {
            CurrentLogger().SetTypeNr(ASpec.Type);
            CurrentLogger().SetRecVersion(ASpec.Version);
            n += CurrentLogger().GetMaxIndSize() + 1;
        }
        QByteArray ram(LoggerTypeTable[ASpec.Type].MaxRam, '\0');
        ram[48 - 1] = static_cast<char>(n >> 16);
        ram[49 - 1] = static_cast<char>(n >> 8);
        ram[50 - 1] = static_cast<char>(n);
        config.ram = ram;
        return config;
    }

    void TearDown() override
    {
        program.reset();
        DestroyF10Form();
        if (sim)
            sim->stop();
        ResetGlobals();
    }

    // The recorder on its pty, and the type's settings file naming its port
    // (with short retries) and the answer to the retrieval question. The
    // settings are those of AChosenType when given (a type the user chose
    // that is not the recorder's), else of the recorder's type.
    void ServeOnPty(const recsim::RecorderConfig& config, int autoDataRetrieve, int AChosenType = -1)
    {
        sim = std::make_unique<recsim::RecorderSim>(config);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        QFile ini(TypeIniFilePath(home, static_cast<TLoggerType>(AChosenType >= 0 ? AChosenType : config.type)));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Communication]\r\nPort=%1\r\nRetrys=2\r\nDelBRetrys=20\r\nCommandTout=500\r\n"
                                 "[Def]\r\nAutoDataRetrieve=%2\r\n")
                      .arg(sim->slavePath())
                      .arg(autoDataRetrieve)
                      .toLatin1());
    }

    TMainForm* Start()
    {
        QString error;
        program = StartProgram({QStringLiteral("--home"), home}, TestBuildVersion(), &error);
        EXPECT_TRUE(program) << error.toStdString();
        return program ? program->MainForm() : nullptr;
    }

    // Opens a top menu as the user does (its rules run), then runs the item.
    void Run(TMainForm* form, const QString& menu, const QString& item)
    {
        form->ApplyMenuOpenRules(menu);
        QAction* action = form->Action(item);
        ASSERT_NE(action, nullptr) << item.toStdString();
        ASSERT_TRUE(action->isEnabled()) << item.toStdString();
        action->trigger();
    }

    // The files shown in the window's text and chart windows, by name;
    // AWithType: "name:type".
    QStringList ShownFiles(TMainForm* form, bool AWithType = false) const
    {
        QStringList files;
        for (QMdiSubWindow* w : form->MdiArea()->subWindowList())
            if (auto* t = qobject_cast<TTabularForm*>(w->widget()))
                for (int i = 0; i < t->TabCount(); ++i)
                    files << QFileInfo(t->FilePath(i)).fileName() +
                                 (AWithType ? QLatin1Char(':') + t->GetType() : QString());
        return files;
    }

    QString home;
    std::unique_ptr<recsim::RecorderSim> sim;
    std::unique_ptr<TProgram> program;
};
