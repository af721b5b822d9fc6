// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowDriver.h"

#include "TestPictures.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Turns test steps into input on the main window: controls are looked up by object name, then
// clicked, triggered or typed into. click and choose wait through readsDone after the input, so
// the caller sees the window once the read is over; clickOnly leaves that wait to the caller.
// open, paste and saveAs load the fakes before they click, so the answer is in place when the
// window asks. Window and fakes are held by reference and must outlive the driver.
MainWindowDriver::MainWindowDriver(frmMain& window, FakeServices& fakes)
    : m_window(window)
    , m_fakes(fakes)
{
}

QPushButton* MainWindowDriver::button(const char* name) const
{
    // Null when the window has no such button; clickOnly makes that fatal.
    return m_window.findChild<QPushButton*>(QLatin1String(name));
}

QAction* MainWindowDriver::action(const char* name) const
{
    return m_window.findChild<QAction*>(QLatin1String(name));
}

QLineEdit* MainWindowDriver::field(const char* name) const
{
    return m_window.findChild<QLineEdit*>(QLatin1String(name));
}

QLabel* MainWindowDriver::label(const char* name) const
{
    return m_window.findChild<QLabel*>(QLatin1String(name));
}

void MainWindowDriver::click(const char* name)
{
    clickOnly(name);
    if (!readsDone())
        qFatal("the read %s started did not end", name);
}

void MainWindowDriver::clickOnly(const char* name)
{
    QPushButton* target = button(name);
    if (!target)
        qFatal("no button %s", name);
    QTest::mouseClick(target, Qt::LeftButton);
}

bool MainWindowDriver::readsDone() const
{
    // qWaitFor keeps handling events while it waits, so a read that reports back through the event
    // loop can finish.
    return QTest::qWaitFor([this] { return !m_window.isReading(); }, 60000);
}

void MainWindowDriver::choose(const char* name)
{
    QAction* target = action(name);
    if (!target)
        qFatal("no menu entry %s", name);
    target->trigger(); // does nothing when the entry is disabled
    if (!readsDone())
        qFatal("the read %s started did not end", name);
}

void MainWindowDriver::type(const char* name, const QString& text)
{
    QLineEdit* target = field(name);
    if (!target)
        qFatal("no field %s", name);
    target->setFocus();
    // With everything selected, the first key typed replaces the old text instead of adding to it.
    target->selectAll();
    // Typing an empty text would press no key and leave the old value, so clearing takes a Delete.
    if (text.isEmpty())
        QTest::keyClick(target, Qt::Key_Delete);
    else
        QTest::keyClicks(target, text);
}

void MainWindowDriver::open(const QString& path, int filterIndex)
{
    // Queued, not set: if the click opens no dialog, this answer waits for the next one that does.
    m_fakes.dialogs.answer(path, filterIndex);
    click("cmdLoad");
}

void MainWindowDriver::paste(const QStringList& formats, const QImage& image)
{
    m_fakes.clipboard.setFormats(formats);
    m_fakes.clipboard.setImage(image);
    click("CmdPaste");
}

void MainWindowDriver::saveAs(const QString& path, int filterIndex)
{
    m_fakes.dialogs.answer(path, filterIndex);
    click("cmdSave");
}

QImage MainWindowDriver::tile() const
{
    return testpictures::toImage(m_window.engine().picMain().innerImage());
}

QString MainWindowDriver::fields() const
{
    return field("Text1")->text() + QStringLiteral(" x ") + field("Text2")->text();
}
