// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its controls and menus, the command state, the preview,
// help and version windows, and leaving the program. The commands live in
// frmMainFile.cpp (open, paste, save) and frmMainTile.cpp (tile and size).
#include "frmMain.h"

#include "ProgramIcon.h"
#include "SurfaceView.h"
#include "about/frmAbout.h"
#include "desktop/frmWP.h"
#include "picture/PictureFile.h"
#include "platform/JapaneseFonts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

constexpr int kTwipsPerPixel = 15;

constexpr int px(int twips)
{
    return twips / kTwipsPerPixel;
}

QRect twips(int x, int y, int width, int height)
{
    return { px(x), px(y), px(width), px(height) };
}

// The client area and where it sits on the screen.
constexpr int kClientWidth = px(5610);
constexpr int kClientHeight = px(2490);
constexpr int kClientLeft = px(840);
constexpr int kClientTop = px(1215);

tile::Pixel toPixel(const QColor& colour)
{
    return tile::rgb(colour.red(), colour.green(), colour.blue());
}

tile::TileEngine::Colours engineColours()
{
    const QPalette palette = QGuiApplication::palette();
    tile::TileEngine::Colours colours;
    colours.windowBackground = toPixel(palette.color(QPalette::Base));
    // The active window border of the classic Windows scheme; Qt has no role for it.
    colours.activeBorder = tile::rgb(180, 180, 180);
    colours.buttonFace = toPixel(palette.color(QPalette::Button));
    return colours;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(true); // opaque
    label->adjustSize(); // sized to its text
    return label;
}

QLineEdit* makeSizeField(QWidget* parent, const char* name, Qt::Alignment alignment, const QRect& geometry)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(geometry);
    field->setMaxLength(3);
    field->setAlignment(alignment | Qt::AlignVCenter);
    field->setFont(platform::gothicFont(9.75));
    field->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
    return field;
}

QAction* makeAction(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

QAction* makeSeparator(QMenu* menu, const char* name)
{
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QLatin1String(name));
    return separator;
}

QMenu* makeMenu(QMenuBar* bar, const char* name, const QString& text)
{
    QMenu* menu = bar->addMenu(text);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    return menu;
}

} // namespace

// Entry 1 holds every picture format the program reads (Qt's dialog matches
// the patterns whatever the case of a name); entry 2 BMP files only.
const QString frmMain::kFilter
    = QStringLiteral("pictures(*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.webp;*.tif;*.tiff)|"
                     "*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.webp;*.tif;*.tiff|bitmap(*.bmp)|*.bmp");

frmMain::frmMain(const Services& services, QWidget* parent)
    : QMainWindow(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , CommonDialog1(services.fileDialog, services.helpViewer)
    , m_messages(services.messages)
    , m_clipboard(services.clipboard)
    , m_launcher(services.launcher)
    , m_endProgram(services.endProgram)
    , m_readPictureFile(services.readPictureFile)
    , m_engine(engineColours())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tessalo Ver.1.0"));
    setWindowIcon(programIcon());
    setFont(platform::gothicFont(9));

    CommonDialog1.Filter = kFilter;
    CommonDialog1.MaxFileSize = 260;
    if (!m_readPictureFile) {
        m_readPictureFile = [](const QString& path, const platform::PictureReadOptions& options,
                                QString* error) { return platform::readPictureFile(path, options, error); };
    }

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);
    createControls(client);
    // Pictures may be dropped anywhere on the window, the size fields
    // included (they would take a dropped path as text).
    setAcceptDrops(true);
    Text1->setAcceptDrops(false);
    Text2->setAcceptDrops(false);
    createMenus();
    setControlTabOrder();
    connectCommands();
    showCommandState();

    // The client area has its design size and position; the menu bar (when it
    // is part of the window) lies above it, as tall as the window's layout
    // makes it: its height for the window's width, which the Windows style
    // makes a pixel more than its size hint.
    const int menuHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->heightForWidth(kClientWidth);
    setFixedSize(kClientWidth, kClientHeight + menuHeight);
    setGeometry(kClientLeft, kClientTop - menuHeight, kClientWidth, kClientHeight + menuHeight);
}

frmMain::~frmMain()
{
    // Windows without a parent of their own go with the main window.
    delete m_frmWP;
    delete m_frmAbout;
}

