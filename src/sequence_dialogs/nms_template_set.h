#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/feature.h"
#include "foundation/global_types.h"

// The template set: the image of one sequence template file. "Use Default"
// and "Use Template" fill the dialog controls from it; every confirmed store
// of a sequence dialog rewrites it from what was stored, so that "Save as
// template" writes exactly the stored definition. Main thread only.
// ResetGlobals("sequence_dialogs") restores the start values below.

// The single interval of a template and its primary/secondary choice.
struct TTemplateInterval {
    uint16_t h = 0;
    uint16_t m = 2;
    uint16_t s = 0;
    uint16_t Primary = 0;
    uint16_t Secondary = 0;
    bool operator==(const TTemplateInterval&) const = default;
};

// The two alternating intervals of the two-interval recorders.
struct TTemplateTwoIntervals {
    uint16_t h1 = 0, m1 = 2, s1 = 0, n1 = 60;
    uint16_t h2 = 0, m2 = 2, s2 = 0, n2 = 60;
    bool operator==(const TTemplateTwoIntervals&) const = default;
};

// File name (without ".INI") of the selected or new template.
QString& TemplateName();
QString& TemplateDescription();
// Type name and TLoggerType ordinal of the recorder the template was made for.
QString& TemplateRecorderTypeName();
int& TemplateRecorderType();
// 1: made in multi-interval mode, 0: single.
uint16_t& TemplateMultiInterval();
TTemplateInterval& TemplateInterval();
TTemplateTwoIntervals& TemplateTwoIntervals();
// The seven interval types of the template (keys MI/Dh1 ...). The working
// interval types the programming reads are MeasurementIntervals()
// (foundation); this is the template's copy of them.
TMeasITs& TemplateMeasurementIntervals();
// Primary/secondary choice per interval type (element i - 1).
std::array<uint16_t, 7>& TemplatePrimary();
TIntSeq& TemplateSequence();
