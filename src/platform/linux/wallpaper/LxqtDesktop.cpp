// SPDX-License-Identifier: GPL-3.0-or-later
#include "LxqtDesktop.h"

#include "platform/linux/Xcb.h"

#include "files/ReplacingFile.h"
#include "platform/linux/SettingsFiles.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

namespace {
// Writes a wallpaper mode into pcmanfm-qt's settings.conf and restarts the desktop when it would
// otherwise write its old mode back. keepWallpaperMode() drives it: the session bus gives the
// process id, the process's command line the profile, and the profile the file's path.
// ShownWindows then asks the X server whether a restart would close anything but the desktop. The
// order matters: the old content is read before the first write, and the mode is written again
// between the old desktop's end and the new one's start.
const QString kService = QStringLiteral("org.pcmanfm.PCManFM");
constexpr qint64 kMaxSettingsSize = 1024 * 1024;
// Bounds two separate waits, for the old desktop to leave the bus and for the new one to show a
// window, so a restart can block the caller for about twice this long.
constexpr int kQuitPatienceMs = 10000;

// The running desktop's process, or 0.
uint desktopPid()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return 0;
    // The reply is invalid when nobody owns the name, which is how a desktop that is not running
    // becomes 0.
    const QDBusReply<uint> pid = bus.interface()->servicePid(kService);
    return pid.isValid() ? pid.value() : 0;
}

// The --profile the desktop's command line names (LXQt starts it with
// --profile=lxqt), "default" when it names none, "lxqt" when no desktop runs.
QString profileOf(uint pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (pid == 0 || !cmdline.open(QIODevice::ReadOnly))
        return QStringLiteral("lxqt");
    // The kernel ends each argument with a NUL, so the split leaves an empty last element. A
    // trailing "--profile" with no value therefore yields an empty profile, which the check below
    // passes over.
    const QList<QByteArray> arguments = cmdline.readAll().split('\0');
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments.at(i);
        QByteArray profile;
        if (argument.startsWith("--profile="))
            profile = argument.mid(10);
        else if ((argument == "--profile" || argument == "-p") && i + 1 < arguments.size())
            profile = arguments.at(i + 1);
        // One folder name, nothing that leads elsewhere.
        if (!profile.isEmpty() && !profile.contains('/') && profile != "." && profile != "..")
            return QString::fromLocal8Bit(profile);
    }
    return QStringLiteral("default");
}

// The first 32-bit item of a window's property, atoms included. It is 0 when the window is gone,
// or the property is missing or of another type, so callers must not look for 0 as a real value.
uint32_t cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    xcb::Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), 4);
    return value;
}

// The windows that a process shows on the X display, and whether each is a
// desktop window.
class ShownWindows {
public:
    ShownWindows()
        : m_connection(xcb_connect(nullptr, &m_screenNumber), &xcb_disconnect)
    {
    }

    // False where they cannot be told (no X display).
    bool usable()
    {
        // Call this before of(): it fills in the root window and the atoms that of() compares
        // with. xcb_connect() returns an object even when it fails, so the error has to be asked
        // for here.
        xcb_connection_t* c = m_connection.get();
        if (qEnvironmentVariableIsEmpty("DISPLAY") || xcb_connection_has_error(c))
            return false;
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < m_screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return false;
        m_root = screens.data->root;
        m_pid = xcb::atom(c, "_NET_WM_PID", true);
        m_type = xcb::atom(c, "_NET_WM_WINDOW_TYPE", true);
        m_desktop = xcb::atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP", true);
        // All three atoms must exist. With m_desktop left at XCB_ATOM_NONE (0), a window without a
        // type, for which cardinal() also gives 0, would pass for a desktop window.
        return m_pid != XCB_ATOM_NONE && m_type != XCB_ATOM_NONE && m_desktop != XCB_ATOM_NONE;
    }

    struct Window {
        xcb_window_t id;
        bool desktop;
    };
    std::vector<Window> of(uint pid)
    {
        xcb_connection_t* c = m_connection.get();
        // Top-level windows, and those a window manager has put into frames.
        std::vector<xcb_window_t> windows;
        for (const xcb_window_t top : children(m_root)) {
            windows.push_back(top);
            // A window manager that reparents makes the client window a child of its frame, and
            // the process id is set on the client, so the top level alone would miss it.
            for (const xcb_window_t inner : children(top))
                windows.push_back(inner);
        }
        std::vector<Window> shown;
        for (const xcb_window_t window : windows) {
            if (cardinal(c, window, m_pid, XCB_ATOM_CARDINAL) != pid)
                continue;
            // A window destroyed since the tree was read gives no reply here and is left out.
            xcb::Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                shown.push_back({ window, cardinal(c, window, m_type, XCB_ATOM_ATOM) == m_desktop });
        }
        return shown;
    }

