/*
 * Tests the About box in three ways. First, the pure centring arithmetic of CentredPosition.
 * Second, the controls as the constructor builds them, in creation order. Third, real modal
 * showings started by the main dialog's About button. For the showings, AboutBoxDriver lets each
 * ShowModal go ahead, records where the box was placed, and queues a test step that runs inside
 * the modal loop. It also records the return code when the loop ends.
 */
#include "AboutDialog.h"
#include "HyperlinkLabel.h"
#include "MainDialog.h"
#include "ProductInfo.h"
#include "WidgetTesting.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <functional>
#include <iterator>
#include <vector>

namespace {

const wxSize kAboutSize(340, 120);
const long kAboutStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

// With a 340x120 box, a 301x101 owner gives (301-340)/2 = -19 and (101-120)/2 = -9; rounding
// toward minus infinity would give -20 and -10. A 339x119 owner gives -1/2 = 0. A 640x480 owner
// gives (150, 180).
TEST(AboutDialogPosition, CentresOnTheOwnerTruncatingTowardZero) {
    struct Case {
        wxSize owner;
        wxPoint offset;
    };
    const Case cases[] = {
        {{340, 120}, {0, 0}},     {{300, 100}, {-20, -10}}, {{301, 101}, {-19, -9}},
        {{339, 119}, {0, 0}},     {{341, 121}, {0, 0}},     {{342, 122}, {1, 1}},
        {{640, 480}, {150, 180}},
    };
    const wxPoint owner(100, 200);
    for (const Case& c : cases) {
        EXPECT_EQ(AboutDialog::CentredPosition(owner, c.owner, kAboutSize), owner + c.offset)
            << c.owner.x << "x" << c.owner.y;
    }
    // From (5, 3) with offset (-20, -10), the result is (-15, -7); negative coordinates are kept
    // as they are.
    EXPECT_EQ(AboutDialog::CentredPosition(wxPoint(5, 3), wxSize(300, 100), kAboutSize),
              wxPoint(-15, -7))
        << "not clamped to the screen";
}

TEST(AboutDialogControls, AreBuiltInOrderWithTheirPlacesAndNames) {
    AboutDialog about(nullptr, wxID_ANY, "About Kestrix", wxPoint(30, 40), kAboutSize, kAboutStyle);
    EXPECT_EQ(about.GetName(), "dialog");
    EXPECT_EQ(about.GetTitle(), "About Kestrix");
    EXPECT_EQ(about.GetPosition(), wxPoint(30, 40));
    EXPECT_EQ(about.GetSize(), kAboutSize);
    EXPECT_TRUE(about.HasFlag(wxCAPTION));
    EXPECT_TRUE(about.HasFlag(wxSYSTEM_MENU));
    EXPECT_FALSE(about.HasFlag(wxRESIZE_BORDER));

    struct Expected {
        wxClassInfo* type;
        int id;
        const char* label;
        wxPoint position;
        wxSize size;
        const char* name;
    };
    // Listed in the order GetChildren returns them, which is creation order: the OK button comes
    // first even though it sits to the right of the texts. A wxDefaultSize entry is checked
    // against the child's best size.
    const Expected expected[] = {
        {wxCLASSINFO(wxButton), wxID_OK, "OK", {248, 8}, wxDefaultSize, "button"},
        {wxCLASSINFO(wxStaticText), -1, "Kestrix Version 2.0", {12, 10}, {170, 24}, "message"},
        {wxCLASSINFO(wxStaticText),
         -1,
         ProductInfo::kMakerLine,
         {50, 40},
         wxDefaultSize,
         "message"},
        {wxCLASSINFO(wxGenericStaticText),
         -1,
         ProductInfo::kWebAddress,
         {50, 60},
         wxDefaultSize,
         "statictextlink2"},
    };
    const wxWindowList& children = about.GetChildren();
    ASSERT_EQ(children.size(), std::size(expected));
    for (size_t i = 0; i < children.size(); ++i) {
        const Expected& e = expected[i];
        wxWindow* child = children[i];
        SCOPED_TRACE(e.label);
        EXPECT_TRUE(child->IsKindOf(e.type)) << child->GetClassInfo()->GetClassName();
        if (e.id != -1) {
            EXPECT_EQ(child->GetId(), e.id);
        } else {
            // Controls created with wxID_ANY get identifiers from wx, so only their sign can be
            // checked.
            EXPECT_LT(child->GetId(), 0) << "library-assigned identifiers are negative";
        }
        EXPECT_EQ(child->GetLabel(), e.label);
        EXPECT_EQ(child->GetPosition(), e.position);
        EXPECT_EQ(child->GetSize(), e.size == wxDefaultSize ? child->GetBestSize() : e.size);
        EXPECT_EQ(child->GetName(), e.name);
    }

    // Index 1 is the version line; it must be bold and two points larger than the dialog's own
    // font, while the maker line at index 2 keeps the dialog font.
    const wxFont version = children[1]->GetFont();
    EXPECT_EQ(version.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(version.GetPointSize(), about.GetFont().GetPointSize() + 2);
    EXPECT_EQ(children[2]->GetFont(), about.GetFont());

    // Index 3 must be the link class itself, not just a generic static text, so that its
    // link-specific state can be read.
    auto* link = dynamic_cast<HyperlinkLabel*>(children[3]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetToolTipText(), ProductInfo::kWebAddress);
    EXPECT_TRUE(link->GetFont().GetUnderlined());
    EXPECT_EQ(link->GetForegroundColour(), *wxBLUE);
}

// Lets About boxes really show and runs a step inside each modal run.
class AboutBoxDriver : public wxModalDialogHook {
public:
    // Register makes the hook see every modal dialog shown while this object lives.
    explicit AboutBoxDriver(std::function<void(AboutDialog*)> step) : m_step(std::move(step)) {
        Register();
    }

    // One entry per showing, taken in Enter before the box is mapped, so it is the position the
    // code asked for.
    std::vector<wxPoint> positions;
    std::vector<int> codes;

protected:
    // Returning wxID_NONE lets ShowModal run its own loop. The queued step runs from inside that
    // loop. If the step leaves the box open, the test fails and the box is closed with Cancel, so
    // the test cannot hang.
    int Enter(wxDialog* dialog) override {
        auto* about = dynamic_cast<AboutDialog*>(dialog);
        if (about == nullptr) {
            ADD_FAILURE() << "unexpected dialog \"" << dialog->GetTitle().utf8_string() << "\"";
            return wxID_CANCEL;
        }
        // Once shown, the window is where the window manager (or, without
        // one, GTK) puts it; this is where it was asked to go.
        positions.push_back(about->GetPosition());
        about->CallAfter([this, about] {
            m_step(about);
            if (about->IsModal()) {
                ADD_FAILURE() << "the box is still open";
                about->EndModal(wxID_CANCEL);
            }
        });
        return wxID_NONE;
    }

    // Called after the modal loop ends, so this is the code passed to EndModal.
    void Exit(wxDialog* dialog) override { codes.push_back(dialog->GetReturnCode()); }

private:
    std::function<void(AboutDialog*)> m_step;
};

// Delivers the OK button's click straight to its handler. The ASSERT only returns from this helper
// when the button is missing.
void PressOk(AboutDialog* about) {
    wxWindow* ok = about->FindWindow(wxID_OK);
    ASSERT_NE(ok, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(ok);
    ok->GetEventHandler()->ProcessEvent(click);
}

// Looks the link up by its window name among the box's descendants rather than by position.
HyperlinkLabel* LinkOf(AboutDialog* about) {
    return dynamic_cast<HyperlinkLabel*>(about->FindWindowByName("statictextlink2", about));
}

// Each ProcessEvent returns only after the modal box it opens has closed, so the two clicks show
// two boxes one after the other. The link being unvisited on the second showing, after the first
// marked it visited, shows a new box is made each time.
TEST(AboutDialogShowing, AboutButtonShowsACentredModalBoxAnewEachTime) {
    MainDialog main(nullptr, wxID_ANY, "Kestrix", wxPoint(120, 90), wxDefaultSize,
                    wxDEFAULT_DIALOG_STYLE);
    main.Show();
    // Waits until the main dialog is mapped, so its position and size are the ones the box is
    // centred on.
    PumpUntil([&] { return main.IsShownOnScreen(); }, kWidgetTimeoutMs);

    int showings = 0;
    AboutBoxDriver driver([&](AboutDialog* about) {
        ++showings;
        SCOPED_TRACE(showings);
        EXPECT_EQ(about->GetParent(), &main);
        EXPECT_EQ(about->GetTitle(), "About Kestrix");
        EXPECT_EQ(about->GetSize(), kAboutSize);
        // wx adds tab traversal to every dialog.
        EXPECT_EQ(about->GetWindowStyleFlag() & ~wxTAB_TRAVERSAL, kAboutStyle);
        EXPECT_TRUE(PumpUntil([about] { return about->IsShownOnScreen(); }, kWidgetTimeoutMs));
        // The OK button must hold the focus once the box is shown.
        EXPECT_EQ(wxWindow::FindFocus(), about->FindWindow(wxID_OK));

        HyperlinkLabel* link = LinkOf(about);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->GetForegroundColour(), *wxBLUE) << "each showing starts unvisited";
        // Leaves the link visited, so the next showing reveals whether the state carried over.
        link->SetVisitedState(true);
        PressOk(about);
    });

    for (int i = 0; i < 2; ++i) {
        wxCommandEvent click(wxEVT_BUTTON, MainDialog::kAboutId);
        main.GetEventHandler()->ProcessEvent(click);
    }
    EXPECT_EQ(showings, 2);
    EXPECT_EQ(driver.codes, (std::vector<int>{wxID_OK, wxID_OK}));
    // Computed from the main dialog's actual position and size, which come from the window system
    // rather than from the requested ones.
    const wxPoint centred =
        AboutDialog::CentredPosition(main.GetPosition(), main.GetSize(), kAboutSize);
    EXPECT_EQ(driver.positions, (std::vector<wxPoint>{centred, centred}));
}

}  // namespace
