#pragma once
// The schematic window: the circuit whose structural matrix the main window holds.

#include <QDialog>

#include <memory>

class QCloseEvent;

namespace Ui {
class TForm3;
}

class TForm3 : public QDialog {
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

public slots:
    void BitBtn1Click();
    // Escape presses the close button; closing only hides the window.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::TForm3> ui;
};

// The one schematic window, created at program start after the About window.
extern TForm3* Form3;
