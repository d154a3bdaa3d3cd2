#pragma once
// The original platform's frames and scroll bars, checked on grabs of the widgets as they are
// drawn now.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QScrollBar>
#include <QWidget>

#include <string>

namespace vxtest {

inline const QColor ButtonFace(192, 192, 192);
inline const QColor ButtonShadow(128, 128, 128);

// The two-line sunken edge round a widget: along the top and left a grey and then a black line
// (black outside grey for the soft edge), along the bottom and right a white and then a light grey
// one.
inline void ExpectSunkenEdge(QWidget* widget, bool soft = false) {
    const QImage image = widget->grab().toImage();
    const int w = image.width(), h = image.height();
    const QColor outerTopLeft = soft ? QColor(Qt::black) : ButtonShadow;
    const QColor innerTopLeft = soft ? ButtonShadow : QColor(Qt::black);
    const struct {
        int x, y;
        QColor colour;
    } edge[] = {
        {w / 2, 0, outerTopLeft},  {0, h / 2, outerTopLeft},  {w / 2, 1, innerTopLeft},   {1, h / 2, innerTopLeft},
        {w / 2, h - 1, Qt::white}, {w - 1, h / 2, Qt::white}, {w / 2, h - 2, ButtonFace}, {w - 2, h / 2, ButtonFace},
    };
    for (const auto& e : edge)
        EXPECT_EQ(QColor(image.pixel(e.x, e.y)), e.colour)
            << widget->objectName().toStdString() << " at " << e.x << "," << e.y;
}

// A vertical scroll bar as the original platform draws it: 16 pixels wide; square arrow buttons
// in the grey face colour, raised by a white line inside their top and left and a grey and a black
// one along their bottom and right; black arrows while it can scroll, grey ones (and no black
// inside the buttons) while it cannot; a thumb (a raised box with its black shadow) on the track
// only while it can scroll.
inline void ExpectClassicScrollBar(QScrollBar* bar, bool canScroll, const std::string& what) {
    ASSERT_EQ(bar->orientation(), Qt::Vertical) << what;
    EXPECT_EQ(bar->maximum() > bar->minimum(), canScroll) << what;
    const QImage image = bar->grab().toImage();
    const int w = image.width(), h = image.height();
    EXPECT_EQ(w, 16) << what;
    ASSERT_GT(h, 2 * w) << what;
    const auto is = [&image](int x, int y, const QColor& colour) { return QColor(image.pixel(x, y)) == colour; };
    for (const int top : {0, h - w}) {
        const std::string button = what + (top == 0 ? ", upper button" : ", lower button");
        EXPECT_TRUE(is(w / 2, top + 1, Qt::white)) << button;
        EXPECT_TRUE(is(1, top + w / 2, Qt::white)) << button;
        EXPECT_TRUE(is(w / 2, top + w - 2, ButtonShadow)) << button;
        EXPECT_TRUE(is(w / 2, top + w - 1, Qt::black)) << button;
        EXPECT_TRUE(is(w - 1, top + w / 2, Qt::black)) << button;
        int face = 0, black = 0, grey = 0;
        for (int y = top + 3; y < top + w - 3; ++y)
            for (int x = 3; x < w - 3; ++x) {
                face += is(x, y, ButtonFace);
                black += is(x, y, Qt::black);
                grey += is(x, y, ButtonShadow);
            }
        EXPECT_GT(face, 40) << button;
        if (canScroll) {
            EXPECT_GE(black, 6) << button << ": a black arrow";
        } else {
            EXPECT_EQ(black, 0) << button;
            EXPECT_GE(grey, 6) << button << ": a grey arrow";
        }
    }
    int trackBlack = 0;
    for (int y = w; y < h - w; ++y)
        for (int x = 0; x < w; ++x) trackBlack += is(x, y, Qt::black);
    EXPECT_EQ(trackBlack > 0, canScroll) << what << ": the thumb";
}

}  // namespace vxtest
