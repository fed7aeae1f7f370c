/*
 * Checks MainDialog through its widgets alone: the controls as built, the window style, the button
 * states across Lookup, Stop and Clear, the order of appended results, layout under resizing, and
 * closing during a lookup. Tests that look up a host use a literal address, so that no name
 * service is asked. Each test waits for the worker by pumping events until Lookup is enabled
 * again.
 */
#include "DialogFixture.h"
#include "ModalExpectations.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <memory>

namespace {

class MainDialogTest : public DialogFixture {};

// An address that names itself without asking any resolver: every test
// passes whatever the machine's name service would say.
const char* const kLiteralHost = "0.0.0.0";

TEST_F(MainDialogTest, ControlsAreBuiltInOrder) {
    struct Expected {
        wxClassInfo* type;
        int id;
        const char* label;
        const char* tip;
        wxSize size;
        bool enabled;
    };
    const wxSize label(76, 14), field(255, 23), button(76, 23);
    // One row per Child, in creation order; an id of -1 marks a control whose identifier the
    // library assigns, and wxDefaultSize marks a control whose size is not checked.
    const Expected expected[kChildCount] = {
        {wxCLASSINFO(wxStaticText), -1, "Host or IP:", "", label, true},
        {wxCLASSINFO(wxTextCtrl), MainDialog::kHostInputId, "",
         "Enter Host name or Ip address to lookup", field, true},
        {wxCLASSINFO(wxButton), MainDialog::kLookupId, "Lookup", "Lookup specified Host or Ip",
         button, true},
        {wxCLASSINFO(wxStaticText), -1, "IP Address:", "", label, true},
        {wxCLASSINFO(wxTextCtrl), -1, "", "", field, true},
        {wxCLASSINFO(wxButton), MainDialog::kPingId, "Ping", "Ping resolved host", button, false},
        {wxCLASSINFO(wxStaticText), -1, "Host Name:", "", label, true},
        {wxCLASSINFO(wxTextCtrl), -1, "", "", field, true},
        {wxCLASSINFO(wxButton), MainDialog::kTraceId, "Trace", "Trace route resolved host", button,
         false},
        {wxCLASSINFO(wxStaticText), -1, "Results:", "", label, true},
        {wxCLASSINFO(wxButton), MainDialog::kStopId, "Stop", "Stop operation", button, false},
        {wxCLASSINFO(wxButton), MainDialog::kClearId, "Clear", "Clear results", button, true},
        {wxCLASSINFO(wxButton), MainDialog::kAboutId, "About", "About Kestrix", button, true},
        {wxCLASSINFO(wxButton), MainDialog::kCloseId, "Close", "Close Kestrix", button, true},
        {wxCLASSINFO(wxTextCtrl), -1, "", "", wxSize(336, 155), true},
        {wxCLASSINFO(wxStaticBox), -1, "Information", "", wxDefaultSize, true},
    };
    // Checked first, so that At() below never indexes past the last child.
    ASSERT_EQ(dialog->GetChildren().size(), static_cast<size_t>(kChildCount));
    for (int i = 0; i < kChildCount; ++i) {
        const Expected& e = expected[i];
        wxWindow* child = At(static_cast<Child>(i));
        SCOPED_TRACE(i);
        EXPECT_TRUE(child->IsKindOf(e.type)) << child->GetClassInfo()->GetClassName();
        if (e.id != -1) {
            EXPECT_EQ(child->GetId(), e.id);
        } else {
            EXPECT_LT(child->GetId(), 0) << "library-assigned identifiers are negative";
        }
        // A text control has no label to compare, so its value must start empty instead.
        if (auto* text = dynamic_cast<wxTextCtrl*>(child)) {
            EXPECT_EQ(text->GetValue(), "");
        } else {
            EXPECT_EQ(child->GetLabel(), e.label);
        }
        EXPECT_EQ(child->GetToolTipText(), e.tip);
        EXPECT_EQ(child->IsEnabled(), e.enabled);
        if (e.size != wxDefaultSize) {
            // Labels may grow to fit the font; nothing is smaller than designed.
            EXPECT_GE(child->GetMinSize().x, e.size.x);
            EXPECT_GE(child->GetMinSize().y, e.size.y);
            if (!child->IsKindOf(wxCLASSINFO(wxStaticText))) {
                EXPECT_EQ(child->GetMinSize(), e.size);
            }
        }
    }
    // With process-enter set, Enter in the input raises an event of its own, which
    // EnterLooksUpWhenIdleAndIsIgnoredWhileRunning uses to start a lookup.
    EXPECT_TRUE(Text(kHostInput)->HasFlag(wxTE_PROCESS_ENTER));
    // The host input stays editable, unlike the three read-only fields checked next.
    EXPECT_FALSE(Text(kHostInput)->IsEditable() == false);
    for (Child child : {kAddressField, kNameField, kResults}) {
        EXPECT_FALSE(Text(child)->IsEditable());
        // The read-only fields take the dialog's background, while the input keeps a colour of its
        // own.
        EXPECT_EQ(Text(child)->GetBackgroundColour(), dialog->GetBackgroundColour());
    }
    EXPECT_NE(Text(kHostInput)->GetBackgroundColour(), dialog->GetBackgroundColour());
    EXPECT_TRUE(Text(kResults)->IsMultiLine());
    EXPECT_TRUE(Text(kResults)->HasFlag(wxHSCROLL));
    for (Child child : {kHostLabel, kAddressLabel, kNameLabel, kResultsLabel}) {
        EXPECT_TRUE(At(child)->HasFlag(wxALIGN_RIGHT));
    }
    EXPECT_EQ(dialog->GetDefaultItem(), At(kLookup));
}

TEST_F(MainDialogTest, WindowIsResizableAndMinimisableWithoutMaximise) {
    EXPECT_TRUE(dialog->HasFlag(wxRESIZE_BORDER));
    EXPECT_TRUE(dialog->HasFlag(wxMINIMIZE_BOX));
    EXPECT_TRUE(dialog->HasFlag(wxSYSTEM_MENU));
    EXPECT_FALSE(dialog->HasFlag(wxMAXIMIZE_BOX));
    // With no escape identifier, pressing Escape does not close the dialog.
    EXPECT_EQ(dialog->GetEscapeId(), wxID_NONE);
}

TEST_F(MainDialogTest, StartsIdleWithFocusInTheInput) {
    EXPECT_EQ(ButtonStates(), kIdleNoHost);
    EXPECT_EQ(wxWindow::FindFocus(), At(kHostInput));
}

TEST_F(MainDialogTest, LookupRunsOnTheWorkerThenOffersPingAndTrace) {
    Text(kHostInput)->ChangeValue(kLiteralHost);
    Text(kResults)->ChangeValue("old output");
    Text(kNameField)->ChangeValue("old name");
    Click(dialog, MainDialog::kLookupId);
    // The completion update waits for the GUI thread, which has not run yet.
    EXPECT_EQ(ButtonStates(), kRunning);
    // Results and the name field are emptied as soon as Lookup is clicked, before the worker
    // answers.
    EXPECT_EQ(Text(kResults)->GetValue(), "");
    EXPECT_EQ(Text(kNameField)->GetValue(), "");
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }));
    EXPECT_EQ(ButtonStates(), kIdleResolved);
    // The literal resolves to itself, and the name field shows the same text.
    EXPECT_EQ(Text(kAddressField)->GetValue(), "0.0.0.0");
    EXPECT_EQ(Text(kNameField)->GetValue(), "0.0.0.0");
    EXPECT_EQ(wxWindow::FindFocus(), At(kHostInput));
    long from = 0, to = 0;
    Text(kHostInput)->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 7);
}

