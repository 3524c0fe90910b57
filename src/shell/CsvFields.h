#pragma once

#include <QStringList>
#include <QStringView>

#include <optional>

namespace virel {

// The fields of one line written as CSV writes them: separated by commas, a field that
// holds a comma or a quote enclosed in double quotes, a quote inside one doubled
// ("a,b",c gives a,b and c). Blanks around a field are dropped, those inside quotes
// kept. Nothing when a quote is left open or text follows a closing quote.
std::optional<QStringList> readCsvFields(QStringView line);

} // namespace virel
