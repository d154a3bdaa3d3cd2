// Copies for the lab report: a grid's whole matrix by Ctrl+C or the cell's context menu, every
// step so far by the context menu; each time as tab-separated text and as an HTML table, which is
// read back here the way a word processor reads it (as a rich-text document with tables); and a
// matrix pasted back in.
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

// The row count is a template parameter, so the six-row input and the five-row result both convert
// with it. Values become plain decimal text such as "-1", the form the copied cells are compared
// in.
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
    // The last row ends with a newline too, so five rows give five newlines. Copied text is
    // compared with this exactly, so a copy without the final newline would not match.
    QString text;
    for (const QStringList& row : rows) text += row.join('\t') + '\n';
    return text;
}

// A table of the pasted document: its cells' texts, and whether the cells of its first row are
// struck out.
struct PastedTable {
    // One QStringList per table row, in reading order, header row included if the copy has one. It
    // has the same type as the expected rows, so the two can be compared directly.
    Texts Rows;
    // Starts true because ReadHtml ANDs each first-row cell into it: a single cell that is not
    // struck out makes it false for good.
    bool FirstRowStruckOut = true;
};

// The HTML as a word processor reads it: its tables in order, and its text outside the tables.
struct Pasted {
    std::vector<PastedTable> Tables;
    QString Text;
};

// Lets QTextDocument parse the HTML and then walks the result twice: once over the frames for the
// tables, once over the text blocks for what stands outside them. Tests thus check what a reader
// of the paste would see, not the tags that produced it.
Pasted ReadHtml(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    Pasted pasted;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        // Child frames of the root need not be tables; the cast gives null for the others and they
        // are skipped.
        if (!table) continue;
        PastedTable t;
        for (int r = 0; r < table->rows(); ++r) {
            QStringList row;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                QTextCursor cursor = cell.firstCursorPosition();
                // Selects from the cell's first to its last position, so selectedText gives the
                // cell's content alone.
                cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                row << cursor.selectedText();
                QTextCursor firstLetter = cell.firstCursorPosition();
                // A cursor's charFormat describes the character before it, so the cursor has to
                // step over the first letter before its strike-out can be read.
                firstLetter.movePosition(QTextCursor::NextCharacter);
                if (r == 0) t.FirstRowStruckOut &= firstLetter.charFormat().fontStrikeOut();
            }
            t.Rows.push_back(row);
        }
        pasted.Tables.push_back(t);
    }
    // The document's block list also runs through the table cells. Blocks that lie in a table are
    // left out here, since their text is already in Tables.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (!QTextCursor(block).currentTable()) pasted.Text += block.text() + '\n';
    return pasted;
}

