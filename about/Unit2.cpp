/*
 * Runs an About dialog with background music. The constructor builds the widgets and ends in
 * FormCreate, which either calls DecideMusic at once or leaves it to the first show or
 * music-button click. DecideMusic sets the two global flags, creates the engine and loads the
 * song; after that, showing the window plays, closing it stops, and the button and slider steer
 * the same engine.
 */
#include "about/Unit2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QShowEvent>
#include <QTimer>

#include <future>

#include "gui/GuiCommon.h"
#include "platform/WaveOut.h"
#include "player/CYmPlayer.h"
#include "ui_Unit2.h"

namespace Unit2 {
bool MusicAvailable = false;
bool MusicOn = false;

namespace {
std::future<WaveOut::MMRESULT> DeviceAnswer;
bool DecideLater = false;

// get() waits for the asking thread and leaves the future empty, so an answer serves once; with
// nothing pending, the device is queried here on the calling thread.
WaveOut::MMRESULT TakeDeviceAnswer() {
    if (DeviceAnswer.valid()) return DeviceAnswer.get();
    WaveOut::WaveOutCaps caps{};
    return WaveOut::GetDevCaps(0, &caps, sizeof caps);
}
}  // namespace

void AskForDevice() {
    if (!DeviceAnswer.valid()) DeviceAnswer = WaveOut::AskDevicePresent();
}

void DecideMusicWhenFirstNeeded() { DecideLater = true; }
}  // namespace Unit2

TAboutBox* AboutBox = nullptr;

using namespace Unit2;

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TAboutBox>()) {
    ui->setupUi(this);
    setFixedSize(524, 321);
    setModal(false);

    setFont(GuiCommon::PixelFont(QStringLiteral("MS Sans Serif"), 11));
    GuiCommon::SetBackground(this, Qt::black);
    ui->Image1->setPixmap(GuiCommon::LoadBitmap("ABOUTPIC"));
    ui->Memo1->setFont(GuiCommon::PixelFont(QStringLiteral("Courier"), 11));
    GuiCommon::SetColours(ui->Memo1, Qt::white, Qt::black);
    GuiCommon::SetSunkenEdgeColours(ui->Memo1, true);
    GuiCommon::SetBackground(ui->Panel1, Qt::black);
    GuiCommon::SetBackground(ui->Panel2, Qt::black);
    // The slider draws its tick marks in a shade of its window colour: the standard one keeps
    // them visible on the black panel.
    QPalette sliderPalette = ui->TrackBar1->palette();
    sliderPalette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    ui->TrackBar1->setPalette(sliderPalette);
    ui->Label1->setFont(GuiCommon::PixelFont(QStringLiteral("Arial"), 16));
    GuiCommon::SetColours(ui->Label1, Qt::yellow);
    ui->Label2->setFont(GuiCommon::PixelFont(QStringLiteral("Arial"), 11));
    GuiCommon::SetColours(ui->Label2, Qt::yellow);
    ui->BitBtn1->setFont(GuiCommon::PixelFont(QStringLiteral("Arial"), 13, true));
    GuiCommon::SetGlyph(ui->BitBtn1, "BBALL");

    connect(ui->TrackBar1, &QSlider::valueChanged, this, &TAboutBox::TrackBar1Change);
    connect(ui->SpeedButton1, &QToolButton::clicked, this,
            [this] { GuiCommon::RunGuarded([this] { SpeedButton1Click(); }); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TAboutBox::BitBtn1Click);

    FormCreate();
}

TAboutBox::~TAboutBox() { FormDestroy(); }

void TAboutBox::ShowMusicState() {
    ui->SpeedButton1->setIcon(QIcon(GuiCommon::LoadBitmap(MusicOn ? "V2" : "V1")));
    ui->SpeedButton1->setProperty("glyph", QString::fromLatin1(MusicOn ? "V2" : "V1"));
    ui->TrackBar1->setEnabled(MusicAvailable);
}

void TAboutBox::FormCreate() {
    if (DecideLater) {
        // The postponement counts for one window; the next one created decides at once.
        DecideLater = false;
        musicUndecided = true;
        MusicAvailable = false;
        MusicOn = false;
        ShowMusicState();
        return;
    }
    DecideMusic();
}

void TAboutBox::DecideMusic() {
    // Cleared before anything can fail, so a later show or click does not start a second set-up.
    musicUndecided = false;
    if (TakeDeviceAnswer() != WaveOut::MMSYSERR_NOERROR) {
        MusicAvailable = false;
        MusicOn = false;
        ShowMusicState();
        return;
    }
    MusicAvailable = true;
    MusicOn = true;
    Engine = std::make_unique<CYmEngine>();
    Engine->SetLoop(true);
    Engine->SetStereoLayout(1);
    Engine->SetVolume(128);
    ShowMusicState();
    // A failed load takes the flags back and drops the engine, because FormShow, FormClose and
    // SpeedButton1Click use Engine on the word of MusicAvailable alone.
    if (!Engine->LoadSong("FLYDREAM.YM")) {
        MusicAvailable = false;
        MusicOn = false;
        ShowMusicState();
        Engine.reset();
        return;
    }
    Engine->SetChipClock(1773400);

    // A song that has played to its end is released here, on the window's thread: the device's
    // callback cannot do it. The looping song never ends, but the engine may be told otherwise.
    auto* finishPoll = new QTimer(this);
    finishPoll->setInterval(250);
    connect(finishPoll, &QTimer::timeout, this, [this] {
        // Engine is checked on each tick, as the timer belongs to the window and is deleted only
        // after FormDestroy has reset Engine.
        if (Engine) GuiCommon::RunGuarded([this] { Engine->FinishIfEnded(); });
    });
    finishPoll->start();
}

void TAboutBox::FormShow() {
    // Has to precede the test below, since it sets both flags: with a device and a loaded song,
    // the first show starts playing.
    if (musicUndecided) DecideMusic();
    if (MusicAvailable && MusicOn) Engine->Play();
}

void TAboutBox::FormClose() {
    // MusicOn stays as it is, so music that was on starts again at the next show.
    if (MusicAvailable) Engine->Stop();
}

void TAboutBox::FormDestroy() {
    // Stopped here, so that a device error reaches the error box like any other; the engine's
    // destructor then only releases what the error left open, quietly.
    if (Engine) GuiCommon::RunGuarded([this] { Engine->Stop(); });
    Engine.reset();
}

void TAboutBox::TrackBar1Change(int position) {
    // The cast keeps the low eight bits: 255 passes unchanged, while 256 would arrive as 0.
    if (Engine) Engine->SetVolume(static_cast<std::uint8_t>(position));
}

void TAboutBox::SpeedButton1Click() {
    if (musicUndecided) DecideMusic();
    if (!MusicAvailable) return;
    if (MusicOn) {
        MusicOn = false;
        Engine->Stop();
    } else {
        MusicOn = true;
        Engine->Play();
    }
    ShowMusicState();
}

void TAboutBox::BitBtn1Click() { close(); }

// QDialog's own reject() hides the window without a close event; going through close() makes
// Escape reach closeEvent and so FormClose.
void TAboutBox::reject() { close(); }

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising, and
    // must not call Play() again.
    if (!event->spontaneous()) GuiCommon::RunGuarded([this] { FormShow(); });
}

void TAboutBox::closeEvent(QCloseEvent* event) {
    GuiCommon::RunGuarded([this] { FormClose(); });
    // Accepted directly: the QDialog handler would call reject(), which here calls close() again.
    event->accept();
}
