#pragma once
#include <QString>
#include <functional>

class QWidget;

// The one-line input box of the chart windows (chart title, axis limits).
// True with AValue changed when the user confirmed. Tests replace it.
using TInputQueryFn = std::function<bool(QWidget* AParent, const QString& ACaption, const QString& APrompt,
                                         QString& AValue)>;
TInputQueryFn& ChartInputQuery();
