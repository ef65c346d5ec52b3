// A dialog on the fade template that records what reached it.
#pragma once

#include <string>
#include <vector>

#include "dravik/platform/dialog.h"

namespace dravik {

// Records the calls that reach a dialog on template 205, in order, so tests can compare the whole
// sequence. Each override notes its event first and then passes the call to CDialog, which keeps
// the normal behaviour. OnOK also reads field 205 before the base class ends the dialog.
class ProbeDialog : public platform::CDialog {
 public:
  ProbeDialog() : CDialog(205) {}
  std::vector<std::string> events;
  UINT readInt = 0;
  // Neither TRUE nor FALSE, so a field that was never read can be told apart.
  BOOL readOk = -1;

 protected:
  BOOL OnInitDialog() override {
    events.push_back("init");
    return CDialog::OnInitDialog();
  }
  void OnShowWindow(BOOL show, UINT status) override {
    events.push_back(show ? "show" : "hide");
    CDialog::OnShowWindow(show, status);
  }
  void OnPaint() override {
    events.push_back("paint");
    CDialog::OnPaint();
  }
  void OnOK() override {
    events.push_back("ok");
    readInt = GetDlgItemInt(205, &readOk, TRUE);
    CDialog::OnOK();
  }
  void OnCancel() override {
    events.push_back("cancel");
    CDialog::OnCancel();
  }
  void OnChange() { events.push_back("change"); }
  const CommandEntry* GetCommandMap() const override {
    // The entry of zeros marks the end of the map.
    static const CommandEntry map[] = {
        {BN_CLICKED, 208, static_cast<CommandHandler>(&ProbeDialog::OnChange)}, {0, 0, nullptr}};
    return map;
  }
};

}  // namespace dravik
