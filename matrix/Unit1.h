#pragma once
// The main window: the input grid with the circuit's structural matrix, the result grid, and the
// controls that step the transformation into the matrix of principal cuts by hand or on a timer.

#include <QHash>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QAbstractButton;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace Ui {
class TForm1;
}

// The stepper's state, alive for the whole run. Matrix indices start at 1.
namespace Unit1 {
// Rows 1..5 are nodes 1..5 as loaded, column j holds the branch BranchOrder[j].
extern std::int8_t WorkMatrix[6][9];
// The diagonal position being worked on; reaches 6 only at completion.
extern std::uint8_t Pivot;
// The number of the last step made, 0 before the first step. Wide enough that a run which never
// completes keeps counting instead of wrapping back into steps 1 and 2.
extern std::uint32_t StepNo;
// The branch standing in each column of WorkMatrix; columns change places only when a pivot
// column has no nonzero entry at or below the pivot.
extern std::uint8_t BranchOrder[9];

// Text to integer as the input cells are read: leading blanks, an optional sign, then decimal
// digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X", up to the end of the text,
// within the signed 32-bit range. Throws std::runtime_error "'<text>' is not a valid integer value".
std::int32_t StrToInt(const QString& text);
}  // namespace Unit1

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The stepper.
    void MakeStep();
    void CrossOutNodeRow();
    void LoadWorkMatrix();
    void TransformStep();
    void ShowWorkMatrix();
    bool IsIdentityBlock() const;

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
    void closeEvent(QCloseEvent* event) override;

private:
    // A grid cell by its name, "Edit" followed by its number.
    QLineEdit* Cell(int number) const;
    void SetComment(const QString& text);
    // The step button's looks.
    void ShowManualLook();
    void ShowStoppedLook();
    void ShowRunningLook();
    // Completion, or a run that cannot go on: the comment, then the step controls are disabled
    // and automatic stepping stops.
    void FinishRun(const QString& comment);
    // Column k has nothing nonzero at or below the pivot: exchange it with the first later column
    // that has. Returns that column, or 0 when none qualifies (the rows are dependent).
    int ExchangePivotColumn();
    // The branch numbers over the result grid's columns, shown once columns changed places.
    void ShowBranchNumbers();
    void HideBranchNumbers();

    std::unique_ptr<Ui::TForm1> ui;
    // The window's edit boxes by name, so that a step finds its cells quickly.
    QHash<QString, QLineEdit*> EditsByName;
    QTimer* Timer1 = nullptr;
    QLabel* BranchNumber[9] = {};
};

// The main window, created first at program start.
extern TForm1* Form1;
