// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's tile commands: kaleidoscope, half-scale, undo, and the
// size fields with the size change.
#include "frmMain.h"

#include "SizeText.h"
#include "SurfaceView.h"
#include "platform/MessageBox.h"
#include "tile/NumberText.h"

#include <QLineEdit>

void frmMain::refreshSurfaces()
{
    picMain->refresh();
    picLoad->refresh();
    picBack->refresh();
}

// Runs after a picture import and after the half-scale. Because the writes can apply the
// SizeFieldChanged column, both callers apply their own column only afterwards.
void frmMain::writeSizeFields(const tile::TileSize& size)
{
    // Each write that changes a field's text runs its Change procedure.
    Text1->setText(QString::fromStdString(tile::formatNumber(size.width)));
    Text2->setText(QString::fromStdString(tile::formatNumber(size.height)));
}

void frmMain::cmdKscope_Click()
{
    m_engine.Kaleidoscope();
    refreshSurfaces();
    applyColumn(CommandState::Event::Kaleidoscope);
}

void frmMain::CmdKscope2_Click()
{
    const tile::TileSize size = m_engine.HalfScale();
    refreshSurfaces();
    writeSizeFields(size);
    // Applied after the size fields are written, so this column has the last word over the
    // SizeFieldChanged ones those writes can set off.
    applyColumn(CommandState::Event::HalfScale);
}

// Unlike the half-scale, this leaves the text of the size fields as it stands.
void frmMain::CmdUndo_Click()
{
    m_engine.Undo();
    refreshSurfaces();
    applyColumn(CommandState::Event::Undo);
}

void frmMain::Text1_Change()
{
    applyColumn(CommandState::Event::SizeFieldChanged);
}

void frmMain::Text2_Change()
{
    applyColumn(CommandState::Event::SizeFieldChanged);
}

// Sets `value` only when the text is accepted. Otherwise it shows the reason, empties the field
// and puts the focus there for a new entry.
bool frmMain::validateSizeField(QLineEdit* field, float& value)
{
    const SizeText check = SizeText::check(field->text());
    if (check.verdict == SizeText::Verdict::Accepted) {
        value = static_cast<float>(check.value);
        return true;
    }
    m_messages.show(check.message(), SizeText::kTitle);
    field->setText(QString()); // a change: CmdSize stays enabled
    field->setFocus();
    return false;
}

void frmMain::CmdSize_Click()
{
    float W = 0;
    float H = 0;
    // The width is checked first and a refusal stops there, so two bad fields give one message at
    // a time and the engine is not called.
    if (!validateSizeField(Text1, W) || !validateSizeField(Text2, H))
        return;
    // The fields keep the text the user typed.
    m_engine.SizeChange(W, H);
    refreshSurfaces();
    applyColumn(CommandState::Event::SizeChangeDone);
}

// Goes through the fields, so a menu size passes the same check as a typed one: "50" fills both,
// and once accepted reaches SizeChange as 50 by 50.
void frmMain::sizeFromMenu(const QString& size)
{
    Text1->setText(size);
    Text2->setText(size);
    CmdSize_Click();
}

void frmMain::Size100100_Click()
{
    sizeFromMenu(QStringLiteral("100"));
}

void frmMain::Size5050_Click()
{
    sizeFromMenu(QStringLiteral("50"));
}

void frmMain::Size3030_Click()
{
    sizeFromMenu(QStringLiteral("30"));
}
