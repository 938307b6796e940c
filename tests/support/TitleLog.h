#pragma once

#include <QObject>
#include <QStringList>
#include <QWidget>

namespace torvane::test {

// Every title a window takes, in turn, from the moment the log is made.
class TitleLog : public QObject
{
public:
    explicit TitleLog(QWidget &window)
    {
        connect(&window, &QWidget::windowTitleChanged, this,
                [this](const QString &title) { m_titles << title; });
    }
    const QStringList &titles() const { return m_titles; }

private:
    QStringList m_titles;
};

} // namespace torvane::test
