// SPDX-License-Identifier: GPL-3.0-or-later
// The user's autostart entry: written and removed in $XDG_CONFIG_HOME/autostart, read back as
// the desktop reads it, and an Exec line that starts this executable whatever its path holds.

#include "app/autostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velkaro::test {
namespace {

class Autostart : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", saved_); }
    QByteArray read() {
        QFile f(autostartFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
    QByteArray saved_;
};

TEST_F(Autostart, TheMenuItemWritesAndRemovesTheUsersOwnEntry) {
    EXPECT_EQ(autostartFile(), dir_.path() + "/autostart/velkaro.desktop");
    EXPECT_FALSE(autostartEnabled());
    QString error;
    ASSERT_TRUE(setAutostart(true, &error)) << error.toStdString();
    EXPECT_TRUE(autostartEnabled());
    const QByteArray entry = read();
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nTryExec=")) << entry.constData();
    EXPECT_TRUE(entry.contains(" --tray\n")) << entry.constData();
    // Twice on is one entry; off removes it, and off again is no error.
    ASSERT_TRUE(setAutostart(true));
    ASSERT_TRUE(setAutostart(false, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(autostartFile()));
    EXPECT_FALSE(autostartEnabled());
    EXPECT_TRUE(setAutostart(false));
}

TEST_F(Autostart, AnEntryTheDesktopWasToldToSkipIsOff) {
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/autostart"));
    for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        QFile f(autostartFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[Desktop Entry]\nExec=velkaro --tray\n") + off + "\n");
        f.close();
        EXPECT_FALSE(autostartEnabled()) << off;
    }
}

TEST_F(Autostart, ARelativeConfigHomeIsIgnored) {
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(autostartFile(), QDir::homePath() + "/.config/autostart/velkaro.desktop");
}

TEST(AutostartEntry, TheExecLineCarriesAnyPathQuotedAndEscaped) {
    struct Case {
        const char* path;
        const char* tryExec;
        const char* exec;
    };
    const Case cases[] = {
        {"/usr/bin/velkaro", "TryExec=/usr/bin/velkaro\n", "Exec=\"/usr/bin/velkaro\" --tray\n"},
        {"/home/a b/velkaro", "TryExec=/home/a b/velkaro\n", "Exec=\"/home/a b/velkaro\" --tray\n"},
        // A quote, a dollar and a backslash are escaped inside the quotes, then the backslashes
        // doubled by the string escaping; a percent sign is doubled.
        {"/opt/x\"$y\\z%/velkaro", "TryExec=/opt/x\"$y\\\\z%/velkaro\n",
         "Exec=\"/opt/x\\\\\"\\\\$y\\\\\\\\z%%/velkaro\" --tray\n"},
        // What the format cannot carry starts the program by its name.
        {"/opt/new\nline/velkaro", "TryExec=velkaro\n", "Exec=velkaro --tray\n"},
        {"relative/velkaro", "TryExec=velkaro\n", "Exec=velkaro --tray\n"},
    };
    for (const Case& c : cases) {
        const QString entry = autostartEntry(QString::fromUtf8(c.path));
        EXPECT_TRUE(entry.contains(QString::fromUtf8(c.tryExec))) << c.path << "\n" << entry.toStdString();
        EXPECT_TRUE(entry.contains(QString::fromUtf8(c.exec))) << c.path << "\n" << entry.toStdString();
    }
}

} // namespace
} // namespace velkaro::test
