// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "FileUrls.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

// Separates the arguments Qt consumed from those naming pictures, and turns the first picture into
// a path to open. The steps share indices: leftByQt() finds which arguments survived Qt's parsing,
// and pictures() and filesTakenByQt() look those up in the full list, where 0 is the program's
// name.
const QString kEndOfOptions = QStringLiteral("--");

bool isFileUrl(const QString& argument)
{
    return argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

} // namespace

int CommandLine::qtArgumentCount(const QStringList& arguments)
{
    // The search starts at 1 to pass over the program's name. For "tessalo -reverse -- a.png" the
    // result is 2.
    const qsizetype end = arguments.indexOf(kEndOfOptions, 1);
    return static_cast<int>(end < 0 ? arguments.size() : end);
}

QList<int> CommandLine::leftByQt(const std::vector<char*>& shown, char* const* argv, int argc)
{
    QList<int> left;
    for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
        // Compares pointers, not text, so two arguments spelled alike are still told apart.
        if (std::find(argv, argv + argc, shown[static_cast<std::size_t>(i)]) != argv + argc)
            left.append(i);
    }
    return left;
}

QStringList CommandLine::pictures(const QStringList& arguments, const QList<int>& leftByQt)
{
    const int shown = qtArgumentCount(arguments);
    QStringList pictures;
    for (const int i : leftByQt) {
        if (i > 0 && i < shown)
            pictures.append(arguments.at(i));
    }
    // Starts one past the "--" itself; without one, shown is the list's size and nothing is added.
    for (qsizetype i = shown + 1; i < arguments.size(); ++i)
        pictures.append(arguments.at(i));
    return pictures;
}

QStringList CommandLine::filesTakenByQt(const QStringList& arguments, const QList<int>& leftByQt)
{
    QStringList files;
    const int shown = qtArgumentCount(arguments);
    for (int i = 1; i < shown; ++i) {
        if (!leftByQt.contains(i) && QFileInfo::exists(arguments.at(i)))
            files.append(arguments.at(i));
    }
    return files;
}

QString CommandLine::picturePath(const QStringList& pictures)
{
    if (pictures.isEmpty() || pictures.first().isEmpty())
        return {};
    const QString& first = pictures.first();
    if (isFileUrl(first)) {
        const QString local = fileurls::localFile(QUrl(first));
        return local.isEmpty() ? first : local;
    }
    return fileurls::nativeAbsolutePath(first);
}
