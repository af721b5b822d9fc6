// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform {

namespace {

// Texts that Qt's Japanese catalogue leaves in English (Qt 6.4): what the
// file dialog's list says a folder (on Windows: a file folder), a drive or a
// file of unknown kind is.
class MissingJapanese : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(
        const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        const QLatin1String source(sourceText);
        if (source == QLatin1String("Folder"))
            return QStringLiteral("フォルダ");
        // A folder's kind on Windows, as Explorer names it.
        if (source == QLatin1String("File Folder"))
            return QStringLiteral("ファイル フォルダー");
        if (source == QLatin1String("Drive"))
            return QStringLiteral("ドライブ");
        if (source == QLatin1String("File"))
            return QStringLiteral("ファイル");
        if (source == QLatin1String("%1 File"))
            return QStringLiteral("%1 ファイル");
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

bool installQtTranslations(const QLocale& locale)
{
    const QString folders[] = { QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")) };
    auto* translator = new QTranslator(QCoreApplication::instance());
    // "qtbase" holds every text of the widgets the program uses; a few
    // languages have only the older catalogue of all of Qt, "qt".
    for (const QString& folder : folders) {
        for (const QString& catalogue : { QStringLiteral("qtbase"), QStringLiteral("qt") }) {
            if (translator->load(locale, catalogue, QStringLiteral("_"), folder)
                && QCoreApplication::installTranslator(translator)) {
                if (locale.language() == QLocale::Japanese)
                    QCoreApplication::installTranslator(new MissingJapanese(QCoreApplication::instance()));
                return true;
            }
        }
    }
    delete translator;
    return false;
}

} // namespace platform
