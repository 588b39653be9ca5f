#pragma once
// Shared set-up of the sequence dialog tests: a message-box presenter that
// records the boxes, a way to act on a modal dialog once it is shown, and a
// snapshot of every working global a dialog may change.
#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "foundation/feature.h"
#include "foundation/message_box.h"
#include "foundation/sequence_settings.h"
#include "recorded_boxes.h"
#include "programming/sequence_record.h"
#include "sequence_dialogs/nms_template_set.h"

// Runs AAction on the next modal dialog other than AExcept once it is shown.
inline void OnModal(std::function<void(QDialog*)> AAction, QWidget* AExcept = nullptr)
{
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, AAction, AExcept] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d == AExcept || !d->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        AAction(d);
    });
    timer->start();
}

// Every global a sequence dialog reads and may write.
struct TWorkingGlobals {
    TNewSequenceRecord Record = NewSequenceRecord();
    TSingleInterval Single = SingleInterval();
    uint16_t Count = IntervalCount();
    uint16_t Primary = IntervalPrimary();
    uint16_t Secondary = IntervalSecondaryCounter();
    std::array<uint16_t, 7> RowPrimary = IntervalTypePrimary();
    TTwoIntervalDefinition Two = TwoIntervalDefinition();
    TMeasITs Rows = MeasurementIntervals();
    TIntSeq Sequence = IntervalSequence();
    TCalcIntervalTable Table = CalcIntervalTable();
    bool Multi = MultipleIntervals();
    uint16_t Continuous = ContinuousInterval();
    QString TName = TemplateName();
    TTemplateInterval TInterval = TemplateInterval();
    TTemplateTwoIntervals TTwo = TemplateTwoIntervals();
    TMeasITs TRows = TemplateMeasurementIntervals();
    std::array<uint16_t, 7> TPrimary = TemplatePrimary();
    TIntSeq TSequence = TemplateSequence();
    bool operator==(const TWorkingGlobals&) const = default;
};
