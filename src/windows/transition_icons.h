#pragma once

#include <QImage>
#include <QList>

namespace lumetta {

// The 16 x 16 icons of the transition styles: icon i for style i (0 to 150) shows a frame of
// that effect half-way between two contrasting pictures; icon 151 is the group (folder) icon,
// 152 "Random" and 153 "Serial". The chooser's tree and the thumbnails draw from this one list.
class TransitionIcons
{
public:
    static constexpr int kIconSize = 16;
    static constexpr int kGroupIcon = 151;
    static constexpr int kRandomIcon = 152;
    static constexpr int kSerialIcon = 153;
    static constexpr int kIconCount = 154;

    // Draws every icon. The effects that draw from the program-wide random generator leave its
    // seed as they found it.
    TransitionIcons();

    int count() const { return static_cast<int>(m_icons.size()); }
    // Icon `index`; an index outside 0..153 gives the icon of style 0.
    const QImage& icon(int index) const;

private:
    QList<QImage> m_icons;
};

} // namespace lumetta
