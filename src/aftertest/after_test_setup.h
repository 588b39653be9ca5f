#pragma once
#include <QString>

#include "foundation/date_time.h"

// What the after-test setup dialogs decide: the shared reference file and
// the reading of the values and times the operator types.

// The values kept between after-tests in the data folder's "lastTest.ini",
// section "RefValues", as typed (texts).
struct TAfterTestReferences {
    QString Date, Temp, Press, X, Y, Z, MaxCalPress;
};

QString AfterTestReferenceFileName(const QString& ADataPath);
// The stored values; the defaults for keys not there: today's date,
// "24,777", "13", "-83", "3", "4", "90". An unreadable file counts as empty.
TAfterTestReferences LoadAfterTestReferences(const QString& ADataPath);
// Stores the values; "Date" is always today's date. AWithAngles: the
// tilt dialog's X, Y and Z too (the transmitter leaves them as they are).
// Throws EFileError when the file cannot be written.
void SaveAfterTestReferences(const QString& ADataPath, const TAfterTestReferences& AValues, bool AWithAngles);

// A reference value in the program's number format; the other of point and
// comma is taken as the separator too, so the comma defaults read anywhere.
bool TryReadRefValue(const QString& AText, double& AValue);
// The hours, ":" and the minutes as whole numbers without leading zeros.
QString RefTimeText(int AHours, int AMinutes);
// ADate + " " + ATime read in the program's date-time format.
bool TryReadRefTime(const QString& ADate, const QString& ATime, TDateTime& AValue);

// An Arc ID may name the report: letters, digits, "-" and "_" only.
bool IsValidArcID(const QString& AArcID);
