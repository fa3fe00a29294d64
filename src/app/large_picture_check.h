#pragma once

#include <QDialog>

class QProgressBar;

namespace lumetta {

// "Checking the large size pictures..": on the program's first run it walks once through the
// pictures after they were added or loaded, showing its progress. It changes no picture.
class LargePictureCheck : public QDialog
{
    Q_OBJECT

public:
    explicit LargePictureCheck(QWidget* parent = nullptr);

    // Shows the window, steps through `pictureCount` pictures and closes it again.
    void run(int pictureCount);

private:
    QProgressBar* m_progress = nullptr;
};

} // namespace lumetta
