/*
 * Patches fitted coefficients into copies of the recorders' backup files. The list's extension
 * gives the channel letter, which together with the recorder type fixes one byte offset for the
 * whole run. Each entry's coefficient file is then laid over that place in an image of its backup,
 * and the image is written to the new folder. Entries fail singly and are collected for the result
 * list, which is written last.
 */
#include "aftertest/new_rbd_files.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "aftertest/calibration_files.h"
#include "foundation/current_logger.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"

int NewRbdTargetOffset(QChar ALetter, int ATypeNr)
{
    const TRec& rec = LoggerTypeTable[static_cast<size_t>(ATypeNr)];
    int address = 0;
    if (ALetter == QLatin1Char('S'))
        address = 530;
    else if (ALetter == QLatin1Char('P'))
        address = rec.PCA;
    else if (ALetter == QLatin1Char('H'))
        address = rec.TCA;
    else
        throw std::runtime_error("Unsupported");
    // Addresses count from 1, so 530 becomes offset 529, and a value below 1 cannot point into the
    // file.
    if (address < 1)  // the type keeps no such block: there is nothing to replace
        throw EConvertError(QStringLiteral("Recorder type %1 has no %2 coefficient block in its backup file")
                                .arg(QString::fromLatin1(rec.Name), QString(ALetter)));
    return address - 1;
}

TNewRbdResult CreateNewRbdFiles(const QString& AListFile, const TCurrentLogger& ALogger)
{
    const QFileInfo list(AListFile);
    const QString folder = list.absolutePath();
    const QString target = folder + QStringLiteral("/RBD_New");
    if (!QDir().mkpath(target))
        throw EFileError(QStringLiteral("Cannot create the folder ") + target);
    const QString suffix = list.suffix();
    const QChar letter = suffix.isEmpty() ? QChar() : suffix[0].toUpper();
    // Determined before the list is read, so an unsupported channel or a type without the block
    // ends the run before any copy is written.
    const int offset = NewRbdTargetOffset(letter, static_cast<int>(ALogger.TypeNr()));
    const QString serialLetters = QString::fromLatin1(LoggerTypeTable[static_cast<size_t>(ALogger.TypeNr())].Letter);

    TCalibrations entries;
    ReadCalibrationList(AListFile, entries);

    QStringList done, failed;
    for (const TCalibration& entry : entries) {
        const QString name = serialLetters + QString::number(entry.SerialNr()) + QStringLiteral(".RBD");
        // The try block sits inside the loop so that a missing or short file costs only its own
        // entry.
        try {
            CheckItemNr(AListFile, entry.ItemNr);
            const QString ckFile = folder + QLatin1Char('/') + entry.ItemNr + QLatin1Char('.') + letter + QStringLiteral("CK");
            // The block as the fit wrote it (a short file padded with zeros).
            QByteArray block(ExtendedHCSize, '\0');
            ReadFileToBuffer(ckFile, block.data(), ExtendedHCSize);
            const QString source = folder + QStringLiteral("/RBD/") + name;
            QByteArray image = ReadFileToBytes(source);
            // Checked before replacing, because the block has to lie wholly inside the image:
            // offset 529 with a block of 120 bytes needs at least 649.
            if (image.size() < offset + ExtendedHCSize)
                throw EConvertError(QStringLiteral("%1 has %2 bytes; the coefficients at byte %3 need %4")
                                        .arg(source)
                                        .arg(image.size())
                                        .arg(offset)
                                        .arg(offset + ExtendedHCSize));
            // As many bytes go in as come out, so the file keeps its length and everything behind
            // the block its position.
            image.replace(offset, ExtendedHCSize, block);
            WriteBufferToFile(target + QLatin1Char('/') + name, image);
            done << QString(letter) + QString::number(entry.SerialNr()) + QStringLiteral(".RBD");
        } catch (const EFileError& e) {
            failed << QStringLiteral("Failed ") + name + QStringLiteral(": ") + e.Message();
        } catch (const EConvertError& e) {
            failed << QStringLiteral("Failed ") + name + QStringLiteral(": ") + e.Message();
        }
    }

    // The list's own extension stays in the name, so "A.SSM" gives "A.SSM.txt" and the lists of
    // different channels do not share a result file.
    const QString result = list.absoluteFilePath() + QStringLiteral(".txt");
    QStringList lines;
    lines << result << QString() << done;
    if (!failed.isEmpty())
        lines << QString() << failed;
    WriteTextFileLines(result, lines);
    return {result, failed};
}
