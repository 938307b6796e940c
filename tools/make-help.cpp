// Build tool: lays the Markdown user manual out on A4 pages and writes Help.pdf, with a
// table of contents after the title, page numbers, and an outline (bookmarks) of the
// sections and subsections.
//
//   make-help [--system linux|windows] <manual.md> <Help.pdf>
//
// With --system, only that system's parts of the manual are laid out (help/SystemSections.h).
//
// Images are resolved relative to the manual's folder and scaled down to four fifths of
// the text width, so that a page's picture and its table share a page. A missing image is
// replaced by a short note, so the help document can be built before every screenshot
// exists. No heading is left alone at the foot of a page, no table row runs over one, a
// table's last row never stands alone, and no page is left part empty before rows that
// would fit there, and no line runs past the right margin or out of its table column. The
// tool fails rather than write such a document. Needs a platform plugin; the build runs it
// offscreen.

#include "help/PdfOutline.h"
#include "help/SystemSections.h"

#include <QAbstractTextDocumentLayout>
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
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kResolution = 600;     // dots per inch of the PDF's coordinate space
constexpr qreal kSourceDpi = 96.0;   // the document's own units, as laid out on a screen
constexpr qreal kFrameMarginMm = 20; // around the text, inside the printer's margin
constexpr int kBodyPointSize = 10;
constexpr int kCodePointSize = 9;

const char *const kTitle = "Torvane Configuration Tool - User Manual";
const char *const kContents = "Contents";
// Marks the contents' own heading, which is listed neither in itself nor in the outline.
constexpr int kContentsHeading = QTextFormat::UserProperty + 1;
// Marks a table made of the rows that moved to the next page.
constexpr int kContinuedTable = QTextFormat::UserProperty + 2;
// The contents list the sections and subsections: headings ## and ###.
constexpr int kDeepestListedLevel = 3;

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
        const qreal width = qMin<qreal>(image.width(), textWidth * 0.8);
        format.setWidth(width);
        format.setHeight(image.height() * width / image.width());
        cursor.setCharFormat(format);
        QTextBlockFormat centred = cursor.blockFormat();
        centred.setAlignment(Qt::AlignHCenter);
        centred.setTopMargin(6);
        centred.setBottomMargin(6);
        cursor.setBlockFormat(centred);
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
            // A point smaller than the body: a terminal's line of 80 characters fits the
            // text width, and code lines never wrap.
            QTextCursor code(block);
            code.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat smaller;
            smaller.setFontPointSize(kCodePointSize);
            code.mergeCharFormat(smaller);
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

bool isListedHeading(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    return format.headingLevel() >= 2 && format.headingLevel() <= kDeepestListedLevel &&
           !format.hasProperty(kContentsHeading);
}

// A heading of the contents and the outline, and its line in the contents.
struct Section
{
    QTextBlock heading;
    QTextBlock contentsLine;
};

// Puts the table of contents between the title and the first section: a heading and one
// line per section and subsection, its page number at the right margin. The numbers are
// placeholders until the pages are known (fillPageNumbers).
std::vector<Section> insertContents(QTextDocument &doc, qreal textWidth)
{
    std::vector<Section> sections;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (isListedHeading(block))
            sections.push_back({block, {}});
    if (sections.empty())
        return sections;

    const QTextBlock first = sections.front().heading;
    QTextBlockFormat headingFormat = first.blockFormat();
    headingFormat.setProperty(kContentsHeading, true);
    const QTextCharFormat headingChars = first.begin().fragment().charFormat();
    QTextCharFormat lineChars;
    lineChars.setFont(doc.defaultFont());

    // After the end of the block before the first section, so that the section keeps
    // its own formats.
    QTextCursor cursor(first.previous());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertBlock(headingFormat, headingChars);
    cursor.insertText(QString::fromLatin1(kContents));
    for (Section &section : sections) {
        const int level = section.heading.blockFormat().headingLevel();
        QTextBlockFormat line;
        const qreal indent = level == 2 ? 0 : 18;
        line.setLeftMargin(indent);
        line.setTopMargin(level == 2 ? 4 : 0);
        // A tab stop right at the line's end would push the number onto a line of its own.
        line.setTabPositions({QTextOption::Tab(textWidth - indent - 1, QTextOption::RightTab)});
        cursor.insertBlock(line, lineChars);
        cursor.insertText(section.heading.text() + QLatin1Char('\t') + QStringLiteral("0"));
        section.contentsLine = cursor.block();
    }
    return sections;
}

