// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BackgroundRead.h"
#include "CommandState.h"
#include "picture/PictureReadOptions.h"
#include "platform/CommonDialog.h"
#include "tile/TileEngine.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <optional>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class SurfaceView;
class frmAbout;
class frmWP;

namespace platform {
class Clipboard;
class FileDialog;
class HelpViewer;
class MessageBox;
class ProgramLauncher;
} // namespace platform

// The main window: the working tile, the size fields, the file-name label,
// the command buttons and the menu bar. It owns the tile engine's three
// surfaces and the file dialog component for the whole run, and keeps the
// command state: every command applies its column of the table after its
// work, and the controls show what the table holds.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // What the window takes from the system. All must outlive the window.
    struct Services {
        platform::MessageBox& messages;
        platform::FileDialog& fileDialog;
        platform::Clipboard& clipboard;
        platform::HelpViewer& helpViewer;
        platform::ProgramLauncher& launcher;
        // Ends the program; QCoreApplication::exit(0) when not given.
        std::function<void()> endProgram = {};
        // Reads a picture file (the open command's, a dropped or copied
        // file's), off the window's thread; platform::readPictureFile when
        // not given.
        std::function<std::optional<tile::Picture>(
            const QString& path, const platform::PictureReadOptions& options, QString* error)>
            readPictureFile = {};
    };

    explicit frmMain(const Services& services, QWidget* parent = nullptr);
    ~frmMain() override;

    const tile::TileEngine& engine() const { return m_engine; }
    const CommandState& commandState() const { return m_state; }
    // Whether a command is reading a picture (a file, the clipboard, a
    // drop): meanwhile the window paints, shows the wait cursor and takes no
    // input, and the command goes on once the read is done.
    bool isReading() const { return m_read.running(); }
    // The preview window while it is loaded.
    frmWP* preview() const;
    // The version window while it is open.
    frmAbout* versionWindow() const;

    // Controls, under the names the Windows program gave them.
    QPushButton* cmdLoad;
    QPushButton* CmdPaste;
    QPushButton* cmdKscope;
    QPushButton* CmdKscope2;
    QPushButton* CmdUndo;
    QPushButton* cmdWP;
    QPushButton* cmdSave;
    QPushButton* cmdOsave;
    QPushButton* cmdEnd;
    QPushButton* CmdSize;
    SurfaceView* picMain;
    SurfaceView* picLoad;
    SurfaceView* picBack;
    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QLineEdit* Text2;
    QLabel* Label3;
    QLabel* LblFilename;
    QWidget* Line1;
    platform::CommonDialog CommonDialog1;

    // The menu bar.
    QMenu* mFile1;
    QAction* mcmdload;
    QAction* mcmdpaste;
    QAction* mcmdosave;
    QAction* mcmdsave;
    QAction* mFile;
    QAction* mcmdend;
    QMenu* mEdit;
    QAction* mcmdundo;
    QAction* mEdit2;
    QAction* mcmdkscope;
    QAction* mcmdkscope2;
    QAction* mEdit3;
    QMenu* mcmdsize;
    QAction* Size100100;
    QAction* Size5050;
    QAction* Size3030;
    QMenu* mView;
    QAction* mcmdWP;
    QMenu* mhelp;
    QAction* mkHelp;
    QAction* mhelp1;
    QAction* mVer;

    // The file dialog's filter at design time.
    static const QString kFilter;

    // Opens the picture file `path` (a full path) as the open command does
    // once its dialog has returned it with filter entry `filterIndex` (1:
    // pictures, 2: bitmaps): the file is read (isReading() meanwhile), then
    // FileName and FilterIndex of CommonDialog1 take them, the picture is
    // imported, the label shows the path and the Open-or-paste column
    // applies. A file that cannot be read as a picture is named in a message,
    // with the reason, and changes nothing. The command line, drops and
    // copied files open pictures through here too. Does nothing while
    // another read runs.
    void openPictureFile(const QString& path, int filterIndex = 1);

