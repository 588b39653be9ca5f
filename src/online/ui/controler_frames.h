#pragma once
#include <QFrame>

// The acoustic transmitter and receiver test frames: at most one of each
// lives inside the main window at a time. Closing the main window ends
// them with Kill, which stops their work and frees them.
class TTxControlerFrame : public QFrame {
    Q_OBJECT
public:
    explicit TTxControlerFrame(QWidget* owner);
    ~TTxControlerFrame() override;

    // The frame that exists, or null.
    static TTxControlerFrame* Current();
    // Frees the frame, if any, and clears the reference.
    static void Kill();
};

class TRxControlerFrame : public QFrame {
    Q_OBJECT
public:
    explicit TRxControlerFrame(QWidget* owner);
    ~TRxControlerFrame() override;

    static TRxControlerFrame* Current();
    static void Kill();
};
