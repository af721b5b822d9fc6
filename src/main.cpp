// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QWidget>

// Start-up only. Until the main window lands, a window with the program's caption.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tessalo Ver.1.0"));
    window.setFixedSize(374, 166);
    window.show();
    return app.exec();
}
