#include "settings/ChangeArrow.h"

namespace torvane {

namespace {

// Set once, before any text is made; read on the window's (or the tool's) thread.
QString &arrow()
{
    static QString text = QStringLiteral("\u2192");
    return text;
}

} // namespace

QString changeArrow()
{
    return arrow();
}

void setChangeArrow(const QString &text)
{
    arrow() = text;
}

} // namespace torvane
