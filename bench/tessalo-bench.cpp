// SPDX-License-Identifier: GPL-3.0-or-later
// The picture pipeline as one process, for benchmarks and checks:
//
//   tessalo-bench IN OUT.bmp [STEP ...]
//
// opens IN, fits and imports it, runs the steps in the order given
// (kaleidoscope, half, undo, size WxH with numbers from 10 to 100; the
// kaleidoscope alone when none is given) and saves the working tile at OUT,
// through exactly the code the program uses. Exit status 0 on success; 1 when
// IN cannot be read, 2 for a malformed command line, 3 when OUT cannot be
// written, each with a one-line reason.
//
// No QGuiApplication is created: image I/O works without one, and start-up
// time is part of what this measures.

#include "picture/PictureFile.h"
#include "tile/TileEngine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

enum class StepKind { Kaleidoscope, Half, Undo, Size };

struct Step {
    StepKind kind;
    float width = 0;
    float height = 0;
};

constexpr int kReadFailed = 1;
constexpr int kUsage = 2;
constexpr int kWriteFailed = 3;

int fail(int status, const std::string& reason)
{
    std::fprintf(stderr, "tessalo-bench: %s\n", reason.c_str());
    return status;
}

std::optional<float> sizeNumber(const QString& text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    if (!ok || !(value >= 10.0f && value <= 100.0f))
        return std::nullopt;
    return value;
}

// Parses the steps; gives the offending word on failure.
std::optional<std::vector<Step>> parseSteps(int argc, char** argv, std::string* bad)
{
    std::vector<Step> steps;
    for (int i = 3; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "kaleidoscope") {
            steps.push_back({ StepKind::Kaleidoscope });
        } else if (word == "half") {
            steps.push_back({ StepKind::Half });
        } else if (word == "undo") {
            steps.push_back({ StepKind::Undo });
        } else if (word == "size") {
            if (i + 1 >= argc) {
                *bad = "size needs WxH";
                return std::nullopt;
            }
            const QStringList sides = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char('x'));
            const auto w = sides.size() == 2 ? sizeNumber(sides[0]) : std::nullopt;
            const auto h = sides.size() == 2 ? sizeNumber(sides[1]) : std::nullopt;
            if (!w || !h) {
                *bad = std::string("size ") + argv[i] + ": want WxH, each from 10 to 100";
                return std::nullopt;
            }
            steps.push_back({ StepKind::Size, *w, *h });
        } else {
            *bad = "unknown step " + word + " (kaleidoscope, half, undo, size WxH)";
            return std::nullopt;
        }
    }
    if (steps.empty())
        steps.push_back({ StepKind::Kaleidoscope });
    return steps;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return fail(kUsage, "usage: tessalo-bench IN OUT.bmp [kaleidoscope|half|undo|size WxH ...]");
    std::string bad;
    const auto steps = parseSteps(argc, argv, &bad);
    if (!steps)
        return fail(kUsage, bad);

    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    QString error;
    tile::TileEngine engine;
    {
        // Transparent pixels over the surface's background while averaging,
        // as the program reads.
        picture::PictureReadOptions options;
        options.background = engine.picLoad().background();
        const auto picture = picture::readPictureFile(in, options, &error);
        if (!picture)
            return fail(kReadFailed, std::string(argv[1]) + ": " + error.toStdString());
        engine.picLoad().assignPicture(*picture);
    }
    engine.FitTileSource();
    engine.ImportPicture();
    for (const Step& step : *steps) {
        switch (step.kind) {
        case StepKind::Kaleidoscope:
            engine.Kaleidoscope();
            break;
        case StepKind::Half:
            engine.HalfScale();
            break;
        case StepKind::Undo:
            engine.Undo();
            break;
        case StepKind::Size:
            engine.SizeChange(step.width, step.height);
            break;
        }
    }
    if (!picture::writeBmpFile(engine.picMain().innerImage(), out, &error))
        return fail(kWriteFailed, std::string(argv[2]) + ": " + error.toStdString());
    return 0;
}