qreal blockTop(const QTextDocument &doc, const QTextBlock &block)
{
    // The layout is made lazily; its size is known only once all of it is done.
    doc.documentLayout()->documentSize();
    const QRectF rect = doc.documentLayout()->blockBoundingRect(block);
    const QTextLayout *layout = block.layout();
    const qreal firstLine = layout && layout->lineCount() > 0 ? layout->lineAt(0).y() : 0;
    return rect.top() + firstLine;
}

int pageOf(const QTextDocument &doc, const QTextBlock &block)
{
    return int(blockTop(doc, block) / doc.pageSize().height());
}

// The first heading, or run of headings, whose following text starts on a later page;
// invalid when there is none.
QTextBlock firstStrandedHeading(const QTextDocument &doc)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0 ||
            block.previous().blockFormat().headingLevel() > 0)
            continue;
        QTextBlock text = block.next();
        while (text.isValid() && text.blockFormat().headingLevel() > 0)
            text = text.next();
        if (!text.isValid() || pageOf(doc, text) == pageOf(doc, block))
            continue;
        if (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            continue;
        return block;
    }
    return {};
}

void moveToNextPage(const QTextBlock &heading)
{
    QTextBlockFormat format = heading.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor(heading).setBlockFormat(format);
}

// The page of a block's last line.
int lastPageOf(const QTextDocument &doc, const QTextBlock &block)
{
    doc.documentLayout()->documentSize();
    const QRectF rect = doc.documentLayout()->blockBoundingRect(block);
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return pageOf(doc, block);
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return int((rect.top() + last.y() + last.height() - 0.5) / doc.pageSize().height());
}

// The pages a table row starts and ends on.
std::pair<int, int> rowPages(const QTextDocument &doc, const QTextTable &table, int row)
{
    int first = INT_MAX;
    int last = 0;
    for (int column = 0; column < table.columns(); ++column) {
        const QTextTableCell cell = table.cellAt(row, column);
        first = std::min(first, pageOf(doc, cell.firstCursorPosition().block()));
        last = std::max(last, lastPageOf(doc, cell.lastCursorPosition().block()));
    }
    return {first, last};
}

QTextDocumentFragment cellContent(const QTextTableCell &cell)
{
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selection();
}

// Moves the rows from row on into a table of their own that starts on a new page under
// a copy of the header: Qt's layout would break the row across the page's foot.
void moveRowsToNextPage(QTextTable &table, int row)
{
    const int headers = table.format().headerRowCount();
    const int moved = table.rows() - row;
    QTextCursor after(table.lastCursorPosition());
    after.movePosition(QTextCursor::NextBlock);
    QTextTableFormat format = table.format();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    format.setProperty(kContinuedTable, true);
    QTextCursor insert(after);
    insert.movePosition(QTextCursor::PreviousBlock);
    insert.movePosition(QTextCursor::EndOfBlock);
    QTextTable *rest = QTextCursor(after).insertTable(headers + moved, table.columns(), format);
    for (int r = 0; r < headers + moved; ++r) {
        const int from = r < headers ? r : row + r - headers;
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell source = table.cellAt(from, column);
            QTextTableCell target = rest->cellAt(r, column);
            target.setFormat(source.format());
            target.firstCursorPosition().insertFragment(cellContent(source));
        }
    }
    table.removeRows(row, moved);
}

// Whether a table's last row starts a page of its own, apart from the rows above it.
bool lastRowAlone(const QTextDocument &doc, const QTextTable &table)
{
    const int last = table.rows() - 1;
    if (last - 1 < table.format().headerRowCount())
        return false;
    return rowPages(doc, table, last).first > rowPages(doc, table, last - 1).second;
}

// The first table row that runs over a page's foot, as its table and row; none when
// every row stands on one page.
struct SplitRow
{
    QTextTable *table = nullptr;
    int row = 0;
    int position() const { return table->cellAt(row, 0).firstPosition(); }
};

