#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <initializer_list>

namespace torvane::test {

// Bytes written as numbers, as frames and device values are listed.
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

// A controller's device values of a block ('R', 'S' or 'T') for the end-to-end tests:
// every value differs from the window's start values and from windowValues, and 0x11
// and 0x13 (the flow-control characters) occur as data.
inline QByteArray controllerValues(char letter)
{
    switch (letter) {
    case 'R': {
        QByteArray r = bytes({41, 22});
        for (int level = 0; level < 10; ++level)
            r.append(char(5 + 10 * level));
        for (int level = 0; level < 10; ++level)
            r.append(char(99 - 8 * level));
        return r + bytes({55, 1 * 64 + 12}); // "700C"; internal meter, 12 signals
    }
    case 'S':
        return bytes({2, 3, 25, 7, 4, 12, 30, 200, 5, 0x11, 0x13});
    default:
        return bytes({12, 0x13, 1, 255, 40, 0x11});
    }
}

// What the window holds before a write (the technician's choice): different again from
// the controller's values, with the ends of the ranges.
inline QByteArray windowValues(char letter)
{
    switch (letter) {
    case 'R': {
        QByteArray r = bytes({39, 24});
        for (int level = 0; level < 10; ++level)
            r.append(char(10 * (level + 1)));
        for (int level = 0; level < 10; ++level)
            r.append(char(100 - 5 * level));
        return r + bytes({56, 3 * 64 + 36}); // "28"; by motor phase, 36 signals
    }
    case 'S':
        return bytes({3, 255, 15, 20, 8, 100, 80, 0, 1, 255, 100});
    default:
        return bytes({0, 50, 0, 9, 255, 100});
    }
}

// The decimal texts of first..last, as the number lists show them.
inline QStringList numberTexts(int first, int last)
{
    QStringList texts;
    for (int n = first; n <= last; ++n)
        texts.append(QString::number(n));
    return texts;
}

// Writes a whole small file, as a fixture is laid down; false when it could not.
inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace torvane::test
