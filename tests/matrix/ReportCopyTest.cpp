// Copies for the lab report: a grid's whole matrix by Ctrl+C or the cell's context menu, every
// step so far by the context menu; each time as tab-separated text and as an HTML table, which is
// read back here the way a word processor reads it (as a rich-text document with tables).
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <memory>
#include <vector>

#include "MainWindowHarness.h"

namespace {

using Texts = std::vector<QStringList>;

template <std::size_t Rows>
Texts AsTexts(const std::array<std::array<int, 8>, Rows>& m) {
    Texts texts;
    for (const auto& row : m) {
        QStringList line;
        for (int v : row) line << QString::number(v);
        texts.push_back(line);
    }
    return texts;
}

// Rows as lines, values separated by tabs.
QString Plain(const Texts& rows) {
    QString text;
    for (const QStringList& row : rows) text += row.join('\t') + '\n';
    return text;
}

// A table of the pasted document: its cells' texts, and whether the cells of its first row are
// struck out.
struct PastedTable {
    Texts Rows;
    bool FirstRowStruckOut = true;
};

// The HTML as a word processor reads it: its tables in order, and its text outside the tables.
struct Pasted {
    std::vector<PastedTable> Tables;
    QString Text;
};

Pasted ReadHtml(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    Pasted pasted;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table) continue;
        PastedTable t;
        for (int r = 0; r < table->rows(); ++r) {
            QStringList row;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                QTextCursor cursor = cell.firstCursorPosition();
                cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                row << cursor.selectedText();
                QTextCursor firstLetter = cell.firstCursorPosition();
                firstLetter.movePosition(QTextCursor::NextCharacter);
                if (r == 0) t.FirstRowStruckOut &= firstLetter.charFormat().fontStrikeOut();
            }
            t.Rows.push_back(row);
        }
        pasted.Tables.push_back(t);
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (!QTextCursor(block).currentTable()) pasted.Text += block.text() + '\n';
    return pasted;
}

class ReportCopyTest : public MainWindowShownTest {
protected:
    void SetUp() override {
        MainWindowShownTest::SetUp();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    static const QMimeData* Clipboard() { return QGuiApplication::clipboard()->mimeData(); }

    void PressCtrlCIn(int cell) {
        Cell(cell)->setFocus(Qt::TabFocusReason);  // which selects the cell's own text
        Press(Qt::Key_C, Qt::ControlModifier);
    }

    // Opens the cell's context menu as a right click does.
    QMenu* OpenMenu(int cell) {
        const QPoint at(3, 3);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Cell(cell)->mapToGlobal(at));
        QCoreApplication::sendEvent(Cell(cell), &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_NE(menu, nullptr) << "no menu at Edit" << cell;
        return menu;
    }
    // Chooses an entry of the cell's context menu; false when it is not there or disabled.
    bool Choose(int cell, const QString& entry) {
        QMenu* menu = OpenMenu(cell);
        if (!menu) return false;
        QAction* found = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == entry) found = action;
        const bool enabled = found && found->isEnabled();
        if (enabled) found->trigger();
        menu->close();
        Activate();
        return enabled;
    }
    void ExpectMatrixOnClipboard(const Texts& rows, const std::string& what) {
        ASSERT_TRUE(Clipboard()->hasText() && Clipboard()->hasHtml()) << what;
        EXPECT_EQ(Clipboard()->text(), Plain(rows)) << what;
        const Pasted pasted = ReadHtml(Clipboard()->html());
        ASSERT_EQ(pasted.Tables.size(), 1u) << what;
        EXPECT_EQ(pasted.Tables[0].Rows, rows) << what;
    }
};

const QString CopyMatrix = QStringLiteral("Копировать матрицу");
const QString CopySteps = QStringLiteral("Копировать все шаги");

