/*
 * Checks the About window without sound: its layout, texts, fonts, slider ticks, memo and ways of
 * closing, then three GUI helpers it shares with other code. The window tests run on a fixture
 * that takes the virtual sound device away before it builds a fresh window, so the music controls
 * start disabled and no song plays. Widgets are looked up by object name, and colours and tick
 * marks are read from palettes or from a grabbed image. The tests after the fixture's stand alone
 * and cover the after-paint callback, the error text and the button glyphs.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>

#include <functional>
#include <memory>

#include "about/Unit2.h"
#include "gui/GuiCommon.h"
#include "testsupport/ClassicLook.h"
#include "testsupport/VirtualWaveOut.h"

namespace {

// Each test gets its own window, built while the virtual device is absent, so a test that needs
// music does not belong on this fixture.
class AboutWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WaveOut::Virtual::Restore();
        // This has to come before the window is created, because the constructor asks for the
        // device and settles there whether music is available.
        WaveOut::Virtual::SetDevicePresent(false);
        Window = std::make_unique<TAboutBox>();
    }
    void TearDown() override {
        // The window goes first, so it is destroyed under the same device state it was built with;
        // only then is the shared virtual device put back for the next test.
        Window.reset();
        WaveOut::Virtual::Restore();
    }
    // Finds a child by both type and object name. A miss records a failure but does not end the
    // test, and null is returned, so a caller that wants to stop there needs its own check, as the
    // layout loop has.
    template <class T>
    T* Get(const char* name) const {
        T* child = Window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    std::unique_ptr<TAboutBox> Window;
};

TEST_F(AboutWindowTest, LayoutTextsAndFonts) {
    EXPECT_EQ(Window->size(), QSize(524, 321));
    // Equal minimum and maximum sizes mean the user cannot resize the window, which the fixed
    // child positions below rely on.
    EXPECT_EQ(Window->minimumSize(), Window->maximumSize());
    EXPECT_EQ(Window->windowTitle(), "-=О программе=-");
    EXPECT_TRUE(Window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(Window->isModal());
    EXPECT_EQ(Window->palette().color(QPalette::Window), QColor(Qt::black));
    // Positions are relative to the named parent, not to the window: Label1 at (64, 16) inside
    // Panel1 at (224, 24) appears at (288, 40) in the window.
    const struct {
        const char* name;
        QRect geometry;
        const char* parent;
    } placed[] = {
        {"Image1", {8, 8, 202, 234}, "TAboutBox"},     {"Memo1", {160, 120, 353, 161}, "TAboutBox"},
        {"Panel1", {224, 24, 281, 73}, "TAboutBox"},   {"Label1", {64, 16, 153, 18}, "Panel1"},
        {"Label2", {128, 40, 27, 14}, "Panel1"},       {"Panel2", {8, 224, 153, 57}, "TAboutBox"},
        {"TrackBar1", {8, 8, 89, 33}, "Panel2"},       {"SpeedButton1", {104, 8, 41, 41}, "Panel2"},
        {"BitBtn1", {144, 288, 225, 25}, "TAboutBox"},
    };
    for (const auto& p : placed) {
        auto* w = Get<QWidget>(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), p.geometry) << p.name;
        EXPECT_EQ(w->parentWidget()->objectName(), p.parent) << p.name;
    }
    EXPECT_EQ(Get<QLabel>("Label1")->text(), "-=VX CACULATOR=-");
    EXPECT_EQ(Get<QLabel>("Label2")->text(), "v. 1.1");
    EXPECT_EQ(Get<QAbstractButton>("BitBtn1")->text(), "О-Кей !!!");
    EXPECT_EQ(Get<QAbstractButton>("BitBtn1")->property("glyph").toString(), "BBALL");
    EXPECT_EQ(Get<QWidget>("TrackBar1")->toolTip(), "Громкость музона");
    EXPECT_EQ(Get<QWidget>("SpeedButton1")->toolTip(), "Вкл/выкл музон");
    EXPECT_EQ(Get<QAbstractButton>("SpeedButton1")->text(), "");
    EXPECT_EQ(Get<QLabel>("Image1")->pixmap().size(), QSize(202, 234));

    // An invalid colour, as in the BitBtn1 row, means the text colour is not compared for that
    // widget.
    const struct {
        const char* name;
        const char* family;
        int pixels;
        bool bold;
        QColor text;
    } fonts[] = {
        {"Label1", "Liberation Sans", 16, false, Qt::yellow},
        {"Label2", "Liberation Sans", 11, false, Qt::yellow},
        {"Memo1", "Liberation Mono", 11, false, Qt::white},
        {"BitBtn1", "Liberation Sans", 13, true, QColor()},
    };
    for (const auto& f : fonts) {
        const QWidget* w = Get<QWidget>(f.name);
        // QFontInfo gives the family really in use after font matching, so a silently substituted
        // font fails here, whereas font() would only repeat the request.
        EXPECT_EQ(QFontInfo(w->font()).family(), f.family) << f.name;
        EXPECT_EQ(w->font().pixelSize(), f.pixels) << f.name;
        EXPECT_EQ(w->font().bold(), f.bold) << f.name;
        if (f.text.isValid()) {
            EXPECT_EQ(w->palette().color(QPalette::WindowText), f.text) << f.name;
        }
    }
    for (const char* name : {"Label1", "Label2"}) {
        const QLabel* label = Get<QLabel>(name);
        // The tight rectangle covers the drawn glyphs, measured from the text origin, so its right
        // edge shows whether the text would be cut off by the label. Half a pixel is allowed for
        // fractional metrics.
        const QRectF ink = QFontMetricsF(label->font()).tightBoundingRect(label->text());
        EXPECT_LE(ink.right(), label->width() + 0.5) << name;
    }
}

// The tick marks as the window shows them under the slider: runs of lit columns in its lowest
// quarter, below the groove and the handle, on the black panel.
int TickMarks(QWidget* window, const QSlider* slider) {
    // The window is grabbed over the slider's rectangle, rather than the slider itself, so that
    // the panel behind it is in the picture.
    const QImage image = window->grab(QRect(slider->mapTo(window, QPoint(0, 0)), slider->size())).toImage();
    int marks = 0;
    bool inMark = false;
    for (int x = 0; x < image.width(); ++x) {
        bool lit = false;
        // One pixel brighter than 40 lights the whole column. For an image 33 pixels high the scan
        // covers rows 24 to 32.
        for (int y = image.height() * 3 / 4; y < image.height(); ++y) lit |= qGray(image.pixel(x, y)) > 40;
        // Only the change from dark to lit counts, so a mark two columns wide is one mark: dark,
        // lit, lit, dark, lit gives 2.
        marks += lit && !inMark;
        inMark = lit;
    }
    return marks;
}

TEST_F(AboutWindowTest, SliderShowsATickMarkEveryTwentyEnabledAndDisabled) {
    auto* slider = Get<QSlider>("TrackBar1");
    // The fixture's window has its slider disabled, so the enabled look has to be switched on by
    // hand.
    for (bool enabled : {true, false}) {
        slider->setEnabled(enabled);
        EXPECT_EQ(TickMarks(Window.get(), slider), 13) << "enabled " << enabled;  // 0, 20, ... 240
    }
}

TEST_F(AboutWindowTest, MemoDescribesTheProgramReadOnly) {
    const auto* memo = Get<QPlainTextEdit>("Memo1");
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(Qt::white));
    const QString text = memo->toPlainText();
    // The exercise, the two modes, the result and the thanks are all there.
    for (const char* part :
         {"лабораторной работы", "«Шаг»", "«Авто (5 сек.)»", "«Сброс»", "матрица главных сечений", "Спасибо"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
}

TEST_F(AboutWindowTest, MemoHasALoweredSoftBevelAndTheClassicScrollBar) {
    auto* memo = Get<QPlainTextEdit>("Memo1");
    vxtest::ExpectSunkenEdge(memo, true);
    vxtest::ExpectClassicScrollBar(memo->verticalScrollBar(), true, "the description");
    // One word leaves nothing to scroll, but the always-on policy keeps the bar visible, so its
    // look in that state can be checked too.
    memo->setPlainText(QStringLiteral("Коротко."));
    vxtest::ExpectClassicScrollBar(memo->verticalScrollBar(), false, "a short text");
}

TEST_F(AboutWindowTest, WithoutASoundDeviceTheMusicControlsStayOff) {
    EXPECT_FALSE(Unit2::MusicAvailable);
    EXPECT_FALSE(Unit2::MusicOn);
    EXPECT_EQ(Window->Engine, nullptr);
    auto* button = Get<QAbstractButton>("SpeedButton1");
    EXPECT_EQ(button->property("glyph").toString(), "V1");
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_FALSE(Get<QSlider>("TrackBar1")->isEnabled());
    EXPECT_EQ(Get<QSlider>("TrackBar1")->value(), 128);

    Window->show();
    // Showing the window and pressing the button are what start music when a device exists; here
    // neither may change the state or open a device.
    button->click();
    EXPECT_EQ(button->property("glyph").toString(), "V1");
    EXPECT_FALSE(Unit2::MusicOn);
    EXPECT_EQ(WaveOut::Virtual::Counts().Open, 0);
    Window->close();
}

TEST_F(AboutWindowTest, EveryWayOfClosingOnlyHides) {
    const std::function<void()> closers[] = {
        [this] { Get<QAbstractButton>("BitBtn1")->click(); },
        [this] {
            // The key goes straight to the window and is handled before sendEvent returns, so
            // keyboard focus plays no part and the event can live on the stack.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(Window.get(), &escape);
        },
        [this] { Window->close(); },
    };
    // All closers act on the same window object, so each round also proves that the previous way
    // of closing left it usable.
    for (const auto& closeIt : closers) {
        Window->show();
        ASSERT_TRUE(Window->isVisible());
        closeIt();
        EXPECT_FALSE(Window->isVisible());
    }
    Window->show();  // and it opens again
    EXPECT_TRUE(Window->isVisible());
    Window->close();
}

TEST(AfterFirstPaint, RunsOnceFromTheEventLoopAfterTheWidgetIsPainted) {
    // Counts its paint events, so the test can tell whether the callback ran before or after a
    // paint.
    class CountedPaints : public QWidget {
    public:
        int Paints = 0;

    protected:
        void paintEvent(QPaintEvent*) override { ++Paints; }
    } widget;
    widget.resize(40, 30);
    int runs = 0;
    int paintsBefore = 0;
    GuiCommon::AfterFirstPaint(&widget, [&] {
        ++runs;
        // The count is saved inside the callback, since by the time the test looks at it further
        // paints may have happened.
        paintsBefore = widget.Paints;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);  // not shown, not painted
    widget.show();
    EXPECT_EQ(runs, 0);  // shown, not yet painted
    // The paint may need several rounds of events to arrive. The loop stops at the first run and
    // gives up after 200 rounds, so a callback that never comes fails the test instead of hanging
    // it.
    for (int round = 0; round < 200 && runs == 0; ++round) QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_GE(paintsBefore, 1);
    // Repainting, hiding and showing again provoke more paints, and the rounds below give a
    // repeated callback time to show itself; runs must stay at 1.
    widget.repaint();
    widget.hide();
    widget.show();
    for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
    EXPECT_GE(widget.Paints, 2);
    EXPECT_EQ(runs, 1);
}

TEST(ErrorBox, AddsAFullStopOnlyWhenTheMessageLacksOne) {
    // A line break inside the message is kept and only the very end is looked at; an empty message
    // stays empty instead of becoming a lone full stop.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"'x' is not a valid integer value", "'x' is not a valid integer value."},
        {"Ends.", "Ends."},
        {"[waveOutOpen]\nNo sound device", "[waveOutOpen]\nNo sound device."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GuiCommon::ErrorText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
    EXPECT_EQ(GuiCommon::ApplicationTitle(), "Veltrax matrix calculator");
}

TEST(Glyphs, HoldANormalAndAGreyedHalfWithATransparentGround) {
    for (const char* name : {"BBOK", "BBCANCEL", "BBIGNORE", "BBRETRY", "BBCLOSE", "BBALL"}) {
        const QIcon icon = GuiCommon::LoadGlyph(name);
        ASSERT_FALSE(icon.isNull()) << name;
        const QImage normal = icon.pixmap(18, 18, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage greyed = icon.pixmap(18, 18, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(normal.size(), QSize(18, 18)) << name;
        EXPECT_EQ(qAlpha(normal.pixel(0, 17)), 0) << name;  // the ground colour is transparent
        // The flags start at opposite values: one coloured pixel is enough to set the first, and
        // one coloured pixel in the greyed picture clears the second.
        bool coloured = false, allGrey = true;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x) {
                const QRgb n = normal.pixel(x, y), g = greyed.pixel(x, y);
                // A pixel is grey when its three channels are equal, so (90, 90, 90) is grey and
                // (90, 90, 0) is coloured. Fully transparent pixels are skipped, as their colour
                // is not visible.
                if (qAlpha(n) && (qRed(n) != qGreen(n) || qGreen(n) != qBlue(n))) coloured = true;
                if (qAlpha(g) && (qRed(g) != qGreen(g) || qGreen(g) != qBlue(g))) allGrey = false;
            }
        EXPECT_TRUE(coloured) << name;
        EXPECT_TRUE(allGrey) << name;
    }
}

}  // namespace
