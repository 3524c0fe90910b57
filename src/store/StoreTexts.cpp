#include "store/StoreTexts.h"

#include "core/MessageQuote.h"

namespace virel {

QString databaseNotOpenedText(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удалось открыть базу данных %1:\n%2")
        .arg(quoteForMessage(path), reason);
}

} // namespace virel
