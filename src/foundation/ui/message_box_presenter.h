#pragma once
#include <QObject>

#include "foundation/message_box.h"

class QMessageBox;

// Draws the program's message boxes with QMessageBox. Create it on the main
// thread once the application object exists; it registers itself for
// ThreadSafeMessageBox and unregisters when destroyed.
//
// Its methods may be called from any thread: from a worker the box is shown
// on the main thread and the worker blocks until it is answered.
class TMessageBoxPresenter : public QObject, public IMessageBoxPresenter {
    Q_OBJECT
public:
    explicit TMessageBoxPresenter(QObject* parent = nullptr);
    ~TMessageBoxPresenter() override;

    int ShowMessageBox(const QString& caption, const QString& text, int type) override;
    void ShowTimedNotice(const QString& text, int milliseconds) override;

    // Message texts separate their lines with a carriage return; the box
    // wants line feeds.
    static QString DisplayText(const QString& text);
    // The box's title: the caption, or the program's name when there is none.
    static QString WindowTitle(const QString& caption);

private:
    int ShowHere(const QString& caption, const QString& text, int type);
    void ShowTimedNoticeHere(const QString& text, int milliseconds);
    bool OnOwnThread() const;
};
