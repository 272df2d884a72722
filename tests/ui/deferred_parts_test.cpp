// SPDX-License-Identifier: GPL-3.0-or-later
// A window that makes its hidden parts when they are first shown: the parts cost nothing until
// then, come whole and in the layout's reading order, are told to the window once, and a layout
// that could fail later is built at once.

#include "ui/controls.h"
#include "ui_fixture.h"

#include <QWidget>

namespace velkaro::ui::test {
namespace {

const std::string kFolded = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,300">
  <VerticalLayout name="root">
    <CheckBox name="header" text="Header" height="24"/>
    <VerticalLayout name="section" visible="false" height="120">
      <Button name="first" text="First" height="24"/>
      <HorizontalLayout name="row" visible="false" height="24">
        <Slider name="inner" min="0" max="10" value="3"/>
      </HorizontalLayout>
      <Combo name="combo" height="24"><Item text="One"/><Item text="Two"/></Combo>
    </VerticalLayout>
    <Button name="after" text="After" height="24"/>
  </VerticalLayout>
</Window>)";

class DeferredPartsTest : public WindowTest {};

TEST_F(DeferredPartsTest, AHiddenPartIsMadeWholeWhenFirstShownAndToldOnce) {
    auto& w = open(kFolded, true);
    auto* section = w.find<Container>("section");
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->hasDeferredChildren());
    EXPECT_EQ(section->count(), 0);
    EXPECT_EQ(w.findControl("first"), nullptr);
    EXPECT_NE(w.findControl("after"), nullptr);

    section->setVisible(true);
    EXPECT_FALSE(section->hasDeferredChildren());
    ASSERT_NE(w.findControl("first"), nullptr);
    EXPECT_TRUE(w.findControl("first")->widget()->isVisible());
    // Made whole: the hidden row inside is there, still hidden, with its attributes.
    auto* inner = w.find<Slider>("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->value(), 3);
    EXPECT_FALSE(w.findControl("row")->widget()->isVisible());
    EXPECT_FALSE(w.find<Container>("row")->hasDeferredChildren());
    ASSERT_EQ(w.of(QStringLiteral("childrenmade")).size(), 1u);
    EXPECT_EQ(w.of(QStringLiteral("childrenmade"))[0].sender, QStringLiteral("section"));

    // Tab goes through the new part where the layout has it.
    QWidget* header = w.findControl("header")->widget();
    QStringList stops;
    for (QWidget* at = header->nextInFocusChain(); at != header && stops.size() < 20;
         at = at->nextInFocusChain())
        if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(header->window()))
            stops << at->objectName();
    EXPECT_EQ(stops.join(u' ').toStdString(), "first combo after");

    section->setVisible(false);
    section->setVisible(true);
    w.find<Container>("row")->setVisible(true);
    EXPECT_EQ(w.of(QStringLiteral("childrenmade")).size(), 1u) << w.dump();
}

TEST_F(DeferredPartsTest, WithoutTheWindowsWishOrWithAKindTheLayerDoesNotKnowEverythingIsMadeAtOnce) {
    {
        auto& w = open(kFolded, false);
        EXPECT_NE(w.findControl("inner"), nullptr);
        EXPECT_FALSE(w.find<Container>("section")->hasDeferredChildren());
    }
    // An unknown kind inside a hidden part fails the window now, as it always did, not later.
    std::string broken = kFolded;
    broken.replace(broken.find("<Button name=\"first\""), 7, "<Gadget");
    resources_.write(QStringLiteral("broken.xml"), broken);
    RecordingWindow w(QStringLiteral("broken.xml"));
    w.defersHiddenParts = true;
    EXPECT_FALSE(w.create(nullptr, QString(), WS_POPUP, 0, 0, 0, 400, 300));
    EXPECT_TRUE(w.lastError().contains(QStringLiteral("Gadget"))) << w.lastError().toStdString();
}

TEST_F(DeferredPartsTest, MadeWithoutBeingShownAPartStaysHiddenAndIsToldAllTheSame) {
    auto& w = open(kFolded, true);
    auto* section = w.find<Container>("section");
    section->makeDeferredChildren();
    EXPECT_NE(w.findControl("inner"), nullptr);
    EXPECT_FALSE(section->widget()->isVisible());
    EXPECT_EQ(w.of(QStringLiteral("childrenmade")).size(), 1u);
}

} // namespace
} // namespace velkaro::ui::test
