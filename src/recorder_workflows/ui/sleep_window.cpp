/*
 * Shows the sleep sequence's steps in one reused window. The sequence does not call the window
 * directly: BindSleepWindowHooks fills a set of hooks, which forward to whatever form the two
 * given functions return, so another sleep window can share the same code.
 */
#include "recorder_workflows/ui/sleep_window.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <memory>

#include "recorder_workflows/sleep_mode.h"

namespace {

std::unique_ptr<TESMForm>& owner()
{
    static std::unique_ptr<TESMForm> form;
    return form;
}

}  // namespace

TESMForm::TESMForm(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("ESMForm"));
    setWindowTitle(QStringLiteral("Sleep Mode"));
    SMW = new QPlainTextEdit(this);
    SMW->setObjectName(QStringLiteral("SMW"));
    SMW->setReadOnly(true);
    SMW->setTabStopDistance(SMW->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 24);
    SMW->setMinimumSize(360, 220);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SMW);
}

QStringList TESMForm::Lines() const
{
    const QString text = SMW->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TESMForm::AddLine(const QString& ALine)
{
    SMW->appendPlainText(ALine);
    repaint();
}

void TESMForm::ReplaceLastLine(const QString& ALine)
{
    if (SMW->document()->isEmpty()) {
        AddLine(ALine);
        return;
    }
    QTextCursor c(SMW->document()->lastBlock());
    c.select(QTextCursor::BlockUnderCursor);
    // Selects the last line's text again without the separator before it, which BlockUnderCursor
    // includes; otherwise the new text would join the line above.
    c.movePosition(QTextCursor::StartOfBlock);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(ALine);
    repaint();
}

void TESMForm::Clear() { SMW->clear(); }

TESMForm* ESMForm()
{
    if (!owner()) {
        owner() = std::make_unique<TESMForm>();
        qAddPostRoutine(&DestroyESMForm);
    }
    return owner().get();
}

void DestroyESMForm() { owner().reset(); }

void BindSleepWindowHooks(TSleepWindowHooks& AHooks, TESMForm* (*AForm)(), TESMForm* (*AExisting)())
{
    AHooks.Show = [AForm] {
        TESMForm* f = AForm();
        // The form outlives a run, so the lines of the last sequence are removed before it
        // appears.
        f->Clear();
        f->show();
        f->repaint();
    };
    // Close asks only for an existing form, so it does not create a window just to hide it; the
    // hidden form keeps its lines until the next Show.
    AHooks.Close = [AExisting] {
        if (TESMForm* f = AExisting())
            f->hide();
    };
    AHooks.AddLine = [AForm](const QString& s) { AForm()->AddLine(s); };
    AHooks.ReplaceLastLine = [AForm](const QString& s) { AForm()->ReplaceLastLine(s); };
}

void InstallSleepWindowHooks()
{
    BindSleepWindowHooks(SleepWindowHooks(), &ESMForm, [] { return owner().get(); });
}
