/*
 * These tests build the program's Qt windows and compare them with tables of expected positions,
 * captions, hints, fonts and colours. Widgets are looked up by object name, so a renamed widget
 * fails as surely as a moved one. Shared helpers do the comparing for both the main window and the
 * schematic window, and a separate test checks the bitmaps by name and size. The last tests show,
 * close and reopen windows, which must only hide. The global window pointers are set to local
 * objects there and must be null again before those objects go.
 */
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>

#include <set>

#include "MainWindowHarness.h"
#include "about/Unit2.h"
#include "gui/GuiCommon.h"
#include "matrix/Unit3.h"

namespace {

// One expected widget. The coordinates are relative to the widget's parent, as `geometry()` gives
// them. A null `hint` is skipped just like a null `text`, whereas an empty string is compared:
// BitBtn2 has to have no caption at all.
struct Placed {
    const char* name;
    int x, y, w, h;
    const char* text;  // caption or label text; null when none is checked
    const char* hint;
};

void ExpectPlaced(const QWidget* window, const Placed& p) {
    // The search goes through all descendants, so widgets nested in panels are found too. A failed
    // ASSERT leaves only this helper, and the caller's loop goes on with its next row.
    auto* w = window->findChild<QWidget*>(QString::fromLatin1(p.name));
    ASSERT_NE(w, nullptr) << p.name;
    EXPECT_EQ(w->geometry(), QRect(p.x, p.y, p.w, p.h)) << p.name;
    if (p.text) {
        // A widget that is neither label nor button leaves this empty, so its table row needs a
        // null text.
        QString text;
        if (auto* label = qobject_cast<const QLabel*>(w))
            text = label->text();
        else if (auto* button = qobject_cast<const QAbstractButton*>(w))
            text = button->text();
        EXPECT_EQ(text, QString::fromUtf8(p.text)) << p.name;
    }
    if (p.hint) {
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(p.hint)) << p.name;
    }
}

// Every label's text fits its box in the font it is drawn with: placed as the label's alignment
// places it, the ink of every letter lies inside the label (a trailing blank carries none).
void ExpectLabelsFit(const QWidget* window) {
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        const QFontMetricsF metrics(label->font());
        // The rectangle is measured from the point where the text starts, so `left()` is negative
        // for a letter reaching back over that point. The advance width alone would not show such
        // an overhang.
        const QRectF ink = metrics.tightBoundingRect(label->text());
        double offset = 0;
        // Left-aligned text keeps the offset 0. Centred text with an advance of 90 in a label 100
        // wide starts at 5, right-aligned text at 10.
        if (label->alignment() & Qt::AlignHCenter)
            offset = (label->width() - metrics.horizontalAdvance(label->text())) / 2;
        if (label->alignment() & Qt::AlignRight) offset = label->width() - metrics.horizontalAdvance(label->text());
        const std::string name = label->objectName().toStdString();
        // Half a pixel of tolerance allows for the fractional metrics.
        EXPECT_GE(offset + ink.left(), -0.5) << name;
        EXPECT_LE(offset + ink.right(), label->width() + 0.5) << name;
        // Up to three pixels of excess height are accepted: a label 16 high passes with a font
        // whose ascent and descent add up to 19.
        EXPECT_LE(metrics.ascent() + metrics.descent(), label->height() + 3) << name;
    }
}

void ExpectFont(const QWidget* w, int pixels, bool bold, const char* family = "Liberation Sans") {
    EXPECT_EQ(w->font().pixelSize(), pixels) << w->objectName().toStdString();
    EXPECT_EQ(w->font().bold(), bold) << w->objectName().toStdString();
    // `font().family()` would only repeat the family asked for. QFontInfo tells which one was
    // really matched, so a missing font fails here instead of quietly shifting the text
    // measurements.
    EXPECT_EQ(QFontInfo(w->font()).family(), QString::fromLatin1(family)) << w->objectName().toStdString();
}

