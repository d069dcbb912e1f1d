// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "folder_provider.h"

class QMimeData;

namespace velmora {

// The folder a drop names, as the picker would choose it: one local folder, or the folder of
// one local Markdown file. Anything else (several items, a remote URL, text, a file of
// another kind, a path that does not exist) names none.
std::optional<QUrl> droppedFolder(const QMimeData& data);

// An area of the window that takes a folder dropped on it from the file manager and hands it
// to the provider as the picker does. What it cannot take is refused while it is dragged over
// the window, so the drag shows the "no drop" cursor; while disabled, or while a site is
// being written, it refuses everything.
class FolderDropTarget : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(
        velmora::FolderProvider* provider READ provider WRITE setProvider NOTIFY providerChanged)

  public:
    explicit FolderDropTarget(QQuickItem* parent = nullptr);

    FolderProvider* provider() const { return provider_; }
    void setProvider(FolderProvider* provider);

  signals:
    void providerChanged();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    std::optional<QUrl> acceptableFolder(const QMimeData* data) const;
    void answerDrag(QDragMoveEvent* event) const;

    QPointer<FolderProvider> provider_;
};

} // namespace velmora
