#include "windows/seconds_edit.h"

#include <algorithm>

#include <QLineEdit>

namespace lumetta {

SecondsEdit::SecondsEdit(int minimumSeconds, int maximumSeconds, QWidget* parent) : QSpinBox(parent)
{
    setRange(minimumSeconds, maximumSeconds);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    m_reportedValue = value();
    // Typing reaches the editor's text first; a value set by the program changes the value
    // with the editor's signals blocked; leaving the edit may fix the text without changing
    // the value. Each path asks what is shown now.
    connect(lineEdit(), &QLineEdit::textChanged, this, &SecondsEdit::reportShownValue);
    connect(this, &QSpinBox::valueChanged, this, &SecondsEdit::reportShownValue);
    connect(this, &QAbstractSpinBox::editingFinished, this, &SecondsEdit::reportShownValue);
}

int SecondsEdit::shownValue() const
{
    bool isNumber = false;
    const int typed = cleanText().toInt(&isNumber);
    return isNumber ? typed : minimum();
}

void SecondsEdit::setShownValue(int seconds)
{
    setValue(seconds);
    reportShownValue();
}

void SecondsEdit::fixup(QString& input) const
{
    bool isNumber = false;
    const int typed = input.trimmed().toInt(&isNumber);
    const int fixed = isNumber ? std::clamp(typed, minimum(), maximum()) : minimum();
    input = textFromValue(fixed);
}

void SecondsEdit::reportShownValue()
{
    const int shown = shownValue();
    if (shown == m_reportedValue)
        return;
    m_reportedValue = shown;
    emit shownValueChanged(shown);
}

} // namespace lumetta
