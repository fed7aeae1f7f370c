#ifndef KESTRIX_WIDGETS_HYPERLINKLABEL_H
#define KESTRIX_WIDGETS_HYPERLINKLABEL_H

#include <wx/colour.h>
// The native static text first: once the generic header is in, <wx/stattext.h>
// no longer declares it for the files that include this one.
#include <wx/stattext.h>

#include <wx/generic/stattextg.h>

// A static text that behaves as a web link: a left click opens its address
// in the desktop's HTML handler, a right click offers to copy the address.
// From the keyboard, Enter or Space opens it and the context-menu key or
// Shift+F10 offers the copy.
//
// Self-drawn rather than native: GTK's native label has no window of its
// own and never sees the mouse.
class HyperlinkLabel : public wxGenericStaticText {
public:
    enum { kCopyId = 1000 };

    HyperlinkLabel(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                   const wxSize& size, long style, const wxString& name, const wxString& url);
    ~HyperlinkLabel() override;

    // A static text takes no focus; a link must, or the keyboard never
    // reaches it.
    bool AcceptsFocus() const override { return true; }

    void SetLinkColour(const wxColour& colour);
    void SetVisitedColour(const wxColour& colour);
    void SetLinkUnderlined(bool underline);
    void SetVisitedState(bool isVisited);

    bool OpenInBrowser(const wxString& url);
    // The handler's open command as it is run for url: an http:// address
    // must not reach the browser as a file.
    static wxString BrowserCommand(const wxString& url, const wxString& openCommand);

    void OnMouse(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnCopyMenu(wxCommandEvent& event);

private:
    void Follow();
    void ShowCopyMenu(const wxPoint& position);

    wxString targetUrl;
    wxColour linkColour;
    wxColour visitedColour;
    bool underlined;
    bool visited;

    wxDECLARE_EVENT_TABLE();
};

#endif
