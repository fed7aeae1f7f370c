/*
 * A shared fixture for dialog tests: SetUp builds and shows a MainDialog, and the enum indexes its
 * children by creation position. ButtonStates reduces the five action buttons to a string that
 * tests compare with the constants at the end. LookUp runs a whole lookup and waits until the
 * dialog is idle again.
 */
#ifndef KESTRIX_TESTS_DIALOGFIXTURE_H
#define KESTRIX_TESTS_DIALOGFIXTURE_H

#include "GuiDriver.h"
#include "MainDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include <string>

// Children in creation order, which is also the tab order.
enum Child {
    // At() indexes GetChildren() with these values, so any change in the dialog's creation order
    // shifts all of them; kChildCount must stay last, as it is the expected number of children.
    kHostLabel,
    kHostInput,
    kLookup,
    kAddressLabel,
    kAddressField,
    kPing,
    kNameLabel,
    kNameField,
    kTrace,
    kResultsLabel,
    kStop,
    kClear,
    kAbout,
    kClose,
    kResults,
    kGroup,
    kChildCount
};

class DialogFixture : public testing::Test {
protected:
    void SetUp() override {
        dialog = new MainDialog(nullptr, wxID_ANY, "Kestrix", wxDefaultPosition, wxDefaultSize,
                                wxDEFAULT_DIALOG_STYLE);
        dialog->Show();
        Pump(100);
    }

    void TearDown() override { delete dialog; }

    wxWindow* At(Child child) const { return dialog->GetChildren()[static_cast<size_t>(child)]; }
    wxTextCtrl* Text(Child child) const { return dynamic_cast<wxTextCtrl*>(At(child)); }
    wxButton* Button(Child child) const { return dynamic_cast<wxButton*>(At(child)); }

    // Lookup, Ping, Trace, Stop, Clear as enabled (1) or not (0).
    std::string ButtonStates() const {
        std::string states;
        for (Child child : {kLookup, kPing, kTrace, kStop, kClear}) {
            states += Button(child)->IsEnabled() ? '1' : '0';
        }
        return states;
    }

    // Lookup is enabled in both idle states below and in neither busy one, so its state stands for
    // idle.
    bool Idle() const { return Button(kLookup)->IsEnabled(); }

    void LookUp(const wxString& text) {
        Text(kHostInput)->ChangeValue(text);
        Click(dialog, MainDialog::kLookupId);
        ASSERT_TRUE(PumpUntil([this] { return Idle(); }, 15000));
    }

    MainDialog* dialog = nullptr;
};

// Each string is ButtonStates() in one state, in the order Lookup, Ping, Trace, Stop, Clear:
// "10001" allows only Lookup and Clear, and "00010" only Stop.
constexpr const char* kIdleNoHost = "10001";
constexpr const char* kIdleResolved = "11101";
constexpr const char* kRunning = "00010";
constexpr const char* kStopping = "00000";

#endif
