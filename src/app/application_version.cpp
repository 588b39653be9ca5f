/*
 * Builds the version text and the title; two digits is a minimum width, so a minor of 100 stays
 * whole.
 */
#include "app/application_version.h"

QString FormatApplicationVersion(int major, int minor, bool ltsBuild, const QString& fileVersion)
{
    if (ltsBuild)
        return fileVersion;
    return QStringLiteral("%1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

QString ApplicationTitle(const QString& applicationName, const QString& version)
{
    return applicationName + QLatin1Char(' ') + version;
}
