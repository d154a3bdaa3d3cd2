// vxcalc: the matrix calculator.

#include "about/Unit2.h"
#include "gui/GuiCommon.h"
#include "matrix/Application.h"
#include "matrix/Unit1.h"
#include "matrix/Unit3.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    application.setWindowIcon(QIcon(GuiCommon::LoadBitmap("MAINICON")));
    application.setQuitOnLastWindowClosed(false);  // the main window's close ends the program

    Form1 = new TForm1;
    // Loading the sound system to find the device would delay the main window: it is asked for
    // once the main window is on the screen, and the About window takes the answer when shown.
    Unit2::DecideMusicWhenFirstNeeded();
    AboutBox = new TAboutBox;
    Form3 = new TForm3;
    Form1->show();
    GuiCommon::AfterFirstPaint(Form1, [] { Unit2::AskForDevice(); });
    const int result = application.exec();

    delete Form3;
    delete AboutBox;
    delete Form1;
    Form3 = nullptr;
    AboutBox = nullptr;
    Form1 = nullptr;
    return result;
}
