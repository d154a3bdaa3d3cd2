// The main window as it looks and as the keyboard works it: edges, cell texts, glyphs, focus
// and keys, seen through grabs of the widgets and the event loop.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>

#include <functional>
#include <utility>

#include "MainWindowHarness.h"
#include "gui/GuiCommon.h"
#include "matrix/Unit3.h"
#include "testsupport/ClassicLook.h"

namespace {

// The text position at a cell's left edge as the cell is drawn now: 0 when it shows the start.
int VisibleStart(QLineEdit* cell) {
    cell->grab();  // the cell scrolls its text when it paints
    return cell->cursorPositionAt(QPoint(0, cell->height() / 2));
}

TEST_F(MainWindowShownTest, StepFieldAndCommentHaveTheSunkenEdge) {
    StepUntilDone(100);
    vxtest::ExpectSunkenEdge(Get<QWidget>("Edit97"));
    vxtest::ExpectSunkenEdge(Get<QWidget>("Memo1"));
    // The text inside the edge is untouched.
    EXPECT_EQ(StepNumber(), "13");
    EXPECT_EQ(Comment(), "Матрица успешно преобразована!!!");
}

// The comments of steps 3 to 12 are longer than the box: their end is reached by the scroll bar.
TEST_F(MainWindowShownTest, CommentScrollBarShowsItsArrowsAndThumbWhetherItCanScrollOrNot) {
    auto* memo = Get<QPlainTextEdit>("Memo1");
    QScrollBar* bar = memo->verticalScrollBar();
    vxtest::ExpectClassicScrollBar(bar, false, "step 0");
    for (int step = 1; step <= 3; ++step) StepButton()->click();
    vxtest::ExpectClassicScrollBar(bar, true, "step 3");
    StepUntilDone(100);
    vxtest::ExpectClassicScrollBar(bar, false, "step 13");
    // Only the scroll bar has the platform's colours; the comment stays white on black.
    EXPECT_EQ(memo->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(Qt::white));
}

TEST_F(MainWindowShownTest, CellsShowTheStartOfAWideValueAfterTypingAndAfterEveryStep) {
    const char* wide[] = {"-128", "127", "abc"};
    // Typed into the first three cells of node 1's row, each left with Tab.
    for (int i = 0; i < 3; ++i) {
        QLineEdit* cell = Cell(9 + i);
        cell->setFocus(Qt::MouseFocusReason);
        cell->selectAll();
        Type(QString::fromUtf8(wide[i]));
        EXPECT_EQ(cell->text(), QString::fromUtf8(wide[i]));
        EXPECT_GT(VisibleStart(cell), 0) << wide[i] << ": too wide for the cell, typing shows its end";
        Press(Qt::Key_Tab);
        EXPECT_FALSE(cell->hasFocus());
        EXPECT_EQ(VisibleStart(cell), 0) << wide[i];
    }
    Cell(9 + 2)->setText("1");  // the row must parse in step 2

    StepButton()->click();  // copied to the result grid's second row
    for (int i = 0; i < 2; ++i) EXPECT_EQ(VisibleStart(Cell(48 + 9 + i)), 0) << wide[i];
    StepButton()->click();  // moved up into the first row
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Cell(49 + i)->text(), QString::fromUtf8(wide[i]));
        EXPECT_EQ(VisibleStart(Cell(49 + i)), 0) << wide[i];
    }
    StepButton()->click();  // written from the working matrix
    EXPECT_EQ(Cell(49)->text(), "-128");
    EXPECT_EQ(VisibleStart(Cell(49)), 0);
    EXPECT_EQ(VisibleStart(Cell(50)), 0);
}

// The columns of an edit box, inside its frame, that carry ink of its (dark) text.
int InkColumns(QLineEdit* edit) {
    const QImage image = edit->grab().toImage();
    int columns = 0;
    for (int x = 3; x < image.width() - 3; ++x) {
        bool ink = false;
        for (int y = 4; y < image.height() - 4; ++y) ink |= qGray(image.pixel(x, y)) < 160;
        columns += ink;
    }
    return columns;
}

