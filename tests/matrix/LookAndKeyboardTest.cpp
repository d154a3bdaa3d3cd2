// The main window as it looks and as the keyboard works it: edges, cell texts, glyphs, focus
// and keys, seen through grabs of the widgets and the event loop.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>

#include "MainWindowHarness.h"
#include "testsupport/ClassicLook.h"
#include "gui/GuiCommon.h"
#include "matrix/Unit3.h"

namespace {

class MainWindowShownTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Window->show();
        Window->activateWindow();
        QElapsedTimer clock;
        clock.start();
        while (QApplication::activeWindow() != Window.get() && clock.elapsed() < 5000)
            QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), Window.get());
    }

    // A key pressed and released on the focused widget, delivered by the event loop.
    static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QCoreApplication::postEvent(focused, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
        QCoreApplication::postEvent(focused, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
        QCoreApplication::processEvents();
    }
    static void Type(const QString& text) {
        for (const QChar c : text) Press(c.toUpper().unicode(), Qt::NoModifier, QString(c));  // ASCII: key = code
    }
};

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

TEST_F(MainWindowShownTest, FocusAtCompletionLandsWhereNoTextIsSelected) {
    for (int mode : {0, 1}) {
        ResetButton()->click();
        ChooseMode(mode);
        StepButton()->setFocus(Qt::TabFocusReason);
        if (mode == 1) {
            Press(Qt::Key_Space, Qt::NoModifier, " ");  // Start
            for (int tick = 0; tick < 20 && Timer()->isActive(); ++tick) Window->Timer1Timer();
        } else {
            for (int step = 0; step < 13; ++step) Press(Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        ASSERT_FALSE(StepButton()->isEnabled()) << mode;
        EXPECT_EQ(QApplication::focusWidget(), ResetButton()) << mode;
        for (QLineEdit* edit : Window->findChildren<QLineEdit*>())
            EXPECT_FALSE(edit->hasSelectedText()) << edit->objectName().toStdString();
    }
    Press(Qt::Key_Return);  // and Enter there starts again
    EXPECT_TRUE(StepButton()->isEnabled());
    EXPECT_EQ(StepNumber(), "");
}

}  // namespace
