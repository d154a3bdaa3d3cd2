#pragma once
// The application object: its title, Qt's own texts in Russian, the error box for an exception that reaches the event
// loop, and the keyboard rule that Enter presses the focused button.

#include <QApplication>

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    // An exception thrown while an event is handled ends that handler and is shown in the
    // application's error box. Enter or Return on a focused button presses it, as Space does.
    bool notify(QObject* receiver, QEvent* event) override;

    // Installs Qt's Russian translation of its own texts from the folder (at start: Qt's
    // translations folder). False, with nothing changed, when it is not there.
    static bool InstallQtTranslation(const QString& folder);
};
