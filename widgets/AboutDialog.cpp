/*
 * Builds the About box with fixed pixel positions: a focused OK button, the version line in a bold
 * font two points larger, the maker line, and a HyperlinkLabel whose shown text and target are
 * both the web address. CentredPosition is a separate static calculation that callers can use to
 * place the box over its owner. A click on OK is handled here only to pass it on to the dialog's
 * own handling.
 */
#include "AboutDialog.h"

#include "HyperlinkLabel.h"
#include "ProductInfo.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/stattext.h>

AboutDialog::AboutDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style) {
    // The window names are spelled out: wx's own default for static texts is
    // no longer "message".
    Create(parent, id, title, pos, size, style, "dialog");

    auto* ok = new wxButton(this, wxID_OK, "OK", wxPoint(248, 8), wxDefaultSize, 0,
                            wxDefaultValidator, "button");
    // OK takes the focus so that Enter works at once, before the user touches anything.
    ok->SetFocus();

    auto* version = new wxStaticText(this, wxID_ANY, ProductInfo::kVersionLine, wxPoint(12, 10),
                                     wxSize(170, 24), 0, "message");
    wxFont font = version->GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    // The size is derived from the font the text already has, so it follows the system's font size
    // instead of being fixed.
    font.SetPointSize(font.GetPointSize() + 2);
    version->SetFont(font);

    new wxStaticText(this, wxID_ANY, ProductInfo::kMakerLine, wxPoint(50, 40), wxDefaultSize, 0,
                     "message");
    new HyperlinkLabel(this, wxID_ANY, ProductInfo::kWebAddress, wxPoint(50, 60), wxDefaultSize, 0,
                       "statictextlink2", ProductInfo::kWebAddress);
}

wxPoint AboutDialog::CentredPosition(const wxPoint& ownerPosition, const wxSize& ownerSize,
                                     const wxSize& size) {
    // Integer halves of the size difference. Example: owner at (100, 50) sized 400x300 and a box
    // of 200x100 give (200, 150). A box larger than its owner gives a smaller x or y, which can be
    // negative.
    return wxPoint(ownerPosition.x + (ownerSize.x - size.x) / 2,
                   ownerPosition.y + (ownerSize.y - size.y) / 2);
}

// Skipping passes the event on, so wxDialog's default OK handling still ends the modal loop.
void AboutDialog::OnOk(wxCommandEvent& event) { event.Skip(); }

// clang-format off
wxBEGIN_EVENT_TABLE(AboutDialog, wxDialog)
    EVT_BUTTON(wxID_OK, AboutDialog::OnOk)
wxEND_EVENT_TABLE()
