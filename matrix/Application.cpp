#include "matrix/Application.h"

#include <QAbstractButton>
#include <QKeyEvent>

#include <exception>

#include "gui/GuiCommon.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Veltrax matrix calculator"));
}

namespace {

bool IsEnterOnFocusedButton(QObject* receiver, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->isAutoRepeat() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const auto* button = qobject_cast<const QAbstractButton*>(receiver);
    return button && button->isEnabled() && button->hasFocus();
}

}  // namespace

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        if (IsEnterOnFocusedButton(receiver, event)) {
            static_cast<QAbstractButton*>(receiver)->click();
            return true;
        }
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        GuiCommon::ShowException(error);
    }
    return false;
}
