#pragma once

#include "TestFolder.h"
#include "core/MainSettings.h"

#include <QByteArrayList>

namespace virel::test {

// An app folder whose vl.ini names fw.log beside it (or `logPath`), which holds the given
// lines, and resumes after `resumeLine`: what the main window, its session and the
// command line start on.
struct LogAppFolder {
    TestFolder folder;
    MainSettings settings;

    LogAppFolder(
        const QByteArrayList& logLines, const QByteArray& resumeLine, const QString& logPath = {});

    void saveSettings() const;
    MainSettings savedSettings() const;
    // vl.ini's first line: the resume line as the next start reads it.
    QByteArray savedResumeLine() const;
    // The records in base.mdb.
    qint64 records() const;
};

// The empty template, empty.mdb, made from the schema in `folder`.
void makeEmptyTemplate(const TestFolder& folder);

} // namespace virel::test
