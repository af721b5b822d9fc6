// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for plasmashell on a test's D-Bus session: owns org.kde.plasmashell,
// answers org.kde.PlasmaShell.evaluateScript on /PlasmaShell and appends every
// script it gets to a log file, each followed by a record separator (0x1E).
// A script that asks for the screens gets what a file named like the log plus
// ".screens" holds, as plasmashell returns what a script printed. While a file
// named like the log plus ".fail" exists it answers with the error
// plasmashell gives for a failing script.
//   fake_plasmashell LOG
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QFile>

#include <cstdio>

class PlasmaShell : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")
public:
    explicit PlasmaShell(QString log)
        : m_log(std::move(log))
    {
    }

public slots:
    QString evaluateScript(const QString& script)
    {
        QFile log(m_log);
        if (log.open(QIODevice::Append)) {
            log.write(script.toUtf8());
            log.write("\x1e");
        }
        if (QFile::exists(m_log + QStringLiteral(".fail"))) {
            sendErrorReply(QStringLiteral("org.kde.ShellCorona.scriptError"),
                QStringLiteral("Error: the script failed"));
            return {};
        }
        QFile screens(m_log + QStringLiteral(".screens"));
        if (script.contains(QLatin1String("screenGeometry")) && screens.open(QIODevice::ReadOnly))
            return QString::fromUtf8(screens.readAll());
        return {};
    }

private:
    QString m_log;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: fake_plasmashell LOG\n");
        return 2;
    }
    PlasmaShell shell(app.arguments().at(1));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/PlasmaShell"), &shell, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.kde.plasmashell"))) {
        std::fprintf(stderr, "fake_plasmashell: cannot own org.kde.plasmashell\n");
        return 1;
    }
    return app.exec();
}

#include "fake_plasmashell.moc"
