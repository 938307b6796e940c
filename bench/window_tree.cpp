// Walks the program's window once, as it stands when first shown with the default
// profile loaded, and writes what bench_stock_window needs to build the same window from
// stock Qt classes: every control the program made, as the stock class it derives from,
// with its texts, fonts, pictures, geometry and state, and the window's menus, title,
// icon, place and focus.
//
//   bench_window_tree FOLDER      writes FOLDER/window.tree and the pictures beside it
#include "WindowTree.h"
#include "ui/Application.h"
#include "ui/MainForm.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {

// The program adds Wine's Tahoma from this file when it is there; a stock program that
// wants the face adds it the same way.
const char kApplicationFontFile[] = "/usr/share/wine/fonts/tahoma.ttf";

class Walk
{
public:
    explicit Walk(const QString &folder) : m_folder(folder) {}

    bench::WindowTree take(QMainWindow &window)
    {
        bench::WindowTree &t = m_tree;
        t.title = window.windowTitle();
        t.flags = qint32(window.windowFlags());
        t.position = window.pos();
        t.windowFontSet = window.testAttribute(Qt::WA_SetFont);
        t.windowFont = window.font();
        t.applicationFont = QApplication::font();
        t.palette = QApplication::palette();
        if (QFile::exists(QString::fromLatin1(kApplicationFontFile)))
            t.fontFiles << QString::fromLatin1(kApplicationFontFile);
        const QIcon icon = window.windowIcon();
        for (const QSize &size : icon.availableSizes())
            t.iconFiles << save(icon.pixmap(size), QStringLiteral("icon-%1").arg(size.width()));
        for (QAction *entry : window.menuBar()->actions()) {
            bench::Menu menu;
            menu.title = entry->text();
            if (QMenu *popup = entry->menu()) {
                for (QAction *action : popup->actions())
                    menu.items.append({action->text(), action->shortcut(), action->isEnabled(),
                                       action->isSeparator()});
            }
            t.menus.append(menu);
        }
        QWidget *central = window.centralWidget();
        add(central, -1);
        for (QWidget *w = window.focusWidget(); w && t.focus < 0; w = w->parentWidget())
            t.focus = m_index.value(w, -1);
        return t;
    }

private:
    QString save(const QPixmap &pixmap, const QString &name)
    {
        const QString file = name + QStringLiteral(".png");
        if (!pixmap.save(m_folder + QLatin1Char('/') + file, "png"))
            fail("could not write " + file.toLocal8Bit());
        return file;
    }

    [[noreturn]] static void fail(const QByteArray &why)
    {
        std::fprintf(stderr, "bench_window_tree: %s\n", why.constData());
        std::exit(1);
    }

    void add(QWidget *w, int parent, const QString &tabText = QString())
    {
        bench::Node n;
        n.parent = parent;
        n.tabText = tabText;
        n.geometry = w->geometry();
        n.minimumSize = w->minimumSize();
        n.maximumSize = w->maximumSize();
        n.fontSet = w->testAttribute(Qt::WA_SetFont);
        n.font = w->font();
        n.toolTip = w->toolTip();
        n.enabled = !w->testAttribute(Qt::WA_Disabled);
        n.hidden = w->isHidden();
        if (w->testAttribute(Qt::WA_SetCursor))
            n.cursor = qint32(w->cursor().shape());

        // The stock class each control derives from; only the children the program made
        // are walked, not those a stock class makes for itself.
        QList<QWidget *> children;
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            n.kind = bench::Kind::ScrollArea;
            children << scroll->widget();
        } else if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            n.kind = bench::Kind::TabWidget;
            n.currentTab = tabs->currentIndex();
            n.tabBarFontSet = tabs->tabBar()->testAttribute(Qt::WA_SetFont);
            n.tabBarFont = tabs->tabBar()->font();
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            n.kind = bench::Kind::GroupBox;
            n.text = group->title();
            n.alignment = qint32(group->alignment());
            children = ownChildren(w);
        } else if (auto *list = qobject_cast<QComboBox *>(w)) {
            n.kind = bench::Kind::ComboBox;
            n.editable = list->isEditable();
            for (int i = 0; i < list->count(); ++i)
                n.items << list->itemText(i);
            n.currentIndex = list->currentIndex();
            n.text = list->currentText();
        } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
            n.kind = bench::Kind::SpinBox;
            n.text = spin->text();
            n.alignment = qint32(spin->alignment());
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            n.kind = bench::Kind::PushButton;
            n.text = button->text();
            n.autoDefault = button->autoDefault();
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            n.kind = bench::Kind::Label;
            n.textFormat = qint32(label->textFormat());
            n.alignment = qint32(label->alignment());
            const QPixmap pixmap = label->pixmap();
            if (!pixmap.isNull())
                n.picture = save(pixmap, QStringLiteral("picture-%1").arg(m_tree.nodes.size()));
            else
                n.text = label->text();
            if (!ownChildren(w).isEmpty())
                fail("a label with controls inside");
        } else if (QByteArray(w->metaObject()->className()) == "QWidget") {
            n.kind = bench::Kind::Widget;
            children = ownChildren(w);
        } else {
            // A control this walk does not know: the stock window would lack it.
            fail(QByteArray("no stock class known for ") + w->metaObject()->className());
        }

        const int index = int(m_tree.nodes.size());
        m_index.insert(w, index);
        m_tree.nodes.append(n);
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->widget(i), index, tabs->tabText(i));
        }
        for (QWidget *child : children)
            add(child, index);
    }

    static QList<QWidget *> ownChildren(QWidget *w)
    {
        QList<QWidget *> children;
        for (QObject *child : w->children()) {
            if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow())
                children << widget;
        }
        return children;
    }

    QString m_folder;
    bench::WindowTree m_tree;
    QHash<QWidget *, int> m_index;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_window_tree FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QApplication app(argc, argv);
    torvane::setUpApplication(app);
    TMainForm window;
    window.show();
    QDir().mkpath(folder);
    // Walked once the window is shown: its first show fills the lists and loads the
    // default profile, and its first exposure brings the port list.
    QTimer::singleShot(0, [&] {
        while (!window.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QFile file(bench::treeFile(folder));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "bench_window_tree: cannot write %s\n",
                         qPrintable(file.fileName()));
            QCoreApplication::exit(1);
            return;
        }
        QDataStream out(&file);
        out.setVersion(QDataStream::Qt_6_4);
        out << Walk(folder).take(window);
        QCoreApplication::quit();
    });
    return app.exec();
}
