#pragma once

#include "naming/ReverseResolver.h"

namespace virel {

// The platform's resolver: a reverse lookup that insists on a name, so an address
// without a reverse entry is told apart from one that has a name.
class SystemResolver : public ReverseResolver {
public:
    std::optional<QByteArray> officialName(std::uint32_t address) override;
};

// The one system resolver of the process; it keeps no state.
ReverseResolver& systemResolver();

} // namespace virel