frmWP* frmMain::preview() const
{
    return m_frmWP;
}

frmAbout* frmMain::versionWindow() const
{
    return m_frmAbout;
}

void frmMain::createControls(QWidget* client)
{
    cmdLoad = makeButton(client, "cmdLoad", QStringLiteral("画像読込"), twips(1920, 150, 1125, 375));
    CmdPaste = makeButton(client, "CmdPaste", QStringLiteral("貼り付け"), twips(1920, 600, 1125, 375));
    cmdKscope = makeButton(client, "cmdKscope", QStringLiteral("万華鏡効果"), twips(1920, 1080, 1125, 375));
    CmdKscope2 = makeButton(client, "CmdKscope2", QStringLiteral("万華鏡×２"), twips(3120, 120, 1125, 375));
    CmdUndo = makeButton(client, "CmdUndo", QStringLiteral("取り消し"), twips(3120, 600, 1095, 375));
    cmdWP = makeButton(client, "cmdWP", QStringLiteral("タイル表示"), twips(3120, 1080, 1125, 375));
    cmdSave = makeButton(client, "cmdSave", QStringLiteral("保  存"), twips(4320, 120, 1125, 375));
    cmdOsave = makeButton(client, "cmdOsave", QStringLiteral("上書き保存"), twips(4320, 600, 1125, 375));
    cmdEnd = makeButton(client, "cmdEnd", QStringLiteral("終  了"), twips(4320, 1080, 1125, 375));
    CmdSize = makeButton(client, "CmdSize", QStringLiteral("サイズ変更"), twips(4320, 1560, 1125, 375));

    picMain = new SurfaceView(m_engine.picMain(), client);
    picMain->setObjectName(QStringLiteral("picMain"));
    picMain->move(px(150), px(150));
    // The hidden surfaces lie beyond the client area's right edge.
    picLoad = new SurfaceView(m_engine.picLoad(), client);
    picLoad->setObjectName(QStringLiteral("picLoad"));
    picLoad->move(px(6120), px(1800));
    picBack = new SurfaceView(m_engine.picBack(), client);
    picBack->setObjectName(QStringLiteral("picBack"));
    picBack->move(px(6120), px(120));

    Label1 = makeLabel(client, "Label1", QStringLiteral("Width"), twips(1995, 1605, 450, 180));
    Text1 = makeSizeField(client, "Text1", Qt::AlignRight, twips(2550, 1605, 450, 285));
    Label2 = makeLabel(client, "Label2", QStringLiteral("Height"), twips(3165, 1605, 540, 180));
    Text2 = makeSizeField(client, "Text2", Qt::AlignLeft, twips(3780, 1605, 450, 285));
    Label3 = makeLabel(client, "Label3", QStringLiteral("File Name"), twips(150, 2100, 810, 180));
    LblFilename = makeLabel(client, "LblFilename", QString(), twips(1080, 2100, 90, 180));

    // A line one pixel high, from x = 120 to 5400 twips, in the button-shadow colour.
    Line1 = new QWidget(client);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setGeometry(px(120), px(2325), px(5400) - px(120), 1);
    QPalette linePalette = Line1->palette();
    linePalette.setColor(QPalette::Window, linePalette.color(QPalette::Dark));
    Line1->setPalette(linePalette);
    Line1->setAutoFillBackground(true);
}

