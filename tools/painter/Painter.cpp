// painter: paints every bitmap the windows use and writes them as BMP files into the folder
// given on the command line, with the program's icon also as a PNG file for the desktop. Glyphs
// are 36 x 18: the normal image, then its greyed copy; their bottom-left pixel gives the
// transparent colour.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

const QColor Key(255, 0, 255);  // the glyphs' transparent colour

QFont Font(const char* family, int pixels, bool bold = false, bool italic = false, bool smooth = true) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    if (!smooth) font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

bool Save(const QImage& image, const QString& folder, const char* name) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    if (!image.save(path)) {  // the format follows the name's ending
        std::fprintf(stderr, "painter: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The greyed copy a disabled button shows: every drawn pixel dark grey, with a white
// highlight one pixel down and right.
QImage Greyed(const QImage& normal) {
    QImage grey(normal.size(), QImage::Format_RGB32);
    grey.fill(Key);
    const int w = normal.width(), h = normal.height();
    auto drawn = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && normal.pixelColor(x, y) != Key; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (drawn(x, y))
                grey.setPixelColor(x, y, QColor(128, 128, 128));
            else if (drawn(x - 1, y - 1) && x < w - 1 && y < h - 1)
                grey.setPixelColor(x, y, Qt::white);
        }
    return grey;
}

template <class Draw>
QImage Glyph(Draw draw) {
    QImage normal(18, 18, QImage::Format_RGB32);
    normal.fill(Key);
    {
        QPainter p(&normal);
        draw(p);
    }
    QImage glyph(36, 18, QImage::Format_RGB32);
    QPainter p(&glyph);
    p.drawImage(0, 0, normal);
    p.drawImage(18, 0, Greyed(normal));
    return glyph;
}

QPen Pen(const QColor& colour, qreal width) { return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void Tick(QPainter& p, int dx, int dy, const QColor& colour) {
    p.setPen(Pen(colour, 3));
    p.drawPolyline(QPolygon({QPoint(3 + dx, 9 + dy), QPoint(7 + dx, 13 + dy), QPoint(14 + dx, 4 + dy)}));
}

QImage PaintOk() {
    return Glyph([](QPainter& p) { Tick(p, 0, 0, QColor(0, 128, 0)); });
}

QImage PaintAll() {
    return Glyph([](QPainter& p) {
        Tick(p, -2, 1, QColor(0, 128, 0));
        Tick(p, 2, -2, QColor(0, 160, 0));
    });
}

QImage PaintCancel() {
    return Glyph([](QPainter& p) {
        p.setPen(Pen(QColor(200, 0, 0), 3));
        p.drawLine(4, 4, 13, 13);
        p.drawLine(13, 4, 4, 13);
    });
}

QImage PaintIgnore() {  // a walking figure
    return Glyph([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 128));
        p.drawEllipse(QRect(8, 1, 4, 4));
        p.setPen(Pen(QColor(0, 0, 128), 2));
        p.drawLine(9, 6, 8, 11);     // body
        p.drawLine(9, 7, 5, 9);      // back arm
        p.drawLine(9, 7, 13, 9);     // front arm
        p.drawLine(8, 11, 5, 16);    // back leg
        p.drawLine(8, 11, 11, 13);   // front thigh
        p.drawLine(11, 13, 12, 16);  // front shin
    });
}

