#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace torvane {

// An INI text held line by line so that it can be changed key by key and written back
// with every other byte as it was: comments, unknown keys and sections, blank lines,
// the encoding, the byte-order mark and each line's own line end.
//
// Lines are kept as code units of the file's encoding, one QChar per unit: bytes for
// UTF-8, 16-bit units for UTF-16. That keeps even malformed text exact; names and
// values are converted at the edges. Section and key names compare without regard to
// ASCII letter case.
class IniDocument
{
public:
    enum class Encoding
    {
        Utf8,
        Utf8Bom,
        Utf16LE,
        Utf16BE
    };

    // An empty document: UTF-8 without byte-order mark, CR LF line ends.
    IniDocument() = default;

    static IniDocument fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;

    Encoding encoding() const { return m_encoding; }

    // The value of the first line "key=value" in the first section of that name, with
    // blanks around it and a matching pair of single or double quotes removed.
    std::optional<QString> value(const QString &section, const QString &key) const;

    // Whether a section of that name exists, and the line (counted from 1) of the key
    // value() reads, 0 when there is none.
    bool hasSection(const QString &section) const;
    int lineOf(const QString &section, const QString &key) const;

    // Replaces the value of that line in place; a missing key is added after the last
    // key line of its section, a missing section at the end of the document.
    void setValue(const QString &section, const QString &key, const QString &value);

private:
    struct Line
    {
        QString text;   // without its line end
        QString ending; // "\r\n", "\n", "\r" or empty for a last line without one
    };

    QString toUnits(const QString &text) const;
    QString fromUnits(const QString &units) const;
    qsizetype findSection(const QString &unitsName) const;
    qsizetype findKey(qsizetype sectionLine, const QString &unitsKey) const;
    qsizetype lastKeyLine(qsizetype sectionLine) const;
    void insertLine(qsizetype at, const QString &text);

    Encoding m_encoding = Encoding::Utf8;
    QString m_lineEnd = QStringLiteral("\r\n"); // for lines this document adds
    QList<Line> m_lines;
    QByteArray m_trailer; // an odd last byte of a UTF-16 file, kept as it was
};

} // namespace torvane
