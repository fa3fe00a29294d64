#pragma once

#include <QSpinBox>

namespace lumetta {

// A spin edit of whole seconds that reports every value it shows, also while the user types:
// a number outside the range (0 in an edit that starts at 1) counts as typed, and text that is
// no number counts as the minimum. When the edit loses the focus, a number outside the range is
// brought to the nearest bound, which is reported again.
class SecondsEdit : public QSpinBox
{
    Q_OBJECT

public:
    SecondsEdit(int minimumSeconds, int maximumSeconds, QWidget* parent = nullptr);

    // The value the edit shows now, typed or set.
    int shownValue() const;

    // Sets the value (brought into the range) and reports it if the shown value changed.
    void setShownValue(int seconds);

    // The editor the user types into (for tests that type).
    QLineEdit* editor() const { return lineEdit(); }

signals:
    void shownValueChanged(int seconds);

protected:
    void fixup(QString& input) const override;

private:
    void reportShownValue();

    int m_reportedValue = 0;
};

} // namespace lumetta