TEST_F(ReportCopyTest, CtrlCOrTheMenuCopiesTheWholeMatrixOfThatGrid) {
    // Before the first step the result grid is empty: nothing to copy, and nothing copied.
    PressCtrlCIn(70);
    EXPECT_EQ(Clipboard()->text(), "before");
    EXPECT_FALSE(Choose(70, CopyMatrix));
    EXPECT_FALSE(Choose(70, CopySteps));
    PressCtrlCIn(20);
    ExpectMatrixOnClipboard(AsTexts(DefaultInput), "input at step 0");

    StepUntilDone(100);
    Cell(49)->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    const QImage before = Window->grab().toImage();
    for (const int cell : {49, 60, 88}) {
        QGuiApplication::clipboard()->clear();
        PressCtrlCIn(cell);
        ExpectMatrixOnClipboard(AsTexts(DefaultResult), "Ctrl+C in the result");
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(Choose(cell, CopyMatrix));
        ExpectMatrixOnClipboard(AsTexts(DefaultResult), "the result's menu");
    }
    ASSERT_TRUE(Choose(1, CopyMatrix));
    ExpectMatrixOnClipboard(AsTexts(DefaultInput), "the input's menu");

    // The cells keep their own editing entries below; the window looks as it did.
    QMenu* menu = OpenMenu(1);
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> entries = menu->actions();
    ASSERT_GE(entries.size(), 4);
    EXPECT_EQ(entries[0]->text(), CopyMatrix);
    EXPECT_EQ(entries[0]->shortcut(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(entries[1]->text(), CopySteps);
    const QString ctrlC = QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText);
    int own = 0;
    for (QAction* entry : entries.mid(2)) {
        EXPECT_FALSE(entry->text().contains(ctrlC)) << "Ctrl+C copies the matrix now: " << entry->text().toStdString();
        own += entry->text().startsWith(QLineEdit::tr("&Copy")) || entry->text().startsWith(QLineEdit::tr("&Paste"));
    }
    EXPECT_EQ(own, 2);
    menu->close();
    Activate();
    Cell(49)->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(Window->grab().toImage(), before);
}

TEST_F(ReportCopyTest, EveryStepIsCopiedWithItsNumberCommentAndMatrix) {
    StepUntilDone(100);
    ASSERT_TRUE(Choose(60, CopySteps));
    const QStringList blocks = Clipboard()->text().split(QStringLiteral("\n\n"));
    ASSERT_EQ(blocks.size(), 13);
    const Pasted pasted = ReadHtml(Clipboard()->html());
    ASSERT_EQ(pasted.Tables.size(), 13u);
    for (int step = 1; step <= 13; ++step) {
        const QStringList lines = blocks[step - 1].split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3) << step;
        EXPECT_EQ(lines[0], QStringLiteral("Шаг %1").arg(step));
        const auto& table = pasted.Tables[step - 1];
        EXPECT_EQ(table.Rows.size(), step == 1 ? 6u : 5u) << step;
        EXPECT_EQ(table.FirstRowStruckOut, step == 1) << step;
        EXPECT_EQ(lines.size(), 2 + static_cast<int>(table.Rows.size())) << step;
        for (std::size_t r = 0; r < table.Rows.size(); ++r) EXPECT_EQ(lines[2 + r], table.Rows[r].join('\t')) << step;
    }
    EXPECT_EQ(blocks[0].section('\n', 1, 1), "Вычёркиваем строку, относящуюся к 0 узлу.");
    EXPECT_EQ(pasted.Tables[0].Rows, AsTexts(DefaultInput));
    EXPECT_EQ(blocks[6].section('\n', 1, 1), "Анализируем состояние элемента [3,3] и делаем соответствующие операции.");
    EXPECT_EQ(blocks[12].section('\n', 1, 1), "Матрица успешно преобразована!!!");
    EXPECT_EQ(pasted.Tables[12].Rows, AsTexts(DefaultResult));
    EXPECT_TRUE(pasted.Text.contains("Шаг 13. Матрица успешно преобразована!!!"));

    // Reset starts the record again.
    ResetButton()->click();
    EXPECT_FALSE(Choose(60, CopySteps));
    StepButton()->click();
    ASSERT_TRUE(Choose(1, CopySteps));
    EXPECT_EQ(ReadHtml(Clipboard()->html()).Tables.size(), 1u);
    EXPECT_TRUE(Clipboard()->text().startsWith("Шаг 1\n"));
}

