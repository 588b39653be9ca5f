/*
 * Turns a chart's look into JSON text and back, and names, lists, describes and deletes the files
 * that hold it. Writing goes straight from the design through ChartDesignToJson to the disk.
 * Reading runs the other way: ReadChartDesign checks the file's size, ChartDesignFromJson checks
 * the marker and the version, and one TReader then passes over the members and keeps the first
 * problem it meets. The values gather in a local design that replaces the caller's only when no
 * problem was recorded, so a refused file changes nothing.
 */
#include "data/chart_template.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>

#include "data/data_set.h"
#include "foundation/program_folder.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"

namespace {

// Marker stored in every design file and compared exactly on reading; with another text here, the
// templates already saved would be refused.
const QString kFormat = QStringLiteral("Orbanel chart template");
// Compared for equality, so raising it refuses the files saved before. Members added to the layout
// are instead read only when present, as "style", "order" and "maxPointsPerPage" are.
constexpr int kVersion = 1;
// Far above any real design; a larger file is not one of ours.
constexpr qint64 kMaxDesignBytes = 4 * 1024 * 1024;
// Longest title, style or colour text accepted on reading, in UTF-16 units.
constexpr int kMaxTextLength = 1000;

// TColor holds red in its low byte, while the text has red first, so the bytes are taken from the
// low end up: 0x00F0CAA6 becomes "#A6CAF0". TReader::Color reverses this.
QString ColorText(TColor AColor)
{
    return QStringLiteral("#%1%2%3")
        .arg(AColor & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((AColor >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((AColor >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Reading: each accessor checks the type and range of one member and
// records the first problem.
class TReader {
public:
    // Empty as long as everything read was valid. Most accessors go on after a problem and return
    // a stand-by value, so the caller must test this before it uses what was read.
    QString Error;

    bool Fail(const QString& AText)
    {
        // Later problems are often consequences of the first, so only the first is kept for the
        // message.
        if (Error.isEmpty())
            Error = AText;
        return false;
    }
    QString Text(const QJsonObject& AObject, const char* AKey, const QString& AWhere)
    {
        // A missing key gives an undefined value, which is no string, so an absent member is
        // refused like one of the wrong type. The other accessors rely on the same.
        const QJsonValue v = AObject.value(QLatin1StringView(AKey));
        if (!v.isString() || v.toString().size() > kMaxTextLength) {
            Fail(AWhere + QStringLiteral(": \"%1\" is not a text").arg(QLatin1StringView(AKey)));
            return {};
        }
        return v.toString();
    }
    bool Flag(const QJsonObject& AObject, const char* AKey, const QString& AWhere)
    {
        const QJsonValue v = AObject.value(QLatin1StringView(AKey));
        if (!v.isBool())
            Fail(AWhere + QStringLiteral(": \"%1\" is not true or false").arg(QLatin1StringView(AKey)));
        return v.toBool();
    }
    double Number(const QJsonObject& AObject, const char* AKey, const QString& AWhere)
    {
        const QJsonValue v = AObject.value(QLatin1StringView(AKey));
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            Fail(AWhere + QStringLiteral(": \"%1\" is not a number").arg(QLatin1StringView(AKey)));
        return v.toDouble();
    }
    // Reads through Number, so a missing or non-numeric member is reported there. AMin and AMax
    // are both allowed values.
    int Integer(const QJsonObject& AObject, const char* AKey, int AMin, int AMax, const QString& AWhere)
    {
        const double d = Number(AObject, AKey, AWhere);
        // Also true for a problem in an earlier member; the result is then AMin, which lies in the
        // range but means nothing.
        if (!Error.isEmpty())
            return AMin;
        // The range is tested on the double, before the cast: converting a double that does not
        // fit an int is undefined.
        if (d != std::floor(d) || d < AMin || d > AMax) {
            Fail(AWhere + QStringLiteral(": \"%1\" is not a whole number from %2 to %3")
                              .arg(QLatin1StringView(AKey))
                              .arg(AMin)
                              .arg(AMax));
            return AMin;
        }
        return static_cast<int>(d);
    }
    TColor Color(const QJsonObject& AObject, const char* AKey, const QString& AWhere)
    {
        static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        const QString text = Text(AObject, AKey, AWhere);
        // Text has returned an empty string in this case, so there is nothing to match.
        if (!Error.isEmpty())
            return clBlack;
        if (!pattern.match(text).hasMatch()) {
            Fail(AWhere + QStringLiteral(": \"%1\" is not a colour").arg(QLatin1StringView(AKey)));
            return clBlack;
        }
        // The reverse of ColorText: "#A6CAF0" is read as 0xA6CAF0, then red and blue change places
        // around green, giving 0x00F0CAA6.
        const uint32_t rgb = text.mid(1).toUInt(nullptr, 16);
        return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }
    // Used for the lists at the top level, hence no place in the message. A list that is refused
    // comes back empty, so the caller's loop over it does nothing.
    QJsonArray Array(const QJsonObject& AObject, const char* AKey, qsizetype AMaxCount)
    {
        const QJsonValue v = AObject.value(QLatin1StringView(AKey));
        if (!v.isArray() || v.toArray().size() > AMaxCount) {
            Fail(QStringLiteral("\"%1\" is not a list").arg(QLatin1StringView(AKey)));
            return {};
        }
        return v.toArray();
    }
};

// The line styles as the design file spells them, indexed by TLineStyle: the order must follow the
// enum. They are apart from the names LineStyleName shows, which can change without touching saved
// files.
const char* const kStyleKeys[kLineStyleCount] = {"solid", "dash", "dot", "dashDot", "dashDotDot"};

}  // namespace

QString LineStyleName(TLineStyle AStyle)
{
    static const char* const names[kLineStyleCount] = {"Solid", "Dash", "Dot", "Dash Dot", "Dash Dot Dot"};
    const int i = static_cast<int>(AStyle);
    // A value outside the enum gives an empty string instead of reading past the table.
    return i >= 0 && i < kLineStyleCount ? QString::fromLatin1(names[i]) : QString();
}

QString ChartTemplateFolder()
{
    const QString folder = ProgramFile(QStringLiteral("Templates/GMT"));
    QDir().mkpath(folder);
    return folder;
}

QString ChartTemplateBaseName(TLoggerType AType, int AChannels)
{
    // The closing hyphen ends the channel count, so that the pattern for one channel, "1_1-*.sct",
    // does not also take in "1_12-1.sct".
    return QStringLiteral("%1_%2-").arg(static_cast<int>(AType) + 1).arg(AChannels);
}

QStringList ChartTemplateList(const QString& AFolder, const QString& ABase)
{
    return GetFileNames(AFolder, ABase + QStringLiteral("*.sct"));
}

QString NextChartTemplateName(const QString& AFolder, const QString& ABase)
{
    // Gaps are filled first: with numbers 1 and 3 present the result is 2. The name is not
    // reserved, so a second call before the file is written returns the same one.
    for (int n = 1;; ++n) {
        const QString name = ABase + QString::number(n) + QStringLiteral(".sct");
        if (!QFileInfo::exists(AFolder + QLatin1Char('/') + name))
            return name;
    }
}

QString ChartTemplateDescName(const QString& ATemplateName)
{
    return ChangeFileExt(ATemplateName, QStringLiteral(".desc"));
}

bool ReadChartTemplateDescription(const QString& APath, QString& ADescription, QString& APrefix)
{
    if (!QFileInfo::exists(APath))
        return false;
    const QStringList lines = ReadTextFileLines(APath);
    // value(0) gives an empty description for a file without lines, where at(0) would need one.
    ADescription = lines.value(0);
    // With a single line APrefix keeps what the caller put in it, so a default set beforehand
    // survives.
    if (lines.size() > 1)
        APrefix = lines.at(1);
    return true;
}

void WriteChartTemplateDescription(const QString& APath, const QString& ADescription, const QString& APrefix)
{
    WriteTextFileLines(APath, {ADescription, APrefix});
}

// Writes every member, the optional ones included. An empty Order becomes an empty list, which the
// reader accepts as data-set order.
QByteArray ChartDesignToJson(const TChartDesign& ADesign)
{
    QJsonObject root;
    root[QStringLiteral("format")] = kFormat;
    root[QStringLiteral("version")] = kVersion;
    root[QStringLiteral("titleLines")] = QJsonArray::fromStringList(ADesign.TitleLines);
    QJsonArray axes;
    for (const TTemplateAxis& a : ADesign.Axes) {
        // Min and Max are stored even when the automatic limits are on, because the reader demands
        // both numbers.
        axes.append(QJsonObject{{QStringLiteral("title"), a.Title},
                                {QStringLiteral("color"), ColorText(a.Color)},
                                {QStringLiteral("inverted"), a.Inverted},
                                {QStringLiteral("grid"), a.Grid},
                                {QStringLiteral("autoMin"), a.AutoMin},
                                {QStringLiteral("autoMax"), a.AutoMax},
                                {QStringLiteral("min"), a.Min},
                                {QStringLiteral("max"), a.Max}});
    }
    root[QStringLiteral("axes")] = axes;
    QJsonArray series;
    for (const TTemplateSeries& s : ADesign.Series) {
        series.append(QJsonObject{{QStringLiteral("title"), s.Title},
                                  {QStringLiteral("color"), ColorText(s.Color)},
                                  {QStringLiteral("width"), s.Width},
                                  {QStringLiteral("axis"), s.Axis},
                                  {QStringLiteral("active"), s.Active},
                                  {QStringLiteral("style"), QString::fromLatin1(kStyleKeys[s.Style])}});
    }
    root[QStringLiteral("series")] = series;
    QJsonArray order;
    for (int i : ADesign.Order)
        order.append(i);
    root[QStringLiteral("order")] = order;
    root[QStringLiteral("maxPointsPerPage")] = ADesign.MaxPointsPerPage;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ChartDesignFromJson(const QByteArray& AJson, TChartDesign& ADesign, QString& AError)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(AJson, &parse);
    // Valid JSON whose top level is a list is refused here too.
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        AError = QStringLiteral("it is not a chart template");
        return false;
    }
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != kFormat) {
        AError = QStringLiteral("it is not a chart template");
        return false;
    }
    // A missing version reads as 0 and is therefore refused as well.
    if (root.value(QStringLiteral("version")).toDouble() != kVersion) {
        AError = QStringLiteral("it is a chart template of another program version");
        return false;
    }
    TReader r;
    // Collects the result apart from ADesign, which stays untouched on every return of false.
    TChartDesign d;
    // The three lists titleLines, axes and series must be present, though each may be empty.
    const QJsonArray titles = r.Array(root, "titleLines", 2);
    for (const QJsonValue& t : titles) {
        if (!t.isString() || t.toString().size() > kMaxTextLength)
            r.Fail(QStringLiteral("a title line is not a text"));
        d.TitleLines.append(t.toString());
    }
    const QJsonArray axes = r.Array(root, "axes", MaxMetaId + 1);
    // Stops after the first faulty axis. Positions in the messages count from 1.
    for (qsizetype k = 0; k < axes.size() && r.Error.isEmpty(); ++k) {
        const QString where = QStringLiteral("axis %1").arg(k + 1);
        if (!axes.at(k).isObject()) {
            r.Fail(where + QStringLiteral(" is not a list of settings"));
            break;
        }
        const QJsonObject o = axes.at(k).toObject();
        TTemplateAxis a;
        a.Title = r.Text(o, "title", where);
        a.Color = r.Color(o, "color", where);
        a.Inverted = r.Flag(o, "inverted", where);
        a.Grid = r.Flag(o, "grid", where);
        a.AutoMin = r.Flag(o, "autoMin", where);
        a.AutoMax = r.Flag(o, "autoMax", where);
        a.Min = r.Number(o, "min", where);
        a.Max = r.Number(o, "max", where);
        // Equal limits are refused too, and the test holds even for an axis with both limits
        // automatic. It is skipped after a problem, when Min and Max may be mere fallbacks.
        if (r.Error.isEmpty() && !(a.Min < a.Max))
            r.Fail(where + QStringLiteral(": the minimum is not below the maximum"));
        d.Axes.push_back(a);
    }
    const QJsonArray series = r.Array(root, "series", MaxMetaId + 1);
    for (qsizetype k = 0; k < series.size() && r.Error.isEmpty(); ++k) {
        const QString where = QStringLiteral("series %1").arg(k + 1);
        if (!series.at(k).isObject()) {
            r.Fail(where + QStringLiteral(" is not a list of settings"));
            break;
        }
        const QJsonObject o = series.at(k).toObject();
        TTemplateSeries s;
        s.Title = r.Text(o, "title", where);
        s.Color = r.Color(o, "color", where);
        s.Width = r.Integer(o, "width", 1, 20, where);
        // Ties each series to an axis read above, so the axes must come first: three axes allow 0
        // to 2. Without axes the bound would be -1; max raises it to 0, so that index 0 is still
        // accepted.
        s.Axis = r.Integer(o, "axis", 0, std::max<int>(0, static_cast<int>(axes.size()) - 1), where);
        s.Active = r.Flag(o, "active", where);
        // Templates saved before line styles were kept draw solid lines.
        if (o.contains(QStringLiteral("style"))) {
            const QString style = r.Text(o, "style", where);
            // Hides the series index k inside this block; here it counts through the style keys
            // and ends at kLineStyleCount when none matches.
            int k = 0;
            while (k < kLineStyleCount && style != QLatin1StringView(kStyleKeys[k]))
                ++k;
            if (k == kLineStyleCount)
                r.Fail(where + QStringLiteral(": \"style\" is not a line style"));
            else
                s.Style = static_cast<TLineStyle>(k);
        }
        d.Series.push_back(s);
    }
    // The series order and paging came later: a template without them keeps
    // the data-set order and one page.
    if (r.Error.isEmpty() && root.contains(QStringLiteral("order"))) {
        const QJsonArray order = r.Array(root, "order", MaxMetaId + 1);
        // One mark per series; together with the size test below it proves that the list is a
        // permutation.
        std::vector<bool> seen(static_cast<size_t>(d.Series.size()), false);
        for (const QJsonValue& v : order) {
            const double i = v.toDouble(-1);
            // The tests run left to right, so seen is indexed only after the value is known to be
            // a whole number in range. With three series, [2, 0, 2] fails here at its second 2.
            if (!v.isDouble() || i != std::floor(i) || i < 0 || i >= static_cast<double>(seen.size()) ||
                seen[static_cast<size_t>(i)]) {
                r.Fail(QStringLiteral("\"order\" is not an order of the series"));
                break;
            }
            seen[static_cast<size_t>(i)] = true;
            d.Order.push_back(static_cast<int>(i));
        }
        // Catches a list without repeats that is too short, such as [2, 0] for three series. An
        // empty list passes and means data-set order.
        if (r.Error.isEmpty() && !d.Order.empty() && d.Order.size() != seen.size())
            r.Fail(QStringLiteral("\"order\" is not an order of the series"));
    }
    if (r.Error.isEmpty() && root.contains(QStringLiteral("maxPointsPerPage")))
        d.MaxPointsPerPage = r.Integer(root, "maxPointsPerPage", 0, 1000000000, QStringLiteral("paging"));
    if (!r.Error.isEmpty()) {
        AError = r.Error;
        return false;
    }
    // The only place where the caller's design changes.
    ADesign = std::move(d);
    return true;
}

void WriteChartDesign(const QString& APath, const TChartDesign& ADesign)
{
    WriteFileAtomically(APath, ChartDesignToJson(ADesign));
}

bool ReadChartDesign(const QString& APath, TChartDesign& ADesign, QString& AError)
{
    const QString name = QFileInfo(APath).fileName();
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) {
        AError = QStringLiteral("The chart template %1 cannot be read: %2").arg(name, file.errorString());
        return false;
    }
    // Tested before readAll, so that an oversized file is never loaded into memory.
    if (file.size() > kMaxDesignBytes) {
        AError = QStringLiteral("The chart template %1 cannot be used: it is not a chart template").arg(name);
        return false;
    }
    QString why;
    if (!ChartDesignFromJson(file.readAll(), ADesign, why)) {
        // The reason follows a colon, which is why the messages of ChartDesignFromJson are clauses
        // without a capital or full stop.
        AError = QStringLiteral("The chart template %1 cannot be used: %2").arg(name, why);
        return false;
    }
    return true;
}

QStringList DeleteChartTemplate(const QString& AFolder, const QString& ATemplateName)
{
    QStringList failed;
    // The description is tried even when the design could not be removed. A file that does not
    // exist counts as no failure.
    for (const QString& name : {ATemplateName, ChartTemplateDescName(ATemplateName)}) {
        const QString path = AFolder + QLatin1Char('/') + name;
        if (QFileInfo::exists(path) && !QFile::remove(path))
            failed.append(name);
    }
    return failed;
}
