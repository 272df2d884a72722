// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_fixture.h"

#include "support/test_paths.h"
#include "ui/window_constants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velkaro::ui::test {

// Gives each test a temporary resource folder and a window built from a layout string. The folder
// in use before is remembered ahead of the switch and put back by the destructor, while open()
// writes the layout, creates the window over it and processes events.
TempResources::TempResources() : previous_(ResourceManager::instance().resourcePath()) {
    ResourceManager::instance().setResourcePath(dir_.path());
}

TempResources::~TempResources() {
    ResourceManager::instance().setResourcePath(previous_);
}

void TempResources::write(const QString& relative, const std::string& content) {
    const QString full = path() + relative;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    // A failure leaves only write(); the caller carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content.data(), static_cast<qint64>(content.size()));
    // Layouts are rewritten under the same name, so a cached one could hide the new content.
    ResourceManager::instance().clearLayoutCache();
}

QString projectResources() {
    return QString::fromStdString(test_paths::source("res/"));
}

RecordingWindow& WindowTest::open(const std::string& xml, bool defersHiddenParts) {
    testing::parkCursor();
    resources_.write(QStringLiteral("test.xml"), xml);
    window_ = std::make_unique<RecordingWindow>(QStringLiteral("test.xml"));
    window_->defersHiddenParts = defersHiddenParts;
    // ASSERT_TRUE cannot be used in a function that returns a value.
    EXPECT_TRUE(window_->create(nullptr, QString(), WS_POPUP | WS_VISIBLE, 0, 0, 0, 400, 300))
        << window_->lastError().toStdString();
    testing::processEvents();
    return *window_;
}

} // namespace velkaro::ui::test
