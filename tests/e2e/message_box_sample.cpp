// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the program's kind of message box with a given title and text, in an
// application set up as the program's is, so a test can compare a box the
// program showed with one that says exactly what it should say:
//   message_box_sample TITLE TEXT
//   message_box_sample --replace-question TITLE TEXT
// The second shows the question Qt's save dialog asks before it replaces a
// file: a warning with yes and no, no the default.
// The box is shown without a parent and without blocking; the helper runs
// until the box is closed or the helper is killed.
#include "platform/QtMessageBox.h"
#include "ui/ApplicationSetup.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    setUpApplication();
    QStringList arguments = QApplication::arguments();
    const bool question = arguments.size() > 1 && arguments.at(1) == QLatin1String("--replace-question");
    if (question)
        arguments.removeAt(1);
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: message_box_sample [--replace-question] TITLE TEXT\n");
        return 2;
    }
    std::unique_ptr<QMessageBox> box;
    if (question) {
        box = std::make_unique<QMessageBox>(
            QMessageBox::Warning, arguments.at(1), arguments.at(2), QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::No);
    } else {
        box = platform::QtMessageBox::create(arguments.at(2), arguments.at(1), nullptr);
    }
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box.get(), &QMessageBox::finished, &app, &QApplication::quit);
    box->show();
    return app.exec();
}