void ArcArrow(QPainter& p, int startDeg, const QColor& colour) {
    // A 150-degree arc around the glyph's centre, ending in an arrowhead (angles counter-clockwise).
    const QRectF box(3, 3, 12, 12);
    p.setPen(Pen(colour, 2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(box, startDeg * 16, 150 * 16);
    const double end = (startDeg + 150) * M_PI / 180.0;
    const QPointF tip(9 + 6 * std::cos(end), 9 - 6 * std::sin(end));
    const QPointF along(std::sin(end), std::cos(end));  // direction of travel at the arc's end
    const QPointF out(std::cos(end), -std::sin(end));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({tip + along * 3, tip - out * 3, tip + out * 3}));
}

QImage PaintRetry() {  // two circular arrows
    return Glyph([](QPainter& p) {
        ArcArrow(p, 20, QColor(0, 128, 0));
        ArcArrow(p, 200, QColor(0, 128, 0));
    });
}

QImage PaintClose() {  // an open door
    return Glyph([](QPainter& p) {
        p.setPen(Pen(QColor(64, 64, 64), 1));
        p.setBrush(QColor(32, 32, 32));
        p.drawRect(5, 1, 9, 15);  // the doorway
        p.setPen(Pen(QColor(96, 48, 0), 1));
        p.setBrush(QColor(200, 140, 40));
        p.drawPolygon(QPolygon({QPoint(5, 1), QPoint(10, 3), QPoint(10, 17), QPoint(5, 16)}));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 220, 0));
        p.drawRect(8, 9, 1, 1);  // the knob
    });
}

QImage PaintQuestion() {  // a white question mark in a blue disc
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Key);
    QPainter p(&image);
    p.setPen(QColor(0, 0, 96));
    p.setBrush(QColor(0, 64, 200));
    p.drawEllipse(QRect(0, 0, 15, 15));
    p.setPen(Qt::white);
    p.setFont(Font("Liberation Sans", 13, true, false, false));
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    return image;
}

QImage PaintBoardPen() {  // a board with a tick and a pencil
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Key);
    QPainter p(&image);
    p.setPen(QColor(96, 64, 0));
    p.setBrush(QColor(170, 110, 40));
    p.drawRect(2, 3, 22, 27);  // the board
    p.setBrush(Qt::white);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(5, 6, 16, 21);  // the sheet
    p.setPen(QColor(160, 160, 160));
    for (int y = 11; y <= 24; y += 4) p.drawLine(8, y, 19, y);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(9, 1, 8, 4);  // the clip
    p.setPen(Pen(QColor(0, 150, 0), 2.5));
    p.drawPolyline(QPolygon({QPoint(7, 15), QPoint(11, 20), QPoint(19, 9)}));
    // The pencil, lying across the lower right corner.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.translate(27, 15);
    p.rotate(45);
    p.setPen(QColor(90, 60, 0));
    p.setBrush(QColor(250, 200, 0));
    p.drawRect(-2, 0, 5, 14);
    p.setBrush(QColor(240, 170, 170));
    p.drawRect(-2, -3, 5, 3);  // the eraser
    p.setBrush(QColor(240, 210, 160));
    p.drawPolygon(QPolygon({QPoint(-2, 14), QPoint(3, 14), QPoint(0, 19)}));
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygon({QPoint(-1, 17), QPoint(2, 17), QPoint(0, 19)}));
    return image;
}

void Loudspeaker(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(QColor(190, 190, 190));
    p.drawRect(QRectF(3.5, 11.5, 6, 9));
    p.setBrush(QColor(230, 230, 230));
    p.drawPolygon(QPolygonF({QPointF(9.5, 11.5), QPointF(17.5, 4.5), QPointF(17.5, 27.5), QPointF(9.5, 20.5)}));
}

