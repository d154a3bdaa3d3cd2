#include "matrix/Unit1.h"

#include <qdrawutil.h>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include <stdexcept>

#include "about/Unit2.h"
#include "gui/GuiCommon.h"
#include "matrix/Unit3.h"
#include "ui_Unit1.h"

TForm1* Form1 = nullptr;

using namespace Unit1;

namespace {

// The circuit's structural matrix: +1 where the branch current flows into the node, -1 where it
// flows out of it. Row r is node r-1.
constexpr int DefaultMatrix[6][8] = {
    {-1, 0, 0, -1, 1, 0, 0, 0}, {1, -1, 0, 0, 0, -1, 0, 0}, {0, 0, -1, 0, 0, 1, 0, 0},
    {0, 1, 1, 0, 0, 0, -1, 1},  {0, 0, 0, 0, -1, 0, 1, 0},  {0, 0, 0, 1, 0, 0, 0, -1},
};

const QColor Teal(0, 128, 128);

void DrawSunkenEdge(QWidget* widget) {
    QPainter painter(widget);
    qDrawWinPanel(&painter, widget->rect(), widget->palette(), true);
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm1>()) {
    ui->setupUi(this);
    setFixedSize(561, 373);

    const QString arial = QStringLiteral("Arial");
    setFont(GuiCommon::PixelFont(QStringLiteral("MS Sans Serif"), 11));
    GuiCommon::SetBackground(this, Qt::black);
    for (QLabel* label : {ui->Label1, ui->Label2}) {
        label->setFont(GuiCommon::PixelFont(arial, 16, true));
        GuiCommon::SetColours(label, Qt::yellow);
    }
    for (QLabel* label : {ui->Label3, ui->Label4, ui->Label5}) {
        label->setFont(GuiCommon::PixelFont(arial, 13));
        GuiCommon::SetColours(label, Qt::white);
    }
    for (QWidget* panel : {ui->Panel1, ui->Panel2}) {
        GuiCommon::SetBackground(panel, Teal);
        for (QLineEdit* cell : panel->findChildren<QLineEdit*>()) {
            GuiCommon::SetColours(cell, Qt::black, Qt::white);
            cell->setAlignment(Qt::AlignCenter);
        }
    }
    GuiCommon::SetColours(ui->Edit97, Qt::white, Qt::black);
    GuiCommon::SetColours(ui->Memo1, Qt::white, Qt::black);
    // The memo draws the edge as its frame; the step field has none and gets it painted over.
    GuiCommon::SetSunkenEdgeColours(ui->Edit97);
    GuiCommon::SetSunkenEdgeColours(ui->Memo1);
    ui->Edit97->setTextMargins(2, 2, 2, 2);
    ui->Edit97->installEventFilter(this);
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(ui->BitBtn1), static_cast<QAbstractButton*>(ui->BitBtn2),
          static_cast<QAbstractButton*>(ui->BitBtn3), static_cast<QAbstractButton*>(ui->BitBtn4),
          static_cast<QAbstractButton*>(ui->BitBtn5)})
        button->setFont(GuiCommon::PixelFont(arial, 11, true));
    GuiCommon::SetGlyph(ui->BitBtn1, "BBIGNORE");
    GuiCommon::SetGlyph(ui->BitBtn3, "BBCLOSE");
    GuiCommon::SetGlyph(ui->BitBtn5, "BBRETRY");
    ui->BitBtn2->setIcon(GuiCommon::LoadGlyph("QUESTION"));
    ui->BitBtn4->setIcon(GuiCommon::LoadGlyph("BOARDPEN"));

    for (QLineEdit* edit : findChildren<QLineEdit*>())
        if (edit->objectName().startsWith(QLatin1String("Edit"))) EditsByName.insert(edit->objectName(), edit);
    for (int n = 1; n <= 2 * GridRows * GridColumns; ++n) Cell(n)->installEventFilter(this);

    // The default structural matrix.
    for (int r = 1; r <= GridRows; ++r)
        for (int c = 1; c <= GridColumns; ++c)
            Cell(InputCell(r, c))->setText(QString::number(DefaultMatrix[r - 1][c - 1]));

    // Editable, showing "Вручную" with no item selected.
    ui->ComboBox1->setCurrentIndex(-1);
    ui->ComboBox1->setEditText(QStringLiteral("Вручную"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);

    // Over each result column, just above the panel.
    for (int c = 1; c <= GridColumns; ++c) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("BranchNumber%1").arg(c));
        const QLineEdit* column = Cell(ResultCell(1, c));
        label->setGeometry(ui->Panel2->x() + column->x(), ui->Panel2->y() - 13, column->width(), 13);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(GuiCommon::PixelFont(arial, 11, true));
        GuiCommon::SetColours(label, Qt::white);
        label->hide();
        BranchNumber[c] = label;
    }

    connect(ui->BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
    connect(ui->BitBtn5, &QToolButton::clicked, this, &TForm1::BitBtn5Click);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(ui->ComboBox1, &QComboBox::currentIndexChanged, this, &TForm1::ComboBox1Change);
    connect(ui->ComboBox1, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // Typing leaves no item selected, so the index follows the text as the user edits it.
        QComboBox* box = ui->ComboBox1;
        if (box->currentIndex() >= 0 && box->itemText(box->currentIndex()) != text) {
            const QSignalBlocker blocker(box);
            const int cursor = box->lineEdit()->cursorPosition();
            box->setCurrentIndex(-1);
            box->lineEdit()->setText(text);
            box->lineEdit()->setCursorPosition(cursor);
        }
        ComboBox1Change();
    });

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
}

