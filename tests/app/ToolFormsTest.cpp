// The tool-form registry: registration by name, opening with the opener's hand-back, launchers of
// unregistered forms, and the active slot freed by a closing tool form.

#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>

#include "app/ToolForms.h"
#include "app/globals.h"
#include "platform/forms/DoEvents.h"

namespace tarvo {
namespace {

// Reports its own unload through ToolFormClosed, so unloading one in a test runs the code that
// frees the active slot. ToolB does the same, which lets two such forms be loaded side by side.
class ToolA : public Form {
 public:
  void Form_Unload(int&) override { ToolFormClosed(*this); }
};
class ToolB : public Form {
 public:
  void Form_Unload(int&) override { ToolFormClosed(*this); }
};

class ToolFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerToolForm<ToolA>("ToolA");
    registerToolForm<ToolB>("ToolB");
    gToolFormOpen = false;
    gActiveToolForm = nullptr;
  }
  // The isLoaded checks keep form<T>() from creating a form just to unload it. Deferred deletes
  // are flushed so that no instance from one test is still there in the next, and the slot is
  // emptied last.
  void TearDown() override {
    if (isLoaded<ToolA>()) unload(form<ToolA>());
    if (isLoaded<ToolB>()) unload(form<ToolB>());
    flushDeferredDeletes();
    gToolFormOpen = false;
    gActiveToolForm = nullptr;
  }
};

TEST_F(ToolFormsTest, NamesFindTheirFormsAndUnknownNamesNothing) {
  EXPECT_TRUE(isRegistered("ToolA"));
  EXPECT_FALSE(isRegistered("toola"));          // names compare exactly
  EXPECT_EQ(loadedToolForm("ToolA"), nullptr);  // asking never creates
  EXPECT_FALSE(isLoaded<ToolA>());
  // toolForm creates the form when it is not loaded, where loadedToolForm only looks. Both lead to
  // the same instance as form<ToolA>().
  Form* a = toolForm("ToolA");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, &form<ToolA>());
  EXPECT_EQ(loadedToolForm("ToolA"), a);
  EXPECT_EQ(toolFormName(*a), "ToolA");
  EXPECT_EQ(toolForm("Nothing"), nullptr);
  EXPECT_EQ(openForm("Nothing"), nullptr);
}

TEST_F(ToolFormsTest, OpenedFormReEnablesItsOpenerWhenItUnloads) {
  QWidget opener;
  opener.show();
  // openForm leaves the opener disabled; only the unload enables it again.
  opener.setEnabled(false);
  Form* a = openForm("ToolA", &opener);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isVisible());
  EXPECT_FALSE(opener.isEnabled());
  unload(*a);
  EXPECT_TRUE(opener.isEnabled());
  flushDeferredDeletes();
  EXPECT_FALSE(isLoaded<ToolA>());
}

TEST_F(ToolFormsTest, AnOpenerGoneBeforeTheUnloadIsSkipped) {
  // On the heap, so that it can be destroyed while the form still has it as its opener.
  auto* opener = new QWidget;
  Form* a = openForm("ToolA", opener);
  delete opener;
  EXPECT_TRUE(unload(*a));  // nothing to re-enable, no crash
}

TEST_F(ToolFormsTest, LauncherOfAnUnregisteredFormIsDisabledWithATip) {
  QPushButton registered, missing;
  EXPECT_TRUE(enableLauncher(&registered, "ToolB"));
  EXPECT_TRUE(registered.isEnabled());
  EXPECT_FALSE(enableLauncher(&missing, "frmNotBuilt"));
  EXPECT_FALSE(missing.isEnabled());
  EXPECT_EQ(missing.toolTip(), kNotAvailableTip);
  // A menu item the same way.
  QAction item("&Run Quiz V1.1"), other("&Settings");
  EXPECT_FALSE(enableLauncher(&item, "frmNotBuilt"));
  EXPECT_FALSE(item.isEnabled());
  EXPECT_EQ(item.toolTip(), kNotAvailableTip);
  EXPECT_TRUE(enableLauncher(&other, "ToolA"));
  EXPECT_TRUE(other.isEnabled());
}

// The slot is filled by hand here. Unloading a must leave both the flag and the pointer alone
// because the slot holds b; unloading b must clear both together.
TEST_F(ToolFormsTest, OnlyTheActiveToolFormFreesTheSlot) {
  Form* a = toolForm("ToolA");
  Form* b = toolForm("ToolB");
  gToolFormOpen = true;
  gActiveToolForm = b;  // b shown, a hidden but loaded
  unload(*a);
  EXPECT_TRUE(gToolFormOpen);
  EXPECT_EQ(gActiveToolForm.data(), b);
  unload(*b);
  EXPECT_FALSE(gToolFormOpen);
  EXPECT_EQ(gActiveToolForm.data(), nullptr);
}

}  // namespace
}  // namespace tarvo
