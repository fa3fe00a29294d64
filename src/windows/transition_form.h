#pragma once

#include <QWidget>

namespace lumetta {

// The "Transition Effects" chooser. Its tree of effects comes later; for now it is the empty
// window that holds the dock's place.
class TransitionForm : public QWidget
{
    Q_OBJECT

public:
    explicit TransitionForm(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {180, 300}; }
};

} // namespace lumetta
