// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared pieces of the user-interface tests: a window over a layout written by the test, a
// recording of the notifications it receives, and a resource folder of the test's own.

#include "support/ui/ui_harness.h"
#include "ui/control.h"
#include "ui/resource_manager.h"
#include "ui/window_base.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velkaro::ui::test {

struct Seen {
    QString type;
    QString sender;
    QString virtualWnd;
    uintptr_t wParam;
    intptr_t lParam;
};

class RecordingWindow : public WindowBase {
  public:
    explicit RecordingWindow(QString layout) : layout_(std::move(layout)) {}
    QString windowClassName() const override { return QStringLiteral("TestWnd"); }
    QString layoutFile() const override { return layout_; }
    bool makesHiddenPartsWhenShown() const override { return defersHiddenParts; }
    bool defersHiddenParts = false;
    void Notify(Notification& n) override {
        seen.push_back({n.type, n.sender ? n.sender->name() : QString(), n.virtualWnd, n.wParam, n.lParam});
        WindowBase::Notify(n);
    }
    intptr_t HandleCustomMessage(uint32_t msg, uintptr_t w, intptr_t l, bool& handled) override {
        messages.push_back({msg, w, l, messageEventTime()});
        handled = false;
        return 0;
    }
    // Notifications of one type, in order.
    std::vector<Seen> of(const QString& type) const {
        std::vector<Seen> out;
        for (const auto& s : seen)
            if (s.type == type) out.push_back(s);
        return out;
    }
    // Everything but the toolkit's own "windowinit".
    std::vector<Seen> userVisible() const {
        std::vector<Seen> out;
        for (const auto& s : seen)
            if (s.type != QLatin1String("windowinit")) out.push_back(s);
        return out;
    }
    struct Message {
        uint32_t msg;
        uintptr_t w;
        intptr_t l;
        std::optional<uint32_t> eventTime; // what the poster stamped on it
    };
    std::string dump() const {
        std::string out;
        for (const auto& s : seen)
            out += (s.type + "/" + s.sender + " ").toStdString();
        return out;
    }
    std::vector<Seen> seen;
    std::vector<Message> messages;

  private:
    QString layout_;
};

// A resource folder of the test's own; restores the previous one at the end.
class TempResources {
  public:
    TempResources();
    ~TempResources();
    void write(const QString& relative, const std::string& content);
    QString path() const { return dir_.path() + QLatin1Char('/'); }

  private:
    QTemporaryDir dir_;
    QString previous_;
};

// The project's own res/ folder.
QString projectResources();

// A test over the program's own layouts and language file; the resource folder used before comes
// back at the end.
class ProjectResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::application();
        previous_ = ResourceManager::instance().resourcePath();
        ResourceManager::instance().setResourcePath(projectResources());
        ASSERT_TRUE(ResourceManager::instance().loadLanguage());
    }
    void TearDown() override { ResourceManager::instance().setResourcePath(previous_); }
    QString previous_;
};

// A test window over xml (written as "test.xml" into the fixture's folder), created and shown.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::application(); }
    RecordingWindow& open(const std::string& xml, bool defersHiddenParts = false);
    TempResources resources_;
    std::unique_ptr<RecordingWindow> window_;
};

} // namespace velkaro::ui::test