void frmMain::createMenus()
{
    QMenuBar* bar = menuBar();
    mFile1 = makeMenu(bar, "mFile1", QStringLiteral("ﾌｧｲﾙ(&F)"));
    mcmdload = makeAction(mFile1, "mcmdload", QStringLiteral("画像読込(&O)"));
    mcmdpaste = makeAction(mFile1, "mcmdpaste", QStringLiteral("貼り付け(&P)"));
    mcmdosave = makeAction(mFile1, "mcmdosave", QStringLiteral("上書き保存(&S)"));
    mcmdsave = makeAction(mFile1, "mcmdsave", QStringLiteral("名前をつけて保存(&A)"));
    mFile = makeSeparator(mFile1, "mFile");
    mcmdend = makeAction(mFile1, "mcmdend", QStringLiteral("Tessaloの終了(&X)"));

    mEdit = makeMenu(bar, "mEdit", QStringLiteral("編集(&E)"));
    mcmdundo = makeAction(mEdit, "mcmdundo", QStringLiteral("取り消し(&U)"));
    mEdit2 = makeSeparator(mEdit, "mEdit2");
    mcmdkscope = makeAction(mEdit, "mcmdkscope", QStringLiteral("万華鏡効果(&K)"));
    mcmdkscope2 = makeAction(mEdit, "mcmdkscope2", QStringLiteral("万華鏡効果×２(&M)"));
    mEdit3 = makeSeparator(mEdit, "mEdit3");
    mcmdsize = mEdit->addMenu(QStringLiteral("ｻｲｽﾞ変更(&S)"));
    mcmdsize->setObjectName(QStringLiteral("mcmdsize"));
    mcmdsize->menuAction()->setObjectName(QStringLiteral("mcmdsize"));
    Size100100 = makeAction(mcmdsize, "Size100100", QStringLiteral("100×100"));
    Size5050 = makeAction(mcmdsize, "Size5050", QStringLiteral("50×50"));
    Size3030 = makeAction(mcmdsize, "Size3030", QStringLiteral("30×30"));

    mView = makeMenu(bar, "mView", QStringLiteral("ﾋﾞｭｰﾜ(&V)"));
    mcmdWP = makeAction(mView, "mcmdWP", QStringLiteral("ﾀｲﾙ表示(&T)"));

    mhelp = makeMenu(bar, "mhelp", QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    mkHelp = makeAction(mhelp, "mkHelp", QStringLiteral("「Tessalo」ﾍﾙﾌﾟ"));
    mhelp1 = makeSeparator(mhelp, "mhelp1");
    mVer = makeAction(mhelp, "mVer", QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));

    // A drop-down menu is a window of its own and would take the
    // application's font, not the window's: it gets the bar's face.
    for (QMenu* menu : { mFile1, mEdit, mcmdsize, mView, mhelp })
        menu->setFont(bar->font());
}

void frmMain::setControlTabOrder()
{
    QWidget* const order[] = { cmdLoad, cmdKscope, cmdWP, CmdKscope2, CmdUndo, CmdPaste, cmdSave, cmdOsave,
        cmdEnd, Text1, Text2, CmdSize };
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    for (QWidget* w : std::initializer_list<QWidget*> {
             picMain, picLoad, picBack, Label1, Label2, Label3, LblFilename, Line1 })
        w->setFocusPolicy(Qt::NoFocus);
}

void frmMain::connectCommands()
{
    connect(cmdLoad, &QPushButton::clicked, this, &frmMain::cmdLoad_Click);
    connect(CmdPaste, &QPushButton::clicked, this, &frmMain::CmdPaste_Click);
    connect(cmdKscope, &QPushButton::clicked, this, &frmMain::cmdKscope_Click);
    connect(CmdKscope2, &QPushButton::clicked, this, &frmMain::CmdKscope2_Click);
    connect(CmdUndo, &QPushButton::clicked, this, &frmMain::CmdUndo_Click);
    connect(cmdWP, &QPushButton::clicked, this, &frmMain::cmdWP_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmMain::cmdSave_Click);
    connect(cmdOsave, &QPushButton::clicked, this, &frmMain::cmdOsave_Click);
    connect(cmdEnd, &QPushButton::clicked, this, &frmMain::cmdEnd_Click);
    connect(CmdSize, &QPushButton::clicked, this, &frmMain::CmdSize_Click);
    connect(Text1, &QLineEdit::textChanged, this, &frmMain::Text1_Change);
    connect(Text2, &QLineEdit::textChanged, this, &frmMain::Text2_Change);

    connect(mcmdload, &QAction::triggered, this, &frmMain::mcmdload_Click);
    connect(mcmdpaste, &QAction::triggered, this, &frmMain::mcmdpaste_Click);
    connect(mcmdosave, &QAction::triggered, this, &frmMain::mcmdosave_Click);
    connect(mcmdsave, &QAction::triggered, this, &frmMain::mcmdsave_Click);
    connect(mcmdend, &QAction::triggered, this, &frmMain::mcmdend_Click);
    connect(mcmdundo, &QAction::triggered, this, &frmMain::mcmdundo_Click);
    connect(mcmdkscope, &QAction::triggered, this, &frmMain::mcmdkscope_Click);
    connect(mcmdkscope2, &QAction::triggered, this, &frmMain::mcmdkscope2_Click);
    connect(Size100100, &QAction::triggered, this, &frmMain::Size100100_Click);
    connect(Size5050, &QAction::triggered, this, &frmMain::Size5050_Click);
    connect(Size3030, &QAction::triggered, this, &frmMain::Size3030_Click);
    connect(mcmdWP, &QAction::triggered, this, &frmMain::mcmdWP_Click);
    connect(mkHelp, &QAction::triggered, this, &frmMain::mkHelp_Click);
    connect(mVer, &QAction::triggered, this, &frmMain::mVer_Click);
}

