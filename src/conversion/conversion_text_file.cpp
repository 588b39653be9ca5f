#include "conversion/conversion_text_file.h"

#include <filesystem>
#include <system_error>

#include "foundation/text_codec.h"

TConversionTextFile::~TConversionTextFile()
{
    if (FPending) {
        try {
            Discard();
        } catch (...) {
        }
    }
}

QString TConversionTextFile::TemporaryPathOf(const QString& ATargetPath)
{
    return ATargetPath + QStringLiteral(".part");
}

bool TConversionTextFile::Create(const QString& ATargetPath)
{
    if (FPending)
        Discard();
    FTarget = ATargetPath;
    FFile = std::make_unique<QFile>(TemporaryPathOf(ATargetPath));
    if (!FFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FFile.reset();
        return false;
    }
    FPending = true;
    return true;
}

void TConversionTextFile::Write(const QString& AText)
{
    if (!IsOpen())
        throw EFileError(QStringLiteral("File not open for writing: %1").arg(FTarget));
    const QByteArray bytes = EncodeWindows1252(AText);
    if (FFile->write(bytes) != bytes.size())
        throw EFileError(QStringLiteral("Cannot write %1: %2").arg(FTarget, FFile->errorString()));
}

void TConversionTextFile::WriteLatin1(const char* AData, qsizetype ASize)
{
    for (qsizetype i = 0; i < ASize; ++i) {
        // Only 0x80..0x9F differ between Latin-1 and Windows-1252.
        if ((static_cast<unsigned char>(AData[i]) & 0xE0) == 0x80) {
            Write(QString::fromLatin1(AData, ASize));
            return;
        }
    }
    if (!IsOpen())
        throw EFileError(QStringLiteral("File not open for writing: %1").arg(FTarget));
    if (FFile->write(AData, ASize) != ASize)
        throw EFileError(QStringLiteral("Cannot write %1: %2").arg(FTarget, FFile->errorString()));
}

void TConversionTextFile::WriteBytes(const QByteArray& ABytes)
{
    if (!IsOpen())
        throw EFileError(QStringLiteral("File not open for writing: %1").arg(FTarget));
    if (FFile->write(ABytes) != ABytes.size())
        throw EFileError(QStringLiteral("Cannot write %1: %2").arg(FTarget, FFile->errorString()));
}

void TConversionTextFile::WriteLn(const QString& AText)
{
    Write(AText + QStringLiteral("\r\n"));
}

void TConversionTextFile::Close()
{
    if (!IsOpen())
        return;
    const bool flushed = FFile->flush();
    const QString error = FFile->errorString();
    FFile->close();
    if (!flushed)
        throw EFileError(QStringLiteral("Cannot write %1: %2").arg(FTarget, error));
}

void TConversionTextFile::Commit()
{
    if (!FPending)
        return;
    Close();
    ReplaceFile(TemporaryPathOf(FTarget), FTarget);
    FPending = false;
    FFile.reset();
}

void TConversionTextFile::Discard()
{
    if (FFile && FFile->isOpen())
        FFile->close();
    if (FPending)
        QFile::remove(TemporaryPathOf(FTarget));
    FPending = false;
    FFile.reset();
}

void ReplaceFile(const QString& ASource, const QString& ATarget)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(ASource.toStdU16String()),
                            std::filesystem::path(ATarget.toStdU16String()), error);
    if (error)
        throw EFileError(QStringLiteral("Cannot replace %1 by %2: %3")
                             .arg(ATarget, ASource, QString::fromStdString(error.message())));
}
