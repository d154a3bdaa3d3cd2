#include "about/Unit2.h"

#include <QCloseEvent>
#include <QShowEvent>

#include "about/GuiCommon.h"
#include "player/CYmPlayer.h"
#include "ui_Unit2.h"

namespace Unit2 {
bool MusicAvailable = false;
bool MusicOn = false;
}  // namespace Unit2

TAboutBox* AboutBox = nullptr;

using namespace Unit2;

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TAboutBox>()) {
    ui->setupUi(this);
    setFixedSize(524, 321);
    setModal(false);

    setFont(GuiCommon::PixelFont(QStringLiteral("MS Sans Serif"), 11));
    GuiCommon::SetColours(this, Qt::white, Qt::black);
    ui->Image1->setPixmap(GuiCommon::LoadBitmap("ABOUTPIC"));
    ui->Memo1->setFont(GuiCommon::PixelFont(QStringLiteral("Courier"), 11));
    GuiCommon::SetColours(ui->Memo1, Qt::white, Qt::black);
    GuiCommon::SetColours(ui->Panel1, Qt::yellow, Qt::black);
    GuiCommon::SetColours(ui->Panel2, Qt::white, Qt::black);
    ui->Label1->setFont(GuiCommon::PixelFont(QStringLiteral("Arial"), 16));
    GuiCommon::SetColours(ui->Label1, Qt::yellow);
    ui->Label2->setFont(GuiCommon::PixelFont(QStringLiteral("Arial"), 11));
    GuiCommon::SetColours(ui->Label2, Qt::yellow);
    ui->BitBtn1->setFont(GuiCommon::PixelFont(QStringLiteral("Arial"), 13, true));
    GuiCommon::SetGlyph(ui->BitBtn1, "BBALL");

    connect(ui->TrackBar1, &QSlider::valueChanged, this, &TAboutBox::TrackBar1Change);
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TAboutBox::SpeedButton1Click);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TAboutBox::BitBtn1Click);

    FormCreate();
}

TAboutBox::~TAboutBox() {
    FormDestroy();
}

void TAboutBox::ShowMusicState() {
    ui->SpeedButton1->setIcon(QIcon(GuiCommon::LoadBitmap(MusicOn ? "V2" : "V1")));
    ui->SpeedButton1->setProperty("glyph", QString::fromLatin1(MusicOn ? "V2" : "V1"));
    ui->TrackBar1->setEnabled(MusicAvailable);
}

void TAboutBox::FormCreate() {
    // No music until the engine is wired in: V1 shown, slider disabled.
    MusicAvailable = false;
    MusicOn = false;
    ShowMusicState();
}

void TAboutBox::FormShow() {
}

void TAboutBox::FormClose() {
}

void TAboutBox::FormDestroy() {
    Engine.reset();
}

void TAboutBox::TrackBar1Change(int /*position*/) {
}

void TAboutBox::SpeedButton1Click() {
    if (!MusicAvailable) return;
}

void TAboutBox::BitBtn1Click() {
    close();
}

void TAboutBox::reject() {
    close();
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) GuiCommon::RunGuarded([this] { FormShow(); });
}

void TAboutBox::closeEvent(QCloseEvent* event) {
    GuiCommon::RunGuarded([this] { FormClose(); });
    event->accept();
}