QImage ToIndexed(const QImage& image) {
    return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

QImage PaintMusicOff() {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    Loudspeaker(p);
    p.setPen(QPen(QColor(230, 0, 0), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(6, 4, 24, 24));
    p.drawLine(QPointF(9.5, 7.5), QPointF(26.5, 24.5));
    p.end();
    return ToIndexed(image);
}

QImage PaintMusicOn() {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    Loudspeaker(p);
    p.setBrush(Qt::NoBrush);
    const QColor waves[3] = {QColor(120, 255, 120), QColor(80, 220, 80), QColor(40, 180, 40)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(waves[i], 2, Qt::SolidLine, Qt::RoundCap));
        const double r = 4 + 4 * i;
        p.drawArc(QRectF(17 - r, 16 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    p.end();
    return ToIndexed(image);
}

QImage PaintIcon() {  // a small matrix in brackets
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 96));
    QPainter p(&image);
    p.setPen(QPen(Qt::yellow, 2));
    p.drawPolyline(QPolygon({QPoint(8, 3), QPoint(3, 3), QPoint(3, 28), QPoint(8, 28)}));
    p.drawPolyline(QPolygon({QPoint(23, 3), QPoint(28, 3), QPoint(28, 28), QPoint(23, 28)}));
    p.setPen(Qt::white);
    p.setFont(Font("Liberation Sans", 11, true, false, false));
    p.drawText(QRect(6, 3, 10, 13), Qt::AlignCenter, QStringLiteral("1"));
    p.drawText(QRect(16, 3, 10, 13), Qt::AlignCenter, QStringLiteral("0"));
    p.drawText(QRect(6, 16, 10, 13), Qt::AlignCenter, QStringLiteral("0"));
    p.drawText(QRect(16, 16, 10, 13), Qt::AlignCenter, QStringLiteral("1"));
    return image;
}

QImage PaintAboutPicture() {
    QImage image(202, 234, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 51));  // colours on the 6-level cube map to the palette exactly
    QPainter p(&image);
    // A faint sea of matrix entries.
    p.setFont(Font("Liberation Mono", 11, true, false, false));
    const char* entries[3] = {"-1", "0", "1"};
    unsigned seed = 9;
    for (int r = 0; r < 14; ++r)
        for (int c = 0; c < 8; ++c) {
            seed = seed * 1103515245u + 12345u;
            p.setPen(r % 2 ? QColor(0, 102, 102) : QColor(0, 51, 153));
            p.drawText(QRect(2 + 25 * c, 4 + 16 * r, 24, 16), Qt::AlignCenter,
                       QString::fromLatin1(entries[(seed >> 16) % 3]));
        }
    // A node with its branches, in rings of light.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor rings[4] = {QColor(51, 51, 102), QColor(102, 51, 102), QColor(153, 102, 51), QColor(204, 153, 0)};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(rings[i]);
        p.drawEllipse(QPointF(80, 90), 62 - 14 * i, 62 - 14 * i);
    }
    p.setPen(QPen(Qt::white, 2));
    for (int a = 0; a < 360; a += 60) {
        const double t = a * M_PI / 180.0;
        const QPointF end(80 + 55 * std::cos(t), 90 + 55 * std::sin(t));
        p.drawLine(QPointF(80, 90), end);
        p.setBrush(QColor(255, 200, 0));
        p.drawEllipse(end, 4, 4);
    }
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(80, 90), 7, 7);
    // The name.
    p.setFont(Font("Liberation Sans", 44, true, true));
    p.setPen(Qt::black);
    p.drawText(QRect(8, 148, 150, 56), Qt::AlignCenter, QStringLiteral("VX"));
    p.setPen(QColor(255, 210, 0));
    p.drawText(QRect(5, 145, 150, 56), Qt::AlignCenter, QStringLiteral("VX"));
    p.setFont(Font("Liberation Sans", 12, true));
    p.setPen(Qt::white);
    p.drawText(QRect(5, 199, 150, 16), Qt::AlignCenter, QStringLiteral("matrix calculator"));
    p.end();
    return image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
}

