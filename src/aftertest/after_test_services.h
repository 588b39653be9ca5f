#pragma once
#include <QString>
#include <QStringList>
#include <memory>

// The small services the after-test evaluators are built from; the setup
// dialogs create them and hand them in.

class IReadFile {
public:
    virtual ~IReadFile() = default;
    // The lines of a text file, in order. Throws EFileError naming the file.
    virtual QStringList ReadFile(const QString& aFile) = 0;
};

class IRemoveHeaderData {
public:
    virtual ~IRemoveHeaderData() = default;
    // The lines from the first one that begins with "1" (the first data row)
    // on; none when no line does.
    virtual QStringList RemoveHeaderData(const QStringList& aData) = 0;
};

class ISearchFolder {
public:
    virtual ~ISearchFolder() = default;
    // aFolder + "/" + name of every file whose extension is aExtension (any
    // letter case), by name. The process's working folder is left alone.
    virtual QStringList GetFiles(const QString& aFolder, const QString& aExtension) = 0;
};

class TReadFile : public IReadFile {
public:
    QStringList ReadFile(const QString& aFile) override;
};

class TRemoveHeaderData : public IRemoveHeaderData {
public:
    QStringList RemoveHeaderData(const QStringList& aData) override;
};

class TSearchFolder : public ISearchFolder {
public:
    QStringList GetFiles(const QString& aFolder, const QString& aExtension) override;
};

class TStringIndex {
public:
    // Index of the first case equal to aString ignoring case; -1 when none.
    int GetIndex(const QString& aString, const QStringList& aCases) const;
};

class TGetPadding {
public:
    // aValue with blanks appended up to aWidth characters (never cut).
    QString GetPadding(const QString& aValue, int aWidth) const;
};
