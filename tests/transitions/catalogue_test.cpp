/*
 * Checks the transition tree the user picks styles from. indexCatalogue walks the flat node list
 * in order, so each depth-1 node sets the group name used by the nodes after it. Group nodes are
 * left out of the paths, and each style node is filed under its style number as "group/label", or
 * as its bare label at depth 1. The tests then check which styles are offered and how often, the
 * tree's size and root, its group names, how labels are spelled and which nodes change their icon
 * while selected.
 */
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "transitions/effects.h"
#include "transitions/transition_catalogue.h"

namespace lumetta::transitions {
namespace {

// "Group/label" paths of the style nodes, and how often each style is offered.
struct CatalogueIndex
{
    std::map<int, std::vector<std::string>> pathsByStyle;
    std::vector<std::string> groups;
};

CatalogueIndex indexCatalogue()
{
    CatalogueIndex index;
    std::string group;
    for (const CatalogueNode& node : transitionCatalogue()) {
        // Set before the group check, so a depth-1 style node also becomes the prefix for any
        // deeper nodes after it.
        if (node.depth == 1)
            group = std::string(node.label);
        if (node.iconIndex == kGroupNode) {
            if (node.depth == 1)
                index.groups.push_back(group);
            continue;
        }
        const std::string path =
            node.depth == 1 ? std::string(node.label) : group + "/" + std::string(node.label);
        // A style offered by several nodes collects every path in tree order, which is why the
        // expected vectors below are ordered.
        index.pathsByStyle[node.iconIndex].push_back(path);
    }
    return index;
}

TEST(TransitionCatalogue, OffersEveryStyleUpTo150ButThreeAndThreeOfThemTwice)
{
    const CatalogueIndex index = indexCatalogue();
    for (int style = 0; style <= kLastOfferedStyle; ++style) {
        const auto found = index.pathsByStyle.find(style);
        // Styles 9, 21 and 27 must not be offered at all.
        if (style == 9 || style == 21 || style == 27) {
            EXPECT_EQ(found, index.pathsByStyle.end()) << style;
            continue;
        }
        ASSERT_NE(found, index.pathsByStyle.end()) << style;
        // Styles 16, 17 and 44 each appear under two groups, and all the others exactly once.
        const std::size_t expected = style == 16 || style == 17 || style == 44 ? 2 : 1;
        EXPECT_EQ(found->second.size(), expected) << style;
    }
    EXPECT_EQ(index.pathsByStyle.at(17),
              (std::vector<std::string>{"Build in up/from left", "Expand out/from left"}));
    EXPECT_EQ(index.pathsByStyle.at(44),
              (std::vector<std::string>{"Reveal/from bottom left", "Slide in/from bottom right"}));
    EXPECT_EQ(index.pathsByStyle.at(kRandomNode), (std::vector<std::string>{"Random"}));
    EXPECT_EQ(index.pathsByStyle.at(kSerialNode), (std::vector<std::string>{"Serial"}));
    // No node offers style 154 or a number the style table does not have.
    EXPECT_EQ(index.pathsByStyle.rbegin()->first, kSerialNode);
    // Style numbers between kLastOfferedStyle and kSerialNode must not be offered either.
    EXPECT_EQ(index.pathsByStyle.count(151), 0u);
    EXPECT_EQ(index.pathsByStyle.count(154), 0u);
}

TEST(TransitionCatalogue, TreeOrderAndTheLabelsAsTheUserSeesThem)
{
    const auto catalogue = transitionCatalogue();
    // The root counts as one of the 178 nodes.
    ASSERT_EQ(catalogue.size(), 178u);
    EXPECT_EQ(catalogue[0].label, "Effects");
    EXPECT_EQ(catalogue[0].depth, 0);
    for (std::size_t i = 1; i < catalogue.size(); ++i)
        EXPECT_GE(catalogue[i].depth, 1) << i; // one root

    const CatalogueIndex index = indexCatalogue();
    // Only depth-1 group nodes are counted.
    EXPECT_EQ(index.groups.size(), 24u);
    EXPECT_EQ(index.groups.front(), "Appear and contract");
    EXPECT_EQ(index.groups.back(), "Unroll");
    // Spelled as shown, not as the engine names the styles.
    EXPECT_EQ(index.pathsByStyle.at(144), (std::vector<std::string>{"Sweep/Clock Unti-Wize"}));
    EXPECT_EQ(index.pathsByStyle.at(145),
              (std::vector<std::string>{"Rectangles/Appear from left and dispear to  right"}));
    EXPECT_EQ(index.pathsByStyle.at(93),
              (std::vector<std::string>{"Crisscross reveal/bouncefrom bottom right"}));
    EXPECT_EQ(index.pathsByStyle.at(117), (std::vector<std::string>{"Triangular shred to right"}));
    EXPECT_NE(styleName(17), "Expand out from left");

    // Two nodes look different while selected: the first "left right bottom" and "Push".
    std::vector<std::string_view> differing;
    for (const CatalogueNode& node : catalogue) {
        if (node.selectedIconIndex != node.iconIndex)
            differing.push_back(node.label);
    }
    EXPECT_EQ(differing, (std::vector<std::string_view>{"left right bottom", "Push"}));
}

} // namespace
} // namespace lumetta::transitions
