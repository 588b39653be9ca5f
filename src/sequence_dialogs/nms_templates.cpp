/*
 * Moves the template set between memory and an INI file in the NMS folder, and keeps the count and
 * index of the template list. ReadNmsTemplate and TryWriteNmsTemplate handle the file and its
 * errors, while readTemplate and writeTemplate translate between keys and fields. Both ask
 * blocks() which key groups the current recorder uses, so the same file can be read differently
 * for another recorder. SaveSequenceAsTemplate joins the write and the list entry into one step.
 */
#include "sequence_dialogs/nms_templates.h"

#include <QDir>
#include <QFileInfo>

#include "conversion/conversion_clock.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/feature.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/sequence_settings.h"
#include "foundation/text_codec.h"
#include "foundation/type_sets.h"
#include "programming/sequence_record.h"
#include "sequence_dialogs/nms_template_set.h"
#include "sequence_dialogs/sequence_rules.h"

namespace {
struct TTemplateListState {
    TNmsTemplateListAccess Access;
    int Count = 0;
    int Index = 0;
};
TTemplateListState& listState()
{
    static TTemplateListState s;
    return s;
}
// The access is installed once by the main window; a reset keeps it.
const GlobalsRegistrar templateListReset("sequence_dialogs", [] {
    listState().Count = 0;
    listState().Index = 0;
});

const QString sGen = QStringLiteral("Gen");
const QString sStart = QStringLiteral("Start");
const QString sI = QStringLiteral("I");
const QString sI1 = QStringLiteral("I1");
const QString sI2 = QStringLiteral("I2");
const QString sMI = QStringLiteral("MI");

// Builds a numbered key: key("Dh", 3) gives "Dh3". The numbers in the file start at 1, the array
// elements at 0.
QString key(const char* AWord, int AIndex) { return QLatin1String(AWord) + QString::number(AIndex); }

// Limits the value before the cast, which would otherwise wrap: 70000 becomes 65535 instead of
// 4464, and -1 becomes 0.
uint16_t readWord(const TIniStore& AIni, const QString& ASection, const QString& AKey, int ADefault)
{
    return static_cast<uint16_t>(std::clamp(AIni.ReadInteger(ASection, AKey, ADefault), 0, 65535));
}

// Which blocks of the file the current recorder reads and writes.
struct TTemplateBlocks {
    bool TwoIntervals = false;
    bool ReadRows = false;
    bool WriteRows = false;
    bool Continuous = false;
    bool Gps = false;
};

// Worked out anew on each call, because the result depends on the recorder that is current at that
// moment.
TTemplateBlocks blocks()
{
    const TCurrentLogger& l = CurrentLogger();
    const TLoggerType t = l.TypeNr();
    TTemplateBlocks b;
    b.TwoIntervals = IsTwoIntervalType(t);
    b.WriteRows = IsMultiIntervalType(t);
    // Reading is wider than writing: a recorder with new enough firmware reads the rows even when
    // it is not a multi-interval type, but then writeTemplate leaves them out.
    b.ReadRows = b.WriteRows || FirmwareAtLeast(SettingsByteMinVersion, l);
    b.Continuous = FeatureClass<TFeatureContinuous>().Supported(l);
    b.Gps = t == TavikGPSNr;
    return b;
}

// Each key has a fallback, so an empty store gives a complete default for the groups that are
// read. A group that blocks() leaves out is not touched and keeps what the template set held
// before.
void readTemplate(const TIniStore& ini, TDateTime& AStartDateTime)
{
    const TCurrentLogger& l = CurrentLogger();
    const int type = l.TypeNr();
    const TTemplateBlocks b = blocks();

    TemplateDescription() = ini.ReadString(sGen, QStringLiteral("Desc"), QStringLiteral("Default"));
    TemplateRecorderTypeName() = ini.ReadString(sGen, QStringLiteral("PT"), TypeName(l.TypeNr()));
    // The file holds the type ordinal plus 1. The fallback is raised by 1 as well, so a missing
    // key ends up as the current recorder's type.
    TemplateRecorderType() = ini.ReadInteger(sGen, QStringLiteral("PTNr"), type + 1) - 1;
    TemplateMultiInterval() = readWord(ini, sGen, QStringLiteral("IM"), MultipleIntervals() ? 1 : 0);

    const int date = ini.ReadInteger(sStart, QStringLiteral("SDate"), static_cast<int>(std::trunc(Date())));
    // The limits keep an edited file from passing EncodeTime an impossible time. With no start
    // keys at all the result is today at 23:50.
    const int hour = std::clamp(ini.ReadInteger(sStart, QStringLiteral("SHour"), 23), 0, 23);
    const int minute = std::clamp(ini.ReadInteger(sStart, QStringLiteral("SMin"), 50), 0, 59);
    // A TDateTime counts days, with the time as the fraction: 23:50 adds 1430/1440, about 0.993,
    // to the whole date.
    AStartDateTime = date + EncodeTime(hour, minute, 0, 0);

    TTemplateInterval& i = TemplateInterval();
    i.h = readWord(ini, sI, QStringLiteral("h"), 0);
    i.m = readWord(ini, sI, QStringLiteral("m"), 2);
    i.s = readWord(ini, sI, QStringLiteral("s"), 0);
    i.Primary = readWord(ini, sI, QStringLiteral("Primary"), 0);
    i.Secondary = readWord(ini, sI, QStringLiteral("Secondary"), 0);

    if (b.TwoIntervals) {
        TTemplateTwoIntervals& two = TemplateTwoIntervals();
        two.h1 = readWord(ini, sI1, QStringLiteral("h1"), 0);
        // Missing keys here give 1 minute and MaxIntervalCount, not the 2 minutes and 60 that
        // TTemplateTwoIntervals starts with.
        two.m1 = readWord(ini, sI1, QStringLiteral("m1"), 1);
        two.s1 = readWord(ini, sI1, QStringLiteral("s1"), 0);
        two.n1 = readWord(ini, sI1, QStringLiteral("n1"), MaxIntervalCount);
        two.h2 = readWord(ini, sI2, QStringLiteral("h2"), 0);
        two.m2 = readWord(ini, sI2, QStringLiteral("m2"), 1);
        two.s2 = readWord(ini, sI2, QStringLiteral("s2"), 0);
        two.n2 = readWord(ini, sI2, QStringLiteral("n2"), MaxIntervalCount);
    }
    if (b.ReadRows) {
        TMeasITs& rows = TemplateMeasurementIntervals();
        for (int k = 1; k <= 7; ++k) {
            TMeasIT& r = rows[k - 1];
            r.H = readWord(ini, sMI, key("Dh", k), 0);
            r.M = readWord(ini, sMI, key("Dm", k), 2);
            r.S = readWord(ini, sMI, key("Ds", k), 0);
            r.N = readWord(ini, sMI, key("Dn", k), 60);
            r.G = readWord(ini, sMI, key("Dg", k), 0);
            TemplatePrimary()[k - 1] = readWord(ini, sMI, key("Prim", k), 0);
            r.Settings.SaveBuff = ini.ReadBool(sMI, key("Dsb", k), false);
            r.Settings.RF = ini.ReadBool(sMI, key("Drf", k), false);
            r.Settings.Blink = ini.ReadBool(sMI, key("Dbl", k), false);
            r.Settings.AccON = ini.ReadBool(sMI, key("Dacc", k), false);
            // Unlike the other row keys, a missing one keeps the value already in the template
            // set. The limit to 0..255 makes it fit the byte.
            r.Settings.BurstIndex = static_cast<uint8_t>(
                std::clamp(ini.ReadInteger(sMI, key("BurstIndex_", k), r.Settings.BurstIndex), 0, 255));
        }
        // A slot may be 0 as well as a type number 1..7, so code that uses it as an index must
        // test for 0 first, as StoreGpsMulti does. A missing slot becomes type 1.
        for (int s = 1; s <= 14; ++s)
            TemplateSequence()[s - 1] =
                static_cast<uint8_t>(std::clamp(ini.ReadInteger(sMI, key("DIS", s), 1), 0, 7));
    }
    // Kept apart from the row block because it depends on the feature and not on ReadRows, so it
    // can run when the rows were not read.
    if (b.Continuous)
        for (int k = 1; k <= 7; ++k)
            TemplateMeasurementIntervals()[k - 1].Settings.ContinuousMeasurement =
                ini.ReadBool(sMI, key("ContinuousMeasurement_", k), false);
    if (b.Gps)
        ReadGpsTemplateKeys(ini, GpsTemplateSettings());
}

// Overwrites just the keys of the current recorder's groups. Other keys already in the store stay,
// which TryWriteNmsTemplate relies on when it loads the old file first.
void writeTemplate(TIniStore& ini, TDateTime AStartDateTime)
{
    const TCurrentLogger& l = CurrentLogger();
    const TTemplateBlocks b = blocks();

    // The set may come from a template made for another recorder, so the name is replaced by that
    // of the current one before it is written.
    TemplateRecorderTypeName() = TypeName(l.TypeNr());
    ini.WriteString(sGen, QStringLiteral("Desc"), TemplateDescription());
    ini.WriteString(sGen, QStringLiteral("PT"), TemplateRecorderTypeName());
    ini.WriteInteger(sGen, QStringLiteral("PTNr"), l.TypeNr() + 1);
    ini.WriteInteger(sGen, QStringLiteral("IM"), TemplateMultiInterval());

    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(AStartDateTime, hour, minute, second, msec);
    // The whole part is the date and the fraction gives hour and minute, as readTemplate expects.
    // Seconds are not kept, so 14:30:45 comes back as 14:30.
    ini.WriteInteger(sStart, QStringLiteral("SDate"), static_cast<qint64>(std::trunc(AStartDateTime)));
    ini.WriteInteger(sStart, QStringLiteral("SHour"), hour);
    ini.WriteInteger(sStart, QStringLiteral("SMin"), minute);

    const TTemplateInterval& i = TemplateInterval();
    ini.WriteInteger(sI, QStringLiteral("h"), i.h);
    ini.WriteInteger(sI, QStringLiteral("m"), i.m);
    ini.WriteInteger(sI, QStringLiteral("s"), i.s);
    ini.WriteInteger(sI, QStringLiteral("Primary"), i.Primary);
    ini.WriteInteger(sI, QStringLiteral("Secondary"), i.Secondary);

    if (b.TwoIntervals) {
        const TTemplateTwoIntervals& two = TemplateTwoIntervals();
        ini.WriteInteger(sI1, QStringLiteral("h1"), two.h1);
        ini.WriteInteger(sI1, QStringLiteral("m1"), two.m1);
        ini.WriteInteger(sI1, QStringLiteral("s1"), two.s1);
        ini.WriteInteger(sI1, QStringLiteral("n1"), two.n1);
        ini.WriteInteger(sI2, QStringLiteral("h2"), two.h2);
        ini.WriteInteger(sI2, QStringLiteral("m2"), two.m2);
        ini.WriteInteger(sI2, QStringLiteral("s2"), two.s2);
        ini.WriteInteger(sI2, QStringLiteral("n2"), two.n2);
    }
    if (b.WriteRows) {
        const TMeasITs& rows = TemplateMeasurementIntervals();
        for (int k = 1; k <= 7; ++k) {
            const TMeasIT& r = rows[k - 1];
            ini.WriteInteger(sMI, key("Dh", k), r.H);
            ini.WriteInteger(sMI, key("Dm", k), r.M);
            ini.WriteInteger(sMI, key("Ds", k), r.S);
            ini.WriteInteger(sMI, key("Dn", k), r.N);
            ini.WriteInteger(sMI, key("Dg", k), r.G);
            ini.WriteInteger(sMI, key("Prim", k), TemplatePrimary()[k - 1]);
            ini.WriteBool(sMI, key("Dsb", k), r.Settings.SaveBuff);
            ini.WriteBool(sMI, key("Drf", k), r.Settings.RF);
            ini.WriteBool(sMI, key("Dbl", k), r.Settings.Blink);
            ini.WriteBool(sMI, key("Dacc", k), r.Settings.AccON);
            ini.WriteInteger(sMI, key("BurstIndex_", k), r.Settings.BurstIndex);
            // "DBL<i>" is the same key as "Dbl<i>" (names match without case).
            ini.WriteBool(sMI, key("DBL", k), r.Settings.Blink);
        }
        for (int s = 1; s <= 14; ++s)
            ini.WriteInteger(sMI, key("DIS", s), TemplateSequence()[s - 1]);
    }
    if (b.Continuous)
        for (int k = 1; k <= 7; ++k)
            ini.WriteBool(sMI, key("ContinuousMeasurement_", k),
                          TemplateMeasurementIntervals()[k - 1].Settings.ContinuousMeasurement);
    if (b.Gps)
        WriteGpsTemplateKeys(ini, GpsTemplateSettings());
}
}  // namespace

