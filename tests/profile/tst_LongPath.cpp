// The long form of a Windows path, as the program's own file calls there pass it: worked
// out as text, so every case runs on any system.

#include "profile/LongPath.h"

#include <QtTest>

using namespace torvane;

// Each data row pairs a path with the exact text windowsLongPath must return. Where both strings
// are equal, the path has to come back untouched, its forward slashes included.
class tst_LongPath : public QObject
{
    Q_OBJECT

private slots:
    void longForm_data();
    void longForm();
};

void tst_LongPath::longForm_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("drive path") << R"(C:\Werkstatt Kunden\Rad 1\Kunde Ä.el)"
                                << R"(\\?\C:\Werkstatt Kunden\Rad 1\Kunde Ä.el)";
    QTest::newRow("drive root") << R"(D:\)"
                                << R"(\\?\D:\)";
    QTest::newRow("forward slashes, as Qt gives them")
        << "C:/Users/rad/AppData/Roaming/profile.el"
        << R"(\\?\C:\Users\rad\AppData\Roaming\profile.el)";
    QTest::newRow("mixed and doubled separators") << R"(C:/Werkstatt\\Rad 1//profile.el)"
                                                  << R"(\\?\C:\Werkstatt\Rad 1\profile.el)";
    QTest::newRow(". and ..") << R"(C:\a\.\b\..\c\profile.el)"
                              << R"(\\?\C:\a\c\profile.el)";
    QTest::newRow(".. stops at the drive") << R"(C:\..\..\profile.el)"
                                           << R"(\\?\C:\profile.el)";
    QTest::newRow("UNC") << R"(\\werkstatt-nas\kunden\Rad 1\profile.el)"
                         << R"(\\?\UNC\werkstatt-nas\kunden\Rad 1\profile.el)";
    QTest::newRow("UNC, forward slashes") << "//werkstatt-nas/kunden/profile.el"
                                          << R"(\\?\UNC\werkstatt-nas\kunden\profile.el)";
    // Server and share together are the root of a UNC path: both .. are used up at \\nas\kunden,
    // and neither name is lost.
    QTest::newRow(".. stops at the share") << R"(\\nas\kunden\..\..\profile.el)"
                                           << R"(\\?\UNC\nas\kunden\profile.el)";
    QTest::newRow("UNC without a share") << R"(\\nas)"
                                         << R"(\\nas)";
    QTest::newRow("already long") << R"(\\?\C:\a\..\profile.el)"
                                  << R"(\\?\C:\a\..\profile.el)";
    QTest::newRow("already long UNC") << R"(\\?\UNC\nas\kunden\profile.el)"
                                      << R"(\\?\UNC\nas\kunden\profile.el)";
    QTest::newRow("a device") << R"(\\.\COM5)"
                              << R"(\\.\COM5)";
    // The prefix is valid only before a full path, so relative paths are left for Windows to
    // resolve.
    QTest::newRow("relative") << R"(Rad 1\profile.el)"
                              << R"(Rad 1\profile.el)";
    QTest::newRow("relative with ..") << "../profile.el"
                                      << "../profile.el";
    // A drive letter without a separator after it still depends on that drive's current folder, so
    // C: alone does not make a path full.
    QTest::newRow("relative to a drive's folder") << "C:profile.el"
                                                  << "C:profile.el";
    QTest::newRow("from the current drive's root") << R"(\Werkstatt\profile.el)"
                                                   << R"(\Werkstatt\profile.el)";
    QTest::newRow("empty") << ""
                           << "";

    // Beyond the 260 characters a plain path may have: the whole path is kept.
    const QString deep = QStringLiteral("Kunde Ä ").repeated(40);
    // The folder name is 40 times 8 characters, 320 in all, so the input has 3 + 320 + 11 = 334.
    // The name ends in a space, which must survive too.
    QTest::newRow("300 characters and more") << QStringLiteral("C:/%1/profile.el").arg(deep)
                                             << QStringLiteral(R"(\\?\C:\%1\profile.el)").arg(deep);
}

void tst_LongPath::longForm()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(windowsLongPath(path), expected);
}

// Only text is worked out here, so no application object is created.
QTEST_APPLESS_MAIN(tst_LongPath)
#include "tst_LongPath.moc"
