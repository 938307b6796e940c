// Work put off until a window's first frame runs once the window has painted, before
// anyone waiting for the window to be exposed goes on, and only once.
#include "ui/FirstFrame.h"

#include <QTest>
#include <QWidget>

using namespace torvane;

namespace {

class CountedPaints : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

class tst_FirstFrame : public QObject
{
    Q_OBJECT
private slots:
    void runsAfterTheFirstPaint();
    void runsEarlierWhenAsked();
};

void tst_FirstFrame::runsAfterTheFirstPaint()
{
    CountedPaints window;
    window.resize(200, 100);
    window.winId(); // the native window, which FirstFrame watches
    int runs = 0;
    int paintsBefore = -1;
    new FirstFrame(window, [&] {
        ++runs;
        paintsBefore = window.paints;
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(runs, 1);
    QVERIFY(paintsBefore > 0);

    // Shown again: the next exposure brings nothing.
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(runs, 1);
}

void tst_FirstFrame::runsEarlierWhenAsked()
{
    CountedPaints window;
    window.winId(); // the native window, which FirstFrame watches
    int runs = 0;
    auto *firstFrame = new FirstFrame(window, [&] { ++runs; });
    firstFrame->runNow();
    QCOMPARE(runs, 1);
    QVERIFY(firstFrame->done());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    firstFrame->runNow();
    QCOMPARE(runs, 1);
}

QTEST_MAIN(tst_FirstFrame)
#include "tst_first_frame.moc"
