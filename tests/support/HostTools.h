// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The Linux programs the tests make pictures with and read files back with
// (ImageMagick, netpbm, libjpeg's tools), as independent references. On
// Linux they run as themselves; the Windows tests under wine ask the Linux
// side's tests/windows/host-tools service, which ./test-windows starts and
// names in TESSALO_HOST_TOOLS.
namespace hosttools {

// Whether the programs can be run here.
bool available();

struct Result {
    bool finished = false; // ran to its end within the time given
    int exitCode = -1;
    QByteArray output; // its standard output
    QByteArray errors; // its standard error
};

// Runs `program` with `arguments` (file names as the test has them) and
// waits for it, at most `timeoutMs`.
Result run(const QString& program, const QStringList& arguments, int timeoutMs = 60000);

} // namespace hosttools

// Skips the test that calls it where the programs cannot be run: under wine
// without the service ./test-windows starts.
#define SKIP_WITHOUT_HOST_TOOLS()                                                                            \
    do {                                                                                                     \
        if (!hosttools::available())                                                                         \
            QSKIP("needs ImageMagick or netpbm: under wine, the service ./test-windows starts");             \
    } while (false)
