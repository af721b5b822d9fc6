// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtFileDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace platform {

namespace {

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
