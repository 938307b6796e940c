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

    struct PageRow;
    struct BlockButtons;
    struct RowPage;
    void buildRowPage(const RowPage &rowPage);
    // A new page as tab index, captioned pageCaption(index), kept in the window's slot.
    QWidget *addPage(QWidget *TMainForm::*slot, const char *name, int index);
    void addBlockButtons(QWidget *page, const BlockButtons &buttons);

    TMainForm &m_form;
    FieldControls &m_fields;
};

} // namespace torvane
