#pragma once

#include <QWidget>

namespace lumetta {

// The "Picture" window that shows the selected picture and edits its times. Its contents come
// later; for now it is the empty window that holds the dock's place.
class Image2Form : public QWidget
{
    Q_OBJECT

public:
    explicit Image2Form(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {240, 300}; }
};

} // namespace lumetta
