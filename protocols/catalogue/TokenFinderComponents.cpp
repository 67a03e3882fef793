// TokenFinder::CompleteComponents.
#include <algorithm>
#include <map>

#include "catalogue/TokenFinder.h"
#include "catalogue/detail/FinderIndex.h"

namespace Halvik::Dorrant::IP {

// Groups the designators of one kind by their text up to the first dot at or after the end of
// prefix, and returns the groups in byte order, cut off at limit.
TokenFinder::Components TokenFinder::CompleteComponents(std::optional<std::string_view> prefix,
                                                        std::size_t limit, Kind kind) const {
    Components out;
    if (!prefix) return out;
    const auto& index = Index();
    std::map<std::string, Component> byText;
    for (const std::uint32_t position : index.EntriesOf(kind)) {
        const std::string_view designator = index.DesignatorAt(position);
        if (!designator.starts_with(*prefix)) continue;
        // Dots inside prefix never cut: "tcp.flags.syn" gives "tcp" for prefix "tcp", but
        // "tcp.flags" for "tcp.". Without a later dot, substr takes the whole designator.
        const std::size_t dot = designator.find('.', prefix->size());
        const std::string_view text = designator.substr(0, dot);
        Component& component = byText[std::string(text)];
        component.text = std::string(text);
        if (dot == std::string_view::npos)
            component.designator = true;
        else
            ++component.below;
    }
    // below counts every designator under text + ".", not only those reached from prefix: the
    // same set, since each starts with prefix too.
    out.total = byText.size();
    for (auto& [text, component] : byText) {
        // Tested before the push, so a limit of 0 returns no components, while total still counts
        // them all.
        if (out.components.size() == limit) break;
        out.components.push_back(std::move(component));
    }
    return out;
}

}  // namespace Halvik::Dorrant::IP
