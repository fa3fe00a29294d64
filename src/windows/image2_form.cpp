#include "windows/image2_form.h"

namespace lumetta {

Image2Form::Image2Form(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image2Form"));
    setMinimumWidth(150);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

} // namespace lumetta
