// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtMessageBox.h"

#include "MessageLines.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform {

namespace {

// The widest a line of `box` may be before the box wraps its text itself,
// which breaks Japanese between any two characters: half the screen, at most
// 500 pixels (the limit QMessageBox applies), less the box's margins around
// its text. `label` holds the text, unwrapped.
int lineWidth(QMessageBox& box, QLabel& label, QWidget* parent)
{
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int limit = screen ? std::min(screen->availableGeometry().width() / 2, 500) : 500;
    label.setWordWrap(false);
    box.layout()->activate();
    const int margins = box.layout()->totalMinimumSize().width() - label.minimumSizeHint().width();
    return limit - margins;
}

} // namespace

QtMessageBox::QtMessageBox(QWidget* parent)
    : m_parent(parent)
{
}

std::unique_ptr<QMessageBox> QtMessageBox::create(const QString& text, const QString& title, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(title.isEmpty() ? QCoreApplication::applicationName() : title);
    // Plain text: a file name in a message must never be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    // Long messages are broken into lines here, where Japanese breaks them,
    // so that the box never has to wrap them.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const QFontMetrics metrics = label->fontMetrics();
        const QStringList lines = breakMessageLines(text, lineWidth(*box, *label, parent),
            [&metrics](const QString& line) { return metrics.horizontalAdvance(line); });
        box->setText(lines.join(QLatin1Char('\n')));
    }
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

void QtMessageBox::show(const QString& text, const QString& title)
{
    QWidget* parent = m_parent ? m_parent : QApplication::activeWindow();
    create(text, title, parent)->exec();
}

} // namespace platform
