/*
 * Lets the connect and retrieve workflows run without a device or windows. A test builds a
 * FakeRoad, adjusts its public fields, hands Context to a workflow and then examines Calls,
 * Messages and Log. The seams read the fields at the moment of the call, so a field changed
 * between two steps takes effect at once. Seams that merely answer a question, such as
 * Identification, leave no entry in Calls.
 */
#pragma once
// A recorder and main window made of fakes for the workflow sequences: every
// seam records its call, the link answers as the test sets it up.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <deque>

#include "app/connect_workflow.h"
#include "app/retrieve_workflow.h"
#include "foundation/current_logger.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"
#include "test_support.h"

// The lambdas in Seams hold the address of this object, so it has to stay where it was built: the
// seams of a copy would still act on the first object. Files and Seams stand before Context
// because members are initialised in the order of their declaration.
struct FakeRoad {
    TWorkflowFiles Files;
    TRecorderWorkflowSeams Seams;
    TRecorderWorkflowContext Context{Files, Seams};

    TIdentificationState Id;  // what Identification() gives
    TIdentificationState AfterConnect;  // what the connect dialog leaves
    TRegisterImage Rid{600};
    QStringList Calls;
    QStringList Log;
    QList<TWorkflowMessage> Messages;
    std::deque<int> Answers;  // message box answers, in order (IDOK when none left)
    TRememberAnswer RetrieveAnswer{true, false};
    // Counted here because AskRetrieve adds nothing to Calls.
    int AskedRetrieve = 0;

    bool ConnectSucceeds = true;
    bool PortLines = false;
    bool MidReads = true;
    int Retrieved = 1200;         // bytes the retrieval gives
    QString ConversionError;      // the data came but was not converted: why
    bool ImagesNotWritten = false;  // ... because a register image is not on the disk
    // Has an effect only when Retrieved is 0 or less.
    bool LinkLostOnFailure = false;
    bool OptionsConfirmed = true;
    bool UserDefined = false;
    int UserBytes = 0;
    bool MultiStart = false;
    bool ShowComErrors = false;
    // The value of ShowComErrors at the moment the retrieval ran, kept apart because the workflow
    // may switch it again afterwards.
    bool ShowComErrorsDuringRetrieval = false;
    QString RecorderName = QStringLiteral("M0042");

