/*
 * Holds the program's single template set and hands out references to its fields, so callers read
 * and write it in place. A reset assigns fresh start values to the same object, so references
 * taken earlier stay valid and then show those values.
 */
#include "sequence_dialogs/nms_template_set.h"

#include "foundation/globals_registry.h"

namespace {
struct TTemplateSetState {
    QString Name = QStringLiteral("MST121005M1430SI");
    QString Description;
    QString RecorderTypeName;
    int RecorderType = 0;
    uint16_t MultiInterval = 0;
    TTemplateInterval Interval;
    TTemplateTwoIntervals TwoIntervals;
    TMeasITs Rows = defaultRows();
    std::array<uint16_t, 7> Primary{};
    TIntSeq Sequence = allOnes();

    // Gives each type 2 minutes and a count of 60, the same start values as the two alternating
    // intervals.
    static TMeasITs defaultRows()
    {
        TMeasITs rows{};
        for (TMeasIT& row : rows) {
            row.M = 2;
            row.N = 60;
        }
        return rows;
    }
    static TIntSeq allOnes()
    {
        TIntSeq seq{};
        seq.fill(1);
        return seq;
    }
};

// Built on the first call, so it does not depend on the order in which static objects of different
// source files are initialized.
TTemplateSetState& state()
{
    static TTemplateSetState s;
    return s;
}
const GlobalsRegistrar templateSetReset("sequence_dialogs", [] { state() = TTemplateSetState(); });
}  // namespace

QString& TemplateName() { return state().Name; }
QString& TemplateDescription() { return state().Description; }
QString& TemplateRecorderTypeName() { return state().RecorderTypeName; }
int& TemplateRecorderType() { return state().RecorderType; }
uint16_t& TemplateMultiInterval() { return state().MultiInterval; }
TTemplateInterval& TemplateInterval() { return state().Interval; }
TTemplateTwoIntervals& TemplateTwoIntervals() { return state().TwoIntervals; }
TMeasITs& TemplateMeasurementIntervals() { return state().Rows; }
std::array<uint16_t, 7>& TemplatePrimary() { return state().Primary; }
TIntSeq& TemplateSequence() { return state().Sequence; }
