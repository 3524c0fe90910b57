#pragma once

#include "naming/NamingFailure.h"

#include <QString>

namespace virel {

struct NamesOutcome;

// The texts of address naming that the address-name window, the main window's title
// and the command line show: each stands here once.

// A failure as the runs report it, the cause after a colon.
QString namingFailureText(const NamingFailure& failure);

// The address-name window's message boxes after a run that stopped short.
QString discoveryFailedMessage(const NamingFailure& failure);
QString replacementFailedMessage(const NamingFailure& failure);
QString repeatSearchFailedMessage(const NamingFailure& failure);

// Progress titles: discovery's first one and one per answer (the name found, or the
// no-entry mark, with the address's place in its pass), the replacement's and the mask
// search's counts.
QString discoveryStartingText();
QString discoveryProgressText(const QString& name, qsizetype index, qsizetype lastIndex);
QString replacementProgressText(qsizetype done, qsizetype lastIndex);
QString repeatSearchProgressText(qsizetype done, qsizetype total);

// The command line's lines of a discovery and replacement run: the counts, and what
// stopped it, if anything did (empty when nothing did).
QString destinationPairsAddedText(int count);
QString sourcePairsAddedText(int count);
QString addressesReplacedText(int count);
QString namesCommandFailureText(const NamesOutcome& outcome);

// The unit a terminal's progress line counts in.
QString namesProgressUnit();

} // namespace virel
