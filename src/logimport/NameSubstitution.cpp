#include "logimport/NameSubstitution.h"

#include <algorithm>

namespace virel {

NameSubstitution::NameSubstitution(const std::vector<Pair>& pairs)
{
    // Where each address occurs among the pairs, in pair order.
    std::unordered_map<std::string_view, std::vector<std::size_t>> positions;
    for (std::size_t i = 0; i < pairs.size(); ++i)
        positions[pairs[i].first].push_back(i);

    for (const auto& [address, places] : positions) {
        // Follow the chain forward through the pairs: each replacement is looked up
        // again only among the pairs after the one that made it.
        std::string_view current = address;
        std::size_t from = 0;
        for (;;) {
            const auto found = positions.find(current);
            if (found == positions.end())
                break;
            const auto& at = found->second;
            const auto next = std::lower_bound(at.begin(), at.end(), from);
            if (next == at.end())
                break;
            current = pairs[*next].second;
            from = *next + 1;
        }
        if (current != address)
            m_names.emplace(std::string(address), std::string(current));
    }
}

} // namespace virel
