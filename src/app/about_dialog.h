#pragma once

#include <QDialog>

namespace lumetta {

// "About": the program's picture, its name and version, and "&Ok".
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

} // namespace lumetta
