/*
 * Replays recorded heart samples through the connected recorder and writes the heart rate and
 * quality it computes for each record to a .CQI file. RunHeartRateTest drives this: the source is
 * parsed completely, cut into records of equal size, and each record is packed, sent, calculated
 * and written out before the next one starts. Payloads and replies share DataBuffer(), with data
 * from index 1, so a reply has to be decoded before another command goes out.
 * RequestContinuousHeartData is a separate exchange over the same link and buffer.
 */
#include "online/heart_rate_test.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "foundation/format_helpers.h"
#include "foundation/message_box.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/veltara_utils.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/delay.h"
#include "link/link_owner.h"
#include "online/acoustic_controllers.h"

bool ReadHatSamples(const QString& APath, std::vector<THatSample>& ASamples, QString& AError)
{
    // Samples are added as lines are read, so after a failure the list holds those before the bad
    // line; callers must go by the result.
    ASamples.clear();
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) {
        AError = QStringLiteral("Cannot open ") + APath;
        return false;
    }
    // Header lines count too, so the number in an error is the line's position in the file.
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('#'))
            continue;
        // An empty line is accepted only as the last one. Elsewhere it falls through and is
        // refused, because it has no row number.
        if (line.isEmpty() && file.atEnd())
            break;
        // "12", tab, "0.5", tab, "731" gives row 12 and sample 731. A further field such as tab,
        // "4" stays in the sample text, which is then not a number and fails the line.
        const QList<QByteArray> fields = line.split('\t');
        bool rowOk = false, valueOk = false;
        THatSample s;
        s.Row = fields.value(0).trimmed().toInt(&rowOk);
        // The sample is the text after the second tab.
        s.Value = fields.size() >= 3 ? line.mid(line.indexOf('\t', line.indexOf('\t') + 1) + 1).trimmed().toInt(&valueOk)
                                     : 0;
        // A line with fewer than three fields leaves valueOk false, so it is refused here although
        // its sample was set to 0.
        if (!rowOk || !valueOk || s.Value < 0 || s.Value >= HeartSampleLimit) {
            AError = QStringLiteral("%1, line %2: \"%3\" is not a sample row with a sample of 0 to 1023")
                         .arg(APath)
                         .arg(lineNumber)
                         .arg(DecodeWindows1252(line));
            return false;
        }
        ASamples.push_back(s);
    }
    return true;
}

std::vector<THeartRecord> HeartRecords(const std::vector<THatSample>& ASamples)
{
    std::vector<THeartRecord> records;
    // Kept across records, not reset for each. With 602 samples the second record reads samples
    // 601 and 602 into the first two positions, while the other two still hold samples 599 and
    // 600; these four values then repeat to the end of the record. Without samples there are no
    // records.
    std::array<int, 4> last{};
    size_t next = 0;
    int row = 0;
    while (next < ASamples.size()) {
        THeartRecord r;
        for (int i = 0; i < HeartRecordSamples; ++i) {
            const int position = i % 4;
            if (next < ASamples.size()) {
                last[static_cast<size_t>(position)] = ASamples[next].Value;
                row = ASamples[next].Row;
                ++next;
            }
            r.Samples[static_cast<size_t>(i)] = last[static_cast<size_t>(position)];
        }
        r.Row = row;
        records.push_back(r);
    }
    return records;
}

QByteArray PackHeartRecord(const std::array<int, HeartRecordSamples>& ASamples)
{
    QByteArray out;
    out.reserve(HeartRecordBytes);
    for (size_t g = 0; g < HeartRecordSamples / 4; ++g) {
        const int s1 = ASamples[4 * g], s2 = ASamples[4 * g + 1], s3 = ASamples[4 * g + 2], s4 = ASamples[4 * g + 3];
        // For 731, 5, 256 and 1023 the low bytes go out as FF 00 05 DB. The high bits are 2, 0, 1
        // and 3, which give 2 + 0 + 16 + 192 = D2 as the fifth byte.
        out.append(static_cast<char>(s4 & 0xFF));
        out.append(static_cast<char>(s3 & 0xFF));
        out.append(static_cast<char>(s2 & 0xFF));
        out.append(static_cast<char>(s1 & 0xFF));
        out.append(static_cast<char>(((s1 >> 8) | ((s2 >> 8) << 2) | ((s3 >> 8) << 4) | ((s4 >> 8) << 6)) & 0xFF));
    }
    return out;
}

void DecodeHeartRate(uint8_t AByte1, uint8_t AByte2, int& AHeartRate, int& AQuality)
{
    // The lowest two bits of the second byte extend the rate: bytes 44 and 201 give 1 * 256 + 44 =
    // 300 and a quality of 201 >> 2 = 50.
    AHeartRate = (AByte2 & 3) * 256 + AByte1;
    AQuality = AByte2 >> 2;
}

QString CqiHeader(QChar ASeparator)
{
    return QStringLiteral("Rnr") + ASeparator + QStringLiteral("HR") + ASeparator + QStringLiteral("QI") +
           QStringLiteral("\r\n") + QString(33, QLatin1Char('-')) + QStringLiteral("\r\n");
}

QString CqiLine(int ARow, int AHeartRate, int AQuality, QChar ASeparator)
{
    return IntToStrWidth(5, ARow) + ASeparator + IntToStrWidth(4, AHeartRate) + ASeparator +
           IntToStrWidth(4, AQuality) + QStringLiteral("\r\n");
}

