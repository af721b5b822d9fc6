// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>

namespace platform {

// Loads Qt's own texts in the language of `locale` (the open and save
// dialogs, the question before a file is replaced, the standard buttons) and
// installs them in the application, which owns them from then on. They come
// from Qt's translations folder, or from a "translations" folder beside the
// program where a Windows installation keeps them. False when there are none
// for the locale: Qt's texts then stay in English.
bool installQtTranslations(const QLocale& locale = QLocale::system());

} // namespace platform