TForm1::~TForm1() = default;

QLineEdit* TForm1::Cell(int number) const {
    QLineEdit* cell = EditsByName.value(QStringLiteral("Edit%1").arg(number));
    if (!cell) throw std::logic_error("no cell Edit" + std::to_string(number));
    return cell;
}

void TForm1::SetComment(const QString& text) { ui->Memo1->setPlainText(text); }

void TForm1::ShowManualLook() {
    ui->BitBtn1->setText(QStringLiteral("&Шаг"));
    GuiCommon::SetGlyph(ui->BitBtn1, "BBIGNORE");
}

void TForm1::ShowStoppedLook() {
    ui->BitBtn1->setText(QStringLiteral("&Старт"));
    GuiCommon::SetGlyph(ui->BitBtn1, "BBOK");
}

void TForm1::ShowRunningLook() {
    ui->BitBtn1->setText(QStringLiteral("&Стоп"));
    GuiCommon::SetGlyph(ui->BitBtn1, "BBCANCEL");
}

void TForm1::FormCreate() { ResetStepper(); }

void TForm1::BitBtn1Click() {
    GuiCommon::RunGuarded([this] {
        if (ui->ComboBox1->currentIndex() != 1) {
            MakeStep();
        } else if (Timer1->isActive()) {
            ui->ComboBox1->setEnabled(true);
            ShowStoppedLook();
            Timer1->stop();
        } else {
            ui->ComboBox1->setEnabled(false);
            ShowRunningLook();
            MakeStep();
            if (ui->BitBtn1->isEnabled()) Timer1->start();
        }
    });
}

void TForm1::Timer1Timer() {
    GuiCommon::RunGuarded([this] { MakeStep(); });
}

void TForm1::ComboBox1Change() {
    if (ui->ComboBox1->currentIndex() == 0)
        ShowManualLook();
    else
        ShowStoppedLook();
}

void TForm1::BitBtn5Click() {
    if (ui->ComboBox1->currentIndex() == 1) {
        ShowStoppedLook();
        Timer1->stop();
    }
    ResetStepper();
    HideBranchNumbers();
    ui->Edit97->clear();
    ui->BitBtn1->setEnabled(true);
    for (int r = 1; r <= GridRows; ++r)
        for (int c = 1; c <= GridColumns; ++c) Cell(ResultCell(r, c))->clear();
    ui->Memo1->clear();
    for (int c = 1; c <= GridColumns; ++c) Cell(ResultCell(GridRows, c))->show();
    ui->ComboBox1->setEnabled(true);
}

