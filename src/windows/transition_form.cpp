#include "windows/transition_form.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "project/project.h"
#include "transitions/transition_catalogue.h"
#include "windows/listview_form.h"
#include "windows/thumbnail_view.h"
#include "windows/transition_icons.h"

namespace lumetta {

namespace {

constexpr int kIndentPixels = 19;
constexpr int kIconIndexRole = Qt::UserRole + 1;

// A tree that also reports a click on the node that is already selected: choosing "Random"
// again draws again, and choosing the style a picture shows gives it to the other selected
// pictures. A click that selects another node is reported by the selection change alone.
class ChooserTree : public QTreeWidget
{
public:
    using ChosenAgain = std::function<void(QTreeWidgetItem*)>;

    explicit ChooserTree(ChosenAgain chosenAgain, QWidget* parent = nullptr)
        : QTreeWidget(parent), m_chosenAgain(std::move(chosenAgain))
    {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QTreeWidgetItem* const before = currentItem();
        QTreeWidget::mousePressEvent(event);
        QTreeWidgetItem* const pressed = itemAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && pressed != nullptr && pressed == before &&
            pressed == currentItem())
            m_chosenAgain(pressed);
    }

private:
    ChosenAgain m_chosenAgain;
};

int iconIndexOf(const QTreeWidgetItem* node)
{
    return node->data(0, kIconIndexRole).toInt();
}

} // namespace

TransitionForm::TransitionForm(Project& project, const TransitionIcons& icons,
                               ListviewForm& pictures, QWidget* parent)
    : QWidget(parent), m_project(project), m_icons(icons), m_pictures(pictures),
      m_tree(new ChooserTree([this](QTreeWidgetItem* node) { choose(node); }, this))
{
    setObjectName(QStringLiteral("transitionform"));
    setMinimumWidth(150);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    // Long labels scroll sideways rather than lose their ends.
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setIndentation(kIndentPixels);
    m_tree->setIconSize(QSize(TransitionIcons::kIconSize, TransitionIcons::kIconSize));
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The chosen effect stays marked while the user works in the picture list.
    QPalette palette = m_tree->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    m_tree->setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);

    buildTree();
    m_readableWidth = widthForLabels();
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { choose(current); });
}

TransitionForm::~TransitionForm()
{
    // The tree goes after this object's own part: the changes of its last moments are no
    // choices.
    m_tree->disconnect(this);
}

void TransitionForm::buildTree()
{
    const auto pixmapOf = [this](int iconIndex) {
        if (iconIndex == transitions::kNoSelectedIcon) {
            QPixmap blank(TransitionIcons::kIconSize, TransitionIcons::kIconSize);
            blank.fill(Qt::transparent);
            return blank;
        }
        return QPixmap::fromImage(m_icons.icon(iconIndex));
    };

    QList<QTreeWidgetItem*> parents;
    for (const transitions::CatalogueNode& node : transitions::transitionCatalogue()) {
        QTreeWidgetItem* item = nullptr;
        if (node.depth == 0)
            item = new QTreeWidgetItem(m_tree);
        else
            item = new QTreeWidgetItem(parents.at(node.depth - 1));
        item->setText(
            0, QString::fromUtf8(node.label.data(), static_cast<qsizetype>(node.label.size())));
        item->setData(0, kIconIndexRole, node.iconIndex);
        item->setToolTip(0, item->text(0));
        // The selected look is given explicitly, so that the style does not tint the icon.
        QIcon icon;
        icon.addPixmap(pixmapOf(node.iconIndex), QIcon::Normal);
        icon.addPixmap(pixmapOf(node.selectedIconIndex), QIcon::Selected);
        item->setIcon(0, icon);

        parents.resize(node.depth);
        parents.append(item);
    }
    m_tree->expandAll();
}

int TransitionForm::widthForLabels() const
{
    const QFontMetrics metrics(m_tree->font());
    int widest = 0;
    for (QTreeWidgetItemIterator it(m_tree); *it != nullptr; ++it) {
        int depth = 0;
        for (const QTreeWidgetItem* parent = (*it)->parent(); parent != nullptr;
             parent = parent->parent())
            ++depth;
        // The branch mark, the icon and the spacing around them come before the text.
        const int labelWidth = (depth + 1) * m_tree->indentation() + m_tree->iconSize().width() +
                               metrics.horizontalAdvance((*it)->text(0)) + 12;
        widest = std::max(widest, labelWidth);
    }
    const int scrollBar = m_tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_tree);
    return widest + scrollBar + 2 * m_tree->frameWidth() + 4;
}

void TransitionForm::showStyle(int style)
{
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItemIterator it(m_tree); *it != nullptr; ++it) {
        if (iconIndexOf(*it) == style) {
            found = *it;
            break;
        }
    }
    if (found == nullptr || found == m_tree->currentItem())
        return;
    m_echo = Echo::Armed;
    m_tree->setCurrentItem(found);
    // Covers this one selection only, even when the change was not handled.
    m_echo = Echo::Idle;
}

void TransitionForm::choose(QTreeWidgetItem* node)
{
    if (node == nullptr || m_project.pictureCount() == 0)
        return;
    const int iconIndex = iconIndexOf(node);
    if (m_echo == Echo::Armed) {
        m_echo = Echo::Idle;
        if (iconIndex == transitions::kGroupNode)
            return;
    } else {
        if (iconIndex == transitions::kGroupNode)
            return;
        const Project::EditStep step(m_project, iconIndex == transitions::kRandomNode
                                                    ? QStringLiteral("Random Effects")
                                                : iconIndex == transitions::kSerialNode
                                                    ? QStringLiteral("Serial Effects")
                                                    : QStringLiteral("Transition Effect"));
        m_project.setModified(true);
        assignCatalogueChoice(m_project, iconIndex, m_pictures.selectionOrder());
    }

    // Without a selected picture there is nothing to preview or repaint.
    const QList<int> selection = m_pictures.selectionOrder();
    if (selection.isEmpty() || selection.first() < 0 ||
        selection.first() >= m_project.pictureCount())
        return;
    if (m_followingChooser)
        emit quickPreviewRequested(m_project.currentPicture(),
                                   m_project.picture(selection.first()).style);
    repaintThumbnails();
}

void TransitionForm::assignToSelection(TransitionAssignment assignment)
{
    assignTransitions(m_project, assignment, m_pictures.selectionOrder());
    repaintThumbnails();
}

void TransitionForm::repaintThumbnails()
{
    m_pictures.view()->viewport()->update();
}

} // namespace lumetta
