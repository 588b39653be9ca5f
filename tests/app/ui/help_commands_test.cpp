// The Help menu in the running program: the manuals, their download, the
// update check and the support ticket (also F1).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <zip.h>

#include "app/online_downloads.h"
#include "app/support_ticket.h"
#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "app/ui/support_ticket_forms.h"
#include "app/update_check.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "../http_stub.h"
#include "../ticket_server_stub.h"
#include "main_form_test_support.h"
#include "recorded_boxes.h"
#include "test_support.h"

namespace {

// Takes the files the desktop would be asked to open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QStringList Files;
public slots:
    // Kept as plain local paths, so tests can compare them with paths built from the home
    // directory.
    void Open(const QUrl& url) { Files << url.toLocalFile(); }
};

// Hands each new modal dialog to the test once.
class TModalHands {
public:
    std::function<void(QWidget*)> Hands;
    // Must exist before the command that opens a dialog, since that command may return only when
    // the dialog has closed. The object must also outlive the dialogs it serves, as the queued
    // call uses it.
    explicit TModalHands(std::function<void(QWidget*)> hands) : Hands(std::move(hands))
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // The same dialog stays active over many ticks, so the last one is remembered. FLast
            // turns null when that dialog is destroyed, so a later dialog at the same address
            // still counts as new.
            if (!w || w == FLast)
                return;
            FLast = w;
            QPointer<QWidget> target(w);
            // Queued rather than called here, so that the poll's slot has returned before Hands
            // runs: Hands may wait in an event loop of its own while a further dialog opens. With
            // the dialog as context, the call is dropped if the dialog dies first.
            QTimer::singleShot(0, w, [this, target] {
                if (target)
                    Hands(target);
            });
        });
        FTimer.start(20);
    }

private:
    QTimer FTimer;
    QPointer<QWidget> FLast;
};

// Builds a one-entry archive in a temporary directory and returns the file's bytes, ready to be
// served by the HTTP stub.
QByteArray ZipOf(const char* name, const QByteArray& data)
{
    const QString path = MakeTempDir(QStringLiteral("hlpzip")) + QStringLiteral("/hlp.zip");
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // The last argument 0 leaves the buffer with the caller. libzip reads it as late as zip_close,
    // so data must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
    zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
    // The archive is written to disk here, so the file can be read back only after this call.
    zip_close(archive);
    return ReadAll(path);
}

// Bytes no compression shrinks.
QByteArray RandomBytes(qsizetype size)
{
    // The size must be a multiple of 4, as whole 32-bit words are filled: 24 MiB is 25165824
    // bytes, or 6291456 words.
    QList<quint32> words(size / 4);
    QRandomGenerator::global()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.constData()), size);
}

QStringList ListTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

class HelpCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
        // Written before Start, so that the program already finds it when it comes up.
        Set("Update/Check", 0);  // no check at start unless a test asks for it
        Start();
    }
    // Also used for a restart within a test, on the same home directory, so files left there by
    // the first run are seen by the second. The form pointer is taken anew each time because it
    // belongs to the program.
    void Start()
    {
        QString error;
        program = StartProgram({QStringLiteral("--home"), home}, TestBuildVersion(), &error);
        ASSERT_TRUE(program) << error.toStdString();
        form = program->MainForm();
        SetMessageBoxPresenter(&Boxes);
        // Qt calls the slot by its name, "Open", which is why the catcher needs Q_OBJECT and the
        // moc include further down.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &Opener, "Open");
    }
    void TearDown() override
    {
        // The handler is a member of the fixture, so it must be unregistered before the fixture is
        // destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        Boxes.Answer = IDOK;  // the closing question
        if (form)
            form->close();
        // Cleared after the close, whose question still needs an answer from Boxes, and before
        // Boxes itself goes.
        SetMessageBoxPresenter(nullptr);
        program.reset();
        ResetGlobals();
        // Servers, the update choice and the stored ticket name would otherwise carry over into
        // the next test.
        QSettings(QStringLiteral("Veltara"), QStringLiteral("Orbanel")).clear();
    }
    static void Set(const char* key, const QVariant& value)
    {
        QSettings(QStringLiteral("Veltara"), QStringLiteral("Orbanel")).setValue(QLatin1String(key), value);
    }
    // Runs a Help item as a user would, applying the rules of the opening menu first so that the
    // item's state is current. For a command with a modal dialog it returns after the dialog has
    // closed, so callers set up TModalHands beforehand.
    void Trigger(const char* item)
    {
        form->ApplyMenuOpenRules(QStringLiteral("Help1"));
        QAction* action = form->Action(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr) << item;
        // Triggering a disabled action does nothing, which would otherwise surface later as a
        // puzzling missing result.
        ASSERT_TRUE(action->isEnabled()) << item;
        action->trigger();
    }
    // The program again, its update check set to run at every start.
    void RestartCheckingAtEveryStart()
    {
        // Answers the closing question. The setting is changed between the end of the old program
        // and the start of the new one, and the boxes of the closing are cleared so that tests
        // count those of the new run alone.
        Boxes.Answer = IDOK;
        form->close();
        program.reset();
        Set("Update/Check", 2);
        Boxes.Shown.clear();
        Start();
    }
    // Fills the ticket dialog and confirms it.
    static void Compose(QWidget* w)
    {
        auto* compose = qobject_cast<TComposeTicketForm*>(w);
        ASSERT_NE(compose, nullptr);
        // Letters outside ASCII, so the ticket test also shows that they reach the server and the
        // stored settings unchanged.
        compose->NameTxt->setText(QStringLiteral("Jörg Ærø"));
        compose->EmailTxt->setText(QStringLiteral("jörg@example.org"));
        compose->MessageSubjectTxt->setText(QStringLiteral("Tag silent"));
        compose->OkBtn->click();
    }

    QString home;
    std::unique_ptr<TProgram> program;
    TMainForm* form = nullptr;
    // The separator stands between caption and text, so a box is recorded as "Submit Ticket:
    // Operation canceled".
    TRecordedBoxes Boxes{QStringLiteral(": ")};
    TUrlCatcher Opener;
};

}  // namespace