    // Below every other window (where a window manager runs, it keeps a
    // desktop there itself; without one, the last window shown is on top).
    void lower(xcb_window_t window)
    {
        const uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(m_connection.get(), window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        // xcb only queues the request above; the flush sends it before the connection is closed
        // with this object.
        xcb_flush(m_connection.get());
    }

private:
    std::vector<xcb_window_t> children(xcb_window_t parent)
    {
        xcb_connection_t* c = m_connection.get();
        xcb::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* first = xcb_query_tree_children(tree.get());
        // Copied, because the list lies inside the reply, which is freed on return.
        return std::vector<xcb_window_t>(first, first + xcb_query_tree_children_length(tree.get()));
    }

    // Must stay declared before m_connection: members are initialised in this order, and
    // xcb_connect() writes the screen number here. The other way round, the 0 would overwrite it.
    int m_screenNumber = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_pid = XCB_ATOM_NONE, m_type = XCB_ATOM_NONE, m_desktop = XCB_ATOM_NONE;
};

// Whether every window of `pid` that is shown is a desktop window:
// restarting it then closes nothing the user has open.
bool showsOnlyItsDesktop(uint pid)
{
    ShownWindows windows;
    // When the windows cannot be told, the answer is no, and the desktop is left running.
    if (!windows.usable())
        return false;
    for (const auto& window : windows.of(pid)) {
        if (!window.desktop)
            return false;
    }
    return true;
}

// Once the new desktop shows its windows, puts them below the user's, where
// the old one's were.
void lowerDesktopWhenShown()
{
    ShownWindows windows;
    if (!windows.usable())
        return;
    const QDeadlineTimer patience(kQuitPatienceMs);
    while (!patience.hasExpired()) {
        // Asked anew in each round: the new process has no known id until it takes the bus name.
        // quitDesktop() has seen the old owner leave, so the id found here is not the old one's.
        if (const uint pid = desktopPid()) {
            const auto shown = windows.of(pid);
            if (!shown.empty()) {
                for (const auto& window : shown)
                    windows.lower(window.id);
                return;
            }
        }
        QThread::msleep(20);
    }
}

// Returns false in every case, so that a caller can report and return in one statement; `error`
// may be null.
bool fail(QString* error, const files::FileFailure& failure)
{
    if (error)
        *error = files::fileFailureReason(failure);
    return false;
}

// settings.conf as it is: empty when there is none; nothing when it cannot be read.
std::optional<QByteArray> readSettings(const QString& path, QString* error)
{
    files::FileFailure failure;
    auto content = readRegularFile(path, kMaxSettingsSize, &failure);
    if (content)
        return content;
    // Only a missing file counts as empty settings. Other failures stop the caller, which would
    // otherwise replace a file it could not read with one holding nothing but the mode.
    if (failure.kind == files::FileFailure::Kind::System && failure.error == ENOENT)
        return QByteArray();
    fail(error, failure);
    return std::nullopt;
}

bool writeMode(const QString& path, const QByteArray& mode, QString* error)
{
    // Read afresh on each call, since the desktop may have rewritten the file since the last one.
    const auto content = readSettings(path, error);
    if (!content)
        return false;
    const QByteArray changed = LxqtDesktop::withWallpaperMode(*content, mode);
    files::FileFailure failure;
    // An unchanged text is not written at all; otherwise the profile's folder is made first, as it
    // may not exist yet.
    if (changed != *content
        && (!makeFolders(QFileInfo(path).absolutePath(), &failure)
            || !files::replaceFile(path, changed, &failure)))
        return fail(error, failure);
    return true;
}

// Ends the desktop (it writes its settings as it goes) and waits until it is gone.
bool quitDesktop()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(kService,
        QStringLiteral("/Application"), QStringLiteral("org.pcmanfm.Application"), QStringLiteral("quit")));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    const QDeadlineTimer patience(kQuitPatienceMs);
    // The reply to quit does not mean that the process has ended, so the bus name is watched until
    // it is released. bus.interface() is not null here: the caller already got a process id
    // through it.
    while (bus.interface()->isServiceRegistered(kService)) {
        if (patience.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}
} // namespace

