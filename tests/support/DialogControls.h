#ifndef KESTRIX_TESTS_SUPPORT_DIALOGCONTROLS_H
#define KESTRIX_TESTS_SUPPORT_DIALOGCONTROLS_H

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/window.h>

// Reaching the main dialog's controls from outside, for the tests and the
// benchmark alike; free of any test framework.

// Presses a button the way a click does: only an enabled one reacts. False
// when there is no such button or it is disabled.
inline bool PressButton(wxWindow* dialog, int id) {
    auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(id));
    if (button == nullptr || !button->IsEnabled()) {
        return false;
    }
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    return true;
}

// The results area has no identifier of its own; it is the dialog's only
// multi-line text control.
inline wxTextCtrl* ResultsArea(wxWindow* dialog) {
    for (wxWindow* child : dialog->GetChildren()) {
        auto* text = dynamic_cast<wxTextCtrl*>(child);
        if (text != nullptr && text->IsMultiLine()) {
            return text;
        }
    }
    return nullptr;
}

#endif
