// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QFileDialog;

namespace velmora {

// The folder dialog of the picker. Qt Widgets' file dialog in directory mode: it shows the
// platform's own dialog where the platform theme or the desktop portal offers one (macOS,
// GNOME, KDE) and Qt's widget dialog elsewhere, in which the folder one stands in is chosen
// as it is, subfolders or not, and a typed path is accepted with Enter. It needs a
// QApplication; the dialog is made the first time it opens, not at start.
class FolderPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString acceptLabel READ acceptLabel WRITE setAcceptLabel NOTIFY acceptLabelChanged)
    Q_PROPERTY(
        QUrl currentFolder READ currentFolder WRITE setCurrentFolder NOTIFY currentFolderChanged)
    Q_PROPERTY(QUrl selectedFolder READ selectedFolder NOTIFY selectedFolderChanged)
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

  public:
    explicit FolderPicker(QObject* parent = nullptr);
    ~FolderPicker() override;

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QString acceptLabel() const { return acceptLabel_; }
    void setAcceptLabel(const QString& label);
    QUrl currentFolder() const { return currentFolder_; }
    void setCurrentFolder(const QUrl& folder);
    QUrl selectedFolder() const { return selectedFolder_; }
    bool isVisible() const;

    // Shows the dialog in `currentFolder` and returns at once; one of accepted or rejected
    // follows when the person is done.
    Q_INVOKABLE void open();

    // The dialog once it was opened, for tests that drive it.
    QFileDialog* dialog() const { return dialog_.get(); }

  signals:
    void titleChanged();
    void acceptLabelChanged();
    void currentFolderChanged();
    void selectedFolderChanged();
    void visibleChanged();
    void accepted();
    void rejected();

  private:
    void createDialog();
    void configureDialog();
    void hideCompletions();
    void finish(int result);

    QString title_;
    QString acceptLabel_;
    QUrl currentFolder_;
    QUrl selectedFolder_;
    std::unique_ptr<QFileDialog> dialog_;
};

} // namespace velmora
