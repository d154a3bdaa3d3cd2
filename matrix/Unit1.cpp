#include "matrix/Unit1.h"

#include <qdrawutil.h>
#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <stdexcept>

#include "about/Unit2.h"
#include "gui/GuiCommon.h"
#include "matrix/MatrixPaste.h"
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

// Whether an edit box shows the whole of its text: the room it leaves the text when it paints (its
// contents within frame and text margins, less two pixels each side) against the text's width.
bool ShowsWholeText(const QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (edit->isReadOnly()) option.state |= QStyle::State_ReadOnly;
    option.features = QStyleOptionFrame::None;
    const QRect room =
        edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).marginsRemoved(edit->textMargins());
    constexpr int sideMargin = 2;
    return edit->fontMetrics().horizontalAdvance(edit->text()) + 1 <= room.width() - 2 * sideMargin;
}

// A value too wide for its cell shows whole in the cell's tooltip; the cell shows its start.
void ShowWholeValueAsHint(QLineEdit* cell) { cell->setToolTip(ShowsWholeText(cell) ? QString() : cell->text()); }

// Takes the keys off the menu's entries that show them: another entry carries them now.
void RemoveShownKeys(QMenu* menu, QKeySequence::StandardKey keys) {
    const QString shown = QLatin1Char('\t') + QKeySequence(keys).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions())
        if (action->text().endsWith(shown)) action->setText(action->text().chopped(shown.size()));
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm1>()) {
    ui->setupUi(this);
    setFixedSize(561, 373);

    StyleControls();

    for (QLineEdit* edit : findChildren<QLineEdit*>())
        if (edit->objectName().startsWith(QLatin1String("Edit"))) EditsByName.insert(edit->objectName(), edit);
    for (int n = 1; n <= 2 * GridRows * GridColumns; ++n) {
        QLineEdit* cell = Cell(n);
        cell->installEventFilter(this);
        connect(cell, &QLineEdit::textChanged, this, [cell] { ShowWholeValueAsHint(cell); });
    }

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

    AddBranchNumbers();
    ConnectControls();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
}

// Fonts, colours and glyphs of the window's own controls.
void TForm1::StyleControls() {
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
}

// Over each result column, just above the panel.
void TForm1::AddBranchNumbers() {
    const QString arial = QStringLiteral("Arial");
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
}

