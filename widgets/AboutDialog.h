#ifndef KESTRIX_WIDGETS_ABOUTDIALOG_H
#define KESTRIX_WIDGETS_ABOUTDIALOG_H

#include <wx/dialog.h>

// The modal About box: product name and version, the maker and a link to
// the product's web page. Built anew for every showing.
class AboutDialog : public wxDialog {
public:
    AboutDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style);

    // Where a box of the given outer size sits centred on an owner's outer
    // rectangle; not clamped to the screen.
    static wxPoint CentredPosition(const wxPoint& ownerPosition, const wxSize& ownerSize,
                                   const wxSize& size);

    void OnOk(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};

#endif
