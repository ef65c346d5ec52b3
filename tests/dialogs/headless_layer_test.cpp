// The headless backend alone: templates read from resource script text,
// geometry from the font's base units as the system's own MS Sans Serif
// gives them, and no display, so that a dialog without a handler ends at
// once. The system's dialogs take binary templates, measure the fonts the
// display has, and wait for their user.
#include <gtest/gtest.h>

#include "automation.h"
#include "dravik/framework/module_state.h"
#include "dravik/platform/dialog.h"
#include "dravik/platform/dialog_template.h"
#include "dravik/platform/dialog_automation.h"
#include "probe_dialog.h"

namespace dravik {
namespace {

using platform::DialogAutomation;
using platform::DialogTemplate;

// Turns resource scripts into templates and list records, checks them field by field, and then
// runs dialogs to see the same numbers come out as pixels. The DialogTemplate tests need no window
// and no resource scope: they parse either literal scripts or the module's own, which are passed
// on as a view with a length, not as a copy. The HeadlessLayer tests make the module's resources
// current for DoModal, and two of them take handlers away to see how a run ends with no user.
std::string_view Resource(const char* type, unsigned id) {
  auto data = platform::FindResource(ModuleInstance(), type, id);
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

TEST(DialogTemplate, FadeTemplateHasItsControlsInTabOrder) {
  DialogTemplate t;
  std::string error;
  ASSERT_TRUE(platform::ParseDialogTemplate(Resource("DIALOG", 205), 205, &t, &error)) << error;
  EXPECT_EQ(t.caption, "Fade-In/Fade-Out/Cross-Fade Properties");
  EXPECT_EQ(t.fontFace, "MS Sans Serif");
  EXPECT_EQ(t.fontPoints, 8);
  EXPECT_EQ(t.cx, 186);
  EXPECT_EQ(t.cy, 81);
  EXPECT_EQ(t.style, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  struct Expected {
    int id;
    const char* cls;
    const char* text;
    int x, y, cx, cy;
    DWORD style;
  };
  const DWORD child = WS_CHILD | WS_VISIBLE;
  // Rows are compared by position, since both labels have the id -1 and could not be told apart by
  // it. The rows with WS_TABSTOP, read downwards, are 1, 2, 205 and 208, the tab order the running
  // dialog gives further down.
  const Expected expected[] = {
      {1, "Button", "OK", 105, 57, 50, 14, child | BS_DEFPUSHBUTTON | WS_TABSTOP},
      {2, "Button", "Cancel", 41, 57, 50, 14, child | BS_PUSHBUTTON | WS_TABSTOP},
      {205, "Edit", "", 103, 13, 48, 12, child | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
      {-1, "Static", "Fade duration (in sec)", 21, 15, 73, 10, child | SS_RIGHT | WS_GROUP},
      {209, "Static", "", 86, 34, 19, 13, child | SS_BLACKFRAME},
      {208, "Button", "Change..", 114, 35, 36, 11, child | BS_PUSHBUTTON | WS_TABSTOP},
      {-1, "Static", "Fade to/from color", 16, 37, 65, 10, child | SS_RIGHT | WS_GROUP},
  };
  // Stops here on a different count, so that the loop cannot index past the parsed controls.
  ASSERT_EQ(t.controls.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const auto& c = t.controls[i];
    EXPECT_EQ(c.id, expected[i].id);
    EXPECT_EQ(c.className, expected[i].cls);
    EXPECT_EQ(c.text, expected[i].text);
    EXPECT_EQ((std::array{c.x, c.y, c.cx, c.cy}),
              (std::array{expected[i].x, expected[i].y, expected[i].cx, expected[i].cy}));
    EXPECT_EQ(c.style, expected[i].style);
  }
}

TEST(DialogTemplate, ComboStylesKeepTheirKind) {
  DialogTemplate wipe, watermark;
  ASSERT_TRUE(platform::ParseDialogTemplate(Resource("DIALOG", 203), 203, &wipe, nullptr));
  ASSERT_TRUE(platform::ParseDialogTemplate(Resource("DIALOG", 218), 218, &watermark, nullptr));
  EXPECT_EQ(wipe.caption, "Video Wipe Properties");
  EXPECT_EQ(watermark.caption, "Set Watermark properties");
  EXPECT_EQ(watermark.controls.size(), 25u);
  // Returns a copy, and an empty control after a recorded failure, so a missing id fails the test
  // without ending it.
  auto find = [](const DialogTemplate& t, int id) {
    for (const auto& c : t.controls)
      if (c.id == id) return c;
    ADD_FAILURE() << "no control " << id;
    return platform::DialogControlTemplate{};
  };
  // The kind of a combo box is a number in the two low bits, not a flag: CBS_DROPDOWN is 2 and
  // CBS_DROPDOWNLIST is 3. Testing for the bit 2 alone would accept both, so the whole field is
  // compared. The button type below is masked for the same reason.
  EXPECT_EQ(find(wipe, 203).style & 0x3u, CBS_DROPDOWN);
  EXPECT_EQ(find(watermark, 225).style & 0x3u, CBS_DROPDOWNLIST);
  EXPECT_EQ(find(watermark, 224).style & BS_TYPEMASK, BS_AUTOCHECKBOX);
  EXPECT_EQ(find(watermark, 219).text, "Check if second image is primary image");
}

TEST(DialogTemplate, DialogInitListsDecodeOddAndEvenLengths) {
  std::vector<platform::DialogInitRecord> records;
  std::string error;
  ASSERT_TRUE(platform::ParseDialogInit(Resource("DLGINIT", 218), 218, &records, &error)) << error;
  const char* expected[] = {"Watermark Logo", "Spin In", "Spin Out", "Shrink to Center",
                            "Grow from Center"};
  ASSERT_EQ(records.size(), std::size(expected));
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].controlId, 225);
    EXPECT_EQ(records[i].message, 0x403u);
    // The closing zero is part of the data. "Spin In" takes 8 bytes, which fill four 16-bit words;
    // "Spin Out" takes 9, so its fifth word is only half used and the spare byte must not appear
    // here.
    EXPECT_EQ(records[i].data, std::string(expected[i]) + '\0');
  }
  // A template without a list has an empty one.
  EXPECT_TRUE(platform::ParseDialogInit(Resource("DLGINIT", 205), 205, &records, nullptr));
  EXPECT_TRUE(records.empty());
}

TEST(DialogTemplate, MalformedScriptsAreRejected) {
  const struct {
    const char* script;
  } cases[] = {
      {"7 DIALOG 0, 0, 10\nBEGIN\nEND\n"},                          // rectangle cut short
      {"7 DIALOG 0, 0, 10, 10\nBEGIN\n  EDITTEXT 3, 1, 2\nEND\n"},  // control cut short
      {"7 DIALOG 0, 0, 10, 10\nBEGIN\n  WIDGET 3, 1, 2, 3, 4\nEND\n"},
      {"7 DIALOG 0, 0, 10, 10\nSTYLE WS_NOSUCH\nBEGIN\nEND\n"},
      {"7 DIALOG 0, 0, 10, 10\nCAPTION \"open\nBEGIN\nEND\n"},
      {"7 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 1, 1, 1, 1, 1\n"},  // no END
      {"8 DIALOG 0, 0, 10, 10\nBEGIN\nEND\n"},                          // other id
  };
  for (const auto& c : cases) {
    DialogTemplate t;
    std::string error;
    // The parser is asked for id 7 each time. The last script is well formed and fails only
    // because it holds a dialog with another id.
    EXPECT_FALSE(platform::ParseDialogTemplate(c.script, 7, &t, &error)) << c.script;
    EXPECT_FALSE(error.empty()) << c.script;
  }
  // The third number of a record is its length in bytes. The first script promises 40 and ends
  // long before that; the second has its full 2 bytes but no 0 to close the list.
  const char* badInit[] = {
      "7 DLGINIT\nBEGIN\n  3, 0x403, 40, 0\n  0x6261, 0\nEND\n",  // longer than its data
      "7 DLGINIT\nBEGIN\n  3, 0x403, 2, 0\n  0x0061\nEND\n",      // no end mark
  };
  for (const char* script : badInit) {
    std::vector<platform::DialogInitRecord> records;
    std::string error;
    EXPECT_FALSE(platform::ParseDialogInit(script, 7, &records, &error)) << script;
  }
}

// Templates name their ids through #defines, as the module's ids table
// gives them; other directives are skipped.
TEST(DialogTemplate, DefinedNamesStandForTheirValues) {
  // IDC_FIELD takes two steps to resolve, to 200 + 5 = 205, and FIELD_STYLE runs on over a line
  // break. SELF names itself, which does no harm as long as nothing uses it.
  const char* script =
      "#include \"ids.h\"\n"
      "#ifndef GUARD\n#define GUARD\n#endif\n#pragma once\n"
      "#define IDD_PROBE 7 /* the dialog */\n"
      "#define IDC_BASE 200 // a comment\n"
      "#define IDC_FIELD (IDC_BASE + 5)\n"
      "  #  define FIELD_STYLE ES_AUTOHSCROLL | \\\n WS_DISABLED\n"
      "#define SELF SELF\n"
      "IDD_PROBE DIALOG 0, 0, 10, 10\n"
      "BEGIN\n"
      "  EDITTEXT IDC_FIELD, 1, 2, 3, 4, FIELD_STYLE\n"
      "  LTEXT \"IDC_BASE\", IDC_BASE, 1, 2, 3, 4\n"
      "END\n"
      "IDD_PROBE DLGINIT\n"
      "BEGIN\n"
      "  IDC_FIELD, 0x403, 2, 0,\n"
      "  0x0061,\n"
      "  0\n"
      "END\n";
  DialogTemplate t;
  std::string error;
  ASSERT_TRUE(platform::ParseDialogTemplate(script, 7, &t, &error)) << error;
  ASSERT_EQ(t.controls.size(), 2u);
  EXPECT_EQ(t.controls[0].id, 205);
  // The script gives only ES_AUTOHSCROLL and WS_DISABLED. The others are what an EDITTEXT has by
  // default, and the given styles are added to them, not put in their place.
  EXPECT_EQ(t.controls[0].style, WS_CHILD | WS_VISIBLE | ES_LEFT | WS_BORDER | WS_TABSTOP |
                                     ES_AUTOHSCROLL | WS_DISABLED);
  EXPECT_EQ(t.controls[1].id, 200);
  EXPECT_EQ(t.controls[1].text, "IDC_BASE") << "strings are not expanded";
  std::vector<platform::DialogInitRecord> records;
  ASSERT_TRUE(platform::ParseDialogInit(script, 7, &records, &error)) << error;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].controlId, 205);
  // The word 0x0061 holds its low byte first: 'a', then zero. The length is spelled out because a
  // string built from the literal alone would stop at that zero.
  EXPECT_EQ(records[0].data, std::string("a\0", 2));

