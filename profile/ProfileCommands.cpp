#include "profile/ProfileCommands.h"

#include "profile/ProfileFile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace torvane {

namespace {

const QString kCaptionPrefix = QStringLiteral("Torvane Configuration Tool - ");
const QString kExtension = QStringLiteral(".el");

bool fileExists(const QString &path)
{
    return QFileInfo(path).isFile();
}

QString notFoundText(const QString &path)
{
    return QStringLiteral("File \"%1\" not found!").arg(QDir::toNativeSeparators(path));
}

// The text from the last "." after the last folder separator, the dot included.
QString extensionOf(const QString &path)
{
    const qsizetype separator =
        std::max(path.lastIndexOf(u'/'), path.lastIndexOf(QDir::separator()));
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > separator ? path.mid(dot) : QString();
}

QString profilesFolder(const ProfileWindow &window)
{
    return window.programFolder() + QStringLiteral("Profiles");
}

} // namespace

ProfileCommands::ProfileCommands(QString &activeFile, FieldAccess &fields, UserFeedback &feedback,
                                 ProfileWindow &window)
    : ActiveFile(activeFile), m_fields(fields), m_feedback(feedback), m_window(window)
{}

void ProfileCommands::mnSaveClick()
{
    if (ActiveFile.isEmpty()) {
        m_window.setSaveEnabled(false);
        return;
    }
    if (fileExists(ActiveFile))
        SaveProfile(ActiveFile, m_fields);
    else
        m_feedback.showMessage(notFoundText(ActiveFile), QStringLiteral("File load error"),
                               MessageIcon::Error);
}

void ProfileCommands::mnSaveAsClick()
{
    m_window.runSaveDialog(profilesFolder(m_window));
}

void ProfileCommands::mnLoadClick()
{
    m_window.runLoadDialog(profilesFolder(m_window));
}

void ProfileCommands::LoadFileDialogCanClose(const QString &name)
{
    if (name.isEmpty())
        return;
    if (!fileExists(name)) {
        m_feedback.showMessage(notFoundText(name), QStringLiteral("File load error"),
                               MessageIcon::Error);
        return;
    }
    ActiveFile = name;
    m_window.setSaveEnabled(true);
    m_window.setCaption(kCaptionPrefix + QFileInfo(name).fileName());
    LoadProfile(name, m_fields);
}

void ProfileCommands::SaveFileDialogCanClose(const QString &name)
{
    if (name.isEmpty())
        return;
    const QString target = extensionOf(name) == kExtension ? name : name + kExtension;
    // Asked about the file that will really be written: a name in another case, such as
    // "shop.EL", is saved as "shop.EL.el", and that is the file that must not be lost.
    if (fileExists(target) &&
        !m_feedback.askYesNo(QStringLiteral("File already exists. Do you want to replace it?"),
                             QStringLiteral("Question")))
        return;
    ActiveFile = target;
    SaveProfile(ActiveFile, m_fields);
    m_window.setSaveEnabled(true);
    m_window.setCaption(kCaptionPrefix + QFileInfo(ActiveFile).fileName());
}

void ProfileCommands::LoadDefaultProfile()
{
    LoadProfile(m_window.programFolder() + QStringLiteral("Profiles/DefaultProfile.el"), m_fields);
}

} // namespace torvane
