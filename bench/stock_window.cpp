// The start-up benchmark's baseline: the program's window built from stock Qt classes
// by a plain Qt program, from the description bench_window_tree wrote by walking the
// real window. Same controls (as the stock classes they derive from), texts, fonts,
// pictures, menus, geometry, focus and look (Fusion with the program's palette); none of
// the program's own work (its style proxy, port scan, serial worker, default profile,
// placement watch).
//
//   bench_stock_window FOLDER
#include "StartupProbe.h"
#include "WindowTree.h"
#ifdef TORVANE_PROGRAM_SETUP
#include "ui/Application.h"
#endif

#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <climits>
#include <vector>

namespace {

QString folder;
bench::WindowTree tree;

QString beside(const QString &file)
{
    return folder + QLatin1Char('/') + file;
}

void readTree()
{
    QFile file(bench::treeFile(folder));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    in >> tree;
}

// Fusion, the palette, the font files and the icon, as written down; or the program's own
// set-up where the probe is built for that.
void setUp(QApplication &app)
{
    readTree();
#ifdef TORVANE_PROGRAM_SETUP
    // The program's set-up (its style, fonts, pictures on their thread, icon): the probe
    // then differs from the program only in the window and the program's own work.
    torvane::setUpApplication(app);
    return;
#endif
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(tree.palette);
    for (const QString &font : tree.fontFiles)
        QFontDatabase::addApplicationFont(font);
    QApplication::setFont(tree.applicationFont);
    QIcon icon;
    for (const QString &size : tree.iconFiles)
        icon.addFile(beside(size));
    QApplication::setWindowIcon(icon);
}

QWidget *make(const bench::Node &n, QWidget *parent)
{
    switch (n.kind) {
    case bench::Kind::Widget:
        return new QWidget(parent);
    case bench::Kind::ScrollArea: {
        auto *scroll = new QScrollArea(parent);
        scroll->setFrameShape(QFrame::NoFrame);
        return scroll;
    }
    case bench::Kind::GroupBox: {
        auto *group = new QGroupBox(n.text, parent);
        group->setAlignment(Qt::Alignment(n.alignment));
        return group;
    }
    case bench::Kind::TabWidget: {
        auto *tabs = new QTabWidget(parent);
        if (n.tabBarFontSet)
            tabs->tabBar()->setFont(n.tabBarFont);
        return tabs;
    }
    case bench::Kind::Label: {
        auto *label = new QLabel(parent);
        label->setTextFormat(Qt::TextFormat(n.textFormat));
        label->setAlignment(Qt::Alignment(n.alignment));
        if (!n.picture.isEmpty())
            label->setPixmap(QPixmap(beside(n.picture)));
        else
            label->setText(n.text);
        return label;
    }
    case bench::Kind::PushButton: {
        auto *button = new QPushButton(n.text, parent);
        button->setAutoDefault(n.autoDefault);
        return button;
    }
    case bench::Kind::ComboBox: {
        auto *list = new QComboBox(parent);
        list->setEditable(n.editable);
        list->addItems(n.items);
        list->setCurrentIndex(n.currentIndex);
        if (n.editable)
            list->lineEdit()->setText(n.text);
        return list;
    }
    case bench::Kind::SpinBox: {
        // Both arrows enabled whatever the value, as the program's number entries.
        auto *spin = new QSpinBox(parent);
        spin->setRange(INT_MIN, INT_MAX);
        spin->setWrapping(true);
        spin->setAlignment(Qt::Alignment(n.alignment));
        spin->setValue(n.text.toInt());
        if (spin->text() != n.text)
            spin->findChild<QLineEdit *>()->setText(n.text);
        return spin;
    }
    }
    return nullptr;
}

std::unique_ptr<QWidget> makeWindow()
{
    auto window = std::make_unique<QMainWindow>(nullptr, Qt::WindowFlags(tree.flags));
    window->setWindowTitle(tree.title);
    if (tree.windowFontSet)
        window->setFont(tree.windowFont);
    for (const bench::Menu &menu : tree.menus) {
        QMenu *popup = window->menuBar()->addMenu(menu.title);
        for (const bench::MenuItem &item : menu.items) {
            if (item.separator) {
                popup->addSeparator();
                continue;
            }
            QAction *action = popup->addAction(item.text);
            action->setShortcut(item.shortcut);
            action->setEnabled(item.enabled);
            window->addAction(action);
        }
    }

    std::vector<QWidget *> made;
    made.reserve(tree.nodes.size());
    for (const bench::Node &n : tree.nodes) {
        const bench::Node *parentNode = n.parent >= 0 ? &tree.nodes[n.parent] : nullptr;
        QWidget *parent = n.parent >= 0 ? made[n.parent] : nullptr;
        // Tab pages and the scroll area's client are placed by their holders.
        const bool held = parentNode && (parentNode->kind == bench::Kind::TabWidget ||
                                         parentNode->kind == bench::Kind::ScrollArea);
        QWidget *w = make(n, held ? nullptr : parent);
        if (n.fontSet)
            w->setFont(n.font);
        if (!n.toolTip.isEmpty())
            w->setToolTip(n.toolTip);
        if (n.cursor >= 0)
            w->setCursor(Qt::CursorShape(n.cursor));
        if (n.minimumSize != QSize(0, 0))
            w->setMinimumSize(n.minimumSize);
        if (n.maximumSize != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
            w->setMaximumSize(n.maximumSize);
        if (!parent) {
            window->setCentralWidget(w);
        } else if (parentNode->kind == bench::Kind::TabWidget) {
            static_cast<QTabWidget *>(parent)->addTab(w, n.tabText);
        } else if (parentNode->kind == bench::Kind::ScrollArea) {
            static_cast<QScrollArea *>(parent)->setWidget(w);
            w->resize(n.geometry.size());
        } else {
            w->setGeometry(n.geometry);
        }
        if (!n.enabled)
            w->setEnabled(false);
        if (n.hidden)
            w->hide();
        made.push_back(w);
    }
    for (size_t i = 0; i < made.size(); ++i) {
        if (tree.nodes[i].kind == bench::Kind::TabWidget)
            static_cast<QTabWidget *>(made[i])->setCurrentIndex(tree.nodes[i].currentTab);
    }
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);
    window->move(tree.position);
    if (tree.focus >= 0)
        made[tree.focus]->setFocus();
    return window;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_stock_window FOLDER\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    return bench::runProbe(argc, argv, setUp, makeWindow);
}