TEST_F(ReportCopyTest, BranchNumbersHeadTheMatrixOnceColumnsChangedPlaces) {
    // Column 2 has nothing below the pivot at step 5: columns 2 and 3 change places.
    SetInput({{{-1, -1, 0, 0, 0, 0, 1, 0},
               {1, 1, -1, 0, 0, 0, 0, -1},
               {0, 0, 1, -1, 0, 0, 0, 0},
               {0, 0, 0, 1, -1, 0, 0, 1},
               {0, 0, 0, 0, 1, -1, 0, 0},
               {0, 0, 0, 0, 0, 1, -1, 0}}});
    StepUntilDone(100);
    ASSERT_FALSE(Get<QLabel>("BranchNumber1")->isHidden());
    QStringList header;
    for (int c = 1; c <= 8; ++c) header << Get<QLabel>(QString("BranchNumber%1").arg(c).toLatin1())->text();
    QStringList sorted = header;
    sorted.sort();
    ASSERT_EQ(sorted, QStringList({"1", "2", "3", "4", "5", "6", "7", "8"}));
    ASSERT_NE(header, sorted);
    PressCtrlCIn(49);
    const QStringList lines = Clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], header.join('\t'));
    const Pasted pasted = ReadHtml(Clipboard()->html());
    ASSERT_EQ(pasted.Tables.size(), 1u);
    ASSERT_EQ(pasted.Tables[0].Rows.size(), 6u);
    EXPECT_EQ(pasted.Tables[0].Rows[0], header);
    for (int r = 1; r < 6; ++r) EXPECT_EQ(lines[r], pasted.Tables[0].Rows[r].join('\t'));

    // In the steps, a header (a sixth row, from step 2 on) appears from the first exchange on,
    // with the branch order of that step; the last one is the order shown now.
    ASSERT_TRUE(Choose(49, CopySteps));
    const Pasted steps = ReadHtml(Clipboard()->html());
    int exchangedAt = 0;
    for (std::size_t i = 1; i < steps.Tables.size(); ++i) {
        const bool headed = steps.Tables[i].Rows.size() == 6;
        if (headed && !exchangedAt) exchangedAt = static_cast<int>(i) + 1;
        EXPECT_EQ(headed, exchangedAt != 0) << "step " << i + 1;
    }
    EXPECT_GT(exchangedAt, 2);
    EXPECT_EQ(steps.Tables.back().Rows.front(), header);
}

TEST_F(ReportCopyTest, WhatAStudentTypedIsCopiedAsTextNotAsMarkup) {
    Cell(3)->setText("<b>&amp;");
    Cell(4)->setText("a\tb");
    PressCtrlCIn(1);
    const QStringList first = Clipboard()->text().split('\n').value(0).split('\t');
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(first[2], "<b>&amp;");
    EXPECT_EQ(first[3], "a b");  // a tab inside a value would split it
    const Pasted pasted = ReadHtml(Clipboard()->html());
    ASSERT_EQ(pasted.Tables.size(), 1u);
    EXPECT_EQ(pasted.Tables[0].Rows[0][2], "<b>&amp;");
    EXPECT_EQ(pasted.Tables[0].Rows[0].size(), 8);
}

}  // namespace

namespace {

TEST_F(ReportCopyTest, ALongAutomaticRunThatNeverCompletesKeepsTheStepListBounded) {
    SetInput(LongEndlessInput);
    ChooseMode(1);
    StepButton()->click();  // Start
    for (int tick = 0; tick < Unit1::MaxRunSteps + 100 && Timer()->isActive(); ++tick) Window->Timer1Timer();
    ASSERT_TRUE(Choose(1, CopySteps));
    const QStringList blocks = Clipboard()->text().split(QStringLiteral("\n\n"));
    const int made = static_cast<int>(Unit1::StepNo);
    ASSERT_GT(made, 510);  // past the subtractions
    ASSERT_LE(blocks.size(), Unit1::MaxRunSteps);
    EXPECT_EQ(blocks.size(), std::min(made, Unit1::MaxRunSteps));
    EXPECT_TRUE(blocks.front().startsWith(QStringLiteral("Шаг 1\n")));
    EXPECT_TRUE(blocks.back().startsWith(QStringLiteral("Шаг %1\n").arg(blocks.size()))) << blocks.back().toStdString();
    EXPECT_EQ(Clipboard()->html().count(QStringLiteral("<table")), blocks.size());
}

// A comment is put into the copy's HTML as text: its markup characters are escaped.
TEST(ReportCopyData, CommentsAreEscapedInTheStepsHtml) {
    ReportCopy::ShownStep step{QStringLiteral("3"), QStringLiteral("a < b && <b>c</b> &amp;"), {}};
    step.Matrix.Rows << QStringList{QStringLiteral("1"), QStringLiteral("<0>")};
    std::unique_ptr<QMimeData> data(ReportCopy::StepsData({step}));
    const QString html = data->html();
    EXPECT_TRUE(html.contains(QStringLiteral("a &lt; b &amp;&amp; &lt;b&gt;c&lt;/b&gt; &amp;amp;"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<b>c</b>")));
    const Pasted pasted = ReadHtml(html);
    EXPECT_TRUE(pasted.Text.contains(QStringLiteral("Шаг 3. a < b && <b>c</b> &amp;"))) << pasted.Text.toStdString();
    ASSERT_EQ(pasted.Tables.size(), 1u);
    EXPECT_EQ(pasted.Tables[0].Rows, (Texts{{QStringLiteral("1"), QStringLiteral("<0>")}}));
}

}  // namespace
