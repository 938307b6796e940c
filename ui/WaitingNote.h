#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QTimer;
class QWidget;

namespace torvane {

// Connect on a port where no controller answers retries for ever, as it always did; after
// kSilenceMs without an answer, the Controller Info area says what the window waits for
// and what to check, over the empty identity rows (the layout stays as it is). The note
// goes with the answer or Disconnect.
class WaitingNote : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSilenceMs = 3000;

    // The note stands inside area, over its rows.
    explicit WaitingNote(QWidget &area);

    // The handshake began on port: the note shows unless an answer comes first.
    void waitFor(const QString &port);
    // The answer came, or the handshake ended otherwise.
    void end();

    static QString text(const QString &port);
    bool isShown() const;

private:
    QWidget &m_area;
    QLabel *m_label = nullptr;
    QTimer *m_silence = nullptr;
    QString m_port;
};

} // namespace torvane