// The same for the cell's text in a box wide enough for any value.
int InkColumnsOfTheWhole(const QLineEdit* cell) {
    QLineEdit wide;
    wide.setFont(cell->font());
    wide.setPalette(cell->palette());
    wide.setText(cell->text());
    wide.resize(120, cell->height());
    return InkColumns(&wide);
}

// In either grid: node 1's row of the input, then the same row of the result after step 1. Two
// digits already lose a column of ink in a cell (127 reads "12").
TEST_F(MainWindowShownTest, AValueTooWideForItsCellShowsWholeInItsTooltip) {
    const struct {
        const char* text;
        bool fits;
    } values[] = {
        {"0", true},    {"-1", true},    {"12", false},  {"127", false},
        {"-12", false}, {"-128", false}, {"abc", false}, {"300", false},
    };
    for (int i = 0; i < 8; ++i) Cell(9 + i)->setText(QString::fromUtf8(values[i].text));
    StepButton()->click();
    for (const int first : {9, 57}) {
        for (int i = 0; i < 8; ++i) {
            QLineEdit* cell = Cell(first + i);
            const QString text = QString::fromUtf8(values[i].text);
            const std::string where = cell->objectName().toStdString() + " " + values[i].text;
            ASSERT_EQ(cell->text(), text) << where;
            EXPECT_EQ(cell->toolTip(), values[i].fits ? QString() : text) << where;
            // What the cell draws: all of the text's ink when it fits, else the start of the text.
            EXPECT_EQ(InkColumns(cell) == InkColumnsOfTheWhole(cell), values[i].fits)
                << where << ": " << InkColumns(cell) << " of " << InkColumnsOfTheWhole(cell);
            if (values[i].fits) continue;
            if (first == 57) {
                EXPECT_EQ(VisibleStart(cell), 0) << where;  // as a step leaves it
            }
            const QPoint at(cell->width() / 2, cell->height() / 2);
            QHelpEvent hover(QEvent::ToolTip, at, cell->mapToGlobal(at));
            QCoreApplication::sendEvent(cell, &hover);
            EXPECT_TRUE(QToolTip::isVisible()) << where;
            EXPECT_EQ(QToolTip::text(), text) << where;
            QToolTip::hideText();
        }
    }
    // A value that fits again takes the tooltip away; so does Reset's emptying of the result.
    Cell(12)->setText("1");
    EXPECT_EQ(Cell(12)->toolTip(), "");
    ResetButton()->click();
    for (int n = 57; n <= 64; ++n) EXPECT_EQ(Cell(n)->toolTip(), "") << n;
}

// Finds the glyph's image, pixel for pixel and unscaled, in a grab of the button.
bool ShowsGlyphAtFullSize(QAbstractButton* button, QIcon::Mode mode) {
    const QImage glyph = GuiCommon::LoadGlyph(button->property("glyph").toString().toLatin1().constData())
                             .pixmap(18, 18, mode)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    const QImage shown = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (glyph.size() != QSize(18, 18)) return false;
    for (int top = 0; top + 18 <= shown.height(); ++top)
        for (int left = 0; left + 18 <= shown.width(); ++left) {
            bool same = true;
            for (int y = 0; y < 18 && same; ++y)
                for (int x = 0; x < 18 && same; ++x) {
                    const QRgb g = glyph.pixel(x, y);
                    same = qAlpha(g) == 0 || (shown.pixel(left + x, top + y) & 0xFFFFFF) == (g & 0xFFFFFF);
                }
            if (same) return true;
        }
    return false;
}

TEST_F(MainWindowShownTest, ButtonsDrawTheirGlyphsAtFullSize) {
    for (const char* name : {"BitBtn1", "BitBtn3", "BitBtn5"}) {
        auto* button = Get<QAbstractButton>(name);
        EXPECT_EQ(button->iconSize(), QSize(18, 18)) << name;
        EXPECT_TRUE(ShowsGlyphAtFullSize(button, QIcon::Normal)) << name;
    }
    ChooseMode(1);
    EXPECT_TRUE(ShowsGlyphAtFullSize(StepButton(), QIcon::Normal)) << "Start";
    StepUntilDone(100);  // ends disabled, with the greyed tick
    EXPECT_TRUE(ShowsGlyphAtFullSize(StepButton(), QIcon::Disabled)) << "done";
}