// Fixture for the copy tests, and the base of PasteTest below. Its helpers drive the real window
// with key presses and context-menu events and then look at the system clipboard, so a test covers
// the whole way from the user's action to the data another program would receive.
class ReportCopyTest : public MainWindowShownTest {
protected:
    void SetUp() override {
        MainWindowShownTest::SetUp();
        // A known text goes in before each test, so that a copy which should do nothing can be
        // told from one that replaced the clipboard with something empty.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    // Asks for the data anew on each call. The clipboard owns the object and replaces it on the
    // next copy, so a pointer kept across a copy must not be used.
    static const QMimeData* Clipboard() { return QGuiApplication::clipboard()->mimeData(); }

    void PressCtrlCIn(int cell) {
        // With its text selected the edit box has something of its own to copy, so the test also
        // shows that the matrix wins over the selected cell text.
        Cell(cell)->setFocus(Qt::TabFocusReason);  // which selects the cell's own text
        Press(Qt::Key_C, Qt::ControlModifier);
    }

    // Opens the cell's context menu as a right click does.
    QMenu* OpenMenu(int cell) {
        const QPoint at(3, 3);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Cell(cell)->mapToGlobal(at));
        // sendEvent delivers the event at once, and the next line looks for the popup straight
        // after. The menu therefore has to be still open when the handler returns; one that ran
        // its own loop until closed would not be found.
        QCoreApplication::sendEvent(Cell(cell), &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_NE(menu, nullptr) << "no menu at Edit" << cell;
        return menu;
    }
    // Chooses an entry of the cell's context menu; false when it is not there or disabled.
    bool Choose(int cell, const QString& entry) {
        // Finds the entry by its exact text, triggers it only if it is enabled, and closes the
        // menu in either case, so the next key press goes to the window and not to a popup left
        // open.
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
        // An ASSERT in a helper ends the helper only; the calling test goes on. Here it stops the
        // later lines from reading formats that are not there.
        ASSERT_TRUE(Clipboard()->hasText() && Clipboard()->hasHtml()) << what;
        EXPECT_EQ(Clipboard()->text(), Plain(rows)) << what;
        const Pasted pasted = ReadHtml(Clipboard()->html());
        // Exactly one table is required before Tables[0] is read; with none, the index below would
        // be out of range.
        ASSERT_EQ(pasted.Tables.size(), 1u) << what;
        EXPECT_EQ(pasted.Tables[0].Rows, rows) << what;
    }
};

// Menu entries are found by comparing their text with these constants, so a changed caption in the
// program has to be changed here as well.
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
    // Focus goes to a fixed cell without selecting its text. The same is done before the second
    // picture at the end, because focus and selection would show in the comparison.
    Cell(49)->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    const QImage before = Window->grab().toImage();
    // The first, an inner and the last cell of the five visible result rows: 5 rows of 8 starting
    // at 49 end at 88. The copy must not depend on which cell was used.
    for (const int cell : {49, 60, 88}) {
        // Cleared before each copy, since the same matrix is expected each time and one left by
        // the previous copy would pass for a new one.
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
    // The first two entries are the matrix ones, so mid(2) leaves those of the edit box. None of
    // them may still advertise Ctrl+C, because that key no longer copies the cell.
    for (QAction* entry : entries.mid(2)) {
        EXPECT_FALSE(entry->text().contains(ctrlC)) << "Ctrl+C copies the matrix now: " << entry->text().toStdString();
        // Counts the edit box's own Copy and Paste by their translated captions, taken from
        // QLineEdit's own context, so the count of 2 holds in whatever language Qt shows them.
        own += entry->text().startsWith(QLineEdit::tr("&Copy")) || entry->text().startsWith(QLineEdit::tr("&Paste"));
    }
    EXPECT_EQ(own, 2);
    menu->close();
    Activate();
    Cell(49)->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    // Pixel comparison with the picture taken before the copies: copying and opening menus must
    // leave no visible trace in the window.
    EXPECT_EQ(Window->grab().toImage(), before);
}

TEST_F(ReportCopyTest, EveryStepIsCopiedWithItsNumberCommentAndMatrix) {
    StepUntilDone(100);
    ASSERT_TRUE(Choose(60, CopySteps));
    // Steps are separated by an empty line, so splitting at a double newline gives one block per
    // step; the default matrix takes 13.
    const QStringList blocks = Clipboard()->text().split(QStringLiteral("\n\n"));
    ASSERT_EQ(blocks.size(), 13);
    const Pasted pasted = ReadHtml(Clipboard()->html());
    ASSERT_EQ(pasted.Tables.size(), 13u);
    for (int step = 1; step <= 13; ++step) {
        // Empty parts are skipped because the last block may keep the newline that ends its last
        // row; it would otherwise count as an extra line.
        const QStringList lines = blocks[step - 1].split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3) << step;
        EXPECT_EQ(lines[0], QStringLiteral("Шаг %1").arg(step));
        const auto& table = pasted.Tables[step - 1];
        // Step 1 still shows all six rows with node 0 struck out; from step 2 on that row is gone.
        // With the number and the comment in front, a block has 8 lines at step 1 and 7
        // afterwards.
        EXPECT_EQ(table.Rows.size(), step == 1 ? 6u : 5u) << step;
        EXPECT_EQ(table.FirstRowStruckOut, step == 1) << step;
        EXPECT_EQ(lines.size(), 2 + static_cast<int>(table.Rows.size())) << step;
        for (std::size_t r = 0; r < table.Rows.size(); ++r) EXPECT_EQ(lines[2 + r], table.Rows[r].join('\t')) << step;
    }
    // section('\n', 1, 1) picks the second line of a block, which is the comment; blocks[0] is
    // step 1, blocks[6] step 7 and blocks[12] step 13.
    EXPECT_EQ(blocks[0].section('\n', 1, 1), "Вычёркиваем строку, относящуюся к 0 узлу.");
    EXPECT_EQ(pasted.Tables[0].Rows, AsTexts(DefaultInput));
    EXPECT_EQ(blocks[6].section('\n', 1, 1), "Анализируем состояние элемента [3,3] и делаем соответствующие операции.");
    EXPECT_EQ(blocks[12].section('\n', 1, 1), "Матрица успешно преобразована!!!");
    EXPECT_EQ(pasted.Tables[12].Rows, AsTexts(DefaultResult));
    EXPECT_TRUE(pasted.Text.contains("Шаг 13. Матрица успешно преобразована!!!"));

