#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace virel {

// Puts known host names in place of addresses. The pairs are taken in the order of
// their names; an address is replaced by the name of the first pair that carries it,
// and that name in turn by a later pair that carries the name as its address, and so
// on. Every address's final name is worked out once, so each record costs one lookup.
class NameSubstitution {
public:
    using Pair = std::pair<std::string, std::string>; // address, name (UTF-8)

    NameSubstitution() = default;
    explicit NameSubstitution(const std::vector<Pair>& pairs);

    // The name that replaces `address`, or nullptr when the address stays as it is.
    const std::string* nameFor(std::string_view address) const
    {
        const auto found = m_names.find(address);
        return found == m_names.end() ? nullptr : &found->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const
        {
            return std::hash<std::string_view> {}(text);
        }
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> m_names;
};

} // namespace virel
