// SPDX-License-Identifier: MIT
#include "folder_picker.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QFileDialog>

namespace velmora {

FolderPicker::FolderPicker(QObject* parent) : QObject(parent) {}

FolderPicker::~FolderPicker() = default;

void FolderPicker::setTitle(const QString& title) {
    if (title == title_)
        return;
    title_ = title;
    emit titleChanged();
}

void FolderPicker::setAcceptLabel(const QString& label) {
    if (label == acceptLabel_)
        return;
    acceptLabel_ = label;
    emit acceptLabelChanged();
}

void FolderPicker::setCurrentFolder(const QUrl& folder) {
    if (folder == currentFolder_)
        return;
    currentFolder_ = folder;
    emit currentFolderChanged();
}

bool FolderPicker::isVisible() const {
    return dialog_ && dialog_->isVisible();
}

void FolderPicker::open() {
    if (!dialog_)
        createDialog();
    configureDialog();
    dialog_->open();
    emit visibleChanged();
}

// Application-modal: the window behind takes no input while a folder is being chosen, as
// with the platform's own dialogs.
void FolderPicker::createDialog() {
    dialog_ = std::make_unique<QFileDialog>();
    dialog_->setFileMode(QFileDialog::Directory);
    dialog_->setOption(QFileDialog::ShowDirsOnly);
    dialog_->setWindowModality(Qt::ApplicationModal);
    connect(dialog_.get(), &QDialog::finished, this, &FolderPicker::finish);
}

void FolderPicker::configureDialog() {
    dialog_->setWindowTitle(title_);
    dialog_->setLabelText(QFileDialog::Accept, acceptLabel_);
    if (currentFolder_.isLocalFile())
        dialog_->setDirectoryUrl(currentFolder_);
}

// Enter on a typed path closes the dialog with the list of completions still open; left
// alone it stays on screen over the window, and takes the next key.
void FolderPicker::hideCompletions() {
    for (QCompleter* completer : dialog_->findChildren<QCompleter*>()) {
        if (completer->popup())
            completer->popup()->hide();
    }
}

void FolderPicker::finish(int result) {
    hideCompletions();
    emit visibleChanged();
    if (result != QDialog::Accepted) {
        emit rejected();
        return;
    }
    const QList<QUrl> chosen = dialog_->selectedUrls();
    selectedFolder_ = chosen.value(0);
    emit selectedFolderChanged();
    emit accepted();
}

} // namespace velmora
