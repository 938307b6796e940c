/*
 * Adds bookmarks to a PDF by appending an incremental update, leaving the existing bytes in place.
 * readXref() finds the objects, the catalog leads to the page list, and the entries' levels are
 * turned into a tree of linked outline objects. Those objects, a replacement catalog and a new
 * xref section are built in memory and written in one go at the end. An error found before that
 * write leaves the file's content unchanged.
 */
#include "help/PdfOutline.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>

namespace torvane::help {

namespace {

// The last xref table of the file: object number to byte offset of its definition.
struct XrefTable
{
    QMap<int, qint64> offsets;
    qint64 start = -1; // where the table begins (the trailer's startxref)
    int size = 0;
    int root = -1;
    int info = -1;
};

// Returns the pattern's first captured number, or -1 when nothing matches, which the callers use
// as "absent".
int intAfter(const QString &text, const QString &pattern)
{
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Returns an empty string on success, otherwise the reason. Only the last table is read and its
// /Prev is not followed, so a file that already carries this update is refused at the page tree,
// whose object is listed in the older table.
QString readXref(const QByteArray &pdf, XrefTable &xref)
{
    const qsizetype mark = pdf.lastIndexOf("startxref");
    if (mark < 0)
        return QStringLiteral("no startxref");
    const QString tail = QString::fromLatin1(pdf.mid(mark));
    xref.start = intAfter(tail, QStringLiteral("^startxref\\s+(\\d+)"));
    if (xref.start < 0 || !pdf.mid(xref.start).startsWith("xref"))
        return QStringLiteral("startxref does not lead to an xref table");
    const qsizetype trailerAt = pdf.indexOf("trailer", xref.start);
    if (trailerAt < 0)
        return QStringLiteral("no trailer");
    const QStringList lines =
        QString::fromLatin1(pdf.mid(xref.start, trailerAt - xref.start)).split(QLatin1Char('\n'));
    int number = -1;
    for (const QString &raw : lines.mid(1)) {
        const QStringList parts = raw.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Two fields open a subsection and three describe one object. After "0 6", the six
        // following lines belong to objects 0 to 5; free entries are not stored but still advance
        // the number.
        if (parts.size() == 2) { // a subsection: first object number and count
            number = parts[0].toInt();
        } else if (parts.size() == 3 && number >= 0) {
            if (parts[2] == QLatin1String("n"))
                xref.offsets.insert(number, parts[0].toLongLong());
            ++number;
        }
    }
    const QString trailer = QString::fromLatin1(pdf.mid(trailerAt, mark - trailerAt));
    xref.size = intAfter(trailer, QStringLiteral("/Size\\s+(\\d+)"));
    xref.root = intAfter(trailer, QStringLiteral("/Root\\s+(\\d+)\\s+0\\s+R"));
    xref.info = intAfter(trailer, QStringLiteral("/Info\\s+(\\d+)\\s+0\\s+R"));
    if (xref.size <= 0 || xref.root < 0)
        return QStringLiteral("trailer without /Size or /Root");
    return {};
}

// The dictionary of an object, "<<" to its matching ">>", empty when there is none.
QByteArray objectDictionary(const QByteArray &pdf, const XrefTable &xref, int number)
{
    const qint64 at = xref.offsets.value(number, -1);
    if (at < 0)
        return {};
    const qsizetype open = pdf.indexOf("<<", at);
    const qsizetype end = pdf.indexOf("endobj", at);
    // A "<<" beyond this object's "endobj" belongs to a later object.
    if (open < 0 || end < 0 || open > end)
        return {};
    int depth = 0;
    for (qsizetype i = open; i + 1 < end; ++i) {
        if (pdf[i] == '<' && pdf[i + 1] == '<') {
            ++depth;
            // Stepping over the second character makes ">>>>" count as two closings instead of
            // three.
            ++i;
        } else if (pdf[i] == '>' && pdf[i + 1] == '>') {
            ++i;
            if (--depth == 0)
                return pdf.mid(open, i + 1 - open);
        }
    }
    return {};
}

// A text string as UTF-16 with its byte order mark, in hex: any title, no escaping.
QByteArray pdfText(const QString &text)
{
    // The explicit length stands for the two mark bytes; "A" then comes out as <feff0041>.
    QByteArray bytes("\xfe\xff", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xff));
    }
    return '<' + bytes.toHex() + '>';
}

QByteArray ref(int number)
{
    return QByteArray::number(number) + " 0 R";
}

} // namespace

