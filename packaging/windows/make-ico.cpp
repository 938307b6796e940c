// Build tool: packs square PNG pictures into one Windows icon file, each stored as PNG.
//
//   make-ico <output.ico> <picture.png>...
//
// The pictures go in as given; every one must be a PNG of at most 256 x 256 pixels.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QtEndian>
#include <cstdio>
#include <vector>

namespace {

struct Picture
{
    QByteArray png;
    quint32 width = 0;
    quint32 height = 0;
};

bool readPicture(const QString &path, Picture &picture)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make-ico: cannot read %s\n", qPrintable(path));
        return false;
    }
    picture.png = file.readAll();
    // The signature, then the IHDR chunk, whose data begins with width and height.
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (picture.png.size() < 24 || !picture.png.startsWith(signature) ||
        picture.png.mid(12, 4) != "IHDR") {
        std::fprintf(stderr, "make-ico: %s is no PNG picture\n", qPrintable(path));
        return false;
    }
    picture.width = qFromBigEndian<quint32>(picture.png.constData() + 16);
    picture.height = qFromBigEndian<quint32>(picture.png.constData() + 20);
    if (picture.width == 0 || picture.width > 256 || picture.height == 0 || picture.height > 256) {
        std::fprintf(stderr, "make-ico: %s is not 1 to 256 pixels wide and high\n",
                     qPrintable(path));
        return false;
    }
    return true;
}

void appendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

QByteArray iconFile(const std::vector<Picture> &pictures)
{
    constexpr quint32 kHeaderSize = 6;
    constexpr quint32 kEntrySize = 16;
    QByteArray out;
    appendLe16(out, 0); // reserved
    appendLe16(out, 1); // an icon, not a cursor
    appendLe16(out, quint16(pictures.size()));
    quint32 offset = kHeaderSize + kEntrySize * quint32(pictures.size());
    for (const Picture &picture : pictures) {
        out.append(char(picture.width & 0xff)); // 256 is written as 0
        out.append(char(picture.height & 0xff));
        out.append(char(0)); // no palette
        out.append(char(0)); // reserved
        appendLe16(out, 1);  // colour planes
        appendLe16(out, 32); // bits per pixel
        appendLe32(out, quint32(picture.png.size()));
        appendLe32(out, offset);
        offset += quint32(picture.png.size());
    }
    for (const Picture &picture : pictures)
        out.append(picture.png);
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: make-ico <output.ico> <picture.png>...\n");
        return 2;
    }
    std::vector<Picture> pictures(args.size() - 2);
    for (qsizetype i = 2; i < args.size(); ++i) {
        if (!readPicture(args.at(i), pictures[i - 2]))
            return 1;
    }
    QFile output(args.at(1));
    const QByteArray bytes = iconFile(pictures);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        output.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make-ico: cannot write %s\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
