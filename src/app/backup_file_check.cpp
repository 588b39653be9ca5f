/*
 * Checks a picked backup file in two stages and supplies the texts of the dialogs around them.
 * CheckBackupFileName judges the name alone, before any content is needed; CheckBackupImage then
 * compares the loaded bytes with the expected size and with the serial number in the name. Both
 * return a message that is empty when the file passes, so the caller tests for that before it goes
 * on to RestoreBackupQuestion. Nothing here reads the file or writes to the recorder.
 */
#include "app/backup_file_check.h"

#include <QFileInfo>

#include "foundation/message_box.h"
#include "foundation/register_image.h"

namespace {

QString Letters(TLoggerType AType)
{
    return QString::fromLatin1(LoggerTypeTable[AType].Letter);
}

// The serial number after the name's letters; -1 when it is not a number.
int SerialOfName(const QString& AName)
{
    // Skips the leading letters and needs the whole remainder to be a number: "T1234" gives 1234,
    // while "T1234-old" and a bare "T" give -1.
    int i = 0;
    while (i < AName.size() && AName.at(i).isLetter())
        ++i;
    bool ok = false;
    const int n = AName.mid(i).toInt(&ok);
    return ok ? n : -1;
}

}  // namespace

QString BackupDialogTitle(TLoggerType AType)
{
    return AType == PelluneRoderNr ? QStringLiteral("Select a recorder *.RBD/RBN file")
                                   : QStringLiteral("Select a recorder *.RBD file");
}

QString BackupDialogFilter(TLoggerType AType)
{
    // The pattern *.rb* lets through more than RBD and RBN, so the extension is still tested in
    // CheckBackupFileName.
    return AType == PelluneRoderNr ? QStringLiteral("Backup files T*.rb* (T*.rb*)")
                                   : QStringLiteral("Recorder Backup Data file(*.rbd)");
}

TWorkflowMessage CheckBackupFileName(const QString& AFileName, TLoggerType AType)
{
    const QFileInfo info(AFileName);
    // Upper case makes the tests below independent of how the file name is typed.
    const QString name = info.fileName().toUpper();
    if (!name.contains(Letters(AType)) && !(AType == TavikQuelpHRTNr && name.contains(QLatin1Char('V'))))
        return {QStringLiteral("RBD File Error"),
                QStringLiteral("The selected file is not the right recorder type!\rPlease try again"),
                MB_OK | MB_ICONERROR};
    const QString ext = info.suffix().toUpper();
    if (ext != QLatin1String("RBD") && !(AType == PelluneRoderNr && ext == QLatin1String("RBN")))
        return {QStringLiteral("RBD file error"), QStringLiteral("The selected file has wrong extention!\rPlease try again"),
                MB_OK | MB_ICONERROR};
    return {};
}

TWorkflowMessage CheckBackupImage(const QString& AFileName, const TRegisterImage& AImage, int AImageSize,
                                  int ABytesRead)
{
    // A backup is written whole into the recorder: a short or long file
    // would put stray bytes into its registers.
    if (ABytesRead != AImageSize)
        return {QStringLiteral("RBD file error"),
                QStringLiteral("Unable to load file\r%1 holds %2 bytes; a backup of this recorder type holds %3 bytes.")
                    .arg(AFileName)
                    .arg(ABytesRead)
                    .arg(AImageSize),
                MB_OK | MB_ICONERROR};
    // Reached only with a complete image. A name that yields no number, such as a renamed copy,
    // skips the serial comparison, so such a file is accepted on its size alone.
    const int named = SerialOfName(QFileInfo(AFileName).completeBaseName());
    const int held = AImage.Size() >= 5 ? AImage.Word(4) : -1;
    if (named >= 0 && held != named)
        return {QStringLiteral("RBD file error"),
                QStringLiteral("Unable to load file\r%1 holds the backup of recorder serial number %2, not %3.")
                    .arg(AFileName)
                    .arg(held)
                    .arg(named),
                MB_OK | MB_ICONERROR};
    return {};
}

TWorkflowMessage RestoreBackupQuestion(const QString& AFileName)
{
    return {QStringLiteral("RBD File Loaded"),
            QStringLiteral("Ready to restore backup file to recorder?\r\rRecorder name: ") +
                QFileInfo(AFileName).fileName().toUpper(),
            MB_OKCANCEL | MB_ICONQUESTION};
}
