#pragma once

#include <span>
#include <string_view>

namespace lumetta::transitions {

// Icon indexes of the catalogue's own nodes; every other node's icon index is the style it
// assigns (0 to 150).
inline constexpr int kGroupNode = 151;
inline constexpr int kRandomNode = 152;
inline constexpr int kSerialNode = 153;
// The highest style the catalogue offers; a series wraps from it to 0.
inline constexpr int kLastOfferedStyle = 150;
// A node whose selected icon is missing from the icon list: it shows none when selected.
inline constexpr int kNoSelectedIcon = -1;

// One node of the chooser's tree, in tree order. `depth` 0 is the root, 1 its children, 2 the
// children of a group. The icon index is the node's meaning: a style, a group, Random or Serial.
struct CatalogueNode
{
    int depth = 0;
    std::string_view label;
    int iconIndex = 0;
    // The icon shown while the node is selected; almost always the node's own.
    int selectedIconIndex = 0;
};

// The tree of named effects the user chooses from, root first, in the order shown. Labels are
// the user's (not the engine's style names); a few styles appear twice, a few not at all.
std::span<const CatalogueNode> transitionCatalogue();

} // namespace lumetta::transitions
