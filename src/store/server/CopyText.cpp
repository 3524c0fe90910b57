/*
 * Escapes byte by byte, which leaves UTF-8 letters whole: none of their bytes equals a backslash,
 * tab, line feed or carriage return.
 */
#include "store/server/CopyText.h"

namespace virel {

void appendCopyText(QByteArray& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

} // namespace virel
