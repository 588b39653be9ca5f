#pragma once
#include <QString>
#include <functional>
#include <vector>

#include "foundation/date_time.h"

// Sequence templates: INI files in the "NMS" folder of the program folder
// that hold one complete sequence definition, read into and written from
// the template set (nms_template_set.h).
//
//   [Gen]   Desc, PT (type name), PTNr (type + 1), IM (1 multi-interval)
//   [Start] SDate (whole days), SHour, SMin
//   [I]     h, m, s, Primary, Secondary
//   [I1] h1 m1 s1 n1, [I2] h2 m2 s2 n2     two-interval types only
//   [MI]    Dh<i> Dm<i> Ds<i> Dn<i> Dg<i> Prim<i> Dsb<i> Drf<i> Dbl<i>
//           Dacc<i> BurstIndex_<i> (i = 1..7), DIS1..DIS14; then
//           ContinuousMeasurement_<i> where the recorder has continuous
//           measurement
//   GPS sections for the GPS recorder.
//
// A missing file or key gives the key's default.

// Folder of the templates: "NMS" in the program folder.
QString NmsTemplateFolder();

// A template name names a file in that folder and nothing else: it holds
// only the letters A-Z, a-z and the digits, and is not empty. Names come
// from the template list file, which anyone can edit; a name with a folder
// separator or ".." must never reach the file system.
bool IsValidTemplateName(const QString& AName);

// The file of a template kind: 0 the template TemplateName(), 1 "MS-RID.INI",
// 2 "MS-MID.INI", 3 "MS-ONL.INI". Empty for kind 0 with an invalid name.
QString NmsTemplateFileName(int AKind);

// Reads the template TemplateName() into the template set and returns its
// start in AStartDateTime. A missing file, or a name that is not a valid
// template name, leaves every value at its default and gives false. Reading
// never creates or changes a file.
bool ReadNmsTemplate(TDateTime& AStartDateTime);

// Writes the template set into the file of AKind (keys already in the file
// stay), creating the folder when needed. For kinds 1 to 3 the fixed
// description is also put into TemplateDescription. False, with the reason
// in AError, when the name is invalid or the file cannot be written.
bool TryWriteNmsTemplate(int AKind, TDateTime AStartDateTime, QString* AError = nullptr);
// The same; a failure is shown in an error box.
void WriteNmsTemplate(int AKind, TDateTime AStartDateTime);

// --- The template list ("Templets.INI"), kept by the main window.

struct TNmsTemplateListEntry {
    QString Name;
    QString Desc;
    QString IT;   // "Single Interval" or "Multible Intervals"
    QString PRT;  // type name of the recorder it was made for
    bool operator==(const TNmsTemplateListEntry&) const = default;
};

// How the sequence dialogs reach the template list file. The main window
// owns the file and installs these at start-up; without them no template is
// listed and nothing is appended.
struct TNmsTemplateListAccess {
    // Fills the listed entries and the index chosen last.
    std::function<bool(std::vector<TNmsTemplateListEntry>& AEntries, int& AIndex, QString* AError)> Read;
    // Rewrites the list from AEntries (their count becomes the number) and
    // the chosen index.
    std::function<bool(const std::vector<TNmsTemplateListEntry>& AEntries, int AIndex, QString* AError)> Rewrite;
    // Appends one entry after the listed ones.
    std::function<bool(const TNmsTemplateListEntry& AEntry, QString* AError)> Append;
};
void SetNmsTemplateListAccess(TNmsTemplateListAccess AAccess);
const TNmsTemplateListAccess& NmsTemplateListAccess();

// Number of listed templates and the entry chosen last, as the list file
// gave them when the selection dialog last opened.
int& TemplateCount();
int& TemplateIndex();

// The list entry of the template set (after a store and PrepareTemplateSave).
TNmsTemplateListEntry NewTemplateListEntry();
// Appends the template set's entry to the list and counts it. False, with
// the reason in AError, when the list cannot be written.
bool AppendTemplateToList(QString* AError = nullptr);

// "Save as template": PrepareTemplateSave has named the template and asked
// for its description; this writes the template (kind 0) and appends it to
// the list. A failure is shown in an error box.
bool SaveSequenceAsTemplate(TDateTime AStartDateTime);
