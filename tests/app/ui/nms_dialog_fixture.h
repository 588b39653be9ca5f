#pragma once
// The set-up of the sequence dialog tests: a program folder with its
// template list, recorded message boxes, a proposed start a day ahead, and
// small helpers that act on a dialog's controls by name.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QSpinBox>

#include "app/main_form_state.h"
#include "app/ui/nms_template_list_binding.h"
#include "sequence_dialogs/ui/dialog_test_support.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/program_folder.h"
#include "sequence_dialogs/ui/nms_base_form.h"
#include "test_support.h"

template <class T>
T* child(QDialog* d, const char* name)
{
    T* w = d->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

inline void click(QDialog* d, const char* name) { child<QPushButton>(d, name)->click(); }
inline void setSpin(QDialog* d, const char* name, int value) { child<QSpinBox>(d, name)->setValue(value); }
inline int spin(QDialog* d, const char* name) { return child<QSpinBox>(d, name)->value(); }
inline bool marked(QDialog* d, const char* name) { return TNmsBaseForm::IsMarkedCorrected(d->findChild<QWidget*>(QLatin1String(name))); }

class NmsDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        folder = MakeTempDir(QStringLiteral("dialogs"));
        SetProgramFolder(folder);
        MainFormState().TemplateListFileName = folder + QStringLiteral("/Templets.INI");
        BindNmsTemplateList();
        SetMessageBoxPresenter(&boxes);
        // A proposed start a day ahead: the 4-minute rule leaves it alone.
        ProposeStart(1);
    }
    void TearDown() override
    {
        SetMessageBoxPresenter(nullptr);
        SetClockOverride({});
    }
    static void ProposeStart(int ADaysAhead)
    {
        TNewSequenceRecord& r = NewSequenceRecord();
        const TDateTime start = std::trunc(Now()) + ADaysAhead + EncodeTime(12, 0, 0, 0);
        r.ProposedStartDate = std::trunc(start);
        r.ProposedStartTime = start - std::trunc(start);
    }
    static void Recorder(TLoggerType AType, uint8_t AVersion)
    {
        CurrentLogger().SetTypeNr(AType);
        CurrentLogger().SetRecVersion(AVersion);
    }
    TRecordedBoxes boxes;
    QString folder;
};
