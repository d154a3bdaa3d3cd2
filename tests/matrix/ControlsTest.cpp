/*
 * Drives the main window through its selector, its step and reset buttons and its timer slot, and
 * checks captions, glyphs, cells and the state kept in Unit1 after each action. By hand, a press
 * takes one step; in automatic mode a press takes a step at once and starts the timer, and the
 * next press stops it. The tests call the timer slot themselves instead of waiting five seconds
 * for a tick. Cells 1 to 48 are the input, six rows of eight, and 49 to 96 show the result; with
 * the default input a run ends at step 13. Input is parsed at step 2, so a bad cell shows up there
 * as an error box. The last test needs no window and covers exceptions that reach the application
 * object.
 */
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QLineEdit>

#include <stdexcept>

#include "MainWindowHarness.h"
#include "gui/GuiCommon.h"

namespace {

const QString AppTitle = QStringLiteral("Veltrax matrix calculator");

// True when every visible pixel of the button's disabled image is grey, as the greyed glyph half is.
bool DisabledImageIsGrey(const QAbstractButton* button) {
    const QImage image =
        button->icon().pixmap(18, 18, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    // Counts the visible pixels, so an empty or fully transparent image fails instead of passing
    // as grey.
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The colour of a fully transparent pixel is not seen, so it must not decide the
            // result.
            if (qAlpha(p) == 0) continue;
            ++drawn;
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) return false;
        }
    return drawn > 0;
}

TEST_F(MainWindowTest, StartsInManualModeWithNoItemSelected) {
    EXPECT_EQ(Selector()->currentText(), "Вручную");
    // The selector is editable, so it can show the manual caption while no item is selected.
    EXPECT_EQ(Selector()->currentIndex(), -1);
    EXPECT_TRUE(Selector()->isEditable());
    ASSERT_EQ(Selector()->count(), 2);
    EXPECT_EQ(Selector()->itemText(0), "Вручную");
    EXPECT_EQ(Selector()->itemText(1), "Авто (5 сек.)");
    EXPECT_EQ(StepButton()->text(), "&Шаг");
    EXPECT_EQ(Glyph(), "BBIGNORE");
    EXPECT_FALSE(StepButton()->icon().isNull());
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_EQ(Timer()->interval(), 5000);
    EXPECT_EQ(StepNumber(), "");
    EXPECT_EQ(Comment(), "");
    for (int n = 49; n <= 96; ++n) {
        EXPECT_EQ(Cell(n)->text(), "") << n;
        EXPECT_TRUE(Cell(n)->isReadOnly()) << n;
        EXPECT_FALSE(Cell(n)->isHidden()) << n;
    }
    for (int n = 1; n <= 48; ++n) {
        EXPECT_FALSE(Cell(n)->isReadOnly()) << n;
        // Cells are numbered from 1, row by row: cell 20 is row 19 / 8 = 2 and column 19 % 8 = 3,
        // both counted from 0.
        EXPECT_EQ(Cell(n)->text().toInt(), DefaultInput[(n - 1) / 8][(n - 1) % 8]) << n;
    }
    StepButton()->click();
    EXPECT_EQ(StepNumber(), "1");
    EXPECT_FALSE(Timer()->isActive());
}

TEST_F(MainWindowTest, SelectorSetsTheStepButtonsLook) {
    ChooseMode(1);
    EXPECT_EQ(StepButton()->text(), "&Старт");
    EXPECT_EQ(Glyph(), "BBOK");
    ChooseMode(0);
    EXPECT_EQ(StepButton()->text(), "&Шаг");
    EXPECT_EQ(Glyph(), "BBIGNORE");

    // Clearing the text leaves no item selected: the automatic look, but a press steps by hand.
    ChooseMode(1);
    Selector()->lineEdit()->setText("");
    EXPECT_EQ(Selector()->currentIndex(), -1);
    EXPECT_EQ(StepButton()->text(), "&Старт");
    EXPECT_EQ(Glyph(), "BBOK");
    StepButton()->click();
    EXPECT_EQ(StepNumber(), "1");
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_TRUE(Selector()->isEnabled());
    EXPECT_EQ(StepButton()->text(), "&Старт");
}

TEST_F(MainWindowTest, StartAndStopMoveBetweenRunningAndStopped) {
    ChooseMode(1);
    StepButton()->click();  // Start
    EXPECT_EQ(StepNumber(), "1");
    EXPECT_TRUE(Timer()->isActive());
    EXPECT_FALSE(Selector()->isEnabled());
    EXPECT_TRUE(StepButton()->isEnabled());
    EXPECT_EQ(StepButton()->text(), "&Стоп");
    EXPECT_EQ(Glyph(), "BBCANCEL");

    // Stands in for one tick of the running timer.
    Window->Timer1Timer();
    EXPECT_EQ(StepNumber(), "2");

    StepButton()->click();  // Stop
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_TRUE(Selector()->isEnabled());
    EXPECT_EQ(StepButton()->text(), "&Старт");
    EXPECT_EQ(Glyph(), "BBOK");
    // Stopping takes no step of its own, so the number stays where the tick left it.
    EXPECT_EQ(StepNumber(), "2");

    StepButton()->click();  // Start again: the next step at once
    EXPECT_EQ(StepNumber(), "3");
    EXPECT_TRUE(Timer()->isActive());
}

