// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandState.h"

namespace {

enum class Cell { Blank, On, Off };
constexpr Cell _ = Cell::Blank;
constexpr Cell on = Cell::On;
constexpr Cell off = Cell::Off;

using Column = std::array<Cell, CommandState::kEvents>;

// Rows in the order of CommandState::Row, columns in the order of
// CommandState::Event. For the size fields "on" means unlocked.
// clang-format off
constexpr std::array<Column, CommandState::kRows> kTable { {
    //                          Open  Kscope Half  Undo  Size  Field Osave Preview Wallpaper
    /* cmdKscope, mcmdkscope   */ { on,  off,   off,  _,    off,  _,    _,    _,      _   },
    /* CmdKscope2, mcmdkscope2 */ { off, on,    _,    _,    _,    _,    _,    _,      _   },
    /* CmdUndo, mcmdundo       */ { off, _,     on,   off,  off,  _,    _,    _,      _   },
    /* cmdSave, mcmdsave       */ { off, on,    on,   _,    on,   _,    _,    _,      _   },
    /* cmdOsave, mcmdosave     */ { off, on,    on,   _,    on,   _,    off,  _,      _   },
    /* cmdWP, mcmdWP           */ { off, on,    on,   _,    on,   _,    _,    _,      _   },
    /* CmdSize                 */ { off, _,     _,    _,    off,  on,   _,    _,      _   },
    /* mcmdsize                */ { off, on,    _,    _,    _,    _,    _,    _,      _   },
    /* Text1, Text2 (unlocked) */ { off, on,    _,    _,    _,    _,    _,    _,      _   },
    /* Command2 of frmWP       */ { off, _,     off,  off,  off,  _,    _,    on,     off },
} };
// clang-format on

} // namespace

void CommandState::apply(Event event)
{
    for (std::size_t r = 0; r < kRows; ++r) {
        const Cell c = kTable[r][static_cast<std::size_t>(event)];
        if (c != Cell::Blank)
            m_on[r] = c == Cell::On;
    }
}
