// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommonDialog.h"

#include "FileDialog.h"
#include "HelpViewer.h"

#include <QDir>

namespace platform {

CommonDialog::CommonDialog(FileDialog& dialog, HelpViewer& help)
    : m_dialog(dialog)
    , m_help(help)
{
}

QStringList CommonDialog::nameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // An unpaired last description has no patterns and is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts.at(i + 1).split(QLatin1Char(';')))
            if (!pattern.trimmed().isEmpty())
                patterns.append(pattern.trimmed());
        filters.append(
            parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return filters;
}

bool CommonDialog::ShowOpen()
{
    return show(false);
}

bool CommonDialog::ShowSave()
{
    return show(true);
}

bool CommonDialog::show(bool save)
{
    FileDialogRequest request;
    request.mode = save ? FileDialogRequest::Mode::Save : FileDialogRequest::Mode::Open;
    request.title = DialogTitle;
    request.directory = InitDir;
    request.fileName = FileName;
    request.nameFilters = nameFilters(Filter);
    // Entries count from 1; an index outside the list selects the first.
    request.filterIndex = FilterIndex >= 1 && FilterIndex <= request.nameFilters.size() ? FilterIndex - 1 : 0;
    request.defaultSuffix = DefaultExt;
    request.confirmOverwrite = save && (Flags & cdlOFNOverwritePrompt) != 0;

    const std::optional<FileDialogResult> result = m_dialog.exec(request);
    if (!result || result->path.isEmpty())
        return false;
    // The path and its terminating NUL must fit the caller's buffer.
    if (result->path.size() + 1 > MaxFileSize)
        return false;
    // Stored and shown with the system's separators (C:\Users\... on Windows).
    FileName = QDir::toNativeSeparators(result->path);
    FilterIndex = request.nameFilters.isEmpty() ? FilterIndex : result->filterIndex + 1;
    return true;
}

bool CommonDialog::ShowHelp()
{
    return m_help.showHelp(HelpFile, HelpCommand);
}

} // namespace platform