TEST_F(MainWindowTest, StartWithOneStepLeftEndsDoneWithTheGreyedTick) {
    ChooseMode(0);
    // Twelve steps by hand leave just the thirteenth, which the press on Start then takes at once.
    // The run is over before a tick is needed, so the timer must end up off.
    for (int i = 0; i < 12; ++i) StepButton()->click();
    ChooseMode(1);
    StepButton()->click();
    EXPECT_EQ(StepNumber(), "13");
    EXPECT_EQ(Comment(), "Матрица успешно преобразована!!!");
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_FALSE(StepButton()->isEnabled());
    EXPECT_FALSE(Selector()->isEnabled());
    EXPECT_EQ(StepButton()->text(), "&Старт");
    EXPECT_EQ(Glyph(), "BBOK");
    EXPECT_TRUE(DisabledImageIsGrey(StepButton()));
    // Rules out a glyph that is grey even when enabled, which would pass the check above without
    // having been greyed.
    EXPECT_FALSE(StepButton()->icon().pixmap(18, 18, QIcon::Normal).toImage() ==
                 StepButton()->icon().pixmap(18, 18, QIcon::Disabled).toImage());

    StepButton()->click();  // disabled: nothing happens
    EXPECT_EQ(StepNumber(), "13");
}

TEST_F(MainWindowTest, TimerTicksCanCompleteTheRun) {
    ChooseMode(1);
    StepButton()->click();
    // Start has taken step 1, so twelve ticks reach step 13. The limit of 20 ends the loop even if
    // the timer were never stopped.
    for (int tick = 0; tick < 20 && Timer()->isActive(); ++tick) Window->Timer1Timer();
    EXPECT_EQ(StepNumber(), "13");
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_FALSE(StepButton()->isEnabled());
    EXPECT_EQ(StepButton()->text(), "&Старт");
}

TEST_F(MainWindowTest, ResetReturnsToTheStartWithoutTouchingTheInput) {
    // While running: the timer stops, the look is Start, the selector keeps its item.
    ChooseMode(1);
    StepButton()->click();
    Window->Timer1Timer();
    Window->Timer1Timer();
    // Changes an input cell in the middle of the run; Reset has to clear the result cells but keep
    // this value.
    Cell(1)->setText("7");
    ResetButton()->click();
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_EQ(StepButton()->text(), "&Старт");
    EXPECT_EQ(Glyph(), "BBOK");
    EXPECT_EQ(Selector()->currentIndex(), 1);
    EXPECT_EQ(Selector()->currentText(), "Авто (5 сек.)");
    EXPECT_TRUE(Selector()->isEnabled());
    EXPECT_TRUE(StepButton()->isEnabled());
    EXPECT_EQ(StepNumber(), "");
    EXPECT_EQ(Comment(), "");
    EXPECT_EQ(Unit1::StepNo, 0u);
    EXPECT_EQ(Unit1::Pivot, 1);
    for (int n = 49; n <= 96; ++n) {
        EXPECT_EQ(Cell(n)->text(), "") << n;
        // Step 2 hides the last result row, so Reset has to show it again besides emptying it.
        EXPECT_FALSE(Cell(n)->isHidden()) << n;
    }
    EXPECT_EQ(Cell(1)->text(), "7");

    // Done in manual mode: Reset leaves the manual look alone and enables everything again.
    ChooseMode(0);
    StepUntilDone(100);
    ASSERT_FALSE(StepButton()->isEnabled());
    ResetButton()->click();
    EXPECT_EQ(StepButton()->text(), "&Шаг");
    EXPECT_EQ(Glyph(), "BBIGNORE");
    EXPECT_TRUE(StepButton()->isEnabled());
    EXPECT_TRUE(Selector()->isEnabled());
    StepButton()->click();
    EXPECT_EQ(StepNumber(), "1");
    // Step 1 copies the input to the result cells, so cell 49 shows the 7 typed into cell 1 before
    // the first Reset.
    EXPECT_EQ(Cell(49)->text(), "7");
}