TEST_F(HelpCommandsTest, ManualsOpenInTheDesktopViewerOrOfferTheDownload)
{
    // The recorder type decides which manual is looked for.
    CurrentLogger().SetTypeNr(TavikTarvoNr);
    const QString hlp = home + QStringLiteral("/Hlp/");
    WriteTestBytes(hlp + QStringLiteral("Tavik_Tarvo-T.pdf"), "%PDF new");
    WriteTestBytes(hlp + QStringLiteral("Tavik Tarvo-T.pdf"), "%PDF old");
    WriteTestBytes(hlp + QStringLiteral("Orbanel_Tsh.pdf"), "%PDF");

    Trigger("SeeManual");
    // With both spellings present the one with the underscore wins; once it is removed, the same
    // command falls back to the one with the space.
    QFile::remove(hlp + QStringLiteral("Tavik_Tarvo-T.pdf"));
    Trigger("SeeManual");
    Trigger("Tutorial1");
    EXPECT_EQ(Opener.Files, QStringList({hlp + "Tavik_Tarvo-T.pdf", hlp + "Tavik Tarvo-T.pdf", hlp + "Orbanel_Tsh.pdf"}));
    EXPECT_TRUE(Boxes.Shown.isEmpty());

    // Missing: told so, and offered the download (no server set here).
    QFile::remove(hlp + QStringLiteral("Tavik Tarvo-T.pdf"));
    Opener.Files.clear();
    // Accepts the offered download, so a second box must follow, saying that no server is set. The
    // first box names the spelling with the space, although both are gone by now.
    Boxes.Answer = IDYES;
    Trigger("SeeManual");
    EXPECT_TRUE(Opener.Files.isEmpty());
    ASSERT_EQ(Boxes.Shown.size(), 2);
    EXPECT_EQ(Boxes.Shown[0], QStringLiteral("Orbanel: The specified file was not found.\r") +
                                  QDir::toNativeSeparators(hlp + QStringLiteral("Tavik Tarvo-T.pdf")) +
                                  QStringLiteral("\rDo you want to download the help files?"));
    EXPECT_EQ(Boxes.Shown[1], QStringLiteral("Download Help Files: No update server is set.\r"
                                             "The update server is set under Settings > Options, page Update."));
}

