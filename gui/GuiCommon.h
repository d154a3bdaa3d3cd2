#pragma once
// What every window of the program shares: fonts given by pixel size (with free substitutes for
// the fonts the layouts name), colours, bitmaps and button glyphs from the embedded resources,
// and the application's error box.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <exception>
#include <functional>

class QAbstractButton;
class QScrollBar;
class QWidget;

namespace GuiCommon {

// A font of the given family and pixel height. The first call maps "MS Sans Serif", "Arial" and
// "Courier" to the metric-compatible Liberation fonts, which carry Cyrillic.
QFont PixelFont(const QString& family, int pixels, bool bold = false, bool italic = false);

// Sets the text colour and, when valid, the background colour of a text widget or label. A text
// box's scroll bars take the classic look (SetClassicLook) instead.
void SetColours(QWidget* widget, const QColor& text, const QColor& background = QColor());
// The original platform's scroll bar: grey button face with white highlight and grey and black
// shadows, black arrows, grey embossed arrows while it cannot scroll, a dithered track.
void SetClassicLook(QScrollBar* bar);
// The colours of the original platform's sunken edge, as a frame of the kind QFrame::WinPanel
// (or qDrawWinPanel) draws it with them: along the top and left a grey and then a black line, along
// the bottom and right a white and then a light grey one. The soft edge has the black line outside
// the grey one. Either stays visible on a black window, where the standard frame's lines vanish.
void SetSunkenEdgeColours(QWidget* widget, bool soft = false);
// Paints a window's or panel's background; its children keep their own look.
void SetBackground(QWidget* widget, const QColor& background);

// A bitmap resource (type "BITMAP") as a pixmap; a null pixmap when there is none.
QPixmap LoadBitmap(const char* name);

// A button glyph. A bitmap twice as wide as high holds two square images: the normal one and the
// greyed one a disabled button shows; any other bitmap is the normal image alone. The colour of
// the bottom-left pixel is transparent.
QIcon LoadGlyph(const char* name);
// Puts the glyph on the button and remembers its name in the property "glyph".
void SetGlyph(QAbstractButton* button, const char* name);

// The title of the application's boxes (the application name).
QString ApplicationTitle();
// The message as the error box shows it: a full stop is added when it does not end in one.
QString ErrorText(const QString& message);
// The application's error box: a modal critical box titled with the application title.
void ShowErrorMessage(const QString& message);
void ShowException(const std::exception& error);

// Runs the action once, from the event loop, after the widget has been painted for the first
// time: for start-up work that the window on the screen need not wait for.
void AfterFirstPaint(QWidget* widget, std::function<void()> action);

// Runs a handler; an exception ends the handler there and is shown in the error box.
template <class Handler>
void RunGuarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

}  // namespace GuiCommon
