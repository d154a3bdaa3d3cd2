/*
 * Sets up a fixed-size, non-modal dialog with one picture and two labels, all styled once in the
 * constructor. The button, Escape through reject() and the title bar's close all end in
 * closeEvent, which accepts.
 */
#include "matrix/Unit3.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "gui/GuiCommon.h"
#include "ui_Unit3.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm3>()) {
    ui->setupUi(this);
    setFixedSize(404, 321);
    setModal(false);

    const QString arial = QStringLiteral("Arial");
    setFont(GuiCommon::PixelFont(QStringLiteral("MS Sans Serif"), 11));
    GuiCommon::SetBackground(this, Qt::black);
    for (QLabel* label : {ui->Label1, ui->Label2}) {
        label->setFont(GuiCommon::PixelFont(arial, 13));
        GuiCommon::SetColours(label, Qt::yellow);
    }
    ui->Image1->setPixmap(GuiCommon::LoadBitmap("SCHEME"));
    ui->BitBtn1->setFont(GuiCommon::PixelFont(arial, 11, true));
    GuiCommon::SetGlyph(ui->BitBtn1, "BBCANCEL");
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);

    // Without a screen the placement is left to the window system.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Defaulted here because unique_ptr needs the complete Ui::TForm3 to delete it.
TForm3::~TForm3() = default;

void TForm3::BitBtn1Click() { close(); }

void TForm3::reject() { BitBtn1Click(); }

// QDialog's own closeEvent would call reject(), which here calls close() again.
void TForm3::closeEvent(QCloseEvent* event) { event->accept(); }