TEST_F(MainWindowTest, LayoutTextsHintsAndFonts) {
    EXPECT_EQ(Window->size(), QSize(561, 373));
    // Equal limits mean the user cannot resize the window.
    EXPECT_EQ(Window->minimumSize(), Window->maximumSize());
    EXPECT_EQ(Window->windowTitle(), "Veltrax Matrix Calculator v.1.1");
    EXPECT_EQ(Window->palette().color(QPalette::Window), QColor(Qt::black));
    ExpectFont(Window.get(), 11, false);
    const Placed placed[] = {
        {"Bevel1", 8, 8, 545, 281, nullptr, nullptr},
        {"Label1", 48, 16, 158, 19, "Начальная матрица", nullptr},
        {"Label2", 352, 16, 147, 19, "Конечная матрица", nullptr},
        {"Panel1", 24, 48, 209, 161, nullptr, nullptr},
        {"Panel2", 328, 48, 209, 161, nullptr, nullptr},
        {"BitBtn1", 24, 216, 97, 65, "&Шаг", "Нажми меня! ;-)"},
        {"Label3", 144, 232, 45, 16, "Режим:", nullptr},
        {"ComboBox1", 128, 256, 89, 21, nullptr, "Выбор режима работы"},
        {"Label4", 240, 232, 52, 16, "№ шага:", nullptr},
        {"Edit97", 240, 256, 49, 21, nullptr, nullptr},
        {"Label5", 344, 216, 84, 16, "Комментарий:", nullptr},
        {"Memo1", 312, 240, 161, 41, nullptr, nullptr},
        {"BitBtn5", 488, 232, 49, 49, "С&брос", nullptr},
        {"BitBtn2", 528, 304, 25, 25, "", "Пара слов об этой проге"},
        {"BitBtn4", 16, 312, 145, 41, "Просмотр схемы", "Увидеть схему, для которой выполняется расчёт"},
        {"BitBtn3", 472, 336, 81, 33, "Выход", nullptr},
    };
    for (const Placed& p : placed) ExpectPlaced(Window.get(), p);
    for (int n = 1; n <= 96; ++n) {
        // Cells are numbered row by row, 48 to a panel. Cell 60 gives i = 11, so row 1 and column
        // 3 of Panel2, at x = 8 + 72 = 80 and y = 8 + 24 = 32.
        const int i = (n - 1) % 48, r = i / 8, c = i % 8;
        EXPECT_EQ(Cell(n)->geometry(), QRect(8 + 24 * c, 8 + 24 * r, 17, 21)) << n;
        EXPECT_EQ(Cell(n)->parentWidget()->objectName(), n <= 48 ? "Panel1" : "Panel2") << n;
    }
    for (const char* name : {"Label1", "Label2"}) {
        ExpectFont(Get<QWidget>(name), 16, true);
        EXPECT_EQ(Get<QWidget>(name)->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    }
    for (const char* name : {"Label3", "Label4", "Label5"}) {
        ExpectFont(Get<QWidget>(name), 13, false);
        EXPECT_EQ(Get<QWidget>(name)->palette().color(QPalette::WindowText), QColor(Qt::white));
    }
    for (const char* name : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4", "BitBtn5"}) {
        ExpectFont(Get<QWidget>(name), 11, true);
        EXPECT_FALSE(Get<QAbstractButton>(name)->icon().isNull()) << name;
    }
    for (const char* name : {"Panel1", "Panel2"})
        EXPECT_EQ(Get<QWidget>(name)->palette().color(QPalette::Window), QColor(0, 128, 128)) << name;
    for (const char* name : {"Edit97", "Memo1"}) {
        EXPECT_EQ(Get<QWidget>(name)->palette().color(QPalette::Base), QColor(Qt::black)) << name;
        EXPECT_EQ(Get<QWidget>(name)->palette().color(QPalette::Text), QColor(Qt::white)) << name;
    }
    // Number 97 lies past the two grids the loop above covers.
    EXPECT_TRUE(Cell(97)->isReadOnly());
    EXPECT_TRUE(Get<QPlainTextEdit>("Memo1")->isReadOnly());
    EXPECT_EQ(Get<QAbstractButton>("BitBtn2")->iconSize(), QSize(16, 16));
    EXPECT_EQ(Get<QAbstractButton>("BitBtn4")->iconSize(), QSize(32, 32));
    // A non-null icon only proves that some picture is set; the property pins down which one by
    // name.
    EXPECT_EQ(Get<QAbstractButton>("BitBtn3")->property("glyph").toString(), "BBCLOSE");
    EXPECT_EQ(Get<QAbstractButton>("BitBtn5")->property("glyph").toString(), "BBRETRY");
    ExpectLabelsFit(Window.get());
}

TEST(Bitmaps, HaveTheirSizesAndDepths) {
    const struct {
        const char* name;
        int w, h;
    } sizes[] = {
        {"BBOK", 36, 18},       {"BBCANCEL", 36, 18}, {"BBIGNORE", 36, 18}, {"BBRETRY", 36, 18},  {"BBCLOSE", 36, 18},
        {"BBALL", 36, 18},      {"V1", 32, 32},       {"V2", 32, 32},       {"QUESTION", 16, 16}, {"BOARDPEN", 32, 32},
        {"ABOUTPIC", 202, 234}, {"SCHEME", 341, 224}, {"MAINICON", 32, 32},
    };
    for (const auto& s : sizes) {
        const QPixmap pixmap = GuiCommon::LoadBitmap(s.name);
        EXPECT_EQ(pixmap.size(), QSize(s.w, s.h)) << s.name;
    }
    // The schematic: black drawing on white, nothing else.
    const QImage scheme = GuiCommon::LoadBitmap("SCHEME").toImage().convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> colours;
    int black = 0;
    for (int y = 0; y < scheme.height(); ++y)
        for (int x = 0; x < scheme.width(); ++x) {
            // The mask drops the alpha byte, which is 0xFF for an opaque pixel; otherwise black
            // would read 0xFF000000 and never equal 0.
            colours.insert(scheme.pixel(x, y) & 0xFFFFFF);
            black += (scheme.pixel(x, y) & 0xFFFFFF) == 0;
        }
    // Comparing whole sets also catches a single grey pixel, as smoothing or lossy scaling would
    // leave.
    EXPECT_EQ(colours, (std::set<QRgb>{0x000000, 0xFFFFFF}));
    EXPECT_EQ(scheme.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    // The picture has 341 * 224 = 76384 pixels, so fewer than 19096 may be black.
    EXPECT_LT(black, scheme.width() * scheme.height() / 4);  // a drawing, not an inverted picture
    // An unknown name has to give a null pixmap, not a crash or a substitute picture.
    EXPECT_TRUE(GuiCommon::LoadBitmap("NOSUCHBITMAP").isNull());
}

TEST(SchematicWindow, LayoutAndClosingOnlyHides) {
    TForm3 window;
    EXPECT_EQ(window.size(), QSize(404, 321));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.windowTitle(), "Схема - вариант 9");
    EXPECT_FALSE(window.isModal());
    const Placed placed[] = {
        {"Label1", 8, 8, 370, 16, "На схеме обычными цифрами помечены узлы, курсивными - ", nullptr},
        {"Label2", 8, 32, 84, 16, "токи в ветвях.", nullptr},
        {"Image1", 32, 56, 341, 224, nullptr, nullptr},
        {"BitBtn1", 128, 288, 129, 25, "З&акрыть", nullptr},
    };
    for (const Placed& p : placed) ExpectPlaced(&window, p);
    for (const char* name : {"Label1", "Label2"}) ExpectFont(window.findChild<QWidget*>(name), 13, false);
    ExpectFont(window.findChild<QWidget*>("BitBtn1"), 11, true);
    EXPECT_EQ(window.findChild<QLabel*>("Image1")->pixmap().size(), QSize(341, 224));
    EXPECT_EQ(window.findChild<QAbstractButton*>("BitBtn1")->property("glyph").toString(), "BBCANCEL");
    ExpectLabelsFit(&window);

    // One object is closed three ways, by button, Escape and `close()`, and shown again in
    // between, so closing must leave it usable.
    window.show();
    window.findChild<QAbstractButton*>("BitBtn1")->click();
    EXPECT_FALSE(window.isVisible());
    window.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // `sendEvent` delivers at once and does not take ownership, so the event can live on the
    // stack.
    QCoreApplication::sendEvent(&window, &escape);
    EXPECT_FALSE(window.isVisible());
    window.show();
    window.close();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, ShowsTheOtherWindowsNotModalAndKeepsStepping) {
    TAboutBox about;
    TForm3 schematic;
    // The buttons are expected to bring up these very objects, so both pointers must be set before
    // the clicks.
    AboutBox = &about;
    Form3 = &schematic;
    Window->show();
    Get<QAbstractButton>("BitBtn2")->click();
    Get<QAbstractButton>("BitBtn4")->click();
    EXPECT_TRUE(about.isVisible());
    EXPECT_TRUE(schematic.isVisible());
    // With a modal window open, the user could not go on stepping in the main window; the click
    // below confirms that the step still counts.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    StepButton()->click();
    EXPECT_EQ(StepNumber(), "1");
    // Pressed again while open: still one window each, still shown.
    Get<QAbstractButton>("BitBtn4")->click();
    EXPECT_TRUE(schematic.isVisible());
    about.close();
    schematic.close();
    // Both windows are locals of this test, so the globals are cleared before they would dangle.
    AboutBox = nullptr;
    Form3 = nullptr;
    Window->close();
    EXPECT_FALSE(Window->isVisible());
}

}  // namespace
