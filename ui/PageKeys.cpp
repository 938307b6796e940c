/*
 * Gives the window five shortcuts that all step the tab pages by one, forward or back, through one
 * shared handler.
 */
#include "ui/PageKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTabWidget>

namespace torvane {

void bindPageKeys(QWidget &window, QTabWidget &pages)
{
    struct PageKey
    {
        QKeyCombination keys;
        int step;
    };
    // Shift+Tab comes as Backtab from most keyboards, as Shift+Tab from some.
    const PageKey pageKeys[] = {
        {Qt::CTRL | Qt::Key_PageDown, 1},         {Qt::CTRL | Qt::Key_Tab, 1},
        {Qt::CTRL | Qt::Key_PageUp, -1},          {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
    };
    for (const PageKey &pageKey : pageKeys) {
        auto *shortcut = new QShortcut(QKeySequence(pageKey.keys), &window);
        shortcut->setObjectName(QStringLiteral("PageKey"));
        QObject::connect(shortcut, &QShortcut::activated, &pages, [&pages, step = pageKey.step] {
            const int count = pages.count();
            // With 4 pages, going back from page 0 gives (0 - 1 + 4) % 4 = 3; without the added
            // count, C++'s % would give -1. The check keeps an empty tab widget from dividing by
            // zero.
            if (count > 0)
                pages.setCurrentIndex((pages.currentIndex() + step + count) % count);
        });
    }
}

} // namespace torvane
