#pragma once

#include <QString>

#include <stdexcept>

namespace virel::test {

// A step of the crash harness that could not be done at all (a file it could not
// write, an import that would not start): not a finding about the import, so it
// ends the test or the campaign.
[[noreturn]] inline void harnessFailure(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

} // namespace virel::test