TEST_F(MainWindowShownTest, EnterOrReturnPressesTheFocusedButton) {
    StepButton()->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Return);
    EXPECT_EQ(StepNumber(), "1");
    Press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(StepNumber(), "2");
    Press(Qt::Key_Space, Qt::NoModifier, " ");  // as Space does
    EXPECT_EQ(StepNumber(), "3");

    ResetButton()->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Return);
    EXPECT_EQ(StepNumber(), "");

    // A window of its own: the schematic's close button.
    TForm3 schematic;
    schematic.show();
    schematic.activateWindow();
    auto* close = schematic.findChild<QAbstractButton*>("BitBtn1");
    close->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(close->hasFocus());
    Press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(schematic.isVisible());

    // Enter in a cell is no button press.
    Window->activateWindow();
    Cell(1)->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    Press(Qt::Key_Return);
    EXPECT_EQ(StepNumber(), "");
}

// The last step made from the keyboard, in each way a student makes it; the keys that follow must
// leave the result alone, and nothing may show selected.
TEST_F(MainWindowShownTest, AfterCompletionAStrayEnterOrSpaceKeepsTheResult) {
    const struct {
        const char* how;
        int mode;
        std::function<void()> lastStep;
    } ways[] = {
        {"Enter on the step button", 0,
         [this] {
             StepButton()->setFocus(Qt::TabFocusReason);
             Press(Qt::Key_Return);
         }},
        {"Space on the step button", 0,
         [this] {
             StepButton()->setFocus(Qt::TabFocusReason);
             Press(Qt::Key_Space, Qt::NoModifier, " ");
         }},
        {"the accelerator, the focus in the selector", 0,
         [this] {
             Selector()->setFocus(Qt::TabFocusReason);
             StepButton()->click();  // as Alt+Ш does: the focus stays where it was
         }},
        {"a timer tick while Stop has the focus", 1,
         [this] {
             StepButton()->setFocus(Qt::TabFocusReason);
             Press(Qt::Key_Space, Qt::NoModifier, " ");  // Start: the first step at once
             ASSERT_TRUE(Timer()->isActive());
             while (Timer()->isActive()) Window->Timer1Timer();
         }},
    };
    for (const auto& way : ways) {
        ResetButton()->click();
        ChooseMode(way.mode);
        for (int step = 1; step < (way.mode == 1 ? 1 : 13); ++step) StepButton()->click();
        way.lastStep();
        QCoreApplication::processEvents();
        ASSERT_FALSE(StepButton()->isEnabled()) << way.how;
        EXPECT_EQ(StepNumber(), "13") << way.how;
        EXPECT_EQ(QApplication::focusWidget(), Cell(49)) << way.how;
        for (const auto& [key, text] : {std::pair{Qt::Key_Return, QString()}, std::pair{Qt::Key_Enter, QString()},
                                        std::pair{Qt::Key_Space, QStringLiteral(" ")}}) {
            Press(key, Qt::NoModifier, text);
            EXPECT_EQ(StepNumber(), "13") << way.how << ", key " << key;
            EXPECT_EQ(Result(), DefaultResult) << way.how << ", key " << key;
            EXPECT_EQ(Comment(), "Матрица успешно преобразована!!!") << way.how;
        }
        for (QLineEdit* edit : Window->findChildren<QLineEdit*>())
            EXPECT_FALSE(edit->hasSelectedText()) << way.how << ": " << edit->objectName().toStdString();
    }
    // Reset still starts again, from wherever the student takes it.
    ResetButton()->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Return);
    EXPECT_TRUE(StepButton()->isEnabled());
    EXPECT_EQ(StepNumber(), "");
}

}  // namespace
