#ifndef KESTRIX_TESTS_GUIDRIVER_H
#define KESTRIX_TESTS_GUIDRIVER_H

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <functional>
#include <ostream>

inline void PrintTo(const wxString& text, std::ostream* out) {
    *out << '"' << text.utf8_string() << '"';
}

// Runs the GUI thread's events until `done` holds or `timeoutMs` passes.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    for (int waited = 0; waited <= timeoutMs; waited += 5) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        if (done()) {
            return true;
        }
        wxMilliSleep(5);
    }
    return false;
}

inline void Pump(int ms) {
    PumpUntil([] { return false; }, ms);
}

// Presses a button the way a click does: only an enabled one reacts.
inline void Click(wxWindow* dialog, int id) {
    auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(id));
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->IsEnabled()) << button->GetLabel();
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

inline void PressEnter(wxTextCtrl* field) {
    wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
    enter.SetEventObject(field);
    enter.SetString(field->GetValue());
    field->GetEventHandler()->ProcessEvent(enter);
}

#endif
