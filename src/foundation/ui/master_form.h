#pragma once
#include <QDialog>
#include <functional>

// The base of the program's dialogs.
//
// ShowModal shows the dialog modally and returns its modal result
// (QDialog::Accepted, QDialog::Rejected or the code given to done()).
// Forms that may not fit on the screen put their contents in a scroll area
// of their own; the base adds none, as most dialogs are small.
//
// Dialogs offer a class-level Execute that returns true when the user
// confirmed; ExecuteForm carries the pattern:
//
//   bool TFooForm::Execute(QWidget* parent)
//   {
//       return ExecuteForm<TFooForm>(parent, [](TFooForm& f) { f.Load(); },
//                                    [](TFooForm& f) { f.Store(); });
//   }
class TMasterForm : public QDialog {
    Q_OBJECT
public:
    explicit TMasterForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    virtual int ShowModal();

    // Builds the form, lets setup fill it, shows it modally and, when the
    // user confirmed, lets store read it back. True on confirm.
    template <class TForm>
    static bool ExecuteForm(QWidget* parent, const std::function<void(TForm&)>& setup = {},
                            const std::function<void(TForm&)>& store = {})
    {
        TForm form(parent);
        if (setup)
            setup(form);
        if (form.ShowModal() != QDialog::Accepted)
            return false;
        if (store)
            store(form);
        return true;
    }
};
