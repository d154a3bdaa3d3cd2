#pragma once
// The main window: the input grid with the circuit's structural matrix, the result grid, and the
// controls that step the transformation into the matrix of principal cuts by hand or on a timer.

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

#include "matrix/ReportCopy.h"
#include "matrix/Stepper.h"

class QAbstractButton;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPoint;
class QTimer;

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Makes the stepper's next step and shows what it returns. Throws the conversion error of a
    // step that stopped at an input cell that is not an integer, after showing what it did.
    void MakeStep();

public slots:
    void FormCreate();
    void BitBtn1Click();
    void Timer1Timer();
    void ComboBox1Change();
    void BitBtn5Click();
    void BitBtn2Click();
    void BitBtn4Click();
    void BitBtn3Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The construction of the window, in parts.
    void StyleControls();
    void AddBranchNumbers();
    void ConnectControls();
    // A grid cell by its name, "Edit" followed by its number.
    QLineEdit* Cell(int number) const;
    void SetComment(const QString& text);
    // The step button's looks.
    void ShowManualLook();
    void ShowStoppedLook();
    void ShowRunningLook();
    // Completion, or a run that cannot go on: the step controls are disabled and automatic
    // stepping stops.
    void FinishRun();
    void ShowStep(const Unit1::StepResult& result);
    // The branch numbers over the result grid's columns, shown once columns changed places.
    void ShowBranchNumbers();
    void HideBranchNumbers();
    // Copies for a report: the matrix of a cell's grid as it shows now, and every step made since
    // the start with what the window showed after it.
    bool IsResultCell(const QObject* cell) const;
    ReportCopy::ShownMatrix GridAsShown(bool resultGrid) const;
    void CopyMatrix(bool resultGrid) const;
    void CopySteps() const;
    void ShowCellMenu(QLineEdit* cell, const QPoint& globalPos);
    // A matrix on the clipboard, pasted into the input grid as if typed, or refused with the
    // reason in the comment. False when the clipboard holds no matrix (plain text to paste).
    bool PasteMatrix();

    std::unique_ptr<Ui::TForm1> ui;
    // The window's edit boxes by name, so that a step finds its cells quickly.
    QHash<QString, QLineEdit*> EditsByName;
    QTimer* Timer1 = nullptr;
    QLabel* BranchNumber[9] = {};
    // Every step made since the start, at most Unit1::MaxRunSteps of them.
    QList<ReportCopy::ShownStep> StepsShown;
};

// The main window, created first at program start.
extern TForm1* Form1;