  // A macro with parameters is not expanded, and names are case-sensitive, so idc_field does not
  // define IDC_FIELD.
  const char* rejected[] = {
      "#define SELF SELF\nSELF DIALOG 0, 0, 10, 10\nBEGIN\nEND\n",     // names only itself
      "#define ID(x) x\n7 DIALOG 0, 0, 10, 10\nBEGIN\n  EDITTEXT ID(3), 1, 2, 3, 4\nEND\n",
      "#define\n7 DIALOG 0, 0, 10, 10\nBEGIN\nEND\n",                  // no name
      "#define idc_field 3\n7 DIALOG 0, 0, 10, 10\nBEGIN\n  EDITTEXT IDC_FIELD, 1, 2, 3, 4\nEND\n",
  };
  for (const char* bad : rejected) {
    // Clears the text of the script before, which would otherwise satisfy the check for a message.
    error.clear();
    EXPECT_FALSE(platform::ParseDialogTemplate(bad, 7, &t, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// Every prefix and every single-byte damage of the real scripts parses to a
// template or to an error, never past the text.
TEST(DialogTemplate, CutAndDamagedScriptsGiveAnErrorOrATemplate) {
  for (unsigned id : {205u, 203u, 218u}) {
    const std::string script(Resource("DIALOG", id));
    ASSERT_FALSE(script.empty());
    // Either outcome is accepted, as some damage leaves a valid script; a refusal must come with a
    // message. Both parsers read the same text, so the list parser also meets scripts that hold
    // only a dialog.
    auto check = [&](const std::string& text) {
      DialogTemplate t;
      std::vector<platform::DialogInitRecord> records;
      std::string error;
      if (!platform::ParseDialogTemplate(text, id, &t, &error)) {
        EXPECT_FALSE(error.empty());
      }
      error.clear();
      if (!platform::ParseDialogInit(text, id, &records, &error)) {
        EXPECT_FALSE(error.empty());
      }
    };
    // Starts with the empty text and cuts at every third length, so cuts fall inside words,
    // numbers and strings.
    for (std::size_t n = 0; n < script.size(); n += 3) check(script.substr(0, n));
    for (std::size_t at = 0; at < script.size(); at += 7) {
      // Each of these can change how the rest is read: a quote opens or closes a string, a comma
      // shifts the fields, a backslash escapes or joins, a newline ends a statement, and the
      // others alter numbers.
      for (char c : {'"', ',', '\\', '0', 'x', '-', '\n'}) {
        std::string damaged = script;
        damaged[at] = c;
        check(damaged);
      }
    }
  }
}

TEST(DialogTemplate, MulDivRoundsHalfAwayFromZero) {
  // The first four rows are sizes and positions from the fade dialog: 81 * 13 / 8 = 131.625 gives
  // 132, and 105 * 6 / 4 = 157.5 gives 158. Division by zero gives -1, which cannot be told from a
  // true -1, such as 2 / -4 = -0.5 rounded away from zero.
  const struct {
    int a, b, c, expected;
  } cases[] = {{81, 13, 8, 132}, {57, 13, 8, 93}, {14, 13, 8, 23}, {105, 6, 4, 158},
               {1, 6, 4, 2},     {-1, 6, 4, -2},  {3, 1, 2, 2},    {-3, 1, 2, -2},
               {5, 1, 0, -1},    {2, 1, -4, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(platform::MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

class HeadlessLayer : public ::testing::Test {
 protected:
  platform::ResourceScope resources{ModuleInstance()};
  testing::ScriptedUser user;
};

TEST_F(HeadlessLayer, WithoutAHandlerTheRunEndsAsCancel) {
  // Setting a handler returns the one it displaces, here the scripted user's, which is put back at
  // the end.
  platform::DialogHandler saved = platform::SetDialogAutomation(nullptr);
  ProbeDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // The run ends through the dialog's own cancel handling, after a full start, and not by dropping
  // the window.
  EXPECT_EQ(dialog.events, (std::vector<std::string>{"init", "show", "paint", "cancel"}));
  platform::SetDialogAutomation(std::move(saved));
}


TEST_F(HeadlessLayer, GeometryComesFromDialogUnitsAndTheFontBaseUnits) {
  ProbeDialog dialog;
  user.onDialog = [&](DialogAutomation& d) {
    // 186 x 81 units: a client area of 279 x 132 pixels in a 3-pixel frame
    // under a 19-pixel caption.
    const RECT dlg = d.DialogRect();
    // Widths scale by 6 / 4 and heights by 13 / 8: 186 * 6 / 4 = 279, and 81 * 13 / 8 = 131.625,
    // rounded to 132. With the frame and caption the window is 285 by 157 pixels.
    EXPECT_EQ(dlg.right - dlg.left, 279 + 6);
    EXPECT_EQ(dlg.bottom - dlg.top, 132 + 3 + 19 + 3);
    const RECT ok = d.WindowRect(IDOK);
    // Window rectangles are in screen coordinates, so the dialog's corner, its frame and, for the
    // top, its caption come off before comparing with the template. The button at 105, 57 lands at
    // 157.5 and 92.625, rounded to 158 and 93.
    EXPECT_EQ(ok.left - dlg.left - 3, 158);
    EXPECT_EQ(ok.top - dlg.top - 3 - 19, 93);
    EXPECT_EQ(ok.right - ok.left, 75);
    EXPECT_EQ(ok.bottom - ok.top, 23);
    EXPECT_EQ(d.TabOrder(), (std::vector<int>{1, 2, 205, 208}));
    // The swatch has no WS_TABSTOP, so it is missing from the tab order although it is visible.
    EXPECT_TRUE(d.Visible(209));
    d.PressEscape();
  };
  dialog.DoModal();
}


TEST_F(HeadlessLayer, ColourDialogAndMessageBoxWithoutHandlers) {
  platform::ColorDialogHandler colour = platform::SetColorDialogAutomation(nullptr);
  platform::MessageBoxHandler box = platform::SetMessageBoxAutomation(nullptr);
  {
    platform::CColorDialog dialog(0x123456, CC_RGBINIT);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // A cancelled colour dialog still reports the colour it was given, so the result of DoModal is
    // what tells a choice from none.
    EXPECT_EQ(dialog.GetColor(), 0x123456u);
  }
  // Unlike the two kinds of dialog, a message box that nobody answers counts as confirmed.
  EXPECT_EQ(platform::AfxMessageBox("hello"), IDOK);
  platform::SetColorDialogAutomation(std::move(colour));
  platform::SetMessageBoxAutomation(std::move(box));
}


}  // namespace
}  // namespace dravik
