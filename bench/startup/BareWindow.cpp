// A bare Qt window the size of vxcalc's main window with the same 96 edit boxes in two panels:
// the start-up time that any Qt program of this shape has.

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(561, 373);
    window.setWindowTitle(QStringLiteral("Bare window"));
    for (int x : {24, 328}) {
        auto* panel = new QFrame(&window);
        panel->setGeometry(x, 48, 209, 161);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        for (int cell = 0; cell < 48; ++cell) {
            auto* edit = new QLineEdit(panel);
            edit->setGeometry(8 + 24 * (cell % 8), 8 + 24 * (cell / 8), 17, 21);
            edit->setText(QStringLiteral("0"));
        }
    }
    window.show();
    return application.exec();
}
