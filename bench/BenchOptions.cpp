/*
 * Fills a benchmark's variables from its command line and gives it one way to stop on an error.
 * Each add() keeps the address of the caller's variable as an untyped pointer beside a Kind tag,
 * and parse() casts it back by that tag, so the variables must still exist when parse() runs. A
 * variable whose option is absent is left alone, so its initial value is the default. Failures
 * print to stderr and leave through std::exit, with status 2 for the command line and 1 for the
 * rest.
 */
#include "BenchOptions.h"

#include <QDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace virel::bench {

BenchOptions::BenchOptions(std::string usage)
    : m_usage(std::move(usage))
{
}

BenchOptions& BenchOptions::add(const char* name, int& value, int least)
{
    m_options.push_back({ name, Kind::Int, &value, least });
    return *this;
}

BenchOptions& BenchOptions::add(const char* name, long long& value, long long least)
{
    m_options.push_back({ name, Kind::LongLong, &value, least });
    return *this;
}

BenchOptions& BenchOptions::add(const char* name, std::uint64_t& value)
{
    m_options.push_back({ name, Kind::Unsigned, &value, 0 });
    return *this;
}

BenchOptions& BenchOptions::add(const char* name, QString& value)
{
    m_options.push_back({ name, Kind::Text, &value, 0 });
    return *this;
}

BenchOptions& BenchOptions::add(const char* name, std::string& value)
{
    m_options.push_back({ name, Kind::StdText, &value, 0 });
    return *this;
}

void BenchOptions::parse(int argc, char* argv[]) const
{
    // Names sit at odd positions and values after them: for `--days 30 --repeat 2`, i is 1 and
    // then 3. A repeated option overwrites its earlier value.
    for (int i = 1; i < argc; i += 2) {
        const auto option = std::find_if(m_options.begin(), m_options.end(),
            [&](const Option& known) { return known.name == argv[i]; });
        if (option == m_options.end() || i + 1 >= argc)
            usageFailure(argv[i]);
        const char* text = argv[i + 1];
        switch (option->kind) {
        // atoll gives 0 for text that is not a number, and the least value is applied after that:
        // with a least of 2, both "abc" and "1" store 2.
        case Kind::Int:
            *static_cast<int*>(option->value) = int(std::max(option->least, std::atoll(text)));
            break;
        case Kind::LongLong:
            *static_cast<long long*>(option->value) = std::max(option->least, std::atoll(text));
            break;
        case Kind::Unsigned:
            *static_cast<std::uint64_t*>(option->value) = std::strtoull(text, nullptr, 10);
            break;
        case Kind::Text:
            *static_cast<QString*>(option->value) = QString::fromLocal8Bit(text);
            break;
        case Kind::StdText:
            *static_cast<std::string*>(option->value) = text;
            break;
        }
    }
}

void BenchOptions::usageFailure(const char* option) const
{
    std::fprintf(
        stderr, "unknown option or missing value: %s\nusage: %s\n", option, m_usage.c_str());
    std::exit(2);
}

void die(const char* what, sqlite3* db)
{
    // SQLite's message belongs to the connection's latest failed call, so no other call on db may
    // come between the failure and this.
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    std::exit(1);
}

void useTestServer(const QString& server)
{
    if (server.isEmpty())
        die("no server: give --server or set VIREL_TEST_POSTGRES "
            "(eval \"$(scripts/test-postgres.sh start)\")");
    // The scratch schemas are made on the server the test support names.
    qputenv("VIREL_TEST_POSTGRES", server.toUtf8());
}

void check(int code, sqlite3* db, const char* what)
{
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW)
        die(what, db);
}

QString scratchTemplate(const QString& folder, const QString& name)
{
    // QTemporaryDir replaces the trailing XXXXXX with characters that make the name unique, so
    // they must stay last.
    return (folder.isEmpty() ? QDir::tempPath() : folder) + u'/' + name + QStringLiteral("-XXXXXX");
}

} // namespace virel::bench
