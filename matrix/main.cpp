// vxcalc: the matrix calculator.

#include "about/Unit2.h"
#include "gui/GuiCommon.h"
#include "matrix/Application.h"
#include "matrix/Unit1.h"
#include "matrix/Unit3.h"

int main(int argc, char** argv) {
    // The About window's device check runs while the toolkit starts, not before the main window.
    Unit2::AskForDevice();
    TApplication application(argc, argv);
    application.setWindowIcon(QIcon(GuiCommon::LoadBitmap("MAINICON")));
    application.setQuitOnLastWindowClosed(false);  // the main window's close ends the program

    Form1 = new TForm1;
    AboutBox = new TAboutBox;
    Form3 = new TForm3;
    Form1->show();
    const int result = application.exec();

    delete Form3;
    delete AboutBox;
    delete Form1;
    Form3 = nullptr;
    AboutBox = nullptr;
    Form1 = nullptr;
    return result;
}
