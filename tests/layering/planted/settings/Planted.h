// A planted fault for the layering check's own test: the model including the window.
#pragma once

#include "ui/MainForm.h"