SplitRow firstSplitRow(QTextDocument &doc)
{
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        const int body = table->format().headerRowCount();
        for (int row = body; row < table->rows(); ++row) {
            const auto [first, last] = rowPages(doc, *table, row);
            if (first != last)
                return {table, row};
        }
        // The last row alone on a page under the repeated header counts as torn off.
        if (lastRowAlone(doc, *table))
            return {table, table->rows() - 1 - body == 1 ? body : table->rows() - 1};
    }
    return {};
}

// A table row is read as one: a row that would run over a page's foot starts the next
// page, under the repeated header, and the last row never stands there alone (the row
// before it goes along). Returns whether anything moved.
bool keepRowTogether(const SplitRow &split)
{
    QTextTable &table = *split.table;
    const int body = table.format().headerRowCount();
    // The first row goes with its header: the whole table starts the next page, and the
    // headings right above it go along, or they would stay behind alone.
    if (split.row == body) {
        QTextBlock heading = table.firstCursorPosition().block().previous();
        const bool underHeading = heading.isValid() && heading.blockFormat().headingLevel() > 0;
        while (underHeading && heading.previous().blockFormat().headingLevel() > 0)
            heading = heading.previous();
        if (underHeading &&
            !(heading.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)) {
            moveToNextPage(heading);
            return true;
        }
        QTextTableFormat format = table.format();
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            return false;
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        table.setFormat(format);
        return true;
    }
    const int start =
        split.row == table.rows() - 1 && split.row - 1 > body ? split.row - 1 : split.row;
    moveRowsToNextPage(table, start);
    return true;
}

// Moves the first heading left alone at a page's foot, or the first table row that runs
// over one, whichever comes first. Only what follows a change moves with it, so fixing
// the document from its start to its end never leaves a page break that has lost its
// reason (a page left half empty before rows that would now fit). Returns whether
// anything moved.
bool keepTogether(QTextDocument &doc)
{
    const QTextBlock heading = firstStrandedHeading(doc);
    SplitRow split = firstSplitRow(doc);
    // A row split that no break can mend (a row higher than a page) is left to the check.
    if (split.table &&
        !(split.row == split.table->format().headerRowCount() &&
          split.table->format().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)) {
        if (!heading.isValid() || split.position() < heading.position())
            return keepRowTogether(split);
    }
    if (!heading.isValid())
        return false;
    moveToNextPage(heading);
    return true;
}

// Whether a page is left part empty before rows that moved to the next one though they
// would fit at its foot now.
bool anyNeedlessBreak(const QTextDocument &doc)
{
    QAbstractTextDocumentLayout &layout = *doc.documentLayout();
    layout.documentSize();
    const qreal pageHeight = doc.pageSize().height();
    const qreal margin = doc.rootFrame()->frameFormat().bottomMargin();
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table || !table->format().hasProperty(kContinuedTable))
            continue;
        const int page = pageOf(doc, table->cellAt(0, 0).firstCursorPosition().block());
        const QTextBlock before = table->firstCursorPosition().block().previous();
        if (page == 0 || !before.isValid())
            continue;
        // What ends the page before: the table the rows came from, or the block after it.
        QTextTable *previous = QTextCursor(before).currentTable();
        const qreal usedTo = previous ? layout.frameBoundingRect(previous).bottom()
                                      : layout.blockBoundingRect(before).bottom();
        const qreal free = page * pageHeight - margin - usedTo;
        // The header and the first row that moved; the last row and the one before it go
        // together.
        const QRectF rows = layout.frameBoundingRect(table);
        const int body = table->format().headerRowCount();
        const int next = table->rows() - body == 2 ? table->rows() : body + 1;
        const qreal needed =
            next < table->rows()
                ? blockTop(doc, table->cellAt(next, 0).firstCursorPosition().block()) - rows.top()
                : rows.height();
        if (needed + 1 < free)
            return true;
    }
    return false;
}

