#pragma once

#include "archive/ArchiveCheck.h"
#include "archive/ArchiveWork.h"

#include <QString>

namespace virel {

// The texts of "Архивация базы" that the archive panel and --archive show: each stands
// here once.

// What the check found, as it follows "новая база не прошла проверку: ".
QString archiveDisagreementText(const ArchiveDisagreement& disagreement);
// What a check that held counted, for the Log list.
QString archiveCheckFiguresText(const ArchiveCheckFigures& figures);
// Why a run left base.mdb as it was: the step, its file or day, and the cause.
QString archiveFailureText(const ArchiveFailure& failure);
// The same of an outcome; empty when nothing failed.
QString archiveFailureText(const ArchiveOutcome& outcome);
// One entry of the Log list.
QString archiveEntryText(const ArchiveEntry& entry);

// A progress title: the days summarised so far of the period's, ending in "N из M" for
// a terminal's progress line, and the unit it counts in.
QString daysDoneText(int done, int total);
QString daysUnit();

// How a run ended: the panel's message boxes and the command line's lines.
QString archiveDoneText();
QString archiveFailedMessage(const ArchiveFailure& failure);
// `onServer`: the store is a server's, whose tables stayed as they were.
QString archiveCommandFailureText(const ArchiveFailure& failure, bool onServer = false);
// After a run on a server store: where the old records are kept, and how to drop them.
QString archiveServerDoneText(const QString& backupSchema);

} // namespace virel
