// Ends the program as soon as its first window has been exposed and painted: linked into both
// start-up programs, so that both are timed to the same point.

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

class EndAtFirstExpose : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !ending_) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isVisible()) {
                ending_ = true;
                // Queued, so that the expose is handled (the window painted) first.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [] {
                        std::fflush(nullptr);
                        std::_Exit(0);
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    bool ending_ = false;
};

void InstallEndAtFirstExpose() {
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new EndAtFirstExpose(app));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallEndAtFirstExpose)
