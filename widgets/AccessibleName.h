#ifndef KESTRIX_WIDGETS_ACCESSIBLENAME_H
#define KESTRIX_WIDGETS_ACCESSIBLENAME_H

#include <wx/string.h>

class wxControl;
class wxStaticText;
class wxWindow;

// What screen readers read for windows that GTK leaves nameless. wx has no
// portable call for this, so the toolkit is touched here only.
class AccessibleName {
public:
    // A field is named by the text of its label.
    static void FromLabel(wxWindow* field, wxStaticText* label);
    // A self-drawn link is a link named by its text, with its address as
    // the description.
    static void AsLink(wxControl* link, const wxString& address);
};

#endif