// Keeps each table's columns as wide as the first layout made them: moving rows out of a
// table would otherwise widen or narrow its columns, reflow the rows left behind and
// leave the break that moved them without its reason. The rows that move keep the same
// columns too.
void freezeColumnWidths(QTextDocument &doc)
{
    QAbstractTextDocumentLayout &layout = *doc.documentLayout();
    layout.documentSize();
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table || table->rows() == 0)
            continue;
        const QRectF whole = layout.frameBoundingRect(table);
        QList<qreal> lefts;
        for (int column = 0; column < table->columns(); ++column)
            lefts << layout
                         .blockBoundingRect(table->cellAt(0, column).firstCursorPosition().block())
                         .left();
        lefts << whole.right() - (lefts.front() - whole.left());
        const qreal width = lefts.back() - lefts.front();
        if (width <= 0)
            continue;
        QList<QTextLength> widths;
        for (int column = 0; column < table->columns(); ++column)
            widths << QTextLength(QTextLength::PercentageLength,
                                  100 * (lefts[column + 1] - lefts[column]) / width);
        QTextTableFormat format = table->format();
        format.setColumnWidthConstraints(widths);
        table->setFormat(format);
    }
}

// Whether a table row that would fit on a page still runs over a page's foot, or a
// table's last row stands alone.
bool anyRowSplit(const QTextDocument &doc)
{
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        const auto *table = qobject_cast<const QTextTable *>(frame);
        for (int row = 0; table && row < table->rows(); ++row) {
            const auto [first, last] = rowPages(doc, *table, row);
            if (first != last && last - first < 2)
                return true;
        }
        if (table && lastRowAlone(doc, *table))
            return true;
    }
    return false;
}

// Each line that runs past its room, the text width or its table column, with the page
// it is on: such text would be cut off at the page's edge or run into the next cell.
// Empty when everything fits.
QStringList overflows(const QTextDocument &doc, qreal textRight)
{
    QStringList found;
    constexpr qreal kTolerance = 0.5;
    QAbstractTextDocumentLayout &layout = *doc.documentLayout();
    layout.documentSize();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *lines = block.layout();
        if (!lines)
            continue;
        const QRectF rect = layout.blockBoundingRect(block);
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const qreal right = rect.left() + line.x() + line.naturalTextWidth();
            if (line.naturalTextWidth() <= line.width() + kTolerance &&
                right <= textRight + kTolerance)
                continue;
            const QString text = block.text().mid(line.textStart(), line.textLength()).trimmed();
            const int page = int((rect.top() + line.y()) / doc.pageSize().height()) + 1;
            found << QStringLiteral("a line runs past %1 on page %2: \"%3\"")
                         .arg(QTextCursor(block).currentTable()
                                  ? QStringLiteral("its table column")
                                  : QStringLiteral("the right margin"))
                         .arg(page)
                         .arg(text);
        }
    }
    return found;
}

// Writes each section's page into its contents line. Returns whether any changed.
bool fillPageNumbers(QTextDocument &doc, const std::vector<Section> &sections)
{
    bool changed = false;
    for (const Section &section : sections) {
        const QString number = QString::number(pageOf(doc, section.heading) + 1);
        const QString text = section.contentsLine.text();
        const qsizetype tab = text.lastIndexOf(QLatin1Char('\t'));
        if (text.mid(tab + 1) == number)
            continue;
        QTextCursor cursor(section.contentsLine);
        cursor.setPosition(section.contentsLine.position() + int(tab) + 1);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(number);
        changed = true;
    }
    return changed;
}

