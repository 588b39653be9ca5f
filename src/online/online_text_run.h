#pragma once
#include <QFile>
#include <QString>
#include <QStringList>

// The simple online windows' run without the window: the ".ONL" file in the
// numbered-key header format, one reading per step (temperature, or
// temperature and light) as a file line and the window's lines, and the
// count of readings and of faults.
class TOnlineTextRun {
public:
    // ALight: the light tag's run (temperature and light).
    explicit TOnlineTextRun(bool ALight) : FLight(ALight) {}

    // Renames the previous runs' ".ONL" files, creates the file beside
    // ADataFileName and writes its header. False, with AError naming the
    // file, when it cannot be created.
    bool Start(const QString& ADataFileName, QString& AError);
    // One reading; AWindowLines gets the lines for the window (a unit
    // change, the reading, or the fault line). False when it failed. A
    // reading the file refused is not listed: FileError() then says so and
    // the run must stop.
    bool Step(QStringList& AWindowLines);
    void Finish();

    bool LastOk() const { return FLastOk; }
    int Count() const { return FCount; }
    int Faults() const { return FFaults; }
    QString FilePath() const { return FFile.fileName(); }
    // Why the file took no more lines, naming it; empty while it takes them.
    QString FileError() const { return FFileError; }

    // The caption of the temperature label: "Temperature(°C)", "Temp(°F)" ...
    QString TemperatureCaption() const;
    QString LightCaption() const;

private:
    bool Read(double& AT, double& AL, uint16_t& ARawT, uint16_t& ARawL);
    bool Write(const QString& AText);

    bool FLight;
    QFile FFile;
    QString FFileError;
    int FCount = 0;
    int FFaults = 0;
    bool FLastOk = false;
    bool FFahrenheit = false;  // the unit of the previous reading
    bool FFreeze = false;
};

// The header of the ".ONL" file of a run (the key lines, CR LF each).
QString OnlineTextHeader(bool ALight);