    // Only composes paths under ADataRoot and creates no folder. DataPath ends with a slash, since
    // file names are appended to it directly.
    explicit FakeRoad(const QString& ADataRoot)
    {
        Files.TypePath = ADataRoot + QStringLiteral("/types");
        Files.DataPath = ADataRoot + QStringLiteral("/M0042/");
        Files.RecorderFileName = Files.DataPath + QStringLiteral("M0042.RID");
        Files.DataFileName = Files.DataPath + QStringLiteral("3M0042.MID");
        Files.AutoDataRetrieve = 2;
        // Changes the global logger, not just this object. The number matches the leading 3 of the
        // data file 3M0042.MID.
        CurrentLogger().SetSequenceNumber(3);

        // The seams below take a copy of this lambda. The copy holds the same object address, so
        // the entries still land in this object's Calls.
        auto call = [this](const QString& AName) { Calls.append(AName); };
        TRecorderWorkflowSeams& S = Seams;
        S.EnsureUsbChoice = [=] { call(QStringLiteral("EnsureUsbChoice")); return true; };
        S.UsbConnectPellune = [=] { call(QStringLiteral("UsbConnectPellune")); };
        S.UsbActive = [=] { return true; };
        S.UsbDisconnectPellune = [=] { call(QStringLiteral("UsbDisconnectPellune")); };
        S.EnsureComPort = [=] { call(QStringLiteral("EnsureComPort")); return true; };
        S.PortLinesOn = [this] { return PortLines; };
        // Lowers the port lines but leaves Id alone, while LoggerDisconnect below clears the
        // connected flag but leaves the lines. A workflow that has to end both states must call
        // both.
        S.DisconnectRecorder = [=, this] { call(QStringLiteral("DisconnectRecorder")); PortLines = false; };
        S.LoggerDisconnect = [=, this] { call(QStringLiteral("LoggerDisconnect")); Id.RecorderConnected = false; };
        S.SetLinkStatus = [=](const QString& t) { call(QStringLiteral("SetLinkStatus:") + t); };
        S.Wait = [=](int ms) { call(QStringLiteral("Wait:%1").arg(ms)); };
        S.DelBRetrys = [] { return 100; };
        S.WizardDeviceChosen = [] { return false; };
        S.SetShowComErrors = [this](bool on) { ShowComErrors = on; };
        // On failure Id, the recorder name and the port lines stay as they were. On success Id
        // becomes AfterConnect, and the name also goes into the global logger.
        S.RunConnectDialog = [=, this] {
            call(QStringLiteral("RunConnectDialog"));
            if (!ConnectSucceeds)
                return false;
            Id = AfterConnect;
            CurrentLogger().RecorderName = RecorderName;
            PortLines = true;
            return true;
        };
        S.Identification = [this] { return Id; };
        // The return type is spelled out because a lambda would otherwise return a copy of the
        // image instead of a reference to Rid.
        S.RidImage = [this]() -> const TRegisterImage& { return Rid; };
        S.ResendBurstRegisters = [=] { call(QStringLiteral("ResendBurstRegisters")); return true; };
        S.SendBurstStatusHandshake = [=] { call(QStringLiteral("SendBurstStatusHandshake")); return true; };
        // The two flags follow the name as digits: recon true and f9on false are recorded as
        // "RunDataRetrieval:10".
        S.RunDataRetrieval = [=, this](bool recon, bool f9on) {
            call(QStringLiteral("RunDataRetrieval:%1%2").arg(int(recon)).arg(int(f9on)));
            ShowComErrorsDuringRetrieval = ShowComErrors;
            if (Retrieved <= 0 && LinkLostOnFailure)
                Id.RecorderConnected = false;
            return TRetrievalRun{Retrieved, ConversionError, ImagesNotWritten};
        };
        S.UserDefinedRetrieval = [this] { return UserDefined; };
        S.UserByteCount = [this] { return UserBytes; };
        S.SetUserByteCount = [this](int n) { UserBytes = n; };
        S.ShowRetrieveDataOptions = [=, this] { call(QStringLiteral("ShowRetrieveDataOptions")); return OptionsConfirmed; };
        S.MeasurementCountText = [] { return QStringLiteral("1234"); };
        // Really creates the folder, so its result depends on the disk.
        S.TestPath = [=](const QString& p) { call(QStringLiteral("TestPath")); return QDir().mkpath(p); };
        S.WriteTypeIniFile = [=] { call(QStringLiteral("WriteTypeIniFile")); };
        // Replaces the recent list with a single file, the one numbered just before the current
        // sequence.
        S.ReadRecIniFile = [=, this] {
            call(QStringLiteral("ReadRecIniFile"));
            Files.RecentMeasurements = {Files.DataPath + QStringLiteral("2M0042.MID")};
        };
        S.WriteRecIniFile = [=] { call(QStringLiteral("WriteRecIniFile")); };
        // Records the file name without its folder, so expectations do not depend on the data
        // root.
        S.ReadMIDFile = [=, this](const QString& f) { call(QStringLiteral("ReadMIDFile:") + QFileInfo(f).fileName()); return MidReads; };
        S.UseMidImage = [=] { call(QStringLiteral("UseMidImage")); };
        S.UseRidImageAsMid = [=] { call(QStringLiteral("UseRidImageAsMid")); };
        S.RebuildMidFromRid = [=] { call(QStringLiteral("RebuildMidFromRid")); };
        S.ResetReconversionToRecorderInfo = [=] { call(QStringLiteral("ResetReconversionToRecorderInfo")); };
        S.SetCaption = [=](const QString& c) { call(QStringLiteral("SetCaption:") + c); };
        S.EnableNewTypeAndOpen = [=](bool on) { call(QStringLiteral("EnableNewTypeAndOpen:%1").arg(int(on))); };
        // Takes the first two characters of the first item, so the list handed over must not be
        // empty.
        S.ShowRecentItems = [=](const std::vector<TRecentMenuItem>& items) {
            call(QStringLiteral("ShowRecentItems:") + items.front().Name.left(2));
        };
        S.LoadTableText = [=](const QString& f) { call(QStringLiteral("LoadTableText:") + QFileInfo(f).fileName()); };
        S.ViewData = [=](const QString& f, int kind) {
            call(QStringLiteral("ViewData:%1:%2").arg(QFileInfo(f).fileName()).arg(kind));
        };
        // The full message goes into Messages, and its caption into Calls as well, where its place
        // among the other calls can be checked.
        S.MessageBox = [this](const TWorkflowMessage& m) {
            Messages.append(m);
            Calls.append(QStringLiteral("MessageBox:") + m.Caption);
            if (Answers.empty())
                return IDOK;
            const int a = Answers.front();
            Answers.pop_front();
            return a;
        };
        S.AskRetrieve = [this] {
            ++AskedRetrieve;
            return RetrieveAnswer;
        };
        // Kept out of Calls, so that log lines do not disturb the order checked there.
        S.LogEvent = [this](const QString& line) {
            Log.append(line);
            return true;
        };
        S.Title = [] { return QStringLiteral("Orbanel 6.05"); };
        S.MultiStartMode = [this] { return MultiStart; };
        S.SetMultiStartMode = [this](bool on) { MultiStart = on; };
        S.MultiStartSettingsText = [] { return QStringLiteral("01.06.2026 12:00:00"); };
        S.ProgramAndStartSequence = [=] { call(QStringLiteral("ProgramAndStartSequence")); return true; };
    }

    // The files a retrieval leaves in the data folder.
    void WriteRetrievedFiles(const QByteArray& dat = "#B\tdata\r\n")
    {
        // The constructor makes no folder, and the files could not be opened without one.
        QDir().mkpath(Files.DataPath);
        const QString base = Files.DataPath + QStringLiteral("3M0042");
        // Only the .DAT content can be chosen by the caller; the others are short fixed texts.
        const std::pair<const char*, QByteArray> files[] = {
            {".DAT", dat}, {".CIT", "cit"}, {".DAB", "#B\tdab\r\n"}, {".DAD", "1\r\n2\r\n"}, {".MID", "mid"}, {".MIT", "mit"}};
        for (const auto& [ext, bytes] : files) {
            QFile f(base + QString::fromLatin1(ext));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
    }

    // Matches a whole entry, arguments included: "ViewData" alone does not find
    // "ViewData:3M0042.DAT:1".
    bool Called(const QString& AName) const { return Calls.contains(AName); }
    // Gives the first occurrence, or -1 if there is none. When two places are compared, check that
    // both calls happened, because -1 would pass for the earlier one.
    qsizetype IndexOf(const QString& AName) const { return Calls.indexOf(AName); }
};
