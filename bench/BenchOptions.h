#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

// What every benchmark's command line and failure handling share.
namespace virel::bench {

// The options of a benchmark, each `--name value`: every option names the variable it
// sets and, for numbers, the least value it takes (a smaller one is raised to it). An
// option the benchmark does not know, or one without its value, prints the usage line
// and ends the program with status 2.
class BenchOptions {
public:
    explicit BenchOptions(std::string usage);

    BenchOptions& add(const char* name, int& value, int least = INT32_MIN);
    BenchOptions& add(const char* name, long long& value, long long least = INT64_MIN);
    BenchOptions& add(const char* name, std::uint64_t& value);
    BenchOptions& add(const char* name, QString& value);
    BenchOptions& add(const char* name, std::string& value);

    void parse(int argc, char* argv[]) const;

private:
    enum class Kind { Int, LongLong, Unsigned, Text, StdText };
    struct Option {
        std::string name;
        Kind kind;
        void* value;
        long long least;
    };
    [[noreturn]] void usageFailure(const char* option) const;

    std::string m_usage;
    std::vector<Option> m_options;
};

// Ends the benchmark with status 1 after saying what failed and, given a connection,
// SQLite's own message.
[[noreturn]] void die(const char* what, sqlite3* db = nullptr);
// Ends the benchmark (see die) unless a sqlite3 call returned OK, DONE or ROW.
void check(int code, sqlite3* db, const char* what);

// The test server a benchmark fills schemas of its own on (ScratchServer): `server`, from
// --server or VIREL_TEST_POSTGRES; ends the benchmark (see die) when there is none.
void useTestServer(const QString& server);

// The template of a scratch folder of the benchmark's own under `folder`, or under the
// system's temporary folder when it is empty.
QString scratchTemplate(const QString& folder, const QString& name = QStringLiteral("virel-bench"));

} // namespace virel::bench