TEST_F(MainDialogTest, FailedLookupShowsNothingAndOffersNoPing) {
    // A successful lookup fills the fields first, so each failure below must be seen to empty them
    // and withdraw Ping and Trace.
    LookUp(kLiteralHost);
    for (const char* text : {"1abc", "255.255.255.255"}) {
        LookUp(text);
        EXPECT_EQ(ButtonStates(), kIdleNoHost) << text;
        EXPECT_EQ(Text(kAddressField)->GetValue(), "");
        EXPECT_EQ(Text(kNameField)->GetValue(), "");
        EXPECT_EQ(Text(kResults)->GetValue(), "");
    }
}

TEST_F(MainDialogTest, EnterLooksUpWhenIdleAndIsIgnoredWhileRunning) {
    Text(kHostInput)->ChangeValue(kLiteralHost);
    PressEnter(Text(kHostInput));
    // The first Enter starts a lookup just as a click on Lookup does.
    EXPECT_EQ(ButtonStates(), kRunning);
    // Written while the lookup runs, this text survives only if the second Enter starts nothing.
    Text(kAddressField)->ChangeValue("unchanged");
    PressEnter(Text(kHostInput));
    EXPECT_EQ(Text(kAddressField)->GetValue(), "unchanged") << "a second Lookup reset the fields";
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }));
    EXPECT_EQ(ButtonStates(), kIdleResolved);
    // The one running lookup still ends normally after the ignored Enter.
    EXPECT_EQ(Text(kAddressField)->GetValue(), "0.0.0.0");
}

TEST_F(MainDialogTest, StopWithNothingRunningSaysErrorOccurred) {
    LookUp(kLiteralHost);
    // Stop is disabled once idle; a stale press still reaches the handler.
    Button(kStop)->Enable();
    // No icon: wx adds an information icon to a box that names none.
    wxTEST_DIALOG(Click(dialog, MainDialog::kStopId),
                  ExpectMessageBox("Error occurred", "Message", wxOK | wxCENTRE | wxICON_NONE));
    // The stray Stop leaves the resolved state as it was.
    EXPECT_EQ(ButtonStates(), kIdleResolved);
}

