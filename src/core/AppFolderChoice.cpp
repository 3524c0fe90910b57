/*
 * Decides which folder the program works in and gets it ready for use. currentAppFolderInputs
 * gathers the candidates from the process, and chooseAppFolder takes the first that applies: the
 * option, the environment, the executable's own folder when it holds app files, then the user's
 * data folder. prepareAppFolder creates a folder and fills in missing template files, while
 * choosing changes nothing on disk.
 */
#include "core/AppFolderChoice.h"

#include "core/AppError.h"
#include "core/AtomicSave.h"
#include "core/MessageQuote.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace virel {
namespace {

// The files an app folder starts with.
QStringList templateFiles()
{
    return { QStringLiteral("empty.mdb"), QStringLiteral("tip.txt"), QStringLiteral("vl.ini") };
}

// The template marks a build tree or a folder copied whole; the settings or the
// database alone mark a folder copied by hand without the template.
bool holdsAppFiles(const QString& dir)
{
    // Only files count, not a directory of the same name, and tip.txt alone does not mark the
    // folder.
    const QDir folder(dir);
    for (const char* name : { "empty.mdb", "vl.ini", "base.mdb" })
        if (QFileInfo(folder.filePath(QString::fromLatin1(name))).isFile())
            return true;
    return false;
}

QString userDataFolder(const AppFolderInputs& inputs)
{
    QString dataHome = inputs.dataHome;
    // A relative XDG_DATA_HOME would depend on the current directory, so it is passed over like an
    // empty one: home /home/u then gives /home/u/.local/share/virel-traffic.
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
        dataHome = QDir(inputs.home).filePath(QStringLiteral(".local/share"));
    return QDir::cleanPath(QDir(dataHome).filePath(QStringLiteral("virel-traffic")));
}

} // namespace

AppFolderChoice chooseAppFolder(const AppFolderInputs& inputs)
{
    // A relative path is taken from the current directory: ../data given in /srv/app becomes
    // /srv/data.
    if (!inputs.option.isEmpty())
        return { QDir::cleanPath(QDir(inputs.option).absolutePath()), AppFolderSource::Option };
    if (!inputs.environment.isEmpty())
        return { QDir::cleanPath(QDir(inputs.environment).absolutePath()),
            AppFolderSource::Environment };
    if (holdsAppFiles(inputs.executableDir))
        return { QDir::cleanPath(inputs.executableDir), AppFolderSource::Portable };
    return { userDataFolder(inputs), AppFolderSource::UserData };
}

AppFolderInputs currentAppFolderInputs(const QString& option)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    return { option, environment.value(QStringLiteral("VIREL_FOLDER")),
        QCoreApplication::applicationDirPath(), environment.value(QStringLiteral("XDG_DATA_HOME")),
        QDir::homePath() };
}

// For /usr/bin this is /usr/share/virel-traffic, whether or not that folder exists.
QString installedTemplatesDir(const QString& executableDir)
{
    return QDir::cleanPath(QDir(executableDir).filePath(QStringLiteral("../share/virel-traffic")));
}

// Returns an empty string on success and otherwise the reason, in words for the user. A failed
// copy ends the loop but leaves the earlier copies in place, so another call goes on with the
// files still missing.
QString prepareAppFolder(const QString& folder, const QString& templatesDir)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("папку %1 нельзя создать").arg(quoteForMessage(folder));
    const QDir target(folder);
    const QDir templates(templatesDir);
    for (const QString& name : templateFiles()) {
        const QString source = templates.filePath(name);
        const QString copy = target.filePath(name);
        // A file already there is kept, so edited settings are not overwritten; a missing template
        // is no failure.
        if (QFileInfo::exists(copy) || !QFileInfo(source).isFile())
            continue;
        try {
            copyFileAsNew(source, copy + QStringLiteral(".new"), copy);
        } catch (const AppError&) {
            return QStringLiteral("в папку %1 нельзя скопировать %2")
                .arg(quoteForMessage(folder), quoteForMessage(source));
        }
        // A template installed read-only must not make the user's copy read-only.
        QFile::setPermissions(
            copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return {};
}

QString describeAppFolder(const AppFolderChoice& choice)
{
    switch (choice.source) {
    case AppFolderSource::Option:
        return QStringLiteral("App folder: %1 (from --folder)").arg(choice.path);
    case AppFolderSource::Environment:
        return QStringLiteral("App folder: %1 (from VIREL_FOLDER)").arg(choice.path);
    case AppFolderSource::Portable:
        return QStringLiteral("App folder: %1 (the program's own folder)").arg(choice.path);
    case AppFolderSource::UserData:
        break;
    }
    return QStringLiteral("App folder: %1 (the user's data folder)").arg(choice.path);
}

} // namespace virel