// The schematic: black on white, two colours, drawn without smoothing.
class Schematic {
public:
    Schematic() : image(341, 224, QImage::Format_RGB32), p() {
        image.fill(Qt::white);
        p.begin(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::black, 1));
    }

    QImage Finish() {
        p.end();
        return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    }

    void Wire(int x1, int y1, int x2, int y2) { p.drawLine(x1, y1, x2, y2); }

    void Node(int x, int y, const char* number, int dx, int dy) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPoint(x, y), 3, 3);
        p.setBrush(Qt::NoBrush);
        if (number) Text(x + dx, y + dy, number, Font("Liberation Sans", 13, true, false, false));
        p.setPen(QPen(Qt::black, 1));
    }

    void Junction(int x, int y) { Node(x, y, nullptr, 0, 0); }

    void Label(int x, int y, const char* text) { Text(x, y, text, Font("Liberation Sans", 12, false, false, false)); }

    // A current arrow from (x1,y1) to (x2,y2), with its branch number in italics at (nx,ny).
    void Current(int x1, int y1, int x2, int y2, const char* number, int nx, int ny) {
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(x1, y1, x2, y2);
        const double len = std::hypot(x2 - x1, y2 - y1);
        const QPointF dir((x2 - x1) / len, (y2 - y1) / len);
        const QPointF normal(-dir.y(), dir.x());
        const QPointF tip(x2, y2);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({tip + dir, tip - dir * 7 + normal * 3.5, tip - dir * 7 - normal * 3.5}));
        p.setBrush(Qt::NoBrush);
        Text(nx, ny, number, Font("Liberation Serif", 14, true, true, false));
        p.setPen(QPen(Qt::black, 1));
    }

    // Resistor: a box across the wire, horizontal or vertical, centred at (x,y).
    void Resistor(int x, int y, bool vertical) {
        const QRect box = vertical ? QRect(x - 5, y - 16, 10, 32) : QRect(x - 16, y - 5, 32, 10);
        p.fillRect(box, Qt::white);
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
    }

    // Inductor: four half-turns along the wire, centred at (x,y); they bulge up or left.
    void Inductor(int x, int y, bool vertical) {
        if (vertical) {
            p.fillRect(QRect(x - 1, y - 20, 3, 40), Qt::white);
            for (int i = 0; i < 4; ++i) p.drawArc(QRect(x - 5, y - 20 + 10 * i, 10, 10), 90 * 16, 180 * 16);
        } else {
            p.fillRect(QRect(x - 20, y - 1, 40, 3), Qt::white);
            for (int i = 0; i < 4; ++i) p.drawArc(QRect(x - 20 + 10 * i, y - 5, 10, 10), 0, 180 * 16);
        }
    }

    // Capacitor on a horizontal wire: two plates.
    void Capacitor(int x, int y) {
        p.fillRect(QRect(x - 3, y - 1, 7, 3), Qt::white);
        p.fillRect(QRect(x - 5, y - 9, 3, 19), Qt::black);
        p.fillRect(QRect(x + 3, y - 9, 3, 19), Qt::black);
    }

    // Sources on a vertical wire: a circle with an arrow (voltage) or two chevrons (current).
    void VoltageSource(int x, int y) {
        Circle(x, y);
        p.drawLine(x, y - 8, x, y + 6);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygon({QPoint(x - 4, y + 3), QPoint(x + 4, y + 3), QPoint(x, y + 9)}));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1));
    }

    void CurrentSource(int x, int y) {
        Circle(x, y);
        p.drawLine(x, y - 9, x, y + 9);
        for (int dy : {-5, 2}) {
            p.drawLine(x - 5, y + dy + 5, x, y + dy);
            p.drawLine(x, y + dy, x + 5, y + dy + 5);
        }
    }

private:
    void Circle(int x, int y) {
        p.setBrush(Qt::white);
        p.drawEllipse(QPoint(x, y), 12, 12);
        p.setBrush(Qt::NoBrush);
    }

    void Text(int x, int y, const char* text, const QFont& font) {
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPoint(x, y), QString::fromLatin1(text));
    }

    QImage image;
    QPainter p;
};

