#pragma once

#include <QDataStream>
#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// What the start-up benchmark's stock window is built from: the program's window as
// it stands once shown, one node per control the program made, in the classes of stock
// Qt the controls derive from. bench_window_tree writes it once by walking the real
// window; bench_stock_window reads it at each start and builds the same window.
namespace bench {

// The stock classes a node is built as.
enum class Kind : qint32
{
    Widget,     // a plain QWidget holding others
    GroupBox,   // QGroupBox
    TabWidget,  // QTabWidget: its pages are its child nodes, each with a tab text
    Label,      // QLabel, with text or a picture
    PushButton, // QPushButton
    ComboBox,   // QComboBox, editable or not
    SpinBox,    // a QAbstractSpinBox that draws both arrows enabled: QSpinBox, wrapping
    ScrollArea, // QScrollArea around the client area on a small screen
};

struct Node
{
    Kind kind = Kind::Widget;
    qint32 parent = -1; // index of the parent node; -1: the window's central widget
    QRect geometry;
    QSize minimumSize;
    QSize maximumSize;
    bool fontSet = false; // a font of its own, not inherited
    QFont font;
    QString text; // label, button, group title, spin box or editable list text
    QString toolTip;
    QString picture; // a label's picture: the file beside the description
    bool enabled = true;
    bool hidden = false;
    qint32 cursor = -1; // a cursor shape of its own
    qint32 textFormat = Qt::AutoText;
    qint32 alignment = 0;
    bool autoDefault = false;
    QStringList items;
    qint32 currentIndex = -1;
    bool editable = false;
    QString tabText; // a tab page's caption
    bool tabBarFontSet = false;
    QFont tabBarFont;
    qint32 currentTab = -1;
};

struct MenuItem
{
    QString text;
    QKeySequence shortcut;
    bool enabled = true;
    bool separator = false;
};

struct Menu
{
    QString title;
    QList<MenuItem> items;
};

struct WindowTree
{
    QString title;
    qint32 flags = 0;
    QPoint position;
    bool windowFontSet = false;
    QFont windowFont;
    QFont applicationFont;
    QPalette palette;
    QStringList iconFiles;
    QStringList fontFiles; // application fonts the program adds from files
    QList<Menu> menus;
    QList<Node> nodes;
    qint32 focus = -1; // the node with the keyboard focus
};

inline QDataStream &operator<<(QDataStream &out, const Node &n)
{
    return out << qint32(n.kind) << n.parent << n.geometry << n.minimumSize << n.maximumSize
               << n.fontSet << n.font << n.text << n.toolTip << n.picture << n.enabled << n.hidden
               << n.cursor << n.textFormat << n.alignment << n.autoDefault << n.items
               << n.currentIndex << n.editable << n.tabText << n.tabBarFontSet << n.tabBarFont
               << n.currentTab;
}

inline QDataStream &operator>>(QDataStream &in, Node &n)
{
    qint32 kind = 0;
    in >> kind >> n.parent >> n.geometry >> n.minimumSize >> n.maximumSize >> n.fontSet >> n.font >>
        n.text >> n.toolTip >> n.picture >> n.enabled >> n.hidden >> n.cursor >> n.textFormat >>
        n.alignment >> n.autoDefault >> n.items >> n.currentIndex >> n.editable >> n.tabText >>
        n.tabBarFontSet >> n.tabBarFont >> n.currentTab;
    n.kind = Kind(kind);
    return in;
}

inline QDataStream &operator<<(QDataStream &out, const MenuItem &m)
{
    return out << m.text << m.shortcut << m.enabled << m.separator;
}

inline QDataStream &operator>>(QDataStream &in, MenuItem &m)
{
    return in >> m.text >> m.shortcut >> m.enabled >> m.separator;
}

inline QDataStream &operator<<(QDataStream &out, const Menu &m)
{
    return out << m.title << m.items;
}

inline QDataStream &operator>>(QDataStream &in, Menu &m)
{
    return in >> m.title >> m.items;
}

inline QDataStream &operator<<(QDataStream &out, const WindowTree &t)
{
    return out << t.title << t.flags << t.position << t.windowFontSet << t.windowFont
               << t.applicationFont << t.palette << t.iconFiles << t.fontFiles << t.menus << t.nodes
               << t.focus;
}

inline QDataStream &operator>>(QDataStream &in, WindowTree &t)
{
    return in >> t.title >> t.flags >> t.position >> t.windowFontSet >> t.windowFont >>
           t.applicationFont >> t.palette >> t.iconFiles >> t.fontFiles >> t.menus >> t.nodes >>
           t.focus;
}

// The description's file in its folder; the pictures lie beside it.
inline QString treeFile(const QString &folder)
{
    return folder + QStringLiteral("/window.tree");
}

} // namespace bench
