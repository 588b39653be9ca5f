/*
 * Turns a link error code into the texts of the fault box by using the code as index into one
 * constant table; it keeps no state and does not change the last error.
 */
#include "link/link_error.h"

#include <array>

namespace {
struct TLinkErrorText {
    const char* title;
    const char* hint;
};

// Row order must match the values of TLinkErrorCode, with "Timeout on Data" at index 3 for
// lecDataTimeout. A row left out at the end would still compile and leave null pointers.
constexpr std::array<TLinkErrorText, LinkErrorCodeCount> LinkErrorTexts = {{
    {"OK", "Communication OK"},
    {"Wrong Command echo", "Check the recorder or type def."},
    {"Timeout on Command Echo", "Check the hardware/com-settings"},
    {"Timeout on Data", "Check the hardware/com-settings"},
    {"Wrong Data", "Check the hardware connections"},
    {"Esc activation", "Communication is terminated"},
    {"File creation error", "Check the path definition"},
    {"Receive error", "Check the hardware/com-settings"},
    {"Device error", "Unable to access the communication port"},
    {"Receive CRC-errors > 30", "Check the communication box/cable"},
    {"Recorder CLK init. error", "Check the Harnel/cable and recorder"},
}};
}  // namespace

QString ComErrorTitle(int code)
{
    // The code arrives as a plain int, so negative values are stopped before the cast to size_t
    // makes them huge.
    if (code < 0 || code >= LinkErrorCodeCount)
        return QString();
    return QString::fromLatin1(LinkErrorTexts[static_cast<size_t>(code)].title);
}

QString ComErrorHint(int code)
{
    if (code < 0 || code >= LinkErrorCodeCount)
        return QString();
    return QString::fromLatin1(LinkErrorTexts[static_cast<size_t>(code)].hint);
}

QString ComErrorText(int code, const QString& extra)
{
    // An unknown code still yields both separators, so extra stays on the third line.
    return ComErrorTitle(code) + QLatin1Char('\r') + ComErrorHint(code) + QLatin1Char('\r') + extra;
}
