#include "naming/NamesRun.h"

#include "naming/AddressReplacement.h"

#include <QEventLoop>

namespace virel {

NamesOutcome discoverAndReplaceNames(Database& database, ReverseResolver& resolver)
{
    NamesOutcome outcome;
    QEventLoop loop;

    NameDiscovery discovery(database, resolver);
    QObject::connect(
        &discovery, &NameDiscovery::finished, &loop, [&](const DiscoveryResult& result) {
            outcome.discovery = result;
            loop.quit();
        });
    discovery.start();
    loop.exec();
    if (outcome.discovery.failure) {
        outcome.failure = QStringLiteral("поиск имен для IP завершен с ошибкой, замена адресов "
                                         "на имена не выполнялась: %1")
                              .arg(*outcome.discovery.failure);
        return outcome;
    }

    AddressReplacement replacement(database);
    QObject::connect(&replacement, &AddressReplacement::finished, &loop, [&](int replaced) {
        outcome.pairsReplaced = replaced;
        loop.quit();
    });
    QObject::connect(
        &replacement, &AddressReplacement::failed, &loop, [&](const QString& reason, int replaced) {
            outcome.pairsReplaced = replaced;
            outcome.failure = QStringLiteral("замена адресов на имена прервана: %1").arg(reason);
            loop.quit();
        });
    replacement.start();
    loop.exec();
    return outcome;
}

} // namespace virel
