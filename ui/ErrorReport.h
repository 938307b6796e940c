#pragma once

#include "settings/UserError.h"

#include <QString>
#include <exception>

namespace torvane {

// The program's one report of errors that no handler catches: every handler of the
// window runs its body through reportErrors, so an error ends the action it arose in
// and the program goes on. Nothing thrown ever reaches Qt's event loop or a signal.

// The text the report shows: a "." is added when the last character sorts after ".".
QString errorReportText(const QString &message);

// A modal box with the report text, the application title as caption and the error
// icon, over the active window. Details, when given, stand beneath the text.
void showErrorReport(const QString &message, const QString &details = {});

template <typename Body> void reportErrors(Body &&body) noexcept
{
    try {
        body();
    } catch (const UserError &error) {
        showErrorReport(error.message(), error.details());
    } catch (const std::exception &error) {
        showErrorReport(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showErrorReport(QStringLiteral("Unexpected error"));
    }
}

} // namespace torvane