void TForm1::BitBtn2Click() {
    if (!AboutBox) return;
    AboutBox->show();
    AboutBox->raise();
    AboutBox->activateWindow();
}

void TForm1::BitBtn4Click() {
    if (!Form3) return;
    Form3->show();
    Form3->raise();
    Form3->activateWindow();
}

void TForm1::BitBtn3Click() { close(); }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Edit97 && event->type() == QEvent::Paint) {
        static_cast<QObject*>(ui->Edit97)->event(event);  // the text first, the edge around it
        DrawSunkenEdge(ui->Edit97);
        return true;
    }
    if (event->type() == QEvent::FocusOut && watched != ui->Edit97) {
        // A cell left after typing shows the start of its text again, as it does after a step.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            static_cast<QLineEdit*>(watched)->setCursorPosition(0);
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The main window's end is the program's end, whatever other window is still open.
    event->accept();
    QCoreApplication::quit();
}

void TForm1::MakeStep() {
    GridTexts input;
    for (int r = 1; r <= GridRows; ++r)
        for (int c = 1; c <= GridColumns; ++c) input[r - 1][c - 1] = Cell(InputCell(r, c))->text().toStdString();
    const StepResult result = Unit1::MakeStep(input);
    ShowStep(result);
    if (!result.Error.empty()) throw std::runtime_error(result.Error);
}

void TForm1::ShowStep(const StepResult& result) {
    ui->Edit97->setText(QString::number(result.Step));
    for (int r = 1; r <= GridRows; ++r)
        for (int c = 1; c <= GridColumns; ++c) {
            QLineEdit* cell = Cell(ResultCell(r, c));
            const QString text = QString::fromStdString(result.Cells[r - 1][c - 1]);
            if (cell->text() != text) {  // a step changes one row at most
                cell->setText(text);
                cell->setCursorPosition(0);  // a value wider than its cell shows its start, its sign
            }
            if (r == 1 && cell->font().strikeOut() != result.FirstRowStruckOut) {
                // The node-0 row is struck out in red while step 1 shows it.
                QPalette palette = cell->palette();
                palette.setColor(QPalette::Text, result.FirstRowStruckOut ? Qt::red : Qt::black);
                cell->setPalette(palette);
                QFont font = cell->font();
                font.setStrikeOut(result.FirstRowStruckOut);
                cell->setFont(font);
            }
            if (r == GridRows) cell->setHidden(result.SixthRowHidden);
        }
    if (result.ColumnsExchanged) ShowBranchNumbers();
    if (result.Comment) SetComment(QString::fromStdString(*result.Comment));
    if (result.Done != Completion::Running) FinishRun();
}

void TForm1::FinishRun() {
    // Disabling the focused step button would pass the focus on to the step field and select its
    // text; Reset, the one way on from here, takes it instead.
    if (focusWidget() == ui->BitBtn1) ui->BitBtn5->setFocus(Qt::OtherFocusReason);
    ui->ComboBox1->setEnabled(false);
    ui->BitBtn1->setEnabled(false);
    if (ui->ComboBox1->currentIndex() == 1) {
        ShowStoppedLook();
        Timer1->stop();
    }
}

void TForm1::ShowBranchNumbers() {
    for (int c = 1; c <= 8; ++c) {
        BranchNumber[c]->setText(QString::number(BranchOrder[c]));
        // Columns that hold another branch than their own stand out.
        GuiCommon::SetColours(BranchNumber[c], BranchOrder[c] == c ? Qt::white : Qt::yellow);
        BranchNumber[c]->show();
    }
}

void TForm1::HideBranchNumbers() {
    for (int c = 1; c <= 8; ++c) BranchNumber[c]->hide();
}