    // Reset starts the record again.
    ResetButton()->click();
    // After a reset there are no steps to copy, so the entry must be disabled. The single step
    // made next has to give a list of one, with nothing left from the 13 before.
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
    // The labels must be a permutation of 1 to 8, and the next check makes sure it is not the
    // identity; otherwise the header test would pass without any exchange having happened.
    ASSERT_EQ(sorted, QStringList({"1", "2", "3", "4", "5", "6", "7", "8"}));
    ASSERT_NE(header, sorted);
    PressCtrlCIn(49);
    const QStringList lines = Clipboard()->text().split('\n', Qt::SkipEmptyParts);
    // The header line plus five node rows. The same six rows are then expected in the HTML table,
    // so both formats carry the branch numbers.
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
    // Starts at the second table: step 1 has six rows because of node 0, and would be taken for a
    // table with a header.
    for (std::size_t i = 1; i < steps.Tables.size(); ++i) {
        const bool headed = steps.Tables[i].Rows.size() == 6;
        if (headed && !exchangedAt) exchangedAt = static_cast<int>(i) + 1;
        // Once a header has appeared, each later step must have one too, and no step before the
        // first exchange may.
        EXPECT_EQ(headed, exchangedAt != 0) << "step " << i + 1;
    }
    EXPECT_GT(exchangedAt, 2);
    EXPECT_EQ(steps.Tables.back().Rows.front(), header);
}

TEST_F(ReportCopyTest, WhatAStudentTypedIsCopiedAsTextNotAsMarkup) {
    Cell(3)->setText("<b>&amp;");
    Cell(4)->setText("a\tb");
    PressCtrlCIn(1);
    // value(0) gives an empty string if the list is empty, so a failed copy ends at the size check
    // and not in an index out of range. Cells 3 and 4 are items 2 and 3 of the first line.
    const QStringList first = Clipboard()->text().split('\n').value(0).split('\t');
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(first[2], "<b>&amp;");
    EXPECT_EQ(first[3], "a b");  // a tab inside a value would split it
    const Pasted pasted = ReadHtml(Clipboard()->html());
    ASSERT_EQ(pasted.Tables.size(), 1u);
    // The HTML reader must return the typed characters themselves. Unescaped, the tag would vanish
    // into bold formatting and the entity would come back as a bare ampersand.
    EXPECT_EQ(pasted.Tables[0].Rows[0][2], "<b>&amp;");
    EXPECT_EQ(pasted.Tables[0].Rows[0].size(), 8);
}

}  // namespace

