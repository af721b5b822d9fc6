// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>

// Which commands are available: one table whose columns are the events that
// change it and whose rows are the controls (a button and its menu entry
// share a row). Applying a column sets each row the column names and leaves
// the blank ones as they are. Nothing else enables or disables a command.
class CommandState {
public:
    enum class Event {
        OpenOrPaste,
        Kaleidoscope,
        HalfScale,
        Undo,
        SizeChangeDone,
        SizeFieldChanged,
        OverwriteSave,
        PreviewShown,
        WallpaperApplied,
    };
    static constexpr std::size_t kEvents = 9;

    enum class Row {
        Kscope, // cmdKscope, mcmdkscope
        Kscope2, // CmdKscope2, mcmdkscope2
        Undo, // CmdUndo, mcmdundo
        Save, // cmdSave, mcmdsave
        Osave, // cmdOsave, mcmdosave
        WP, // cmdWP, mcmdWP
        Size, // CmdSize
        SizeMenu, // mcmdsize
        SizeFields, // Text1, Text2: on = unlocked (white), off = locked (button face)
        Command2, // the preview's wallpaper button; kept while the preview is closed
    };
    static constexpr std::size_t kRows = 10;

    // The state at start: every row off, the size fields locked.
    CommandState() = default;

    void apply(Event event);
    bool isOn(Row row) const { return m_on[static_cast<std::size_t>(row)]; }

private:
    std::array<bool, kRows> m_on {};
};