TEST_F(HelpCommandsTest, DownloadHelpFilesReplacesTheManualsOrLeavesThemWhole)
{
    THttpStub stub;
    Set(UpdateServerSettingKey, stub.Base());
    const QString archive = QStringLiteral("/updates/orbanel/NewHelpFiles/hlp.zip");
    stub.Files[QStringLiteral("/updates/orbanel/NewHelpFiles/LastHelpFileUpdate.txt")] = "1.4.2\r\n";
    const QString version = home + QStringLiteral("/LastHelpFileUpdate.txt");
    WriteTestBytes(home + QStringLiteral("/Hlp/Old.pdf"), "%PDF old");
    // The order matters: the damaged archive comes first and must leave Old.pdf in place, so that
    // the good one then has a manual to replace.
    struct {
        const char* What;
        QByteArray Archive;
        bool Replaced;
    } cases[] = {
        {"damaged", QByteArray("PK\x03\x04 broken"), false},
        {"good", ZipOf("Manual.pdf", "%PDF new"), true},
    };
    for (const auto& c : cases) {
        Boxes.Shown.clear();
        stub.Files[archive] = c.Archive;
        QString title, label;
        Trigger("DownLoadHelpFiles1");
        // The command returns while the download still runs in a window of its own, found by its
        // object name. The pointer turns null when that window is destroyed, and this marks the
        // end of the download.
        QPointer<QWidget> window;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("FormDownloadingHelpFiles") && w->isVisible())
                window = w;
        ASSERT_TRUE(window) << c.What;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Please wait!"));
        EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                  QStringLiteral("Updating manuals please wait..."));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 30000)) << c.What;
        EXPECT_EQ(stub.Requests.last(), archive);
        EXPECT_EQ(QFile::exists(home + QStringLiteral("/Hlp/Manual.pdf")), c.Replaced) << c.What;
        EXPECT_EQ(QFile::exists(home + QStringLiteral("/Hlp/Old.pdf")), !c.Replaced) << c.What;
        EXPECT_EQ(Boxes.Contains(QStringLiteral("could not be downloaded")), !c.Replaced) << c.What;
        // Told when done; the server's version is noted only then.
        EXPECT_EQ(Boxes.Contains(QStringLiteral("Download Help Files: The help manuals are downloaded into\r") +
                                 QDir::toNativeSeparators(home + QStringLiteral("/Hlp"))),
                  c.Replaced)
            << Boxes.Shown.join(QLatin1Char('\n')).toStdString();
        // The damaged round must leave no version file, or the next start would take the old
        // manuals for the new ones.
        ASSERT_EQ(QFileInfo::exists(version), c.Replaced) << c.What;
        if (c.Replaced)
            EXPECT_EQ(ReadAll(version), QByteArray("1.4.2\r\n"));
    }

    // The next start does not offer the same manuals again.
    TOnlineDownloads startup(home, QUrl(stub.Base()), atOrbanel);
    int offered = 0;
    // Says yes, so a wrong offer would also show up as a request for the archive.
    startup.ConfirmHelpDownload = [&offered](const std::function<void(bool)>& AAnswer) {
        ++offered;
        AAnswer(true);
    };
    // Drops the requests of the two rounds above, leaving those of the start-up check to be
    // examined.
    stub.Requests.clear();
    startup.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startup.IsFinished(); }, 30000));
    EXPECT_EQ(offered, 0);
    EXPECT_FALSE(stub.Requests.contains(archive)) << stub.Requests.join(' ').toStdString();
}

TEST_F(HelpCommandsTest, CheckForUpdatesTellsOfTheNewerVersion)
{
    THttpStub stub;
    stub.Files[QStringLiteral("/updates/Orbanel/Orbanel.js")] =
        "var OrbanelVersion = \"9.00\";\r\nvar OrbanelSize = \"1\";\r\nvar OrbanelSize2 = \"1\";\r\n";
    Set(UpdateServerSettingKey, stub.Base());
    const QString told = QStringLiteral("New version available: Orbanel 9.00 is available.\rGet it from ") +
                         stub.Base() + QStringLiteral("/updates/Orbanel/");
    Trigger("CheckforUpdates1");
    ASSERT_TRUE(QTest::qWaitFor([] { return !IsUpdateRunning(); }, 30000));
    EXPECT_EQ(Boxes.Shown, QStringList(told));

    // "At every start": the window's first showing starts it.
    RestartCheckingAtEveryStart();
    // Both conditions are needed: before the check has begun, none is running either. The count is
    // 2 because the menu command made the first request and the new start the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stub.Requests.count(QStringLiteral("/updates/Orbanel/Orbanel.js")) == 2 && !IsUpdateRunning();
    }, 30000));
    EXPECT_EQ(Boxes.Shown, QStringList(told));
}

