#include "ui/LightStyle.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleFactory>
#include <QtTest>
#include <functional>
#include <memory>

using namespace torvane;

namespace {

using WidgetMaker = std::function<std::unique_ptr<QWidget>()>;

QImage render(const WidgetMaker &make, bool enabled)
{
    std::unique_ptr<QWidget> widget = make();
    widget->setEnabled(enabled);
    widget->resize(widget->sizeHint().expandedTo(QSize(90, 24)));
    return widget->grab().toImage();
}

// The application as the program sets it up, with the given style.
void useStyle(QStyle *style)
{
    QApplication::setStyle(style);
    QApplication::setPalette(lightThemePalette());
}

} // namespace

class LightStyleTest : public QObject
{
    Q_OBJECT

private slots:
    void drawsAsFusion_data();
    void drawsAsFusion();
};

void LightStyleTest::drawsAsFusion_data()
{
    QTest::addColumn<WidgetMaker>("make");
    QTest::addColumn<bool>("enabled");

    const WidgetMaker spin = [] {
        auto w = std::make_unique<QSpinBox>();
        w->setRange(0, 999);
        w->setValue(48);
        return w;
    };
    const WidgetMaker combo = [] {
        auto w = std::make_unique<QComboBox>();
        w->addItems({QStringLiteral("Hall"), QStringLiteral("Speed")});
        return w;
    };
    const WidgetMaker button = [] { return std::make_unique<QPushButton>(QStringLiteral("READ")); };
    const WidgetMaker defaultButton = [] {
        auto w = std::make_unique<QPushButton>(QStringLiteral("WRITE"));
        w->setDefault(true);
        return w;
    };
    // A palette of its own: drawn in its own colours.
    const WidgetMaker ownColours = [] {
        auto w = std::make_unique<QComboBox>();
        w->addItem(QStringLiteral("Hall"));
        QPalette red = w->palette();
        red.setColor(QPalette::Button, Qt::red);
        w->setPalette(red);
        return w;
    };
    // Drawn by Fusion alone: the style must leave it as it is.
    const WidgetMaker check = [] {
        auto w = std::make_unique<QCheckBox>(QStringLiteral("Soft start"));
        w->setChecked(true);
        return w;
    };

    for (bool enabled : {true, false}) {
        const char *state = enabled ? "enabled" : "disabled";
        QTest::addRow("spin box, %s", state) << spin << enabled;
        QTest::addRow("combo box, %s", state) << combo << enabled;
        QTest::addRow("push button, %s", state) << button << enabled;
        QTest::addRow("default push button, %s", state) << defaultButton << enabled;
        QTest::addRow("check box, %s", state) << check << enabled;
        QTest::addRow("combo box in its own colours, %s", state) << ownColours << enabled;
    }
}

// Every pixel as plain Fusion draws it with the same palette, both when the frame is
// drawn and when a second widget takes it from the cache.
void LightStyleTest::drawsAsFusion()
{
    QFETCH(WidgetMaker, make);
    QFETCH(bool, enabled);

    useStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QImage fusion = render(make, enabled);

    useStyle(new LightStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    const QImage first = render(make, enabled);
    const QImage cached = render(make, enabled);

    QCOMPARE(first, fusion);
    QCOMPARE(cached, fusion);
}

QTEST_MAIN(LightStyleTest)
#include "tst_LightStyle.moc"