bool LxqtDesktop::keepWallpaperMode(const QByteArray& mode, QString* error)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return true;
    const uint pid = desktopPid();
    const QString profile = profileOf(pid);
    // For example ~/.config/pcmanfm-qt/lxqt/settings.conf.
    const QString path = config + QStringLiteral("/pcmanfm-qt/") + profile + QStringLiteral("/settings.conf");
    // The running desktop has just written its settings: they hold the mode it keeps.
    const auto kept = readSettings(path, error);
    if (!kept || !writeMode(path, mode, error))
        return false;
    // No restart is needed when no desktop runs or when it already keeps this mode, and none is
    // made when it shows other windows. `kept` has to be the content from before writeMode(): read
    // afterwards, it would match `mode` every time.
    if (pid == 0 || wallpaperMode(*kept) == mode || !showsOnlyItsDesktop(pid))
        return true;
    // It would write its own mode back when it ends: started again, it reads ours.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pcmanfm-qt"));
    // The program is looked up before quitting, so that a desktop is not ended which could not be
    // started again. Both cases still return true, as the mode is in the file.
    if (program.isEmpty() || !quitDesktop())
        return true;
    // The desktop has saved its old mode while ending, over the first write. The result is only
    // returned at the end: even if this write fails, the user gets the desktop back.
    const bool written = writeMode(path, mode, error);
    QProcess desktop;
    desktop.setProgram(program);
    desktop.setArguments({ QStringLiteral("--desktop"), QStringLiteral("--profile=") + profile });
    desktop.setStandardInputFile(QProcess::nullDevice());
    desktop.setStandardOutputFile(QProcess::nullDevice());
    desktop.setStandardErrorFile(QProcess::nullDevice());
    if (desktop.startDetached())
        lowerDesktopWhenShown();
    return written;
}

QByteArray LxqtDesktop::wallpaperMode(const QByteArray& content)
{
    bool inDesktop = false;
    // Trimming lets "WallpaperMode = tile" give "tile". A line without '=' has an empty key,
    // because left(-1) is empty, and so does not match.
    for (const QByteArray& line : content.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('['))
            inDesktop = trimmed == "[Desktop]";
        else if (inDesktop && trimmed.left(trimmed.indexOf('=')).trimmed() == "WallpaperMode")
            return trimmed.mid(trimmed.indexOf('=') + 1).trimmed();
    }
    return {};
}

QByteArray LxqtDesktop::withWallpaperMode(const QByteArray& content, const QByteArray& mode)
{
    const QByteArray line = "WallpaperMode=" + mode;
    QList<QByteArray> lines = content.split('\n');
    // Splitting "a\n" gives "a" and an empty piece, and splitting empty content gives one empty
    // piece. That piece is dropped, so that new lines are not added after a blank one.
    const bool endsWithNewline = content.isEmpty() || content.endsWith('\n');
    if (endsWithNewline)
        lines.removeLast();
    qsizetype desktop = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray trimmed = lines.at(i).trimmed();
        if (trimmed.startsWith('[')) {
            if (desktop >= 0)
                break; // the group ended without the key
            if (trimmed == "[Desktop]")
                desktop = i;
            continue;
        }
        if (desktop >= 0) {
            const QByteArray key = trimmed.left(trimmed.indexOf('=')).trimmed();
            if (key == "WallpaperMode") {
                lines[i] = line;
                // Joined with the same ending as before, so a file without a final newline stays
                // without one.
                return lines.join('\n') + (endsWithNewline ? "\n" : "");
            }
        }
    }
    // No [Desktop] group: it is appended, set off by a blank line. With mode "tile", empty content
    // becomes "[Desktop]\nWallpaperMode=tile\n", and "[A]\nx=1\n" becomes
    // "[A]\nx=1\n\n[Desktop]\nWallpaperMode=tile\n".
    if (desktop < 0) {
        if (!lines.isEmpty() && !lines.constLast().trimmed().isEmpty())
            lines << QByteArray();
        lines << "[Desktop]" << line;
    } else {
        // Right below the header, where the key belongs to the group whatever follows it.
        lines.insert(desktop + 1, line);
    }
    return lines.join('\n') + "\n";
}

} // namespace platform