QImage PaintSchematic() {
    // Wires: left x=34, right x=312, top y=30, bottom y=200.
    constexpr int L = 34, R = 312, T = 30, B = 200;
    constexpr int N1y = 118, N2x = 96, Jx = 190, N3x = 226, N0x = 130, N5y = 172, R4y = 172;
    Schematic s;
    s.Wire(L, T, R, T);       // top wire
    s.Wire(L, T, L, B);       // left wire
    s.Wire(R, T, R, B);       // right wire
    s.Wire(L, B, R, B);       // bottom wire
    s.Wire(L, N1y, Jx, N1y);  // from node 1 to the junction left of node 3
    s.Wire(Jx, N1y, Jx, T);
    s.Wire(N0x, B, N0x, R4y);    // the short rise from node 0
    s.Wire(N0x, R4y, N3x, R4y);  // to node 5
    s.Wire(N3x, N5y, N3x, T);    // from node 5 up to node 3

    // Branch 1: E1 on the left wire, current up from node 0 to node 1.
    s.VoltageSource(L, 160);
    s.Label(6, 165, "E1");
    s.Current(L + 20, 172, L + 20, 148, "1", L + 25, 166);
    // Branch 6: L6 up the left wire and over the corner to node 2.
    s.Inductor(L, 74, true);
    s.Label(6, 79, "L6");
    s.Current(L + 12, 90, L + 12, 62, "6", L + 17, 84);
    // Branch 2: C2 from node 1 to the junction.
    s.Capacitor(112, N1y);
    s.Label(104, N1y - 13, "C2");
    s.Current(97, N1y + 15, 127, N1y + 15, "2", 130, N1y + 24);
    // Branch 3: R3 on the top wire from node 2 to the junction.
    s.Resistor(143, T, false);
    s.Label(135, T - 9, "R3");
    s.Current(128, T + 11, 158, T + 11, "3", 161, T + 20);
    // Branch 7: L7 on the top wire from node 3 to node 4.
    s.Inductor(268, T, false);
    s.Label(260, T - 9, "L7");
    s.Current(254, T + 11, 282, T + 11, "7", 285, T + 20);
    // Branch 5: R5 down the right wire from node 4 to node 0.
    s.Resistor(R, 112, true);
    s.Label(R + 8, 116, "R5");
    s.Current(R - 12, 98, R - 12, 126, "5", R - 24, 120);
    // Branch 8: I8 on the wire from node 5 up to node 3.
    s.CurrentSource(N3x, 100);
    s.Label(N3x + 16, 92, "I8");
    s.Current(N3x + 19, 132, N3x + 19, 104, "8", N3x + 24, 128);
    // Branch 4: R4 from node 0 to node 5.
    s.Resistor(178, R4y, false);
    s.Label(170, R4y - 9, "R4");
    s.Current(163, R4y + 12, 193, R4y + 12, "4", 196, R4y + 21);

    s.Node(N0x, B, "0", -4, 17);
    s.Node(L, N1y, "1", -14, 5);
    s.Node(N2x, T, "2", -4, -6);
    s.Junction(Jx, T);
    s.Node(N3x, T, "3", -4, -6);
    s.Node(R, T, "4", 6, -4);
    s.Node(N3x, N5y, "5", 6, 16);
    return s.Finish();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: painter <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "painter: cannot create %s\n", argv[1]);
        return 1;
    }
    struct Picture {
        const char* file;
        QImage image;
    };
    const Picture pictures[] = {
        {"bbok.bmp", PaintOk()},
        {"bbcancel.bmp", PaintCancel()},
        {"bbignore.bmp", PaintIgnore()},
        {"bbretry.bmp", PaintRetry()},
        {"bbclose.bmp", PaintClose()},
        {"bball.bmp", PaintAll()},
        {"v1.bmp", PaintMusicOff()},
        {"v2.bmp", PaintMusicOn()},
        {"question.bmp", PaintQuestion()},
        {"boardpen.bmp", PaintBoardPen()},
        {"aboutpic.bmp", PaintAboutPicture()},
        {"scheme.bmp", PaintSchematic()},
        {"mainicon.bmp", PaintIcon()},
        {"vxcalc.png", PaintIcon()},  // the icon of the installed program's desktop entry
    };
    bool ok = true;
    for (const Picture& picture : pictures) ok = Save(picture.image, folder, picture.file) && ok;
    return ok ? 0 : 1;
}
