#pragma once

#include "settings/FieldId.h"

#include <QString>

class QLabel;
class QPushButton;
class QWidget;
class TMainForm;

namespace torvane {

class FieldControls;

// Creates the window's controls at their fixed places, with their texts, fonts,
// tooltips and keyboard order, and the menu, timer and file dialogs. It only builds;
// the window binds the events.
class WindowBuilder
{
public:
    WindowBuilder(TMainForm &form, FieldControls &fields);

    // The client area as created: 676 x 577.
    void build();

private:
    void buildComponents();
    void buildMenu();
    void buildRightPanel(QWidget *client);
    void buildCommGroup();
    void buildInfoGroup();
    void buildBasicPage();
    void buildPedalAssistPage();
    void buildThrottlePage();
    void setKeyboardOrder();

    QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y, int width,
                  bool bold = false);
    QWidget *field(FieldId id, QWidget *parent, int x, int y, int width);
    QPushButton *button(QWidget *parent, const char *name, const QString &text,
                        const QString &toolTip, int x, int y, int width, int height);
    QPushButton *blockButton(QWidget *page, const char *name, const QString &text,
                             const QString &toolTip, int x);

    TMainForm &m_form;
    FieldControls &m_fields;
};

} // namespace torvane
