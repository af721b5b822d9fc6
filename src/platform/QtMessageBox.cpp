// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace platform {

QtMessageBox::QtMessageBox(QWidget* parent)
    : m_parent(parent)
{
}

std::unique_ptr<QMessageBox> QtMessageBox::create(const QString& text, const QString& title, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(title.isEmpty() ? QCoreApplication::applicationName() : title);
    box->setText(text);
    // Plain text: a file name in a message must never be read as markup.
    box->setTextFormat(Qt::PlainText);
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
