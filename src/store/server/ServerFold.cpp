#include "store/server/ServerFold.h"

#include <QChar>
#include <QHash>
#include <QString>

namespace virel {
namespace {

// The character as folded, then every other character that folds to it.
std::u32string spellingsOf(char32_t c)
{
    // Every character that folds to another, by what it folds to; read once.
    static const QHash<char32_t, std::u32string> byFolding = [] {
        QHash<char32_t, std::u32string> map;
        for (char32_t each = 0; each <= QChar::LastValidCodePoint; ++each) {
            const char32_t folded = QChar::toCaseFolded(each);
            if (folded != each)
                map[folded].push_back(each);
        }
        return map;
    }();
    const char32_t folded = QChar::toCaseFolded(c);
    return std::u32string(1, folded) + byFolding.value(folded);
}

bool isWordCharacter(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')
        || c > 0x7F;
}

} // namespace

std::string foldedEqualityExpression(const QStringList& texts)
{
    std::u32string expression = U"^(?:";
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            expression += U'|';
        for (const char32_t c : texts[i].toStdU32String()) {
            const std::u32string spellings = spellingsOf(c);
            if (spellings.size() > 1) {
                // Letters only: nothing in the class needs quoting.
                expression += U'[' + spellings + U']';
            } else {
                // A backslash before any other ASCII character takes it literally; before
                // a letter or digit it would be an escape of its own.
                if (!isWordCharacter(c))
                    expression += U'\\';
                expression += c;
            }
        }
    }
    expression += U")$";
    return QString::fromStdU32String(expression).toStdString();
}

} // namespace virel
