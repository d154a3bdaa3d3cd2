/*
 * Styles widgets through their palettes, turns embedded bitmaps into pixmaps and icons, and shows
 * errors in a modal box. A glyph goes from the resource through LoadBitmap, is made transparent
 * and perhaps split in LoadGlyph, and reaches the button in SetGlyph. SetColours passes the scroll
 * bars of a scrolling widget on to SetClassicLook. The font substitutions and the shared scroll
 * bar style are set up at first use and serve all later calls.
 */
#include "gui/GuiCommon.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QBitmap>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <climits>
#include <mutex>
#include <utility>

#include "platform/Resources.h"

namespace GuiCommon {

namespace {

void InstallFontSubstitutes() {
    static std::once_flag once;
    std::call_once(once, [] {
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Courier"), QStringLiteral("Liberation Mono"));
    });
}

// The watched widget is the parent, so a widget destroyed unpainted takes the watch with it and
// the action never runs.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* widget, std::function<void()> action) : QObject(widget), action_(std::move(action)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Paint) {
            // Removed at once because deleteLater acts only later: a second paint before then
            // would queue the action again, already moved from. The queued call belongs to the
            // application, so it runs even if the widget is gone by then.
            watched->removeEventFilter(this);
            // Queued, so that the paint is finished and shown before the action runs.
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action_), Qt::QueuedConnection);
            deleteLater();
        }
        // The event is passed on, so the widget still paints itself.
        return false;
    }

private:
    std::function<void()> action_;
};

}  // namespace

void AfterFirstPaint(QWidget* widget, std::function<void()> action) { new FirstPaintWatch(widget, std::move(action)); }

QFont PixelFont(const QString& family, int pixels, bool bold, bool italic) {
    InstallFontSubstitutes();
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

void SetColours(QWidget* widget, const QColor& text, const QColor& background) {
    QPalette palette = widget->palette();
    // Labels draw with WindowText and edit boxes with Text, so both are set and one call suits
    // either kind.
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    if (background.isValid()) {
        palette.setColor(QPalette::Window, background);
        palette.setColor(QPalette::Base, background);
        widget->setAutoFillBackground(true);
    }
    widget->setPalette(palette);
    // The text box's colours are not the scroll bars' colours.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        // The bar gets a palette of its own, which overrides the colours it would inherit from the
        // text box.
        SetClassicLook(area->verticalScrollBar());
        SetClassicLook(area->horizontalScrollBar());
    }
}

void SetClassicLook(QScrollBar* bar) {
    // Drawn by the toolkit's own classic style; one instance serves every scroll bar.
    static QStyle* classic = [] {
        QStyle* style = QStyleFactory::create(QStringLiteral("Windows"));
        // setStyle takes no ownership, so the application owns the shared style. If the style
        // cannot be created, bars keep their current one and only the palette changes.
        if (style) style->setParent(QCoreApplication::instance());
        return style;
    }();
    if (classic) bar->setStyle(classic);
    const QColor face(192, 192, 192), shadow(128, 128, 128);
    // The arguments are, in order, window text, button, light, dark, mid, text, bright text, base
    // and window.
    QPalette palette(Qt::black, face, Qt::white, shadow, shadow, Qt::black, Qt::white, Qt::white, face);
    palette.setColor(QPalette::Midlight, face);
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    bar->setPalette(palette);
}

void SetSunkenEdgeColours(QWidget* widget, bool soft) {
    const QColor grey(128, 128, 128);
    QPalette palette = widget->palette();
    // A sunken panel draws its outer top and left line in Dark and the inner one in Shadow, so
    // swapping these two colours is all that tells the soft edge from the standard one.
    palette.setColor(QPalette::Dark, soft ? QColor(Qt::black) : grey);
    palette.setColor(QPalette::Shadow, soft ? grey : QColor(Qt::black));
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Midlight, QColor(192, 192, 192));
    widget->setPalette(palette);
}

void SetBackground(QWidget* widget, const QColor& background) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QPixmap LoadBitmap(const char* name) {
    QPixmap pixmap;
    Resources::ResourceHandle found = Resources::FindResource("BITMAP", name);
    if (!found) return pixmap;
    Resources::ResourceHandle loaded = Resources::LoadResource(found);
    if (!loaded) return pixmap;
    const std::uint8_t* bytes = Resources::LockResource(loaded);
    const std::size_t size = Resources::SizeofResource(loaded);
    if (bytes && size > 0 && size <= static_cast<std::size_t>(INT_MAX))
        pixmap.loadFromData(bytes, static_cast<uint>(size), "BMP");
    // Freed only after loadFromData has decoded the bytes; the pixmap does not refer to them
    // afterwards.
    Resources::FreeResource(loaded);
    return pixmap;
}

QIcon LoadGlyph(const char* name) {
    const QPixmap bitmap = LoadBitmap(name);
    // Leaving here keeps the corner pixel below from being read out of an empty image.
    if (bitmap.isNull()) return QIcon();
    QImage image = bitmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Read before the loop, which clears this very pixel. Only exact matches become transparent; a
    // slightly different shade stays.
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == transparent) line[x] = qRgba(0, 0, 0, 0);
    }
    // A 32 by 16 bitmap gives half = 16: columns 0 to 15 are the normal image and 16 to 31 the
    // disabled one. An 18 by 16 bitmap is used whole, and Qt derives the disabled look itself.
    const int half = image.height();
    QIcon icon;
    if (half > 0 && image.width() == 2 * half) {
        icon.addPixmap(QPixmap::fromImage(image.copy(0, 0, half, image.height())), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(image.copy(half, 0, half, image.height())), QIcon::Disabled);
    } else {
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
    }
    return icon;
}

void SetGlyph(QAbstractButton* button, const char* name) {
    // A missing bitmap gives an empty icon, which clears the previous one, while the property
    // still takes the new name.
    button->setIcon(LoadGlyph(name));
    button->setProperty("glyph", QString::fromLatin1(name));
}

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

QString ErrorText(const QString& message) {
    if (message.isEmpty() || message.endsWith(QLatin1Char('.'))) return message;
    return message + QLatin1Char('.');
}

void ShowErrorMessage(const QString& message) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ErrorText(message), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

// The exception's text is read as UTF-8, so messages must be thrown in that encoding.
void ShowException(const std::exception& error) { ShowErrorMessage(QString::fromUtf8(error.what())); }

}  // namespace GuiCommon
