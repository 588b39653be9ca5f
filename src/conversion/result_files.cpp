#include "conversion/result_files.h"

#include <QFile>
#include <QFileInfo>

#include "conversion/conversion_text_file.h"
#include "conversion/result_run.h"
#include "data/data_set.h"
#include "foundation/part_file_write.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"

namespace {

// Makes ATarget's temporary with AWrite and puts it in place through the
// current run; the temporary is named to the run before it is made, and
// removed when it could not be made whole.
template <typename TWrite>
void ThroughRunTemporary(const QString& ATarget, TWrite AWrite)
{
    const QString temporary = TConversionTextFile::TemporaryPathOf(ATarget);
    NoteResultTemporary(temporary);
    try {
        AWrite(temporary);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    PutResultInPlace(temporary, ATarget);
}

}  // namespace

void WriteResultBytes(const QString& ATarget, const QByteArray& ABytes)
{
    if (!TResultRun::Open()) {
        WriteFileAtomically(ATarget, ABytes);
        return;
    }
    ThroughRunTemporary(ATarget, [&](const QString& ATemporary) {
        QFile file(ATemporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !WriteWhole(file, ABytes) ||
            !file.flush())
            throw EFileError(QStringLiteral("Cannot write file '%1'. %2").arg(ATemporary, file.errorString()));
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw EFileError(QStringLiteral("Cannot write file '%1'. %2").arg(ATemporary, file.errorString()));
    });
}

bool CopyResultFile(const QString& ASource, const QString& ATarget)
{
    if (!TResultRun::Open())
        return CopyFileForceDir(ASource, ATarget);
    if (!QFileInfo(ASource).isFile())
        return false;
    ThroughRunTemporary(ATarget, [&](const QString& ATemporary) {
        if (!CopyFileContents(ASource, ATemporary))
            throw EFileError(QStringLiteral("Cannot open file '%1'.").arg(ASource));
    });
    return true;
}

void WriteResultDataSet(TData& AData, const QString& AFieldSeparator, const TFormatSettings& AFormat)
{
    // Rows appended to a file are no replacement of it.
    if (!TResultRun::Open() || DataAppendMode()) {
        AData.WriteToFile(AFieldSeparator, AFormat);
        return;
    }
    ThroughRunTemporary(AData.FullPath(), [&](const QString& ATemporary) {
        AData.WriteToStagingFile(AFieldSeparator, AFormat, ATemporary);
    });
}
