#pragma once
// A fresh main window per test, reached the way the program reaches it: controls by name.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "matrix/Unit1.h"

using Matrix6x8 = std::array<std::array<int, 8>, 6>;
using Matrix5x8 = std::array<std::array<int, 8>, 5>;

// The circuit's structural matrix as the window starts with it.
inline const Matrix6x8 DefaultInput = {{
    {-1, 0, 0, -1, 1, 0, 0, 0},
    {1, -1, 0, 0, 0, -1, 0, 0},
    {0, 0, -1, 0, 0, 1, 0, 0},
    {0, 1, 1, 0, 0, 0, -1, 1},
    {0, 0, 0, 0, -1, 0, 1, 0},
    {0, 0, 0, 1, 0, 0, 0, -1},
}};

// Its matrix of principal cuts, where the default run completes at step 13.
inline const Matrix5x8 DefaultResult = {{
    {1, 0, 0, 0, 0, 0, -1, 1},
    {0, 1, 0, 0, 0, 1, -1, 1},
    {0, 0, 1, 0, 0, -1, 0, 0},
    {0, 0, 0, 1, 0, 0, 0, -1},
    {0, 0, 0, 0, 1, 0, -1, 0},
}};

// Column 1 is worked down one subtraction at a time for 508 steps; then the pivot entry 2 and the
// 2 below it change places in every step, and the run never completes.
inline const Matrix6x8 LongEndlessInput = {{
    {0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 0, 1, 0, 0},
    {127, 2, 0, 0, 0, 0, 1, 0},
    {127, 2, 1, 0, 0, 0, 0, 1},
    {127, 0, 0, 1, 0, 1, 1, 0},
    {127, 0, 0, 0, 1, 0, 1, 1},
}};

// What the error box showed while an action ran; the box is closed as soon as it appears.
struct ErrorBoxes {
    std::vector<QString> Titles;
    std::vector<QString> Texts;
};

inline ErrorBoxes CatchErrorBoxes(const std::function<void()>& action) {
    ErrorBoxes seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.Titles.push_back(box->windowTitle());
        seen.Texts.push_back(box->text());
        box->done(QMessageBox::Ok);
    });
    poll.start();
    action();
    poll.stop();
    return seen;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window = std::make_unique<TForm1>();
        Form1 = Window.get();
    }
    void TearDown() override {
        Form1 = nullptr;
        Window.reset();
    }

    template <class T>
    T* Get(const char* name) const {
        T* child = Window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QLineEdit* Cell(int n) const {
        auto* cell = Window->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n));
        EXPECT_NE(cell, nullptr) << "Edit" << n;
        return cell;
    }
    QAbstractButton* StepButton() const { return Get<QAbstractButton>("BitBtn1"); }
    QAbstractButton* ResetButton() const { return Get<QAbstractButton>("BitBtn5"); }
    QComboBox* Selector() const { return Get<QComboBox>("ComboBox1"); }
    QTimer* Timer() const { return Get<QTimer>("Timer1"); }
    QString Comment() const { return Get<QPlainTextEdit>("Memo1")->toPlainText(); }
    QString StepNumber() const { return Cell(97)->text(); }
    QString Glyph() const { return StepButton()->property("glyph").toString(); }

    void SetInput(const Matrix6x8& m) const {
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 8; ++c) Cell(8 * r + c + 1)->setText(QString::number(m[r][c]));
    }
    // Rows 1..5 of the result grid as numbers.
    Matrix5x8 Result() const {
        Matrix5x8 m{};
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 8; ++c) m[r][c] = Cell(49 + 8 * r + c)->text().toInt();
        return m;
    }
    // Presses the step button until the run ends or the limit is reached; returns the presses.
    int StepUntilDone(int limit) const {
        int presses = 0;
        while (StepButton()->isEnabled() && presses < limit) {
            StepButton()->click();
            ++presses;
        }
        return presses;
    }
    void ChooseMode(int index) const { Selector()->setCurrentIndex(index); }

    std::unique_ptr<TForm1> Window;
};

// The main window on the screen and active, so that focus and keys work as for the student.
class MainWindowShownTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Window->show();
        Activate();
    }
    // Makes the window the active one again (as after a popup menu closed).
    void Activate() const {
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
