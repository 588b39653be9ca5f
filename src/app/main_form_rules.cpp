/*
 * Decides, from values passed in, how closing the main window is asked or refused, what its
 * caption and the default recorder number are, and whether a typed screenshot name can be used.
 * Nothing is shown or stored here. The caller gets a structure to act on, such as a TCloseQuery
 * with the box's text and flags and whether OK releases the link.
 */
#include "app/main_form_rules.h"

#include "foundation/message_box.h"
#include "link/connection.h"

TCloseQuery CloseQueryFor(const QString& applicationName, TLoggerType type, bool recorderConnected,
                          bool oldIdentity, bool portLinesOn)
{
    TCloseQuery q;
    // Comes before the port lines are looked at, so such a recorder refuses the close whatever
    // their state.
    if (recorderConnected && type == PelluneRoderNr && oldIdentity) {
        q.Kind = TCloseQueryKind::Refuse;
        q.Caption = QStringLiteral("Sorry!");
        q.Text = QStringLiteral("The recorder is on-line!\rPlease put the recorder to sleep or start a new measurement sequence");
        q.BoxType = MB_OK | MB_ICONWARNING;
        return q;
    }
    q.Caption = QStringLiteral("Exit ") + applicationName;
    q.Text = QStringLiteral("Quit ") + applicationName + QLatin1Char('?');
    if (portLinesOn) {
        // Both variants release the link on OK; reset-pulse types differ by the added unplug text
        // and the warning icon.
        q.ReleaseLinkOnOk = true;
        if (IsResetPulseType(type)) {
            q.Kind = TCloseQueryKind::AskUnplug;
            q.Text += QStringLiteral("\rIMPORTANT!\rUnplug cable from recorder before quitting!");
            q.BoxType = MB_OKCANCEL | MB_ICONWARNING;
        } else {
            q.Kind = TCloseQueryKind::AskPortLines;
            q.BoxType = MB_OKCANCEL | MB_ICONQUESTION;
        }
        return q;
    }
    q.Kind = TCloseQueryKind::AskQuit;
    q.BoxType = MB_OKCANCEL | MB_ICONQUESTION;
    return q;
}

bool CloseEndsLinkJob(TLinkJob AJob)
{
    return AJob == TLinkJob::OnlineRun || AJob == TLinkJob::TestController;
}

TCloseQuery CloseRefusedWhileJobRuns(const QString& applicationName, TLinkJob AJob)
{
    TCloseQuery q;
    q.Kind = TCloseQueryKind::Refuse;
    q.Caption = QStringLiteral("Exit ") + applicationName;
    // The test below keeps job[0] off an empty text. The first letter is raised because the job's
    // name opens the sentence.
    QString job = LinkJobText(AJob);
    if (!job.isEmpty())
        job[0] = job[0].toUpper();
    q.Text = job + QStringLiteral(" is running; wait until it has finished, or cancel it");
    q.BoxType = MB_OK | MB_ICONWARNING;
    return q;
}

QString MainFormCaption(const QString& title, const QString& typeName, const QString& dataPath)
{
    return title + QStringLiteral(" - ") + typeName + QStringLiteral(" - ") + dataPath;
}

int DefaultRecorderNr(TApplicationType application)
{
    switch (application) {
    case atOrbanel:
        return 4;
    case atMarivox:
        return 6;
    default:
        return 3;
    }
}

TScreenshotName CheckScreenshotName(const QString& answer)
{
    TScreenshotName r;
    const QString name = answer.trimmed();
    if (name.isEmpty()) {
        r.Empty = true;
        return r;
    }
    // Catches a tab or line feed inside the name; trimmed() has already taken them off the ends.
    bool control = false;
    for (const QChar c : name)
        control = control || c.unicode() < 0x20;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':'))
        || name.contains(QStringLiteral("..")) || control) {
        r.Error = QStringLiteral("Please type a file name only, without a folder.");
        return r;
    }
    // The extension, if any, is replaced: the picture is always a JPEG.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Cut at the last dot: "dive.1.png" becomes "dive.1.JPG", while ".png" leaves an empty base
    // and is refused.
    const QString base = dot >= 0 ? name.left(dot) : name;
    if (base.isEmpty()) {
        r.Error = QStringLiteral("Please type a file name.");
        return r;
    }
    r.Ok = true;
    r.FileName = base + QStringLiteral(".JPG");
    return r;
}