// Help > Check for Updates while the start-up check still waits for the
// server: the user hears that a check runs, and then that check's answer.
TEST_F(HelpCommandsTest, CheckForUpdatesWhileTheStartupCheckRuns)
{
    THttpStub stub;
    const QString path = QStringLiteral("/updates/Orbanel/Orbanel.js");
    stub.Files[path] = "var OrbanelVersion = \"9.00\";\r\nvar OrbanelSize = \"1\";\r\nvar OrbanelSize2 = \"1\";\r\n";
    // The stub withholds this reply until Release(), which keeps the start-up check running while
    // the menu item is tried.
    stub.Held << path;
    Set(UpdateServerSettingKey, stub.Base());
    RestartCheckingAtEveryStart();
    // Once the request has arrived, the check is known to be waiting for the server and not merely
    // about to start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stub.Requests.contains(path); }, 30000));
    ASSERT_TRUE(IsUpdateRunning());

    Trigger("CheckforUpdates1");
    EXPECT_EQ(Boxes.Shown, QStringList(QStringLiteral("Check for Updates: An update check is already running.\r"
                                                      "Its answer follows when the update server has replied.")));
    stub.Release();
    ASSERT_TRUE(QTest::qWaitFor([] { return !IsUpdateRunning(); }, 30000));
    // The notice that a check is running, then the answer of that check.
    ASSERT_EQ(Boxes.Shown.size(), 2);
    EXPECT_TRUE(Boxes.Shown.last().startsWith(QStringLiteral("New version available: Orbanel 9.00 is available.")))
        << Boxes.Shown.last().toStdString();
    // One request: the menu item started no second check.
    EXPECT_EQ(stub.Requests.count(path), 1);
}

TEST_F(HelpCommandsTest, TicketIsSentOrKeptBesideTheProgram)
{
    TTicketServerStub server;
    struct {
        const char* What;
        bool Server;
        qint16 Reply;
        QString Shown;
    } cases[] = {
        {"accepted", true, 0,
         QStringLiteral("Submit Ticket: We have received your ticket request.\rA notification has been sent to your "
                        "email")},
        {"refused", true, 1, QStringLiteral("Submit Ticket: Failed to send ticket!\rPlease email us at ")},
        {"no server", false, 0, QStringLiteral("Submit Ticket: Failed to send ticket!\rPlease email us at ")},
    };
    const QString zip = home + QStringLiteral("/ticket.zip");
    for (const auto& c : cases) {
        Boxes.Shown.clear();
        // A package left by the round before would hide a missing one in this round.
        QFile::remove(zip);
        server.Reply = c.Reply;
        Set(TicketServerSettingKey, c.Server ? QStringLiteral("127.0.0.1") : QString());
        Set(TicketPortSettingKey, server.Port());
        QStringList attached;
        // Made anew in each round, so no dialog of an earlier round is remembered.
        TModalHands hands([&](QWidget* w) {
            if (auto* compose = qobject_cast<TComposeTicketForm*>(w)) {
                // Every box checked: what will be sent is listed.
                for (QCheckBox* check : {compose->IncludeLogChk, compose->IncludeSSChk, compose->IncludeInfoChk,
                                         compose->IncludeIniChk})
                    EXPECT_TRUE(check->isChecked());
                attached = ListTexts(compose->AttachmentsLst);
                Compose(w);
            }
        });
        Trigger("ZipSend1");
        ASSERT_EQ(Boxes.Shown.size(), 1) << c.What;
        EXPECT_TRUE(Boxes.Shown[0].startsWith(c.Shown)) << Boxes.Shown[0].toStdString();
        EXPECT_EQ(attached.mid(0, 2), QStringList({"ScreenShot.jpg", "SystemInfo.txt"}));
        // The package stays only when sending failed. Accepted: reply 0 with a server, no file.
        // Refused: reply 1, file kept. No server: reply 0, but the file is kept all the same.
        EXPECT_EQ(QFile::exists(zip), c.Reply != 0 || !c.Server) << c.What;
        if (QFile::exists(zip)) {
            // The package to mail, then which server was tried and where it is set.
            const QString where = c.Server ? QStringLiteral("The ticket server 127.0.0.1 (port %1) is set under "
                                                            "Settings > Options, page Update.")
                                                 .arg(server.Port())
                                           : QStringLiteral("No ticket server is set; it is set under Settings > "
                                                            "Options, page Update.");
            EXPECT_TRUE(Boxes.Shown[0].endsWith(QStringLiteral(" and add the following file as attachement\r") +
                                                QDir::toNativeSeparators(zip) + QLatin1Char('\r') + where))
                << Boxes.Shown[0].toStdString();
            EXPECT_EQ(ZipEntryNames(ReadAll(zip)).mid(0, 2), QStringList({"ScreenShot.jpg", "SystemInfo.txt"}));
        }
    }
    // The accepted and the refused ticket both reached the server; the round without a server did
    // not.
    EXPECT_EQ(server.Tickets, 2);
    EXPECT_EQ(server.Fields.mid(0, 3), QStringList({"Jörg Ærø", "jörg@example.org", "3"}));
    EXPECT_EQ(QSettings(QStringLiteral("Veltara"), QStringLiteral("Orbanel")).value("Support/Name").toString(),
              QStringLiteral("Jörg Ærø"));
}

