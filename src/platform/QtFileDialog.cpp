// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtFileDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>

namespace platform {

namespace {

// The path Qt's dialog makes of the name field's text: relative to the
// folder shown, "~" for the home folder, the default suffix added to a name
// without one.
QString typedPath(const QFileDialog& dialog, const QString& text)
{
    const QDir folder = dialog.directory();
    QString name = text;
    if ((name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
        && !QFileInfo::exists(folder.filePath(name)))
        name.replace(0, 1, QDir::homePath());
    QString path = QDir::cleanPath(folder.absoluteFilePath(name));
    const QFileInfo info(path);
    if (!dialog.defaultSuffix().isEmpty() && !info.isDir() && !info.fileName().contains(QLatin1Char('.')))
        path += QLatin1Char('.') + dialog.defaultSuffix();
    return path;
}

// Keeps the folder view's selection to what the name field names. Qt's
// widget dialog selects in its view what is typed into the field, and on
// accepting takes the view's selection before the field. It deselects what
// an earlier keystroke selected through selectedRows(), which (Qt 6.4)
// leaves out a row while the deselection of another is pending: when a typed
// path reaches two folders one keystroke apart ("…/x" right after "…/"), a
// folder stays selected, and Enter on the full path of a file in it enters
// the folder and empties the field instead of opening the file. After every
// change of the field, the selection becomes the file or folder typed, or
// nothing. A choice in the view sets the field to what it selected and is
// left alone, so a folder chosen there still opens as a folder.
void selectWhatIsTyped(QFileDialog& dialog)
{
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    auto* model = view ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr;
    if (!field || !model || !view->selectionModel())
        return; // a native dialog: it has no such parts
    QItemSelectionModel* selection = view->selectionModel();
    // Qt's own handler of the change runs first: it was connected first.
    QObject::connect(field, &QLineEdit::textChanged, &dialog, [&dialog, field, model, selection] {
        const QString text = field->text();
        if (text.contains(QLatin1Char('"')))
            return; // several names: not in these dialogs
        const QString path = text.isEmpty() ? QString() : typedPath(dialog, text);
        bool stale = false;
        for (const QModelIndex& index : selection->selectedIndexes())
            stale = stale || QDir::cleanPath(index.data(QFileSystemModel::FilePathRole).toString()) != path;
        if (!stale)
            return;
        selection->clear();
        const QModelIndex typed = path.isEmpty() ? QModelIndex() : model->index(path);
        if (typed.isValid())
            selection->select(typed, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    });
}

// The entry of `filters` that the dialog reports as selected. With the
// patterns hidden the dialog reports the description alone.
int selectedEntry(const QStringList& filters, const QString& selected)
{
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const QString& filter = filters.at(i);
        if (filter == selected
            || (!selected.isEmpty() && filter.startsWith(selected)
                && filter.mid(selected.size()).trimmed().startsWith(QLatin1Char('('))))
            return static_cast<int>(i);
    }
    return 0;
}

} // namespace

QtFileDialog::QtFileDialog(QWidget* parent)
    : m_parent(parent)
{
}

std::optional<FileDialogResult> QtFileDialog::exec(const FileDialogRequest& request)
{
    const bool save = request.mode == FileDialogRequest::Mode::Save;
    QWidget* parent = m_parent ? m_parent : QApplication::activeWindow();
    // An empty caption lets the dialog show its own ("Open", "Save As", or
    // 開く, 名前を付けて保存 in Japanese).
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    // The descriptions already name their patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    if (!request.nameFilters.isEmpty()) {
        dialog.setNameFilters(request.nameFilters);
        const int index = request.filterIndex;
        if (index >= 0 && index < request.nameFilters.size())
            dialog.selectNameFilter(request.nameFilters.at(index));
    }
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    dialog.setDefaultSuffix(request.defaultSuffix);
    selectWhatIsTyped(dialog);

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    FileDialogResult result;
    result.path = QDir::toNativeSeparators(files.first());
    result.filterIndex = selectedEntry(request.nameFilters, dialog.selectedNameFilter());
    return result;
}

} // namespace platform
