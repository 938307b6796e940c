// Draws the program's pictures into ui/pictures/: the program icon in eight sizes, the
// logo and the port-rescan icon, all PNG with alpha. The PNGs are kept in the
// repository; the normal build does not build this tool. To redraw them, from the
// repository root:
//
//   qt="$(pkg-config --cflags --libs Qt6Gui)"
//   g++ -std=c++20 -fPIC tools/make-pictures.cpp $qt -o /tmp/make-pictures
//   QT_QPA_PLATFORM=offscreen /tmp/make-pictures ui/pictures

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cstdio>

namespace {

const QColor kEmeraldLight(0x34, 0xd3, 0x99);
const QColor kEmerald(0x05, 0x96, 0x69);
const QColor kEmeraldDark(0x04, 0x5f, 0x46);
const QColor kSlate(0x33, 0x41, 0x55);
const QColor kSlateLight(0x64, 0x74, 0x8b);

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A lightning bolt filling the unit square, scaled into box.
QPainterPath boltPath(const QRectF &box)
{
    const QPointF unit[] = {{0.62, 0.04}, {0.24, 0.56}, {0.47, 0.56}, {0.38, 0.96},
                            {0.78, 0.42}, {0.54, 0.42}, {0.66, 0.04}};
    QPainterPath path;
    for (const QPointF &p : unit) {
        const QPointF at(box.left() + p.x() * box.width(), box.top() + p.y() * box.height());
        if (path.elementCount() == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    path.closeSubpath();
    return path;
}

// The emblem: an emerald wheel with a white rim, spokes when there is room, and a bolt.
void drawEmblem(QPainter &p, const QRectF &box)
{
    const qreal size = box.width();
    const QPointF centre = box.center();
    p.setRenderHint(QPainter::Antialiasing);

    QRadialGradient disc(centre - QPointF(size * 0.18, size * 0.2), size * 0.75);
    disc.setColorAt(0.0, kEmeraldLight);
    disc.setColorAt(0.55, kEmerald);
    disc.setColorAt(1.0, kEmeraldDark);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(box);

    if (size >= 24) {
        const qreal rim = size * 0.36;
        QPen rimPen(QColor(255, 255, 255, 220), qMax<qreal>(1.0, size * 0.045));
        p.setPen(rimPen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, rim, rim);
        if (size >= 48) {
            QPen spokePen(QColor(255, 255, 255, 90), size * 0.012);
            p.setPen(spokePen);
            for (int i = 0; i < 12; ++i) {
                const qreal angle = qDegreesToRadians(i * 30.0 + 15.0);
                const QPointF dir(qCos(angle), qSin(angle));
                p.drawLine(centre + dir * rim * 0.3, centre + dir * rim);
            }
        }
    }

    const qreal boltSize = size * (size >= 24 ? 0.58 : 0.74);
    QRectF boltBox(0, 0, boltSize * 0.8, boltSize);
    boltBox.moveCenter(centre);
    p.setPen(QPen(kEmeraldDark, qMax<qreal>(0.6, size * 0.015)));
    p.setBrush(Qt::white);
    p.drawPath(boltPath(boltBox));
}

QImage programIcon(int size)
{
    QImage image = transparentImage(size, size);
    QPainter p(&image);
    const qreal margin = size >= 32 ? size * 0.03 : 0.5;
    drawEmblem(p, QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
    return image;
}

QImage logo()
{
    QImage image = transparentImage(237, 203);
    QPainter p(&image);
    drawEmblem(p, QRectF((237 - 128) / 2.0, 6, 128, 128));

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(30);
    name.setBold(true);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(name);
    p.setPen(kSlate);
    p.drawText(QRectF(0, 138, 237, 36), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("TORVANE"));

    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(12);
    line.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(line);
    p.setPen(kSlateLight);
    p.drawText(QRectF(0, 176, 237, 20), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("CONFIGURATION TOOL"));

    p.setPen(QPen(kEmerald, 2));
    p.drawLine(QPointF(40, 176), QPointF(197, 176));
    return image;
}

// Two arrows chasing each other round a circle.
QImage rescanIcon()
{
    QImage image = transparentImage(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(2.5, 2.5, 11, 11);
    QPen pen(kEmerald, 1.8, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(ring, 20 * 16, 130 * 16);
    p.drawArc(ring, 200 * 16, 130 * 16);

    p.setPen(Qt::NoPen);
    p.setBrush(kEmeraldDark);
    // Arrow heads at the arcs' ends, pointing along the turn.
    const QPointF heads[2][3] = {{{13.9, 4.2}, {15.6, 8.6}, {10.9, 7.9}},
                                 {{2.1, 11.8}, {0.4, 7.4}, {5.1, 8.1}}};
    for (const auto &head : heads)
        p.drawPolygon(head, 3);
    return image;
}

bool save(const QImage &image, const QDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("ui/pictures"));
    if (!dir.exists()) {
        std::fprintf(stderr, "no folder %s\n", qPrintable(dir.path()));
        return 1;
    }
    bool ok = true;
    for (int size : {256, 128, 72, 64, 48, 32, 24, 16})
        ok &= save(programIcon(size), dir, QStringLiteral("icon-%1.png").arg(size));
    ok &= save(logo(), dir, QStringLiteral("logo.png"));
    ok &= save(rescanIcon(), dir, QStringLiteral("rescan.png"));
    return ok ? 0 : 1;
}
