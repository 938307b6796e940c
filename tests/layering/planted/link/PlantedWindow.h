// A planted fault for the layering check's own test: the link naming a widget and a window
// type of its own.
#pragma once

class QWidget;

class PortErrorWindow
{
public:
    explicit PortErrorWindow(QWidget *parent);
};