QString NmsTemplateFolder() { return ProgramFile(QStringLiteral("NMS")); }

// The name becomes part of a file path, so just unaccented letters and digits pass, and no dot,
// slash or space. The hyphen is refused too, so a user's template cannot take a fixed name such as
// MS-RID.
bool IsValidTemplateName(const QString& AName)
{
    if (AName.isEmpty())
        return false;
    for (const QChar c : AName) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
        if (!ok)
            return false;
    }
    return true;
}

// Kinds 1 to 3 have fixed names, and any other kind uses TemplateName(). An invalid name gives an
// empty string, which callers must test before they open a file.
QString NmsTemplateFileName(int AKind)
{
    QString name;
    switch (AKind) {
    case 1: name = QStringLiteral("MS-RID"); break;
    case 2: name = QStringLiteral("MS-MID"); break;
    case 3: name = QStringLiteral("MS-ONL"); break;
    default:
        if (!IsValidTemplateName(TemplateName()))
            return QString();
        name = TemplateName();
        break;
    }
    return NmsTemplateFolder() + QLatin1Char('/') + name + QStringLiteral(".INI");
}

// Fills the template set and the start time in every case. The result tells whether they came from
// a file or are just the fallbacks of readTemplate.
bool ReadNmsTemplate(TDateTime& AStartDateTime)
{
    TIniStore ini;
    bool found = false;
    const QString file = NmsTemplateFileName(0);
    if (!file.isEmpty()) {
        try {
            found = ini.LoadFromFile(file);
        } catch (const EFileError& e) {
            EventLog::RegisterEvent(QStringLiteral("Template not read: ") + e.Message());
            // Drops whatever was loaded before the error, so that readTemplate sees an empty store
            // and not half a file.
            ini.Clear();
        }
    }
    readTemplate(ini, AStartDateTime);
    return found;
}

