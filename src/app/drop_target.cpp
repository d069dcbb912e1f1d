// SPDX-License-Identifier: MIT
#include "drop_target.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>

#include "folder_provider.h"
#include "note_names.h"

namespace velmora {

std::optional<QUrl> droppedFolder(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    // The size is tested first because front() on an empty list is undefined; a drag of plain text
    // can carry no URL.
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return std::nullopt;
    const QFileInfo dropped(urls.front().toLocalFile());
    if (dropped.isDir())
        return QUrl::fromLocalFile(dropped.absoluteFilePath());
    if (dropped.isFile() && isNoteName(QFile::encodeName(dropped.fileName()).toStdString()))
        return QUrl::fromLocalFile(dropped.absolutePath());
    return std::nullopt;
}

FolderDropTarget::FolderDropTarget(QQuickItem* parent) : QQuickItem(parent) {
    // Without this flag Qt Quick delivers no drag or drop events to the item.
    setFlag(ItemAcceptsDrops, true);
}

void FolderDropTarget::setProvider(FolderProvider* provider) {
    if (provider == provider_)
        return;
    provider_ = provider;
    emit providerChanged();
}

std::optional<QUrl> FolderDropTarget::acceptableFolder(const QMimeData* data) const {
    // The provider is held by a QPointer, so it reads as null once destroyed, and drops are then
    // refused.
    if (!data || !provider_ || !isEnabled() || provider_->isGenerating())
        return std::nullopt;
    return droppedFolder(*data);
}

// Accepted, the drag shows the desktop's drop cursor; ignored, its "no drop" one.
void FolderDropTarget::answerDrag(QDragMoveEvent* event) const {
    if (acceptableFolder(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FolderDropTarget::dragEnterEvent(QDragEnterEvent* event) {
    answerDrag(event);
}

// Asked again on every move, as a run may start or end during the drag.
void FolderDropTarget::dragMoveEvent(QDragMoveEvent* event) {
    answerDrag(event);
}

void FolderDropTarget::dropEvent(QDropEvent* event) {
    // Checked afresh, not remembered from the drag: the state may have changed since the last
    // move.
    const std::optional<QUrl> folder = acceptableFolder(event->mimeData());
    if (!folder) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    provider_->acceptPickedFolder(*folder);
}

} // namespace velmora
