// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/HostTools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <atomic>

namespace hosttools {

#ifdef Q_OS_WIN

namespace {

// Runs a helper program for a test and hands back its exit code and both output streams, in one of
// two ways chosen at build time. On Windows a run is an exchange of files in the folder
// TESSALO_HOST_TOOLS names: run puts a request there, polls for a status file, then collects the
// results. Elsewhere it starts the program directly through QProcess.
QString serviceFolder()
{
    return qEnvironmentVariable("TESSALO_HOST_TOOLS");
}

// A file name as the Linux side has it: under wine Z: is the Linux root.
QByteArray linuxArgument(QString argument)
{
    // Z:\tmp\a.bmp loses its drive here and ends as /tmp/a.bmp; C:\x or -resize passes through
    // unchanged.
    if (argument.size() >= 3 && argument[0].toUpper() == u'Z' && argument[1] == u':'
        && (argument[2] == u'/' || argument[2] == u'\\'))
        argument.remove(0, 2);
    if (argument.startsWith(u'/') || argument.startsWith(u'\\'))
        argument.replace(u'\\', u'/');
    return argument.toUtf8();
}

QByteArray takeFile(const QString& name)
{
    QFile file(name);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    file.close();
    QFile::remove(name);
    return bytes;
}

} // namespace

bool available()
{
    return !serviceFolder().isEmpty();
}

Result run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    Result result;
    if (!available())
        return result;
    static std::atomic<int> requests { 0 };
    // The process id keeps test programs sharing the folder apart, the counter the runs within
    // one: 412-1, then 412-2.
    const QString name = serviceFolder() + QLatin1Char('/')
        + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
        + QString::number(++requests);
    // Each part ends in a NUL, so spaces and quotes in arguments need no escaping.
    QByteArray request = program.toUtf8() + '\0';
    for (const QString& argument : arguments)
        request += linuxArgument(argument) + '\0';
    {
        // Whole before the service sees it.
        QFile part(name + QStringLiteral(".part"));
        if (!part.open(QIODevice::WriteOnly) || part.write(request) != request.size())
            return result;
        part.close();
        if (!part.rename(name + QStringLiteral(".request")))
            return result;
    }
    const QDeadlineTimer deadline(timeoutMs);
    // The wait ends on this file alone, so .stdout and .stderr have to be complete by the time it
    // appears.
    const QString status = name + QStringLiteral(".status");
    while (!QFile::exists(status)) {
        if (deadline.hasExpired())
            return result;
        QThread::msleep(5);
    }
    bool ok = false;
    // A status that is empty or no number gives exit code 0 with finished false, so callers must
    // look at finished first.
    result.exitCode = takeFile(status).trimmed().toInt(&ok);
    result.finished = ok;
    result.output = takeFile(name + QStringLiteral(".stdout"));
    result.errors = takeFile(name + QStringLiteral(".stderr"));
    return result;
}

#else

bool available()
{
    return true;
}

Result run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    Result result;
    QProcess process;
    process.start(program, arguments);
    // A failed start, a crash and a timeout all count as not finished; the exit code is then -1.
    result.finished = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    result.exitCode = result.finished ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

#endif

} // namespace hosttools