// Draws the paginated document page by page, each page's number at the foot of its
// right margin.
void printPages(const QTextDocument &doc, QPdfWriter &writer, qreal frameMargin)
{
    QPainter painter(&writer);
    const qreal scale = writer.resolution() / kSourceDpi;
    const QSizeF page = doc.pageSize();
    painter.scale(scale, scale);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    // The painter draws in the document's units, so the number's size is given in them.
    QFont numberFont = doc.defaultFont();
    numberFont.setPixelSize(qRound(numberFont.pointSizeF() * kSourceDpi / 72));
    const QFontMetricsF metrics(numberFont);
    for (int index = 0; index < doc.pageCount(); ++index) {
        if (index > 0)
            writer.newPage();
        const QRectF view(0, index * page.height(), page.width(), page.height());
        painter.save();
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        context.clip = view;
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
        const QString number = QString::number(index + 1);
        painter.setFont(numberFont);
        painter.drawText(QPointF(page.width() - frameMargin - metrics.horizontalAdvance(number),
                                 page.height() - frameMargin + metrics.ascent() + 5),
                         number);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    QString system;
    if (args.size() == 5 && args.at(1) == QLatin1String("--system")) {
        system = args.at(2);
        args.remove(1, 2);
    }
    if (args.size() != 3) {
        std::fprintf(stderr,
                     "usage: make-help [--system linux|windows] <manual.md> <output.pdf>\n");
        return 2;
    }
    const QString inputPath = args.at(1);
    const QString outputPath = args.at(2);

    QFile input(inputPath);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
        warn(QStringLiteral("cannot read %1: %2").arg(inputPath, input.errorString()));
        return 1;
    }
    QString partError;
    const QString markdown =
        torvane::help::sectionsForSystem(QString::fromUtf8(input.readAll()), system, &partError);
    if (!partError.isEmpty()) {
        warn(QStringLiteral("%1: %2").arg(inputPath, partError));
        return 1;
    }

    // The writer writes on its painter's end; an old output must not pass for a new one.
    QFile::remove(outputPath);
    auto writer = std::make_unique<QPdfWriter>(outputPath);
    writer->setResolution(kResolution);
    writer->setTitle(QString::fromLatin1(kTitle));
    writer->setCreator(QStringLiteral("make-help"));
    // A few millimetres of printer margin; the text has its own frame margin inside.
    const QPageLayout pageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                 QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
    writer->setPageLayout(pageLayout);

    QTextDocument doc;
    doc.setDefaultFont(bodyFont());
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    if (doc.isEmpty()) {
        warn(QStringLiteral("%1 holds no text").arg(inputPath));
        return 1;
    }

    // The document is laid out on pages of the printable area in its own units, so that
    // the pages of its headings are known before it is drawn.
    const qreal toSource = kSourceDpi / writer->resolution();
    const QSizeF page(writer->width() * toSource, writer->height() * toSource);
    const qreal frameMargin = kFrameMarginMm / 25.4 * kSourceDpi;
    const qreal textWidth = page.width() - 2 * frameMargin;
    QTextFrameFormat frame = doc.rootFrame()->frameFormat();
    frame.setMargin(frameMargin);
    doc.rootFrame()->setFrameFormat(frame);
    doc.setPageSize(page);

    placeImages(doc, QFileInfo(inputPath).absoluteDir(), textWidth);
    styleBlocksAndTables(doc);
    const std::vector<Section> sections = insertContents(doc, textWidth);
    freezeColumnWidths(doc);
    // Moving a heading can move the pages of the ones after it, and a page number of
    // more digits can move a line: repeat until nothing changes.
    for (int round = 0;; ++round) {
        const bool moved = keepTogether(doc);
        const bool renumbered = fillPageNumbers(doc, sections);
        if (!moved && !renumbered)
            break;
        if (round == 2000) {
            warn(QStringLiteral("the pages did not settle"));
            return 1;
        }
    }

    if (const QStringList overflow = overflows(doc, frameMargin + textWidth); !overflow.isEmpty()) {
        for (const QString &line : overflow)
            warn(line);
        return 1;
    }
    if (anyRowSplit(doc)) {
        warn(QStringLiteral(
            "a table row runs over a page's foot, or a table's last row stands alone"));
        return 1;
    }
    if (anyNeedlessBreak(doc)) {
        warn(QStringLiteral("a page is left part empty before table rows that would fit"));
        return 1;
    }
    printPages(doc, *writer, frameMargin);
    writer.reset(); // closes the file

    const QFileInfo output(outputPath);
    if (!output.exists() || output.size() == 0) {
        warn(QStringLiteral("cannot write %1").arg(outputPath));
        return 1;
    }

    // Bookmarks lead to the top of their heading's line, in points from the page's foot.
    const qreal toPoints = 72.0 / kSourceDpi;
    const QRectF paper = pageLayout.fullRectPoints();
    const qreal topMargin = pageLayout.margins(QPageLayout::Point).top();
    std::vector<torvane::help::OutlineEntry> outline;
    for (const Section &section : sections) {
        const qreal top = blockTop(doc, section.heading);
        const qreal onPage = top - pageOf(doc, section.heading) * page.height();
        outline.push_back({section.heading.text(), section.heading.blockFormat().headingLevel() - 1,
                           pageOf(doc, section.heading),
                           paper.height() - topMargin - onPage * toPoints + 4});
    }
    if (const QString error = torvane::help::appendPdfOutline(outputPath, outline);
        !error.isEmpty()) {
        warn(QStringLiteral("cannot add the outline to %1: %2").arg(outputPath, error));
        return 1;
    }
    return 0;
}