public slots:
    // Open a picture file; paste the clipboard's bitmap.
    void cmdLoad_Click();
    void CmdPaste_Click();
    // Save as; overwrite the current file.
    void cmdSave_Click();
    void cmdOsave_Click();
    // The tile commands.
    void cmdKscope_Click();
    void CmdKscope2_Click();
    void CmdUndo_Click();
    void CmdSize_Click();
    void Size100100_Click();
    void Size5050_Click();
    void Size3030_Click();
    void Text1_Change();
    void Text2_Change();
    // The preview, help and version windows.
    void cmdWP_Click();
    void mkHelp_Click();
    void mVer_Click();
    // Leaving.
    void cmdEnd_Click();
    void mcmdend_Click();
    void Form_QueryUnload();

    // Menu entries: each only runs its button's procedure.
    void mcmdload_Click() { cmdLoad_Click(); }
    void mcmdpaste_Click() { CmdPaste_Click(); }
    void mcmdosave_Click() { cmdOsave_Click(); }
    void mcmdsave_Click() { cmdSave_Click(); }
    void mcmdundo_Click() { CmdUndo_Click(); }
    void mcmdkscope_Click() { cmdKscope_Click(); }
    void mcmdkscope2_Click() { CmdKscope2_Click(); }
    void mcmdWP_Click() { cmdWP_Click(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    // A picture file or image data dragged anywhere onto the window.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class SaveOutcome { Saved, Cancelled, Failed };
    // The dialog members a failed or cancelled command puts back.
    struct DialogMemory {
        QString fileName;
        int filterIndex = 1;
        int flags = 0;
    };

    void createControls(QWidget* client);
    void createMenus();
    void setControlTabOrder();
    void connectCommands();

    void applyColumn(CommandState::Event event);
    void showCommandState();
    void refreshSurfaces();
    void writeSizeFields(const tile::TileSize& size);
    void setFileNameLabel(const QString& text);
    // How every picture is read, whichever way it comes in: within the same
    // limits, its transparent pixels over picLoad's background.
    platform::PictureReadOptions readOptions() const;
    void importIntoTile(const tile::Picture& picture);
    // The end of an open and of a paste: the picture in the tile, the label
    // and the Open-or-paste column.
    void importFile(const QString& path, int filterIndex, const tile::Picture& picture);
    void importPasted(const tile::Picture& picture);
    // The message of a file that could not be opened as a picture.
    void showOpenError(const QString& path, const QString& reason);
    // The paste once the clipboard's list (and a copied file) has been read.
    struct ClipboardOffer;
    void pasteOffer(ClipboardOffer offer);
    // The end of a drop of image data: the picture read, or a message.
    void importDropped(std::optional<tile::Picture> picture);
    // Accepts a drag as a copy or a link, never as a move (the source would
    // delete what it gave); false, and ignored, when the source offers neither.
    static bool takeAsCopy(QDropEvent* event);
    void sizeFromMenu(const QString& size);
    bool validateSizeField(QLineEdit* field, float& value);

    SaveOutcome saveAs();
    // The overwrite's own write over the current file, a BMP by its content
    // (any other file is not replaced: the save dialog is shown instead).
    // False when it has not run: the file could not be read or written.
    bool overwriteSaveInPlace();
    bool writeTile(const QString& path);
    DialogMemory rememberDialog() const;
    void restoreDialog(const DialogMemory& memory);
    void endProgram();

    platform::MessageBox& m_messages;
    platform::Clipboard& m_clipboard;
    platform::ProgramLauncher& m_launcher;
    std::function<void()> m_endProgram;
    std::function<std::optional<tile::Picture>(
        const QString& path, const platform::PictureReadOptions& options, QString* error)>
        m_readPictureFile;
    BackgroundRead m_read;

    tile::TileEngine m_engine;
    CommandState m_state;
    QPointer<frmWP> m_frmWP;
    QPointer<frmAbout> m_frmAbout;
    bool m_dragTaken = false; // the drag over the window brings a picture
};
