/*
 * Helpers that drive windows from googletest by running the GUI event loop by hand. PumpUntil and
 * Pump poll the app's events in 5 ms steps. Click and PressEnter hand command events straight to a
 * control's handler, without the windowing system.
 */
#ifndef KESTRIX_TESTS_GUIDRIVER_H
#define KESTRIX_TESTS_GUIDRIVER_H

#include "DialogControls.h"

#include <gtest/gtest.h>
#include <wx/app.h>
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
    // The condition is checked before each sleep, so a condition already true returns after one
    // pass; the default 5000 ms allows 1001 passes.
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

inline void Click(wxWindow* dialog, int id) {
    ASSERT_TRUE(PressButton(dialog, id)) << "no enabled button " << id;
}

inline void PressEnter(wxTextCtrl* field) {
    wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
    enter.SetEventObject(field);
    enter.SetString(field->GetValue());
    field->GetEventHandler()->ProcessEvent(enter);
}

#endif
