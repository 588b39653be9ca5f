#pragma once
// Answers a command's modal dialogs as they come, in order: each step gets
// the active modal widget and returns true once it has dealt with it.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

class ModalSteps {
public:
    using TStep = std::function<bool(QWidget*)>;
    explicit ModalSteps(std::deque<TStep> steps) : steps_(std::move(steps))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (w && !steps_.empty() && steps_.front()(w))
                steps_.pop_front();
        });
        poll_.start(10);
    }
    bool Done() const { return steps_.empty(); }

private:
    std::deque<TStep> steps_;
    QTimer poll_;
};

// Chooses files of one folder in an open dialog by typing their names.
inline ModalSteps::TStep ChooseFiles(const QStringList& files)
{
    return [files](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d)
            return false;
        d->setDirectory(QFileInfo(files.first()).path());
        QStringList quoted;
        for (const QString& f : files)
            quoted << QLatin1Char('"') + QFileInfo(f).fileName() + QLatin1Char('"');
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(quoted.join(QLatin1Char(' ')));
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
        return true;
    };
}

// Types AText into an input dialog of that title and prompt and confirms.
inline ModalSteps::TStep TypeText(const QString& ATitle, const QString& ALabel, const QString& AText)
{
    return [ATitle, ALabel, AText](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        if (!d)
            return false;
        EXPECT_EQ(d->windowTitle(), ATitle);
        EXPECT_EQ(d->labelText(), ALabel);
        d->setTextValue(AText);
        d->accept();
        return true;
    };
}
