/*
 * Derives a field's caption, unit and combined caption from a single label text, so the three
 * cannot disagree. fieldLabelText composes the text for the assist level fields and looks up the
 * rest in kCaptions; the other functions cut its result down with the unit pattern and by
 * trimming. An id found in neither place gives empty text throughout.
 */
#include "settings/FieldCaptions.h"

#include <QRegularExpression>

namespace torvane {

namespace {

using F = FieldId;

struct Caption
{
    FieldId id;
    // Read as Latin-1 by fieldLabelText, so a character outside that set would come out wrong.
    const char *text;
};

// The window's label texts, letter for letter (spelling included).
constexpr Caption kCaptions[] = {
    {F::cbbBasLowBat, "Low Battery Protection [V]:"},
    {F::speBasCurrLim, "Current Limit [A]:"},
    {F::cbbBasWheelDiam, "Wheel Diameler [Inch]: "},
    {F::cbbBasSpdMtrType, "Speed Meter Type: "},
    {F::speBasSpdMtrSig, "Speed Meter Signals: "},
    {F::cbbPASPedalSensType, "Pedal Sensor Type: "},
    {F::cbbPASDesigAssist, "Designated Assist Level: "},
    {F::cbbPASSpdLim, "Speed Limit: "},
    {F::spePASStartCurr, "Start Current [%]: "},
    {F::cbbPASSlowStartMode, "Slow-start Mode (1-8) "},
    {F::spePASStartDeg, "Start Degree (Signal No.): "},
    {F::cbbPASWorkMode, "Work Mode (Angular Pedal Speed/wheel*10): "},
    {F::spePASStopDelay, "Stop Delay [x10ms]: "},
    {F::spePASCurrDecay, "Current Decay (1-8): "},
    {F::spePASStopDecay, "Stop Decay [x10ms]: "},
    {F::spePASKeepCurr, "Keep Current [%]"},
    {F::speThrStartVolt, "Start Voltage [x100mV]: "},
    {F::speThrEndVolt, "End Voltage [x100mV]: "},
    {F::cbbThrMode, "Mode: "},
    {F::cbbThrAssistLvl, "Designated Assist Level: "},
    {F::edThrSpeedLim, "Speed Limit: "},
    {F::speThrStartCurr, "Start Current [%]: "},
    {F::lbManuf, "Manufacturer:"},
    {F::lbModel, "Model:"},
    {F::lbHWVer, "Hardware Ver.:"},
    {F::lbFWVer, "Firmware Ver.:"},
    {F::lbNomVolt, "Nominal Voltage:"},
    {F::lbMaxCurr, "Max.Current:"},
};

const QRegularExpression &unitPattern()
{
    // The match takes in the blanks before the bracket, and group 1 is the text inside it:
    // "Current Limit [A]:" yields "A" and, with the match removed, "Current Limit:".
    static const QRegularExpression pattern(QStringLiteral("\\s*\\[([^\\]]*)\\]"));
    return pattern;
}

QString withoutTrailingColon(QString text)
{
    // Many labels end in a blank after the colon, as in "Speed Limit: ", which would hide the
    // colon from endsWith, so trimming has to come first. The second trim drops blanks that stood
    // before the colon.
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

} // namespace

QString fieldLabelText(FieldId id)
{
    const int n = static_cast<int>(id);
    const int current0 = static_cast<int>(F::speBasAssist0CurrLim);
    const int speed0 = static_cast<int>(F::speBasAssist0SpdLim);
    // The level is the distance from the level 0 field, so FieldId must keep the ten current
    // limits in one unbroken run, and likewise the ten speed limits. The fourth current field
    // gives "Assist 3 Current Limit [%]".
    if (n >= current0 && n < current0 + 10)
        return QStringLiteral("Assist %1 Current Limit [%]").arg(n - current0);
    if (n >= speed0 && n < speed0 + 10)
        return QStringLiteral("Assist %1 Speed Limit [%]").arg(n - speed0);
    for (const Caption &caption : kCaptions) {
        if (caption.id == id)
            return QString::fromLatin1(caption.text);
    }
    return {};
}

QString fieldCaption(FieldId id)
{
    // Only square brackets count as a unit, so "Slow-start Mode (1-8) " keeps its range and loses
    // just the final blank.
    return withoutTrailingColon(fieldLabelText(id).remove(unitPattern()));
}

QString fieldUnit(FieldId id)
{
    const QRegularExpressionMatch match = unitPattern().match(fieldLabelText(id));
    return match.hasMatch() ? match.captured(1) : QString();
}

QString fieldCaptionWithUnit(FieldId id)
{
    return withoutTrailingColon(fieldLabelText(id));
}

} // namespace torvane
