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
// Starts asking whether a wave-out device exists on a thread of its own; the About window
// takes this answer instead of asking itself.
void AskForDevice();
// For a program that shows its main window first: the next About window created leaves its
// music undecided until it is first shown (or its music button is used), nothing of it being
// visible before, and takes the device's answer then. The sound system so loads after the main
// window is on the screen, not before.
void DecideMusicWhenFirstNeeded();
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
    // FormCreate's device question and music set-up, run once: at creation, or when the window
    // is first needed if the program left it undecided.
    void DecideMusic();

    // Puts the music controls in the look the music state asks for: V2 and a working slider
    // while music is available and on, V1 otherwise; the slider works whenever music is available.
    void ShowMusicState();

    std::unique_ptr<Ui::TAboutBox> ui;
    bool musicUndecided = false;
};

// The one About window, created at program start after the main window.
extern TAboutBox* AboutBox;
