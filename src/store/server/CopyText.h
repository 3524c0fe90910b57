#pragma once

#include <QByteArray>

#include <string_view>

namespace virel {

// One text value in the text form COPY ... FROM STDIN reads: the characters that would
// end the value or the row, and the escape character itself, escaped.
void appendCopyText(QByteArray& out, std::string_view text);

} // namespace virel
