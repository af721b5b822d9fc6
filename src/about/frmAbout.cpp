// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/frmAbout.h"

#include "AppInfo.h"
#include "about/TaskbarHint.h"
#include "about/WordBreakLabel.h"
#include "platform/JapaneseFonts.h"
#include "platform/MessageBox.h"
#include "platform/ProgramLauncher.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

#include <array>
#include <cstring>

namespace {

// Layout positions are in twips, 15 to a pixel.
constexpr int px(int twips)
{
    return twips / 15;
}

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

// Where the system-information program is registered on the machine.
const QString gREGKEYSYSINFOLOC = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString gREGVALSYSINFOLOC = QStringLiteral("MSINFO");
const QString gREGKEYSYSINFO = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString gREGVALSYSINFO = QStringLiteral("PATH");

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A label that never cuts its one line of text: it keeps its design size or
// grows to the right to fit what it shows.
void fitWidth(QLabel* label)
{
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 1;
    if (needed > label->width())
        label->resize(needed, label->height());
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

} // namespace

frmAbout::frmAbout(platform::MessageBox& messages, platform::ProgramLauncher& launcher, QWidget* owner)
    : QDialog(nullptr,
        // A fixed dialog border (on Windows the thin one; elsewhere the fixed
        // size is what the window manager reads).
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_messages(messages)
    , m_launcher(launcher)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Tessalo ﾊﾞｰｼﾞｮﾝ情報"));
    setWindowIcon(QApplication::windowIcon());
    // The window's own font: the proportional Gothic face of a Japanese
    // desktop, 9 point, for which the labels' design widths were made.
    setFont(platform::proportionalGothicFont(9));
    // The client area, fixed, at its design position on the screen.
    setGeometry(twipsRect(2340, 1935, 5070, 2160));
    setFixedSize(px(5070), px(2160));

    picIcon = makeLabel(this, "picIcon", QString(), twipsRect(240, 240, 540, 540));
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        const QPixmap pixmap = icon.pixmap(QSize(32, 32));
        picIcon->setPixmap(pixmap);
        // Sized to the picture.
        picIcon->resize(pixmap.deviceIndependentSize().toSize());
    }

    lblTitle = makeLabel(this, "lblTitle", QStringLiteral("Tessalo"), twipsRect(1050, 240, 900, 180));
    lblTitle->setFont(platform::gothicFont(9));
    lblVersion = makeLabel(this, "lblVersion", QStringLiteral("ﾊﾞｰｼﾞｮﾝ"), twipsRect(2160, 240, 615, 180));
    lblDescription = makeLabel(this, "lblDescription",
        QStringLiteral("タイル表示に適した連続性のある壁紙を作るソフト"), twipsRect(1050, 600, 3765, 180));
    // Thirty-three spaces push the second sentence onto a line of its own.
    lblDisclaimer
        = new WordBreakLabel(QStringLiteral("このソフトに関しての詳しい情報は、ヘルプを参照して下さい。")
                + QString(33, QLatin1Char(' ')) + QStringLiteral("このソフトはフリーソフトです。"),
            this);
    lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    lblDisclaimer->setGeometry(twipsRect(120, 1080, 3360, 780));
    for (QWidget* black : std::initializer_list<QWidget*> { lblDescription, lblDisclaimer }) {
        QPalette palette = black->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        black->setPalette(palette);
    }

    cmdOK = makeButton(this, "cmdOK", QStringLiteral("OK"), twipsRect(3600, 1080, 1310, 345));
    cmdOK->setDefault(true);
    cmdSysInfo
        = makeButton(this, "cmdSysInfo", QStringLiteral("ｼｽﾃﾑ情報(&S)..."), twipsRect(3600, 1560, 1310, 345));
    // The icon is a picture box, a tab stop between the two buttons; the
    // labels take no focus. The window opens with OK focused.
    picIcon->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(cmdOK, picIcon);
    setTabOrder(picIcon, cmdSysInfo);
    cmdOK->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    Form_Load();
}