bool RunHeartRateTest(const QString& AHatFile, const THeartRateTestSeams& ASeams)
{
    // The log window lets the main window work between lines: the link is
    // the test's until it ends, however it ends.
    const TLinkHold linkHold(TLinkJob::HeartRateTest);
    auto log = [&](const QString& ALine) {
        if (ASeams.Log)
            ASeams.Log(ALine);
    };
    log(QStringLiteral("Opening HAT file"));
    if (!QFileInfo(AHatFile).isFile()) {
        log(QStringLiteral("- Error: HAT file not found --"));
        return false;
    }
    std::vector<THatSample> samples;
    QString error;
    if (!ReadHatSamples(AHatFile, samples, error)) {
        log(QStringLiteral("- Error Opening HAT file --"));
        log(error);
        return false;
    }

    // The old result file is removed only now, after the whole source has been read and accepted,
    // so a bad .HAT leaves an earlier .CQI in place.
    log(QStringLiteral("Creating CQI file"));
    const QString cqiPath = ChangeFileExt(AHatFile, QStringLiteral(".CQI"));
    QFile cqi(cqiPath);
    // Unbuffered: each line is on the disk, or known refused, at once.
    if ((cqi.exists() && !cqi.remove()) || !cqi.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        log(QStringLiteral("- Error Creating CQI file --"));
        return false;
    }
    // A result the file does not take ends the run: the lines before stay.
    const auto written = [&](const QString& AText) {
        const QByteArray bytes = EncodeWindows1252(AText);
        // A short write counts as a failure just like an error result.
        if (cqi.write(bytes) == bytes.size())
            return true;
        log(QStringLiteral("- Error Writing CQI file --"));
        ThreadSafeMessageBox(QStringLiteral("IO Error"),
                             AcousticFileErrorText(cqiPath, cqi.errorString(), QStringLiteral("The test is stopped")),
                             MB_OK | MB_ICONERROR);
        return false;
    };
    const QChar sep = FieldSeparatorChar();
    if (!written(CqiHeader(sep)))
        return false;

    bool ok = true;
    for (const THeartRecord& record : HeartRecords(samples)) {
        // Asked only here, so a request does not cut a record short. Leaving this way keeps ok
        // true.
        if (ASeams.ExitRequested && ASeams.ExitRequested()) {
            log(QStringLiteral("- Exiting !!!! --"));
            break;
        }
        const QString R = IntToStrWidth(5, record.Row);
        log(QStringLiteral("Record ") + R + QStringLiteral(" -> Tavik"));
        const QByteArray bytes = PackHeartRecord(record.Samples);
        // The payload takes indexes 1 to 750, so the buffer needs 751 entries; index 0 is left
        // alone.
        std::vector<uint8_t>& buffer = DataBuffer();
        if (buffer.size() <= static_cast<size_t>(HeartRecordBytes))
            buffer.resize(HeartRecordBytes + 1);
        for (int i = 0; i < HeartRecordBytes; ++i)
            buffer[static_cast<size_t>(i + 1)] = static_cast<uint8_t>(bytes[i]);
        if (!SendCommandWriteAcked(21, HeartRecordBytes, 1)) {
            log(QStringLiteral("- Error Writing record ") + R + QStringLiteral(" to Tavik"));
            ok = false;
            break;
        }
        log(QStringLiteral("OK"));

        log(QStringLiteral("Test connection"));
        GlobalDelay().Delay(1000);
        // A failed connection test gets one more try and is then only logged. The same goes for PC
        // mode below; the calculation command decides whether the run goes on.
        bool present = SendCommandReadReply(0, 1);
        if (!present) {
            log(QStringLiteral("Test connection again"));
            GlobalDelay().Delay(1000);
            present = SendCommandReadReply(0, 1);
        }
        log(present ? QStringLiteral("OK") : QStringLiteral("Fault"));

        GlobalDelay().Delay(100);
        log(QStringLiteral("Set PC mode"));
        const bool pcMode = SendCommandReadReply(12, 1, 10, true);
        GlobalDelay().Delay(500);
        log(pcMode ? QStringLiteral("OK") : QStringLiteral("Fault"));

        log(QStringLiteral("Tavik Calculating HR(") + R + QStringLiteral(")"));
        if (!SendCommandReadReply(40, 2, 4000, true)) {
            log(QStringLiteral("- Error calculating record ") + R);
            ok = false;
            break;
        }
        // Decoded at once, while the buffer still holds this reply.
        int hr = 0, qi = 0;
        DecodeHeartRate(DataBuffer()[1], DataBuffer()[2], hr, qi);
        // The line goes to the file before the result is logged, so a logged result is one the
        // file took.
        if (!written(CqiLine(record.Row, hr, qi, sep))) {
            ok = false;
            break;
        }
        log(QStringLiteral("HR= ") + IntToStrWidth(4, hr) + QStringLiteral(" QI= ") + IntToStrWidth(4, qi));
        log(QString());
    }
    cqi.close();
    return ok;
}

std::optional<int> RequestContinuousHeartData(int AWaitMs)
{
    DataBuffer()[1] = 0;
    // Command 43 is sent only when command 41 was acknowledged.
    if (!SendCommandWriteAcked(41, 1, 1) || !SendCommandReadReply(43, 0))
        return std::nullopt;
    Form2().ComportWriteStr(QByteArray(1, '\x16'));
    GlobalDelay().Delay(AWaitMs, true);
    QByteArray count;
    Form2().ComportReadStr(count, 3);
    // Low byte first; bytes that did not come count as zero.
    int bytes = 0;
    // Starting from the last byte, 10 27 00 (hex) gives 0, then 27, then 2710, which is 10000. No
    // bytes give 0, which is distinct from the empty result of a failed command.
    for (qsizetype k = count.size() - 1; k >= 0; --k)
        bytes = (bytes << 8) | static_cast<uint8_t>(count[k]);
    return bytes;
}
