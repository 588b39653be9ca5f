// gen_dump: writes a raw memory dump (.DAD) and the register images (.MID,
// .RID) of a chosen recorder for conversion tests and manual runs.
//
//   gen_dump --type 12 --version 15 --start "2026-03-01 12:00:00" --interval 60
//            --temps 1000,1010 --press 2000,2005 --out DIR --name 1B0001
//
// Options (command-line values override those of --spec):
//   --type N, --version V, --serial S, --seq N, --subtype I (0 none, 1 T, 2 P)
//   --start "yyyy-mm-dd hh:nn:ss" (first measurement), --delay SECONDS
//   --interval SECONDS[:COUNT] (repeat for rows 1..7), --sequence 1,2,1,...
//   --temps a,b,...  --press a,b,...  (raw bins; see RecordsFromBins)
//   --record P:t:p | TP:a:b | PP:a:b | W:w | "R:b b b" | H:t:rate:qi |
//            "E:s s s s ..." (ECG burst) | A:x:y:z (repeat; after the lists)
//   --filler V, --memory BYTES, --no-crc, --out DIR (default .), --name BASE
//   --spec FILE: INI spec
//     [Recorder] Type, Version, Serial, Sequence, SubType
//     [Start] Time, Delay
//     [Interval1]..[Interval7] Seconds, Count, Secondary, SecondaryPrimary,
//                              SecondaryCount, Selection, Burst, Control
//     [Sequence] Slots=1,2,...
//     [Calibration] Write, Temp=c0,c1,..., Press=..., PressTref=...,
//                   TempRange=max,min, PressRange=max,min,
//                   BlockNNN=c0,c1,... (coefficients at image address NNN)
//     [Dump] Filler, MemorySize, WriteCrc
//     [Records] Temps=..., Press=..., and/or any key = one record (file order)
//     [MID], [RID] address=value (registers set last)
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "gen_dump_lib.h"

using namespace gendump;

