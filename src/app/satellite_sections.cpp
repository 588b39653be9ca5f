/*
 * Reads one data section of a recorder into files named after the current data file, each section
 * kind with its own extension. RetrieveTagSection holds the recorder link, has earlier files
 * renumbered and then calls the reader for the kind. RetrieveTagSectionPart does the same with
 * smaller sizes, which it sets for the time of the call in the section size table shared with the
 * readers.
 */
#include "app/satellite_sections.h"

#include <QFileInfo>

#include "app/main_form_state.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/interval_decoding.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"
#include "link/connection.h"
#include "link/link_error.h"
#include "link/link_owner.h"

namespace {

constexpr int LogRecordBytes = 36;
// The first record count that no longer fits: 18204 * 36 = 655344 is below 0xA0000 (655360), while
// 18205 * 36 = 655380 is above it.
constexpr uint16_t WholeLogRecords = 18205;
constexpr int WholeLogBytes = 0xA0000;

}  // namespace

QString TagSectionExtension(int AKind)
{
    // Indexed by the kind, so the order must follow the ts constants from tsBulk to tsStatistics.
    static const char* const Extensions[] = {"BUT", "COT", "CTT", "LIT", "LOG", "STT"};
    if (AKind < tsBulk || AKind > tsStatistics)
        return QString();
    return QString::fromLatin1(Extensions[AKind]);
}

// 10 records give 360 bytes; from 18205 records on the result stays at 655360.
int LogSectionBytes(uint16_t ARecords)
{
    return ARecords < WholeLogRecords ? ARecords * LogRecordBytes : WholeLogBytes;
}

// An unknown kind returns false without touching AError. Later failures fill it when it is given,
// from the exception or, when a reader just returns false, from the last communication error.
bool RetrieveTagSection(int AKind, const TSectionDownload& ADownload, QString* AError)
{
    const QString ext = TagSectionExtension(AKind);
    if (ext.isEmpty())
        return false;
    // Held from the start: the download's progress window shows only after
    // a while, and the main window works until then.
    const TLinkHold linkHold(TLinkJob::SectionRetrieval);
    const TMainFormState& mf = MainFormState();
    const QString path = ChangeFileExt(mf.DataFileName, QStringLiteral(".") + ext);
    const QString name = QFileInfo(ChangeFileExt(mf.DataFileName, QString())).fileName();
    // The endings handed to the renumbering, which has to come before the read because the new
    // files use the same names. Statistics and convert data have further files of their own.
    QStringList kept = {QStringLiteral(".") + ext, QStringLiteral(".") + ext + QStringLiteral(".DAD")};
    if (AKind == tsStatistics)
        kept << QStringLiteral(".STB") << QStringLiteral(".STB.DAD");
    if (AKind == tsConvert)
        kept << QStringLiteral(".COT.DAB");
    try {
        TVLFile::RenamePreviousFilesToTheNextNumber(QFileInfo(path).path(), name,
                                                    CurrentLogger().SequenceNumber(), kept);
        TPtHverixBuffers tag(ADownload);
        bool ok = false;
        switch (AKind) {
        case tsBulk: ok = tag.ReadBufferCalc2Min(path); break;
        case tsConvert: ok = tag.ReadBufferConvertData(path, DecodeStartTime(RIDImage(), false)); break;
        case tsCTilt: ok = tag.ReadBufferTestSurface(path); break;
        case tsLight: ok = tag.ReadBufferCalcLight(path); break;
        // Only this reader gets the .DAD name and a byte count directly; the count comes from the
        // number of log records in the size table.
        case tsLog:
            ok = tag.ReadBufferDataFromLogger(path + QStringLiteral(".DAD"), LogSectionCommand,
                                              LogSectionBytes(PtHverixSectionSizes().LogRecords()));
            break;
        case tsStatistics: ok = tag.ReadBufferCalcStat(path); break;
        }
        if (!ok && AError)
            *AError = ComErrorText(static_cast<int>(LastComError()), path + QStringLiteral(".DAD"));
        return ok;
    } catch (const EFileError& e) {
        if (AError)
            *AError = e.Message();
    } catch (const EConvertError& e) {
        if (AError)
            *AError = e.Message();
    } catch (const std::exception& e) {
        if (AError)
            *AError = QString::fromLocal8Bit(e.what());
    }
    return false;
}

// Works for bulk, convert, light and statistics. Any other kind returns false before a size is
// changed.
bool RetrieveTagSectionPart(int AKind, const TSectionDownload& ADownload, QString* AError)
{
    TPtHverixSectionSizes& sizes = PtHverixSectionSizes();
    // This must be a copy: sizes refers to the shared table itself and changes with it.
    const TPtHverixSectionSizes kept = sizes;
    switch (AKind) {
    case tsBulk: sizes.SetBulk(10240); break;
    case tsConvert: sizes.SetConvert(40960); break;
    case tsLight: sizes.SetLight(1024); break;
    case tsStatistics: sizes.SetStatistics(1024); break;
    default: return false;
    }
    // The table's own sizes come back however the read ends.
    struct TRestore {
        const TPtHverixSectionSizes& Kept;
        ~TRestore() { PtHverixSectionSizes() = Kept; }
    } restore{kept};
    // The result is computed before restore is destroyed, so the whole read still sees the reduced
    // sizes.
    return RetrieveTagSection(AKind, ADownload, AError);
}
