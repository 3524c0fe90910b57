#pragma once

#include <QString>
#include <QStringList>

namespace virel {

// Where the app folder came from, in the order it is looked for.
enum class AppFolderSource {
    // --folder DIR on the command line.
    Option,
    // The environment variable VIREL_FOLDER.
    Environment,
    // The executable's own folder holds the template, the settings or the database: a
    // build tree or a copied folder, which keeps everything beside the program.
    Portable,
    // An installed program: the user's own data folder.
    UserData,
};

// What the choice looks at, gathered once at start so that the rule itself is a plain
// function of its inputs.
struct AppFolderInputs {
    QString option;
    QString environment;
    QString executableDir;
    // $XDG_DATA_HOME and $HOME as they are; an empty or relative data home means
    // ~/.local/share, as the XDG rules say.
    QString dataHome;
    QString home;
};

struct AppFolderChoice {
    QString path;
    AppFolderSource source = AppFolderSource::UserData;
};

AppFolderChoice chooseAppFolder(const AppFolderInputs& inputs);
// The inputs of this process: its environment and its executable's folder.
AppFolderInputs currentAppFolderInputs(const QString& option);

// Where an installed program keeps the templates a new app folder is made from:
// share/virel-traffic beside the prefix's bin folder.
QString installedTemplatesDir(const QString& executableDir);

// Makes the folder if it is missing and copies into it each template it does not hold
// yet (the empty database, the tips, the first settings file); what the folder already
// holds is never replaced. Returns the problem in words for the user, empty when the
// folder is ready; a missing template is no problem, the program makes do without it.
QString prepareAppFolder(const QString& folder, const QString& templatesDir);

// One line for --help and the window: the folder and why it is the one.
QString describeAppFolder(const AppFolderChoice& choice);

} // namespace virel