namespace {

TEST_F(ReportCopyTest, ALongAutomaticRunThatNeverCompletesKeepsTheStepListBounded) {
    SetInput(LongEndlessInput);
    ChooseMode(1);
    StepButton()->click();  // Start
    // Calls the timer's handler directly instead of waiting for real ticks. The bound lies above
    // MaxRunSteps, so the loop ends even if the run does not stop its timer.
    for (int tick = 0; tick < Unit1::MaxRunSteps + 100 && Timer()->isActive(); ++tick) Window->Timer1Timer();
    ASSERT_TRUE(Choose(1, CopySteps));
    const QStringList blocks = Clipboard()->text().split(QStringLiteral("\n\n"));
    const int made = static_cast<int>(Unit1::StepNo);
    ASSERT_GT(made, 510);  // past the subtractions
    ASSERT_LE(blocks.size(), Unit1::MaxRunSteps);
    // The list holds as many blocks as steps were made, but at most MaxRunSteps.
    EXPECT_EQ(blocks.size(), std::min(made, Unit1::MaxRunSteps));
    EXPECT_TRUE(blocks.front().startsWith(QStringLiteral("Шаг 1\n")));
    // The last block's number equals the number of blocks. Together with the first block being
    // step 1, this shows that the list keeps the run from its beginning and does not drop the
    // oldest steps.
    EXPECT_TRUE(blocks.back().startsWith(QStringLiteral("Шаг %1\n").arg(blocks.size()))) << blocks.back().toStdString();
    EXPECT_EQ(Clipboard()->html().count(QStringLiteral("<table")), blocks.size());
}

// A comment is put into the copy's HTML as text: its markup characters are escaped.
TEST(ReportCopyData, CommentsAreEscapedInTheStepsHtml) {
    // Built by hand with number, comment and an empty matrix, so the escaping is tested without a
    // window. The comment already contains an entity, which must be escaped once more: "&amp;"
    // becomes "&amp;amp;".
    ReportCopy::ShownStep step{QStringLiteral("3"), QStringLiteral("a < b && <b>c</b> &amp;"), {}};
    step.Matrix.Rows << QStringList{QStringLiteral("1"), QStringLiteral("<0>")};
    // StepsData hands over a bare pointer, and the unique_ptr frees it at the end of the test.
    std::unique_ptr<QMimeData> data(ReportCopy::StepsData({step}));
    const QString html = data->html();
    EXPECT_TRUE(html.contains(QStringLiteral("a &lt; b &amp;&amp; &lt;b&gt;c&lt;/b&gt; &amp;amp;"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<b>c</b>")));
    const Pasted pasted = ReadHtml(html);
    EXPECT_TRUE(pasted.Text.contains(QStringLiteral("Шаг 3. a < b && <b>c</b> &amp;"))) << pasted.Text.toStdString();
    ASSERT_EQ(pasted.Tables.size(), 1u);
    // The matrix value "<0>" has to survive the round trip too: escaping applies to the cells and
    // not only to the comment.
    EXPECT_EQ(pasted.Tables[0].Rows, (Texts{{QStringLiteral("1"), QStringLiteral("<0>")}}));
}

}  // namespace

namespace {

// A matrix pasted into the input grid, from a spreadsheet, a handout or the program's own copy.
class PasteTest : public ReportCopyTest {
protected:
    static void PutText(const QString& text) { QGuiApplication::clipboard()->setText(text); }
    static void PutHtmlOnly(const QString& html) {
        // setMimeData takes ownership of the object, so it is not deleted here. No plain text is
        // set, which forces the paste to read the matrix from the HTML table.
        auto* data = new QMimeData;
        data->setHtml(html);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    void PressCtrlVIn(int cell) {
        Cell(cell)->setFocus(Qt::TabFocusReason);
        Cell(cell)->selectAll();  // as focus by Tab does, even when the cell had it already
        Press(Qt::Key_V, Qt::ControlModifier);
    }
    Texts InputTexts() const {
        Texts rows;
        for (int r = 0; r < 6; ++r) {
            QStringList row;
            // Input cells are numbered from 1, row by row: row 0 column 0 is cell 1, and row 5
            // column 7 is cell 8 * 5 + 7 + 1 = 48.
            for (int c = 0; c < 8; ++c) row << Cell(8 * r + c + 1)->text();
            rows.push_back(row);
        }
        return rows;
    }
};

const QString PasteMatrix = QStringLiteral("Вставить матрицу");

// The circuit with parallel branches: a matrix other than the default.
const Matrix6x8 OtherInput = {{{-1, -1, 0, 0, 0, 0, 1, 0},
                               {1, 1, -1, 0, 0, 0, 0, -1},
                               {0, 0, 1, -1, 0, 0, 0, 0},
                               {0, 0, 0, 1, -1, 0, 0, 1},
                               {0, 0, 0, 0, 1, -1, 0, 0},
                               {0, 0, 0, 0, 0, 1, -1, 0}}};

// Writes the rows from firstRow to 5 with the given separators; firstRow 1 leaves out node 0 and
// gives five rows, firstRow 2 gives a block of four. The line end follows the last row as well.
QString Joined(const Matrix6x8& m, int firstRow, const QString& separator, const QString& lineEnd) {
    QString text;
    for (int r = firstRow; r < 6; ++r) {
        QStringList row;
        for (int v : m[r]) row << QString::number(v);
        text += row.join(separator) + lineEnd;
    }
    return text;
}

TEST_F(PasteTest, RowsOfWholeNumbersFillTheInputGridAsIfTyped) {
    struct Block {
        const char* name;
        QString text;
        bool fiveRows;
    };
    const Block blocks[] = {
        {"tab-separated", Joined(OtherInput, 0, "\t", "\n"), false},
        {"space-separated, CR LF, blank lines", "\r\n" + Joined(OtherInput, 0, "  ", " \r\n") + "\r\n", false},
        {"semicolons", Joined(OtherInput, 0, ";", "\n"), false},
        {"five rows", Joined(OtherInput, 1, "\t", "\n"), true},
    };
    for (const Block& block : blocks)
        for (const bool byMenu : {false, true}) {
            const std::string what = std::string(block.name) + (byMenu ? ", menu" : ", Ctrl+V");
            // Back to the default before each paste, so a paste that does nothing cannot pass on
            // the matrix left by the case before.
            SetInput(DefaultInput);
            PutText(block.text);
            if (byMenu)
                ASSERT_TRUE(Choose(30, PasteMatrix)) << what;
            else
                PressCtrlVIn(30);
            Matrix6x8 expected = OtherInput;
            if (block.fiveRows) expected[0] = DefaultInput[0];  // node 0's row keeps what it held
            EXPECT_EQ(InputTexts(), AsTexts(expected)) << what;
            EXPECT_EQ(Comment(), "") << what;
        }

    // The pasted matrix is the one the steps work on.
    StepUntilDone(100);
    // Twenty steps is the length of the run for this circuit; the default matrix would take 13, so
    // the number shows that the steps read the pasted values.
    EXPECT_EQ(StepNumber(), "20");
    EXPECT_EQ(Comment(), "Матрица успешно преобразована!!!");
}

TEST_F(PasteTest, TheProgramsOwnCopyPastesBackAsTextAndAsHtml) {
    SetInput(OtherInput);
    PressCtrlCIn(1);
    // Both formats are saved as strings first, because the pastes below overwrite the clipboard
    // they came from.
    const QString text = Clipboard()->text();
    const QString html = Clipboard()->html();
    for (const bool htmlOnly : {false, true}) {
        SetInput(DefaultInput);
        if (htmlOnly)
            PutHtmlOnly(html);
        else
            PutText(text);
        PressCtrlVIn(12);
        EXPECT_EQ(InputTexts(), AsTexts(OtherInput)) << (htmlOnly ? "HTML" : "text");
    }

    // The result grid's copy after step 2 holds nodes 1 to 5: it fills rows 2 to 6.
    StepButton()->click();
    StepButton()->click();
    PressCtrlCIn(60);
    const QString result = Clipboard()->html();
    // A matrix is not accepted while a run is under way, so the reset has to come before the
    // paste. The copied HTML was saved above and is put on the clipboard again.
    ResetButton()->click();
    SetInput(DefaultInput);
    PutHtmlOnly(result);
    PressCtrlVIn(12);
    Matrix6x8 expected = OtherInput;
    expected[0] = DefaultInput[0];
    EXPECT_EQ(InputTexts(), AsTexts(expected));
}

TEST_F(PasteTest, ABlockOfTheWrongShapeChangesNothingAndSaysWhy) {
    const QString wanted = QStringLiteral(", а нужно 6 строк по 8 целых чисел (или 5 строк по 8 - узлы 1-5).");
    struct Wrong {
        QString text;
        QString comment;
    };
    // Three blocks with equal rows but a wrong size, whose message gives rows and values per row,
    // and one with a short seventh line, whose message says only that the rows differ in length.
    const Wrong blocks[] = {
        {Joined(OtherInput, 2, "\t", "\n"), "Матрица не вставлена: строк 4, значений в строке 8" + wanted},
        {"1 0\n0 1\n", "Матрица не вставлена: строк 2, значений в строке 2" + wanted},
        {"1 0 -1 0 0 0 0 0 0\n", "Матрица не вставлена: строк 1, значений в строке 9" + wanted},
        {Joined(OtherInput, 0, "\t", "\n") + "1\t0\n", "Матрица не вставлена: в строках разное число значений" + wanted},
    };
    for (const Wrong& block : blocks) {
        SetInput(DefaultInput);
        PutText(block.text);
        PressCtrlVIn(30);
        EXPECT_EQ(InputTexts(), AsTexts(DefaultInput)) << block.text.toStdString();
        EXPECT_EQ(Comment(), block.comment) << block.text.toStdString();
    }
    // A right shape pasted next takes the refusal away.
    PutText(Joined(OtherInput, 0, "\t", "\n"));
    PressCtrlVIn(30);
    EXPECT_EQ(InputTexts(), AsTexts(OtherInput));
    EXPECT_EQ(Comment(), "");
}

TEST_F(PasteTest, TextThatIsNotAMatrixPastesIntoTheCellAsPlainTextDoes) {
    // Each text fails to be a block of whole numbers in its own way: a lone number, letters, a
    // fraction, a hexadecimal prefix, or a value too large for a 32-bit int. Even "5" and "-12"
    // count as cell text, not as a matrix of one.
    const QString texts[] = {"5", "-12", "abc", "1 2 x", "a\tb\nc\td", "1.5 2", "0x10 1", "99999999999 1"};
    for (const QString& text : texts) {
        SetInput(DefaultInput);
        // Empties the comment field, so the check for no comment below speaks of this paste only.
        Get<QPlainTextEdit>("Memo1")->clear();
        PutText(text);
        // What an edit box makes of the text when all of it is replaced by a paste.
        QLineEdit plain(QStringLiteral("0"));
        // A separate QLineEdit does the same paste and serves as the model, so the test need not
        // state how Qt treats tabs and newlines in the text.
        plain.selectAll();
        plain.paste();
        PressCtrlVIn(30);
        Matrix6x8 expected = DefaultInput;
        EXPECT_EQ(Cell(30)->text(), plain.text()) << text.toStdString();
        Texts shown = InputTexts();
        // Cell 30 is row 3, column 5 counted from zero, as 8 * 3 + 5 + 1 = 30. Its default value
        // is put back so the other 47 cells can be compared in one go.
        shown[3][5] = QString::number(expected[3][5]);
        EXPECT_EQ(shown, AsTexts(expected)) << text.toStdString();
        EXPECT_EQ(Comment(), "") << text.toStdString();
        EXPECT_FALSE(Choose(30, PasteMatrix)) << text.toStdString();
    }
}

TEST_F(PasteTest, AMatrixIsTakenBeforeStepOneOrAfterResetOnly) {
    StepButton()->click();
    PutText(Joined(OtherInput, 0, "\t", "\n"));
    PressCtrlVIn(30);
    EXPECT_EQ(InputTexts(), AsTexts(DefaultInput));
    EXPECT_EQ(Comment(), "Матрица не вставлена: вставить её можно до первого шага или после сброса.");
    // The refused paste must leave the run where it was, at step 1.
    EXPECT_EQ(StepNumber(), "1");

    ResetButton()->click();
    // The clipboard still holds the same matrix, so the reset alone makes the difference between
    // refusal and acceptance.
    PressCtrlVIn(30);
    EXPECT_EQ(InputTexts(), AsTexts(OtherInput));
}

TEST_F(PasteTest, OnlyTheEntryThatCtrlVRunsShowsIt) {
    const QString ctrlV = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    // With a matrix on the clipboard Ctrl+V fills the grid; with a plain "7" it pastes into the
    // cell. The hint in the menu has to move with it.
    for (const bool matrix : {true, false}) {
        PutText(matrix ? Joined(OtherInput, 0, "\t", "\n") : QStringLiteral("7"));
        QMenu* menu = OpenMenu(20);
        ASSERT_NE(menu, nullptr);
        QAction* entry = nullptr;
        int shown = 0;
        for (QAction* action : menu->actions()) {
            if (action->text() == PasteMatrix) entry = action;
            // An entry can show the key in two ways, as text after a tab or as the action's
            // shortcut. Both are counted, and exactly one entry may have either.
            shown += action->text().endsWith('\t' + ctrlV) || action->shortcut() == QKeySequence(QKeySequence::Paste);
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->isEnabled(), matrix);
        EXPECT_EQ(entry->shortcut() == QKeySequence(QKeySequence::Paste), matrix);
        EXPECT_EQ(shown, 1) << "one entry shows Ctrl+V";
        menu->close();
        Activate();
    }
    // The result grid takes nothing.
    QMenu* menu = OpenMenu(60);
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) EXPECT_NE(action->text(), PasteMatrix);
    menu->close();
}

}  // namespace
