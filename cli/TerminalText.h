#pragma once

#include <QString>

namespace torvane::cli {

// Text from outside the program (a controller's identity, a profile, a file name) made
// safe to print: each control character, and each invisible character that reorders
// text, becomes a visible escape ("\x1b", "\n", "\u202e"), so that no byte a
// controller or a file holds can move the cursor, clear the terminal or split a line.
QString escapedText(const QString &text);

// The same for a whole line of our own making: newlines stay, so that a message of
// several lines still prints as several lines.
QString escapedLine(const QString &text);

// The same inside a JSON text, as JSON escapes ("\u009b"); what JSON escapes already
// (the first 32 characters) is left to it.
QString escapedJson(const QString &json);

} // namespace torvane::cli
