/*
 * A generic static text made into a link. The constructor sets the target, colours, underline and
 * accessible role. Mouse and key handlers lead to one of two actions. Follow launches the
 * desktop's HTML handler, then either marks the link visited or shows an error. ShowCopyMenu pops
 * up a menu whose Copy item reaches OnCopyMenu through the event table and puts targetUrl on the
 * clipboard. A dotted focus frame is painted before the base class draws the text, and focus
 * changes repaint to add or remove it.
 */
#include "HyperlinkLabel.h"

#include "AccessibleName.h"

#include <wx/clipbrd.h>
#include <wx/cursor.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/mimetype.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <memory>

namespace {

const char kLoadError[] =
    "Error loading the web browser.\n"
    "A default web browser may not be installed or properly setup.\n"
    "\n"
    "Right 'click' on link and left click on \"Copy\".\n"
    "Paste location into the address bar of your browser.";

}  // namespace

HyperlinkLabel::HyperlinkLabel(wxWindow* parent, wxWindowID id, const wxString& label,
                               const wxPoint& pos, const wxSize& size, long style,
                               const wxString& name, const wxString& url)
    : underlined(false), visited(false) {
    Create(parent, id, label, pos, size, style, name);
    // The base class binds its painting at run time, ahead of any event
    // table; bound after it, the focus frame is drawn first.
    Bind(wxEVT_PAINT, &HyperlinkLabel::OnPaint, this);
    // With an empty url the label is the target. Example: a label "a.example" with url "" follows
    // "a.example".
    targetUrl = url.empty() ? label : url;
    SetToolTip(url);
    SetLinkColour(*wxBLUE);
    // The colour database's classic "VIOLET": wx 3.2 gives that name the CSS
    // violet (238, 130, 238) instead.
    SetVisitedColour(wxColour(79, 47, 79));
    SetLinkUnderlined(true);
    // Applies linkColour as the foreground, so it must come after SetLinkColour.
    SetVisitedState(false);
    AccessibleName::AsLink(this, targetUrl);
}

HyperlinkLabel::~HyperlinkLabel() = default;

void HyperlinkLabel::SetLinkColour(const wxColour& colour) { linkColour = colour; }

void HyperlinkLabel::SetVisitedColour(const wxColour& colour) { visitedColour = colour; }

void HyperlinkLabel::SetLinkUnderlined(bool underline) {
    underlined = underline;
    wxFont font = GetFont();
    font.SetUnderlined(underline);
    SetFont(font);
    // The font change alone needs no erase: the text is redrawn in place.
    Refresh(false);
}

void HyperlinkLabel::SetVisitedState(bool isVisited) {
    visited = isVisited;
    SetForegroundColour(visited ? visitedColour : linkColour);
    // Erases as well as repaints, so the whole text is redrawn in the new colour.
    Refresh(true);
}

bool HyperlinkLabel::OpenInBrowser(const wxString& url) {
    // Asks wx's MIME manager for the handler of .html files; the unique_ptr owns the returned
    // object.
    std::unique_ptr<wxFileType> fileType(wxTheMimeTypesManager->GetFileTypeFromExtension("html"));
    if (!fileType) {
        // wx would add an information icon to a box with no icon style of its own.
        wxMessageBox("Impossible to determine the file type for extension html", "Message",
                     wxOK | wxCENTRE | wxICON_NONE);
        return false;
    }
    wxString command;
    // The url is passed as the file name, so the handler's command is filled in with the url.
    const bool haveCommand =
        fileType->GetOpenCommand(&command, wxFileType::MessageParameters(url, wxEmptyString));
    // The file type is released before the browser is launched, since only the command string is
    // needed.
    fileType.reset();
    if (!haveCommand) {
        return false;
    }
    // With wxEXEC_ASYNC a nonzero result is the new process id, so true means the process started,
    // not that the page loaded.
    return wxExecute(BrowserCommand(url, command), wxEXEC_ASYNC) != 0;
}

wxString HyperlinkLabel::BrowserCommand(const wxString& url, const wxString& openCommand) {
    wxString command = openCommand;
    if (url.Left(7) == "http://") {
        command.Replace("file://", wxEmptyString, true);
    }
    return command;
}

