// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/autostart.h"

#include "platform/run_time_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace velkaro {

namespace {

// A value of the entry's Exec key: quoted, with the characters the desktop entry format reserves
// inside quotes escaped, then its string escaping (a backslash doubled) over that, and a percent
// sign doubled, as field codes begin with one.
QString execArgument(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        if (c == u'\\')
            quoted += QLatin1String("\\\\\\\\");
        else if (c == u'"' || c == u'`' || c == u'$')
            quoted += QLatin1String("\\\\") + c;
        else if (c == u'%')
            quoted += QLatin1String("%%");
        else
            quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A value of a plain string key (TryExec).
QString stringValue(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else
            out += c;
    }
    return out;
}

bool hasControlCharacters(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    return false;
}

QString installedEntry() {
    const QString exe = QString::fromStdString(executableFolder());
    const QString path = exe + QStringLiteral("../share/velkaro/autostart/velkaro.desktop");
    return QFileInfo::exists(path) ? QFileInfo(path).canonicalFilePath() : QString();
}

} // namespace

QString autostartFile() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Relative values are to be ignored, as the base directory rules say.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/velkaro.desktop");
}

bool autostartEnabled() {
    QFile file(autostartFile());
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A desktop's own switch for the entry turns it off without removing it.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
    }
    return true;
}

QString autostartEntry(const QString& executable) {
    // A path the format cannot carry safely starts the program by its name from the PATH.
    const bool usable =
        !executable.isEmpty() && QDir::isAbsolutePath(executable) && !hasControlCharacters(executable);
    const QString tryExec = usable ? stringValue(executable) : QStringLiteral("velkaro");
    const QString exec = usable ? execArgument(executable) : QStringLiteral("velkaro");
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Velkaro\n"
                          "Comment=Keeps the Velkaro mouse's battery and links in the tray\n"
                          "TryExec=%1\n"
                          "Exec=%2 --tray\n"
                          "Icon=velkaro\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(tryExec, exec);
}

bool setAutostart(bool enabled, QString* error) {
    const QString path = autostartFile();
    if (!enabled) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return true;
        QFile file(path);
        if (file.remove()) return true;
        if (error) *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error) *error = QFileInfo(path).absolutePath() + QStringLiteral(": cannot be made a folder");
        return false;
    }
    QByteArray content;
    if (const QString installed = installedEntry(); !installed.isEmpty()) {
        QFile source(installed);
        if (source.open(QIODevice::ReadOnly)) content = source.readAll();
    }
    if (content.isEmpty()) content = autostartEntry(QCoreApplication::applicationFilePath()).toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        if (error) *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

} // namespace velkaro
