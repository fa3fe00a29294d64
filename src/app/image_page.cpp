/*
 * Builds the Image page: a tool bar whose buttons only pass their clicks on as the page's own
 * signals, and below it a DockSite that takes all the remaining height. The page keeps no state
 * beyond pointers to the dock site and the first frame button, which it hands out through its
 * accessors.
 */
#include "app/image_page.h"

#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/dock_site.h"
#include "app/tool_buttons.h"

namespace lumetta {

ImagePage::ImagePage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    // Zero margins and spacing let the tool bar and the dock site fill the page edge to edge.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setIconSize(QSize(16, 16));
    // Text only, so the icon names passed below do not show on these buttons; only the first frame
    // button switches to text beside the icon.
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(addToolButton(toolBar, QStringLiteral("ImageAdd"), QStringLiteral("Add"),
                          QStringLiteral("add an image"), QStringLiteral("list-add")),
            &QToolButton::clicked, this, &ImagePage::addRequested);
    connect(addToolButton(toolBar, QStringLiteral("ImageRemove"), QStringLiteral("Remove"),
                          QStringLiteral("remove selected images"), QStringLiteral("list-remove")),
            &QToolButton::clicked, this, &ImagePage::removeRequested);
    connect(addToolButton(toolBar, QStringLiteral("ImageClear"), QStringLiteral("Clear"),
                          QStringLiteral("clear all images"), QStringLiteral("edit-clear")),
            &QToolButton::clicked, this, &ImagePage::clearRequested);
    // The padding spaces in the label make the Refresh button wider.
    connect(addToolButton(toolBar, QStringLiteral("ImageRefresh"), QStringLiteral("   Refresh  "),
                          QStringLiteral("refresh images after editing"),
                          QStringLiteral("view-refresh")),
            &QToolButton::clicked, this, &ImagePage::refreshRequested);
    toolBar->addSeparator();
    // Created with no icon name and kept in a member, so its picture can be set later through
    // firstFrameButton.
    m_firstFrameButton =
        addToolButton(toolBar, QStringLiteral("SpeedButton1"), QStringLiteral("first frame"),
                      QStringLiteral("Set the first frame of the output mpeg file"), QString());
    m_firstFrameButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_firstFrameButton, &QToolButton::clicked, this, &ImagePage::firstFrameRequested);
    toolBar->addSeparator();
    // Created without a parent; adding it to the tool bar reparents it.
    auto* dragHint = new QLabel(QStringLiteral("  Double click and drag to move the pictures"));
    dragHint->setObjectName(QStringLiteral("DragHint"));
    toolBar->addWidget(dragHint);
    layout->addWidget(toolBar);

    m_dockSite = new DockSite(this);
    m_dockSite->setObjectName(QStringLiteral("Panel3"));
    // A stretch factor of 1 gives all the extra height to the dock site.
    layout->addWidget(m_dockSite, 1);
}

} // namespace lumetta
