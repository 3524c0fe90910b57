/*
 * Checks where the program keeps its files and how that folder is first filled. The choice test is
 * driven by rows: each row names paths relative to a scratch root, choice() lays out the folders
 * and turns the paths into absolute ones, and chooseAppFolder must answer with the expected path
 * and the reason for it. The other tests cover the template folder of an installed program and
 * prepareAppFolder, which reports a problem as text and success as an empty string. A test that
 * touches the disk makes its own temporary folder, so no test depends on another.
 */
#include "core/AppFolderChoice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace virel;

namespace {

// The folder must exist already, since opening for writing makes the file but not its parents. An
// older file is replaced whole. A failed check here returns only from this helper: the test is
// marked failed, but its caller runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives a marker text, so a comparison fails with a readable value
// and a missing file is not taken for an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestAppFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choice_data()
    {
        // The executable's folder is "bin" (installed, holding only the program) or
        // "build/app" (holding the template); paths are relative to a scratch root.
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("executableDir");
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("source");

        // An empty text means that the input is not given; choice() passes it on empty instead of
        // resolving it against the root.
        const auto row = [](const char* name, const char* option, const char* environment,
                             const char* executableDir, const char* dataHome, const char* expected,
                             AppFolderSource source) {
            QTest::newRow(name) << QString::fromUtf8(option) << QString::fromUtf8(environment)
                                << QString::fromUtf8(executableDir) << QString::fromUtf8(dataHome)
                                << QString::fromUtf8(expected) << int(source);
        };
        using enum AppFolderSource;
        // All inputs are present and build/app holds a template, so only the order of precedence
        // can decide this row.
        row("option wins over everything", "opt", "env", "build/app", "data", "opt", Option);
        row("variable wins over the portable folder", "", "env", "build/app", "data", "env",
            Environment);
        row("portable folder holding the template", "", "", "build/app", "data", "build/app",
            Portable);
        // Here choice() puts vl.ini in the folder and no template, so the settings file alone has
        // to mark a folder as portable.
        row("copied folder holding only its settings", "", "", "copied", "data", "copied",
            Portable);
        row("copied folder holding only its database", "", "", "database", "data", "database",
            Portable);
        // The bin folder exists but is empty, so it does not count as portable. The program's own
        // subfolder is added to the data home: data becomes data/virel-traffic.
        row("installed, no folder given: the data home", "", "", "bin", "data",
            "data/virel-traffic", UserData);
        row("installed, no data home: under HOME", "", "", "bin", "",
            "home/.local/share/virel-traffic", UserData);
        // The XDG rules ignore a relative data home.
        row("installed, relative data home ignored", "", "", "bin", "relative",
            "home/.local/share/virel-traffic", UserData);
    }

    void choice()
    {
        QFETCH(QString, option);
        QFETCH(QString, environment);
        QFETCH(QString, executableDir);
        QFETCH(QString, dataHome);
        QFETCH(QString, expected);
        QFETCH(int, source);

        QTemporaryDir root;
        const QDir dir(root.path());
        // The folders opt, env and data are left out on purpose of this list: a path that is given
        // must be chosen even when nothing exists there yet.
        for (const char* sub : { "bin", "build/app", "copied", "database", "home" })
            QVERIFY(dir.mkpath(QString::fromLatin1(sub)));
        writeFile(dir.filePath(QStringLiteral("build/app/empty.mdb")), "template");
        writeFile(dir.filePath(QStringLiteral("copied/vl.ini")), "resume\r\n");
        writeFile(dir.filePath(QStringLiteral("database/base.mdb")), "records");
        // An empty path has to stay empty, because QDir::filePath would turn it into the scratch
        // root and an input not given would look like a given one.
        const auto under
            = [&dir](const QString& path) { return path.isEmpty() ? path : dir.filePath(path); };
        // The order of the values matters: option, variable, executable's folder, data home, home.
        // The text "relative" skips the resolving step, as it would otherwise arrive as an
        // absolute path and its row would test nothing.
        AppFolderInputs inputs { under(option), under(environment), under(executableDir),
            dataHome == QLatin1String("relative") ? dataHome : under(dataHome),
            dir.filePath(QStringLiteral("home")) };

        const AppFolderChoice chosen = chooseAppFolder(inputs);
        QCOMPARE(chosen.path, QDir::cleanPath(dir.filePath(expected)));
        QCOMPARE(int(chosen.source), source);
        // Whatever the source, the description must name the folder, so the user can tell where
        // the files are.
        QVERIFY(describeAppFolder(chosen).contains(chosen.path));
    }

    void installedTemplatesAreBesideBin()
    {
        QCOMPARE(installedTemplatesDir(QStringLiteral("/opt/virel/bin")),
            QStringLiteral("/opt/virel/share/virel-traffic"));
    }

    // A new folder gets every template; one in use keeps its own files whatever the
    // templates hold, and a template that is not installed is no failure.
    void preparingCopiesOnlyWhatIsMissing()
    {
        QTemporaryDir root;
        const QDir dir(root.path());
        QVERIFY(dir.mkpath(QStringLiteral("templates")));
        writeFile(dir.filePath(QStringLiteral("templates/empty.mdb")), "template");
        writeFile(dir.filePath(QStringLiteral("templates/tip.txt")), "tip\r\n");
        // QFile::copy carries permissions over to the copy, so a plain copy of this template would
        // leave the user with a file that cannot be changed.
        QFile::setPermissions(dir.filePath(QStringLiteral("templates/tip.txt")), QFile::ReadOwner);

        // Neither data nor the folder inside it exists yet, so both levels have to be made by the
        // call.
        const QString fresh = dir.filePath(QStringLiteral("data/virel-traffic"));
        QCOMPARE(prepareAppFolder(fresh, dir.filePath(QStringLiteral("templates"))), QString());
        QCOMPARE(readFile(fresh + QStringLiteral("/empty.mdb")), QByteArray("template"));
        QCOMPARE(readFile(fresh + QStringLiteral("/tip.txt")), QByteArray("tip\r\n"));
        // The templates folder has no vl.ini, and the call above still returned an empty problem
        // text.
        QVERIFY(!QFile::exists(fresh + QStringLiteral("/vl.ini")));
        // The user's copy of a read-only template can be rewritten.
        QVERIFY(QFileInfo(fresh + QStringLiteral("/tip.txt")).isWritable());

        // Changing the file and preparing again stands for the second start of the program: the
        // text must still be the user's afterwards, not the template's "tip".
        writeFile(fresh + QStringLiteral("/tip.txt"), "own tips\r\n");
        QCOMPARE(prepareAppFolder(fresh, dir.filePath(QStringLiteral("templates"))), QString());
        QCOMPARE(readFile(fresh + QStringLiteral("/tip.txt")), QByteArray("own tips\r\n"));
    }

    void folderThatCannotBeMadeIsSaidSo()
    {
        QTemporaryDir root;
        // A plain file in the place of a parent folder makes the creation fail for every user,
        // root included, which a folder without write permission would not.
        const QString plainFile = root.filePath(QStringLiteral("file"));
        writeFile(plainFile, "x");
        const QString problem = prepareAppFolder(plainFile + QStringLiteral("/sub"), root.path());
        QVERIFY2(problem.contains(QStringLiteral("нельзя создать")), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(TestAppFolder)
#include "tst_appfolder.moc"
