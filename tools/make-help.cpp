// Build tool: lays the Markdown user manual out on A4 pages and writes Help.pdf.
//
//   make-help <manual.md> <Help.pdf>
//
// Images are resolved relative to the manual's folder and scaled down to the text width.
// A missing image is replaced by a short note, so the help document can be built before
// every screenshot exists. Needs a platform plugin; the build runs it offscreen.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <cstdio>
#include <vector>

namespace {

constexpr int kResolution = 600;     // dots per inch of the PDF's coordinate space
constexpr qreal kSourceDpi = 96.0;   // the document's own units, as laid out on a screen
constexpr qreal kFrameMarginMm = 20; // what QTextDocument::print puts around the text
constexpr int kBodyPointSize = 10;

const char *const kTitle = "Torvane Configuration Tool - User Manual";

void warn(const QString &text)
{
    std::fprintf(stderr, "make-help: %s\n", qPrintable(text));
}

struct ImageSpot
{
    int position;
    QTextImageFormat format;
};

std::vector<ImageSpot> findImages(const QTextDocument &doc)
{
    std::vector<ImageSpot> spots;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat())
                spots.push_back({fragment.position(), fragment.charFormat().toImageFormat()});
        }
    }
    return spots;
}

// Loads every image from the manual's folder into the document, fitted to the text width,
// and centres it; a missing one becomes an italic note instead.
void placeImages(QTextDocument &doc, const QDir &baseDir, qreal textWidth)
{
    const std::vector<ImageSpot> spots = findImages(doc);
    // Back to front, so that replacing one image does not move the ones still to do.
    for (auto spot = spots.rbegin(); spot != spots.rend(); ++spot) {
        QTextImageFormat format = spot->format;
        const QString name = format.name();
        const QImage image(baseDir.filePath(QUrl(name).path()));
        QTextCursor cursor(&doc);
        cursor.setPosition(spot->position);
        cursor.setPosition(spot->position + 1, QTextCursor::KeepAnchor);
        if (image.isNull()) {
            warn(QStringLiteral("image %1 not found, left out").arg(name));
            QTextCharFormat note;
            note.setFontItalic(true);
            cursor.insertText(QStringLiteral("[Picture not available: %1]").arg(name), note);
            continue;
        }
        doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
        const qreal width = qMin<qreal>(image.width(), textWidth);
        format.setWidth(width);
        format.setHeight(image.height() * width / image.width());
        cursor.setCharFormat(format);
        QTextBlockFormat centred = cursor.blockFormat();
        centred.setAlignment(Qt::AlignHCenter);
        centred.setTopMargin(6);
        centred.setBottomMargin(6);
        cursor.setBlockFormat(centred);
        // A picture is nearly a page high: start its section on a new page rather than
        // leave the heading alone at the foot of the previous one.
        const QTextBlock heading = cursor.block().previous();
        if (heading.isValid() && heading.blockFormat().headingLevel() > 0) {
            QTextBlockFormat breakBefore = heading.blockFormat();
            breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(heading).setBlockFormat(breakBefore);
        }
    }
}

// Ruled tables with a shaded header row, room above headings, and shaded code blocks.
void styleBlocksAndTables(QTextDocument &doc)
{
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        format.setBorder(1);
        format.setBorderBrush(QColor(0xa0, 0xa0, 0xa0));
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setCellSpacing(0);
        format.setCellPadding(3);
        format.setTopMargin(4);
        format.setBottomMargin(8);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        format.setHeaderRowCount(1);
        table->setFormat(format);
        for (int column = 0; column < table->columns(); ++column) {
            QTextTableCell cell = table->cellAt(0, column);
            QTextCharFormat header = cell.format();
            header.setBackground(QColor(0xe4, 0xe8, 0xee));
            header.setFontWeight(QFont::Bold);
            cell.setFormat(header);
        }
    }
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.headingLevel() > 0) {
            format.setTopMargin(format.headingLevel() == 1 ? 0 : 14);
            format.setBottomMargin(6);
        } else if (format.hasProperty(QTextFormat::BlockCodeFence)) {
            format.setBackground(QColor(0xf0, 0xf0, 0xf0));
            format.setLeftMargin(12);
        } else {
            continue;
        }
        QTextCursor(block).setBlockFormat(format);
    }
}

QFont bodyFont()
{
    const QString family = QStringLiteral("DejaVu Sans");
    if (!QFontDatabase::hasFamily(family))
        warn(QStringLiteral("font %1 not installed, using the default font").arg(family));
    QFont font(family, kBodyPointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make-help <manual.md> <output.pdf>\n");
        return 2;
    }
    const QString inputPath = args.at(1);
    const QString outputPath = args.at(2);

    QFile input(inputPath);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
        warn(QStringLiteral("cannot read %1: %2").arg(inputPath, input.errorString()));
        return 1;
    }
    const QString markdown = QString::fromUtf8(input.readAll());

    QPdfWriter writer(outputPath);
    writer.setResolution(kResolution);
    writer.setTitle(QString::fromLatin1(kTitle));
    writer.setCreator(QStringLiteral("make-help"));
    // A few millimetres of printer margin; print() adds its own frame margin inside.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));

    QTextDocument doc;
    doc.setDefaultFont(bodyFont());
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    if (doc.isEmpty()) {
        warn(QStringLiteral("%1 holds no text").arg(inputPath));
        return 1;
    }

    // Text width in the document's own units: the printable width, less print()'s frame
    // margin on both sides, seen at the resolution the layout assumes for images.
    const qreal printableWidth = writer.width() * kSourceDpi / writer.resolution();
    const qreal textWidth = printableWidth - 2 * kFrameMarginMm / 25.4 * kSourceDpi;
    placeImages(doc, QFileInfo(inputPath).absoluteDir(), textWidth);
    styleBlocksAndTables(doc);

    // print() lays out the pages for the writer itself and numbers them. It reports no
    // failure, so an old output must not pass for a new one.
    QFile::remove(outputPath);
    doc.print(&writer);

    const QFileInfo output(outputPath);
    if (!output.exists() || output.size() == 0) {
        warn(QStringLiteral("cannot write %1").arg(outputPath));
        return 1;
    }
    return 0;
}
