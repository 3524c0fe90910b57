#pragma once

#include "core/Platform.h"
#include "logimport/LogArchive.h"
#include "store/StoreTexts.h"

#include <QString>

namespace virel {

struct ImportResult;

// The texts of reading the log and of archiving it ("Read LOG", "Архивация Log-файла",
// --import) that the main window and the command line show: each stands here once.

// "Добавлено записей N": lines read while the import runs, records appended at its end.
QString recordsAddedText(qint64 count);
// The unit a terminal's progress line counts the lines read in.
QString linesReadUnit();
// The lines of an import that made no record, in words, or empty when every line did:
// told after the import so that a log in an unknown form never looks empty.
QString skippedLinesText(const ImportResult& result);
// The title after an import: the records added, and the lines skipped if any were.
QString importSummaryText(const ImportResult& result);

// The first title of an import.
QString resumeSearchText();
// The import failed and was rolled back whole, for `reason`.
QString importFailedText(const QString& reason);
// What the user reads when another program holds base.mdb past the wait, or, `onServer`,
// another desktop's writer holds the server store's writer lock past it.
QString databaseBusyText(bool onServer = false);
// The line the last import stopped at is no longer in the log: all of it was read.
QString resumeLineMissingText();

// vl.ini could not be rewritten with the resume line, for `reason`: before an import
// (nothing was added), and after one whose records are committed.
QString settingsNotSavedText(const QString& reason);
QString settingsNotSavedAfterImportText(const QString& reason);

// The dialogs before an archiving: the file dialog's title and filter, and the two
// messages that ask for the syslog server to be stopped and announce the import.
QString archiveFileDialogTitle();
FileFilter archiveFileFilter();
QString stopSyslogServerText();
QString importComingText();

// How an archiving ended after its import: the log's last line still being written,
// moving the log failing for `reason`, or what archiveLogFile() answered.
QString lastLineUnfinishedText();
QString logArchiveFailedText(const QString& reason);
QString logArchiveOutcomeText(LogArchiveOutcome outcome);

} // namespace virel
