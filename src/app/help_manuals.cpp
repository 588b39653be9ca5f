/*
 * Builds the paths of the PDF files the Help menu opens, all in the Hlp folder below the program
 * folder. The application is decided first; the recorder type and the sub-type switch then choose
 * among its files, for Orbanel through the table of newer and older names. Where two names are
 * possible, the first is taken when its file is there. A returned path may still name a missing
 * file, since the last choice is often left untested, while an empty string means there is nothing
 * to open. Nothing is cached, so files that arrive later count at the next call.
 */
#include "app/help_manuals.h"

#include <QFileInfo>

#include "link/connection.h"

namespace {

// One recorder type with its two file names, both without folder and extension. An empty Older
// means the type has no second name.
struct TManualNames {
    TLoggerType Type;
    const char* Newer;
    const char* Older;
};

// The manuals of the types this application offers.
constexpr TManualNames ManualNames[] = {
    {TavikTarvoNr, "Tavik_Tarvo-T", "Tavik Tarvo-T"},
    {TavikQuelpNr, "Tavik_Quelp-T", "Tavik Quelp-T"},
    {TavikKestoNr, "Tavik_Kesto-T", "Tavik Kesto-T"},
    {TavikTarvoFNr, "Tavik_TarvoF-T", ""},
    {TavikZibboNr, "Tavik_Zibbo-T", "Tavik Zibbo-T"},
    {TavikQuelpHRTNr, "Tavik_Quelp-HRT", "Tavik Quelp-HRT"},
    {TavikQuelpRFNr, "Tavik_QuelpRF-T", "Tavik QuelpRF-T"},
    {TavikQuelpRfHrtNr, "Tavik_QuelpRF-HRT", "Tavik QuelpRF-HRT"},
    {TavikZibboRFnr, "Tavik_ZibboRF-T", "Tavik ZibboRF-T"},
    {TavikTarvoHRTnr, "Tavik_Tarvo-HRT", "Tavik Tarvo-HRT"},
    {TavikKestoHrtActivityNr, "Tavik_Kesto-HRT_ACT", "Tavik KestoHRT activity"},
    {TavikKestoHrtNr, "Tavik_Kesto-HRT", "Tavik Kesto-HRT"},
    {TavikKestoActivityNr, "Tavik_Kesto-ACT", "Tavik Kesto-ACT"},
    {TavikTarvoActNr, "Tavik_Tarvo-ACT", "Tavik Tarvo-ACT"},
    {TavikTarvoHrtActNr, "Tavik_Tarvo-HRT_ACT", "Tavik Tarvo-HRT ACT"},
    {TavikQuelpActNr, "Tavik_Quelp-ACT", "Tavik Quelp-ACT"},
    {TavikKestoHrtActG2Nr, "Tavik_Kesto-HRT_ACT_G2", "Tavik Kesto-HRT ACT G2"},
    {TavikKestoActG2Nr, "Tavik_Kesto-ACT_G2", "Tavik Kesto-ACT G2"},
    {TavikKestoAtHrtNr, "Tavik_KestoAT-HRT", "Tavik Kesto-HRT"},
};

// Searches from the top and returns the type's row, or null when it has none, which both name
// functions turn into an empty string. The pointer stays valid, as the table is static.
const TManualNames* NamesOf(TLoggerType type)
{
    for (const TManualNames& n : ManualNames)
        if (n.Type == type)
            return &n;
    return nullptr;
}

// Adds the separators itself, so "/opt/prog" and "VLTele.pdf" give "/opt/prog/Hlp/VLTele.pdf".
// Whether the file exists is left to the caller.
QString HlpFile(const QString& programFolder, const QString& name)
{
    return programFolder + QStringLiteral("/Hlp/") + name;
}

// The first of the pair whose file exists, else the second.
QString FirstExisting(const QString& programFolder, const char* first, const char* second)
{
    const QString path = HlpFile(programFolder, QString::fromLatin1(first));
    return QFileInfo::exists(path) ? path : HlpFile(programFolder, QString::fromLatin1(second));
}

}  // namespace

