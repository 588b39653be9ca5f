#pragma once
#include <QString>

// The checks of the name and description typed into the new-group dialog
// (also used, with other captions, for a member's alias).

// The characters a group name cannot hold (it becomes a file name).
QString NewGroupForbiddenChars();

// "The <ALabel> field cannot contain the following characters: " and each
// character of AInvalidChars followed by a blank, in character order, when
// AName holds one of them (characters above 255 never count); empty when it
// holds none.
QString InvalidNameCharsMessage(const QString& AName, const QString& ALabel, const QString& AInvalidChars);

// The description as one line: every run of CR and LF characters becomes
// one "¬".
QString DescriptionToOneLine(const QString& AText);

// A group of that name already has its file in the groups folder of the
// program folder.
bool GroupFileExists(const QString& AName);