// Returns an empty string on success, otherwise the error text. Entries must be in reading order,
// since nesting is worked out from the entries before each one; page counts from 0.
QString appendPdfOutline(const QString &path, const std::vector<OutlineEntry> &entries)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    const QByteArray pdf = file.readAll();

    XrefTable xref;
    if (const QString error = readXref(pdf, xref); !error.isEmpty())
        return error;
    const QByteArray catalog = objectDictionary(pdf, xref, xref.root);
    const int pagesNumber =
        intAfter(QString::fromLatin1(catalog), QStringLiteral("/Pages\\s+(\\d+)\\s+0\\s+R"));
    if (pagesNumber < 0)
        return QStringLiteral("no page tree in the catalog");
    const QString pagesTree = QString::fromLatin1(objectDictionary(pdf, xref, pagesNumber));
    const QRegularExpression kids(QStringLiteral("/Kids\\s*\\[([^\\]]*)\\]"));
    const QString kidList = kids.match(pagesTree).captured(1);
    std::vector<int> pages;
    for (const auto &m :
         QRegularExpression(QStringLiteral("(\\d+)\\s+0\\s+R")).globalMatch(kidList))
        pages.push_back(m.captured(1).toInt());
    // /Count is the number of pages in the whole tree, /Kids only the direct children. Forty pages
    // grouped under four nodes give 40 against 4 and are refused, because a kid's index would then
    // not be a page index.
    if (pages.empty() ||
        intAfter(pagesTree, QStringLiteral("/Count\\s+(\\d+)")) != int(pages.size()))
        return QStringLiteral("the page tree is not one flat list of pages");

    // Numbers: the outline's root, then one per entry in order.
    const int rootNumber = xref.size;
    // /Size is one above the highest object number, so numbering from there collides with nothing:
    // with size 50 the root is 50 and the entries start at 51.
    auto numberOf = [&](std::size_t i) { return rootNumber + 1 + int(i); };
    const std::size_t count = entries.size();
    std::vector<int> parent(count, -1); // index of the parent entry, -1 for the root
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].level > 1) {
            // The nearest earlier entry of a lower level becomes the parent: levels 1, 2, 3, 2
            // give parents -1, 0, 1, 0. With no such entry the item stays under the root.
            for (std::size_t j = i; j-- > 0;) {
                if (entries[j].level < entries[i].level) {
                    parent[i] = int(j);
                    break;
                }
            }
        }
        if (entries[i].page < 0 || entries[i].page >= int(pages.size()))
            return QStringLiteral("bookmark '%1' leads to page %2 of %3")
                .arg(entries[i].title)
                .arg(entries[i].page + 1)
                .arg(pages.size());
    }
    auto childrenOf = [&](int p) {
        std::vector<std::size_t> children;
        for (std::size_t i = 0; i < count; ++i)
            if (parent[i] == p)
                children.push_back(i);
        return children;
    };
    // Every item is open, so a count is the number of all entries below.
    auto descendants = [&](int p) {
        int n = 0;
        // Climbs from each entry until it meets p or runs out at the root. Parents always have a
        // smaller index, so the climb ends; for levels 1, 2, 3, 2, entry 0 has three descendants
        // and entry 1 has one. With p = -1 every entry counts.
        for (std::size_t i = 0; i < count; ++i) {
            int a = parent[i];
            while (a != p && a >= 0)
                a = parent[a];
            n += a == p ? 1 : 0;
        }
        return n;
    };

    QByteArray update;
    if (!pdf.endsWith('\n'))
        update += '\n';
    QMap<int, qint64> newOffsets;
    auto addObject = [&](int number, const QByteArray &dictionary) {
        // The offset must be taken before the object is appended; it counts from the start of the
        // file, including the newline that may have been added above.
        newOffsets.insert(number, pdf.size() + update.size());
        update += QByteArray::number(number) + " 0 obj\n" + dictionary + "\nendobj\n";
    };

    const std::vector<std::size_t> top = childrenOf(-1);
    // The first entry always hangs from the root, so this happens only when there are no entries.
    if (top.empty())
        return QStringLiteral("no bookmarks");
    addObject(rootNumber, "<< /Type /Outlines /First " + ref(numberOf(top.front())) + " /Last " +
                              ref(numberOf(top.back())) + " /Count " +
                              QByteArray::number(descendants(-1)) + " >>");
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<std::size_t> siblings = childrenOf(parent[i]);
        const auto at = std::find(siblings.begin(), siblings.end(), i) - siblings.begin();
        QByteArray item = "<< /Title " + pdfText(entries[i].title) + " /Parent " +
                          ref(parent[i] < 0 ? rootNumber : numberOf(parent[i]));
        // The first sibling has no /Prev and the last no /Next; viewers walk the items along these
        // links.
        if (at > 0)
            item += " /Prev " + ref(numberOf(siblings[at - 1]));
        if (at + 1 < qsizetype(siblings.size()))
            item += " /Next " + ref(numberOf(siblings[at + 1]));
        const std::vector<std::size_t> children = childrenOf(int(i));
        if (!children.empty())
            item += " /First " + ref(numberOf(children.front())) + " /Last " +
                    ref(numberOf(children.back())) + " /Count " +
                    QByteArray::number(descendants(int(i)));
        // The null zoom keeps the reader's current one. Format 'f' matters because PDF numbers
        // have no exponent form.
        item += " /Dest [" + ref(pages[entries[i].page]) + " /XYZ 0 " +
                QByteArray::number(entries[i].top, 'f', 1) + " null] >>";
        addObject(numberOf(i), item);
    }
    // The catalog again under its own number, now naming the outline.
    QByteArray newCatalog = catalog.chopped(2).trimmed();
    newCatalog += "\n/Outlines " + ref(rootNumber) + "\n/PageMode /UseOutlines\n>>";
    // Reusing the catalog's number makes the new xref entry override the old one, so /Root need
    // not change.
    addObject(xref.root, newCatalog);

    // Taken before "xref" is appended, since startxref must point at that keyword.
    const qint64 xrefAt = pdf.size() + update.size();
    update += "xref\n";
    for (auto it = newOffsets.cbegin(); it != newOffsets.cend();) {
        // One subsection per run of consecutive numbers.
        auto run = it;
        int n = 0;
        while (run != newOffsets.cend() && run.key() == it.key() + n) {
            ++run;
            ++n;
        }
        // With the catalog at 1, size 50 and two entries, the subsections are "1 1" and "50 3".
        // Each line below them is exactly 20 bytes, as the format demands.
        update += QByteArray::number(it.key()) + ' ' + QByteArray::number(n) + '\n';
        for (; it != run; ++it)
            update += QByteArray::number(it.value()).rightJustified(10, '0') + " 00000 n \n";
    }
    // The number after the last entry's, hence the new /Size: 53 in that example.
    const int newSize = numberOf(count);
    update += "trailer\n<< /Size " + QByteArray::number(newSize) + " /Root " + ref(xref.root);
    if (xref.info >= 0)
        update += " /Info " + ref(xref.info);
    // /Prev links to the old table, through which the untouched objects are still found.
    update += " /Prev " + QByteArray::number(xref.start) + " >>\nstartxref\n" +
              QByteArray::number(xrefAt) + "\n%%EOF\n";

    // Writing starts at the old end, the position all the offsets were computed from. The flush
    // brings out errors that buffering would otherwise hide from this check.
    if (!file.seek(pdf.size()) || file.write(update) != update.size() || !file.flush())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}

} // namespace torvane::help
