#include "windows/seconds_edit.h"

#include <algorithm>

#include <QLineEdit>

namespace lumetta {

SecondsEdit::SecondsEdit(int minimumSeconds, int maximumSeconds, QWidget* parent)
    : QSpinBox(parent), m_minimumSeconds(minimumSeconds), m_maximumSeconds(maximumSeconds)
{
    setRange(minimumSeconds, maximumSeconds);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    m_reportedValue = value();
    // Typing reaches the editor's text first; a value set by the program changes the value
    // with the editor's signals blocked; leaving the edit may fix the text without changing
    // the value. Each path asks what is shown now.
    connect(lineEdit(), &QLineEdit::textChanged, this, &SecondsEdit::reportShownValue);
    connect(this, &QSpinBox::valueChanged, this, [this] {
        if (!m_settingValue)
            narrowRange();
        reportShownValue();
    });
    connect(this, &QAbstractSpinBox::editingFinished, this, &SecondsEdit::reportShownValue);
}

int SecondsEdit::shownValue() const
{
    bool isNumber = false;
    const int typed = cleanText().toInt(&isNumber);
    return isNumber ? typed : m_minimumSeconds;
}

void SecondsEdit::setShownValue(int seconds)
{
    m_settingValue = true;
    if (seconds < m_minimumSeconds || seconds > m_maximumSeconds) {
        m_programValue = seconds;
        setRange(std::min(seconds, m_minimumSeconds), std::max(seconds, m_maximumSeconds));
    }
    setValue(seconds);
    narrowRange();
    m_settingValue = false;
    reportShownValue();
}

QValidator::State SecondsEdit::validate(QString& input, int& /*position*/) const
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return QValidator::Intermediate;
    bool isNumber = false;
    const int typed = text.toInt(&isNumber);
    if (!isNumber || typed < 0)
        return QValidator::Invalid;
    if ((typed >= m_minimumSeconds && typed <= m_maximumSeconds) || typed == m_programValue)
        return QValidator::Acceptable;
    // Too large can only grow; too small may still become a number in range.
    return typed > m_maximumSeconds ? QValidator::Invalid : QValidator::Intermediate;
}

void SecondsEdit::fixup(QString& input) const
{
    bool isNumber = false;
    const int typed = input.trimmed().toInt(&isNumber);
    const int fixed =
        isNumber ? std::clamp(typed, m_minimumSeconds, m_maximumSeconds) : m_minimumSeconds;
    input = textFromValue(fixed);
}

void SecondsEdit::stepBy(int steps)
{
    // A step from a value outside the range goes into the range, never further out.
    const int target = std::clamp(value() + steps, m_minimumSeconds, m_maximumSeconds);
    if ((steps > 0 && target < value()) || (steps < 0 && target > value()))
        return;
    QSpinBox::stepBy(target - value());
}

void SecondsEdit::narrowRange()
{
    if (value() < m_minimumSeconds || value() > m_maximumSeconds)
        return;
    m_programValue.reset();
    setRange(m_minimumSeconds, m_maximumSeconds);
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