bool TryWriteNmsTemplate(int AKind, TDateTime AStartDateTime, QString* AError)
{
    // The name is tested before anything changes, so an invalid one leaves the template set and
    // the disk as they were.
    const QString file = NmsTemplateFileName(AKind);
    if (file.isEmpty()) {
        if (AError)
            *AError = QStringLiteral("\"%1\" is not a valid template name").arg(TemplateName());
        return false;
    }
    const TCurrentLogger& l = CurrentLogger();
    // The fixed kinds replace the description in the template set itself, and it stays replaced
    // even when the write then fails. Kind 0 keeps the user's text.
    switch (AKind) {
    case 1: TemplateDescription() = QStringLiteral("Selected Recorder ") + l.RecorderName + QStringLiteral(" MS-definition"); break;
    case 2:
        TemplateDescription() = QStringLiteral("Selected measurement sequence nr. ") + QString::number(l.SequenceNumber())
                                + QStringLiteral(" for Recoder ") + l.RecorderName;
        break;
    case 3: TemplateDescription() = QStringLiteral("On line Recorder ") + l.RecorderName + QStringLiteral(" MS-definition"); break;
    default: break;
    }
    try {
        QDir().mkpath(NmsTemplateFolder());
        TIniStore ini;
        // Loads the existing file so that keys this recorder does not write are carried over into
        // the new one. An EFileError here skips SaveToFile, so a file that cannot be read is not
        // overwritten.
        ini.LoadFromFile(file);
        writeTemplate(ini, AStartDateTime);
        ini.SaveToFile(file);
    } catch (const EFileError& e) {
        if (AError)
            *AError = e.Message();
        return false;
    }
    return true;
}

