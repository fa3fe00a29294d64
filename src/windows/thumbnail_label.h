#pragma once

#include <QString>

namespace lumetta {

// The text under a thumbnail: "[T-D]", two spaces and the caption text, cut to 18 characters;
// without a caption "[T-D]" and spaces, cut to 25 characters. T and D are the transition and
// interval seconds.
QString thumbnailLowerLabel(int transitionSeconds, int intervalSeconds, const QString& captionText);

// The caption text of a caption record; "" when the record has none or cannot be read.
QString captionTextOf(const QString& captionRecord);

} // namespace lumetta