void TForm1::ConnectControls() {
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
    StepsShown.clear();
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
    if (watched == ui->Edit97) {
        if (event->type() != QEvent::Paint) return QWidget::eventFilter(watched, event);
        static_cast<QObject*>(ui->Edit97)->event(event);  // the text first, the edge around it
        DrawSunkenEdge(ui->Edit97);
        return true;
    }
    // Otherwise a grid cell.
    auto* cell = static_cast<QLineEdit*>(watched);
    switch (event->type()) {
    case QEvent::FocusOut: {
        // A cell left after typing shows the start of its text again, as it does after a step.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) cell->setCursorPosition(0);
        break;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            CopyMatrix(IsResultCell(cell));
            return true;
        }
        // A matrix on the clipboard fills the input grid; any other text goes into the cell.
        if (key->matches(QKeySequence::Paste) && !IsResultCell(cell) && PasteMatrix()) return true;
        break;
    }
    case QEvent::ContextMenu:
        ShowCellMenu(cell, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    default:
        break;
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
    // A run longer than that only goes over steps it has made already.
    if (StepsShown.size() < MaxRunSteps)
        StepsShown.append({QString::number(result.Step), ui->Memo1->toPlainText(), GridAsShown(true)});
    if (result.Done != Completion::Running) FinishRun();
}

void TForm1::FinishRun() {
    // Disabling the focused step control would pass the focus on to the next control, where a
    // stray Enter or Space could undo the run (Reset) or text would show selected. The result's
    // first cell takes it instead: read-only, nothing selected, and Ctrl+C there copies the result.
    const QWidget* focused = focusWidget();
    if (focused && (focused == ui->BitBtn1 || focused == ui->ComboBox1 || ui->ComboBox1->isAncestorOf(focused)))
        Cell(ResultCell(1, 1))->setFocus(Qt::OtherFocusReason);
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

bool TForm1::IsResultCell(const QObject* cell) const {
    return ui->Panel2->isAncestorOf(qobject_cast<const QWidget*>(cell));
}

ReportCopy::ShownMatrix TForm1::GridAsShown(bool resultGrid) const {
    ReportCopy::ShownMatrix shown;
    const auto cell = [this, resultGrid](int r, int c) {
        return Cell(resultGrid ? ResultCell(r, c) : InputCell(r, c));
    };
    for (int r = 1; r <= GridRows; ++r) {
        if (cell(r, 1)->isHidden()) continue;
        QStringList row;
        for (int c = 1; c <= GridColumns; ++c) row << cell(r, c)->text();
        shown.Rows << row;
    }
    if (resultGrid) {
        shown.FirstRowStruckOut = cell(1, 1)->font().strikeOut();
        if (!BranchNumber[1]->isHidden())
            for (int c = 1; c <= GridColumns; ++c) shown.Header << BranchNumber[c]->text();
    }
    return shown;
}

void TForm1::CopyMatrix(bool resultGrid) const {
    const ReportCopy::ShownMatrix shown = GridAsShown(resultGrid);
    if (ReportCopy::HasText(shown)) QGuiApplication::clipboard()->setMimeData(ReportCopy::MatrixData(shown));
}

void TForm1::CopySteps() const {
    if (!StepsShown.isEmpty()) QGuiApplication::clipboard()->setMimeData(ReportCopy::StepsData(StepsShown));
}

bool TForm1::PasteMatrix() {
    const MatrixPaste::Block block = MatrixPaste::Read(QGuiApplication::clipboard()->mimeData());
    if (!block.Found) return false;
    // The input is read at step 1: a matrix pasted later would not be the one shown.
    if (StepNo != 0) {
        SetComment(QStringLiteral("Матрица не вставлена: вставить её можно до первого шага или после сброса."));
        return true;
    }
    const QString problem = MatrixPaste::ShapeProblem(block);
    if (!problem.isEmpty()) {
        SetComment(problem);
        return true;
    }
    // Five rows are nodes 1 to 5: node 0's row is struck out at step 1 and keeps what it holds.
    const int firstRow = GridRows - static_cast<int>(block.Rows.size()) + 1;
    for (int r = firstRow; r <= GridRows; ++r)
        for (int c = 1; c <= GridColumns; ++c) {
            QLineEdit* cell = Cell(InputCell(r, c));
            cell->setText(block.Rows[r - firstRow][c - 1]);
            cell->setCursorPosition(0);
        }
    ui->Memo1->clear();  // a refusal said before
    return true;
}

void TForm1::ShowCellMenu(QLineEdit* cell, const QPoint& globalPos) {
    // The cell's own editing entries stay below the copies for the report. Ctrl+C copies the
    // matrix now, so the cell's own copy no longer names it.
    QMenu* menu = cell->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    RemoveShownKeys(menu, QKeySequence::Copy);
    QAction* first = menu->actions().value(0);
    const bool resultGrid = IsResultCell(cell);
    auto* copyMatrix = new QAction(QStringLiteral("Копировать матрицу"), menu);
    copyMatrix->setShortcut(QKeySequence::Copy);
    copyMatrix->setShortcutVisibleInContextMenu(true);
    copyMatrix->setEnabled(ReportCopy::HasText(GridAsShown(resultGrid)));
    connect(copyMatrix, &QAction::triggered, this, [this, resultGrid] { CopyMatrix(resultGrid); });
    auto* copySteps = new QAction(QStringLiteral("Копировать все шаги"), menu);
    copySteps->setEnabled(!StepsShown.isEmpty());
    connect(copySteps, &QAction::triggered, this, [this] { CopySteps(); });
    menu->insertActions(first, {copyMatrix, copySteps});
    if (!resultGrid) {
        // With a matrix on the clipboard Ctrl+V pastes it, and this entry shows the keys.
        auto* pasteMatrix = new QAction(QStringLiteral("Вставить матрицу"), menu);
        const bool matrixOnClipboard = MatrixPaste::Read(QGuiApplication::clipboard()->mimeData()).Found;
        pasteMatrix->setEnabled(matrixOnClipboard);
        if (matrixOnClipboard) {
            RemoveShownKeys(menu, QKeySequence::Paste);
            pasteMatrix->setShortcut(QKeySequence::Paste);
            pasteMatrix->setShortcutVisibleInContextMenu(true);
        }
        connect(pasteMatrix, &QAction::triggered, this, [this] { PasteMatrix(); });
        menu->insertAction(first, pasteMatrix);
    }
    menu->insertSeparator(first);
    menu->popup(globalPos);
}
