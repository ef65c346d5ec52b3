// Internal to the Win32 backend: what its dialog windows and the automation
// of another module's dialogs (module_dialogs.cpp) share.
#pragma once

#include "dravik/platform/dialog_automation.h"

namespace dravik::platform {

// The wrappers through which a dialog's CWnd::GetDlgItem answers, made for
// every child of `dialog` and dropped again.
void AttachWrappers(HWND dialog);
void DetachWrappers(HWND dialog);

// The standard colour dialog: recognised by its red, green and blue fields,
// which show its colour and are typed into to confirm one.
bool IsColourDialogWindow(HWND box);
COLORREF ColourDialogShows(HWND box);
void AnswerColourDialog(HWND box, bool confirmed, COLORREF colour);

// A message box: recognised by its text field and nothing else than an
// icon and the standard answer buttons; what it shows, and a press of one
// of its buttons (OK when it has no such button).
bool IsMessageBoxWindow(HWND box);
MessageBoxAutomation ReadMessageBox(HWND box, UINT type);
void PressMessageBoxButton(HWND box, int pressed);

}  // namespace dravik::platform
