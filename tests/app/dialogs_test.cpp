/*
 * Checks the colour depth warning and the About box through their named child widgets. Each test
 * reads titles, label texts and button texts, and clicks buttons.
 */
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/about_dialog.h"
#include "app/color_depth_dialog.h"
#include "app/gui_test_support.h"

namespace lumetta {
namespace {

TEST(ColorDepthDialog, NamesTheDepthAndOpensTheHelpPageWithoutClosing)
{
    testing::testApplication();
    QStringList opened;
    // The callback only records each address, so clicking the help button opens nothing and the
    // list shows exactly what would have been opened.
    ColorDepthDialog dialog(16, [&opened](const QString& address) { opened.append(address); });
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Color depth warning"));
    QStringList lines;
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5"})
        lines.append(dialog.findChild<QLabel*>(QString::fromLatin1(name))->text());
    // The depth passed in, 16, sits on a label of its own between the two halves of the first
    // sentence.
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("Your pc system color depth is "), QStringLiteral("16"),
                           QStringLiteral("bit."),
                           QStringLiteral("To run Lumetta correctly, you must change"),
                           QStringLiteral("system color depth to 24/32 bit (true color).")}));

    dialog.findChild<QPushButton*>(QStringLiteral("ShowHowButton"))->click();
    EXPECT_EQ(opened, QStringList{ColorDepthDialog::helpPageAddress()});
    // Show how leaves the warning open; only Cancel hides it.
    EXPECT_TRUE(dialog.isVisible());
    dialog.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    EXPECT_FALSE(dialog.isVisible());
}

TEST(AboutDialog, ShowsNameVersionAndOk)
{
    testing::testApplication();
    AboutDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About"));
    QStringList texts;
    // Every label is gathered, so the check does not depend on which label holds the name or the
    // version.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Lumetta")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Version 5.0")));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("OkButton"))->text(),
              QStringLiteral("&Ok"));
}

} // namespace
} // namespace lumetta