TEST_F(MainWindowTest, BadCellStopsStepTwoThereWithTheErrorBox) {
    Cell(20)->setText("abc");  // node 2, branch 4: loaded as entry [2][4]
    StepButton()->click();
    // Marks the whole work matrix after step 1, so that entries loaded by step 2 can be told from
    // those it did not reach.
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 8; ++j) Unit1::WorkMatrix[i][j] = 99;

    const ErrorBoxes boxes = CatchErrorBoxes([this] { StepButton()->click(); });
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(boxes.Titles[0], AppTitle);
    EXPECT_EQ(boxes.Texts[0], "'abc' is not a valid integer value.");

    EXPECT_EQ(StepNumber(), "2");
    EXPECT_EQ(Unit1::StepNo, 2u);
    EXPECT_EQ(Comment(), "Вычёркиваем строку, относящуюся к 0 узлу.");
    // The display is finished although the load failed. Striking out row 0 moves the other rows up
    // by one: cell 49 shows input cell 9, cell 60 shows the "abc" of cell 20, and the freed last
    // row, 89 to 96, is hidden.
    for (int n = 49; n <= 88; ++n) EXPECT_EQ(Cell(n)->text(), Cell(n - 40)->text()) << n;
    for (int n = 89; n <= 96; ++n) EXPECT_TRUE(Cell(n)->isHidden()) << n;
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 8; ++j) {
            // Loading goes row by row from the left and ends at the bad cell: the eight entries of
            // row 1 and [2][1] to [2][3] are new, and the other 29 keep their 99. The work matrix
            // counts from 1 and leaves out input row 0, so its row i is input row i, while column
            // j is input column j - 1.
            const bool loaded = i == 1 || (i == 2 && j < 4);
            EXPECT_EQ(Unit1::WorkMatrix[i][j], loaded ? DefaultInput[i][j - 1] : 99) << i << "," << j;
        }

    // The next step is a transformation step on that matrix.
    StepButton()->click();
    // The failed step still counts: the next press goes on to step 3 and does not load the input
    // again.
    EXPECT_EQ(StepNumber(), "3");
    EXPECT_TRUE(Comment().startsWith("Анализируем состояние элемента ["));
}

TEST_F(MainWindowTest, EmptyCellIsNotAnInteger) {
    // Cell 48 is the last one to be loaded, and an empty text is refused there, not read as zero.
    Cell(48)->setText("");
    StepButton()->click();
    const ErrorBoxes boxes = CatchErrorBoxes([this] { StepButton()->click(); });
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(boxes.Texts[0], "'' is not a valid integer value.");
}

TEST_F(MainWindowTest, BadCellOnStartLeavesTheTimerOffAndTheNextPressStartsAgain) {
    // Cell 41 is the first of the last input row, so it is loaded as [5][1].
    Cell(41)->setText("1.5");
    StepButton()->click();  // step 1 by hand
    ChooseMode(1);
    const ErrorBoxes boxes = CatchErrorBoxes([this] { StepButton()->click(); });
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(boxes.Texts[0], "'1.5' is not a valid integer value.");
    EXPECT_FALSE(Timer()->isActive());
    // The error interrupts Start halfway: the button already has its Stop look and the selector is
    // locked, but the timer has not been started.
    EXPECT_EQ(StepButton()->text(), "&Стоп");
    EXPECT_EQ(Glyph(), "BBCANCEL");
    EXPECT_FALSE(Selector()->isEnabled());
    EXPECT_EQ(StepNumber(), "2");

    // With the timer off, this press takes a step and starts the timer in spite of the Stop
    // caption.
    StepButton()->click();  // the Start branch again
    EXPECT_EQ(StepNumber(), "3");
    EXPECT_TRUE(Timer()->isActive());
    EXPECT_EQ(StepButton()->text(), "&Стоп");
}

// Throws from its event handler on a User event, which gives the application object an exception
// that comes out of event delivery. Other events are handled as usual.
class Throwing : public QObject {
public:
    explicit Throwing(const char* message) : Message(message) {}
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error(Message);
        return QObject::event(e);
    }
    // Holds the pointer without copying the text, so the message must outlive the object; the
    // string literals below do.
    const char* Message;
};

TEST(ApplicationObject, ShowsAnExceptionReachingTheEventLoopWithAFullStop) {
    EXPECT_EQ(QCoreApplication::applicationName(), AppTitle);
    const struct {
        const char* thrown;
        const char* shown;
    } cases[] = {
        {"[waveOutOpen]\nNo device", "[waveOutOpen]\nNo device."},
        {"Already ends.", "Already ends."},
    };
    for (const auto& c : cases) {
        Throwing target(c.thrown);
        const ErrorBoxes boxes = CatchErrorBoxes([&target] {
            QEvent event(QEvent::User);
            // sendEvent delivers at once and does not take ownership, so the event can live on the
            // stack and the error box appears within this call.
            QCoreApplication::sendEvent(&target, &event);
        });
        ASSERT_EQ(boxes.Texts.size(), 1u);
        EXPECT_EQ(boxes.Titles[0], AppTitle);
        // A full stop is added only where the message lacks one: "No device" gains it, "Already
        // ends." stays as it is.
        EXPECT_EQ(boxes.Texts[0], QString::fromUtf8(c.shown));
    }
}

}  // namespace