TEST_F(MainDialogTest, StopDuringALookupStillShowsItsResult) {
    Text(kHostInput)->ChangeValue(kLiteralHost);
    Click(dialog, MainDialog::kLookupId);
    // Stop comes right after the click, before the GUI thread has run the worker's completion.
    Click(dialog, MainDialog::kStopId);
    // While stopping, every button is disabled, Lookup included, until the worker reports back.
    EXPECT_EQ(ButtonStates(), kStopping);
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }));
    // The lookup is not cut short: its result is shown as though Stop had not been pressed.
    EXPECT_EQ(ButtonStates(), kIdleResolved);
    EXPECT_EQ(Text(kAddressField)->GetValue(), "0.0.0.0");
}

TEST_F(MainDialogTest, ClearEmptiesEverythingAndWithdrawsPingAndTrace) {
    LookUp(kLiteralHost);
    Text(kResults)->ChangeValue("output");
    Click(dialog, MainDialog::kClearId);
    // Clear empties the host input too, so with no host only Lookup and Clear stay enabled.
    EXPECT_EQ(ButtonStates(), kIdleNoHost);
    for (Child child : {kHostInput, kAddressField, kNameField, kResults}) {
        // Streaming the enum value names the field that kept its text.
        EXPECT_EQ(Text(child)->GetValue(), "") << child;
    }
}

TEST_F(MainDialogTest, AppendedTextArrivesInOrderAndUnbroken) {
    // The first append ends a line with CR LF; the next two must join into one line with no break
    // between them.
    dialog->AppendResult("one\r\n");
    dialog->AppendResult("two ");
    dialog->AppendResult("three");
    // Waits on the last piece, so that all three appends are in place before the comparison.
    ASSERT_TRUE(PumpUntil([this] { return Text(kResults)->GetValue().EndsWith("three"); }));
    // Read back as the toolkit reads the whole text written at once: GTK
    // keeps the CR LF, Windows' control holds it and wx reads it as LF.
    auto* whole = new wxTextCtrl(dialog, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_READONLY);
    whole->ChangeValue("one\r\ntwo three");
    EXPECT_EQ(Text(kResults)->GetValue(), whole->GetValue());
    whole->Destroy();
    // Two lines: the CR LF ends the first, and "two " and "three" form the second.
    EXPECT_EQ(Text(kResults)->GetNumberOfLines(), 2);
    EXPECT_EQ(Text(kResults)->GetLineText(1), "two three");
}

TEST_F(MainDialogTest, ResizingKeepsTheLayoutRules) {
    const wxSize opening = dialog->GetSize();
    // The opening size is the floor, which the end of the test checks by asking for less.
    EXPECT_EQ(dialog->GetMinSize(), opening);
    const wxRect input = At(kHostInput)->GetRect();
    const wxRect results = At(kResults)->GetRect();
    const wxRect close = At(kClose)->GetRect();

    // Grows by 120 wide and 90 high, then pumps so that the layout settles.
    dialog->SetSize(opening + wxSize(120, 90));
    Pump(200);
    EXPECT_EQ(dialog->GetSize(), opening + wxSize(120, 90));
    // The address and name fields stay aligned with the input and share its size after growing.
    for (Child child : {kAddressField, kNameField}) {
        EXPECT_EQ(At(child)->GetPosition().x, At(kHostInput)->GetPosition().x);
        EXPECT_EQ(At(child)->GetSize(), At(kHostInput)->GetSize());
    }
    // All added width goes to the text column: the input grows by exactly 120, the results by 120
    // by 90, while one-line fields keep their height and Lookup its minimum size.
    EXPECT_EQ(At(kHostInput)->GetSize().x, input.width + 120);
    EXPECT_EQ(At(kResults)->GetSize(), results.GetSize() + wxSize(120, 90));
    EXPECT_EQ(At(kHostInput)->GetSize().y, input.height);
    EXPECT_EQ(At(kLookup)->GetSize(), Button(kLookup)->GetMinSize());
    // The four buttons move down together, level with the results' bottom.
    EXPECT_EQ(At(kClose)->GetRect().y, close.y + 90);
    EXPECT_EQ(At(kClose)->GetRect().GetBottom(), At(kResults)->GetRect().GetBottom());
    // The results label stays level with the top of the results.
    EXPECT_EQ(At(kResultsLabel)->GetRect().y, At(kResults)->GetRect().y);

    // Asking for 100 less each way must still leave the size at or above the opening.
    dialog->SetSize(opening - wxSize(100, 100));
    Pump(200);
    EXPECT_GE(dialog->GetSize().x, opening.x);
    EXPECT_GE(dialog->GetSize().y, opening.y);
}

TEST_F(MainDialogTest, ClosingWhileALookupRunsWaitsForTheWorker) {
    Text(kHostInput)->ChangeValue(kLiteralHost);
    // Close during a running lookup hides the dialog at once.
    Click(dialog, MainDialog::kLookupId);
    Click(dialog, MainDialog::kCloseId);
    EXPECT_FALSE(dialog->IsShown());
    // The delete must return with the worker still running; setting the pointer to null keeps
    // TearDown from deleting it a second time.
    delete dialog;
    dialog = nullptr;
    // Events still pending after the delete are run before the test ends.
    Pump(50);
}

}  // namespace