TEST_F(HelpCommandsTest, RequiredFieldsAndCancelWhileTransmitting)
{
    TTicketServerStub server;
    // The server accepts the connection but leaves the data unread, so the transmission stalls
    // until it is cancelled.
    server.Mode = TTicketServerStub::NeverRead;
    Set(TicketServerSettingKey, QStringLiteral("127.0.0.1"));
    Set(TicketPortSettingKey, server.Port());
    // Random data keeps its size in the package, making it too large to vanish into the socket
    // buffers before Cancel is pressed.
    WriteTestBytes(home + QStringLiteral("/big.bin"), RandomBytes(24 * 1024 * 1024));

    QElapsedTimer clock;
    QString emptyBox;
    TModalHands hands([&](QWidget* w) {
        if (auto* compose = qobject_cast<TComposeTicketForm*>(w)) {
            compose->NameTxt->clear();
            compose->OkBtn->click();  // refused: the dialog stays
            // Taken at once, since later boxes follow; value(0) gives an empty string if no box
            // came, and the comparison below then fails.
            emptyBox = Boxes.Shown.value(0);
            EXPECT_TRUE(compose->isVisible());
            EXPECT_FALSE(compose->EmailTxt->styleSheet().isEmpty());
            compose->AddOtherFiles({home + QStringLiteral("/big.bin")});
            // An entry shows the name inside the package, then the file it comes from.
            EXPECT_TRUE(ListTexts(compose->AttachmentsLst).contains(QStringLiteral("Files/big.bin  <- ") + home +
                                                                    QStringLiteral("/big.bin")));
            // Fills in the name cleared above and confirms again, this time successfully.
            Compose(w);
        } else if (auto* progress = qobject_cast<TStatusDebugForm*>(w)) {
            EXPECT_EQ(progress->windowTitle(), QStringLiteral("Submitting Ticket"));
            ASSERT_TRUE(QTest::qWaitFor(
                [progress] { return progress->Label1->text() == QLatin1String("Transmitting Data"); }, 60000));
            // Started just before Cancel, so packing and connecting are not counted in the time
            // checked below.
            clock.start();
            progress->Button1->click();
        }
    });
    Trigger("ZipSend1");
    EXPECT_LT(clock.elapsed(), 10000);  // far below a transmission nobody reads, which never ends
    EXPECT_EQ(emptyBox, QStringLiteral("Submit Ticket: Fields marked in red cannot be empty!"));
    EXPECT_EQ(Boxes.Shown.last(), QStringLiteral("Submit Ticket: Operation canceled"));
    // A cancelled ticket leaves no package behind, unlike one that could not be sent.
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/ticket.zip")));
}

TEST_F(HelpCommandsTest, F1OpensOneTicketDialog)
{
    int composed = 0;
    TModalHands hands([&](QWidget* w) {
        if (auto* compose = qobject_cast<TComposeTicketForm*>(w)) {
            ++composed;
            // F1 inside the dialog opens no second one.
            QTest::keyRelease(compose->windowHandle(), Qt::Key_F1);
            // The key's command runs from the event queue: a second dialog
            // would open (and be counted) here.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            compose->CancelBtn->click();
        }
    });
    // The release of the key is what opens the dialog, and it may do so after this call returns,
    // hence the wait below.
    QTest::keyRelease(form->windowHandle(), Qt::Key_F1);
    // Waits for the dialog to have been both handled and closed; the first condition alone would
    // already hold while it is still open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return composed >= 1 && !QApplication::activeModalWidget(); }, 30000));
    EXPECT_EQ(composed, 1);
    EXPECT_TRUE(Boxes.Shown.isEmpty());
}

#include "help_commands_test.moc"

TEST_F(HelpCommandsTest, TelemetryManualOpensInTheDesktopViewerOrIsNamedWhenMissing)
{
    const QString manual = home + QStringLiteral("/Hlp/VLTele.pdf");
    Trigger("VLtelemetry");
    EXPECT_TRUE(Opener.Files.isEmpty());
    // Unlike the recorder manual, a missing telemetry manual is just named, with no download
    // offered.
    ASSERT_EQ(Boxes.Shown.size(), 1);
    EXPECT_EQ(Boxes.Shown[0], QStringLiteral("VL-telemetry: The specified file was not found.\r") +
                                  QDir::toNativeSeparators(manual));

    WriteTestBytes(manual, "%PDF");
    Trigger("VLtelemetry");
    EXPECT_EQ(Opener.Files, QStringList({manual}));
    // Still the one box from the first try: opening the manual adds none.
    EXPECT_EQ(Boxes.Shown.size(), 1);
}