void HyperlinkLabel::OnMouse(wxMouseEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_ENTER_WINDOW) {
        SetCursor(wxCursor(wxCURSOR_HAND));
    } else if (type == wxEVT_LEAVE_WINDOW) {
        SetCursor(wxNullCursor);
    } else if (type == wxEVT_LEFT_UP) {
        Follow();
    } else if (type == wxEVT_RIGHT_UP) {
        ShowCopyMenu(event.GetPosition());
    }
    // Always skipped, so the base class still sees every mouse event. Down, motion and
    // double-click events reach this handler and do nothing else.
    event.Skip();
}

// The keys the link acts on end here; the others, Tab among them, go on to
// the dialog.
void HyperlinkLabel::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    // Modifiers must match exactly: Ctrl+Enter or Shift+Space fall through to Skip.
    if (modifiers == wxMOD_NONE &&
        (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_SPACE)) {
        Follow();
    } else if ((modifiers == wxMOD_NONE && key == WXK_MENU) ||
               (modifiers == wxMOD_SHIFT && key == WXK_F10)) {
        // Just below the text, as no pointer position belongs to a key.
        ShowCopyMenu(wxPoint(0, GetClientSize().y));
    } else {
        event.Skip();
    }
}

void HyperlinkLabel::OnFocus(wxFocusEvent& event) {
    // Bound to both gaining and losing focus: the erase removes an old frame, and the repaint
    // draws a new one only while focused.
    Refresh(true);
    event.Skip();
}

// The base class paints the text next, over this and without erasing it.
void HyperlinkLabel::OnPaint(wxPaintEvent& event) {
    if (HasFocus()) {
        wxPaintDC dc(this);
        // Uses the current foreground colour, so the frame matches the link or visited colour.
        dc.SetPen(wxPen(GetForegroundColour(), 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(GetClientRect());
    }
    event.Skip();
}

void HyperlinkLabel::Follow() {
    if (OpenInBrowser(targetUrl)) {
        // The link turns visited only when the browser process started.
        SetVisitedState(true);
    } else {
        wxMessageBox(kLoadError, "Hyperlink Error", wxOK | wxICON_HAND | wxCENTRE);
    }
}

void HyperlinkLabel::ShowCopyMenu(const wxPoint& position) {
    // The menu lives on the stack. PopupMenu returns only after the menu is dismissed, and a
    // chosen Copy arrives as a kCopyId command.
    wxMenu menu(wxEmptyString, wxMENU_TEAROFF);
    menu.Append(kCopyId, "Copy");
    PopupMenu(&menu, position);
}

void HyperlinkLabel::OnCopyMenu(wxCommandEvent&) {
    // If the clipboard cannot be opened, nothing is copied and nothing is reported. Once set, the
    // clipboard owns the data object.
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(targetUrl));
        wxTheClipboard->Close();
    }
}

// clang-format off
wxBEGIN_EVENT_TABLE(HyperlinkLabel, wxGenericStaticText)
    EVT_LEFT_DOWN(HyperlinkLabel::OnMouse)
    EVT_LEFT_UP(HyperlinkLabel::OnMouse)
    EVT_MIDDLE_DOWN(HyperlinkLabel::OnMouse)
    EVT_MIDDLE_UP(HyperlinkLabel::OnMouse)
    EVT_RIGHT_DOWN(HyperlinkLabel::OnMouse)
    EVT_RIGHT_UP(HyperlinkLabel::OnMouse)
    EVT_MOTION(HyperlinkLabel::OnMouse)
    EVT_LEFT_DCLICK(HyperlinkLabel::OnMouse)
    EVT_MIDDLE_DCLICK(HyperlinkLabel::OnMouse)
    EVT_RIGHT_DCLICK(HyperlinkLabel::OnMouse)
    EVT_LEAVE_WINDOW(HyperlinkLabel::OnMouse)
    EVT_ENTER_WINDOW(HyperlinkLabel::OnMouse)
    EVT_KEY_DOWN(HyperlinkLabel::OnKeyDown)
    EVT_SET_FOCUS(HyperlinkLabel::OnFocus)
    EVT_KILL_FOCUS(HyperlinkLabel::OnFocus)
    EVT_MENU(HyperlinkLabel::kCopyId, HyperlinkLabel::OnCopyMenu)
wxEND_EVENT_TABLE()
