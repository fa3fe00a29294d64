#pragma once

#include <optional>

#include <QSpinBox>

namespace lumetta {

// A spin edit of whole seconds that reports every value it shows, also while the user types:
// a number below the range (0 in an edit that starts at 1) counts as typed, and text that is no
// number counts as the minimum. When the edit loses the focus, a number outside the range is
// brought to the nearest bound, which is reported again.
//
// The program may show a value outside the range (a picture read from a file with a 0-second
// transition): it is shown as it is and stays until the user enters another.
class SecondsEdit : public QSpinBox
{
    Q_OBJECT

public:
    SecondsEdit(int minimumSeconds, int maximumSeconds, QWidget* parent = nullptr);

    // The value the edit shows now, typed or set.
    int shownValue() const;

    // Shows `seconds` as it is and reports it if the shown value changed.
    void setShownValue(int seconds);

    // The editor the user types into (for tests that type).
    QLineEdit* editor() const { return lineEdit(); }

signals:
    void shownValueChanged(int seconds);

protected:
    QValidator::State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

private:
    void reportShownValue();
    // Back to the user's range once the value lies in it.
    void narrowRange();

    int m_minimumSeconds = 0;
    int m_maximumSeconds = 0;
    // A value outside the user's range that the program shows; the spin box's own range is
    // widened to hold it.
    std::optional<int> m_programValue;
    bool m_settingValue = false;
    int m_reportedValue = 0;
};

} // namespace lumetta