void frmMain::applyColumn(CommandState::Event event)
{
    m_state.apply(event);
    showCommandState();
}

void frmMain::showCommandState()
{
    using Row = CommandState::Row;
    const auto set = [this](Row row, QWidget* button, QAction* entry) {
        const bool on = m_state.isOn(row);
        if (button)
            button->setEnabled(on);
        if (entry)
            entry->setEnabled(on);
    };
    set(Row::Kscope, cmdKscope, mcmdkscope);
    set(Row::Kscope2, CmdKscope2, mcmdkscope2);
    set(Row::Undo, CmdUndo, mcmdundo);
    set(Row::Save, cmdSave, mcmdsave);
    set(Row::Osave, cmdOsave, mcmdosave);
    set(Row::WP, cmdWP, mcmdWP);
    set(Row::Size, CmdSize, nullptr);
    set(Row::SizeMenu, nullptr, mcmdsize->menuAction());

    // Locked fields can be read and selected but not typed into.
    const bool unlocked = m_state.isOn(Row::SizeFields);
    for (QLineEdit* field : { Text1, Text2 }) {
        field->setReadOnly(!unlocked);
        // Sizes are typed as plain digits: no input method.
        field->setAttribute(Qt::WA_InputMethodEnabled, false);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base,
            unlocked ? QColor(Qt::white) : QGuiApplication::palette().color(QPalette::Button));
        field->setPalette(palette);
    }

    if (m_frmWP)
        m_frmWP->Command2->setEnabled(m_state.isOn(Row::Command2));
}

void frmMain::cmdWP_Click()
{
    if (!m_frmWP) {
        // Its own top-level window with a task bar entry; the main window
        // closes it when it is unloaded.
        m_frmWP = new frmWP(m_engine.picMain(), m_messages);
        connect(m_frmWP, &frmWP::wallpaperApplied, this,
            [this] { applyColumn(CommandState::Event::WallpaperApplied); });
        m_frmWP->Command2->setEnabled(m_state.isOn(CommandState::Row::Command2));
    }
    m_frmWP->TilePicture(m_engine.picMain());
    m_frmWP->PlaceBelow(*this);
    applyColumn(CommandState::Event::PreviewShown);
    m_frmWP->show();
}

void frmMain::mkHelp_Click()
{
    CommonDialog1.HelpFile = QStringLiteral("Tessalo.hlp");
    CommonDialog1.HelpCommand = platform::CommonDialog::cdlHelpContents;
    CommonDialog1.ShowHelp();
}

void frmMain::mVer_Click()
{
    if (!m_frmAbout) {
        // No parent: an open version window keeps the program running after
        // the main window has closed. Owned by it where that keeps the
        // window off the task bar.
        m_frmAbout = new frmAbout(m_messages, m_launcher, this);
    }
    m_frmAbout->show();
    m_frmAbout->raise();
    m_frmAbout->activateWindow();
}

void frmMain::cmdEnd_Click()
{
    close();
    endProgram();
}

void frmMain::mcmdend_Click()
{
    endProgram();
}

void frmMain::Form_QueryUnload()
{
    if (m_frmWP)
        m_frmWP->close();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // The unload is never cancelled, not even by a read, which cannot be
    // stopped: its picture has nowhere to go now. The program ends as ever
    // when no window is left (see main).
    m_read.abandon();
    Form_QueryUnload();
    event->accept();
}

void frmMain::endProgram()
{
    if (m_endProgram)
        m_endProgram();
    else
        QCoreApplication::exit(0);
}
