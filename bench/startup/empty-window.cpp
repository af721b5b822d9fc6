// SPDX-License-Identifier: GPL-3.0-or-later
// The reference for the start-up benchmark: an empty Qt Widgets window.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    return app.exec();
}