namespace {

long WholeNumber(const QString& text, const QString& option)
{
    bool ok = false;
    const long v = text.trimmed().toLong(&ok, 0);
    if (!ok)
        throw EGenDumpError(QStringLiteral("--%1: \"%2\" is not a whole number").arg(option, text));
    return v;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gen_dump"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a raw dump (.DAD) and register images (.MID, .RID)."));
    parser.addHelpOption();
    const auto opt = [&](const char* name, const char* help, const char* value = "value") {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(help), QString::fromLatin1(value));
        parser.addOption(o);
        return o;
    };
    const QCommandLineOption type = opt("type", "Recorder type number.", "N");
    const QCommandLineOption version = opt("version", "Firmware version.", "V");
    const QCommandLineOption serial = opt("serial", "Serial number.", "S");
    const QCommandLineOption seq = opt("seq", "Sequence number.", "N");
    const QCommandLineOption subtype = opt("subtype", "Sub-type index (0 none).", "I");
    const QCommandLineOption start = opt("start", "First measurement, yyyy-mm-dd hh:nn:ss.", "TIME");
    const QCommandLineOption delay = opt("delay", "Start delay in seconds (whole minutes).", "SECONDS");
    const QCommandLineOption interval = opt("interval", "Interval row SECONDS[:COUNT]; repeatable.", "ROW");
    const QCommandLineOption sequence = opt("sequence", "Interval sequence slots, comma-separated.", "LIST");
    const QCommandLineOption temps = opt("temps", "Temperature bins, comma-separated.", "LIST");
    const QCommandLineOption press = opt("press", "Pressure bins, comma-separated.", "LIST");
    const QCommandLineOption record = opt("record", "One record (P:t:p, TP:a:b, PP:a:b, W:w, R:b b .., H:t:rate:qi, E:s s s s .., A:x:y:z).", "REC");
    const QCommandLineOption filler = opt("filler", "Value of page fillers.", "V");
    const QCommandLineOption memory = opt("memory", "Memory size limit in bytes.", "BYTES");
    const QCommandLineOption outDir = opt("out", "Output folder.", "DIR");
    const QCommandLineOption name = opt("name", "Base name of the files.", "BASE");
    const QCommandLineOption specFile = opt("spec", "INI spec file.", "FILE");
    const QCommandLineOption noCrc(QStringLiteral("no-crc"), QStringLiteral("Leave the image CRC at 0."));
    parser.addOption(noCrc);
    parser.process(app);

    try {
        TGenDumpSpec spec;
        spec.Start = ParseStartTime(QStringLiteral("2026-03-01 12:00:00"));
        if (parser.isSet(specFile))
            ApplySpecIni(parser.value(specFile), spec);
        if (parser.isSet(type)) {
            const long t = WholeNumber(parser.value(type), QStringLiteral("type"));
            if (!IsLoggerTypeOrdinal(static_cast<int>(t)))
                throw EGenDumpError(QStringLiteral("Unknown recorder type %1").arg(t));
            spec.Type = static_cast<TLoggerType>(t);
        }
        if (parser.isSet(version))
            spec.Version = static_cast<uint8_t>(WholeNumber(parser.value(version), QStringLiteral("version")));
        if (parser.isSet(serial))
            spec.Serial = static_cast<uint16_t>(WholeNumber(parser.value(serial), QStringLiteral("serial")));
        if (parser.isSet(seq))
            spec.SequenceNumber = static_cast<uint16_t>(WholeNumber(parser.value(seq), QStringLiteral("seq")));
        if (parser.isSet(subtype))
            spec.SubTypeIndex = static_cast<uint8_t>(WholeNumber(parser.value(subtype), QStringLiteral("subtype")));
        if (parser.isSet(start))
            spec.Start = ParseStartTime(parser.value(start));
        if (parser.isSet(delay))
            spec.StartDelaySeconds = static_cast<uint32_t>(WholeNumber(parser.value(delay), QStringLiteral("delay")));
        if (parser.isSet(interval)) {
            spec.Intervals.clear();
            for (const QString& row : parser.values(interval)) {
                const QStringList parts = row.split(QLatin1Char(':'));
                TGenInterval iv;
                iv.Seconds = static_cast<uint32_t>(WholeNumber(parts[0], QStringLiteral("interval")));
                if (parts.size() > 1)
                    iv.Count = static_cast<uint16_t>(WholeNumber(parts[1], QStringLiteral("interval")));
                spec.Intervals.push_back(iv);
            }
        }
        if (parser.isSet(sequence)) {
            spec.Sequence.clear();
            for (double v : ParseNumberList(parser.value(sequence)))
                spec.Sequence.push_back(static_cast<uint8_t>(v));
        }
        if (parser.isSet(temps) || parser.isSet(press) || parser.isSet(record)) {
            spec.Records = RecordsFromBins(spec, ParseNumberList(parser.value(temps)),
                                           ParseNumberList(parser.value(press)));
            for (const QString& r : parser.values(record))
                spec.Records.push_back(ParseRecord(r));
        }
        if (parser.isSet(filler))
            spec.FillerValue = static_cast<uint8_t>(WholeNumber(parser.value(filler), QStringLiteral("filler")));
        if (parser.isSet(memory))
            spec.MemorySize = static_cast<int>(WholeNumber(parser.value(memory), QStringLiteral("memory")));
        if (parser.isSet(noCrc))
            spec.WriteCrc = false;

        const QString dir = parser.isSet(outDir) ? parser.value(outDir) : QStringLiteral(".");
        const QString base = parser.isSet(name) ? parser.value(name) : QStringLiteral("1DUMP");
        const TGenDumpResult result = GenerateDump(spec, dir, base);
        out << result.DadPath << '\n' << result.MidPath << '\n' << result.RidPath << '\n'
            << "bytes " << result.ByteCount << ", fillers " << result.FillerCount << ", frames "
            << result.FrameCount << '\n';
        return 0;
    } catch (const EGenDumpError& e) {
        err << "gen_dump: " << e.Message() << '\n';
        return 1;
    }
}