QString ManualNewerName(TLoggerType type)
{
    const TManualNames* n = NamesOf(type);
    return n ? QString::fromLatin1(n->Newer) : QString();
}

// Empty in two cases: the type has no row, or its row has no older name, as with TavikTarvoFNr.
QString ManualOlderName(TLoggerType type)
{
    const TManualNames* n = NamesOf(type);
    return n ? QString::fromLatin1(n->Older) : QString();
}

QString UserManualPath(const QString& programFolder, TApplicationType app, TLoggerType type, bool subTypeActive)
{
    // For TavikTarvoNr this tries Tavik_Tarvo-T.pdf and falls back to Tavik Tarvo-T.pdf. The
    // sub-type switch plays no part here.
    if (app == atOrbanel) {
        const QString newer = HlpFile(programFolder, ManualNewerName(type) + QStringLiteral(".pdf"));
        // The older name is opened untested: a missing one is reported.
        return QFileInfo::exists(newer) ? newer : HlpFile(programFolder, ManualOlderName(type) + QStringLiteral(".pdf"));
    }
    if (app == atGastrel) {
        // A missing Tarvo manual is replaced by the PDF named after the application, which is not
        // tested; a missing Fenno manual gives an empty path instead.
        if (type == TavikTarvoNr) {
            const QString path =
                HlpFile(programFolder, subTypeActive ? QStringLiteral("Tavik_Tarvo-T_PU.pdf") : QStringLiteral("Tavik_Tarvo-TD_PU.pdf"));
            return QFileInfo::exists(path) ? path : HlpFile(programFolder, ApplicationName(app) + QStringLiteral(".pdf"));
        }
        if (type == TavikFennoNr) {
            const QString path =
                HlpFile(programFolder, subTypeActive ? QStringLiteral("Tavik_Fenno-T_PU.pdf") : QStringLiteral("Tavik_Fenno-TD_PU.pdf"));
            return QFileInfo::exists(path) ? path : QString();
        }
        return {};
    }
    if (app == atMarivox && subTypeActive) {
        // The per-type tables of this application are not part of this program.
        const QString path = type == 5 ? HlpFile(programFolder, QStringLiteral("Tavik_CT.pdf"))
                                       : (type == TavikFennoNr ? HlpFile(programFolder, QStringLiteral("Tavik_Fenno-T.pdf"))
                                                               : QString());
        // A type with neither file leaves path empty, and QFileInfo::exists is false for an empty
        // name, so the result is empty then too.
        return QFileInfo::exists(path) ? path : QString();
    }
    return {};
}

// The order of the tests decides: type 5 gets the CTD pair only outside Orbanel and Gastrel, and
// the box test is reached only by types other than 5 and 8. The last pair catches the rest, so the
// result is never empty.
QString TroubleshootingPath(const QString& programFolder, TApplicationType app, TLoggerType type)
{
    if (app == atOrbanel)
        return FirstExisting(programFolder, "New_Orbanel_Tsh.pdf", "Orbanel_Tsh.pdf");
    if (app == atGastrel)
        return FirstExisting(programFolder, "New_GL_Tsh.pdf", "GL_Tsh.pdf");
    if (type == 5 || type == 8)
        return FirstExisting(programFolder, "New_CTD_Tsh.pdf", "CTD_Tsh.pdf");
    if (IsBoxConnected(type))
        return FirstExisting(programFolder, "New_Box_Tsh.pdf", "Box_Tsh.pdf");
    return FirstExisting(programFolder, "New_Cab_Tsh.pdf", "Cab_Tsh.pdf");
}

QString TelemetryManualPath(const QString& programFolder)
{
    return HlpFile(programFolder, QStringLiteral("VLTele.pdf"));
}

QString ReleaseNotesPath(const QString& programFolder, TApplicationType app)
{
    switch (app) {
    case atOrbanel: return HlpFile(programFolder, QStringLiteral("Ob_Notes.pdf"));
    case atMarivox: return HlpFile(programFolder, QStringLiteral("MV_Notes.pdf"));
    case atGastrel: return HlpFile(programFolder, QStringLiteral("GL_Notes.pdf"));
    // An application without notes of its own gets an empty path.
    default: return {};
    }
}
