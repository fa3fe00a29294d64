#include "windows/transition_form.h"

namespace lumetta {

TransitionForm::TransitionForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("transitionform"));
    setMinimumWidth(150);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

} // namespace lumetta