void WriteNmsTemplate(int AKind, TDateTime AStartDateTime)
{
    QString error;
    if (!TryWriteNmsTemplate(AKind, AStartDateTime, &error))
        ThreadSafeMessageBox(QStringLiteral("Template not saved"), error, MB_OK | MB_ICONERROR);
}

void SetNmsTemplateListAccess(TNmsTemplateListAccess AAccess) { listState().Access = std::move(AAccess); }
const TNmsTemplateListAccess& NmsTemplateListAccess() { return listState().Access; }
int& TemplateCount() { return listState().Count; }
int& TemplateIndex() { return listState().Index; }

// Takes its texts from the template set. Call it after the write, because writeTemplate is what
// brings the recorder type name up to date.
TNmsTemplateListEntry NewTemplateListEntry()
{
    return {TemplateName(), TemplateDescription(),
            TemplateMultiInterval() != 0 ? QStringLiteral("Multible Intervals") : QStringLiteral("Single Interval"),
            TemplateRecorderTypeName()};
}

bool AppendTemplateToList(QString* AError)
{
    const TNmsTemplateListAccess& access = NmsTemplateListAccess();
    // Append is empty until SetNmsTemplateListAccess has installed one. Calling an empty
    // std::function would throw, so this is reported as an ordinary failure.
    if (!access.Append) {
        if (AError)
            *AError = QStringLiteral("The template list is not available");
        return false;
    }
    if (!access.Append(NewTemplateListEntry(), AError))
        return false;
    // Counted just after a successful append, so a refused entry does not make the count run ahead
    // of the list.
    ++TemplateCount();
    return true;
}

bool SaveSequenceAsTemplate(TDateTime AStartDateTime)
{
    QString error;
    // The || stops at the first failure, so nothing is listed unless its file was written. When
    // the append fails, the file stays on disk and the user still gets the error message.
    if (!TryWriteNmsTemplate(0, AStartDateTime, &error) || !AppendTemplateToList(&error)) {
        ThreadSafeMessageBox(QStringLiteral("Template not saved"), error, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}
