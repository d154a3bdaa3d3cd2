#include "matrix/Application.h"

#include <exception>

#include "gui/GuiCommon.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Veltrax matrix calculator"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        GuiCommon::ShowException(error);
    }
    return false;
}