void frmAbout::Form_Load()
{
    const QString title = QString::fromUtf8(appinfo::kTitle);
    setWindowTitle(title + QStringLiteral("のﾊﾞｰｼﾞｮﾝ情報"));
    lblVersion->setText(QStringLiteral("ﾊﾞｰｼﾞｮﾝ ") + QString::number(appinfo::kMajor) + QLatin1Char('.')
        + QString::number(appinfo::kMinor) + QLatin1Char('.') + QString::number(appinfo::kRevision));
    fitWidth(lblVersion);
    lblTitle->setText(title);
    fitWidth(lblTitle);
}

void frmAbout::cmdOK_Click()
{
    close();
}

void frmAbout::reject()
{
    cmdOK_Click();
}

void frmAbout::closeEvent(QCloseEvent* event)
{
    // Closing unloads the window. QDialog would turn a close into reject(),
    // which here is OK, which closes: the close is simply taken.
    event->accept();
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo();
}

void frmAbout::StartSysInfo()
{
    QString SysInfoPath;
    bool started = false;
    if (GetKeyValue(platform::HKEY_LOCAL_MACHINE, gREGKEYSYSINFO, gREGVALSYSINFO, SysInfoPath)) {
        started = m_launcher.startDetached(SysInfoPath);
    } else if (GetKeyValue(platform::HKEY_LOCAL_MACHINE, gREGKEYSYSINFOLOC, gREGVALSYSINFOLOC, SysInfoPath)) {
        const QString program = SysInfoPath + QDir::separator() + QStringLiteral("MSINFO32.EXE");
        if (QFileInfo(program).isFile())
            started = m_launcher.startDetached(program);
    }
    if (!started)
        m_messages.show(QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません"), QString());
}

bool frmAbout::GetKeyValue(
    platform::HKEY KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal)
{
    // Reading is all this needs: a key opened for writing as well is refused
    // to anyone who may not change the machine's settings.
    platform::HKEY hKey = nullptr;
    const QByteArray keyName = KeyName.toUtf8();
    if (platform::RegOpenKeyExA(KeyRoot, keyName.constData(), 0, platform::KEY_READ, &hKey)
        != platform::ERROR_SUCCESS) {
        KeyVal.clear();
        return false;
    }

    std::array<platform::BYTE, 1024> buffer {};
    platform::DWORD size = static_cast<platform::DWORD>(buffer.size());
    platform::DWORD type = 0;
    const QByteArray valueName = SubKeyRef.toUtf8();
    if (platform::RegQueryValueExA(hKey, valueName.constData(), nullptr, &type, buffer.data(), &size)
        != platform::ERROR_SUCCESS) {
        KeyVal.clear();
        platform::RegCloseKey(hKey);
        return false;
    }

    if (type == platform::REG_SZ) {
        const auto* text = reinterpret_cast<const char*>(buffer.data());
        const std::size_t length = qMin<std::size_t>(size, buffer.size());
        KeyVal = QString::fromUtf8(text, static_cast<qsizetype>(::strnlen(text, length)));
    } else if (type == platform::REG_DWORD) {
        // The four bytes, least significant first, as one number. Taken as
        // whole bytes: a zero byte or a byte below 16 is part of the number.
        quint32 value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | buffer[static_cast<std::size_t>(i)];
        KeyVal = QString::number(value);
    }
    platform::RegCloseKey(hKey);
    return true;
}

void frmAbout::showEvent(QShowEvent* event)
{
    // Before the window is mapped, so the window manager reads the hint.
    keepOutOfTaskbar(this, m_owner);
    QDialog::showEvent(event);
}

void frmAbout::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // Line1: an etched separator of two 2-pixel lines at the same height. The
    // grey one is drawn inside its width (one pixel higher), the white one
    // over it, leaving a grey edge above a white one.
    QPainter painter(this);
    painter.fillRect(
        QRect(QPoint(px(120), px(960) - 1), QPoint(px(4920) - 1, px(960))), QColor(128, 128, 128));
    painter.fillRect(QRect(QPoint(px(120), px(960)), QPoint(px(4800) - 1, px(960) + 1)), Qt::white);
}
