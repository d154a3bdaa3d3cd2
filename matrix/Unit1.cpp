#include "matrix/Unit1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include <stdexcept>
#include <utility>

#include "about/GuiCommon.h"
#include "about/Unit2.h"
#include "matrix/Unit3.h"
#include "ui_Unit1.h"

namespace Unit1 {

std::int8_t WorkMatrix[6][9] = {};
std::uint8_t Pivot = 1;
std::uint32_t StepNo = 0;
std::uint8_t BranchOrder[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

std::int32_t StrToInt(const QString& text) {
    const auto fail = [&text] {
        throw std::runtime_error("'" + text.toStdString() + "' is not a valid integer value");
    };
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= n) fail();
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0) fail();
        value = value * base + digit;
        if (value > 2147483648LL) fail();  // keeps the sum small; the range is checked below
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) fail();
    return static_cast<std::int32_t>(value);
}

}  // namespace Unit1

TForm1* Form1 = nullptr;

using namespace Unit1;

namespace {

// Entries are bytes: arithmetic on them wraps into -128..127.
std::int8_t Wrap(int value) { return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF)); }

// The circuit's structural matrix: +1 where the branch current flows into the node, -1 where it
// flows out of it. Row r is node r-1.
constexpr int DefaultMatrix[6][8] = {
    {-1, 0, 0, -1, 1, 0, 0, 0}, {1, -1, 0, 0, 0, -1, 0, 0}, {0, 0, -1, 0, 0, 1, 0, 0},
    {0, 1, 1, 0, 0, 0, -1, 1},  {0, 0, 0, 0, -1, 0, 1, 0},  {0, 0, 0, 1, 0, 0, 0, -1},
};

const QColor Teal(0, 128, 128);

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

    // The default structural matrix.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) Cell(8 * r + c + 1)->setText(QString::number(DefaultMatrix[r][c]));

    // Editable, showing "Вручную" with no item selected.
    ui->ComboBox1->setCurrentIndex(-1);
    ui->ComboBox1->setEditText(QStringLiteral("Вручную"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);

    for (int c = 1; c <= 8; ++c) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("BranchNumber%1").arg(c));
        label->setGeometry(ui->Panel2->x() + 8 + 24 * (c - 1), ui->Panel2->y() - 13, 17, 13);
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

void TForm1::FormCreate() {
    Pivot = 1;
    StepNo = 0;
    for (int j = 1; j <= 8; ++j) BranchOrder[j] = static_cast<std::uint8_t>(j);
}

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
    Pivot = 1;
    StepNo = 0;
    for (int j = 1; j <= 8; ++j) BranchOrder[j] = static_cast<std::uint8_t>(j);
    HideBranchNumbers();
    ui->Edit97->clear();
    ui->BitBtn1->setEnabled(true);
    for (int n = 49; n <= 96; ++n) Cell(n)->clear();
    ui->Memo1->clear();
    for (int n = 89; n <= 96; ++n) Cell(n)->show();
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

void TForm1::closeEvent(QCloseEvent* event) {
    // The main window's end is the program's end, whatever other window is still open.
    event->accept();
    QCoreApplication::quit();
}

void TForm1::MakeStep() {
    if (StepNo < UINT32_MAX) ++StepNo;
    ui->Edit97->setText(QString::number(StepNo));
    if (StepNo == 1)
        CrossOutNodeRow();
    else if (StepNo == 2)
        LoadWorkMatrix();
    else
        TransformStep();
}

void TForm1::CrossOutNodeRow() {
    for (int n = 1; n <= 48; ++n) Cell(n + 48)->setText(Cell(n)->text());
    for (int n = 49; n <= 56; ++n) {
        QLineEdit* cell = Cell(n);
        QPalette palette = cell->palette();
        palette.setColor(QPalette::Text, Qt::red);
        cell->setPalette(palette);
        QFont font = cell->font();
        font.setStrikeOut(true);
        cell->setFont(font);
    }
    SetComment(QStringLiteral("Вычёркиваем строку, относящуюся к 0 узлу."));
}

