#pragma once
// The About window: what the program is for and how to use it, with the music controls.

#include <QDialog>

#include <memory>

class CYmEngine;
class QCloseEvent;
class QShowEvent;

namespace Ui {
class TAboutBox;
}

namespace Unit2 {
// A wave-out device exists and the song loaded: the music controls work and an engine exists.
extern bool MusicAvailable;
// The user wants music; survives closing and reopening the window.
extern bool MusicOn;
// Starts asking whether a wave-out device exists, so that the sound system loads beside the
// rest of the program's start; the next About window created takes this answer.
void AskForDevice();
}  // namespace Unit2

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    // The player engine; none while there is no music.
    std::unique_ptr<CYmEngine> Engine;

public slots:
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void TrackBar1Change(int position);
    void SpeedButton1Click();
    void BitBtn1Click();

    // Closing (by the button, the close box or Escape) runs FormClose and only hides the window.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Puts the music controls in the look the music state asks for: V2 and a working slider
    // while music is available and on, V1 otherwise; the slider works whenever music is available.
    void ShowMusicState();

    std::unique_ptr<Ui::TAboutBox> ui;
};

// The one About window, created at program start after the main window.
extern TAboutBox* AboutBox;
