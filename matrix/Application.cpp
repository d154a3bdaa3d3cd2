#include "matrix/Application.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QTranslator>

#include <exception>

#include "gui/GuiCommon.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Veltrax matrix calculator"));
    InstallQtTranslation(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

namespace {

// Qt's own texts (the edit boxes' context entries, the scroll bars' menus, key names) as Qt
// ships them translated. The program's texts are Russian whatever the locale, so Qt's are too.
const char* const QtTranslation = "qtbase_ru";

bool IsEnterOnFocusedButton(QObject* receiver, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->isAutoRepeat() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const auto* button = qobject_cast<const QAbstractButton*>(receiver);
    return button && button->isEnabled() && button->hasFocus();
}

}  // namespace

bool TApplication::InstallQtTranslation(const QString& folder) {
    auto* translator = new QTranslator(instance());
    // Without the translation Qt's entries stay in English; the program works the same.
    if (translator->load(QLatin1String(QtTranslation), folder) && installTranslator(translator)) return true;
    delete translator;
    return false;
}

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
