#pragma once
#include <QString>
#include <vector>

// The template list "Templets.INI" in the program folder: the stored
// measurement-sequence templates with a description, the interval kind and
// the recorder type they were made for, and which one was chosen last.
//
// Section Templates holds four keys per template n (from 0): "n Name",
// "n Desc", "n IT" ("Single Interval" or "Multible Intervals") and "n PRT";
// section Count holds Index and Number.

struct TTemplateListEntry {
    QString Name;
    QString Desc;
    QString IT;
    QString PRT;
    bool operator==(const TTemplateListEntry&) const = default;
};

// The list as the template dialog shows it (its four combo boxes), in
// number order.
std::vector<TTemplateListEntry>& TemplateListEntries();
// Template chosen last, and the number of templates in the file.
int& TemplateListIndex();
int& TemplateListNumber();

// A template being added: name, description, primary type, and whether it
// uses multiple intervals.
QString& NewTemplateName();
QString& NewTemplateDesc();
QString& NewTemplateType();
bool& NewTemplateMultiInterval();

// Interval-kind texts as the file keeps them.
QString TemplateIntervalKindText(bool AMultipleIntervals);

// Reads MainFormState().TemplateListFileName into the globals above: a
// missing file is an empty list. False, with AError naming the file, when
// it cannot be read (the list is then empty).
bool ReadTemplateListFile(QString* AError = nullptr);

// AOnlyOne: writes the new template under number TemplateListNumber and
// counts it (and appends it to the list). Otherwise writes every entry of
// TemplateListEntries (numbers 0 .. size - 1, which becomes the Number);
// keys with higher numbers stay in the file but are not read. Then Count.
// Written only when the content changes, atomically. False, with AError
// naming the file, when it cannot be read or written.
bool WriteTemplateListFile(bool AOnlyOne, QString* AError = nullptr);
