#pragma once
// The application object: its title, and the error box for an exception that reaches the
// event loop.

#include <QApplication>

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    // An exception thrown while an event is handled ends that handler and is shown in the
    // application's error box.
    bool notify(QObject* receiver, QEvent* event) override;
};
