/*
 * Answers open and save dialogs from one shared queue and records each dialog, message and printed
 * sheet in public fields that a test reads afterwards.
 */
#include "ScriptedPlatform.h"

#include <QtGlobal>

#include <utility>

namespace virel::test {

namespace {
// A window that keeps asking after the script has run out would loop for ever.
constexpr int kMaxUnscriptedDialogs = 50;
} // namespace

void ScriptedPlatform::showMessage(const QString& text)
{
    messages << text;
}

QString ScriptedPlatform::openFileName(const QString& title, const FileFilter& filter)
{
    return nextAnswer(title, filter);
}

QString ScriptedPlatform::saveFileName(const QString& title, const FileFilter& filter)
{
    return nextAnswer(title, filter);
}

QString ScriptedPlatform::printSheets(const QList<QImage>& sheets)
{
    // The refusal is used up by the printing it answers, so the next one succeeds; refused sheets
    // are not recorded.
    if (!printFailure.isEmpty())
        return std::exchange(printFailure, QString());
    printedSheets << sheets;
    return {};
}

QString ScriptedPlatform::nextAnswer(const QString& title, const FileFilter& filter)
{
    fileDialogs << FileDialog { title, filter };
    if (fileAnswers.isEmpty()) {
        // The count is not reset: 50 unanswered dialogs read as cancelled, the 51st aborts the
        // run.
        if (++m_unscripted > kMaxUnscriptedDialogs)
            qFatal("a file dialog was shown %d times with no scripted answer", m_unscripted);
        return {};
    }
    return fileAnswers.dequeue();
}

} // namespace virel::test