void TForm1::LoadWorkMatrix() {
    for (int n = 49; n <= 88; ++n) {
        QLineEdit* cell = Cell(n);
        if (n <= 56) {
            QPalette palette = cell->palette();
            palette.setColor(QPalette::Text, Qt::black);
            cell->setPalette(palette);
            QFont font = cell->font();
            font.setStrikeOut(false);
            cell->setFont(font);
        }
        cell->setText(Cell(n + 8)->text());
    }
    for (int n = 89; n <= 96; ++n) Cell(n)->hide();
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 8; ++j) WorkMatrix[i][j] = Wrap(StrToInt(Cell(48 + 8 * (i - 1) + j)->text()));
    SetComment(QStringLiteral("Начинаем обработку полученной матрицы."));
}

void TForm1::TransformStep() {
    const int k = Pivot;
    if (k < 1 || k > 5) return;  // Pivot passes 5 only when the run has completed
    const int d = WorkMatrix[k][k];
    int exchangedColumn = 0;
    bool dependent = false;

    if (d == 1) {
        int found = 0;
        for (int i = 1; i <= 5 && !found; ++i)
            if (i != k && WorkMatrix[i][k] != 0) found = i;
        if (found) {
            const int entry = WorkMatrix[found][k];
            const int q = entry / (entry < 0 ? -entry : entry);
            for (int j = 1; j <= 8; ++j) WorkMatrix[found][j] = Wrap(WorkMatrix[found][j] - q * WorkMatrix[k][j]);
        } else {
            Pivot = static_cast<std::uint8_t>(k + 1);
        }
    } else if (d == -1) {
        for (int j = 1; j <= 8; ++j) WorkMatrix[k][j] = Wrap(-WorkMatrix[k][j]);
    } else {
        bool exchanged = false;
        for (int i = k + 1; i <= 5; ++i) {
            if (WorkMatrix[i][k] != 0) {
                std::swap(WorkMatrix[k], WorkMatrix[i]);
                exchanged = true;
            }
        }
        if (!exchanged && d == 0) {
            exchangedColumn = ExchangePivotColumn();
            dependent = exchangedColumn == 0;
        }
    }

    ShowWorkMatrix();
    if (IsIdentityBlock()) {
        FinishRun(QStringLiteral("Матрица успешно преобразована!!!"));
    } else if (dependent) {
        FinishRun(QStringLiteral("Ни в одном из оставшихся столбцов нет ненулевого элемента в "
                                 "строке %1 и ниже: строки зависимы (схема несвязна или матрица "
                                 "не структурная). Расчёт окончен.")
                      .arg(k));
    } else if (exchangedColumn) {
        SetComment(QStringLiteral("Под элементом [%1,%1] одни нули: переставляем столбцы %1 и %2. "
                                  "Номера ветвей - над столбцами.")
                       .arg(k)
                       .arg(exchangedColumn));
    } else {
        SetComment(QStringLiteral("Анализируем состояние элемента [%1,%1] и делаем "
                                  "соответствующие операции.")
                       .arg(Pivot));
    }
}

int TForm1::ExchangePivotColumn() {
    const int k = Pivot;
    for (int j = k + 1; j <= 8; ++j) {
        for (int i = k; i <= 5; ++i) {
            if (WorkMatrix[i][j] == 0) continue;
            for (int r = 1; r <= 5; ++r) std::swap(WorkMatrix[r][k], WorkMatrix[r][j]);
            std::swap(BranchOrder[k], BranchOrder[j]);
            ShowBranchNumbers();
            return j;
        }
    }
    return 0;
}

void TForm1::ShowWorkMatrix() {
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 8; ++j) {
            QLineEdit* cell = Cell(48 + 8 * (i - 1) + j);
            const QString text = QString::number(WorkMatrix[i][j]);
            if (cell->text() != text) cell->setText(text);  // a step changes one row at most
        }
}

bool TForm1::IsIdentityBlock() const {
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j)
            if (WorkMatrix[i][j] != (i == j ? 1 : 0)) return false;
    return true;
}

void TForm1::FinishRun(const QString& comment) {
    SetComment(comment);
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
